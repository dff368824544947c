/*
 * Turns the korBench settings into a Bench, gathers frame times while maps run, and formats the
 * result lines. Settings come in through a Lookup: read_settings builds them for a plain
 * benchmark, make_perf for a recorded run, and both go through read_common and then make. The
 * Bench then holds the running state, which record extends once a frame until it returns true.
 * report_line works on a bare span of samples, so one map and the whole run share the same
 * arithmetic.
 */
#include "app/perf/bench.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/look_text.h"
#include "app/settings/telemetry_lines.h"
#include "base/log.h"

namespace kor::bench {
namespace {


std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Keeps a preset name in one piece, since the result line separates its fields by spaces.
std::string dashed(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

// The zero case lets a map without samples print 0.0 instead of infinity.
double fps_of(double ms) { return ms > 0.0 ? 1000.0 / ms : 0.0; }

}  // namespace

std::optional<float> parse_duration(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim(*text);
  float v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be read, so "12s" gives 30. The negated comparison also catches NaN, which
  // from_chars accepts, and isfinite catches "inf", which would pass the lower bound.
  if (ec != std::errc() || end != t.data() + t.size() || !(v >= 5.0f) || !std::isfinite(v)) return 30.0f;
  return v;
}

std::vector<Map> parse_maps(const std::optional<std::string>& text) {
  std::vector<Map> maps;
  if (text)
    for (const std::uint8_t id : map::parse_key_list(*text)) maps.push_back(static_cast<Map>(id));
  if (maps.empty())
    for (int m = 0; m < kMapCount; ++m) maps.push_back(static_cast<Map>(m));
  return maps;
}

std::optional<std::uint32_t> parse_count(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = *text;
  // from_chars takes no plus sign, so one is removed here. "+" alone then leaves nothing and "++5"
  // fails. Blanks are not trimmed, and 4294967296 overflows to none.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Overwrites the frame rate even when none is set, but touches preset, look text and camera only
// when their setting is usable. A caller with its own fallback rate must therefore apply it
// afterwards. Preset 7 is lowered to 4.
void read_common(Settings& s, const Lookup& get) {
  const auto preset = get("korBenchPreset");
  if (const auto p = parse_count(preset)) s.preset = std::min<std::uint32_t>(*p, 4);
  else if (preset) log::bad_switch(kTarget, "KOR_BENCH_PRESET", *preset, "is not a preset 0 to 4; the stored look");
  const auto fps = get("korBenchFps");
  s.fps = parse_count(fps);
  if (fps && !fps->empty() && !s.fps)
    log::bad_switch(kTarget, "KOR_BENCH_FPS", *fps, "is not a count; the stored frame rate");
  if (auto look = get("korBenchLook"); look && !look->empty()) s.look_text = std::move(*look);
  if (const auto drone = get("korBenchDrone")) {
    if (const auto style = camera_style::parse(*drone)) s.camera = *style;
    else log::bad_switch(kTarget, "KOR_BENCH_DRONE", *drone, "is no camera style; the cinema camera");
  }
}

std::optional<Settings> read_settings(const Lookup& get) {
  const auto text = get("korBench");
  const auto duration = parse_duration(text);
  if (!duration) return std::nullopt;
  // parse_duration returns none only for an absent text, so the text can be dereferenced from here
  // on.
  const std::string_view t = trim(*text);
  float ignored = 0;
  // Parsed again only to decide on the warning: "3" and an empty text also become 30 s, but
  // silently, as neither is unreadable.
  if (const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), ignored);
      !t.empty() && (ec != std::errc() || end != t.data() + t.size()))
    log::bad_switch(kTarget, "KOR_BENCH", *text, "is not a number of seconds; 30 s a map");
  Settings s;
  s.duration = *duration;
  const auto maps = get("korBenchMaps");
  s.maps = parse_maps(maps);
  if (maps) {
    std::vector<std::string_view> unknown;
    for (std::string_view rest = *maps;;) {
      const std::size_t comma = rest.find(',');
      // 255 is the answer of from_name for a key without a map. Without a comma, substr takes the
      // rest whole, so the last piece is tested before the loop ends.
      if (const std::string_view key = rest.substr(0, comma); map::from_name(key) == 255) unknown.push_back(key);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!unknown.empty())
      log::bad_switch(kTarget, "KOR_BENCH_MAPS", *maps,
                      fmt::format("has pieces that name no map ({}); they are left out, every map when none reads",
                                  fmt::join(unknown, ", ")));
  }
  read_common(s, get);
  return s;
}

Bench make(Settings settings) {
  std::string keys;
  // The keys are joined before the settings are moved into the Bench below.
  for (const Map m : settings.maps) keys += (keys.empty() ? "" : ", ") + std::string(map_key(m));
  log::info(kTarget, "BENCH start: {} s on {}, {} camera", settings.duration, keys, camera_style::key(settings.camera));
  Bench b;
  b.settings = std::move(settings);
  return b;
}

Bench make_perf(perfrun::PerfRun run, const Lookup& get) {
  Settings s;
  s.maps = {run.map};
  s.duration = 0.0f;
  if (run.camera) s.camera = *run.camera;
  read_common(s, get);
  // Has to follow read_common, which clears the rate when korBenchFps is absent. A rate named
  // there wins over the recorded one.
  if (!s.fps) s.fps = run.fps;
  std::optional<render::Look> look = run.look;
  if (look && s.look_text) look = tune::merge_look_override(*look, *s.look_text, "KOR_BENCH_LOOK");
  // With a recorded look the text is already merged into it, so it is dropped to keep it from
  // being applied twice. Without one, the text stays in the settings.
  if (look) s.look_text.reset();
  const auto secs = get("korPerfRunSecs");
  run.secs = perfrun::parse_secs(secs);
  if (secs && !run.secs) log::bad_switch(kTarget, "KOR_PERF_RUN_SECS", *secs, "is not a count of seconds; the whole run");
  run.reel_asked = perfrun::parse_reel(get("korPerfRunReel"));
  Bench b = make(std::move(s));
  b.look = look;
  b.perf = std::move(run);
  return b;
}

void announce(std::string_view target, const std::string& line) {
  log::info(target, "{}", line);
  std::fputs((line + "\n").c_str(), stdout);
  // Flushed at once, because standard output into a pipe is buffered and a waiting script would
  // see the line late.
  std::fflush(stdout);
}

std::size_t rank(double q, std::size_t n) {
  if (n == 0) return 0;
  // With n = 100, q = 0.95 gives 94.05 and so index 94; with n = 10 it gives 8.55 and so index 9.
  // The early return keeps n - 1 from wrapping, but index 0 of an empty list is still not
  // readable.
  return std::min(static_cast<std::size_t>(std::round(q * static_cast<double>(n - 1))), n - 1);
}

std::string preset_text(const render::Look& look) {
  if (const auto p = render::Look::preset_index(look)) return dashed(render::Look::kPresetNames[std::min<std::uint32_t>(*p, 4)]);
  return "custom(" + dashed(render::Look::kPresetNames[std::min<std::uint32_t>(render::Look::quality(look), 4)]) + ")";
}

std::string report_line(std::string_view label, std::span<const float> samples, std::uint64_t rss_peak,
                        std::uint64_t footprint_peak, const Context& ctx, float min_scale, std::uint32_t restarts) {
  std::vector<float> s(samples.begin(), samples.end());
  std::sort(s.begin(), s.end());
  const std::size_t n = s.size();
  double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
  std::size_t spikes = 0;
  if (n > 0) {
    // The mean rate is later taken from this mean time: frames of 10 and 30 ms average 20 ms, so
    // 50 fps, not the 66.7 that averaging both rates would give.
    mean = std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(n);
    p50 = s[rank(0.5, n)];
    p95 = s[rank(0.95, n)];
    p99 = s[rank(0.99, n)];
    max = s.back();
    spikes = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](float v) { return v > 50.0f; }));
  }
  // fps_p5 comes from the 95th percentile of the times, because slow frames are the long ones: 25
  // ms there prints as 40 fps.
  std::string line = fmt::format("BENCH map={} frames={} fps_mean={:.1f} fps_p50={:.1f} fps_p5={:.1f} ms_p95={:.1f} "
                                 "ms_p99={:.1f} ms_max={:.1f} spikes50={} rss_peak_mb={:.0f}",
                                 label, n, fps_of(mean), fps_of(p50), fps_of(p95), p95, p99, max, spikes,
                                 static_cast<double>(rss_peak) / 1048576.0);
  if (footprint_peak != 0) line += fmt::format(" footprint_peak_mb={:.0f}", static_cast<double>(footprint_peak) / 1048576.0);
  line += fmt::format(" preset={} msaa={} scale={:.2f} scale_min={:.2f} size={}x{} target={:.0f} restarts={} gpu=\"{}\" "
                      "version=1.0.0",
                      preset_text(ctx.look), ctx.look.msaa, ctx.scale, std::min(ctx.scale, min_scale), ctx.width,
                      ctx.height, ctx.target, restarts, ctx.adapter);
  return line;
}

