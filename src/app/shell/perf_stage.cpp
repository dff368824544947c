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
#include "app/shell/camera_style.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/report_builder.h"
#include "app/telemetry/telemetry.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/run.h"
#include "sim/core/runlog.h"
#include "base/log.h"

namespace kor::app {

std::optional<perfmon::Scene> App::frame_scene() const {
  if (!game || game->paused || calibration || video_export) return std::nullopt;
  const game::Game& g = *game;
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

report::Report App::alert_report(const perfmon::PerfAlert& alert) const {
  const WorldStats stats = game::shown_world(std::as_const(*game)).stats();
  return telemetry::build_report_of_kind(alert.step, alert.value, static_cast<std::uint8_t>(alert.kind),
                                         report_input(&stats));
}

void App::session_context_stage() {
  // The drone's style once a game exists, else the style chosen; an unknown byte is cinema.
  const std::uint8_t style = game ? static_cast<std::uint8_t>(game->drone.style) : camera::style();
  telemetry::set_session_context({std::string(render::Look::preset_name(tune::exact_quality(tune.look))),
                                  tune.look.msaa, tune.look.render_scale, target_fps,
                                  std::string(camera_style::key(style <= 3 ? static_cast<CameraStyle>(style)
                                                                          : CameraStyle::Cinema)),
                                  pacer.display_link ? "displaylink" : "timer", adaptive.scale});
}

void App::perf_stage(double dt) {
  if (!game) return;
  if (!perf_monitor) perf_monitor = std::make_unique<perfmon::Monitor>();
  // KOR_HITCH: one stall of the event-loop thread, on purpose, once the run has recorded that far.
  static const std::optional<perfmon::HitchPlan> plan = perfmon::hitch_plan(env::text("KOR_HITCH"));
  if (plan && !hitch_done && game->run_active && !game->summary &&
      static_cast<double>(game->recording.tick) / 60.0 >= plan->at) {
    hitch_done = true;
    log::info(perfmon::kTarget, "perfmon: a stall of {:.0f} ms on purpose (KOR_HITCH)", plan->ms);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(plan->ms));
  }
  const double cpu = std::chrono::duration<double, std::milli>(Clock::now() - last_frame).count();

  perfmon::FrameSample s;
  s.gpu_ms = gpu_ms;
  s.stage_ms = frame_stage_ms;
  s.wait_ms = frame_wait_ms;
  s.dt = dt;
  s.display_interval = pacer.display_period;
  s.hold_hz = pacer.pace_period > 0.0 ? 1.0 / pacer.pace_period : 1.0 / pacer.display_period;
  s.step = game::shown_step(*game);
  s.cpu_ms = static_cast<float>(cpu);
  s.scene = frame_scene();
  // The scene the frame leaves, decided before the frame is recorded.
  std::optional<perfmon::Scene> closing;
  if (perf_monitor->last_scene && (!s.scene || !(*s.scene == *perf_monitor->last_scene)))
    closing = perf_monitor->last_scene;
  // A report of the moment, kept by KOR_REPRO_SAVE or uploaded within the alert limits; an alert
  // the rules refuse, or one while a report waits, is neither told nor kept.
  if (const auto alert = perfmon::detect(*perf_monitor, s); alert && !perf_monitor->pending && telemetry::repro::may_save()) {
    log::info(perfmon::kTarget, "perfmon: {} {:.1f} ms at step {} ({})", perfmon::kind_name(alert->kind), alert->value,
              alert->step, s.scene ? "Some(" + perfmon::scene_text(*s.scene) + ")" : std::string("None"));
    perfmon::arm_report(*perf_monitor, *alert, alert_report(*alert));
  }
  if (auto taken = perfmon::take_report(*perf_monitor)) {
    report::Report& r = taken->second;
    if (const RunLog* log = report_log()) {
      r.origin = report::Origin::from_run(log->setup);
      r.inputs = report::InputLog::from_run_log(*log);
    }
    telemetry::repro::submit_on_event(std::move(r));
  }

  // Finished scene statistics, each a "perf" event with the settings in force as the session's
  // context holds them, and a log line.
  const telemetry::SessionContext session = telemetry::session_context();
  const perfmon::SummaryContext context{session.adaptive, session.render_scale, session.preset,
                                        session.msaa,     session.target_fps,   session.drone,
                                        session.pacer,    perfmon::signals()};
  for (const perfmon::PerfSummary& sum : perfmon::tick(*perf_monitor, telemetry::beat_interval(), closing)) {
    telemetry::perf_event(nlohmann::json(perfmon::perf_summary(sum, context)));
    log::info(perfmon::kTarget, "perfmon: {}/{} frames={} s={:.1f} ms_p50={:.2f} ms_p95={:.2f} ms_p99={:.2f} ms_max={:.1f} "
              "cpu_ms_p95={:.2f} dropped={} hitches={} late={}",
              map_key(static_cast<Map>(sum.scene.map)), perfmon::state_key(sum.scene.state), sum.frames, sum.seconds,
              sum.ms_p50, sum.ms_p95, sum.ms_p99, sum.ms_max, sum.cpu_p95, sum.dropped, sum.hitches, sum.late);
  }

  // A won run, once its end delay has passed and no replay plays: would a store ask for a
  // rating now?
  if (game->summary && !game->reel && game->end_delay <= 0.0f && game->review) {
    game->review = false;
    review::update(env::update_channel());
  }

  if (bench && bench->perf && bench->perf->started) {
    const game::StageTimings& t = game->timings;
    // The ticks' own stages, timed on this thread while the run plays.
    const world::StageTimes st = world::take_stage_times();
    std::vector<perfrun::Part> parts{{"st.pre", st.pre},
                                     {"st.physics", st.physics},
                                     {"st.post", st.post},
                                     {"st.fx", st.fx},
                                     {"st.end", st.end},
                                     {"u.steps", t.step_ms},
                                     {"u.recorder", t.record_ms},
                                     {"u.prev", t.gather_ms}};
    // The frame's stages and the renderer's, when this frame timed them.
    for (const std::optional<render::StageTimes>* stages : {&frame_stages, &render_stages})
      if (*stages)
        for (const render::StageTimes::Entry& e : (*stages)->entries()) parts.push_back({e.label, e.ms});
    std::optional<std::vector<float>> passes;
    if (gpu_ms && gpu->renderer) passes = std::vector<float>(gpu->renderer->profile().last.begin(), gpu->renderer->profile().last.end());
    const std::uint64_t step = game->playback ? game->playback->position : 0;
    perfrun::tick(*bench->perf, step, dt, s.cpu_ms, gpu_ms, std::move(passes), tune.look.render_scale * adaptive.scale,
                  parts);
  }
}

}  // namespace kor::app
