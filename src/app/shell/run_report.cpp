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
namespace {
constexpr std::string_view kReproTarget = "kor_app::telemetry::repro";
}

bool run_worth_saving(const RunLog& log) { return log.steps >= telemetry::repro::kMinRunTicks && !log.name; }

report::Report run_report(const RunLog& log, std::uint64_t t_ms) {
  report::Report r;
  r.schema = 1;
  r.platform = platform::kOsName;
  r.kind = "run";
  r.ms = static_cast<float>(static_cast<double>(log.steps) * 1000.0 / 60.0);
  r.t = t_ms;
  r.step = log.steps;
  r.origin = report::Origin::from_run(log.setup);
  r.inputs = report::InputLog::from_run_log(log);
  return r;
}

void save_run_report(const std::filesystem::path& folder, const report::Report& r) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::optional<report::Bytes> packed = report::pack_report(r);
  if (!packed) {
    log::info(kReproTarget, "repro: the run is too long to send whole: not sent");
    return;
  }
  const std::string stem = fmt::format("{}-{}", r.t, r.kind);
  const std::filesystem::path path = folder / (stem + ".bin");
  const auto bytes = std::span(reinterpret_cast<const char*>(packed->data()), packed->size());
  // What an upload would carry beside the report, so a saved copy is described alike.
  const std::string meta = telemetry::repro::meta_json(r);
  Result<void> written = platform::replace_file(path, bytes);
  if (written) written = platform::replace_file(folder / (stem + ".json"), std::span(meta.data(), meta.size()));
  if (!written) {
    log::warn(kReproTarget, "repro: {}: {}", path.string(), written.error().message);
    return;
  }
  log::info(kReproTarget, "repro: {} ({:.1f} kB)", path.string(), static_cast<float>(packed->size()) / 1000.0f);
}

namespace {

report::Camera report_camera(const game::CameraView& v, std::string_view drone, float alpha) {
  report::Camera c;
  c.pos = {v.pos.x, v.pos.y, v.pos.z};
  c.rot = {v.rot.x, v.rot.y, v.rot.z, v.rot.w};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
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

const RunLog* App::report_log() const {
  if (!game) return nullptr;
  if (game->recording.log) return &*game->recording.log;
  if (game->finished_log) return &*game->finished_log;
  return last_run.get();
}

// A finished run handed over by the match flow is taken once. A run worth keeping is written to
// KOR_REPRO_SAVE's folder on a thread of its own, or handed to the run uploads when their
// gates allow it. The run stays at hand for the reports that come after it.
void App::report_stage() {
  if (!game) return;
  std::optional<RunLog> taken = std::exchange(game->last_run_record, std::nullopt);
  if (!taken) return;
  last_run = std::make_shared<const RunLog>(std::move(*taken));
  const RunLog& finished = *last_run;
  if (game->autopilot || game->dev_finish) return;
  const std::optional<std::string> folder = env::text("KOR_REPRO_SAVE");
  if (folder ? !run_worth_saving(finished) : !telemetry::repro::may_save_run(finished)) return;
  const WorldStats stats = game::shown_world(std::as_const(*game)).stats();
  telemetry::ReportInput in = report_input(&stats);
  const report::Report base = telemetry::build_report("run", 0, finished.steps, in);
  report::Report r = run_report(finished, base.t);
  r.app = base.app;
  r.commit = base.commit;
  r.device = base.device;
  r.look = base.look;
  r.scene = base.scene;
  r.counters = base.counters;
  r.camera = base.camera;
  if (!folder) {
    telemetry::repro::submit(std::move(r));
    return;
  }
  if (report_writer.joinable()) report_writer.join();
  report_writer = std::jthread([dir = std::filesystem::path(*folder), r = std::move(r)] { save_run_report(dir, r); });
}

}  // namespace kor::app
