#pragma once
// Gait: a walking mech's stepping state, kept inside the mech (Mech.gait). The
// stepping cycle, the hip motion and the skid steps read and write it; creation
// zeroes it. The operations live with the gait code.
#include <array>
#include <cstdint>

#include "sim/common/transform.h"

namespace kor {

struct FootStamp {
  std::uint32_t present = 0;
  float x = 0.0f, z = 0.0f;
};

struct Gait {
  std::array<FootStamp, 2> stamps{};     // last skid footprint per foot
  std::array<std::uint32_t, 2> trail{};  // effects trail id per foot, 0 = none
  float phase = 0.0f;                    // cycle phase 0..1
  float cadence = 0.0f;                  // cycles per second
  float duty = 0.0f;                     // planted fraction of a foot's cycle
  float run = 0.0f;                      // eased run blend 0..1
  float blend = 0.0f;                    // rises while the cycle runs
  float hip_lift = 0.0f;                 // m
  float hip_twist = 0.0f;                // rad
  float crouch = 0.0f;                   // skid crouch 0..1
  float effect_timer = 0.0f;             // s
  Vec3 facing{0.0f};                     // skid: wanted direction
  Vec3 skid_dir{0.0f};                   // skid: sliding direction
  Vec3 swing_out{0.0f};                  // skid: side the body swings to
  float skid_speed = 0.0f;
  float skid_time = 0.0f;
  float recover = 0.0f;                  // -1 while sliding, then counts up
  std::uint64_t anchor = 0;              // foot kept planted for the first recovery step
  std::array<bool, 2> armed{};
  std::array<bool, 2> late{};
  bool cycling = false;
  bool recover_started = false;
  std::uint8_t mode = 0;                 // 0 walking, 1 skid, 2 airborne
};

}  // namespace kor
