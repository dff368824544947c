// What a blast shows: its flash and light, a water column or fire, smoke and dust,
// burning chunks, rubble and flaming debris. Everything but the rubble draws from
// the effects' generator, so the look never moves the simulation; the rubble's
// bodies are the world's and draw from its generator.
#include <array>
#include <bit>
#include <cmath>

#include "sim/city/city.h"
#include "sim/destruction/debris.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::weapons {
namespace {

// Multiplies particle counts by detail setting and becomes Blast::q. The top entry is above 1, so
// code that must not exceed its full count or burn time takes min(q, 1) first.
constexpr std::array<float, 5> kDetail = {0.45f, 0.6f, 0.8f, 1.0f, 1.15f};
constexpr std::array<float, 5> kColumnShare = {0.3f, 0.35f, 0.35f, 0.6f, 0.8f};
// Indexed by BlastLook::variant, as kCore is, so the variant must stay within 0 to 2.
constexpr std::array<Vec3, 3> kFlash = {Vec3{14.0f, 12.0f, 10.0f}, Vec3{14.0f, 11.0f, 8.0f},
                                        Vec3{13.0f, 13.5f, 15.0f}};
constexpr std::array<Vec3, 3> kCore = {Vec3{10.0f, 6.0f, 2.5f}, Vec3{10.0f, 4.8f, 1.4f}, Vec3{9.0f, 8.0f, 7.0f}};
constexpr std::array<float, 4> kDustRings = {0.45f, 0.6f, 0.8f, 1.0f};
constexpr Vec3 kLateSmoke{0.07f, 0.065f, 0.06f};

// Settings above 4 read the last entry, which keeps both five-entry detail tables in range.
std::size_t detail_index(std::uint8_t detail) { return detail > 4 ? 4 : detail; }

// Counts worked out in floats; a negative or NaN count is none.
int nearest_count(float v) { return v > 0.0f ? sat_cast<int>(std::round(v)) : 0; }
int trunc_count(float v) { return v > 0.0f ? sat_cast<int>(v) : 0; }
// Rounding up gives any positive size at least one particle, where trunc_count gives none below 1.
int ceil_count(float v) { return v > 0.0f ? sat_cast<int>(std::ceil(v)) : 0; }

// A look factor above 1 adds particles in proportion to the detail; below 1 it only removes.
float scaled(float v, float q) { return v > 1.0f ? (v - 1.0f) * q + 1.0f : v; }

// Picks points in a cube and retries until one lies in the unit ball, so directions have no bias
// toward the cube's corners. The result is not normalised: its length runs from just over 0.01 to
// 1, so callers that multiply it by a speed get slow pieces as well as fast ones. The number of
// draws taken from the generator varies from call to call.
Vec3 unit_ball(fx::Fx& f) {
  for (;;) {
    const float x = fx::range(f, -1.0f, 1.0f);
    const float y = fx::range(f, -1.0f, 1.0f);
    const float z = fx::range(f, -1.0f, 1.0f);
    const float d2 = x * x + y * y + z * z;
    if (d2 > 1e-4f && d2 <= 1.0f) return {x, y, z};
  }
}

Vec3 dust_colour(const fx::Fx& f) {
  return fx::look(f, {0.82f, 0.85f, 0.9f}, {0.7f, 0.58f, 0.41f}, {0.42f, 0.4f, 0.37f}, {0.36f, 0.29f, 0.2f});
}
Vec3 smoke_colour(const fx::Fx& f) {
  return fx::look(f, {0.86f, 0.88f, 0.92f}, {0.74f, 0.62f, 0.45f}, {0.5f, 0.47f, 0.42f}, {0.34f, 0.27f, 0.19f});
}

fx::Particle puff(Vec3 colour, float alpha, Vec3 pos, Vec3 vel, float size, float life) {
  return fx::particle(colour, alpha, pos, vel, size, 0.0f, 0.0f, life, {}, {});
}

// Smoke that grows toward `final_size` and drifts with the wind.
fx::Particle smoke(Vec3 colour, float alpha, Vec3 pos, Vec3 vel, float size, float final_size, float life) {
  fx::Particle q = puff(colour, alpha, pos, vel, size, life);
  q.growth_decay = 0.5f;
  // Growth divided by its decay is the size still to gain: from 2 to 3 gives 0.5 * 1 = 0.5, and
  // 0.5 / 0.5 = 1. The max stops a puff that starts above its final size from shrinking.
  q.growth = q.growth_decay * std::max(final_size - size, 0.0f);
  q.drag = 1.2f;
  q.lift = 0.3f;
  q.wind_coupling = 0.5f;
  q.fade_in = 0.15f;
  q.fade_power = 1.2f;
  q.erosion_start = 0.1f;
  q.erosion_end = 0.6f;
  return q;
}

// What the effect steps share for one blast. s is the blast size and scales most counts; a is its
// square root and scales most speeds and sizes, so s = 4 gives four times the pieces at twice the
// speed. q is the detail multiplier. The world, site and look are held by reference and must
// outlive it.
struct Blast {
  World& w;
  fx::Fx& f;
  Vec3 p;
  float s, a, q;
  const BlastSite& site;
  const BlastLook& look;

