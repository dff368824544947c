// What a shot does where it ends: the muzzle test of a new shot, the dodge credit of
// an enemy rocket, and the effects of a hit by the kind of thing struck.
#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/city/blast_structures.h"
#include "sim/features/cars.h"
#include "sim/maps/desert.h"
#include "sim/features/farm_live.h"
#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/maps/port_live.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor::weapons {
namespace {

constexpr std::uint8_t kImpactSound = 5;  // variant 0 soft, 1 hard
constexpr std::uint8_t kSplashSound = 10;

// Bits thrown off a struck surface, falling under gravity.
struct Bits {
  Vec3 colour{0.0f};
  // Both ends of a range go to fx::range in fling; the speed multiplies the direction passed in,
  // so a zero direction leaves only the random jitter.
  float speed_lo = 0.0f, speed_hi = 0.0f;  // along the outward direction
  float life_lo = 0.0f, life_hi = 0.0f;
  float size_lo = 0.0f, size_hi = 0.0f;
};
constexpr Bits kWood{{0.42f, 0.3f, 0.17f}, 2.0f, 5.0f, 0.8f, 1.4f, 0.06f, 0.14f};
constexpr Bits kDebris{{0.36f, 0.35f, 0.34f}, 1.5f, 4.5f, 0.7f, 1.2f, 0.07f, 0.15f};
constexpr Bits kTurbineDebris{{0.58f, 0.59f, 0.6f}, 0.0f, 1.0f, 1.2f, 1.8f, 0.1f, 0.2f};
// Black is a placeholder: hit_ground copies this record and sets the colour from the current look
// before flinging it.
constexpr Bits kDirt{{0.0f, 0.0f, 0.0f}, 3.0f, 7.0f, 1.8f, 3.2f, 0.1f, 0.22f};

constexpr Vec3 kFlashColour{8.0f, 5.0f, 2.5f};

// Each random value gets its own named local because C++ leaves the evaluation order of function
// arguments open; drawing inside the call could change which number feeds which value.
void fling(fx::Fx& f, const Bits& b, Vec3 p, Vec3 out, int count) {
  for (int i = 0; i < count; ++i) {
    const float speed = fx::range(f, b.speed_lo, b.speed_hi);
    const float jx = fx::range(f, -1.2f, 1.2f);
    const float jy = fx::range(f, 0.5f, 2.5f);
    const float jz = fx::range(f, -1.2f, 1.2f);
    const float size = fx::range(f, b.size_lo, b.size_hi);
    const float life = fx::range(f, b.life_lo, b.life_hi);
    fx::Particle c = fx::particle(b.colour, 1.0f, p, out * speed + Vec3{jx, jy, jz}, size, 0.0f, 0.0f, life,
                                  {.drag = 0.3f, .gravity = 9.8f}, {0.0f, 1.0f, 0.05f, 0.4f});
    fx::push_billow(f, fx::bouncing(c, 0.3f));
  }
}

void flash(fx::Fx& f, Vec3 p, Vec3 colour, float size) {
  fx::push_glow(f, fx::flash(colour, 1.0f, p, Vec3{0.0f}, size, 0.06f, 2.0f));
}

// A building hit carries the struck face's normal in its three words.
Vec3 face_normal(const SegmentHit& hit) {
  // The words hold raw float bits, so a numeric cast would give nonsense. Call this only for a
  // Building hit; other kinds use the same words for indices or handles.
  return {std::bit_cast<float>(hit.info0), std::bit_cast<float>(hit.info1), std::bit_cast<float>(hit.info2)};
}

void soft_impact(World& w, Vec3 p) { w.events.push_back(WorldEvent::sound(kImpactSound, p.x, p.y, p.z, 0)); }

void hard_impact(World& w, Vec3 p, Vec3 dir) {
  fx::emit_impact(w.fx, p, dir);
  w.events.push_back(WorldEvent::sound(kImpactSound, p.x, p.y, p.z, 1));
}

void hit_tree(World& w, std::size_t index, Vec3 p, Vec3 dir, float damage) {
  // A bad index stops here, before effects or damage, because the list is indexed directly below.
  if (index >= w.trees.trees.size()) panic("weapons: a trace named a tree beyond the tree list");
  fling(w.fx, kWood, p, -dir, 6);
  for (int i = 0; i < 5; ++i) fx::emit_flutter_random(w.fx, p);
  soft_impact(w, p);
  trees::hit(w.trees, index, dir.x, dir.z, 0.03f);
  TreeRecord& t = w.trees.trees[index];
  t.health -= damage;
  // Reaching exactly zero fells the tree: health 0.5 less damage 0.5 gives 0, which passes this
  // test.
  if (t.health <= 0.0f)
    trees::smash(w.trees, index, p.y, dir.x, dir.z, Felling::hinge(0.1f), w.physics, w.fx, w.events);
  w.events.push_back(WorldEvent::noise(p.x, p.z, 25.0f));
}

void hit_body(World& w, const SegmentHit& hit, float damage) {
  const Vec3 p = hit.point, dir = hit.dir;
  const ColliderHandle handle{hit.info0, hit.info1};
  // The collider, its parent body and the body's dynamic state are each checked before the push,
  // so a handle that no longer resolves is skipped. The impulse is a fixed 0.6 along the shot,
  // whatever the damage.
  if (const Collider* c = w.physics.try_collider(handle); c && c->parent)
    if (const Body* b = w.physics.try_body(*c->parent); b && b->is_dynamic())
      w.physics.body_mut(*c->parent)->apply_impulse_at_point(dir * 0.6f, p);
  const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(hit.info3));
  // Tree pieces and building debris return with a soft sound; the other tags, unknown ones
  // included, break out to the hard impact at the end.
  switch (static_cast<BodyTag>(hit.info2)) {
    case BodyTag::TreePiece:
      fling(w.fx, kWood, p, -dir, 5);
      soft_impact(w, p);
      return;
    case BodyTag::BuildingDebris:
      fling(w.fx, kDebris, p, -dir, 3);
      soft_impact(w, p);
      return;
    case BodyTag::Car:
      if (index < w.cars.list.size()) cars::damage(w, index, p, dir, damage);
      break;
    case BodyTag::PortObject:
      // Port objects take an eighth of the damage: 1.6 becomes 0.2.
      port::damage_object(w, index, p, dir, damage * 0.125f);
      break;
    case BodyTag::Turbine:
      hit_turbine(w, index, p, dir, damage);
      break;
    default:
      break;
  }
  hard_impact(w, p, dir);
}

