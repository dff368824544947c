/*
 * Replays a recorded run as a performance measurement and prints its figures as PERFRUN lines.
 * load turns a report file into the inputs and settings to play, tick gathers each drawn frame,
 * and report prints one line per 60 steps. check tells the caller when to stop, and end_line sums
 * up the totals that tick kept. In reel mode reel_goes_on decides which frames tick keeps, and
 * reel_line takes the place of the per-second figures.
 */
#include "app/perf/perfrun.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/perf/bench.h"
#include "app/settings/look_text.h"
#include "base/log.h"
#include "platform/files.h"
#include "platform/quit_signal.h"
#include "report/pack.h"
#include "report/run.h"

namespace kor::perfrun {
namespace {

// Frames at the start that are left out of all figures; the thirtieth call of tick is the first
// one kept.
constexpr std::uint32_t kSkipFrames = 29;

// Adds to the part of the same name or appends a new one, so the order printed is that of first
// appearance.
void add_parts(std::vector<Part>& into, std::span<const Part> stages) {
  for (const Part& p : stages) {
    const auto it = std::find_if(into.begin(), into.end(), [&](const Part& q) { return q.name == p.name; });
    if (it == into.end())
      into.push_back(p);
    else
      it->sum += p.sum;
  }
}

// Averages over all the frames given, including those in which a part didn't occur: a part of 6 ms
// in one frame of three prints 2.00.
std::string parts_text(std::span<const Part> parts, std::size_t frames) {
  std::vector<std::string> out;
  const double n = static_cast<double>(std::max<std::size_t>(frames, 1));
  for (const Part& p : parts) out.push_back(fmt::format("{}:{:.2f}", p.name, p.sum / n));
  return fmt::format("{}", fmt::join(out, ","));
}

float mean(std::span<const float> v) {
  return v.empty() ? 0.0f : static_cast<float>(std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()));
}

}  // namespace

// Keeps the six phases in order and puts their sum in the seventh place, so the last figure of a
// printed split is the total.
Split split_of(std::span<const float, 6> phases) {
  Split s{};
  float total = 0.0f;
  for (std::size_t i = 0; i < phases.size(); ++i) {
    s[i] = phases[i];
    total += phases[i];
  }
  s[6] = total;
  return s;
}

std::string split_text(const std::array<double, 7>& sums, std::size_t frames) {
  const double n = static_cast<double>(std::max<std::size_t>(frames, 1));
  std::vector<std::string> out;
  for (const double sum : sums) out.push_back(fmt::format("{:.2f}", sum / n));
  return fmt::format("{}", fmt::join(out, "/"));
}

// Takes its values by copy because it sorts them, and the caller's series must keep its order. An
// empty series gives 0, so a run without frames still prints a line.
float percentile(std::vector<float> values, double q) {
  if (values.empty()) return 0.0f;
  std::sort(values.begin(), values.end());
  return values[bench::rank(q, values.size())];
}

std::optional<std::uint64_t> parse_secs(const std::optional<std::string>& text) {
  return bench::parse_count(text);
}

// Set to anything but 0 means on.
bool parse_reel(const std::optional<std::string>& text) { return text && *text != "0"; }

// Goes on while the replay plays, up to kReelLongest, or while it hasn't started yet, up to
// kReelWait. Once it has been seen, the first call that finds it stopped ends the reel. It must be
// called as the reel goes along, since tick keeps frames only while the `recording` flag set here
// is true.
bool reel_goes_on(Reel& reel, bool replay_playing, Clock::time_point now) {
  reel.seen = reel.seen || replay_playing;
  reel.recording = replay_playing;
  const double elapsed = std::chrono::duration<double>(now - reel.began).count();
  return (elapsed < kReelLongest && replay_playing) || (elapsed < kReelWait && !reel.seen);
}

std::string reel_line(const Reel& reel, Clock::time_point now) {
  const double wall = std::chrono::duration<double>(now - reel.began).count();
  // The limit lies just above 33.3 ms, so a frame on time at 30 a second isn't counted.
  const auto over = std::count_if(reel.frame_ms.begin(), reel.frame_ms.end(), [](float ms) { return ms > 33.4f; });
  return fmt::format(
      "PERFRUN-REEL frames={} seen={} wall_s={:.1f} ms_p50={:.2f} ms_p95={:.2f} ms_p99={:.2f} ms_max={:.2f} "
      "cpu_p50={:.2f} cpu_p95={:.2f} cpu_max={:.2f} over_33ms={}",
      reel.frame_ms.size(), reel.seen, wall, percentile(reel.frame_ms, 0.5), percentile(reel.frame_ms, 0.95),
      percentile(reel.frame_ms, 0.99), percentile(reel.frame_ms, 1.0), percentile(reel.cpu_ms, 0.5),
      percentile(reel.cpu_ms, 0.95), percentile(reel.cpu_ms, 1.0), over);
}

