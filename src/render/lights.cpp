/*
 * Samples the effect lights at time t and flattens them slot by slot into render lights; dark
 * slots are copied too, so slot numbers stay the same.
 */
#include "render/frame_input.h"
#include "sim/fx/fx.h"

namespace kor::render {

std::array<FrameLight, 6> flash_lights(const fx::Fx& fx, float t) {
  static_assert(fx::kLightSlots == 6);
  const std::array<fx::Light, fx::kLightSlots> lit = fx::lights(fx, t);
  std::array<FrameLight, 6> out;
  for (std::size_t k = 0; k < lit.size(); ++k) {
    const fx::Light& l = lit[k];
    out[k] = {l.position.x, l.position.y, l.position.z, l.color.x, l.color.y, l.color.z, l.intensity};
  }
  return out;
}

}  // namespace kor::render