// On open lake ice a shot glances off or breaks the ice; true when it ended there.
bool hit_ice(World& w, const SegmentHit& hit, float damage) {
  const Vec3 p = hit.point;
  // Returning false leaves the hit to the caller, which then plays the ordinary ground or water
  // effects.
  if (!w.lake || !lake::is_ice(p.x, p.z)) return false;
  // Below 1.2 the ice holds and only shards fly, yet the result is still true, so no crater or
  // splash follows. Damage of exactly 1.2 breaks the ice.
  if (damage < 1.2f) {
    fx::emit_ice_shards(w.fx, {p.x, 0.0f, p.z}, 3, 0.5f);
    return true;
  }
  ice::shatter_at(w, p.x, p.z);
  if (hit.is(HitKind::Ground)) {
    terrain::stamp_mark(w.terrain, p.x, p.z, 0.8f, 200);
    soft_impact(w, p);
  }
  return true;
}

void hit_ground(World& w, Vec3 p) {
  const Terrain& t = w.terrain;
  // The normal comes from height differences across 1.6 m on each axis. Ground rising 0.8 m over
  // that span along x gives (-0.8, 1.6, 0), about (-0.45, 0.89, 0) once normalized, leaning away
  // from the rise.
  const Vec3 n = normalize_or(
      Vec3{t.height(p.x - 0.8f, p.z) - t.height(p.x + 0.8f, p.z), 1.6f, t.height(p.x, p.z - 0.8f) - t.height(p.x, p.z + 0.8f)},
      Vec3{0.0f, 1.0f, 0.0f});
  Bits dirt = kDirt;
  dirt.colour = fx::look(w.fx, {0.615f, 0.6375f, 0.675f}, {0.525f, 0.435f, 0.3075f}, {0.315f, 0.3f, 0.2775f},
                               {0.27f, 0.2175f, 0.15f});
  fling(w.fx, dirt, p + Vec3{0.0f, 0.3f, 0.0f}, n, 5);
  fx::emit_clods(w.fx, p, 5);
  if (w.sand) w.sand->crater(p.x, p.z, 0.35f, 0.12f);
  if (w.desert) {
    desert::crater(*w.desert, w.terrain, p.x, p.z, 1.3f, 0.09f);
    desert::queue_settle(*w.desert, p.x, p.z, 3.0f, 1.0f);
    desert::queue_refill(*w.desert, p.x, p.z, 1.4f);
    uncover_wrecks(w, p.x, p.z, 1.0f, 4.5f);
  }
  flash(w.fx, p + Vec3{0.0f, 0.3f, 0.0f}, kFlashColour, 0.8f);
  fx::add_smoke_source(w.fx, p, 0.8f, 0.6f, 5.0f, 0.04f);
  // `t` refers to the live terrain, so this height is read after the desert crater call above.
  fx::emit_ground_dust(w.fx, t.height(p.x, p.z), p.x, p.z, 1.2f, 0.45f, 0.0f, 0.0f);
  terrain::stamp_mark(w.terrain, p.x, p.z, 0.8f, 200);
  soft_impact(w, p);
}

