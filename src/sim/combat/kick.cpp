// Kick targeting, knock-downs and the actions of the tick: rounds, rockets and
// the player's shells.
#include "sim/combat/kick.h"

#include <algorithm>
#include <cmath>

#include "sim/combat/lob.h"
#include "sim/combat/weapons.h"
#include "sim/common/take.h"
#include "sim/core/world.h"
#include "sim/destruction/fall.h"

namespace kor::kick {
namespace {

// Picks whom a kick can reach, knocks mechs down and turns the tick's gathered actions into
// projectiles, shells, kick strikes and lance beams. find_target runs one geometric filter over an
// index range and keeps the nearest, while update hands an action to the handler for its type. The
// handlers share the world's shot counters, which give the player's counted rounds and rockets
// their serials, and its lists of projectiles, lobs, falls and events. The player is the mech at
// index 0, so the mech list must not be empty when a shot is tested for counting.
bool candidate(const Mech& a, const Mech& b, float s, float c, float& d) {
  if (!b.alive || b.kind == BotKind::Spotter) return false;
  // The side test also keeps the attacker from finding itself, as no index is skipped for it.
  if (b.side == a.side || b.sink_time > 0.0f || b.fall != MechFall::Standing) return false;
  const float dx = b.pos.x - a.pos.x, dz = b.pos.z - a.pos.z;
  d = std::sqrt(dx * dx + dz * dz);
  // Two mechs of size 1 reach 2.4 + 2.4 + 2.3 = 7.1 m. The negated test also turns away a NaN
  // distance.
  if (!(d < kReachPerSize * a.size + kReachPerSize * b.size + kReachSlack)) return false;
  // Within 1.2 rad either side of the facing.
  if (!(dx * s + dz * c > 0.3623577f * d)) return false;
  return std::fabs(b.pos.y - a.pos.y) < 4.3f;
}

constexpr float kRoundLife = 1.6f;
constexpr float kRocketLife = 4.0f;
constexpr float kRocketDamage = 55.0f;
constexpr float kRocketSpeed = 26.0f;

void fire_round(World& w, const action::Round& a) {
  std::int32_t serial = 0;
  if (shot_counts(w, a.shooter)) {
    ++w.shots_fired;
    // Rounds raise one counter and rockets the other, so their sum rises by one with either: after
    // 3 and 2 a round gets 6 and the next rocket 7. Uncounted shots keep serial 0.
    serial = static_cast<std::int32_t>(w.shots_fired + w.shot_base);
  }
  Projectile p;
  p.pos = a.muzzle;
  p.vel = a.velocity;
  p.shooter = a.shooter;
  p.life = kRoundLife;
  p.damage = a.damage;
  p.serial = serial;
  weapons::spawn_projectile(w, p);
}

void fire_rocket(World& w, const action::Rocket& a) {
  // Added to the aim's height before it is scaled to length, so a level unit aim climbs about 42
  // degrees when lofted and about 7 otherwise.
  const float lift = a.lofted != 0 ? 0.9f : 0.12f;
  Vec3 inherited{0.0f};
  const auto shooter = std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == a.shooter; });
  if (shooter != w.mechs.end()) inherited = shooter->vel;
  const float u = w.rng.next_f32();
  std::int32_t serial = 0;
  if (shot_counts(w, a.shooter)) {
    ++w.shot_base;
    serial = static_cast<std::int32_t>(w.shot_base + w.shots_fired);
  }
  const Vec3 lifted{a.aim_dir.x, a.aim_dir.y + lift, a.aim_dir.z};
  Projectile p;
  p.pos = a.launch;
  p.vel = lifted / length(lifted) * kRocketSpeed + inherited;
  p.shooter = a.shooter;
  p.life = kRocketLife;
  p.damage = kRocketDamage;
  p.target = a.target;
  p.phase = 10.0f * u;
  p.serial = serial;
  p.explosive = 1;
  p.lofted = a.lofted;
  weapons::spawn_projectile(w, p);
}

void launch_shell(World& w, const action::Shell& a) {
  if (shot_counts(w, a.shooter)) ++w.shots_fired;
  const roles::LobPlan plan = roles::lob_target(w, a.shooter, a.muzzle, a.target);
  ++w.next_id;
  const LobArc arc = lob_arc(a.muzzle, plan.landing, plan.flight_time, plan.apex);
  Lob l;
  // With next_id raised from 4 to 5 this gives 655 with the top bit set, 0x8000028F.
  l.id = (w.next_id * 131u) | 0x80000000u;
  l.shooter = a.shooter;
  l.pos = a.muzzle;
  l.vel = arc.vel;
  l.gravity = arc.gravity;
  l.landing = plan.landing;
  l.flight_time = plan.flight_time;
  l.launched = static_cast<float>(w.time);
  // lob_stage gives such shells no incoming warning, and their burst is booked on the shooter
  // instead of being judged as a dodge.
  l.from_player = 1;
  w.lobs.push_back(l);
}

}  // namespace

