// The kick strike: the foot that reached its target deals the blow at once, shoves
// and may knock the target down, and throws sparks, debris and dust.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "sim/combat/kick.h"
#include "sim/core/world.h"
#include "sim/destruction/debris.h"

namespace kor::kick {
namespace {

// Lands a kick whose foot has reached its target: checks that the blow still connects, deals
// damage, then shoves a survivor, tries to fell it and throws the effects. Strength, stun and tilt
// come from a table by target kind and are scaled before they reach shove and apply. Damage comes
// before the shove because a dead target gets neither shove nor fall. Mechs are held by index and
// fetched afresh after the damage calls.
struct Blow {
  float strength, stun, tilt;
};
// By the target's kind; the player counts as a standard mech.
constexpr std::array<Blow, kBotKindCount> kBlows = {{
    {9.0f, 0.9f, 0.24f},
    {13.0f, 1.1f, 0.3f},
    {10.0f, 1.0f, 0.26f},
    {2.5f, 0.3f, 0.05f},
    {0.0f, 0.0f, 0.0f},
    {12.0f, 1.2f, 0.4f},
}};
constexpr float kKickDamage = 48.0f;
// The strike still lands this much beyond the targeting reach.
constexpr float kStrikeSlack = 1.5f;

std::optional<std::size_t> living(const World& w, std::int32_t id) {
  for (std::size_t i = 0; i < w.mechs.size(); ++i)
    if (w.mechs[i].id == id && w.mechs[i].alive) return i;
  return std::nullopt;
}

}  // namespace

void strike(World& w, const action::Kick& a) {
  const std::optional<std::size_t> ki = living(w, a.kicker);
  const std::optional<std::size_t> ti = living(w, a.target);
  if (!ki || !ti) return;
  const Vec3 p = a.foot;
  Vec3 dir = a.dir;
  {
    const Mech& k = w.mechs[*ki];
    const Mech& t = w.mechs[*ti];
    const float dx = t.pos.x - k.pos.x, dz = t.pos.z - k.pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > kReachPerSize * k.size + kReachPerSize * t.size + kReachSlack + kStrikeSlack) return;
    // A target beside, behind or exactly at the kicker's spot gives no positive product and is
    // missed.
    if (dx * dir.x + dz * dir.z <= 0.0f || std::fabs(t.pos.y - k.pos.y) > 5.8f) return;
    const float inv = 1.0f / d;
    const Vec3 u = inv > 0.0f && std::isfinite(inv) ? Vec3{dx * inv, 0.0f, dz * inv} : Vec3{0.0f};
    // Bends the blow halfway towards the target: a line of (1, 0, 0) and a kick along (0.6, 0,
    // 0.8) give about (0.89, 0, 0.45).
    dir = normalize_or(u + dir, dir);
  }
  const Mech& target0 = w.mechs[*ti];
  const bool heavy = target0.kind == BotKind::Heavy;
  const Vec3 q = target0.part_to_world(0, Vec3{0.0f, -0.2f, 0.0f});
  const Vec3 r = q - dir * (0.45f * 2.4f * target0.size);
  // Contact point for the effects: 60% the near side of the hull, 40% the foot, and never lower
  // than the foot.
  const Vec3 e{0.6f * r.x + 0.4f * p.x, std::max(0.6f * r.y + 0.4f * p.y, p.y), 0.6f * r.z + 0.4f * p.z};
  const bool by_player = *ki == 0;
  if (by_player)
    w.events.push_back(WorldEvent::highlight(highlight::kKick)
                           .put_u8(5, static_cast<std::uint8_t>(target0.kind))
                           .put_u8(6, heavy ? 1 : 0)
                           .put_point(8, e.x, e.y, e.z)
                           .put_i32(20, target0.id));

  // Kills of the blow and of the stamp count as kick kills.
  w.damage_source = DamageSource{1, a.kicker};
  w.dash_hit = 1;
  w.damage_mech(*ti, part_tag::kHull, dir, kKickDamage, false, true);
  // The search starts at index 1 and skips the target, so the player is not crushed and the target
  // is not hit twice.
  if (w.mechs[*ti].kind == BotKind::Tether) {
    // Stamping on a knot of tethers crushes every one under the foot.
    for (std::size_t j : tethers_near(w, *ti, p.x, p.z, 1, w.mechs.size()))
      w.damage_mech(j, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, kKickDamage, false, true);
  }
  // Both marks have to cover the stamp as well and end here, before later damage could be credited
  // to this kick.
  w.dash_hit = 0;
  w.damage_source = DamageSource{};

