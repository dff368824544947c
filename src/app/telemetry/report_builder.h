#pragma once
// The common part of every run report (uploads of finished runs, bug reports and the
// performance monitor's alerts), and the "perf" and "calib" events of the measuring code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "report/messages.h"

namespace kor {
struct WorldStats;
namespace render {
struct Look;
}
namespace tune {
struct Calib;
}
}  // namespace kor

namespace kor::telemetry {

// What the frame hands to the builder.
struct ReportInput {
  std::uint32_t width = 0, height = 0;  // the surface, in pixels
  float scale = 1.0f;
  double period_s = 1.0 / 60.0;  // the frame period
  std::string adapter;           // "name (backend)"
  float adaptive = 1.0f, target_fps = 60.0f;
  bool battery = false, timestamps = false;
  const render::Look* look = nullptr;  // the current look
  std::string map, state, highlight;   // of the world on screen
  const WorldStats* stats = nullptr;
  std::uint32_t instances = 0, lights = 0, batches = 0;
  std::uint64_t triangles = 0;
  std::optional<report::Camera> camera;
};

// The build's commit: 12 lower-case hexadecimal digits.
std::string_view build_commit();
report::Report build_report(std::string_view kind, float ms, std::uint64_t step, const ReportInput& in);
// Kinds 0 to 4: "hitch", "sustained", "pacing", "thermal", "memory".
report::Report build_report_of_kind(std::uint64_t step, float ms, std::uint8_t kind, const ReportInput& in);

void perf_event(const nlohmann::json& data);
void calib_event(const tune::Calib& calib, float target_fps);

}  // namespace kor::telemetry
