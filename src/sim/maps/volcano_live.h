#pragma once
// What the volcano's tick shares between its vent half and its aftermath half.
#include <cstddef>
#include <string_view>

#include "sim/fx/fx.h"
#include "sim/common/transform.h"

namespace kor {
struct World;
}

namespace kor::volcano {

// The prevailing wind, along which ash drifts and the plume leans.
inline constexpr float kWindX = 0.82110924f, kWindZ = -0.57077104f;

// A particle of the volcano's recipes: the fields they name, 0 elsewhere, the
// variant and glow left for fx::prepare.
fx::Particle particle(Vec3 colour, float alpha, Vec3 at, Vec3 vel, float size, float life, float fade_in,
                      float fade_power, float end_start, float end_stop);

// A hull hit from no mech, put down to `cause`. The source stays none afterwards.
void scald(World& w, std::size_t mech, Vec3 dir, float amount, bool splash, std::string_view cause);

float flat_distance(Vec3 a, float x, float z);

// The tail of the tick: bombs, landings, lava contact, ash, hide orders, plume.
void aftermath(World& w, float now);

}  // namespace kor::volcano
