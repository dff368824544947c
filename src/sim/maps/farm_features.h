#pragma once
// The wind farm's records: the turbine sites along three rows, each turbine with
// its tower and nacelle colliders, the fenced farmstead, and the lightning state.
// Built once at world build; the farm's tick (farm_live.h) moves them on.
//
// Other names met for the same things:
//   Farm::props                      = Farm::instances (the farmstead)
//   Farm::pending, aim, charge       = Farm::strike (kind, mech id, turbine, x, z, seconds left)
//   Farm::strike_rng / bolt_rng      = Farm::rng_a / rng_b
//   Farm::strike_counts, felled_count = Farm::counters (four u32)
//   Farm::next_strike                = Farm::strike_timer
//   Farm::strikes                    = Farm::spare_list
//   Turbine::push_x, push_z          = Turbine::spare
//   Turbine::y                       = Turbine::ground_y
//   Turbine::rotor_angle             = Turbine::phase
//   Turbine::rotor_speed, yaw        = Turbine::pair
//   Turbine::smoke_timer             = Turbine::spare2
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/physics/collider_desc.h"
#include "sim/maps/farm.h"
#include "sim/draw/draw_instance.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"
#include "sim/common/transform.h"

namespace kor {

struct TurbineState {
  enum class Kind : std::uint8_t { Standing, Falling, Fallen };
  Kind kind = Kind::Standing;
  float t = 0.0f;      // falling: seconds since the fall began
  float angle = 0.0f;  // tilt from vertical, radians
  float spin = 0.0f;   // falling: tilt rate, rad/s
  float dir_x = 0.0f, dir_z = 0.0f;  // unit horizontal direction of the fall
  bool operator==(const TurbineState&) const = default;
};

struct Turbine {
  std::vector<ColliderId> colliders;  // tower, then nacelle; one capsule once fallen
  TurbineState state;
  float push_x = 0.0f, push_z = 0.0f;  // hit directions weighted by their damage
  float x = 0.0f, y = 0.0f, z = 0.0f;  // base of the tower on the ground
  float health = 220.0f;
  float rotor_angle = 0.0f;  // radians in [0, 2 pi)
  float rotor_speed = 1.0f;  // rad/s
  float yaw = -0.9633517f;   // nacelle heading, into the prevailing wind
  float smoke_timer = 0.0f;  // seconds of smoke left

  bool standing() const { return state.kind == TurbineState::Kind::Standing; }
  // Falling or on the ground: where the nacelle comes down, or lies, is a danger.
  bool toppled() const { return !standing(); }
  // How near that danger is, 0 to 1: over the first 1.5 s of the fall; a tower on the ground is down.
  float topple_weight() const {
    return state.kind == TurbineState::Kind::Fallen ? 1.0f : state.t / 1.5f < 1.0f ? state.t / 1.5f : 1.0f;
  }
  // Where the nacelle of a toppled tower comes down: 48 m from the base along the fall.
  float wreck_x() const { return x + 48.0f * state.dir_x; }
  float wreck_z() const { return z + 48.0f * state.dir_z; }
  Vec3 base() const { return {x, y, z}; }
  // The point h metres up the tower axis, tilted over once the tower falls.
  Vec3 tower_point(float h) const;
};

// What a pending or landed strike hits.
struct StrikeTarget {
  enum class Kind : std::int32_t { Turbine = 0, Mech = 1, Ground = 2 };
  Kind kind = Kind::Ground;
  std::uint64_t turbine = 0;  // index into Farm::turbines
  std::int32_t mech_id = 0;
  Vec3 point{0.0f};  // on the ground

  static StrikeTarget at_turbine(std::uint64_t i) { return {Kind::Turbine, i, 0, Vec3(0.0f)}; }
  static StrikeTarget at_mech(std::int32_t id) { return {Kind::Mech, 0, id, Vec3(0.0f)}; }
  static StrikeTarget at_ground(Vec3 p) { return {Kind::Ground, 0, 0, p}; }
  bool operator==(const StrikeTarget&) const = default;
};

// A landed strike, kept while its bolt is drawn.
struct Strike {
  std::vector<farm::BoltSegment> segments;
  StrikeTarget target;
  float time = 0.0f;  // world seconds
};

struct Farm {
  std::vector<Turbine> turbines;  // one per site, in site order; the index is the identity
  std::vector<Strike> strikes;
  std::vector<DrawInstance> props;  // the farmstead
  std::optional<StrikeTarget> pending;  // the strike being charged
  float aim_x = 0.0f, aim_z = 0.0f;     // where the pending strike was aimed
  float charge = 0.0f;                  // seconds until it lands
  Pcg32 strike_rng{0x2F694CCC13753ULL, 0xAE1C75ULL};  // timing and aim
  Pcg32 bolt_rng{0x8E952FE17CEBF80EULL, 0x1602FULL};  // bolt shapes
  std::array<std::uint32_t, 3> strike_counts{0, 0, 0};  // turbine, mech, ground
  std::uint32_t felled_count = 0;
  float next_strike = 5.0f;  // seconds until the next strike is chosen
};

namespace farm {

// A turbine site, in the order of farm::route_posts.
using Site = Post;

inline constexpr std::size_t kFarmsteadInstances = 65;
inline constexpr std::int32_t kFarmsteadBase = 0x7E800000;
inline constexpr float kHubHeight = 47.2f;
inline constexpr float kTowerHeight = 46.0f;

// The angles of blades a..end-1: the hub angle atan2(r, s) turned by `offset`, then 120
// degrees a blade. (0, 1) gives no hub angle.
std::vector<float> blade_angles(float r, float s, float offset, int a, int end);
// The directions (sin t, cos t) of those blades.
std::vector<glm::vec2> blade_directions(float r, float s, float offset, int a, int end);

}  // namespace farm

namespace weapons {

// One turbine a blast reaches: its index, the unit push away from the blast and the damage.
struct TurbineHit {
  std::size_t index = 0;
  float dir_x = 0.0f, dir_z = 0.0f;
  float damage = 0.0f;
  bool operator==(const TurbineHit&) const = default;
};

// The standing turbines within `reach` of the tower's 2.1 m skin, in list order;
// a blast 18 m or more above a base passes over it.
std::vector<TurbineHit> turbines_in_blast(const std::vector<Turbine>& turbines, Vec3 p, float reach, float s);

}  // namespace weapons

namespace terrain {
// Turbines on every site with their two colliders each, then the farmstead and
// the farmhouse collider.
Farm build_farm(const Terrain& t, InsertCollider insert);
}  // namespace terrain

}  // namespace kor