Result<PerfRun> load(const std::string& path) {
  const auto failed = [&](std::string_view why) { return fail("{}: {}", path, why); };
  // The largest file a run comes in is a bug report carrying it. The switch's path may be a pipe
  // that a writer feeds.
  const std::optional<std::string> bytes = platform::read_file(path, report::kBugCap, platform::Readable::FileOrPipe);
  if (!bytes) {
    // A request to quit ends a pipe's wait: the run was stopped, whatever the report holds.
    if (const std::string_view request = platform::quit_requested(); !request.empty())
      return failed(fmt::format("stopped by {} before it was read", request));
    return failed("cannot be read");
  }
  // The text spells out the cap, so it has to change together with kBugCap.
  if (bytes->size() > report::kBugCap) return failed("larger than 8 MiB");
  auto report = report::read_report(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!report) return failed(report.error().message);
  auto log = report::repro(*report);
  if (!log) return failed(log.error().message);
  auto inputs = log->decode_inputs();
  if (!inputs) return failed(inputs.error().message);

  PerfRun run;
  run.file = path;
  run.setup = log->setup;
  run.map = static_cast<Map>(std::min<std::uint8_t>(log->setup.map, kMapCount - 1));
  run.inputs = std::move(*inputs);
  run.checks = log->checks;
  if (report->look) {
    run.preset = report->look->preset;
    // The full look text wins when it is not empty and can be read. Otherwise the preset's name
    // picks a look, its position in the list of names being the quality level. If neither works,
    // run.look is left as it was and no look line is logged.
    if (auto look = tune::look_from_text(report->look->ron); look && !report->look->ron.empty()) {
      run.look = *look;
    } else {
      const auto it = std::find(render::Look::kPresetNames.begin(), render::Look::kPresetNames.end(), report->look->preset);
      if (it != render::Look::kPresetNames.end())
        run.look = render::Look::for_quality(render::Look{}, static_cast<std::uint32_t>(it - render::Look::kPresetNames.begin()));
    }
    // Rounded to a whole rate, so 59.94 becomes 60; a target of zero or below leaves the run's
    // default in place.
    if (report->look->target_fps > 0.0f) run.fps = static_cast<std::uint32_t>(std::lround(report->look->target_fps));
  }
  // The style is taken over only if the report holds an origin or a camera; without both the run
  // keeps its own.
  if (report->origin || report->camera) run.camera = static_cast<CameraStyle>(report->camera_style());
  log::info(kTarget, "PERFRUN load {}: {} on {}, {} steps, {} at {} fps", path, map_key(run.map), report->platform,
            run.inputs.size(), run.preset, run.fps);
  if (run.look) {
    const render::Look& l = *run.look;
    log::info(kTarget,
              "PERFRUN look msaa={} render_scale={} grass_mode={} grass_k={} meadow_steps={} tree_detail={} "
              "lod_distance={} shadow_size={} shadow_taps={}/{} lite={}",
              l.msaa, l.render_scale, l.grass_mode, l.grass_k, l.meadow_steps, l.tree_detail, l.lod_distance,
              l.shadow_size, l.shadow_taps, l.shadow_taps_far, l.lite);
  }
  return run;
}

void tick(PerfRun& run, std::uint64_t step, double dt, float cpu_ms, std::optional<float> gpu_ms,
          std::optional<std::vector<float>> passes, float scale, const Split& split, std::span<const Part> stages) {
  if (++run.frames_seen <= kSkipFrames) return;
  if (run.reel) {
    // A reel keeps only frame and CPU times, and only while the replay plays; the waiting before
    // it counts for nothing.
    if (run.reel->recording) {
      run.reel->frame_ms.push_back(static_cast<float>(dt * 1000.0));
      run.reel->cpu_ms.push_back(cpu_ms);
    }
    return;
  }
  const std::uint64_t second = step / 60;
  // Steps 0 to 59 are second 0, and step 60 opens second 1. The finished second is printed before
  // this frame is added and before run.second moves on, because report prints run.second. The last
  // second of a run has no later step to push it out, so it stays gathered until report is called
  // for it.
  if (second != run.second && !run.this_second.empty()) report(run);
  run.second = second;
  const auto frame = static_cast<float>(dt * 1000.0);
  run.frame_ms.push_back(frame);
  run.cpu_ms.push_back(cpu_ms);
  // A frame without a GPU reading is stored as 0 to keep the series equally long, which pulls the
  // GPU percentiles down when readings are missing.
  run.gpu_ms.push_back(gpu_ms.value_or(0.0f));
  for (std::size_t i = 0; i < split.size(); ++i) run.split_sums[i] += split[i];
  add_parts(run.parts, stages);
  // The same stages go into two sums: one for the whole run, and one that report empties each
  // second.
  add_parts(run.second_parts, stages);
  run.this_second.push_back({step, frame, cpu_ms, gpu_ms.value_or(0.0f), scale, std::move(passes), split});
}

