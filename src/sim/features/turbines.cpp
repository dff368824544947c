// Wind turbines through a run: spin, yaw, smoke, falls and landings, blasts and
// the bots' steering around them.
#include <algorithm>
#include <array>
#include <cmath>

#include "sim/features/farm_live.h"
#include "sim/fx/fx.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/combat/weapons.h"
#include "sim/weather/weather.h"
#include "sim/core/world.h"

namespace kor::farm {
namespace {

using glm::vec2;
using Kind = TurbineState::Kind;

constexpr std::uint32_t kTurbineOwner = 10;  // collider owner tag
constexpr float kBladeLength = 22.0f;
constexpr std::uint8_t kCreak = 22;
constexpr std::uint8_t kRubble = 21;

float flat_length(float x, float z) { return std::sqrt(x * x + z * z); }

// Where p projects onto the segment a..a + d, as a fraction clamped to 0..1.
float along_segment(vec2 p, vec2 a, vec2 d) {
  // The floor on the squared length gives fraction 0 when both ends coincide, where the division
  // would otherwise be 0 / 0.
  return std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / std::max(d.x * d.x + d.y * d.y, 1e-6f), 0.0f,
                    1.0f);
}

// Ground-plane distance from p to the segment a..a + d.
float segment_distance(vec2 p, vec2 a, vec2 d) {
  const float t = along_segment(p, a, d);
  return flat_length(p.x - (a.x + t * d.x), p.y - (a.y + t * d.y));
}

vec2 flat(Vec3 v) { return {v.x, v.z}; }

// One tick of 1/60 s. A standing rotor closes 1/180 of the gap to its target speed each tick, a
// falling or fallen one loses 1/48 of its speed.
void step_rotor(Turbine& tb, double time) {
  const vec2 wind = weather::wind_vector(tb.x, tb.z, time);
  if (!tb.standing()) {
    tb.rotor_speed += (0.0f - tb.rotor_speed) / 48.0f;
  } else {
    // No target speed up to a wind of 3; a wind of 10 gives 0.84, and the cap of 1.9 is met near
    // 18.8.
    const float target = std::clamp((flat_length(wind.x, wind.y) - 3.0f) * 0.12f, 0.0f, 1.9f);
    tb.rotor_speed += (target - tb.rotor_speed) / 180.0f;
  }
  tb.rotor_angle = std::fmod(tb.rotor_angle + tb.rotor_speed / 60.0f, kTau);
  if (tb.standing()) {
    // The wind is negated so that the rotor turns to face into it.
    const float desired = math::atan2(-wind.x, -wind.y);
    float d = std::fmod(desired - tb.yaw, kTau);
    // Takes the short way round: from yaw 3.0 to -3.0 the difference of -6 becomes about 0.28, and
    // the turbine doesn't swing back through zero.
    if (d > kPi) d -= kTau;
    if (d < -kPi) d += kTau;
    tb.yaw += d * 0.05f / 60.0f;
  }
  tb.smoke_timer = std::max(tb.smoke_timer - kDt, 0.0f);
}

void smoke(fx::Fx& fx, const Turbine& tb) {
  // The random draw comes second, so a turbine that isn't smoking uses no number. A smoking one
  // emits in about a third of its ticks.
  if (!(tb.smoke_timer > 0.0f) || !(fx::r(fx) < 0.35f)) return;
  const Vec3 hub = tb.tower_point(kHubHeight);
  const float r1 = fx::r(fx);
  const float r2 = fx::r(fx);
  fx::emit_smoke(fx, hub + Vec3(2.0f * r1 - 1.0f, 1.0f, 2.0f * r2 - 1.0f), 1.6f, 0.6f);
}

// Colour of the dust a fallen tower raises, by the map's look.
Vec3 dust_colour(const fx::Fx& fx) {
  return fx::look(fx, {0.738f, 0.765f, 0.81f}, {0.63f, 0.522f, 0.369f}, {0.378f, 0.36f, 0.333f},
                  {0.324f, 0.261f, 0.18f});
}

void raise_dust(World& w, Vec3 b, Vec3 tip, float dir_x, float dir_z) {
  fx::Fx& fx = w.fx;
  for (int i = 0; i <= 25; ++i) {
    const float f = static_cast<float>(i) / 25.0f;
    const Vec3 q = b * (1.0f - f) + tip * f;
    // The draws go into named values because the order in which call arguments are evaluated isn't
    // fixed; drawn inside the call, they could land in different places.
    const float r1 = fx::r(fx);
    const float r2 = fx::r(fx);
    const float r3 = fx::r(fx);
    const float r4 = fx::r(fx);
    const float r5 = fx::r(fx);
    const float side = r1 >= 0.5f ? 1.0f : -1.0f;
    const float k = 2.0f + 4.0f * r2;
    // (-dir_z, dir_x) is the fall direction turned a quarter, so the dust rolls away to either
    // side of the tower, at 2 to 6 along that axis.
    fx::push_billow(fx, fx::particle(dust_colour(fx), 0.6f, {q.x, w.terrain.height(q.x, q.z) + 1.0f, q.z},
                                     {side * k * -dir_z, 1.0f + 2.0f * r5, side * k * dir_x}, 2.0f + 1.6f * r3, 2.5f,
                                     0.0f, 3.0f + 2.5f * r4, {.drag = 1.4f, .wind = 0.6f}, {0.05f, 1.5f, 0.1f, 0.5f}));
  }
}

// The fallen tower's lying collider from p1 to p2.
ColliderId lay_capsule(Physics& physics, Vec3 p1, Vec3 p2, std::size_t index) {
  // p1 and p2 must differ, as d is divided by its own length below.
  const Vec3 d = p2 - p1;
  const float len = std::sqrt(glm::dot(d, d));
  Collider c;
  c.shape = physics::capsule(len / 2.0f, 1.68f);
  c.local = Pose{(p1 + p2) / 2.0f, mech::up_to_normal(d / len)};
  c.friction = 0.8f;
  c.restitution = 0.0f;
  c.density = 1.0f;
  c.memberships = physics::group::kFixed;
  c.filter = physics::group::kMoving;
  c.user = UserData{static_cast<std::uint32_t>(index), kTurbineOwner, 0};
  const ColliderHandle h = physics.insert_collider(std::move(c));
  return ColliderId{h.index, h.generation};
}

// Called once, in the tick where fall reports the end, and needs the farm to exist. The new state
// comes first, and the mechs and trees are struck before the lying collider replaces the standing
// ones.
void land(World& w, std::size_t index) {
  Farm& farm = *w.farm;
  Turbine& tb = farm.turbines[index];
  const float dir_x = tb.state.dir_x, dir_z = tb.state.dir_z;
  // Angle and direction are carried over, because crush_damage below still reads the direction to
  // lay out the blades.
  tb.state = TurbineState{Kind::Fallen, 0.0f, tb.state.angle, 0.0f, dir_x, dir_z};
  tb.smoke_timer = 30.0f;
  tb.rotor_speed = 0.0f;
  farm.felled_count += 1;

  const Vec3 b = tb.base();
  const Vec3 tip = tb.tower_point(kTowerHeight);
  const Vec3 hub = tb.tower_point(kHubHeight);
  const Vec3 mid = (b + tip) / 2.0f;

  // The root is the length of (dir_x, -0.5, dir_z), so the push has length 1: along the fall and
  // somewhat down.
  const Vec3 push = Vec3(dir_x, -0.5f, dir_z) / std::sqrt(dir_x * dir_x + 0.25f + dir_z * dir_z);
  for (std::size_t k = 0; k < w.mechs.size(); ++k) {
    const float amount = crush_damage(tb, w.mechs[k]);
    if (!(amount > 0.0f)) continue;
    hurt_mech(w, k, push, amount, false, "turbine");
    const Vec3 at = w.mechs[k].pos;
    w.events.push_back(WorldEvent::impact(at.x, at.y, at.z, 0.3f, 40.0f));
  }

  // trees_under returns a list of its own, so smash may change the trees while the loop runs.
  for (const std::uint32_t t : trees_under(w.trees, b, tip))
    trees::smash(w.trees, t, w.trees.trees[t].y + 0.6f, dir_x, dir_z, Felling::hinge(0.3f), w.physics, w.fx,
                 w.events);

  const Vec3 axis = tip - b;
  const Vec3 p1 = b + Vec3(0.0f, 1.26f, 0.0f) + 2.0f * (axis / std::sqrt(glm::dot(axis, axis)));
  // The far end rests on the ground below the tip whatever the tip's own height. That height is
  // read before raise_ridge works on the terrain.
  const Vec3 p2{tip.x, w.terrain.height(tip.x, tip.z) + 0.78f, tip.z};
  w.terrain.raise_ridge(p1, p2, 1.89f, 2.0f);

  // The old handles must be removed while the list still holds them; the next line replaces it
  // with the one lying capsule.
  for (const ColliderId id : tb.colliders) w.physics.remove_collider(ColliderHandle{id.index, id.generation});
  tb.colliders = {lay_capsule(w.physics, p1, p2, index)};

  raise_dust(w, b, tip, dir_x, dir_z);
  w.events.push_back(WorldEvent::sound_amount(kRubble, mid.x, mid.y, mid.z, 0.8f));
  w.events.push_back(WorldEvent::impact(mid.x, mid.y, mid.z, 0.45f, 67.0f));

  weapons::explode(w, hub + Vec3(0.0f, 0.5f, 0.0f), 0.8f, {.quiet_ice_b = 1, .style = 6});

  for (int i = 0; i < 14; ++i) {
    // Four numbers per piece come from the world's generator, unlike the dust's, which come from
    // fx. A change in the count shifts what later users of w.rng draw. The velocity is -8 to 8
    // sideways and 4 to 12 up.
    const float r1 = w.rng.next_f32();
    const float r2 = w.rng.next_f32();
    const float r3 = w.rng.next_f32();
    const float r4 = w.rng.next_f32();
    bodies::spawn_debris(w.debris_pools[bodies::kPlates], w.rng, hub + Vec3(0.0f, 1.0f, 0.0f),
                         {16.0f * r1 - 8.0f, 8.0f * r2 + 4.0f, 16.0f * r3 - 8.0f}, 0.8f + 0.8f * r4, 30.0f, 0);
  }

  w.events.push_back(WorldEvent::noise(mid.x, mid.z, 200.0f));
  w.events.push_back(WorldEvent::highlight(highlight::kFarmFirst).put_point(8, mid.x, mid.y, mid.z));
  w.terrain.remove_towers_at(tb.x, tb.z);
  w.terrain.remove_rotors_at(tb.x, tb.z);
}

// One tick of a falling tower; true when it has come down.
bool fall(World& w, Turbine& tb) {
  TurbineState& s = tb.state;
  s.t += kDt;
  // The tower first creeps to 0.05 rad over 0.8 s, so at 0.4 s it stands at 0.025.
  if (s.t < 0.8f) {
    s.angle = s.t * 0.05f / 0.8f;
    s.spin = 0.0f;
  } else {
    // The last creep step ends just short of 0.05, so the angle is lifted to it. From there the
    // pull grows with the sine of the lean, as for a toppling pole.
    const float a = std::max(s.angle, 0.05f);
    s.spin += math::sin(a) * 0.8f / 60.0f;
    s.angle = a + s.spin / 60.0f;
  }
  bool contact = false;
  // Contact counts only after 0.4 rad; before that, rising ground near the tower can't end the
  // fall. Each probe is a height along the tower with the clearance it needs.
  if (s.angle > 0.4f) {
    static constexpr std::array<std::array<float, 2>, 4> kProbes = {
        {{16.1f, 1.82f}, {25.3f, 1.66f}, {34.5f, 1.5f}, {46.0f, 1.3f}}};
    for (const auto& [h, clearance] : kProbes) {
      const Vec3 p = tb.tower_point(h);
      if (p.y < w.terrain.height(p.x, p.z) + clearance) {
        contact = true;
        break;
      }
    }
  }
  // True in the tick where t crosses a multiple of 0.4, so the creak comes near 0.4 and 0.8 s; the
  // 0.85 limit stops later ones.
  if (s.t < 0.85f && std::floor(s.t / 0.4f) != std::floor((s.t - kDt) / 0.4f))
    w.events.push_back(WorldEvent::sound_amount(kCreak, tb.x, tb.y + 4.0f, tb.z, 1.0f));
  // 1.65 rad is just past level, which ends the fall even where no probe meets the ground.
  return contact || s.angle > 1.65f;
}

}  // namespace