void hit_water(World& w, Vec3 p) {
  fx::emit_splash(w.fx, p.x, p.z, 0.7f);
  w.fx.ripples.put(p.x, p.z, static_cast<float>(w.time), 0.445f);
  w.events.push_back(WorldEvent::sound_amount(kSplashSound, p.x, 0.0f, p.z, 0.7f));
}

// The meaning of hit.info1 follows the kind: an index of a mech, tree or car, or a canyon slab.
// Damage dealt here relies on on_projectile_hit having set the damage source first.
void plain_hit(World& w, const SegmentHit& hit, float damage) {
  const Vec3 p = hit.point, dir = hit.dir;
  switch (static_cast<HitKind>(hit.kind)) {
    case HitKind::Mech:
      w.damage_mech(hit.info1, hit.part, dir, damage, false, true);
      hard_impact(w, p, dir);
      return;
    case HitKind::Tree:
      hit_tree(w, hit.info1, p, dir, damage);
      return;
    case HitKind::Car:
      if (hit.info1 < w.cars.list.size()) cars::damage(w, hit.info1, p, dir, damage);
      hard_impact(w, p, dir);
      return;
    case HitKind::Building:
      // The strength is a fixed 1.0; the round's own damage plays no part against buildings.
      port::blast_structures(w, p, face_normal(hit), 1.0f);
      return;
    case HitKind::Body:
      hit_body(w, hit, damage);
      return;
    case HitKind::Platform:
      hit_rock(w, hit.info1, p, dir, damage);
      return;
    case HitKind::Ground:
      // Ice is tried first, since a hit it handles must not also leave a crater.
      if (!hit_ice(w, hit, damage)) hit_ground(w, p);
      return;
    case HitKind::Water:
      if (!hit_ice(w, hit, damage)) hit_water(w, p);
      return;
  }
}

}  // namespace

void hit_rock(World& w, std::size_t slab, Vec3 point, Vec3 dir, float amount) {
  // A lift deck takes a shot like any fixed prop; a bridge also wears down.
  canyon::hit_rock(w, slab, point, amount);
  fling(w.fx, kDebris, point, -dir, 3);
  flash(w.fx, point, kFlashColour, 0.8f);
  soft_impact(w, point);
}

bool live_phase(const World& w) { return w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave; }
bool counting_phase(const World& w) { return live_phase(w) || w.tutorial.has_value(); }

Vec3 burst_point(const SegmentHit& hit) {
  if (!hit.is(HitKind::Building)) return hit.point;
  return hit.point + face_normal(hit) * 0.8f;
}

