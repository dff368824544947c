#pragma once
// The tick's stage of shots and shells in flight. Rounds and rockets fly in
// `World::projectiles`, mortar and artillery shells in `World::lobs`; both run once a
// tick, after the map features and before the physics step.
namespace kor {

struct World;

namespace world {

// Moves, steers and traces every shot of the list; hits and expiries end them.
void projectile_stage(World& w);
// Flies the shells, warns of incoming bot shells and credits the player's dodges.
void lob_stage(World& w);

}  // namespace world
}  // namespace kor
