/*
 * Turns a stream of frame samples into alerts, per-scene summaries and report attachments, with
 * the running state held in one Monitor. detect advances a clock by the frame times it accepts,
 * stores the frame in the ring and in its scene's bucket, and then judges it, so the detectors see
 * the newest frame too. tick summarises those same buckets and empties the ones it hands out. A
 * report parked by arm_report comes back from take_report a fixed number of calls later, with the
 * ring's recent frames filled in. perf_summary writes a summary as JSON.
 */
#include "app/perf/perfmon.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "sim/common/map.h"

namespace kor::perfmon {
namespace {

constexpr std::array<std::string_view, kStates> kStateKeys{"title", "play", "collapse", "storm", "replay", "debrief"};
constexpr std::array<std::string_view, kStates> kStateNames{"Title", "Play", "Collapse", "Storm", "Replay", "Debrief"};
constexpr std::array<std::string_view, 5> kKindNames{"Hitch", "Sustained", "Pacing", "Thermal", "Memory"};
constexpr std::array<std::string_view, 5> kReportKinds{"hitch", "sustained", "pacing", "thermal", "memory"};
constexpr double kCooldown = 30.0;  // s between two alerts of a kind
// Also the amount added to the sustained and pacing timers at each check, so those timers count
// checks rather than exact elapsed time.
constexpr double kCheckEvery = 0.5;  // s between two runs of the detectors

// Restarts count only between these groups: the run's own states are one.
int group_of(SceneState s) {
  switch (s) {
    case SceneState::Title: return 0;
    case SceneState::Replay: return 2;
    case SceneState::Debrief: return 3;
    default: return 1;
  }
}

// How a frame fits the budget once paired with the one before. Late is over budget even as a pair;
// LongHalf is a long frame made up for by a short one before it; ShortHalf is a frame that makes
// up for a pending late one.
enum class Pair : std::uint8_t { OnTime, Late, LongHalf, ShortHalf };

// Visits the stored frames younger than `age` seconds, oldest first. ring_pos is the next slot to
// write, so the oldest sits ring_count slots behind it; kRing is added before subtracting so that
// the unsigned index can't wrap below zero. Age is measured on the monitor's clock, which stands
// still during frames that detect turns away.
template <typename F>
void each_recent(const Monitor& m, double age, F&& f) {
  for (std::size_t i = 0; i < m.ring_count; ++i) {
    const FrameRecord& r = m.ring[(m.ring_pos + kRing - m.ring_count + i) % kRing];
    if (m.clock - r.clock < age) f(r);
  }
}

void clear(SceneBucket& b) { b = SceneBucket{}; }

}  // namespace

std::string_view state_key(SceneState s) { return kStateKeys[static_cast<std::size_t>(s) % kStates]; }
std::string_view kind_name(AlertKind k) { return kKindNames[static_cast<std::size_t>(k) % 5]; }
std::string_view report_kind(AlertKind k) { return kReportKinds[static_cast<std::size_t>(k) % 5]; }

std::string scene_text(const Scene& s) {
  std::string map(map_key(static_cast<Map>(std::min<std::uint8_t>(s.map, kMapCount - 1))));
  // Upper-cases by shifting the letter, which works only when the key starts with a lowercase
  // ASCII letter.
  if (!map.empty()) map[0] = static_cast<char>(map[0] - 'a' + 'A');
  return fmt::format("Scene {{ map: {}, state: {} }}", map, kStateNames[static_cast<std::size_t>(s.state) % kStates]);
}

// The bins widen with the time: 0.25 ms up to 20 ms (0 to 79), 1 ms up to 100 ms (80 to 159), 10
// ms up to 1000 ms (160 to 249), and one for the rest. A 33.4 ms frame lands in bin 93. bin_value
// undoes this mapping, so the two must change together, along with kBins.
std::size_t bin_of(float ms) {
  const float v = std::max(ms, 0.0f);  // NaN too
  if (v < 20.0f) return static_cast<std::size_t>(std::floor(4.0f * v));
  if (v < 100.0f) return 80 + static_cast<std::size_t>(std::floor(v - 20.0f));
  if (v < 1000.0f) return 160 + static_cast<std::size_t>(std::floor((v - 100.0f) / 10.0f));
  return 250;
}

// The middle of a bin, so a percentile is off by at most half a bin's width below 1000 ms: bin 93
// gives 33.5 ms. The open last bin has no middle and reads as its lower edge.
float bin_value(std::size_t bin) {
  if (bin < 80) return (static_cast<float>(bin) + 0.5f) * 0.25f;
  if (bin < 160) return static_cast<float>(bin) - 80.0f + 20.5f;
  if (bin < 250) return static_cast<float>(bin - 160) * 10.0f + 105.0f;
  return 1000.0f;
}

void Histogram::add(float ms) {
  ++bins[std::min(bin_of(ms), kBins - 1)];
  ++count;
  max = std::max(max, ms);
}

// Walks the bins until they hold the k-th smallest sample, with k at least 1 so that q = 0 finds
// the first sample. The exact maximum caps the result: a single 16.0 ms frame sits in bin 64,
// whose middle is 16.125, and 16.0 is returned.
float Histogram::percentile(double q) const {
  if (count == 0) return 0.0f;
  const auto k = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(q * count)), 1);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBins; ++i) {
    sum += bins[i];
    if (sum >= k) return std::min(bin_value(i), max);
  }
  return max;
}

