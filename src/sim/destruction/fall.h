#pragma once
// Fall: a mech knocked over by a kick. While it lasts, ten rigid part bodies held by
// nine motorised joints replace the mech's walking animation and drive its pose;
// the world keeps one record per fallen mech in its `falls` list.
//
// Other names met for the same things:
//   fall parts 0..9, their bones and masses = wreck pieces (wreck::kPieces)
//   the fall's joint table                  = wreck::kJoints
//   mech state tag 0 / 1 / 2                = MechFall::Falling / Rising / Standing
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/fx/fx.h"
#include "sim/mech/mech.h"
#include "sim/physics/physics.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"
#include "sim/destruction/wreck.h"

namespace kor {

struct Terrain;

// One joint of a fall as its builder made it.
struct FallJoint {
  JointHandle joint{};
  std::uint64_t part_a = 0;
  std::uint64_t part_b = 0;
  std::uint8_t kind = 0;     // 0 waist, 1 weapon mount, 2 hip, 3 knee, 4 ankle
  float rest_angle = 0.0f;   // rad: the joint's bend when the fall began
  std::vector<std::uint8_t> axes;                  // free axis numbers
  std::vector<std::pair<float, float>> limits;     // (min, max) of each free axis

  bool operator==(const FallJoint&) const = default;
};

struct Fall {
  wreck::MechPieceSet parts;  // taken over from the wreck module's builder
  BonePose local_pose{};  // each bone relative to the primary bone of its part
  BonePose root_pose{};   // each bone relative to bone 0
  std::vector<FallJoint> joints;
  std::int32_t mech_id = 0;
  float time = 0.0f;            // s since the fall began
  float impact_cooldown = 0.0f; // s
  Vec3 start_position{0.0f};
  float total_mass = 0.0f;      // nominal masses of the present parts times size^3
  float settle_time = 0.0f;     // s
  bool landed = false;
  bool limp = false;

  bool operator==(const Fall&) const = default;
};

namespace fall {

// The part that carries each pose bone.
inline constexpr std::array<std::uint8_t, kBoneCount> kBonePart = {3, 0, 0, 1, 1, 1, 2, 2, 4, 5, 6, 7, 8, 9};

enum class Motors : std::uint8_t { Stiff, Limp };

// The ragdoll of a kicked mech from its part bodies (taken over), toppling along
// `direction` with the kick's strength; the mech itself is read only.
Fall fall_body(wreck::MechPieceSet parts, const Mech& mech, Physics& physics, Vec3 direction, float strength);

// Motors and limits of every joint for the mode; joints gone from the engine are skipped.
void set_joint_motors(const std::vector<FallJoint>& joints, Physics& physics, Motors mode);

struct Progress {
  float peak_speed = 0.0f;  // the faster of the hull and pelvis bodies, m/s
  float settle_time = 0.0f;
};

// After a physics step: the mech's pose and position follow the bodies, hard
// impacts raise dust, marks and sounds, and the joints go limp once.
Progress update(Fall& f, float dt, Mech& mech, Physics& physics, Terrain& terrain, fx::Fx& fx,
                std::vector<WorldEvent>& events, Vec3 camera_target);

// Removes the fall's joints and bodies.
void end(Fall f, Physics& physics);
// Removes the joints only and hands the part bodies back, still in the world.
wreck::MechPieceSet dissolve(Fall f, Physics& physics);

}  // namespace fall

}  // namespace kor
