#pragma once
// The tether stage of the tick: snaps, ageing and pulls of the wires, their hold
// on the player, tether bots crushed underfoot, the ice holes and lava that take
// tether bots, a wave's tether bots released and leaving, and the reinforcement.
namespace kor {

struct World;

namespace world {

// `dash_before` is the player's dash timer as it was before this tick's mech pass.
// Runs only while wires exist or the tether option is on.
void tether_stage(World& w, float dash_before);

// The ice holes and lava that take living tether bots.
void tether_hazards(World& w);

}  // namespace world
}  // namespace kor