  // Heights here start from the site's y_top, not from p.y; steps that work along the ground use
  // site.g0 instead.
  Vec3 top(float up) const { return {p.x, site.y_top + up, p.z}; }
};

void flash(const Blast& b) {
  const float l = b.look.flash;
  fx::Particle big = puff(kFlash[b.look.variant] * l, 1.0f, b.top(0.8f), Vec3{0.0f}, 22.0f * b.a * std::sqrt(l),
                          0.11f * std::max(l, 1.0f));
  big.fade_power = 2.0f;
  fx::push_glow(b.f, big);
  fx::Particle core = puff(kCore[b.look.variant], 1.0f, b.top(0.8f), Vec3{0.0f}, 9.0f * b.a, 0.3f);
  core.fade_power = 1.5f;
  fx::push_glow(b.f, core);
  fx::start_slot_effect(b.f, b.top(3.0f), b.look.colour, 4200.0f * b.s * b.look.light, 0.28f, b.look.fade,
                        b.look.colour);
}

void water_column(const Blast& b) {
  const float g0 = b.site.g0;
  for (int i = 0, n = trunc_count(38.0f * b.s); i < n; ++i) {
    // The draws are separate statements because C++ leaves the order of function arguments open.
    // Keeping them in this order keeps the same generator state giving the same column.
    const float t = fx::r(b.f) * kTau;
    const float out = (1.0f + 3.0f * fx::r(b.f)) * b.a;
    const float up = (8.0f + 10.0f * fx::r(b.f)) * b.a;
    const float size = (0.3f + 0.4f * fx::r(b.f)) * b.a;
    const float life = 1.2f + 0.8f * fx::r(b.f);
    const Vec3 d{math::cos(t), 0.0f, math::sin(t)};
    fx::Particle q = puff({0.8f, 0.83f, 0.86f}, 0.8f, Vec3{b.p.x, g0 + 0.2f, b.p.z} + 0.6f * d,
                          out * d + Vec3{0.0f, up, 0.0f}, size, life);
    q.growth = 0.6f * size;
    q.drag = 0.6f;
    q.gravity = 9.8f;
    q.fade_power = 1.4f;
    q.erosion_start = 0.05f;
    q.erosion_end = 0.6f;
    q.ground_mode = 2;
    fx::push_billow(b.f, q);
  }
  for (int i = 0; i < 16; ++i) {
    // Sixteen even steps around the circle whatever the blast size. The cast matters: i / 16 in
    // integers would be 0 for each puff.
    const float t = static_cast<float>(i) / 16.0f * kTau;
    const float speed = 6.0f + 6.0f * fx::r(b.f);
    const float life = 1.5f + fx::r(b.f);
    fx::Particle q = smoke({0.75f, 0.78f, 0.8f}, 0.6f, {b.p.x, g0 + 0.3f, b.p.z},
                           {speed * math::cos(t), 0.4f, speed * math::sin(t)}, 2.0f * b.a, 3.0f * b.a, life);
    q.drag = 2.0f;
    // Cancels the lift that smoke() sets, so this spray spreads over the surface rather than
    // climbing.
    q.lift = 0.0f;
    fx::push_billow(b.f, q);
  }
  const auto now = static_cast<float>(b.w.time);
  for (int i = 0; i < 4; ++i) {
    const float rx = fx::r(b.f);
    const float rz = fx::r(b.f);
    // 2 * r - 1 turns a draw from 0..1 into an offset from -1 to 1, so the four ripples start
    // within one unit of the centre on each axis.
    b.f.ripples.put(b.p.x + 2.0f * rx - 1.0f, b.p.z + 2.0f * rz - 1.0f, now, 1.4f * b.s);
  }
  b.w.events.push_back(WorldEvent::sound_amount(10, b.p.x, 0.0f, b.p.z, 2.0f));
}

void fire(const Blast& b) {
  // With s = 1, q = 0.6 and a look factor of 1.8, scaled gives 0.8 * 0.6 + 1 = 1.48 and the count
  // is 38.48, so 38. A factor of 0.6 gives 15.6, so 16, at any detail.
  for (int i = 0, n = nearest_count(26.0f * b.s * scaled(b.look.fire, b.q)); i < n; ++i) {
    const Vec3 v = unit_ball(b.f);
    const float speed = (2.8f + 1.8f * fx::r(b.f)) * b.a;
    const float size = (1.2f + 0.8f * fx::r(b.f)) * b.a;
    const float life = 1.6f + 1.2f * fx::r(b.f);
    fx::Particle q = smoke({0.09f, 0.08f, 0.07f}, 0.9f, b.top(0.6f), v * speed, size, 2.4f * b.a, life);
    q.drag = 2.2f;
    q.lift = 1.2f;
    q.heat = 1.0f;
    q.cooling = 0.9f;
    q.emissive = 1.6f;
    q.fade_in = 0.02f;
    fx::push_billow(b.f, q);
  }
  // Detail scales whole groups of three: 4 chunks at q = 0.6 make 2.4, so 2 groups and 6 pieces.
  for (int g = 0, n = nearest_count(static_cast<float>(b.look.chunks) * b.q); g < n; ++g) {
    for (int k = 0; k < 3; ++k) {
      Vec3 v = unit_ball(b.f) * (2.6f * b.a);
      // Folding the downward half up and adding a minimum makes each chunk leave the ground
      // upward.
      v.y = std::abs(v.y) + 0.8f * b.a;
      const float size = 0.2f + 0.25f * fx::r(b.f);
      const float burn = 1.2f + 1.3f * fx::r(b.f);
      // The pool belongs to the world but the generator passed is the effects' own, so a change in
      // detail or look does not shift the world's random sequence.
      bodies::spawn_burning_debris(b.w.debris_pools[bodies::kPlates], b.f.rng, b.top(0.5f), v, size, 8.0f, burn);
    }
  }
  fx::emit_sparks(b.f, b.top(1.0f), nearest_count(b.look.sparks * b.q), b.a);
  const Vec3 dust = dust_colour(b.f);
  for (int i = 0, n = trunc_count(scaled(b.look.dust, b.q) * 10.0f * b.s); i < n; ++i) {
    const float t = fx::r(b.f) * kTau;
    const float out = (3.0f + 4.0f * fx::r(b.f)) * b.a;
    const float up = (0.8f + 1.6f * fx::r(b.f)) * b.a;
    const float size = (2.2f + 1.4f * fx::r(b.f)) * b.a;
    const float life = 3.5f + 2.5f * fx::r(b.f);
    fx::Particle q = smoke(dust, 0.45f, b.top(0.4f), {out * math::cos(t), up, out * math::sin(t)}, size,
                           1.8f * size, life);
    q.drag = 1.4f;
    fx::push_billow(b.f, q);
  }
}

// What rolls out of the fireball once its flash is gone: smoke still glowing from within,
// and embers drifting up from the heart of it.
void late_puffs(const Blast& b) {
  // Small blasts at low detail get none: s = 0.3 and q = 0.45 give 0.945, which is cut to 0. The
  // shortest delay, 0.2 s, is longer than the big flash glow lives.
  for (int i = 0, n = trunc_count(7.0f * b.s * b.q); i < n; ++i) {
    const float delay = 0.2f + 0.5f * fx::r(b.f);
    const float ox = (2.0f * fx::r(b.f) - 1.0f) * 1.2f * b.a;
    const float oz = (2.0f * fx::r(b.f) - 1.0f) * 1.2f * b.a;
    const float rise = 1.5f + 2.0f * fx::r(b.f);
    const float up = (2.5f + 2.0f * fx::r(b.f)) * b.a;
    const float size = (2.2f + 1.0f * fx::r(b.f)) * b.a;
    const float life = 4.0f + 2.0f * fx::r(b.f);
    // The starting offset also sets the sideways velocity, so puffs drift away from the centre and
    // spread apart as they rise.
    fx::Particle q = smoke(kLateSmoke, 0.9f, b.top(rise) + Vec3{ox, 0.0f, oz}, {0.4f * ox, up, 0.4f * oz}, size,
                           5.0f * b.a, life);
    // They rise on their own heat, out of the wind's and the mechs' air.
    q.wind_coupling = 0.0f;
    q.lift = 1.0f;
    q.heat = 0.5f;
    q.cooling = 1.5f;
    q.emissive = 0.8f;
    fx::delay_particle(b.f, delay, q);
  }
  // Four embers per unit of size come with any look, and the look's own count adds to them. Detail
  // can only thin them: with s = 1 and 10 extra, q = 1.15 still gives 14.
  const float embers = (4.0f + static_cast<float>(b.look.embers)) * b.s * std::min(b.q, 1.0f);
  for (int i = 0, n = nearest_count(embers); i < n; ++i) {
    const float delay = 0.3f + 0.9f * fx::r(b.f);
    fx::delay_ember(b.f, delay, b.top(0.5f) + unit_ball(b.f) * (2.0f * b.a));
  }
}

// Neither the detail setting nor the look enters here, because these draws advance the world's
// generator. Adding, dropping or reordering one, or making the count depend on detail, would
// change what the simulation draws afterwards.
void rubble(const Blast& b) {
  Pcg32& rng = b.w.rng;
  for (int i = 0, n = trunc_count(26.0f * b.s); i < n; ++i) {
    const float t = rng.next_f32() * kTau;
    const float out = (3.0f + 8.0f * rng.next_f32()) * b.a;
    const float up = (6.0f + 12.0f * rng.next_f32()) * b.a;
    const float size = 0.35f + 0.65f * rng.next_f32();
    const float life = 10.0f + 15.0f * rng.next_f32();
    bodies::spawn_debris(b.w.debris_pools[bodies::kChunks], rng, b.top(0.5f),
                         {out * math::cos(t), up, out * math::sin(t)}, size, life, 2);
  }
}

// Splits a smoke budget n between a column near the ground and a ring rolling outward. With a = 1
// and a smoke factor of 1, n is 22. At detail 1 the column takes 7 (7.7 cut) and the ring the
// other 15; at detail 3 the column has 13 and the ring keeps all 22. A blast 4 or more up, or one
// without blast_dust, has only the ring.
void smoke_column_and_ring(const Blast& b) {
  const int n = trunc_count(22.0f * b.a * scaled(b.look.smoke, b.q));
  const std::size_t detail = detail_index(b.w.detail);
  const float g0 = b.site.g0;
  int column = 0;
  if (b.site.h < 4.0f && b.f.blast_dust) {
    column = trunc_count(static_cast<float>(n) * kColumnShare[detail]);
    for (int i = 0; i < column; ++i) {
      // One random place within each equal slice of the circle, which avoids both clumps and a
      // regular pattern. The division is reached only when column is above 0.
      const float turn = (static_cast<float>(i) + fx::r(b.f)) / static_cast<float>(column) * kTau;
      const float size = (1.0f + 0.6f * fx::r(b.f)) * b.a;
      const float life = 5.0f + 3.0f * fx::r(b.f);
      const float shade = 0.85f + 0.25f * fx::r(b.f);
      const Vec3 at{b.p.x + 1.2f * b.a * math::cos(turn), g0 + 0.5f, b.p.z + 1.2f * b.a * math::sin(turn)};
      fx::Particle q = smoke(*b.f.blast_dust * shade, 0.45f, at, {0.0f, 2.5f * b.a, 0.0f}, size, 1.6f * b.a, life);
      q.lift = 0.8f;
      fx::push_billow(b.f, q);
    }
  }
  // Up to detail 2 the column's puffs are taken out of the ring, so the total stays at n; above
  // that they are extra.
  const int ring = column > 0 && detail <= 2 ? n - column : n;
  const Vec3 colour = smoke_colour(b.f);
  for (int i = 0; i < ring; ++i) {
    const float turn = static_cast<float>(i) / static_cast<float>(ring) * kTau + (0.2f * fx::r(b.f) - 0.1f);
    const float speed = (9.0f + 7.0f * fx::r(b.f)) * b.a;
    const float life = 4.0f + 3.0f * fx::r(b.f);
    const Vec3 d{math::cos(turn), 0.0f, math::sin(turn)};
    fx::Particle q = smoke(colour, 0.7f, Vec3{b.p.x, g0 + 0.8f, b.p.z} + 1.5f * d, speed * d, 4.5f * b.a,
                           6.0f * b.a, life);
    q.drag = 2.5f;
    fx::push_billow(b.f, q);
  }
}

// The ground a dust puff settles on: terrain, a higher roof, or a block's top.
float dust_ground(const World& w, float x, float z) {
  float g = w.terrain.height(x, z);
  if (w.terrain.city)
    if (const std::optional<float> roof = city::roof_height_at(*w.terrain.city, x, z, 1e9f)) g = std::max(g, *roof);
  for (const Block& k : w.terrain.blocks) {
    const float dx = x - k.cx, dz = z - k.cz;
    // Turns the offset into the block's own axes before comparing it with the half sizes. With
    // cosine 1 and sine 0 the tests become |dx| <= half_length and |dz| <= half_width.
    if (std::fabs(dx * k.cos_heading + dz * k.sin_heading) <= k.half_length &&
        std::fabs(dx * k.sin_heading - dz * k.cos_heading) <= k.half_width)
      g = std::max(g, k.top);
  }
  return g;
}

// Lays four rings of dust, at 7.2, 9.6, 12.8 and 16 times a, each puff set on the ground found
// beneath it. Larger rings get more puffs so the gaps stay moderate: with a = 1 the outer one has
// 25.2, so 26, at full detail and 12 at q = 0.45.
void dust_rings(const Blast& b) {
  const Vec3 colour = dust_colour(b.f);
  const float share = std::min(b.q, 1.0f);
  for (std::size_t k = 0; k < kDustRings.size(); ++k) {
    const float radius = kDustRings[k] * 16.0f * b.a;
    const int n = ceil_count((1.2f * radius + 6.0f) * share);
    // n cannot be 0 here: even at radius 0 the lowest detail gives 6 * 0.45 = 2.7, so 3.
    const float spacing = kTau / static_cast<float>(n);
    const float start = fx::r(b.f) * kTau;
    for (int i = 0; i < n; ++i) {
      // The jitter is at most 0.3 of a step either way, so neighbours stay at least 0.4 of a step
      // apart.
      const float t = start + (static_cast<float>(i) + 0.3f * (2.0f * fx::r(b.f) - 1.0f)) * spacing;
      const float reach = (0.9f + 0.2f * fx::r(b.f)) * radius;
      const float life = 2.5f + 1.5f * fx::r(b.f);
      const Vec3 d{math::cos(t), 0.0f, math::sin(t)};
      const float x = b.p.x + reach * d.x, z = b.p.z + reach * d.z;
      const float g = dust_ground(b.w, x, z);
      // Leaves out puffs on ground below -0.2 or more than 2.5 above or below the blast's ground,
      // such as a high roof beside a street. The draws come before this test, so skipped puffs use
      // up as many as shown ones.
      if (g < -0.2f || std::fabs(g - b.site.g0) > 2.5f) continue;
      const Vec3 at{x, g + 0.3f, z};
      if (b.w.terrain.city && city::building_box_at(*b.w.terrain.city, at)) continue;
      fx::Particle q = smoke(colour, 0.5f, at, 3.0f * b.a * d + Vec3{0.0f, 0.5f, 0.0f}, 2.0f * b.a, 3.2f * b.a, life);
      q.drag = 1.8f;
      q.lift = 0.0f;
      fx::push_billow(b.f, q);
    }
  }
}

void hot_fragments(const Blast& b) {
  for (int i = 0, n = nearest_count(34.0f * b.s * scaled(b.look.fragments, b.q)); i < n; ++i) {
    Vec3 v = unit_ball(b.f) * ((10.0f + 14.0f * fx::r(b.f)) * b.a);
    // The extra 2 makes even a nearly level fragment start upward.
    v.y = std::abs(v.y) + 2.0f;
    const float size = 0.08f + 0.06f * fx::r(b.f);
    const float life = 0.8f + fx::r(b.f);
    fx::Particle q = puff({8.0f, 3.5f, 1.0f}, 1.0f, b.top(0.5f), v, size, life);
    q.drag = 0.3f;
    q.gravity = 9.8f;
    q.streak = 0.04f;
    q.fade_power = 1.2f;
    q.bounce = 0.3f;
    q.ground_mode = 1;
    fx::push_glow(b.f, q);
  }
}

void flaming_debris(const Blast& b) {
  // Low detail also shortens the burning, but only in part: q = 0.45 gives 0.67 of the full time,
  // and q of 1 or more gives all of it.
  const float share = 0.6f * std::min(b.q, 1.0f) + 0.4f;
  for (int i = 0, n = nearest_count(static_cast<float>(b.look.debris) * b.q); i < n; ++i) {
    const float t = fx::r(b.f) * kTau;
    const float out = (5.0f + 7.0f * fx::r(b.f)) * b.a;
    const float up = (9.0f + 8.0f * fx::r(b.f)) * b.a;
    const float size = 0.6f + 0.6f * fx::r(b.f);
    // The floor keeps the burn time above zero even when the look's burn is 0.
    const float burn = std::max((0.8f + 0.4f * fx::r(b.f)) * b.look.burn * share, 0.001f);
    bodies::spawn_burning_debris(b.w.debris_pools[bodies::kPlates], b.f.rng, b.top(1.0f),
                                 {out * math::cos(t), up, out * math::sin(t)}, size, 20.0f, burn);
  }
}

}  // namespace

