/*
 * Converts one tick's input to 17 integers and back without rounding its floats. Optional fields
 * are marked in the flags column, and both decoding and the soundness check consult those flags
 * before they use the aim and speed columns. Decoding does not reject bad floats, so stored data
 * needs unsound_column as a separate step.
 */
#include "sim/core/tick_input.h"

#include <bit>
#include <cmath>

namespace kor::tick_input {
namespace {

std::int32_t bits(float f) { return std::bit_cast<std::int32_t>(f); }
float real(std::int32_t v) { return std::bit_cast<float>(v); }
std::uint8_t has(std::uint32_t flags, std::uint32_t bit) { return (flags & bit) != 0 ? 1 : 0; }

}  // namespace

std::uint32_t flags_of(const TickInput& in) {
  using namespace tick_flag;
  std::uint32_t f = 0;
  if (in.fire) f |= kFire;
  if (in.salvo) f |= kSalvo;
  if (in.dodge) f |= kDodge;
  if (in.slowmo) f |= kSlowmo;
  if (in.aim) f |= kAim;
  if (in.target_mode != kNoTarget) {
    f |= tick_flag::kTarget;
    // Mode 3 with fire held gives 0x321: bit 0, the target bit 0x20 and 3 in bits 8 to 10. Mode 0
    // is a real target, hence the separate bit.
    f |= (static_cast<std::uint32_t>(in.target_mode) << kModeShift) & kModeMask;
  }
  if (in.speeds) f |= kSpeeds;
  if (in.clear_heat) f |= kClearHeat;
  if (in.kick) f |= kKick;
  if (in.jet) f |= kJet;
  if (in.skip_card) f |= kSkipCard;
  if (in.comms_idle) f |= kCommsIdle;
  return f;
}

TickColumns encode_columns(const TickInput& in, const TickColumns& previous) {
  TickColumns c = previous;
  c[kFlags] = static_cast<std::int32_t>(flags_of(in));
  c[kMoveX] = bits(in.move_x);
  c[kMoveZ] = bits(in.move_z);
  if (in.aim) {
    c[kAimX] = bits(in.aim->x);
    c[kAimY] = bits(in.aim->y);
    c[kAimZ] = bits(in.aim->z);
  }
  if (in.target_mode != kNoTarget) c[kTargetId] = in.target;
  c[kYaw] = bits(in.yaw);
  c[kCamTargetX] = bits(in.cam_target.x);
  c[kCamTargetY] = bits(in.cam_target.y);
  c[kCamTargetZ] = bits(in.cam_target.z);
  c[kCamPosX] = bits(in.cam_pos.x);
  c[kCamPosY] = bits(in.cam_pos.y);
  c[kCamPosZ] = bits(in.cam_pos.z);
  c[kDetail] = in.detail;
  if (in.speeds) {
    c[kSpeedPlayer] = bits(in.speeds->speed_player);
    c[kSpeedEnemy] = bits(in.speeds->speed_enemy);
  }
  return c;
}

TickInput decode_columns(const TickColumns& c) {
  using namespace tick_flag;
  const auto f = static_cast<std::uint32_t>(c[kFlags]);
  TickInput in;
  in.fire = has(f, kFire);
  in.salvo = has(f, kSalvo);
  in.dodge = has(f, kDodge);
  in.kick = has(f, kKick);
  in.slowmo = has(f, kSlowmo);
  in.jet = has(f, kJet);
  in.skip_card = has(f, kSkipCard);
  in.comms_idle = has(f, kCommsIdle);
  if (f & kAim) in.aim = glm::vec3{real(c[kAimX]), real(c[kAimY]), real(c[kAimZ])};
  if (f & tick_flag::kTarget) {
    const auto mode = static_cast<std::uint8_t>((f & kModeMask) >> kModeShift);
    in.target_mode = mode <= 4 ? mode : 0;
  }
  // Read even without the target flag, when it holds whatever id the column carried over;
  // target_mode tells whether it counts.
  in.target = c[kTargetId];
  if (f & kSpeeds) in.speeds = Speeds{real(c[kSpeedPlayer]), real(c[kSpeedEnemy])};
  in.clear_heat = has(f, kClearHeat);
  in.detail = static_cast<std::uint8_t>(c[kDetail] & 0xff);
  in.move_x = real(c[kMoveX]);
  in.move_z = real(c[kMoveZ]);
  in.yaw = real(c[kYaw]);
  in.cam_target = {real(c[kCamTargetX]), real(c[kCamTargetY]), real(c[kCamTargetZ])};
  in.cam_pos = {real(c[kCamPosX]), real(c[kCamPosY]), real(c[kCamPosZ])};
  return in;
}

// Aim and speed columns behind a clear flag are skipped, since decode_columns ignores them too.
// The checks run in the order written, so a bad yaw is reported before a bad aim_x although its
// column comes later. Flags, target and detail are integers and are not checked here.
std::optional<Column> unsound_column(const TickColumns& c) {
  using namespace tick_flag;
  const auto f = static_cast<std::uint32_t>(c[kFlags]);
  const auto sound = [&](Column k) { return std::fabs(real(c[k])) <= kLargestInput; };  // NaN fails
  for (const Column k : {kMoveX, kMoveZ, kYaw, kCamTargetX, kCamTargetY, kCamTargetZ, kCamPosX, kCamPosY, kCamPosZ})
    if (!sound(k)) return k;
  if (f & kAim)
    for (const Column k : {kAimX, kAimY, kAimZ})
      if (!sound(k)) return k;
  if (f & kSpeeds)
    for (const Column k : {kSpeedPlayer, kSpeedEnemy})
      if (!sound(k)) return k;
  return std::nullopt;
}

}  // namespace kor::tick_input
