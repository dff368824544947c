#include "app/shell/run_report.h"

#include <system_error>

#include "app/shell/app.h"
#include "app/match/game.h"
#include "app/shell/env.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "report/pack.h"
#include "sim/core/runlog.h"

namespace kor::app {
namespace {
constexpr std::string_view kTarget = "kor_app::telemetry::repro";
}

bool run_worth_saving(const RunLog& log) { return log.steps >= kRunReportMinSteps && !log.name; }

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
    log::info(kTarget, "repro: the run is too long to send whole: not sent");
    return;
  }
  const std::filesystem::path path = folder / fmt::format("{}-{}.bin", r.t, r.kind);
  const auto bytes = std::span(reinterpret_cast<const char*>(packed->data()), packed->size());
  if (auto written = platform::replace_file(path, bytes); !written) {
    log::warn(kTarget, "repro: {}: {}", path.string(), written.error().message);
    return;
  }
  log::info(kTarget, "repro: {} ({:.1f} kB)", path.string(), static_cast<float>(packed->size()) / 1000.0f);
}

// A finished run handed over by the match flow is taken once. Uploads wait for the telemetry
// gates; until then only KOR_REPRO_SAVE keeps a run, on a thread of its own.
void App::report_stage() {
  if (!game) return;
  std::optional<RunLog> finished = std::exchange(game->last_run_record, std::nullopt);
  if (!finished || game->autopilot || game->dev_finish) return;
  const std::optional<std::string> folder = env("KOR_REPRO_SAVE");
  if (!folder || !run_worth_saving(*finished)) return;
  report::Report r = run_report(*finished, static_cast<std::uint64_t>(platform::unix_millis()));
  if (report_writer.joinable()) report_writer.join();
  report_writer = std::jthread([dir = std::filesystem::path(*folder), r = std::move(r)] { save_run_report(dir, r); });
}

}  // namespace kor::app