SceneBucket& bucket(Monitor& m, const Scene& s) {
  // Laid out map by map with six states each, so map 2 in Storm is 2 * 6 + 3 = 15. Larger map
  // numbers share the eighth row, which keeps the index within kBuckets.
  const std::size_t i = std::min<std::size_t>(s.map, 7) * kStates + static_cast<std::size_t>(s.state) % kStates;
  return m.buckets[i];
}

std::optional<PerfAlert> detect(Monitor& m, const FrameSample& s, const Signals& health) {
  // A frame without a scene is not recorded and doesn't move the clock; it only makes sure that at
  // least 15 warming frames follow.
  if (!s.scene) {
    m.countdown = std::max<std::uint32_t>(m.countdown, 15);
    return std::nullopt;
  }
  // A gap of over a second is treated as an interruption, not a slow frame: it would swamp the
  // maxima and the clock. The countdown is set outright here, so it can also shorten a longer one.
  if (s.dt > 1.0) {
    m.countdown = 30;
    return std::nullopt;
  }
  m.clock += s.dt;
  m.since_flush += s.dt;
  const Scene scene = *s.scene;
  if (!m.last_scene) {
    m.countdown = std::max<std::uint32_t>(m.countdown, 30);
    m.scene_s = 0.0;
  } else if (!(*m.last_scene == scene)) {
    // Play, Collapse and Storm are one group, so moving between them on the same map keeps the
    // detectors live, while a new map or a step into the replay starts a warm-up. The time in the
    // scene restarts either way.
    if (m.last_scene->map != scene.map || group_of(m.last_scene->state) != group_of(scene.state))
      m.countdown = std::max<std::uint32_t>(m.countdown, 30);
    m.scene_s = 0.0;
  }
  m.scene_s += s.dt;
  m.last_scene = scene;

  const auto frame = static_cast<float>(1000.0 * s.dt);
  const double budget = 1000.0 / std::max(s.hold_hz, 1.0);
  const double pair_ms = static_cast<double>(m.prev_frame_ms) + frame;
  Pair outcome = Pair::OnTime;
  // At 60 Hz the budget is 16.7 ms, a long frame is over 20 ms and a pair may take 36.7 ms. After
  // a 10 ms frame, one of 24 ms makes 34 and is a LongHalf; after 16.7 it makes 40.7 and is Late,
  // and a 10 ms frame following that brings the pair back to 34, a ShortHalf. The previous time
  // starts at infinity, so the first frame can't pass as half of a good pair.
  if (frame > 1.2 * budget)
    outcome = pair_ms > 2.2 * budget ? Pair::Late : Pair::LongHalf;
  else if (pair_ms <= 2.2 * budget && m.pending_late)
    outcome = Pair::ShortHalf;
  float effective = frame;
  if (outcome == Pair::Late) {
    m.pending_late = true;
  } else if (outcome == Pair::LongHalf || outcome == Pair::ShortHalf) {
    effective = static_cast<float>(pair_ms / 2.0);
    // Both halves get the pair's average, so the sustained check doesn't take uneven delivery for
    // slowness. This frame isn't in the ring yet, so the slot before ring_pos still holds its
    // partner.
    if (m.ring_count > 0) m.ring[(m.ring_pos + kRing - 1) % kRing].effective_ms = effective;
    m.pending_late = false;
  }
  m.prev_frame_ms = frame;

  FrameRecord rec;
  rec.clock = m.clock;
  rec.step = s.step;
  for (std::size_t k = 0; k < kStages; ++k)
    rec.stages[k] = static_cast<std::uint16_t>(std::clamp(std::round(s.stage_ms[k] * 10.0f), 0.0f, 65535.0f));
  rec.frame_ms = frame;
  rec.effective_ms = effective;
  rec.cpu_ms = s.cpu_ms;
  rec.gpu_ms = s.gpu_ms.value_or(0.0f);
  rec.wait_ms = s.wait_ms;
  // Taken before the countdown is lowered below, so the last warming frame is marked as well.
  rec.warming = m.countdown > 0;
  m.ring[m.ring_pos] = rec;
  m.ring_pos = (m.ring_pos + 1) % kRing;
  m.ring_count = std::min(m.ring_count + 1, kRing);

  SceneBucket& b = bucket(m, scene);
  b.frame.add(frame);
  b.cpu.add(s.cpu_ms);
  if (s.gpu_ms) b.gpu.add(*s.gpu_ms);
  b.seconds += s.dt;
  const double period = 1.0 / std::max(s.hold_hz, 1.0);
  if (s.dt > 1.5 * period) {
    // A frame covering n held periods missed n - 1 of them: 50 ms at 60 Hz is three periods and
    // two drops. The cap of 30 keeps one long stall from dominating the count.
    const auto n = static_cast<std::uint32_t>(std::round(s.dt / period));
    b.dropped += n == 0 ? 0 : std::min<std::uint32_t>(n - 1, 30);
  }
  if (outcome == Pair::Late) ++b.late;
  // The late frame may have been counted in a bucket that has since been cleared, or in another
  // scene's, so the unsigned count is checked before it is lowered.
  if (outcome == Pair::ShortHalf && b.late > 0) --b.late;

  std::optional<PerfAlert> candidate;
  const float v = std::isnan(s.cpu_ms) ? frame : std::max(frame, s.cpu_ms);
  // Twice the budget, but at most 50 ms, and never less than the budget plus one and a half
  // display refreshes. Holding 60 on a 60 Hz display gives max(33.3, 41.7) = 41.7 ms; on a 240 Hz
  // display it gives max(33.3, 22.9) = 33.3 ms.
  const double threshold = std::max(std::min(2.0 * budget, 50.0), budget + 1.5 * s.display_interval * 1000.0);
  if (m.countdown > 0) {
    --m.countdown;
    if (v > threshold) {
      ++m.load_stalls;  // loading after a scene change: never an alert
      m.load_max_ms = std::max(m.load_max_ms, v);
    }
  } else if (v > threshold) {
    // Counted before the cooldown is looked at, so the summary includes hitches that raise no
    // alert.
    ++b.hitches;
    candidate = PerfAlert{s.step, v, AlertKind::Hitch};
  }

  if (m.clock - m.last_check >= kCheckEvery) {
    m.last_check = m.clock;
    // Sustained: the 95th percentile of the last second over 1.25 budgets for 3.5 s.
    std::array<float, kRing> values{};
    std::size_t n = 0;
    each_recent(m, 1.0, [&](const FrameRecord& r) {
      if (!r.warming) values[n++] = std::max(r.effective_ms, r.cpu_ms);
    });
    // With fewer than eight settled frames the percentile says little, so neither timer moves and
    // a run of slow checks is not broken.
    if (n >= 8) {
      const std::size_t k = std::max<std::size_t>(std::min(static_cast<std::size_t>(std::ceil(0.95 * n)), n), 1);
      std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k - 1),
                       values.begin() + static_cast<std::ptrdiff_t>(n));
      const float p95 = values[k - 1];
      if (p95 <= 1.25 * budget) {
        m.over_s = 0.0;
        m.ok_s += kCheckEvery;
        if (m.ok_s >= 5.0) m.sustained_armed = true;
      } else {
        m.over_s += kCheckEvery;
        m.ok_s = 0.0;
        // The timer grows by 0.5 s a check, so the seventh slow check in a row gets past 3.0. The
        // alert then disarms itself until ten good checks in a row add up to 5 s, and a long
        // slowdown is proposed once.
        if (!candidate && m.sustained_armed && m.over_s > 3.0) {
          m.sustained_armed = false;
          candidate = PerfAlert{s.step, p95, AlertKind::Sustained};
        }
      }
    }
    // Pacing: frames alternating short and long around the held period.
    const double held = 1000.0 / std::max(s.hold_hz, 1.0);
    const double tolerance = 0.4 * s.display_interval * 1000.0;
    std::size_t count = 0, flips = 0;
    double total = 0.0;
    int last = 0;  // -1 short, 1 long, 0 even
    each_recent(m, 2.0, [&](const FrameRecord& r) {
      const int kind = r.frame_ms < held - tolerance ? -1 : r.frame_ms > held + tolerance ? 1 : 0;
      // Only direct neighbours on opposite sides count as a flip; an even frame between them
      // resets the comparison.
      if (kind != 0 && last == -kind) ++flips;
      last = kind;
      ++count;
      total += r.frame_ms;
    });
    const double mean = count > 0 ? total / static_cast<double>(count) : 0.0;
    // Needs 20 frames, a flip in at least a quarter of them and a mean near the held period.
    // Holding 30 Hz with frames of 16.7 and 50 ms averages 33.3 and qualifies; frames that are
    // merely slow fail the mean test.
    if (count >= 20 && 4 * flips >= count && mean < 1.15 * held) {
      m.pacing_s += kCheckEvery;
      if (!candidate && m.pacing_s >= 2.0) {
        candidate = PerfAlert{s.step, static_cast<float>(mean), AlertKind::Pacing};
        // Adding to minus infinity leaves it there, so the 2 s mark is never reached again; the
        // branch below must not set it back to zero.
        m.pacing_s = -std::numeric_limits<double>::infinity();  // once a process
      }
    } else if (m.pacing_s != -std::numeric_limits<double>::infinity()) {
      m.pacing_s = 0.0;
    }
    // The device's health.
    if (!candidate) {
      // The highest level starts at 1, so the first alert needs 2, and after that only a hotter
      // reading than before counts. A reading passed over because another alert was found is
      // looked at again at the next check.
      if (health.thermal > 1 && health.thermal > m.highest_thermal) {
        m.highest_thermal = health.thermal;
        candidate = PerfAlert{s.step, frame, AlertKind::Thermal};
      } else if (health.low_memory && !m.memory_sent) {
        m.memory_sent = true;
        candidate = PerfAlert{s.step, frame, AlertKind::Memory};
      }
    }
  }

  if (!candidate) return std::nullopt;
  // Each kind has its own cooldown, and the times start at minus infinity so that a first alert
  // gets through. The time is renewed only by an alert that is returned, not by one held back.
  double& last_alert = m.last_alert[static_cast<std::size_t>(candidate->kind)];
  if (m.clock - last_alert < kCooldown) return std::nullopt;
  last_alert = m.clock;
  return candidate;
}