  Mech& target = w.mechs[*ti];
  const bool survived = target.alive;
  if (survived) {
    Blow b = kBlows[static_cast<std::size_t>(target.kind)];
    const Legs legs = w.mechs[*ki].legs;
    if (legs == Legs::Stompers) b.strength *= 2.0f;
    // The 2.5 row, doubled and raised by a quarter, reaches 6.25, still under the 6.5 a knock-down
    // needs; the 9 row starts above it and can reach 22.5.
    if (!heavy && target.hull < 0.4f * target.hull_max) {
      b.strength *= 1.25f;
      b.stun *= 1.6f;
      b.tilt *= 1.7f;
    }
    target.shove(dir, b.strength, b.stun, b.tilt);
    if (target.role) {
      target.role->crouch = 0.0f;
      target.role->leap = 0.0f;
      target.role->stomp_cooldown = std::max(target.role->stomp_cooldown, 1.5f);
    }
    apply(w, *ti, dir, b.strength);
  }
  const BotKind kind = w.mechs[*ti].kind;
  const float recoil = kind == BotKind::Heavy ? 3.0f : kind == BotKind::Tether ? 0.3f : 1.2f;
  w.mechs[*ki].push(-dir * recoil);

  fx::emit_sparks(w.fx, e, heavy ? 34 : 24, 1.5f);
  fx::push_glow(w.fx, fx::flash({9.0f, 7.0f, 4.0f}, 1.0f, e, Vec3{0.0f}, heavy ? 2.0f : 2.8f, 0.12f, 1.5f));
  for (int i = 0; i < (heavy ? 2 : 5); ++i) {
    // The four draws come from the world's own generator, so their number and order shape what
    // later code draws. At 0.5 each a piece flies 6 forward, 4 up and 0 sideways.
    const float f = 3.0f + 6.0f * w.rng.next_f32();
    const float up = 2.0f + 4.0f * w.rng.next_f32();
    const float side = 6.0f * w.rng.next_f32() - 3.0f;
    const float size = 0.22f + 0.23f * w.rng.next_f32();
    const Vec3 vel = dir * f + Vec3{0.0f, up, 0.0f} + Vec3{-dir.z, 0.0f, dir.x} * side;
    bodies::spawn_debris(w.debris_pools[bodies::kRods], w.rng, e, vel, size, 20.0f, 1);
  }
  const Mech& after = w.mechs[*ti];
  const Vec3 base = after.pos - dir * (after.size * 2.4f * 0.6f);
  const float k = heavy ? 2.5f : 7.0f;
  for (int j = 0; j < 12; ++j) {
    // Fans the dust from -1.2 rad to +1.0 rad around the blow in steps of 0.2; the puff at j = 6
    // goes straight ahead.
    const float ang = (static_cast<float>(j) / 12.0f - 0.5f) * 2.4f;
    const float c = math::cos(ang), s = math::sin(ang);
    const float rx = c * dir.x - s * dir.z, rz = s * dir.x + c * dir.z;
    const float x = base.x + 0.8f * rx, z = base.z + 0.8f * rz;
    fx::emit_ground_dust(w.fx, w.terrain.height(x, z), x, z, 1.5f, 0.5f, k * (rx + dir.x), k * (rz + dir.z));
  }
  if (!heavy) {
    const Vec3 at{after.pos.x, w.terrain.height(after.pos.x, after.pos.z), after.pos.z};
    fx::emit_clods(w.fx, at, 4);
  }
  w.events.push_back(WorldEvent::sound(17, e.x, e.y, e.z, heavy ? 1 : 0));
  w.events.push_back(WorldEvent::impact(e.x, e.y, e.z, heavy ? 0.16f : 0.3f, 30.0f));
  w.events.push_back(WorldEvent::noise(e.x, e.z, 50.0f));
  if (by_player) {
    if (heavy) {
      w.events.push_back(WorldEvent::shake(0.06f));
      w.time_scale = std::min(w.time_scale, 0.3);
      w.slowmo_request = std::min(w.slowmo_request, 0.75);
    } else {
      w.events.push_back(WorldEvent::shake(0.12f));
      // min lets a stronger slowdown already asked for stand; a kill slows time more than a blow
      // survived.
      w.time_scale = std::min(w.time_scale, survived ? 0.04 : 0.02);
      w.slowmo_request = std::min(w.slowmo_request, survived ? 0.45 : 0.3);
    }
  }
}

}  // namespace kor::kick
