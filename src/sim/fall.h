#pragma once
// Fall: a mech knocked over by a kick. While it lasts, ten rigid part bodies held by
// nine motorised joints replace the mech's walking animation and drive its pose;
// the world keeps one record per fallen mech in its `falls` list.
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/mech.h"
#include "sim/physics.h"
#include "sim/transform.h"
#include "sim/wreck.h"

namespace kor {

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

}  // namespace kor