// Works in the ground plane and ignores height. Tower and hub outrank the blades, and the amounts
// don't add up. Dead mechs and spotters take 0, which land treats as a miss.
float crush_damage(const Turbine& tb, const Mech& m) {
  if (!m.alive || m.kind == BotKind::Spotter) return 0.0f;
  const float s = m.size * 2.4f;
  const vec2 p = flat(m.pos);
  const Vec3 b = tb.base();
  const Vec3 tip = tb.tower_point(kTowerHeight);
  const vec2 hub = flat(tb.tower_point(kHubHeight));

  bool blade = false;
  for (const vec2 u : blade_directions(tb.state.dir_x, tb.state.dir_z, tb.rotor_angle, 0, 3)) {
    // The projection is clamped to the blade, so the nearest point is never behind the hub or past
    // the blade's end.
    const float t = std::clamp((p.x - hub.x) * u.x + (p.y - hub.y) * u.y, 0.0f, kBladeLength);
    blade = blade || flat_length(p.x - (hub.x + t * u.x), p.y - (hub.y + t * u.y)) < s + 1.2f;
  }
  const bool at_hub = flat_length(p.x - hub.x, p.y - hub.y) < s + 4.0f;

  const vec2 d = flat(tip) - flat(b);
  const float u = along_segment(p, flat(b), d);
  // The tower's half width narrows from 2.1 at the base to 1.3 at the tip. For a mech of size 1
  // level with the middle, the limit is 1.7 + 2.4 + 0.8 = 4.9 m.
  const bool tower = flat_length(p.x - (b.x + u * d.x), p.y - (b.z + u * d.y)) < 2.1f - 0.8f * u + s + 0.8f;

  if (tower || at_hub) return m.is_player ? 180.0f : 400.0f;
  if (blade) return m.is_player ? 60.0f : 110.0f;
  return 0.0f;
}

