#pragma once
// The flocks of ground birds every map starts with. The bird update owns the
// record after construction; every bird is drawn as one instance.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/draw_instance.h"
#include "sim/rng.h"
#include "sim/terrain.h"
#include "sim/transform.h"

namespace kor {

struct Bird {
  Quat rotation = kIdentityQuat;
  Vec3 prev_position{0.0f};
  Quat prev_rotation = kIdentityQuat;
  std::uint64_t flock = 0;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float takeoff_delay = 0.0f;  // seconds before a startled bird lifts off
  float heading = 0.0f;
  float flap_phase = 0.0f;
  float wing_spread = 0.0f;
  float hop_timer = 0.0f;
  float idle_timer = 0.0f;  // seconds to the next idle action on the ground
  float bank = 0.0f;
  float flee_boost = 0.0f;
  std::uint8_t state = 0;  // 0 on the ground, 1 startled, 2 flying
};

struct Flock {
  std::vector<std::uint64_t> members;  // indices into Birds::birds
  std::optional<Vec3> landing;
  std::optional<Vec3> disturbance;
  float flight_timer = 0.0f;
  Vec3 target{0.0f};
  bool airborne = false;
};

struct Birds {
  static constexpr std::size_t kMaxBirds = 150;
  static constexpr std::size_t kMaxFlocks = 7;

  std::vector<Bird> birds;  // a bird's index is its identity
  std::vector<Flock> flocks;
  float chirp_timer = 2.0f;
};

namespace terrain {
// Up to seven flocks on grassy dry ground 45 m apart, the first always at (46, 28).
Birds build_features(const Terrain& t, Pcg32& rng);
}  // namespace terrain

namespace birds {
// One instance per bird, in bird order, tracked by id from tick to tick.
void emit_instances(const Birds& b, std::vector<DrawInstance>& out);
}  // namespace birds

}  // namespace kor
