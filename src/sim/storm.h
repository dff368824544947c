#pragma once
// StormFront: the desert's sandstorm and the ice map's blizzard, a band that
// travels at 9 m/s along the wind axis with 28 m soft edges.
//
// Other names met for the same things:
//   StormFront "depth" = StormFront::band_width
#include <algorithm>
#include <cstdint>

#include <glm/vec3.hpp>

namespace kor {

struct StormFront {
  std::uint32_t flags = 0;      // bit 0: active
  float start_time = 0.0f;      // world seconds
  float offset = 0.0f;          // leading edge on the axis at the start, metres
  float band_width = 0.0f;      // metres
  std::uint32_t wave = 0;       // the wave it was armed for
  std::uint8_t player_inside = 0;

  bool active() const { return (flags & 1u) != 0; }
  // How dense the front is at a point, 0..1.
  float density_at(float x, float z, float t) const;
  // How close the front is to arriving, 1 once its leading edge is there, 0..1.
  float approach_at(float x, float z, float t) const;
};

namespace storm {
// The densest of five samples at quarter steps from a to b (x and z), never below 0.
float front_density_on_line(glm::vec3 a, glm::vec3 b, const StormFront& front, float t);
// How far one sees through a front of density d > 0, from `base` metres in clear air.
inline float sight_range(float d, float base) { return (1.0f - 0.55f * d) * base / std::min(d / 0.2f, 1.0f); }
}  // namespace storm

}  // namespace kor
