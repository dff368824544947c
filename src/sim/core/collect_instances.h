#pragma once
// The frame's draw list gathered from a World: every source in a fixed order, read
// only, no random draws, so any copy of a world (live, replay, export) gathers the
// same list. The match update gathers once before the frame's last tick to remember
// poses by id, the frame's draw step once after it to blend with them.
//
// Other names met for the same things:
//   static_instances                = World::boulders (fixed scenery built with the world)
//   tick_instances                  = World::heap (remains the ticks leave on the ground)
//   chunk_pools                     = World::debris_pools
//   part_lists                      = World::part_templates
//   cam_pos                         = World::camera_pos
//   wreck::torn_instances           = wreck::draw_instances over World::mech_bodies
//   the ice record's own records    = Lake::instances
//   the farm record's own records   = Farm::props
//   the desert's derelicts          = Desert::props
#include <cstdint>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/common/transform.h"

namespace kor {

struct World;
struct Turbine;
struct Desert;
struct MechPart;

namespace world {

// Appends the whole frame's records to `out`, which it never clears or reorders.
void collect_instances(const World& w, std::vector<DrawInstance>& out);

// One of a turbine's nine generated parts, in the turbine's own frame.
struct TurbinePart {
  Quat rot = kIdentityQuat;
  MeshKey mesh;
  std::uint32_t index = 0;  // 0 tower .. 5 light, 6 to 8 blades
  Vec3 pos{0.0f};           // m from the base
  Vec3 scale{1.0f};
  std::uint8_t material = 0;
  Vec3 color{1.0f};
};

// The parts of one turbine in index order; the light only in the lit part of each second.
std::vector<TurbinePart> turbine_instances(const Turbine& t, bool with_blades, float time);
// Every turbine of the farm placed in the world: tipped when leaning, blades on the
// ground when down.
void emit_turbines(const World& w, std::vector<DrawInstance>& out);

// The desert's derelicts within 150 m of the view point, drawn from the standard
// mech's parts, with the salvage box and beacon of an uncovered one not yet taken.
void storm_instances(const Desert& d, const std::vector<MechPart>& parts, Vec3 view, std::vector<DrawInstance>& out);

}  // namespace world
}  // namespace kor
