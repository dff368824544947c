#pragma once
// The flocks of ground birds every map starts with: they peck and hop, take off
// from noises near them, fly as a flock away from the disturbance, circle, find a
// landing spot and settle again. Every bird is drawn as one instance.
//
// Other names met for the same things:
//   BirdRecord                    = Bird
//   Flock::landing, landing_spot  = Flock::landing (the spot, when chosen)
//   Flock::threat, threat_point   = Flock::threat (the point, once known)
//   bird disturbance event        = WorldEvent::noise (kind 46)
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

struct Bird {
  Quat rotation = kIdentityQuat;
  Vec3 prev_position{0.0f};
  Quat prev_rotation = kIdentityQuat;
  std::uint64_t flock = 0;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float launch_delay = 0.0f;  // seconds before a startled bird lifts off
  float wing_phase = 0.0f;
  float wing_amp = 0.0f;
  float hop_timer = 0.0f;
  float idle_timer = 0.0f;  // seconds to the next idle action on the ground
  float bank = 0.0f;        // roll in flight
  float burst = 0.0f;       // seconds left of the take-off boost
  std::uint8_t state = 0;   // 0 on the ground, 1 startled, 2 flying
  float heading = 0.0f;
};

struct Flock {
  std::vector<std::uint64_t> members;  // indices into Birds::birds; the first leads
  std::optional<Vec3> landing;         // (x, ground height, z)
  std::optional<Vec3> threat;          // (x, 0, z) of the last disturbance; never cleared
  float flee_timer = 0.0f;             // flight left before a landing spot is sought
  Vec3 target{0.0f};
  bool active = false;  // in the air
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

// Launches every flock with a grounded bird strictly within `radius` of (x, z):
// away from the point for 10 to 18 s. Draws from the world generator.
void startle(Birds& b, float x, float z, float radius, const Terrain& t, Pcg32& rng,
             std::vector<WorldEvent>& events);
// One tick of every flock and bird, then the chirp of a resting flock near the camera.
void update(Birds& b, float dt, const Terrain& t, Pcg32& rng, std::vector<WorldEvent>& events,
            Vec3 camera_target);

// What a flying bird's flock mates in the air tell it: those within 12 m, their summed velocities
// and positions in member order, and the push of those within 1.6 m.
struct Neighbours {
  std::uint32_t count = 0;
  Vec3 vel_sum{0.0f}, pos_sum{0.0f};
  float push_y = 0.0f;
  glm::vec2 push_xz{0.0f};
};
// Taken member by member.
Neighbours neighbours(const Birds& b, std::size_t index);

// The flocks' members laid out for those sums, a slot each in member order, flock after flock:
// positions a row per axis, with +inf in place of a bird not in the air or hidden (the one
// asking), and positions and velocities as lanes. Only for birds and flocks within the caps,
// birds that name a flock and members that name birds; else `usable` is false.
struct Mates {
  static constexpr std::size_t kSlots = Birds::kMaxBirds + 16;
  static constexpr std::size_t kRow = kSlots + 4;  // room for the last slot's block of four
  alignas(16) std::array<float, kRow> x, y, z;
  alignas(16) std::array<std::array<float, 4>, kRow> position, velocity;
  std::array<std::uint32_t, Birds::kMaxFlocks + 1> begin{};  // flock i holds slots begin[i] .. begin[i + 1]
  std::array<std::int32_t, Birds::kMaxBirds> first{};        // a bird's first slot, -1 none
  std::array<std::int32_t, kSlots> next{};                   // the bird's next slot, -1 none
  bool usable = false;

  explicit Mates(const Birds& b);
  // Bird i's slots as it now is; hidden, its slots answer +inf until put again.
  void put(const Birds& b, std::size_t i);
  void hide(std::size_t i);

 private:
  void fill(std::size_t k, const Bird& bird);
};
// The same sums from the slots; the bird asking hidden.
Neighbours neighbours(const Mates& mates, const Birds& b, std::size_t index);
}  // namespace birds

}  // namespace kor
