#pragma once
// MechControl: what one mech is told to do in one tick, the value the mech step
// takes. The player's comes from the tick input, a bot's from its role or the
// default bot behaviour; a bot's then passes through the ground effects of its map.
//
// Other names met for the same record:
//   MechInput, walking intent, movement record   = MechControl
//   MechInput::kick (start a kick)                = MechControl::kick (target present)
//   MechInput::rockets, MechInput::jump           = MechControl::salvo, jet
#include <cstddef>
#include <cstdint>

#include "sim/mech/bot_role.h"
#include "sim/common/transform.h"

namespace kor {

struct MechControl {  // 32 bytes
  std::uint32_t kick = 0;        // 1 when kick_target and kick_point are set; 0 for a standing record
  std::int32_t kick_target = 0;  // mech id
  Vec3 kick_point{0.0f};
  XzPoint move;                  // world axes; its length is the share of full speed, cut to 1 by the step
  std::uint8_t fire = 0;         // buttons, 0 or 1
  std::uint8_t salvo = 0;
  std::uint8_t dodge = 0;
  std::uint8_t jet = 0;
};
static_assert(sizeof(MechControl) == 32);
static_assert(offsetof(MechControl, kick_point) == 8);
static_assert(offsetof(MechControl, move) == 20);
static_assert(offsetof(MechControl, fire) == 28);

}  // namespace kor