std::vector<std::uint32_t> trees_under(const Trees& trees, Vec3 b, Vec3 tip) {
  const Vec3 mid = (b + tip) / 2.0f;
  std::vector<std::uint32_t> out;
  // The grid gives whole cells around the midpoint, a rough first choice; the distance to the
  // tower's line then decides.
  for (const std::uint32_t i : trees::collect_near(trees, trees::grid_query(mid.x, mid.z, 27.0f))) {
    const TreeRecord& t = trees.trees[i];
    if (segment_distance({t.x, t.z}, flat(b), flat(tip) - flat(b)) < 3.0f) out.push_back(i);
  }
  return out;
}

void clear_trees(Trees& trees) {
  const std::vector<Site> sites = route_posts();
  trees::retain(trees, [&](float x, float z) {
    // A tree stays only if it is more than 15 m from (-96, 74) and more than 12 m from every route
    // post.
    return math::hypot(x + 96.0f, z - 74.0f) > 15.0f &&
           std::all_of(sites.begin(), sites.end(), [&](const Site& s) { return math::hypot(x - s.x, z - s.z) > 12.0f; });
  });
}

void update(World& w) {
  if (!w.farm) return;
  std::vector<Turbine>& turbines = w.farm->turbines;
  // All rotors step before any smoke is drawn, and falls come after both, so the smoke timer a
  // landing sets first counts down in the next tick.
  for (Turbine& tb : turbines) step_rotor(tb, w.time);
  for (const Turbine& tb : turbines) smoke(w.fx, tb);
  for (std::size_t i = 0; i < turbines.size(); ++i)
    if (turbines[i].state.kind == Kind::Falling && fall(w, turbines[i])) land(w, i);
  lightning(w);
}

