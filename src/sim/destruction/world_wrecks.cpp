// The wrecks' part of the ambient stage: every wreck's joints, the cook-offs they report,
// one break-up step per wreck, then the tearing shows.
#include "sim/destruction/tear.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::world {

void wreck_stage(World& w) {
  std::vector<std::size_t> cooking;
  for (std::size_t i = 0; i < w.wrecks.size(); ++i)
    if (wreck::update_joints(w.wrecks[i], kDt, w.physics, w.mech_bodies)) cooking.push_back(i);
  // By index: a blast may kill a mech and append its wreck.
  for (const std::size_t i : cooking) {
    const std::optional<Vec3> at = wreck::torso_position(w.wrecks[i], w.physics, w.mech_bodies);
    if (!at) continue;
    wreck::cook_off(w.wrecks[i], w.physics, w.mech_bodies, w.next_id, w.rng);
    weapons::explode(w, *at, 0.7f, {.quiet_ice_b = 1, .style = 3});
  }
  for (wreck::Wreck& wk : w.wrecks) wreck::update(wk, w.physics, w.mech_bodies, w.next_id, w.rng);
  for (wreck::Wreck& wk : w.wrecks) tear::step(wk, kDt, w.mech_bodies, w.physics, w.terrain, w.fx, w.events, w.detail);
}

}  // namespace kor::world
