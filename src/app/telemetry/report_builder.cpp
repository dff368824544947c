/*
 * Fills a report from what the frame hands over, and turns performance and calibration
 * measurements into events. A numeric alert kind is first mapped to its name and then takes the
 * same path as a named one, through build_report. The look and the world statistics are optional
 * pointers, read only during the call. The session id is not set here: the upload code stamps it
 * when the report is submitted. Both event functions take the telemetry lock, so the caller must
 * not hold it.
 */
#include "app/telemetry/report_builder.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/settings/look_text.h"
#include "app/settings/tune.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "render/look.h"
#include "sim/core/world.h"
#include "platform/os.h"

#ifndef KOR_BUILD_COMMIT
#error "the build passes its commit in KOR_BUILD_COMMIT"
#endif

namespace kor::telemetry {
namespace {

// The position is the numeric kind, so the order must not change.
constexpr std::string_view kAlertKinds[] = {"hitch", "sustained", "pacing", "thermal", "memory"};

report::Device device_of(const ReportInput& in) {
  report::Device d;
  if (const std::optional<Json> record = device_record()) {
    // A field that is missing or of another type leaves the default in place instead of throwing.
    if (const auto os = record->find("os"); os != record->end() && os->is_string()) d.os = os->get<std::string>();
    if (const auto cores = record->find("cores"); cores != record->end() && cores->is_number_unsigned())
      d.cores = static_cast<std::uint32_t>(cores->get<std::uint64_t>());
  }
  // The last " (" is the cut, so brackets within the name survive: "Card (R) 7 (vulkan)" gives
  // "Card (R) 7" and "vulkan". Without one, the whole text is the name and the backend stays as it
  // was.
  const std::size_t cut = in.adapter.rfind(" (");
  d.gpu = in.adapter.substr(0, cut);
  if (cut != std::string::npos) {
    d.backend = in.adapter.substr(cut + 2);
    while (!d.backend.empty() && d.backend.back() == ')') d.backend.pop_back();
  }
  d.w = in.width;
  d.h = in.height;
  d.scale = in.scale;
  // The floor of one millisecond avoids a division by zero and limits the rate to 1000 Hz.
  d.hz = static_cast<float>(1.0 / std::max(in.period_s, 0.001));
  d.phone = false;
  d.battery = in.battery;
  d.timestamps = in.timestamps;
  d.arch = platform::kArch;
  d.libm = platform::kLibm;
  return d;
}

}  // namespace

std::string_view build_commit() { return KOR_BUILD_COMMIT; }

report::Report build_report(std::string_view kind, float ms, std::uint64_t step, const ReportInput& in) {
  report::Report r;
  r.schema = 1;
  r.app = "1.0.0";
  r.commit = std::string(build_commit());
  r.platform = platform::kOsName;
  r.kind = std::string(kind);
  r.ms = ms;
  r.t = now_ms();
  r.step = step;
  r.device = device_of(in);
  // Without a look the report has no such part, and meta_json then writes an empty preset and a
  // scale of 0.
  if (in.look) {
    report::Look l;
    const std::optional<std::uint32_t> preset = tune::exact_quality(*in.look);
    l.preset = render::Look::preset_name(preset);
    l.ron = tune::look_to_text(*in.look).value_or(std::string());
    l.render_scale = in.look->render_scale;
    l.msaa = in.look->msaa;
    l.adaptive = in.adaptive;
    l.target_fps = in.target_fps;
    l.period_ms = static_cast<float>(in.period_s * 1000.0);
    r.look = std::move(l);
  }
  r.scene = report::Scene{in.map, in.state, in.highlight};
  report::Counters c;
  // Without statistics the world's counters keep their defaults; the drawing counters below are
  // filled either way.
  if (in.stats) {
    const WorldStats& s = *in.stats;
    c.mechs = s.mechs, c.mechs_alive = s.mechs_alive, c.projectiles = s.projectiles, c.lobs = s.lobs;
    c.loose = s.loose, c.wrecks = s.wrecks, c.rigid = s.rigid, c.awake = s.awake, c.colliders = s.colliders;
    c.chunks = s.chunks, c.chunks_moving = s.chunks_moving, c.heap = s.heap, c.billow = s.billow, c.glow = s.glow;
    c.dust_use = s.dust_use, c.cars_moving = s.cars_moving, c.boxes_moving = s.boxes_moving, c.storm = s.storm != 0;
  }
  c.instances = in.instances, c.lights = in.lights, c.batches = in.batches, c.triangles = in.triangles;
  // The counter is narrower than the step, so it stops at UINT32_MAX; r.step keeps the full value.
  c.steps = static_cast<std::uint32_t>(std::min<std::uint64_t>(step, UINT32_MAX));
  r.counters = c;
  r.camera = in.camera;
  return r;
}

// A kind past the table counts as the last one: 7 becomes 4, "memory".
report::Report build_report_of_kind(std::uint64_t step, float ms, std::uint8_t kind, const ReportInput& in) {
  return build_report(kAlertKinds[std::min<std::size_t>(kind, std::size(kAlertKinds) - 1)], ms, step, in);
}

void perf_event(const Json& data) {
  Locked t;
  if (t) t->event("perf", data);
}

void calib_event(const tune::Calib& calib, float target_fps) {
  Json costs = Json::array();
  // Each cost is rounded to two decimals, and one that is not finite becomes null, so the
  // positions in the array still match those in calib.costs.
  for (const float c : calib.costs) costs.push_back(round_to(c, 2));
  record("calib", Json{{"costs", std::move(costs)},
                       {"pick30", Json::array({calib.at30.first, round_to(calib.at30.second, 2)})},
                       {"pick60", Json::array({calib.at60.first, round_to(calib.at60.second, 2)})},
                       {"dense", calib.dense},
                       {"fine", calib.fine},
                       {"target", number(target_fps)},
                       {"timed", calib.timed},
                       {"w", calib.size.first},
                       {"h", calib.size.second}});
}

}  // namespace kor::telemetry
