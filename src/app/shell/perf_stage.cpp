// The performance monitor's place at the end of the frame: the scene of the frame, the stall
// injector, the frame's sample, the hitch alerts and the performance run's frame.
#include <nlohmann/json.hpp>

#include "app/match/game.h"
#include "app/perf/bench.h"
#include "app/perf/perfmon.h"
#include "app/perf/review.h"
#include "app/settings/look_text.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/camera_style.h"
#include "app/shell/perf_game.h"
#include "app/shell/run_report.h"
#include "app/shell/signals.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/report_builder.h"
#include "app/telemetry/telemetry.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/run.h"
#include "sim/core/runlog.h"
#include "base/log.h"

namespace kor::app {

// A calibration's or an export's frames say nothing of a scene.
std::optional<perfmon::Scene> App::frame_scene() const {
  if (!game || calibration || video_export) return std::nullopt;
  return perfmon::frame_context(*game);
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
  perfmon::hitch_env(*game);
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
  const perfmon::Signals health = signals::start();
  if (const auto alert = perfmon::detect(*perf_monitor, s, health); alert && !perf_monitor->pending && telemetry::repro::may_save()) {
    log::info(perfmon::kTarget, "perfmon: {} {:.1f} ms at step {} ({})", perfmon::kind_name(alert->kind), alert->value,
              alert->step, s.scene ? "Some(" + perfmon::scene_text(*s.scene) + ")" : std::string("None"));
    perfmon::arm_report(*perf_monitor, *alert, alert_report(*alert));
  }
  if (auto taken = perfmon::take_report(*perf_monitor, health)) {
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
                                        session.pacer,    health};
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
    // The frame's six phases up to its submit; the present after it waits rather than works.
    const perfrun::Split split = perfrun::split_of(std::span<const float, 6>(frame_stage_ms.data(), 6));
    perfrun::tick(*bench->perf, step, dt, s.cpu_ms, gpu_ms, std::move(passes), tune.look.render_scale * adaptive.scale,
                  split, parts);
  }
}

}  // namespace kor::app