bool shot_counts(const World& w, std::int32_t shooter) {
  return shooter == w.mechs.front().id && weapons::counting_phase(w);
}

std::optional<Target> find_target(const World& w, const Mech& attacker, float sin_facing, float cos_facing,
                                  std::size_t first, std::size_t end) {
  std::optional<Target> best;
  for (std::size_t i = first; i < end && i < w.mechs.size(); ++i) {
    float d = 0.0f;
    if (!candidate(attacker, w.mechs[i], sin_facing, cos_facing, d)) continue;
    if (!best || d < best->distance) best = Target{i, d};
  }
  return best;
}

std::optional<Target> player_target(const World& w) {
  const Mech& p = w.player();
  // The negated comparisons treat a NaN part health like a lost part. Kick phase and cooldown are
  // left to player_ready.
  if (!p.alive || !(p.part_health[2] > 0.0f) || !(p.part_health[3] > 0.0f) || p.hop || p.sink_time > 0.0f ||
      p.fall != MechFall::Standing || w.player_control != 1)
    return std::nullopt;
  return find_target(w, p, math::sin(p.heading), math::cos(p.heading), 1, w.mechs.size());
}

bool apply(World& w, std::size_t index, Vec3 push, float strength) {
  if (!(strength >= kKnockDownStrength)) return false;
  Mech& m = w.mechs[index];
  // knock_down changes the mech, so the strength test has to come first; once it succeeds the fall
  // below must be built.
  if (!m.knock_down(push.x, push.z)) return false;
  const auto cached = std::find_if(w.mech_proxies.begin(), w.mech_proxies.end(),
                                   [&](const wreck::MechPieceSet& s) { return s.mech_id == m.id; });
  // Pieces already held for this mech are taken over; otherwise a set is built from the templates
  // of its kind.
  wreck::MechPieceSet parts =
      cached != w.mech_proxies.end()
          ? take_swapped(w.mech_proxies, static_cast<std::size_t>(cached - w.mech_proxies.begin()))
          : wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics);
  w.falls.push_back(fall::fall_body(std::move(parts), m, w.physics, m.fall_dir, strength));
  ++w.knockdowns[index == 0 ? 0 : 1];
  const Vec3 b = m.body_point();
  w.events.push_back(WorldEvent::highlight(highlight::kKnockedDown)
                         .put_u8(5, static_cast<std::uint8_t>(m.kind))
                         .put_u8(6, index == 0 ? 1 : 0)
                         .put_point(8, b.x, b.y, b.z)
                         .put_i32(20, m.id));
  if (index == 0) w.events.push_back(WorldEvent::notice(notice::kPlayerKicked));
  return true;
}

bool apply_strong(World& w, std::size_t index, Vec3 push, float strength) {
  return apply(w, index, push, std::max(kKnockDownStrength, strength));  // NaN too becomes the least
}

bool player_ready(const World& w) {
  const Mech& p = w.player();
  return p.alive && p.kick_phase == 2 && p.kick_cooldown <= 0.0f && p.dodge_burn <= 0.0f && p.stun_timer <= 0.0f &&
         p.part_health[2] > 0.0f && p.part_health[3] > 0.0f && p.fall == MechFall::Standing;
}

std::vector<std::size_t> tethers_near(const World& w, std::size_t skip, float x, float z, std::size_t first,
                                      std::size_t end) {
  // Indices are collected before the caller deals damage, so the search is finished when the first
  // tether is hit.
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < end && i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (i == skip || !m.alive || m.kind != BotKind::Tether) continue;
    if (std::hypot(m.pos.x - x, m.pos.z - z) < 1.8f) out.push_back(i);
  }
  return out;
}

void update(World& w, const MechAction& a) {
  if (const auto* r = std::get_if<action::Round>(&a)) fire_round(w, *r);
  else if (const auto* k = std::get_if<action::Rocket>(&a)) fire_rocket(w, *k);
  else if (const auto* s = std::get_if<action::Kick>(&a)) strike(w, *s);
  else if (const auto* l = std::get_if<action::Shell>(&a)) launch_shell(w, *l);
  else if (const auto* b = std::get_if<action::Lance>(&a)) lance::fire(w, *b);
}

}  // namespace kor::kick