void report(PerfRun& run) {
  const std::vector<Item>& items = run.this_second;
  if (items.empty()) return;
  std::vector<float> frame, cpu, gpu, scale;
  std::vector<std::vector<float>> passes;
  std::array<double, 7> split{};
  for (const Item& i : items) {
    for (std::size_t k = 0; k < split.size(); ++k) split[k] += i.split[k];
    frame.push_back(i.frame_ms);
    cpu.push_back(i.cpu_ms);
    gpu.push_back(i.gpu_ms);
    scale.push_back(i.scale);
    // Only frames that carry pass times count towards the pass averages, unlike the split and the
    // parts, which are divided by all frames of the second.
    if (i.passes) passes.push_back(*i.passes);
  }
  std::string pass_text;
  if (!passes.empty()) {
    std::vector<std::string> columns;
    // The first frame sets the number of columns; a later frame with fewer passes adds 0 to the
    // missing ones, and extra passes are ignored.
    for (std::size_t c = 0; c < passes.front().size(); ++c) {
      double sum = 0;
      for (const auto& p : passes) sum += c < p.size() ? p[c] : 0.0f;
      columns.push_back(fmt::format("{:.2f}", sum / static_cast<double>(passes.size())));
    }
    pass_text = fmt::format(" passes={}", fmt::join(columns, ","));
  }
  log::info(kTarget,
            "PERFRUN sec={} step={} frames={} ms_p50={:.2f} ms_max={:.2f} cpu_p50={:.2f} cpu_max={:.2f} gpu_p50={:.2f} "
            "gpu_max={:.2f} scale={:.2f} split={} parts={}{}",
            run.second, items.front().step, items.size(), percentile(frame, 0.5), percentile(frame, 1.0),
            percentile(cpu, 0.5), percentile(cpu, 1.0), percentile(gpu, 0.5), percentile(gpu, 1.0), mean(scale),
            split_text(split, items.size()), parts_text(run.second_parts, items.size()), pass_text);
  // Both are emptied together, since the next line divides the parts by the number of frames
  // gathered beside them.
  run.this_second.clear();
  run.second_parts.clear();
}

Progress check(PerfRun& run, std::uint64_t fed, Clock::time_point now) {
  // Only a change in the number of steps fed counts as progress, so frames drawn while no step is
  // fed don't hold off the stuck limit.
  if (fed != run.fed) {
    run.fed = fed;
    run.progress_at = now;
  }
  Progress p;
  p.stuck = std::chrono::duration<double>(now - run.progress_at).count() > kStuckAfter;
  // A run ends at its time limit, at 60 steps a second (10 s is 600 steps), at the end of its
  // inputs, or when stuck, whichever comes first. A recording without inputs is done at the first
  // call.
  p.done = (run.secs && fed >= *run.secs * 60) || fed >= run.inputs.size() || p.stuck;
  return p;
}

// Prints the step count that check stored last, so check has to run before it. The averages cover
// every frame tick kept, and `diverged=` stays empty when no step is given.
std::string end_line(const PerfRun& run, std::optional<std::uint64_t> diverged, Clock::time_point now, bool stuck) {
  const std::size_t slash = run.file.rfind('/');
  // Only the name after the last slash is printed; a path without one is used whole.
  const std::string name = slash == std::string::npos ? run.file : run.file.substr(slash + 1);
  const double wall = std::chrono::duration<double>(now - run.started_at).count();
  return fmt::format(
      "PERFRUN-END file={} map={} steps={} fed={} diverged={} frames={} ms_p50={:.2f} ms_p95={:.2f} ms_p99={:.2f} "
      "cpu_p50={:.2f} cpu_p95={:.2f} gpu_p50={:.2f} gpu_p95={:.2f} wall_s={:.1f} fps={} split={} parts={} {}",
      name, map_key(run.map), run.inputs.size(), run.fed, diverged ? fmt::format("{}", *diverged) : std::string(),
      run.frame_ms.size(), percentile(run.frame_ms, 0.5), percentile(run.frame_ms, 0.95),
      percentile(run.frame_ms, 0.99), percentile(run.cpu_ms, 0.5), percentile(run.cpu_ms, 0.95),
      percentile(run.gpu_ms, 0.5), percentile(run.gpu_ms, 0.95), wall, run.fps,
      split_text(run.split_sums, run.frame_ms.size()), parts_text(run.parts, run.frame_ms.size()),
      stuck ? "stuck=1" : "");
}

std::string stuck_text(const PerfRun& run) {
  return fmt::format("PERFRUN stuck: {} fed no step for {:.0f} s, at step {} of {}; a run that stalls measures nothing",
                     run.file, kStuckAfter, run.fed, run.inputs.size());
}

}  // namespace kor::perfrun
