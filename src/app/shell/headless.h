#pragma once
// The run without a window: the same App and frame, drawn off-screen and paced by sleeping.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/gpu_state.h"

namespace kor::app {

class App;

// KOR_SCALE when it parses above 0, raised to 0.001 at least; else 2.
double parse_scale(const std::optional<std::string>& text);
// round(points x scale), each at least 1.
std::pair<std::uint32_t, std::uint32_t> pixel_size(double width, double height, double scale);

// The headless start: the App's battlefield (App::restore_state) built on a thread of its own
// beside the device's bring-up on this one, Vulkan tried again after a Direct3D 12 failure.
// Both are done when it returns.
GpuResult start_beside(App& app, std::uint32_t width, std::uint32_t height);

// Runs until a termination request or a scripted stop; the exit status. The App is gone (its
// threads joined) when it returns.
int run_headless();

}  // namespace kor::app