PerfSummary percentiles(const Monitor& m, const Scene& s) {
  // The same index as bucket(), which takes a Monitor it may change; the bucket is only read here.
  const SceneBucket& b = const_cast<Monitor&>(m).buckets[std::min<std::size_t>(s.map, 7) * kStates +
                                                           static_cast<std::size_t>(s.state) % kStates];
  PerfSummary out;
  out.frames = b.frame.count;
  out.seconds = b.seconds;
  out.ms_p50 = b.frame.percentile(0.5);
  out.ms_p95 = b.frame.percentile(0.95);
  out.ms_p99 = b.frame.percentile(0.99);
  out.ms_max = b.frame.max;
  out.cpu_p95 = b.cpu.percentile(0.95);
  if (b.gpu.count > 0) out.gpu_p95 = b.gpu.percentile(0.95);
  out.dropped = b.dropped;
  out.hitches = b.hitches;
  out.late = b.late;
  out.scene = s;
  return out;
}

std::vector<PerfSummary> tick(Monitor& m, double flush_interval, std::optional<Scene> closing) {
  std::vector<PerfSummary> out;
  if (m.since_flush >= flush_interval) {
    m.since_flush = 0.0;
    for (std::uint8_t map = 0; map < 8; ++map)
      for (std::size_t st = 0; st < kStates; ++st) {
        const Scene s{map, static_cast<SceneState>(st)};
        // A bucket with under a second of frames is neither reported nor cleared, and goes on
        // filling until a later flush.
        if (bucket(m, s).seconds < 1.0) continue;
        out.push_back(percentiles(m, s));
        clear(bucket(m, s));
      }
  } else if (closing && bucket(m, *closing).seconds >= 10.0) {
    out.push_back(percentiles(m, *closing));
    clear(bucket(m, *closing));
  }
  return out;
}

