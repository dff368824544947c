// The performance monitor's place at the end of the frame: the scene of the frame, the stall
// injector, the frame's sample, the hitch alerts and the performance run's frame.
#include <thread>

#include <nlohmann/json.hpp>

#include "app/match/game.h"
#include "app/perf/bench.h"
#include "app/perf/perfmon.h"
#include "app/perf/review.h"
#include "app/settings/look_text.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/run_report.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/report_builder.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/run.h"
#include "sim/core/runlog.h"
#include "app/shell/env.h"
#include "base/log.h"

namespace kor::app {
namespace {

constexpr double kFlushEvery = 60.0;  // s between two flushes of the scene statistics

// What the frame shows, for the statistics: none while paused or while a calibration or an
// export owns the frame.
std::optional<perfmon::Scene> frame_scene(game::Game& g, bool owned) {
  if (g.paused || owned) return std::nullopt;
  // A replay counts with the map of the world it shows.
  if (g.reel) return perfmon::Scene{static_cast<std::uint8_t>(game::shown_world(g).map()), perfmon::SceneState::Replay};
  const World& w = g.world;
  perfmon::Scene s{static_cast<std::uint8_t>(w.map()), perfmon::SceneState::Title};
  if (!g.run_active) return s;
  if (g.summary) {
    s.state = perfmon::SceneState::Debrief;
  } else if (!w.chunks.collapse_chunks.empty()) {
    s.state = perfmon::SceneState::Collapse;
  } else if (const StormFront* front = w.weather_front(); front && (front->flags & 1u)) {
    s.state = perfmon::SceneState::Storm;
  } else {
    s.state = perfmon::SceneState::Play;
  }
  return s;
}

}  // namespace

report::Report App::alert_report(const perfmon::PerfAlert& alert) const {
  telemetry::ReportInput in = report_input();
  const World& shown = game::shown_world(*game);
  const WorldStats stats = shown.stats();
  in.stats = &stats;
  in.map = std::string(map_key(shown.map()));
  const std::optional<perfmon::Scene> scene = frame_scene(*game, calibration != nullptr || video_export != nullptr);
  in.state = std::string(scene ? perfmon::state_key(scene->state) : "title");
  in.instances = static_cast<std::uint32_t>(draw_list.size());
  if (gpu && gpu->renderer) {
    const render::DrawCounts drawn = gpu->renderer->draw_counts();
    in.batches = drawn.draws;
    in.triangles = drawn.triangles;
  }
  return telemetry::build_report_of_kind(alert.step, alert.value, static_cast<std::uint8_t>(alert.kind), in);
}

void App::perf_stage(double dt) {
  if (!game) return;
  if (!perf_monitor) perf_monitor = std::make_unique<perfmon::Monitor>();
  // KOR_HITCH: one stall of the event-loop thread, on purpose, once the run has gone that far.
  static const std::optional<perfmon::HitchPlan> plan = perfmon::hitch_plan(env("KOR_HITCH"));
  if (plan && !hitch_done && game->run_active && !game->summary &&
      static_cast<double>(game->ticks_run) / 60.0 >= plan->at) {
    hitch_done = true;
    log::info(perfmon::kTarget, "perfmon: a stall of {:.0f} ms on purpose (KOR_HITCH)", plan->ms);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(plan->ms));
  }
  const double cpu = std::chrono::duration<double, std::milli>(Clock::now() - last_frame).count();

