#pragma once
// The wind farm's records at world build: the turbine sites along three rows,
// each turbine with its tower and nacelle colliders, and the fenced farmstead.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/collider_desc.h"
#include "sim/farm.h"
#include "sim/draw_instance.h"
#include "sim/rng.h"
#include "sim/terrain.h"

namespace kor {

struct Turbine {
  struct State {
    std::uint8_t fallen = 0;  // 0 standing, 1 fallen or falling
    float since = 0.0f;       // seconds since the fall
    float dir_x = 0.0f, dir_z = 0.0f;
  };
  std::vector<ColliderId> colliders;  // tower, then nacelle
  State state;
  std::array<float, 2> spare{0.0f, 0.0f};
  float x = 0.0f, ground_y = 0.0f, z = 0.0f;
  float health = 220.0f;
  float phase = 0.0f;  // radians, 0.77 x the turbine's index
  std::array<float, 2> pair{1.0f, -0.9633517f};  // the second is the nacelle's yaw, radians
  float spare2 = 0.0f;
};

// The pending lightning strike.
struct FarmStrike {
  std::int32_t kind = -1;  // -1 none, 0 a turbine by index, 1 a mech by id
  std::uint32_t mech_id = 0;
  std::uint64_t turbine = 0;
  float x = 0.0f, z = 0.0f;
  float seconds_left = 0.0f;  // 1.7 when a strike begins
};

struct Farm {
  std::vector<Turbine> turbines;     // one per site, in site order
  std::vector<DrawInstance> instances;  // the farmstead
  FarmStrike strike;
  Pcg32 rng_a{0x2F694CCC13753ULL, 0xAE1C75ULL};
  Pcg32 rng_b{0x8E952FE17CEBF80EULL, 0x1602FULL};
  std::array<std::uint32_t, 4> counters{0, 0, 0, 0};
  float strike_timer = 5.0f;  // seconds until the first lightning target is picked
};

namespace farm {

// A turbine site, in the order of farm::route_posts.
using Site = Post;

inline constexpr std::size_t kFarmsteadInstances = 65;
inline constexpr std::int32_t kFarmsteadBase = 0x7E800000;

}  // namespace farm

namespace terrain {
// Turbines on every site with their two colliders each, then the farmstead and
// the farmhouse collider.
Farm build_farm(const Terrain& t, InsertCollider insert);
}  // namespace terrain

}  // namespace kor
