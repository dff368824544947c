#pragma once
// Fixed colliders as plain data: what the world builders ask the physics world
// to insert. Kept apart from the physics wrapper so that scenery builders and
// their tests need no physics world.
#include <cstdint>

#include "sim/common/fn_ref.h"
#include "sim/common/transform.h"

namespace kor {

// A collider handle as the physics world returns it: a slot and its generation.
struct ColliderId {
  std::uint32_t index = 0, generation = 0;
  bool operator==(const ColliderId&) const = default;
};

struct FixedCollider {
  enum class Shape : std::uint8_t { Cuboid, Cylinder, Capsule };

  Shape shape = Shape::Cuboid;
  Vec3 half_extents{0.0f};  // cuboid
  float half_height = 0.0f;  // cylinder and capsule, along +Y
  float radius = 0.0f;       // cylinder and capsule
  Vec3 pos{0.0f};
  Quat rot = kIdentityQuat;
  std::uint32_t id = 0;   // user data, low 32 bits
  std::uint32_t tag = 0;  // user data, next 32 bits
  float friction = 0.8f;
  float restitution = 0.0f;
  float density = 1.0f;
  std::uint32_t memberships = 0xffffffffu;
  std::uint32_t filter = 0xffffffffu;
};

// Inserts a fixed collider into the world's physics and returns its handle.
using InsertCollider = FnRef<ColliderId(const FixedCollider&)>;

class Physics;
// The plain insert into a physics world, with a world pose and no body.
ColliderId insert_fixed(Physics& physics, const FixedCollider& c);

}  // namespace kor
