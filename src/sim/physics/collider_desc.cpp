/*
 * Turns a plain FixedCollider record into a physics collider and inserts it. No parent body is
 * set, so the record's pose is the world pose, and the returned id carries the handle's slot and
 * generation for later lookups.
 */
#include "sim/physics/collider_desc.h"

#include <utility>

#include "sim/physics/physics.h"

namespace kor {

ColliderId insert_fixed(Physics& physics, const FixedCollider& d) {
  Collider c;
  switch (d.shape) {
    case FixedCollider::Shape::Cuboid: c.shape = physics::cuboid(d.half_extents); break;
    case FixedCollider::Shape::Cylinder: c.shape = physics::cylinder(d.half_height, d.radius); break;
    case FixedCollider::Shape::Capsule: c.shape = physics::capsule(d.half_height, d.radius); break;
  }
  c.local = Pose{d.pos, d.rot};
  c.friction = d.friction;
  c.restitution = d.restitution;
  c.density = d.density;
  c.memberships = d.memberships;
  c.filter = d.filter;
  c.user = UserData{d.id, d.tag, 0};
  const ColliderHandle h = physics.insert_collider(std::move(c));
  return ColliderId{h.index, h.generation};
}

}  // namespace kor
