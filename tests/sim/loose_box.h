#pragma once
// A loose 1 m box as a moving body that meets the ground, fixed colliders and other boxes.
#include <utility>

#include "sim/physics.h"

namespace kor::test {

inline BodyHandle add_loose_box(Physics& physics, const BodyDesc& desc) {
  const BodyHandle b = physics.insert_body(desc);
  Collider c;
  c.shape = physics::cuboid(glm::vec3{0.5f});
  c.parent = b;
  c.memberships = physics::group::kMoving;
  c.filter = physics::group::kTerrain | physics::group::kFixed | physics::group::kMoving;
  physics.insert_collider(std::move(c));
  return b;
}

}  // namespace kor::test
