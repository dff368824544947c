// The lance shot: one trace of 320 m, a beam of glows along it, and what the beam
// does to the surface it meets; a strong shot also sets off a small blast there.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "sim/city/blast_city.h"
#include "sim/city/blast_structures.h"
#include "sim/combat/kick.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/destruction/collapse.h"
#include "sim/features/cars.h"
#include "sim/features/farm_live.h"
#include "sim/features/ice.h"
#include "sim/maps/desert.h"
#include "sim/maps/canyon_live.h"
#include "sim/maps/carve.h"
#include "sim/maps/lake.h"
#include "sim/maps/port_live.h"

namespace kor::lance {
namespace {

// Resolves a lance shot at once: fire traces one segment, draws the beam to the point it meets and
// then acts on whatever was struck. The shot's strength is turned into s, from 0 to 1, which sizes
// the effects and decides whether a blast follows and how strong it is. A mech takes the damage
// directly, while other surfaces go through a switch by hit kind and then get the burst. Damage
// credit and the hit list live in the world, so they are set up before the damage and cleared
// after the blast.
constexpr float kRange = 320.0f;
constexpr std::size_t kMaxSegments = 220;
constexpr std::array<float, 5> kSpacing = {3.0f, 2.4f, 1.8f, 1.5f, 1.2f};
constexpr std::array<float, 5> kImpactFactor = {0.4f, 0.55f, 0.75f, 1.0f, 1.0f};
constexpr std::uint8_t kImpactSound = 5;
constexpr std::uint8_t kSplashSound = 10;
constexpr std::uint8_t kBurstSound = 45;

struct Look {
  Vec3 core;
  Vec3 outer;
};

// s2 runs from 0.2 to 1, so the outer colour keeps at least 0.56 of its brightness; the core
// colour does not depend on strength.
Look beam_look(bool flagged, float s2) {
  const float k = 0.55f * s2 + 0.45f;
  if (flagged) return {{10.0f, 9.0f, 14.0f}, Vec3{3.2f, 1.4f, 6.5f} * k};
  return {{7.0f, 9.5f, 12.0f}, Vec3{1.2f, 3.0f, 6.0f} * k};
}

// A glow stretched along the beam over `length`.
void streak(fx::Fx& f, Vec3 colour, Vec3 at, Vec3 u, float length, float size, float life) {
  fx::push_glow(f, fx::flash(colour, 1.0f, at, u, size, life, 1.5f, length));
}

void glow(fx::Fx& f, Vec3 colour, Vec3 at, Vec3 vel, float size, float life) {
  fx::push_glow(f, fx::flash(colour, 1.0f, at, vel, size, life, 1.5f));
}

void draw_beam(World& w, Vec3 m, Vec3 h, Vec3 u, float s, float s2, bool flagged, std::size_t detail) {
  const Look look = beam_look(flagged, s2);
  const float len = length(h - m);
  // A 10 m beam at spacing 3 gives 4 segments of 2.5 m. detail must be below 5, which fire sees
  // to.
  std::size_t n = std::min(static_cast<std::size_t>(std::ceil(len / kSpacing[detail])), kMaxSegments);
  // A hit right at the muzzle has length 0; one segment avoids dividing by zero below.
  if (n == 0) n = 1;
  const float nf = static_cast<float>(n);
  const float g = len / nf;
  const float last = 1.0f - 0.5f / nf;
  for (std::size_t i = 0; i < n; ++i) {
    const float fi = static_cast<float>(i);
    // Streaks are 1.5 segments long and one segment apart, so neighbours overlap by half a
    // segment.
    streak(w.fx, look.core, m + (h - m) * ((fi + 0.5f) / nf) + u * (0.75f * g), u, 1.5f * g, 0.2f * s2 + 0.1f,
           0.12f * s + 0.1f);
    if (i % 2 == 0)
      streak(w.fx, look.outer, m + (h - m) * std::min((fi + 1.0f) / nf, last) + u * (1.5f * g), u, 3.0f * g,
             1.1f * s2 + 0.4f, 0.18f * s + 0.14f);
    if (flagged && i % 3 == 0)
      streak(w.fx, {1.0f, 0.5f, 2.2f}, m + (h - m) * std::min((fi + 1.5f) / nf, last), u, 4.5f * g,
             0.6f * s2 + 0.3f, 0.18f * s + 0.14f);
  }
  fx::start_slot_effect(w.fx, m, {0.55f, 0.75f, 1.0f}, 120.0f + 700.0f * s * s, 0.05f + 0.05f * s,
                        0.1f + 0.15f * s, {0.4f, 0.5f, 1.0f});
}

// Two unit axes across u.
std::array<Vec3, 2> across(Vec3 u) {
  // Crossing u with a nearly parallel axis would leave almost nothing to normalise, so a steep
  // beam uses the x axis instead.
  const Vec3 ref = std::fabs(u.y) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
  const Vec3 a = normalize_or(cross(u, ref), Vec3{1.0f, 0.0f, 0.0f});
  return {a, cross(u, a)};
}

Vec3 ground_normal(const Terrain& t, float x, float z) {
  // Height differences over 1.6 m on both axes, with the same 1.6 as the upward part: ground
  // rising 0.5 per metre along x gives about (-0.45, 0.89, 0).
  return normalize_or(
      Vec3{t.height(x - 0.8f, z) - t.height(x + 0.8f, z), 1.6f, t.height(x, z - 0.8f) - t.height(x, z + 0.8f)},
      Vec3{0.0f, 1.0f, 0.0f});
}

void throw_dirt(World& w, Vec3 h, Vec3 n, int count) {
  const Vec3 colour = fx::look(w.fx, {0.615f, 0.6375f, 0.675f}, {0.525f, 0.435f, 0.3075f},
                               {0.315f, 0.3f, 0.2775f}, {0.27f, 0.2175f, 0.15f});
  for (int i = 0; i < count; ++i) {
    const float speed = fx::range(w.fx, 3.0f, 8.0f);
    const Vec3 jitter{fx::range(w.fx, -1.5f, 1.5f), fx::range(w.fx, 0.5f, 2.5f), fx::range(w.fx, -1.5f, 1.5f)};
    const float size = fx::range(w.fx, 0.1f, 0.24f);
    const float life = fx::range(w.fx, 1.6f, 3.0f);
    fx::Particle c = fx::particle(colour, 1.0f, h, n * speed + jitter, size, 0.0f, 0.0f, life,
                                  {.drag = 0.3f, .gravity = 9.8f}, {0.0f, 1.0f, 0.05f, 0.4f});
    fx::push_billow(w.fx, fx::bouncing(c, 0.3f));
  }
}

void hit_ground(World& w, Vec3 h, Vec3 n, float s, float impact) {
  const float x = h.x, z = h.z;
  if (w.terrain.city) {
    // City ground gets pit effects here in place of a crater, and weak shots get neither: s = 0.5
    // asks for 0.45 x 0.25 + 0.1 = 0.2125.
    if (s > 0.3f) w.pit_effects(x, z, 0.45f * s * s + 0.1f);
  } else if (w.desert) {
    w.terrain.crater(x, z, 1.2f * s + 1.0f, 0.4f * s + 0.15f, 0.12f, -INFINITY, 1,
                     [](float cx, float cz) { return carve::full(cx, cz); }, true);
  } else if (!w.lake) {
    w.terrain.blast_crater(x, z, 1.2f * s + 1.0f, 0.4f * s + 0.12f);
  }
  if (w.sand) w.sand->crater(x, z, 1.1f * s + 0.5f, 0.25f * s + 0.12f);
  if (w.desert) {
    desert::crater(*w.desert, w.terrain, x, z, 1.3f, 0.09f);
    desert::queue_settle(*w.desert, x, z, 3.0f, 1.0f);
    desert::queue_refill(*w.desert, x, z, 1.4f);
    weapons::uncover_wrecks(w, x, z, 1.0f, 4.5f);
  }
  w.fx.scorch.put(x, z, 2.7f * s + 1.3f, 0.45f * s + 0.55f);
  w.terrain.scorch(x, z, 0.4f * s * s + 0.1f);
  terrain::stamp_mark(w.terrain, x, z, 1.2f * s + 0.8f, 200);
  throw_dirt(w, h, n, static_cast<int>(std::ceil((9.0f * s + 3.0f) * impact)));
  if (s > 0.4f) fx::emit_clods(w.fx, h, static_cast<int>(std::floor(8.0f * s + 4.0f)));
}

void hit_water(World& w, Vec3 h, float s) {
  // Runs from 0.6 to 1.5 and sets splash, ripple and sound together.
  const float wv = 0.9f * s + 0.6f;
  fx::emit_splash(w.fx, h.x, h.z, wv);
  w.fx.ripples.put(h.x, h.z, static_cast<float>(w.time), 0.35f * wv + 0.2f);
  w.events.push_back(WorldEvent::sound_amount(kSplashSound, h.x, 0.0f, h.z, std::min(wv, 1.5f)));
}

void hit_body(World& w, const SegmentHit& hit, Vec3 u, float s, float strength) {
  const Vec3 h = hit.point;
  // For a body hit the first two info fields are a collider handle; the next two are the tag and
  // the index passed to its handler.
  const ColliderHandle handle{hit.info0, hit.info1};
  if (const Collider* c = w.physics.try_collider(handle); c && c->parent)
    if (const Body* b = w.physics.try_body(*c->parent); b && b->is_dynamic())
      w.physics.body_mut(*c->parent)->apply_impulse_at_point(u * (5.0f * s + 0.6f), h);
  // Through 32 bits unsigned, a negative value becomes a huge index, which the car bounds check
  // rejects.
  const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(hit.info3));
  switch (static_cast<weapons::BodyTag>(hit.info2)) {
    case weapons::BodyTag::Turbine: weapons::hit_turbine(w, index, h, u, strength); break;
    case weapons::BodyTag::PortObject: port::damage_object(w, static_cast<std::uint32_t>(index), h, u, strength * 0.125f); break;
    case weapons::BodyTag::Car:
      if (index < w.cars.list.size()) cars::damage(w, index, h, u, strength);
      break;
    default: break;
  }
}

// Building hits carry the bits of the face normal in fields that hold handles or ids for other
// kinds, so call this for buildings alone.
Vec3 face_normal(const SegmentHit& hit) {
  return Vec3{std::bit_cast<float>(hit.info0), std::bit_cast<float>(hit.info1), std::bit_cast<float>(hit.info2)};
}

// Needs s above 0.45, since the square root would otherwise get a negative number.
void blast(World& w, const SegmentHit& hit, Vec3 b, float s, bool flagged) {
  const float e = s - 0.45f;
  // s = 1 gives 0.55, or 0.6875 when flagged, and s = 0.7 about 0.17, so the blast starts from
  // nothing at the threshold and grows faster than s.
  float bs = e * std::sqrt(e / 0.55f);
  if (flagged) bs *= 1.25f;
  const float r = 6.0f * bs + 4.0f;
  w.physics.blast_impulse(b, bs, r, port::object_list(w));
  cars::blast(w, b, bs);
  port::impact(w, b, bs);
  farm::blast(w, b, bs);
  canyon::blast_rocks(w, b, bs);
  collapse::blast_building(w, b, bs);
  if (hit.is(HitKind::Building)) weapons::blast_city(w, b, bs, BodyContact{hit.point, face_normal(hit)});
  air::add_blast_source(w.air, b.x, b.z, bs);
  for (const std::uint32_t i : trees::collect_near(w.trees, trees::grid_query(b.x, b.z, r))) {
    const TreeRecord& t = w.trees.trees[i];
    const float dx = t.x - b.x, dz = t.z - b.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // The hit fades linearly, 0.04 at half the radius and nothing from r outwards; r is at least
    // 4, so the division holds.
    if (d < r) trees::hit(w.trees, i, dx, dz, (1.0f - d / r) * 0.08f);
  }
  w.events.push_back(WorldEvent::blast(b.x, b.y, b.z, bs));
}

void burst(World& w, Vec3 b, float s, float impact) {
  glow(w.fx, {12.0f, 13.0f, 16.0f}, b, Vec3{0.0f}, 1.5f + 5.5f * s, 0.1f);
  glow(w.fx, {16.0f, 10.0f, 6.0f}, b, Vec3{0.0f}, 0.8f + 3.0f * s, 0.16f);
  fx::start_slot_effect(w.fx, b, {0.65f, 0.75f, 1.0f}, 200.0f + 1800.0f * s * s, 0.06f + 0.08f * s,
                        0.15f + 0.35f * s, {0.45f, 0.5f, 1.0f});
  const int fragments = static_cast<int>(std::ceil((9.0f * s + 3.0f) * impact));
  for (int i = 0; i < fragments; ++i) {
    const Vec3 v{fx::range(w.fx, -6.0f, 6.0f), fx::range(w.fx, 2.0f, 9.0f), fx::range(w.fx, -6.0f, 6.0f)};
    fx::Particle p = fx::particle({9.0f, 5.0f, 2.0f}, 1.0f, b, v, fx::range(w.fx, 0.08f, 0.16f), 0.0f, 0.0f,
                                  fx::range(w.fx, 0.5f, 1.1f), {.drag = 0.2f, .gravity = 9.8f}, fx::glow_fade(1.5f));
    fx::push_glow(w.fx, fx::bouncing(p, 0.3f));
  }
  fx::emit_sparks(w.fx, b, static_cast<int>(std::ceil((30.0f * s + 8.0f) * impact)), 1.4f * s + 0.9f);
  fx::add_smoke_source(w.fx, b, 1.6f * s + 0.8f, 0.6f, 5.0f, 0.04f);
}

}  // namespace

