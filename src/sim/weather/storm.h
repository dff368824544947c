#pragma once
// StormFront: the desert's sandstorm and the ice map's blizzard, a band that
// travels at 9 m/s along the wind axis with 28 m soft edges. Each wave from the
// second on gets at most one front; its course comes from a generator seeded by
// the wave, so replays rebuild it.
//
// Other names met for the same things:
//   StormFront "depth" / "width"   = StormFront::band_width
//   StormFront "start"             = StormFront::start_time
//   StormFront "last wave"         = StormFront::wave
//   StormFront "over player"       = StormFront::player_inside
//   farthest / lead (advance)      = the greatest axis position over all mechs
#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/common/result_grade.h"
#include "sim/common/world_event.h"

namespace kor {

struct StormFront {
  static constexpr float kAxisX = 0.82110924f, kAxisZ = -0.57077104f;
  static constexpr float kSpeed = 9.0f;  // m/s along the axis
  static constexpr std::uint64_t kSandstormSeed = 1510801408;
  static constexpr std::uint64_t kBlizzardSeed = 760779636736;

  std::uint32_t flags = 0;      // bit 0: active
  float start_time = 0.0f;      // world seconds
  float offset = 0.0f;          // leading edge on the axis at the start, metres
  float band_width = 0.0f;      // metres
  std::uint32_t wave = 0;       // the wave it was armed for
  std::uint8_t player_inside = 0;

  // A point's position along the axis.
  static float axis_position(float x, float z) { return x * kAxisX + z * kAxisZ; }

  bool active() const { return (flags & 1u) != 0; }
  float lead_at(float t) const { return (t - start_time) * kSpeed + offset; }
  // How dense the front is at a point, 0..1.
  float density_at(float x, float z, float t) const;
  // How close the front is to arriving, 1 once its leading edge is there, 0..1.
  float approach_at(float x, float z, float t) const;

  // One tick: arms the front in the first tick of a wave from the second on, cues
  // its start and the player's entering and leaving it, and ends it once its
  // trailing edge is 60 m past `farthest`.
  void advance(RunPhase phase, std::uint32_t current_wave, float player_x, float player_z, float time,
               float dt, float farthest, std::uint64_t seed, std::vector<WorldEvent>& events);
};

namespace storm {
// How thick the front is along a..b (x and z only): the densest of five samples at quarter
// steps, never below 0 (a NaN sample is passed over); 0 while the front is not active.
float front_density_on_line(const glm::vec3& a, const glm::vec3& b, const StormFront& front, float t);
// How far one sees through a front of density d > 0, from `base` metres in clear air.
inline float sight_range(float d, float base) { return (1.0f - 0.55f * d) * base / std::min(d / 0.2f, 1.0f); }
}  // namespace storm

}  // namespace kor
