/*
 * Turns a finished match log into a report and gathers the frame's state that a report carries.
 * report_stage moves the record out of the game, keeps it in last_run and, unless a gate stops it,
 * joins two reports: run_report supplies the set-up and inputs, and the telemetry builder supplies
 * device, look, scene, counters and camera. The builder works from report_input, which reads the
 * GPU state, the pacer, the tuning and the game. report_log picks the log that belongs to the
 * moment, with last_run as its last resort.
 */
#include "app/shell/run_report.h"

#include <system_error>

#include "app/shell/app.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/shell/gpu_state.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/report_builder.h"
#include "app/perf/perfmon.h"
#include "app/shell/camera_style.h"
#include "render/renderer.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/pack.h"
#include "sim/core/runlog.h"
#include "platform/os.h"

namespace kor::app {

report::Report run_report(const RunLog& log, std::uint64_t t_ms) {
  report::Report r;
  r.schema = 1;
  r.platform = platform::kOsName;
  r.kind = "run";
  // Sixty steps make one second, so 5400 steps give 90000 ms. The arithmetic runs in double and is
  // narrowed to float only at the end.
  r.ms = static_cast<float>(static_cast<double>(log.steps) * 1000.0 / 60.0);
  r.t = t_ms;
  r.step = log.steps;
  r.origin = report::Origin::from_run(log.setup);
  r.inputs = report::InputLog::from_run_log(log);
  return r;
}

namespace {

report::Camera report_camera(const game::CameraView& v, std::string_view drone, float alpha) {
  report::Camera c;
  c.pos = {v.pos.x, v.pos.y, v.pos.z};
  c.rot = {v.rot.x, v.rot.y, v.rot.z, v.rot.w};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      // Both matrices are flattened column by column: [col][row] lands at col * 4 + row, so
      // view[3][1] becomes entry 13.
      c.view.push_back(v.view[col][row]);
      c.proj.push_back(v.proj[col][row]);
    }
  c.focus = {v.focus.x, v.focus.y, v.focus.z};
  c.subject = {v.subject.x, v.subject.y, v.subject.z};
  c.time = v.time;
  c.real_time = v.real_time;
  c.stress = v.stress;
  c.cut = v.cut;
  c.film = v.film;
  c.alpha = alpha;
  c.drone = std::string(drone);
  return c;
}

}  // namespace

// The result borrows `stats` and tune.look by pointer, so it must not outlive either. Without a
// GPU its size, adapter and draw counts keep their defaults; without a game it returns before map,
// state and camera are set.
telemetry::ReportInput App::report_input(const WorldStats* stats) const {
  telemetry::ReportInput in;
  if (gpu) {
    in.width = gpu->config.width;
    in.height = gpu->config.height;
    in.adapter = fmt::format("{} ({})", gpu->adapter_name, backend_name(gpu->backend));
    if (gpu->renderer) {
      in.timestamps = gpu->renderer->profile().state() != render::GpuProfile::State::Off;
      const render::DrawCounts drawn = gpu->renderer->draw_counts();
      in.batches = drawn.draws;
      in.triangles = drawn.triangles;
    }
  }
  in.scale = ui_scale();
  in.period_s = pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period;
  in.adaptive = adaptive.scale;
  // A target of 8 ms reads as 125 fps; a target of zero or less reads as 60, which also avoids the
  // division by zero.
  in.target_fps = adaptive.target_ms > 0 ? 1000.0f / adaptive.target_ms : 60.0f;
  in.battery = on_battery;
  in.look = &tune.look;
  in.instances = static_cast<std::uint32_t>(draw_list.size());
  in.stats = stats;
  if (!game) return in;
  const game::Game& g = *game;
  const std::optional<perfmon::Scene> scene = frame_scene();
  in.map = std::string(map_key(game::shown_world(g).map()));
  in.state = std::string(scene ? perfmon::state_key(scene->state) : "title");
  // The replay's shot in view, while its position lies within the shot's ticks.
  if (g.reel)
    if (const HighlightClip* c = g.reel->current(); c && g.reel->position() >= static_cast<double>(c->start) &&
                                                    g.reel->position() < static_cast<double>(c->end))
      in.highlight = fmt::format("{} {}..{} score {:.1f}", replay::kind_name(c->kind), c->start, c->end, c->score);
  in.camera = report_camera(game::update_camera_view(g), camera_style::key(g.drone.style), g.tick_alpha);
  return in;
}

// A log still being recorded wins over the game's finished one, and that over last_run. The
// pointer is borrowed from whichever holds it, so replacing or clearing that log ends its life.
// Without a game the answer is null even if last_run is set.
const RunLog* App::report_log() const {
  if (!game) return nullptr;
  if (game->recording.log) return &*game->recording.log;
  if (game->finished_log) return &*game->finished_log;
  return last_run.get();
}

// A finished run handed over by the match flow is taken once, and handed to the run uploads when
// their gate allows it (KOR_REPRO_SAVE's folder takes it in place of an upload). The run stays at
// hand for the reports that come after it.
void App::report_stage() {
  if (!game) return;
  std::optional<RunLog> taken = std::exchange(game->last_run_record, std::nullopt);
  if (!taken) return;
  // Stored ahead of the gates below, so autopilot and dev_finish runs also stay available to
  // report_log though they are not submitted.
  last_run = std::make_shared<const RunLog>(std::move(*taken));
  const RunLog& finished = *last_run;
  if (game->autopilot || game->dev_finish) return;
  if (!telemetry::repro::may_save_run(finished)) return;
  const WorldStats stats = game::shown_world(std::as_const(*game)).stats();
  telemetry::ReportInput in = report_input(&stats);
  const report::Report base = telemetry::build_report("run", 0, finished.steps, in);
  // Takes the builder's timestamp so both halves agree; the copies below leave this report's own
  // kind, duration, origin and inputs untouched.
  report::Report r = run_report(finished, base.t);
  r.app = base.app;
  r.commit = base.commit;
  r.device = base.device;
  r.look = base.look;
  r.scene = base.scene;
  r.counters = base.counters;
  r.camera = base.camera;
  telemetry::repro::submit(std::move(r));
}

}  // namespace kor::app
