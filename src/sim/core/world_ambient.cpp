/*
 * Steps the scenery around the mechs once a tick and refreshes the effect records that follow
 * them. The tree and bird stages act back on the simulation, through strikes on mechs, events and
 * draws from the world's generator. The contact and flow stages write only into the effects state,
 * rebuilding their records from the living mechs on each call.
 */
#include "sim/core/world_ambient.h"

#include <algorithm>

#include "sim/core/world.h"

namespace kor::world {
namespace {

// Each chosen mech fills two rows of feet and two of bodies, so four need eight rows in both
// arrays.
constexpr std::size_t kContactMechs = 4;

// Ground below zero reads as 0: a height of -1.5 gives 0.
float ground_at(const Terrain& t, float x, float z) { return std::max(t.height(x, z), 0.0f); }

}  // namespace

void tree_stage(World& w) {
  trees::shake_step(w.trees, kDt);
  const std::vector<TreeCrush> crushes =
      trees::update(w.trees, kDt, w.physics, w.terrain, w.fx, w.events, w.air, static_cast<float>(w.time));
  for (const TreeCrush& c : crushes) w.debris_strike(FallingBody{c.mech_id, c.mass, c.point, c.velocity});
}

void bird_stage(World& w) {
  birds::update(w.birds, kDt, w.terrain, w.rng, w.events, w.camera_target);
  struct Noise {
    float x, z, radius;
  };
  // Copied out first because startle is handed the event list itself; the noise events are then
  // removed, so later readers miss them.
  std::vector<Noise> noises;
  for (const WorldEvent& e : w.events)
    if (e.kind() == event_kind::kNoise) noises.push_back({e.f32_at(4), e.f32_at(8), e.f32_at(12)});
  if (noises.empty()) return;
  std::erase_if(w.events, [](const WorldEvent& e) { return e.kind() == event_kind::kNoise; });
  for (const Noise& n : noises) birds::startle(w.birds, n.x, n.z, n.radius, w.terrain, w.rng, w.events);
}

void ground_contacts(World& w) {
  struct Near {
    float d2;
    const Mech* mech;
  };
  std::vector<Near> near;
  for (const Mech& m : w.mechs) {
    if (!m.alive || m.kind > BotKind::Heavy) continue;
    const float dx = m.pos.x - w.camera_target.x, dz = m.pos.z - w.camera_target.z;
    near.push_back({dx * dx + dz * dz, &m});
  }
  // Stable, so mechs at equal distance keep their roster order.
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return total_less(a.d2, b.d2); });
  if (near.size() > kContactMechs) near.resize(kContactMechs);

  fx::Fx& fx = w.fx;
  // Saved before the reset below. Rows go by distance rank, so a row and its previous one can
  // belong to different mechs.
  fx.feet_prev = fx.feet;
  fx.bodies_prev = fx.bodies;
  for (auto& r : fx.feet) r = {0.0f, 0.0f, 1.0f, 0.0f};
  for (auto& r : fx.bodies) r = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t k = 0; k < near.size(); ++k) {
    const Mech& m = *near[k].mech;
    for (std::size_t j = 0; j < 2; ++j) {
      const Vec3 f = m.feet[j].drawn;
      // A foot in the air presses less the higher it is.
      const float lift = m.feet[j].swinging ? std::clamp((f.y - w.terrain.height(f.x, f.z)) / 0.8f, 0.0f, 1.0f) : 0.0f;
      // A swinging foot 0.4 above the ground has lift 0.5 and strength 0.45; a planted one has
      // 0.9.
      fx.feet[2 * k + j] = {f.x, f.z, 2.4f, (1.0f - lift) * 0.9f};
    }
    const Vec3 p = m.body_point();
    const float s = m.size;
    fx.bodies[2 * k] = {p.x, p.z, 1.3f * s, p.y + 0.9f * s};
    // The closing 1 marks the pair as filled; unused rows keep 0.
    fx.bodies[2 * k + 1] = {m.vel.x, m.vel.z, ground_at(w.terrain, m.pos.x, m.pos.z), 1.0f};
  }
}

void track_flows(World& w) {
  for (flow::FlowBody& b : w.fx.flows) {
    b.tracked = 0;
    b.segments.clear();
  }
  for (const Mech& m : w.mechs) {
    if (!m.alive || m.kind == BotKind::Tether) continue;
    const Vec3 p = m.body_point();
    const float s = m.size;
    flow::Track t{.id = m.id, .x = p.x, .z = p.z, .velocity = m.vel, .dt = kDt};
    if (m.kind == BotKind::Spotter) {
      // A spotter is tracked at a single height, with a radius that ignores its size and no legs
      // set.
      t.bottom = t.top = t.floor = p.y;
      t.radius = 1.5f;
    } else {
      t.bottom = m.bones[0].pos.y - 0.6f * s;
      t.top = p.y + 0.9f * s;
      t.radius = 1.35f * s;
      const auto lines = m.leg_lines(s);
      for (std::size_t i = 0; i < 2; ++i)
        if (lines[i]) t.legs[i] = flow::Leg{lines[i]->b, lines[i]->a};
      t.leg_radius = 0.6f * s;
      t.floor = ground_at(w.terrain, m.pos.x, m.pos.z);
    }
    flow::track(w.fx.flows, t);
  }
}

}  // namespace kor::world