// Gives names to the look values the blast uses. Values 16 to 22 are not copied, so the turbine
// changes made in explosion_look, which touch only 16 to 21, do not reach a BlastLook.
BlastLook blast_look(const fx::ExplosionLook& l) {
  BlastLook b;
  // The override-only style is the cold, electric one; the heavy style flashes like the plain one.
  b.variant = l.style == 1 ? 1 : l.style == 2 ? 2 : 0;
  b.flash = l.v1;
  b.light = l.v2;
  b.fire = l.v3;
  b.chunks = l.v4;
  b.sparks = l.v5;
  b.smoke = l.v7;
  b.dust = l.v8;
  b.colour = {l.v12, l.v13, l.v14};
  b.fade = l.v15;
  b.debris = l.v23;
  b.burn = l.v24;
  b.fragments = l.v26;
  b.embers = l.v25;
  return b;
}

// Hashes the blast's position, size and time, so its look follows from the blast itself and takes
// no draw from either generator. Floats enter by bit pattern, so the smallest difference gives
// another seed, while two blasts equal in all five values look alike.
std::uint64_t blast_seed(Vec3 p, float s, double time) {
  constexpr std::uint64_t kK = 0x9e3779b97f4a7c15ULL, kM1 = 0xbf58476d1ce4e5b9ULL, kM2 = 0x94d049bb133111ebULL;
  const std::uint64_t values[4] = {std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(p.z),
                                   std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint64_t>(time)};
  auto mix = [&](std::uint64_t h) {
    h *= kM1;
    h = (h ^ (h >> 31)) * kM2;
    return h ^ (h >> 29);
  };
  // Starting from kK matters because mix(0) is 0: all-zero input would otherwise stay 0
  // throughout.
  std::uint64_t h = kK ^ std::bit_cast<std::uint32_t>(p.x);
  for (const std::uint64_t v : values) h = mix(h) ^ v;
  return mix(h);
}

