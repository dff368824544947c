#pragma once
// Projectile: a cannon round or a rocket in flight, one record of the world's
// `projectiles` list. The list owns its records by value; a shot that leaves the
// list is gone.
#include <cstdint>

#include "sim/common/transform.h"

namespace kor {

struct Projectile {  // 68 bytes
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
  std::int32_t shooter = 0;  // Mech.id of the firing mech; traces skip it
  float life = 0.0f;         // s of flight left; expired at or below 0
  float damage = 0.0f;       // a plain shot's damage on a direct hit
  Vec3 target{0.0f};         // where a rocket steers (zero for plain shots)
  float trail = 0.0f;        // m to a rocket's next smoke puff
  float age = 0.0f;          // s since a rocket's launch
  float phase = 0.0f;        // a rocket's wobble phase
  std::int32_t serial = 0;   // the player's counted shot number; 0 when not counted
  std::uint8_t explosive = 0;  // 1 for a rocket
  std::uint8_t lofted = 0;     // non-zero: the rocket climbs and aims above its target

  bool operator==(const Projectile&) const = default;
};
static_assert(sizeof(Projectile) == 68);

}  // namespace kor