// The trace runs from the shooter's body to the muzzle and skips the shooter. With no mech of that
// id in the list, the shot is listed untested. During projectile_stage the list has been emptied,
// so shots added here are appended after the survivors.
void spawn_projectile(World& w, const Projectile& shot) {
  const auto shooter = std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == shot.shooter; });
  if (shooter != w.mechs.end()) {
    SegmentHit hit = w.trace_segment(shooter->body_point(), shot.pos, shot.shooter);
    if (hit.hit()) {
      const float inv = 1.0f / length(shot.vel);
      // The trace's direction points from body to muzzle, so the flight direction replaces it. A
      // zero velocity makes `inv` infinite, and the trace's direction stays.
      if (inv > 0.0f && std::isfinite(inv)) hit.dir = shot.vel * inv;
      on_projectile_hit(w, shot, hit);
      return;
    }
  }
  w.projectiles.push_back(shot);
}

void note_near_miss(World& w, const Projectile& shot, Vec3 end_point) {
  if (w.mechs.empty()) panic("weapons: a near miss in a world without its player");
  Mech& player = w.mechs.front();
  // The player is the first mech. Plain rounds, the player's own rockets, a dead player and a run
  // that isn't live earn nothing.
  if (shot.explosive == 0 || shot.shooter == player.id || !player.alive || !live_phase(w)) return;
  const auto t = static_cast<float>(w.time);
  // The dodge may precede the launch by up to 0.3 s: at time 20 with a rocket 1 s old, a stamp of
  // 18.7 or later counts. The negated comparisons also reject NaN.
  if (!(player.dodge_stamp >= t - shot.age - 0.3f)) return;
  if (!(std::hypot(player.dodge_from.x - shot.target.x, player.dodge_from.z - shot.target.z) < 8.0f)) return;
  if (!(length(player.body_point() - end_point) > 6.5f)) return;
  // Credits must lie more than 0.6 s apart, so several rockets landing together count once.
  if (!(t - w.last_dodge_credit > 0.6f)) return;
  w.last_dodge_credit = t;
  w.salvo_dodges += 1;
  player.heat = std::max(player.heat - 0.3f, 0.0f);
  // The minimum keeps a stronger slow-down that was already requested.
  w.slowmo_request = std::min(w.slowmo_request, 0.35);
  w.events.push_back(WorldEvent::notice(notice::kDodgeCredited));
}

void on_projectile_hit(World& w, const Projectile& shot, const SegmentHit& hit) {
  // The dodge is judged before the hit takes effect, because a blast that killed the player would
  // fail its alive test.
  note_near_miss(w, shot, hit.point);
  // The source stays set only while this shot does its damage; it is reset below so later damage
  // is not put down to this shooter.
  w.damage_source = DamageSource{1, shot.shooter};
  w.shot_hits.clear();
  if (shot.explosive != 0) {
    ExplosionOpts opts;
    if (hit.is(HitKind::Mech)) {
      opts.direct_mech = hit.info1;
      opts.direct_part = hit.part;
    }
    // A rocket bursts at strength 1.0 and ignores shot.damage. Against a building the burst point
    // stands off the wall, while record_shot still gets the struck point.
    explode(w, burst_point(hit), 1.0f, opts);
  } else {
    plain_hit(w, hit, shot.damage);
  }
  w.damage_source = DamageSource{};
  world::record_shot(w, static_cast<std::uint32_t>(shot.serial), shot.explosive, hit, hit.point);
}

void hit_turbine(World& w, std::size_t index, Vec3 point, Vec3 dir, float amount) {
  if (!w.farm || index >= w.farm->turbines.size() || !w.farm->turbines[index].standing()) return;
  const Turbine& tb = w.farm->turbines[index];
  // From 16 m above tb.y upwards a fifth gets through: an amount of 1.0 becomes 0.2.
  const float a = point.y - tb.y < 16.0f ? amount : 0.2f * amount;
  farm::hit_turbine(w, index, dir.x, dir.z, a);
  fling(w.fx, kTurbineDebris, point, Vec3{0.0f}, 3);
}

}  // namespace kor::weapons