void arm_report(Monitor& m, const PerfAlert& alert, report::Report r) {
  if (m.pending) return;
  m.pending = Pending{alert, std::move(r), 30};
}

std::optional<std::pair<PerfAlert, report::Report>> take_report(Monitor& m, const Signals& health) {
  if (!m.pending) return std::nullopt;
  const std::uint32_t before = m.pending->countdown;
  m.pending->countdown = before > 0 ? before - 1 : 0;
  // Armed at 30, the count reads 30 on the first call and 1 on the thirtieth, which is the one
  // that goes on.
  if (before >= 2) return std::nullopt;
  std::pair<PerfAlert, report::Report> out{m.pending->alert, std::move(m.pending->report)};
  m.pending.reset();
  fill_frames(m, out.second, health);
  return out;
}

// The ring holds 256 frames, so at 120 frames a second the series covers about 2.1 s instead of 3.
// The stage times are flattened to eight values a frame, in tenths of a millisecond, which places
// frame i's at 8 * i; the stall figures cover the monitor's whole life.
void fill_frames(const Monitor& m, report::Report& r, const Signals& health) {
  report::Frames f;
  each_recent(m, 3.0, [&](const FrameRecord& rec) {
    f.interval_ms.push_back(rec.frame_ms);
    f.cpu_ms.push_back(rec.cpu_ms);
    f.gpu_ms.push_back(rec.gpu_ms);
    f.step.push_back(rec.step);
    f.wait_ms.push_back(rec.wait_ms);
    for (const std::uint16_t v : rec.stages) f.cpu_split.push_back(v);
  });
  r.frames = std::move(f);
  report::Signals sig;
  sig.thermal = health.thermal;
  sig.rss_mb = static_cast<std::uint32_t>(health.rss_mb);
  sig.avail_mb = static_cast<std::uint32_t>(health.avail_mb);
  sig.low_memory = health.low_memory;
  sig.load_stalls = m.load_stalls;
  sig.load_max_ms = m.load_max_ms;
  r.signals = sig;
}

