#pragma once
// The look as drawn: the app's Look after the map's sun and haze, a passing weather front and
// what the device can do. A pure function, run once at the start of every frame.
#include <array>
#include <cstdint>

#include "render/look.h"
#include "sim/common/map.h"
#include "sim/weather/storm_view.h"

namespace kor::render {

struct DrawnLook {
  Look look;
  std::array<float, 3> fog{};  // the map's fog colour, linear rgb
  float weather = 0.0f;        // front strength 0..1
  std::uint32_t width = 0;     // the scene's size
  std::uint32_t height = 0;
  bool low = false;  // render scale below 0.47: coarse terrain, lighter trees
  std::uint32_t samples = 1;
  // The look asked for more samples than the device draws its scene with.
  bool samples_lowered = false;
};

struct DeviceLimits {
  bool indirect = true;
  std::uint32_t hdr_samples = 4;  // most samples an rgba16float target may have
};

DrawnLook look_as_drawn(const Look& look, Map map, bool hangar, const StormView& front,
                        DeviceLimits device, std::uint32_t width, std::uint32_t height);

}  // namespace kor::render
