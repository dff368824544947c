#include "app/shell/run_report.h"

#include <system_error>

#include "app/shell/app.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/shell/gpu_state.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/report_builder.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/pack.h"
#include "sim/core/runlog.h"

namespace kor::app {
namespace {
constexpr std::string_view kReproTarget = "kor_app::telemetry::repro";
}

bool run_worth_saving(const RunLog& log) { return log.steps >= telemetry::repro::kMinRunTicks && !log.name; }

report::Report run_report(const RunLog& log, std::uint64_t t_ms) {
  report::Report r;
  r.schema = 1;
  r.platform = "windows";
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

telemetry::ReportInput App::report_input() const {
  telemetry::ReportInput in;
  if (gpu) {
    in.width = gpu->config.width;
    in.height = gpu->config.height;
    in.adapter = fmt::format("{} ({})", gpu->adapter_name, backend_name(gpu->backend));
  }
  in.scale = ui_scale();
  in.period_s = pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period;
  in.adaptive = adaptive.scale;
  in.target_fps = adaptive.target_ms > 0 ? 1000.0f / adaptive.target_ms : 60.0f;
  in.battery = on_battery;
  in.look = &tune.look;
  return in;
}

// A finished run handed over by the match flow is taken once. A run worth keeping is written to
// KOR_REPRO_SAVE's folder on a thread of its own, or handed to the run uploads when their
// gates allow it.
void App::report_stage() {
  if (!game) return;
  std::optional<RunLog> finished = std::exchange(game->last_run_record, std::nullopt);
  if (!finished || game->autopilot || game->dev_finish) return;
  const std::optional<std::string> folder = env::text("KOR_REPRO_SAVE");
  if (folder ? !run_worth_saving(*finished) : !telemetry::repro::may_save_run(*finished)) return;
  telemetry::ReportInput in = report_input();
  const WorldStats stats = game->world.stats();
  in.map = std::string(map_key(game->world.map()));
  in.state = "debrief";
  in.stats = &stats;
  const report::Report base = telemetry::build_report("run", 0, finished->steps, in);
  report::Report r = run_report(*finished, base.t);
  r.app = base.app;
  r.commit = base.commit;
  r.device = base.device;
  r.look = base.look;
  r.scene = base.scene;
  r.counters = base.counters;
  if (!folder) {
    telemetry::repro::submit(std::move(r));
    return;
  }
  if (report_writer.joinable()) report_writer.join();
  report_writer = std::jthread([dir = std::filesystem::path(*folder), r = std::move(r)] { save_run_report(dir, r); });
}

}  // namespace kor::app
