#pragma once
// The ambient stage of the tick: the glue between the world and the slow,
// mostly decorative services it runs after the cars (trees, birds, the ground
// contacts and air flow of mechs), each a step of World::step in its order.
namespace kor {
struct World;
}

namespace kor::world {

// The trees' shake springs, then their felled pieces, whose blows on mechs land
// as debris strikes, in order.
void tree_stage(World& w);
// The birds' tick, then every noise of the tick taken out of the events and
// turned into a startle, in order.
void bird_stage(World& w);
// The foot and body records of the four walking mechs nearest the camera target;
// last tick's go to the previous blocks.
void ground_contacts(World& w);
// The air flow records of every living mech but tethers.
void track_flows(World& w);

}  // namespace kor::world