void hit_turbine(World& w, std::size_t index, float dir_x, float dir_z, float amount) {
  if (!w.farm || index >= w.farm->turbines.size()) return;
  Turbine& tb = w.farm->turbines[index];
  tb.health -= amount;
  // Pushes add up weighted by damage, so the fall direction reflects all hits so far: 30 along x
  // and 40 along z give (0.6, 0.8). Without a clear push the tower falls along +x.
  tb.push_x += dir_x * amount;
  tb.push_z += dir_z * amount;
  // A turbine already falling or down still collects damage but can't be felled twice.
  if (!(tb.health <= 0.0f) || !tb.standing()) return;

  const float len = flat_length(tb.push_x, tb.push_z);
  float dx = 1.0f, dz = 0.0f;
  if (len > 0.001f) {
    dx = tb.push_x / len;
    dz = tb.push_z / len;
  }
  tb.state = TurbineState{Kind::Falling, 0.0f, 0.0f, 0.0f, dx, dz};
  w.terrain.remove_towers_at(tb.x, tb.z);
  w.events.push_back(WorldEvent::sound_amount(kCreak, tb.x, tb.y + 3.0f, tb.z, 1.0f));
  if (!w.mechs.empty() && w.mechs.front().alive) {
    const Vec3 p = w.mechs.front().pos;
    // Both circles must hold the first mech: one of 37.6 m around a point 27.6 m along the fall,
    // one of 46 m around a point 46 m along. The second leaves out a mech standing behind the
    // tower.
    const bool near_line = flat_length(tb.x + 27.6f * dx - p.x, tb.z + 27.6f * dz - p.z) < 37.6f &&
                           flat_length(tb.x + 46.0f * dx - p.x, tb.z + 46.0f * dz - p.z) < 46.0f;
    if (near_line) w.events.push_back(WorldEvent::notice(notice::kTurbineHit));
  }
  fx::emit_sparks(w.fx, {tb.x, tb.y + 1.5f, tb.z}, 16, 1.2f);
}