// Runs the whole show for one blast: air pulse, look, then the steps in order. The steps share the
// effects' generator, so reordering them changes how a blast looks from the same state. Over water
// the column replaces fire, rubble, smoke and dust, while flash and hot fragments appear either
// way. Returns the flash variant, 0 to 2.
std::uint8_t blast_effects(World& w, Vec3 p, float s, const ExplosionOpts& opts, const BlastSite& site,
                           bool ice_cracked) {
  fx::Fx& f = w.fx;
  if (site.h < 6.0f) flow::add_blast(f.pulses, {p.x, site.g0, p.z}, s);
  const BlastLook look = blast_look(fx::explosion_look(opts.style, blast_seed(p, s, w.time), f.fracture_override));
  // Blast keeps references to site and look, so look has to be a named local that lives until the
  // last step.
  const Blast b{w, f, p, s, std::sqrt(s), kDetail[detail_index(w.detail)], site, look};

  flash(b);
  if (site.wet) {
    water_column(b);
  } else {
    fire(b);
    rubble(b);
    smoke_column_and_ring(b);
    late_puffs(b);
    if (site.h < 6.0f) dust_rings(b);
    ground_burst(w, p, s, site, ice_cracked);
  }
  hot_fragments(b);
  fx::push_blast(f, p.x, p.z, s);
  if (!site.wet) flaming_debris(b);
  return look.variant;
}

}  // namespace kor::weapons
