/*
 * Drives an export from its opening to its end. `start` checks that there is a reel and a target,
 * opens the sink and builds the `Export` through `assemble` and `create_targets`; `update` then
 * does a budgeted share of the work on each call. The `Phase` variant is the state machine: cold
 * open, highlights, end card if there is a summary, closing card, finishing, done, while `fail`
 * and `cancel` can leave it from any active phase. Each round of `update` sees to read-backs and
 * the sink first, and then `produce` makes one frame, its picture before its sound. Frames still
 * on their way sit in `pending`, so rendering the last frame and finishing the sink are separate
 * steps.
 */
#include "app/export/export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "app/match/audio_feed.h"
#include "app/settings/switches.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"
#include "audio/audio.h"
#include "base/log.h"
#include "render/renderer.h"

namespace kor::video {
namespace {

using Clock = std::chrono::steady_clock;
namespace abi = gpu::abi;

// How long the export may go without progress before a sink that is not ready counts as stalled,
// and the nap between two looks at it while the call still has budget.
constexpr auto kStall = std::chrono::seconds(10);
constexpr auto kSinkNap = std::chrono::microseconds(300);
// A phase ends when its next frame would start at or past its length: 0.7 s is 21 frames (0 to
// 20), 3 s is 90 (0 to 89). `progress` divides card frames by a literal 90, and the overlay times
// its zoom and veil to these lengths, so they have to change together.
constexpr float kColdOpenSeconds = 0.7f, kCardSeconds = 3.0f;
constexpr float kStep = 1.0f / static_cast<float>(kFps);

// Average milliseconds per frame: 0.6 s over 120 frames is 5 ms. A count of zero is taken as one,
// so an export that pushed nothing does not divide by zero.
double ms(Stages::D d, std::uint64_t frames) { return d.count() * 1000.0 / static_cast<double>(std::max<std::uint64_t>(frames, 1)); }

gpu::Texture make_target(const gpu::Gpu& gpu, std::string_view label, abi::TextureFormat format, abi::Flags usage) {
  gpu::TextureDesc td;
  td.label = std::string(label);
  td.size = {kWidth, kHeight, 1};
  td.format = format;
  td.usage = usage;
  return gpu.texture(td);
}

// The ticks of every clip played so far, the current one up to where it stands.
double played_ticks(const replay::Replay& r) {
  // The index is capped at the number of clips, so one past the last sums the whole reel. A clip
  // whose end is not after its start counts 0 instead of taking ticks off the sum.
  double played = 0.0;
  const std::size_t n = r.highlights.size();
  const std::size_t current = static_cast<std::size_t>(std::min<std::uint64_t>(r.index, n));
  for (std::size_t i = 0; i < current; ++i) {
    const HighlightClip& c = r.highlights[i];
    played += static_cast<double>(c.end > c.start ? c.end - c.start : 0);
  }
  // The current clip counts up to the replay's position, held within the clip: for ticks 100 to
  // 400, position 250 adds 150 and position 420 adds 300. While the clip loads it adds nothing.
  if (current < n && r.world && r.phase != replay::Phase::Loading) {
    const HighlightClip& c = r.highlights[current];
    const double length = static_cast<double>(c.end > c.start ? c.end - c.start : 0);
    played += std::clamp(r.position() - static_cast<double>(c.start), 0.0, length);
  }
  return played;
}

// One frame of the current phase; a failure has gone through `fail`. False stops the call.
bool produce(Export& e, Frame& frame, const render::Look& look) {
  const auto failed = [&](const Error& err) {
    fail(e, err.message);
    return false;
  };
  if (auto* c = std::get_if<ColdOpen>(&e.phase)) {
    // The search runs on frame 0 alone, and `choose_picture` drops `e.cold_open` when it ends.
    // Finding no picture is not a failure: the cold open is skipped, and the next round of
    // `update` starts on the highlights.
    if (c->frame == 0 && e.cold_open) {
      auto found = choose_picture(e, frame, look);
      if (!found) return failed(found.error());
      if (!active(e.phase)) return false;
      if (!*found) {
        log::warn(kTarget, "export: no picture for the cold open");
        e.phase = Highlights{};
        return true;
      }
    }
    const float t = static_cast<float>(c->frame) / static_cast<float>(kFps);
    // Copied before `e.phase` is assigned, because `c` points into the variant and the assignment
    // replaces what it points at. The cards below do the same.
    const std::uint32_t n = c->frame;
    if (auto r = render_frame(e, frame, look, Mode::ColdOpen, t); !r) return failed(r.error());
    if (auto s = audio_chunk(e, 0.0f); !s) return failed(s.error());
    if (t + kStep >= kColdOpenSeconds) e.phase = Highlights{};
    else e.phase = ColdOpen{n + 1};
    return true;
  }
  if (std::holds_alternative<Highlights>(e.phase)) {
    replay::Replay& r = *e.highlights;
    const Clock::time_point t0 = Clock::now();
    // The replay moves by one video frame, 1/30 s, however long the app frame took, so the pace of
    // the video does not depend on how fast it is made.
    r.step(kStep);
    e.stages.sim += Clock::now() - t0;
    if (r.world) e.revision = std::max(e.revision, r.world->world.revision);
    // The limit ends the highlights, not the export: the cards still follow. A limit of 0 is
    // reached at the first step. The change of phase makes no frame; true sends `update` round
    // again to draw the new phase.
    const bool limit_hit = e.frame_limit && e.frames_rendered >= *e.frame_limit;
    if (r.over() || limit_hit) {
      if (e.summary) e.phase = EndCard{0};
      else e.phase = ResultCard{0};
      return true;
    }
    // A loading clip, or a replay without a camera, makes neither picture nor sound. False ends
    // this call of `update`, and the next call steps the replay again. Its events are dropped so
    // that they do not sound over a later frame.
    if (r.phase == replay::Phase::Loading || !r.camera) {
      r.events.clear();
      return false;
    }
    if (auto f = render_frame(e, frame, look, Mode::Highlights, 0.0f); !f) return failed(f.error());
    // Taken out of the replay, so that the next step starts from an empty list and no event is
    // heard twice. Without a world or a listener they are dropped, but the chunk of sound is still
    // made, one for each picture.
    std::vector<WorldEvent> events = std::exchange(r.events, {});
    if (r.world)
      if (const std::optional<replay::Listener> c = r.view_center()) {
        const game::Listener l{{c->center.x, c->center.y, c->center.z}, {c->right.x, c->right.y, c->right.z}, c->speed};
        game::audio_listen(*e.audio, r.world->world, l, c->center.x, c->center.z, events);
      }
    if (auto s = audio_chunk(e, 1.0f); !s) return failed(s.error());
    return true;
  }
  if (auto* c = std::get_if<EndCard>(&e.phase)) {
    const std::uint32_t n = c->frame;
    const float t = static_cast<float>(n) / static_cast<float>(kFps);
    if (auto r = render_frame(e, frame, look, Mode::EndCard, t); !r) return failed(r.error());
    // The reel's sound fades in a straight line over the whole card: at frame 45, t is 1.5 and the
    // gain 0.5.
    if (auto s = audio_chunk(e, std::max(1.0f - t / kCardSeconds, 0.0f)); !s) return failed(s.error());
    if (t + kStep >= kCardSeconds) e.phase = ResultCard{0};
    else e.phase = EndCard{n + 1};
    return true;
  }
  if (auto* c = std::get_if<ResultCard>(&e.phase)) {
    const std::uint32_t n = c->frame;
    const float t = static_cast<float>(n) / static_cast<float>(kFps);
    if (auto r = render_frame(e, frame, look, Mode::ResultCard, t); !r) return failed(r.error());
    // After an end card the sound has already faded, so this card is silent. Without one the fade
    // happens here, over 1.2 s: at frame 18, t is 0.6 and the gain 0.5.
    const float gain = e.summary ? 0.0f : std::max(1.0f - t / 1.2f, 0.0f);
    if (auto s = audio_chunk(e, gain); !s) return failed(s.error());
    // A flag and not the next phase, since copies may still be pending; `update` moves on to
    // `Finishing` once they are drained.
    if (t + kStep >= kCardSeconds) e.all_rendered = true;
    else e.phase = ResultCard{n + 1};
    return true;
  }
  return false;
}

// Sorts a failure into the short reason sent with telemetry. It compares whole messages, so
// rewording "the encoder stalled" in `update` without changing it here would report "encode"
// instead.
std::string_view fail_why(std::string_view message) {
  if (message == "readback failed") return "readback";
  if (message == "the encoder stalled") return "stalled";
  return "encode";
}

}  // namespace

// Defined here and not in the header, where `audio::Audio` and `ui::Ui` are only declared:
// destroying the `unique_ptr` members needs the complete types.
Export::Export() = default;
Export::~Export() = default;

// `Finishing` counts as active, so an export can still fail or be cancelled while the sink
// completes. Done, failed and cancelled are final.
bool active(const Phase& p) {
  return std::holds_alternative<ColdOpen>(p) || std::holds_alternative<Highlights>(p) ||
         std::holds_alternative<EndCard>(p) || std::holds_alternative<ResultCard>(p) ||
         std::holds_alternative<Finishing>(p);
}

std::optional<std::filesystem::path> target_from_env() {
  const std::optional<std::string> v = env::text("KOR_EXPORT");
  if (!v || v->empty()) return std::nullopt;
  return std::filesystem::path(*v);
}

std::optional<std::uint64_t> parse_frames(std::string_view text) {
  // `from_chars` takes no plus sign, so one is removed first. "+90" gives 90; "+", "++9", "-5",
  // "90x" and a number too large for 64 bits give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_hold(std::string_view text) {
  float v = 0.0f;
  // The whole text must be used up, so "0.5s" gives none. The value is on the scale of `progress`:
  // 0.5 holds the export at 50 %.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// Takes ownership of its arguments. `highlights` must not be null, as it is used at once; a
// missing cold open or summary just leaves out its phase. A switch that does not parse is logged
// and treated as unset.
std::unique_ptr<Export> assemble(std::unique_ptr<VideoSink> sink, std::unique_ptr<replay::Replay> highlights,
                                 std::optional<ColdOpenReplay> cold_open, std::optional<Summary> summary) {
  auto e = std::make_unique<Export>();
  e->sink = std::move(sink);
  e->highlights = std::move(highlights);
  e->highlights->aspect = kAspect;
  e->cold_open = std::move(cold_open);
  e->summary = std::move(summary);
  std::uint64_t total = 0;
  for (const HighlightClip& c : e->highlights->highlights) total += c.end > c.start ? c.end - c.start : 0;
  // At least 1, because `progress` divides by it.
  e->total_ticks = std::max<std::uint64_t>(total, 1);
  e->revision = e->highlights->revision;
  if (const auto f = env::text("KOR_EXPORT_FRAMES")) {
    e->frame_limit = parse_frames(*f);
    if (!e->frame_limit) log::bad_switch(kTarget, "KOR_EXPORT_FRAMES", *f, "is not a count; the whole reel");
  }
  if (const auto h = env::text("KOR_EXPORT_HOLD")) {
    e->hold = parse_hold(*h);
    if (!e->hold) log::bad_switch(kTarget, "KOR_EXPORT_HOLD", *h, "is not a number; the export runs to its end");
  }
  e->audio = audio::Audio::offline(kSampleRate);
  e->phase = e->cold_open ? Phase(ColdOpen{0}) : Phase(Highlights{});
  e->started = e->last_progress = Clock::now();
  return e;
}

Result<void> create_targets(Export& e, const gpu::Gpu& gpu, abi::TextureFormat format) {
  e.format = format;
  e.bgra = format == abi::TextureFormat::BGRA8Unorm || format == abi::TextureFormat::BGRA8UnormSrgb;
  using namespace abi::texture_usage;
  // The export texture is the one drawn into. The still cannot be a render target: it is filled by
  // a copy and sampled by the overlay.
  auto made = gpu.checked([&] {
    e.export_texture = make_target(gpu, "export", format, kCopySrc | kCopyDst | kRenderAttachment);
    e.still_texture = make_target(gpu, "export still", format, kCopySrc | kCopyDst | kTextureBinding);
    e.export_view = gpu.view(e.export_texture.get());
    e.still_view = gpu.view(e.still_texture.get());
    e.ring = readback_ring(gpu, e.bytes_per_row);
    return true;
  });
  if (!made) return std::unexpected(made.error());
  e.overlay_ui = std::make_unique<ui::Ui>();
  fonts::install(e.overlay_ui->context());
  e.still_image = e.overlay_ui->bind_view(e.still_view.get());
  return {};
}

Result<std::unique_ptr<Export>> start(const gpu::Gpu& gpu, abi::TextureFormat format, game::Game& game,
                                      const std::optional<std::filesystem::path>& target) {
  // The replay is prepared twice, as a replay is used up by stepping it: the first gives the cold
  // open its best clip, the second is played through as the highlights.
  std::optional<ColdOpenReplay> cold;
  if (std::optional<replay::Replay> first = game::prepare_export_replay(game)) cold = cold_open_replay(*first);
  std::optional<replay::Replay> second = game::prepare_export_replay(game);
  // Both checks come before the sink is opened, so that an export that cannot start opens no file.
  if (!second) return kor::fail("no highlights");
  if (!target) return kor::fail("no video encoder on this platform");
  auto sink = RawFileSink::open(*target);
  if (!sink) return std::unexpected(sink.error());
  std::optional<Summary> summary;
  if (game.summary) summary = Summary{*game.summary, game.best_score};
  auto e = assemble(std::move(*sink), std::make_unique<replay::Replay>(std::move(*second)), std::move(cold),
                    std::move(summary));
  if (auto made = create_targets(*e, gpu, format); !made) {
    // The sink is already open here, so it has to be told that no video will come.
    e->sink->cancel();
    return std::unexpected(made.error());
  }
  log::info(kTarget, "export: {} highlights, {:.0f} s of play, {}x{} at {} fps", e->highlights->highlights.size(),
            static_cast<double>(e->total_ticks) / 60.0, kWidth, kHeight, kFps);
  // The clocks start again, so that the time spent on the GPU objects counts neither as elapsed
  // time nor towards a stall.
  e->started = e->last_progress = Clock::now();
  return e;
}

float progress(const Export& e) {
  // Each phase has its share of the bar: highlights up to 0.85, end card to 0.91, closing card to
  // 0.98, where it waits for the sink. Without a summary it jumps from 0.85 to 0.91. With a frame
  // limit the further of the two measures counts: 40 % of the ticks but 150 of 300 frames gives
  // 0.5 * 0.85 = 0.425. Failed and cancelled exports read 1 as well as finished ones.
  return std::visit(
      [&](const auto& p) -> float {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ColdOpen>) {
          return 0.0f;
        } else if constexpr (std::is_same_v<P, Highlights>) {
          double f = played_ticks(*e.highlights) / static_cast<double>(e.total_ticks);
          if (e.frame_limit)
            f = std::max(f, static_cast<double>(e.frames_rendered) / static_cast<double>(std::max<std::uint64_t>(*e.frame_limit, 1)));
          return static_cast<float>(std::min(f, 1.0)) * 0.85f;
        } else if constexpr (std::is_same_v<P, EndCard>) {
          return 0.85f + 0.06f * std::min(static_cast<float>(p.frame) / 90.0f, 1.0f);
        } else if constexpr (std::is_same_v<P, ResultCard>) {
          return 0.91f + 0.07f * std::min(static_cast<float>(p.frame) / 90.0f, 1.0f);
        } else if constexpr (std::is_same_v<P, Finishing>) {
          return 0.98f;
        } else {
          return 1.0f;
        }
      },
      e.phase);
}

void cancel(Export& e) {
  if (!active(e.phase)) return;
  // Taken before the phase changes, since `progress` gives 1 for a cancelled export.
  const auto pct = static_cast<std::uint32_t>(std::lround(progress(e) * 100.0f));
  e.sink->cancel();
  e.phase = Cancelled{};
  log::info(kTarget, "export: cancelled after {} frames", e.frames_rendered);
  telemetry::ShareStep step;
  step.kind = telemetry::ShareStep::Kind::Cancelled;
  step.text = "making";
  step.pct = pct;
  telemetry::share_event(step);
}

void fail(Export& e, std::string message) {
  if (!active(e.phase)) return;  // an export ends once
  log::error(kTarget, "export: {}", message);
  telemetry::ShareStep step;
  step.kind = telemetry::ShareStep::Kind::Failed;
  // Has to read the message before it is moved into the phase below.
  step.text = std::string(fail_why(message));
  telemetry::share_event(step);
  e.sink->cancel();
  e.phase = Failed{std::move(message)};
}

Result<std::string> hand_over_file(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code, a path that cannot be examined does not throw and is refused like a
  // missing file. The event is sent after this check, so it never reports a refused hand-over.
  if (!std::filesystem::is_regular_file(path, ec)) return kor::fail("{}: no such video", path.string());
  telemetry::ShareStep step;
  step.kind = telemetry::ShareStep::Kind::Handed;
  step.text = "file";
  telemetry::share_event(step);
  return path.string();
}

void update(Export& e, Frame& frame, const render::Look& look, std::chrono::nanoseconds budget) {
  // Tested before anything else, so a held export does no work at all. `held` keeps the log to one
  // line however often this is called.
  if (e.hold && progress(e) >= *e.hold) {
    if (!std::exchange(e.held, true)) log::info(kTarget, "export: held at {:.0f} %", progress(e) * 100.0f);
    return;
  }
  const Clock::time_point begun = Clock::now();
  ++e.stages.steps;
  // The renderer's hangar flag belongs to the live frame; the export's worlds are maps.
  const bool hangar = frame.renderer != nullptr && frame.renderer->hangar;
  // The loop below is left by `break`, never by `return`, so that the flag is put back on every
  // way out.
  if (frame.renderer) frame.renderer->hangar = false;
  while (active(e.phase)) {
    if (std::holds_alternative<Finishing>(e.phase)) {
      // No answer yet means the sink is still writing; the call ends and the next one asks again.
      const OutputPoll out = e.sink->output_path();
      if (!out) break;
      if (!*out) {
        fail(e, out->error().message);
        break;
      }
      const double since = std::chrono::duration<double>(Clock::now() - e.started).count();
      const Stages& s = e.stages;
      const std::uint64_t n = e.frames_pushed;
      log::info(kTarget, "export: {} frames ({:.1f} s) in {:.1f} s, {}", n, static_cast<double>(n) / kFps, since,
                (*out)->string());
      log::info(kTarget,
                "export: per frame (ms): sim {:.2f}, scene {:.2f}, overlay {:.2f}, submit {:.2f}, GPU wait {:.2f}, "
                "to the sink {:.2f}, encoder appends {:.2f}, sound {:.2f} + {:.2f} to the sink; in step {:.2f} of "
                "{:.2f} ({} steps: {} for the sink, {} for the budget)",
                ms(s.sim, n), ms(s.scene, n), ms(s.overlay, n), ms(s.submit, n), ms(s.gpu_wait, n), ms(s.to_sink, n),
                ms(s.appends, n), ms(s.sound, n), ms(s.sound_to_sink, n), ms(s.in_step, n),
                ms(Clock::now() - e.started, n), s.steps, s.sink_waits, s.budget_stops);
      telemetry::ShareStep step;
      step.kind = telemetry::ShareStep::Kind::Made;
      step.seconds = static_cast<float>(n) / kFps;
      step.ms = static_cast<std::uint64_t>(since * 1000.0);
      telemetry::share_event(step);
      e.phase = Done{**out};
      break;
    }
    if (auto p = poll_readback(e, frame.gpu, false); !p) {
      fail(e, p.error().message);
      break;
    }
    if (e.all_rendered) {
      // Waits for the remaining copies, round by round, before `finish`, so that the sink is not
      // closed while frames are still on their way.
      if (!e.pending.empty()) {
        if (auto p = poll_readback(e, frame.gpu, true); !p) {
          fail(e, p.error().message);
          break;
        }
        continue;
      }
      if (auto f = e.sink->finish(); !f) {
        fail(e, f.error().message);
        break;
      }
      e.phase = Finishing{};
      continue;
    }
    const Clock::time_point a = Clock::now();
    // Asked before `ready`, so that a sink that has broken is reported with its own message and
    // not as a stall.
    std::optional<std::string> sink_error = e.sink->error();
    e.stages.appends += Clock::now() - a;
    if (sink_error) {
      fail(e, std::move(*sink_error));
      break;
    }
    // No frame is made while the sink cannot take one. The call naps and looks again while there
    // is budget, and otherwise leaves the wait to the next call.
    if (!e.sink->ready()) {
      ++e.stages.sink_waits;
      if (Clock::now() - e.last_progress > kStall) {
        fail(e, "the encoder stalled");
        break;
      }
      if (Clock::now() - begun < budget) {
        std::this_thread::sleep_for(kSinkNap);
        continue;
      }
      break;
    }
    // The budget decides whether another frame is started, not how long it takes: with 8 ms, a
    // frame begun at 7.9 ms still runs to its end.
    if (Clock::now() - begun >= budget) {
      ++e.stages.budget_stops;
      break;
    }
    const bool free_slot = std::any_of(e.ring.begin(), e.ring.end(), [](const ReadbackSlot& s) { return s.state->load() == SlotState::Free; });
    if (!free_slot) {
      // With no slot free and no copy pending, nothing could ever free one, so waiting would loop
      // forever.
      if (e.pending.empty()) {
        fail(e, "no readback buffer free");
        break;
      }
      if (auto p = poll_readback(e, frame.gpu, true); !p) {
        fail(e, p.error().message);
        break;
      }
      continue;
    }
    // False means that a clip is still loading or that the export has failed.
    if (!produce(e, frame, look)) break;
  }
  if (frame.renderer) frame.renderer->hangar = hangar;
  e.stages.in_step += Clock::now() - begun;
}

}  // namespace kor::video