void blast(World& w, Vec3 point, float strength) {
  if (!w.farm) return;
  // Reach grows with the root of the strength: strength 4 reaches 20 m.
  const float reach = 10.0f * std::sqrt(strength);
  for (const weapons::TurbineHit& h : weapons::turbines_in_blast(w.farm->turbines, point, reach, strength))
    hit_turbine(w, h.index, h.dir_x, h.dir_z, h.damage);
}

// Sums the pushes away from falling towers, a pending strike and standing towers in c, then bends
// the wanted move toward that sum. Nothing in the world changes, and without a farm or a valid
// mech index the control comes back as it was.
MechControl mech_effect(const World& w, std::size_t mech, MechControl control) {
  if (!w.farm || mech >= w.mechs.size()) return control;
  const Farm& farm = *w.farm;
  const Mech& m = w.mechs[mech];
  const vec2 p = flat(m.pos);
  vec2 c{0.0f};

  for (const Turbine& tb : farm.turbines) {
    if (tb.state.kind != Kind::Falling) continue;
    const vec2 line{67.0f * tb.state.dir_x, 67.0f * tb.state.dir_z};
    if (!(segment_distance(p, {tb.x, tb.z}, line) < m.size * 2.4f + 9.0f)) continue;
    const float n = flat_length(tb.state.dir_z, tb.state.dir_x);
    if (!(n > 0.0f)) continue;
    // Steers sideways out of the fall line, to the side the mech is already on. A mech exactly on
    // the line counts as on the positive side.
    const vec2 across{-tb.state.dir_z / n, tb.state.dir_x / n};
    const float side = (p.x - tb.x) * across.x + (p.y - tb.z) * across.y >= 0.0f ? 1.0f : -1.0f;
    c += 3.0f * side * across;
  }

  // Mechs whose id divides by 4 take no notice of the strike, so one id in four holds its course.
  if (farm.pending && m.id % 4 != 0) {
    const StrikeTarget& t = *farm.pending;
    // Stays empty for a turbine index out of range or a mech id not found, and the strike then
    // adds no push.
    std::optional<vec2> at;
    bool self = false;
    switch (t.kind) {
      case StrikeTarget::Kind::Turbine:
        if (t.turbine < farm.turbines.size()) at = vec2{farm.turbines[t.turbine].x, farm.turbines[t.turbine].z};
        break;
      case StrikeTarget::Kind::Mech:
        for (const Mech& o : w.mechs)
          if (o.id == t.mech_id) {
            at = flat(o.pos);
            break;
          }
        self = t.mech_id == m.id;
        break;
      case StrikeTarget::Kind::Ground: at = vec2{farm.aim_x, farm.aim_z}; break;
    }
    if (at) {
      const vec2 off = p - *at;
      const float d = flat_length(off.x, off.y);
      // A mech that is itself the target stands at distance 0, where no direction exists, so it
      // moves along +x.
      if (d < 12.0f || self) c += 2.0f * (d > 0.0f ? off / d : vec2{1.0f, 0.0f});
    }
  }

  for (const Turbine& tb : farm.turbines) {
    if (!tb.standing()) continue;
    const vec2 off = p - vec2{tb.x, tb.z};
    const float d = flat_length(off.x, off.y);
    // Fades out at 11 m: at 5.5 m the push is 0.25. The floor of 0.5 on d keeps the division
    // finite at the tower's centre.
    if (d < 11.0f) c += (1.0f - d / 11.0f) * off / std::max(d, 0.5f) * 0.5f;
  }

  const float size = flat_length(c.x, c.y);
  if (!(size > 0.1f)) return control;
  // Sums up to 0.1 were dropped above. A sum of length 1 mixes half and half with the wanted move,
  // and from 2 on it replaces the move entirely.
  const float g = std::min(0.5f * size, 1.0f);
  const vec2 bent = g * c / size + (1.0f - g) * vec2{control.move.x, control.move.z};
  control.move = {bent.x, bent.y};
  return control;
}

void hurt_mech(World& w, std::size_t mech, Vec3 dir, float amount, bool heavy, std::string_view cause) {
  // The current source is set aside so this damage isn't credited to it, then put back for the
  // caller. The cause holds only during the call and is cleared afterwards, not restored.
  const DamageSource source = w.damage_source;
  w.damage_source = {};
  w.damage_cause = cause;
  w.damage_mech(mech, part_tag::kHull, dir, amount, heavy, true);
  w.damage_cause.reset();
  w.damage_source = source;
}

}  // namespace kor::farm