std::optional<HitchPlan> hitch_plan(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  HitchPlan plan;
  const std::string_view t = *text;
  const std::size_t comma = t.find(',');
  const auto number = [&](std::string_view part, double fallback) {
    double v = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    // The whole part must be a finite number, and from_chars skips no leading spaces: "5, 200"
    // keeps 5 s but falls back to 120 ms. Each half falls back on its own.
    if (ec == std::errc() && end == part.data() + part.size() && std::isfinite(v)) return v;
    log::bad_switch("kor_app::perf", "KOR_HITCH", t, "is not seconds,milliseconds; 8 s and 120 ms where a number does not read");
    return fallback;
  };
  plan.at = number(t.substr(0, comma), 8.0);
  plan.ms = comma == std::string_view::npos ? 120.0 : number(t.substr(comma + 1), 120.0);
  return plan;
}

namespace {

// Rounded to `places` decimals, halves away from zero; null when not finite.
nlohmann::ordered_json rounded(double v, int places) {
  if (!std::isfinite(v)) return nullptr;
  // Any value of `places` other than 1 gives two decimals.
  const double k = places == 1 ? 10.0 : 100.0;
  return std::round(v * k) / k;
}

}  // namespace

nlohmann::ordered_json perf_summary(const PerfSummary& s, const SummaryContext& c) {
  const std::string_view map = map_key(static_cast<Map>(std::min<std::uint8_t>(s.scene.map, 7)));
  const std::string_view state = state_key(s.scene.state);
  nlohmann::ordered_json j;
  j["scene"] = fmt::format("{}/{}", map, state);
  j["map"] = map;
  j["state"] = state;
  j["fps_p50"] = rounded(1000.0 / std::max(static_cast<double>(s.ms_p50), 0.1), 1);
  // The slow end of the frame rates is the 95th percentile of the times: 20 ms gives 50 fps. The
  // 0.1 ms floor avoids a division by zero for an empty bucket.
  j["fps_p5"] = rounded(1000.0 / std::max(static_cast<double>(s.ms_p95), 0.1), 1);
  j["ms_p50"] = rounded(s.ms_p50, 2);
  j["ms_p95"] = rounded(s.ms_p95, 2);
  j["ms_p99"] = rounded(s.ms_p99, 2);
  j["ms_max"] = rounded(s.ms_max, 1);
  j["cpu_ms_p95"] = rounded(s.cpu_p95, 2);
  j["dropped"] = s.dropped;
  j["hitches"] = s.hitches;
  j["miss_pct"] = rounded(s.late * 100.0 / (s.frames < 2 ? 1.0 : static_cast<double>(s.frames)), 1);
  j["scale"] = rounded(c.scale, 2);
  j["render_scale"] = rounded(c.render_scale, 2);
  j["preset"] = c.preset;
  j["msaa"] = c.msaa;
  j["target"] = std::isfinite(c.target_fps) ? nlohmann::ordered_json(c.target_fps) : nlohmann::ordered_json(nullptr);
  j["s"] = rounded(s.seconds, 1);
  j["frames"] = s.frames;
  j["drone"] = c.drone;
  j["pacer"] = c.pacer;
  // Readings that were not available are left out of the event, so a reader must not expect these
  // keys.
  if (s.gpu_p95) j["gpu_ms_p95"] = rounded(*s.gpu_p95, 2);
  if (c.health.thermal >= 0) j["thermal"] = c.health.thermal;
  if (c.health.rss_mb != 0) j["rss_mb"] = c.health.rss_mb;
  if (c.health.avail_mb != 0) j["avail_mb"] = c.health.avail_mb;
  return j;
}

}  // namespace kor::perfmon
