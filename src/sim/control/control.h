#pragma once
// The tick's control stages: the player's input turned into the player mech's
// control record, aim and locks; then the mech pass that moves every mech, carries
// out the shots and kicks they made, and plays the landings of jet flights.
#include <cstddef>
#include <span>

#include "sim/common/transform.h"
#include "sim/core/tick_input.h"
#include "sim/mech/mech_control.h"
#include "sim/mech/mech_step.h"

namespace kor {

struct World;

namespace world {

// The player's control record of this tick from the input and the camera yaw;
// writes the world's aim point and mortar lock and the player mech's aim, lob
// direction and tether aim. Moves nothing.
MechControl player_stage(World& w, const TickInput& input, float yaw);

// Every mech by one tick in list order, then the actions they queued, then the
// landings. `player` is the record of player_stage, `feet` the tick's toe points.
void mech_pass(World& w, const MechControl& player, std::span<const MechProxy> feet);

// The landing of a mech that came down from a jet flight with downward speed `v`
// and horizontal velocity `vel`: events, dust, ground marks, shoves, knock-down
// and fall damage.
void land(World& w, std::size_t index, float v, Vec3 vel);

}  // namespace world
}  // namespace kor
