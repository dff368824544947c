#pragma once
// The UI scale in physical pixels per UI point, by which window positions are divided before
// they are hit-tested against what the screens drew: 1.0 without a window, else the window's
// scale factor (as a 32-bit float) times the TV zoom while TV mode is on.
#include <optional>

namespace kor::ui {

inline float window_scale(std::optional<double> window_scale_factor, bool tv_on, float tv_zoom) {
  if (!window_scale_factor) return 1.0f;
  return static_cast<float>(*window_scale_factor) * (tv_on ? tv_zoom : 1.0f);
}

}  // namespace kor::ui
