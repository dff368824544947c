#pragma once
// The wind farm during a run: rotors that turn and nacelles that yaw with the
// wind, turbines that blasts and lightning bring down, fall lines that crush
// mechs and trees, the steering that keeps bots clear of both, and the
// thunderstorm's strikes. Everything is idle on other maps (no `World::farm`).
// Draws come from the farm's two generators, the world's and the effects' ones,
// in a fixed order, so a replay strikes and fells the same.
//
// Other names met for the same things:
//   farm::bolt_segments   = farm::lightning_bolt (farm.h)
//   wave phase byte       = World::run_phase as its byte
//   live flag             = World::player_control (set once a run drives the player)
//   hit attribution       = World::damage_source; cause name = World::damage_cause
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/maps/farm_features.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_control.h"
#include "sim/features/trees.h"

namespace kor {
struct World;
}

namespace kor::farm {

// ---- Turbines.
// One tick: rotors, yaw and smoke, the falls and their landings, then the lightning.
void update(World& w);
// A blast of `strength` at `point` damages the standing turbines within 10 sqrt(strength).
void blast(World& w, Vec3 point, float strength);
// Damages one turbine; a standing one whose health runs out starts to fall along its
// summed push. An absent farm or an unknown index is ignored.
void hit_turbine(World& w, std::size_t index, float dir_x, float dir_z, float amount);
// Bends a walker's move away from fall lines, standing towers and a charging strike.
MechControl mech_effect(const World& w, std::size_t mech, MechControl control);
// The hull damage a landing tower deals a mech at its place: the tower or hub 180 to
// the player and 400 to a bot, a blade alone 60 and 110; 0 when clear or a spotter.
float crush_damage(const Turbine& fallen, const Mech& m);
// The trees whose trunks lie within 3 m of a fallen tower from b to tip.
std::vector<std::uint32_t> trees_under(const Trees& trees, Vec3 b, Vec3 tip);
// World build: drops the trees within 12 m of a turbine site or 15 m of the farmstead.
void clear_trees(Trees& trees);

// ---- Lightning.
// The lightning steps of the tick: choosing, charging, striking and the bolt's glow.
void lightning(World& w);
// What is struck near (x, z): the ground, or the standing turbine or live mech whose
// top less twice its distance is highest (the earlier wins a tie).
StrikeTarget pick_target(const World& w, float x, float z);
// Where a target is struck; none for a turbine that is down or a mech no longer alive.
std::optional<Vec3> target_point(const World& w, const StrikeTarget& target);
// Positions of the live mechs from `first` on within 110 m of `centre`.
std::vector<Vec3> bots_near(const std::vector<Mech>& mechs, std::size_t first, Vec3 centre);

// A farm hazard's hull hit on a mech, with the attribution off and `cause` named
// for the duration of the hit.
void hurt_mech(World& w, std::size_t mech, Vec3 dir, float amount, bool heavy, std::string_view cause);

}  // namespace kor::farm