void warn_unmeasured(std::string_view label, std::size_t samples, std::uint32_t frames) {
  if (samples > 0) return;
  if (label == "all") {
    log::warn(kTarget, "BENCH map=all measured no frame: no map did; its zeros are no result");
    return;
  }
  log::warn(kTarget,
            "BENCH map={} measured no frame in its {} frames: the first {:.0f} s and 30 frames of a map, and 1.5 s "
            "after a restart, count none; its zeros are no result (a slow first start compiles its shaders then: "
            "run it again, or for longer)",
            label, frames, kLeadIn);
}

bool record(Bench& b, double dt, double frame_ms, float scale) {
  b.elapsed += dt;
  ++b.frames;
  // Time spent warming up still counts in elapsed, so a restart shortens the measured part instead
  // of prolonging the map. The frame that uses up the warm-up is itself not sampled.
  if (b.warmup > 0.0) {
    b.warmup -= dt;
  } else if (b.elapsed > kLeadIn && b.frames > 30) {
    b.samples.push_back(static_cast<float>(frame_ms));
    b.min_scale = std::min(b.min_scale, scale);
  }
  // The lead-in comes on top of the duration: 30 s asked means 34 s on the map.
  return b.elapsed >= static_cast<double>(b.settings.duration) + kLeadIn;
}

}  // namespace kor::bench
