// After the physics step: impacts of wreck pieces turn into sounds, dust and sparks;
// each piece's record follows its body, floats in water and smokes while it burns.
#include <algorithm>
#include <cmath>

#include "sim/fx/fx.h"
#include "sim/terrain/terrain.h"
#include "sim/destruction/wreck.h"

namespace kor::physics {

namespace {

// Runs after the physics step and turns contacts into sounds, dust and sparks, then brings each
// piece's record up to date with its body. The contacts must come first: impact compares the
// body's new velocity with the one stored at the previous call, and the second loop overwrites
// that. Splashes are returned to the caller, while sounds and effects go straight to their sinks.
constexpr std::uint32_t kNoOwner = 0xffffffffu;
constexpr std::uint8_t kImpactSound = 6;

struct Side {
  std::uint32_t kind, tag, other_kind;
  Vec3 point;
};

void impact(wreck::WreckPiece& p, const Side& s, float impulse, const Physics& physics, const Terrain& terrain,
            fx::Fx& fx, std::vector<WorldEvent>& events) {
  // One impact silences the piece for 0.25, so a contact with many points doesn't sound many
  // times.
  if (p.impact_cooldown > 0.0f) return;
  const Body& b = physics.body(p.body);
  const Vec3 r = s.point - b.world_com();
  // The change is taken at the contact point, spin included, so a piece that lands on a corner and
  // starts turning registers too.
  const float change = length((b.linvel + cross(b.angvel, r)) - (p.vel + cross(p.ang_vel, r)));
  const float per_mass = impulse / p.mass;
  // The smaller value wins, so a resting piece under steady load stays quiet because its velocity
  // hardly changes. With a change of 4, an impulse of 30 and a mass of 10 the jolt is 3. A NaN
  // change falls back to the impulse alone.
  const float jolt = std::isnan(change) ? per_mass : std::min(change, per_mass);
  if (!(jolt > 2.5f)) return;
  p.impact_cooldown = 0.25f;
  const float loud = std::clamp((jolt - 2.5f) / 6.0f, 0.3f, 1.0f);
  // Mass 1 gives 0 and mass 14 gives 1; the root lifts the light end, so 4.25 already gives 0.5.
  const float weight = std::sqrt(std::clamp((p.mass - 1.0f) / 13.0f, 0.0f, 1.0f));
  const std::uint8_t flag = s.other_kind != 0 ? 1 : 0;
  events.push_back(WorldEvent::sound(kImpactSound, s.point.x, s.point.y, s.point.z, flag)
                       .put_f32(16, loud)
                       .put_f32(20, weight));
  if (s.other_kind == 0)
    fx::emit_ground_dust(fx, terrain.height(s.point.x, s.point.z), s.point.x, s.point.z, 0.15f * p.mass + 1.2f,
                         0.5f, 0.0f, 0.0f);
  if (fx.rng.next_f32() < 0.5f) fx::emit_sparks(fx, s.point, 6, 1.0f);
}

}  // namespace

std::vector<Splash> process_contacts(std::vector<wreck::WreckPiece>& pieces, float dt, Physics& physics,
                                     const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events) {
  for (const ContactRecord& c : physics.contacts) {
    // Both sides are tried, so two wreck pieces that collide each get their own impact.
    const std::array<Side, 2> sides = {Side{c.kind1, c.tag1, c.kind2, c.point},
                                       Side{c.kind2, c.tag2, c.kind1, c.point}};
    for (const Side& s : sides) {
      if (s.kind == kNoOwner) break;
      if (s.kind != wreck::kWreckPieceKind) continue;
      if (const std::optional<std::size_t> i = bodies::piece_index(pieces, static_cast<std::int32_t>(s.tag)))
        impact(pieces[*i], s, c.impulse, physics, terrain, fx, events);
    }
  }

  std::vector<Splash> splashes;
  // Exponential decay makes the cooling independent of the step length; heat falls to about 37% in
  // 2.4.
  const float cool = math::exp(-dt / 2.4f);
  for (wreck::WreckPiece& p : pieces) {
    const Body& b = physics.body(p.body);
    p.rot = b.pose.rotation;
    p.pos = b.pose.translation;
    p.impact_cooldown -= dt;
    p.strike_cooldown -= dt;
    p.landing_timer -= dt;
    if (p.fire_point) p.fire_age += dt;
    p.heat *= cool;
    p.prev_vel = p.vel;
    p.vel = b.linvel;
    p.ang_vel = b.angvel;
    if (const std::optional<float> entry = physics.buoyancy(p.body, p.radius, p.density, terrain, p.in_water))
      splashes.push_back(Splash{p.pos, *entry});
    if (!(p.burn > 0.0f)) continue;
    p.burn -= dt;
    p.smoke_timer -= dt;
    if (p.smoke_timer > 0.0f) continue;
    // The timer restarts before the water check, so a piece under water keeps burning down without
    // smoke.
    p.smoke_timer = 0.09f + 0.08f * fx.rng.next_f32();
    const Vec3 com = physics.body(p.body).world_com();
    const float u1 = fx.rng.next_f32();
    const float u2 = fx.rng.next_f32();
    const Vec3 puff = com + Vec3{1.6f * u1 - 0.8f, 0.4f * p.radius, 1.6f * u2 - 0.8f};
    if (p.in_water) continue;
    // Smoke fades over the last 25 of the burn. At 5 left i is 0.2, which gives 1.4 for the third
    // argument, 0 for the fourth, and an ember chance of 6%.
    const float i = std::clamp(p.burn / 25.0f, 0.0f, 1.0f);
    fx::emit_smoke(fx, puff, i + 1.2f, i > 0.3f ? 0.35f * i : 0.0f);
    if (fx.rng.next_f32() < 0.3f * i) fx::emit_ember(fx, com + Vec3{0.0f, 0.5f, 0.0f});
  }
  return splashes;
}

}  // namespace kor::physics