  perfmon::FrameSample s;
  s.gpu_ms = gpu_ms;
  s.dt = dt;
  s.display_interval = pacer.display_period;
  s.hold_hz = pacer.pace_period > 0.0 ? 1.0 / pacer.pace_period : 1.0 / pacer.display_period;
  s.step = game->ticks_run;
  s.cpu_ms = static_cast<float>(cpu);
  s.scene = frame_scene(*game, calibration != nullptr || video_export != nullptr);
  // The scene the frame leaves, decided before the frame is recorded.
  std::optional<perfmon::Scene> closing;
  if (perf_monitor->last_scene && (!s.scene || !(*s.scene == *perf_monitor->last_scene)))
    closing = perf_monitor->last_scene;
  if (const auto alert = perfmon::detect(*perf_monitor, s)) {
    log::info(perfmon::kTarget, "perfmon: {} {:.1f} ms at step {} ({})", perfmon::kind_name(alert->kind), alert->value,
              alert->step, s.scene ? "Some(" + perfmon::scene_text(*s.scene) + ")" : std::string("None"));
    // A report of the moment, kept by KOR_REPRO_SAVE or uploaded within the alert limits.
    if (telemetry::repro::may_save()) perfmon::arm_report(*perf_monitor, *alert, alert_report(*alert));
  }
  if (auto taken = perfmon::take_report(*perf_monitor)) {
    report::Report& r = taken->second;
    const RunLog* log = game->recording.log ? &*game->recording.log
                        : game->last_run_record ? &*game->last_run_record
                                                : nullptr;
    if (log) {
      r.origin = report::Origin::from_run(log->setup);
      r.inputs = report::InputLog::from_run_log(*log);
    }
    if (const auto folder = env("KOR_REPRO_SAVE")) {
      if (report_writer.joinable()) report_writer.join();
      report_writer = std::jthread([dir = std::filesystem::path(*folder), r = std::move(r)] { save_run_report(dir, r); });
    } else {
      telemetry::repro::submit_on_event(std::move(r));
    }
  }

  // Finished scene statistics, each a "perf" event with the settings in force, and a log line.
  const perfmon::SummaryContext context{adaptive.scale,
                                        tune.look.render_scale,
                                        render::Look::preset_name(tune::exact_quality(tune.look)),
                                        tune.look.msaa,
                                        target_fps,
                                        camera_style::key(game->drone.style),
                                        perfmon::signals()};
  for (const perfmon::PerfSummary& sum : perfmon::tick(*perf_monitor, kFlushEvery, closing)) {
    telemetry::perf_event(nlohmann::json(perfmon::perf_summary(sum, context)));
    log::info(perfmon::kTarget, "perfmon: {}/{} frames={} s={:.1f} ms_p50={:.2f} ms_p95={:.2f} ms_p99={:.2f} ms_max={:.1f} "
              "cpu_ms_p95={:.2f} dropped={} hitches={} late={}",
              map_key(static_cast<Map>(sum.scene.map)), perfmon::state_key(sum.scene.state), sum.frames, sum.seconds,
              sum.ms_p50, sum.ms_p95, sum.ms_p99, sum.ms_max, sum.cpu_p95, sum.dropped, sum.hitches, sum.late);
  }

  // A won run, once its end delay has passed: would a store ask for a rating now?
  if (game->summary && game->end_delay <= 0.0f && game->review) {
    game->review = false;
    review::update(env::update_channel());
  }

  if (bench && bench->perf && bench->perf->started) {
    const game::StageTimings& t = game->timings;
    std::vector<perfrun::Part> parts{{"u.steps", t.step_ms}, {"u.recorder", t.record_ms}, {"u.prev", t.gather_ms}};
    // The frame's stages and the renderer's, when this frame timed them.
    for (const std::optional<render::StageTimes>* st : {&frame_stages, &render_stages})
      if (*st)
        for (const render::StageTimes::Entry& e : (*st)->entries()) parts.push_back({e.label, e.ms});
    std::optional<std::vector<float>> passes;
    if (gpu_ms && gpu->renderer) passes = std::vector<float>(gpu->renderer->profile().last.begin(), gpu->renderer->profile().last.end());
    const std::uint64_t step = game->playback ? game->playback->position : 0;
    perfrun::tick(*bench->perf, step, dt, s.cpu_ms, gpu_ms, std::move(passes), tune.look.render_scale * adaptive.scale,
                  parts);
  }
}

}  // namespace kor::app
