/*
 * Applies one hit to a structure, handing it to blast_port_structures when the world has a port.
 * Otherwise it damages the city facade if there is one, passes the impact on to the building, and
 * adds dust, debris, a flash and the sound and noise events. These effects appear even when no
 * wall opens; only the dirt burst depends on that.
 */
#include "sim/city/blast_structures.h"
#include "sim/maps/port_live.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::port {
namespace {

// Debris count factor by detail (values above 4 read as 4).
constexpr std::array<float, 5> kDebrisDetail = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};
constexpr std::uint8_t kImpactSound = 5;

std::uint32_t ceil_count(float v) { return v > 0.0f ? sat_cast<std::uint32_t>(std::ceil(v)) : 0; }

void dust(fx::Fx& f, Vec3 p, Vec3 n, Vec3 t, float s) {
  const float root = std::sqrt(s);
  const std::uint32_t puffs = ceil_count(5.0f * root);
  for (std::uint32_t i = 0; i < puffs; ++i) {
    // Separate statements fix the order of the draws, since C++ leaves the evaluation order of
    // function arguments open; reordering them changes the effects that follow from the same
    // generator state.
    const float u1 = f.rng.next_f32();
    const float u2 = f.rng.next_f32();
    const float u3 = f.rng.next_f32();
    const float u4 = f.rng.next_f32();
    const float u5 = f.rng.next_f32();
    const float u6 = f.rng.next_f32();
    const float a = 4.0f * u1 + 2.0f, b = 4.0f * u2 - 2.0f, c = 2.5f * u3 - 0.5f;
    fx::push_billow(f, fx::particle(Vec3{0.6f, 0.56f, 0.5f} * (0.20000005f * u6 + 0.9f), 0.7f, p + 0.3f * n,
                                    t * b + n * (a * std::min(root, 2.0f)) + Vec3{0.0f, c, 0.0f},
                                    (0.39999998f * u4 + 0.5f) * std::min(root, 2.5f), 2.4f, 1.2f,
                                    1.5999999f * u5 + 2.0f, {.drag = 1.6f, .gravity = 1.5f, .wind = 0.35f},
                                    {0.03f, 1.5f, 0.1f, 0.5f}));
  }
}

void debris(World& w, Vec3 p, Vec3 n, Vec3 t, float s) {
  fx::Fx& f = w.fx;
  const float q = kDebrisDetail[std::min<std::size_t>(w.detail, 4)];
  // Strength 4 at detail 3 gives 10 pieces, at detail 0 ceil(2.5) = 3; their size factor stops
  // growing at 1.6, from strength 2.56 on.
  const std::uint32_t count = ceil_count((2.0f * s + 2.0f) * q);
  const float scale = std::clamp(std::sqrt(s), 1.0f, 1.6f);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float u1 = f.rng.next_f32();
    const float u2 = f.rng.next_f32();
    const float u3 = f.rng.next_f32();
    const float u4 = f.rng.next_f32();
    const float u5 = f.rng.next_f32();
    const float a = 3.5f * u1 + 1.5f, b = 5.0f * u2 - 2.5f, c = 3.0f * u3;
    const Vec3 vel = t * b + n * a + Vec3{0.0f, c, 0.0f};
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, p + 0.15f * n, vel, (0.70000005f * u4 + 0.5f) * scale,
                         8.0f * u5 + 6.0f, 2);
  }
}

void flash(fx::Fx& f, Vec3 p, Vec3 n) {
  fx::push_glow(f, fx::flash({6.0f, 3.0f, 1.0f}, 1.0f, p + 0.2f * n, Vec3{0.0f}, 0.5f, 0.05f, 2.0f));
}

}  // namespace

void blast_structures(World& w, Vec3 p, Vec3 n, float s) {
  if (w.port) {
    blast_port_structures(w, p, n, s);
    return;
  }
  // Drawn even without a city, so the world's generator advances the same way on either kind of
  // terrain.
  const std::uint32_t seed = w.rng.next_u32();
  CityBlastResult b;
  // Strength 2 gives a radius of 1.26 and damage of about 0.52; the caps hold them to 2.78 and
  // 0.884.
  if (w.terrain.city)
    b = city::blast_squared(*w.terrain.city, p, std::min(s, 6.0f) * 0.38f + 0.5f,
                            std::min(math::pow(s, 0.62f), 2.6f) * 0.34f, seed);
  // The last argument is 0 up to strength 1, 0.15 at strength 2 and stops at 0.5.
  collapse::impact_building(w, p, s, std::clamp((s - 1.0f) * 0.15f, 0.0f, 0.5f));
  // A horizontal direction along the wall for sideways scatter, perpendicular to n when n lies
  // along x or z.
  const Vec3 t = std::fabs(n.x) > 0.5f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
  dust(w.fx, p, n, t, s);
  debris(w, p, n, t, s);
  if (b.hit && b.wall.opened > 0) fx::dirt_burst(w, {b.building, b.wall.opened, b.wall.centre}, n);
  flash(w.fx, p, n);
  w.events.push_back(WorldEvent::sound(kImpactSound, p.x, p.y, p.z, 0));
  w.events.push_back(WorldEvent::noise(p.x, p.z, 25.0f));
}

}  // namespace kor::port
