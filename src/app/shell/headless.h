#pragma once
// The run without a window: the same App and frame, drawn off-screen and paced by sleeping.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kor::app {

// KOR_SCALE when it parses above 0, else 2.
double parse_scale(const std::optional<std::string>& text);
// round(points x scale), each at least 1.
std::pair<std::uint32_t, std::uint32_t> pixel_size(double width, double height, double scale);

// Runs until a termination request or a scripted stop; the exit status. The App is gone (its
// threads joined) when it returns.
int run_headless();

}  // namespace kor::app