void fire(World& w, const action::Lance& shot) {
  const bool flagged = shot.full != 0;
  const Vec3 m = shot.muzzle, u = shot.dir;
  // Asked once before any damage, so that the shot and its hit are counted under the same answer.
  const bool counts = kick::shot_counts(w, shot.shooter);
  if (counts) ++w.shots_fired;
  // Strength 9 gives 0 and 80 gives 1; the root lifts the middle, so 26.75, a quarter of the way,
  // gives 0.5.
  const float s = std::sqrt(std::clamp((shot.strength - 9.0f) / 71.0f, 0.0f, 1.0f));
  const float s2 = std::max(s, 0.2f);
  const std::size_t detail = std::min<std::size_t>(w.detail, 4);

  const SegmentHit hit = w.trace_segment(m, m + u * kRange, shot.shooter);
  const Vec3 h = hit.hit() ? hit.point : m + u * kRange;
  draw_beam(w, m, h, u, s, s2, flagged, detail);
  // A miss still shows its beam and can count as a shot, but touches no damage state.
  if (!hit.hit()) return;

  const Look look = beam_look(flagged, s2);
  glow(w.fx, look.core, h - u * 0.3f, Vec3{0.0f}, 2.0f * s2 + 0.6f, 0.1f);
  fx::start_slot_effect(w.fx, h - u * 0.5f, {0.6f, 0.8f, 1.0f}, 150.0f + 900.0f * s * s, 0.05f + 0.06f * s,
                        0.12f + 0.2f * s, {0.45f, 0.55f, 1.0f});
  if (flagged) {
    const std::array<Vec3, 2> ax = across(u);
    for (int i = 0; i < 10; ++i) {
      const float a = kTau * static_cast<float>(i) / 10.0f;
      const Vec3 out = ax[0] * math::cos(a) + ax[1] * math::sin(a);
      glow(w.fx, {6.0f, 4.0f, 12.0f}, h, out * 9.0f, 0.5f, 0.25f);
    }
  }

  w.damage_source = DamageSource{1, shot.shooter};
  // Emptied first so that entries found at the end come from this shot; however many there are, it
  // counts as one hit.
  w.shot_hits.clear();
  if (hit.is(HitKind::Mech)) {
    // The full shot goes through a heavy's front shield.
    w.shield_pierce = flagged ? 1 : 0;
    w.damage_mech(hit.info1, hit.part, u, shot.strength, false, true);
    // Cleared at once, so the piercing does not carry over to later damage.
    w.shield_pierce = 0;
    fx::emit_impact(w.fx, h, u);
    fx::emit_sparks(w.fx, h, static_cast<int>(std::floor(20.0f * s2 + 6.0f)), s2 + 1.0f);
    w.events.push_back(WorldEvent::sound(kImpactSound, h.x, h.y, h.z, 1));
  } else {
    const float impact = kImpactFactor[detail];
    // Default for kinds without a surface normal of their own: straight back along the beam.
    Vec3 n = -u;
    if (hit.is(HitKind::Ground) || hit.is(HitKind::Water)) n = ground_normal(w.terrain, h.x, h.z);
    if (hit.is(HitKind::Building)) n = face_normal(hit);
    const bool on_ice = w.lake && lake::is_ice(h.x, h.z);
    switch (static_cast<HitKind>(hit.kind)) {
      case HitKind::Building: port::blast_structures(w, h, n, 6.0f * s + 1.0f + (flagged ? 1.5f : 0.0f)); break;
      case HitKind::Platform: weapons::hit_rock(w, hit.info1, h, u, shot.strength); break;
      case HitKind::Body: hit_body(w, hit, u, s, shot.strength); break;
      case HitKind::Car:
        if (hit.info1 < w.cars.list.size()) cars::damage(w, hit.info1, h, u, shot.strength);
        break;
      case HitKind::Ground:
      case HitKind::Water:
        // Ice is asked first because it can answer for either hit kind and replaces both the
        // crater and the splash.
        if (on_ice) {
          ice::shatter_at(w, h.x, h.z);
          if (s > 0.5f) ice::crack(w, h.x, h.z, 1.1f * s * s);
        } else if (hit.is(HitKind::Ground)) {
          hit_ground(w, h, n, s, impact);
        } else {
          hit_water(w, h, s);
        }
        break;
      default: break;
    }
    const Vec3 b = h + n * 0.3f;
    // Strength must exceed about 23.4 for a blast: 9 + 71 x 0.45 x 0.45.
    if (s > 0.45f) blast(w, hit, b, s, flagged);
    w.events.push_back(WorldEvent::noise(h.x, h.z, 40.0f + 120.0f * s));
    burst(w, b, s, impact);
    w.events.push_back(WorldEvent::sound_amount(kBurstSound, b.x, b.y, b.z, s, shot.full));
  }
  // Reset after the blast, whose damage still belongs to this shooter.
  w.damage_source = DamageSource{};
  if (!w.shot_hits.empty() && counts) ++w.shot_hit_counts[0];
  w.shot_hits.clear();
}

}  // namespace kor::lance
