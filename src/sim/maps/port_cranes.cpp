// Cranes and lamps: hanging loads swing as damped pendulums, a damaged crane
// shakes, sparks and burns, and a wrecked one drops its load 1.8 s later as a loose
// container; a lamp that is knocked out flickers and its afterglow fades.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {

// Effects and drops are only gathered while the loop runs and are carried out after it, effects
// first, so nothing is emitted or spawned halfway through the pass over the cranes.
void update_cranes(World& w) {
  if (!w.port) return;
  struct Hiss {
    bool shower;
    Vec3 at;
    float d;
  };
  std::vector<Hiss> queued;
  std::vector<std::size_t> drops;
  for (std::size_t i = 0; i < w.port->cranes.size(); ++i) {
    Crane& c = w.port->cranes[i];
    if (!c.holding) continue;
    // Damage runs from 0 at health 88 to 1 at health 0: health 22 gives 0.75. The min holds it at
    // 1 once health goes negative.
    const float d = std::min(1.0f, 1.0f - c.health / 88.0f);
    // The pendulum is measured to the container's centre: the cable ends at its top, and 1.295 is
    // half of its 2.59 height.
    const float L = c.cable + 1.295f;
    const float a = c.fall_timer > 0.0f ? 2.5f : (d > 0.3f ? (d - 0.3f) * 1.4f : 0.0f);
    // Both numbers are drawn even when the shake strength is 0, so an undamaged crane uses up the
    // same two draws as a shaking one.
    const float r[2] = {w.rng.next_f32(), w.rng.next_f32()};
    for (int k = 0; k < 2; ++k) {
      // The rate is updated before the angle that uses it, which keeps the swing from gaining
      // energy step by step. The terms are damping, gravity's pull back to the middle and a random
      // push centred on zero.
      c.swing_rate[k] += -0.25f * c.swing_rate[k] * kDt - (9.8f / L) * c.swing[k] * kDt + a * (2.0f * r[k] - 1.0f) * 0.35f * kDt;
      c.swing[k] += c.swing_rate[k] * kDt;
    }
    const float sq = c.swing[0] * c.swing[0] + c.swing[1] * c.swing[1];
    if (sq > 0.25f) {
      const float f = 0.5f / std::sqrt(sq);
      c.swing[0] *= f;
      c.swing[1] *= f;
    }
    c.spark_timer -= kDt;
    c.flash_timer -= kDt;
    if (d > 0.3f) {
      // Below health 22 the crane loses 0.05 a call with no further hits, so it burns down to zero
      // in about 440 calls.
      if (d > 0.75f) c.health -= 0.050000004f;
      if (c.fall_timer > 0.0f) c.cable += w.rng.next_f32() * 0.8f * kDt;
      if (c.spark_timer <= 0.0f) {
        c.spark_timer = 1.4f - d;
        queued.push_back({false, c.hook, d});
      }
      if (w.rng.next_f32() < a * 0.25f) queued.push_back({true, c.hook - Vec3{0.0f, 1.2f, 0.0f}, d});
    }
    // The countdown starts in the same call that finds health gone. When it runs out, drop_load
    // clears holding and the crane is skipped from then on, so the timer cannot start again.
    if (c.health <= 0.0f && c.fall_timer <= 0.0f) c.fall_timer = 1.8f;
    if (c.fall_timer > 0.0f) {
      c.fall_timer -= kDt;
      if (c.fall_timer <= 0.0f) drops.push_back(i);
    }
  }
  for (const Hiss& h : queued) {
    if (h.shower)
      fx::emit_sparks(w.fx, h.at, 3, 0.6f);
    else
      w.events.push_back(WorldEvent::sound_amount(22, h.at.x, h.at.y, h.at.z, h.d));
  }
  for (const std::size_t i : drops) drop_load(w, i);
}

void update_lamps(World& w) {
  if (!w.port) return;
  for (Lamp& l : w.port->lamps) {
    if (l.on) {
      l.level = 1.0f;
      continue;
    }
    l.afterglow = std::max(0.0f, l.afterglow - 0.0008333334f);
    if (l.flicker > 0.0f) {
      l.flicker -= kDt;
      // Half of the calls are dark; the rest give 0.1 to 0.7 of flicker / 0.6, so a flicker of 0.3
      // shows a level between 0.05 and 0.35.
      if (w.rng.next_f32() >= 0.5f)
        l.level = 0.0f;
      else
        l.level = (l.flicker / 0.6f) * (w.rng.next_f32() * 0.59999996f + 0.1f);
    }
    if (l.flicker <= 0.0f) l.level = 0.0f;
  }
}

// Needs w.port to be set, as both callers here check. A bad index panics, while a crane that has
// already let go is left alone.
void drop_load(World& w, std::size_t i) {
  Port& p = *w.port;
  if (i >= p.cranes.size()) panic(fmt::format("port: crane {} of {}", i, p.cranes.size()));
  Crane& c = p.cranes[i];
  if (!c.holding) return;
  const auto [centre, rotation] = load_pose(c);
  const float L = c.cable + 1.295f;
  c.holding = false;
  p.crane_drops += 1;
  const Vec3 hook = c.hook;
  // Swing rate times pendulum length gives the sideways speed, so the container carries on along
  // its swing.
  const Vec3 velocity{c.swing_rate[0] * L, -1.0f, c.swing_rate[1] * L};
  const float hue = c.load_hue;
  if (w.terrain.city) {
    City& city = *w.terrain.city;
    city::remove_building_boxes(city, c.load_box);
    // The exchange empties the demolished list as it is read, so each entry is handled once.
    for (const std::int32_t b : std::exchange(city.demolished, {}))
      if (b >= 0 && static_cast<std::size_t>(b) < w.physics.building_colliders.size())
        w.physics.remove_colliders_of(static_cast<std::size_t>(b));
  }
  spawn_object(w, centre, rotation, {6.0649996f, 1.265f, 1.19f}, hue, 2, velocity, 2.6f, true);
  const Vec3 spark_at{hook.x, hook.y - 1.2f, hook.z};
  fx::emit_sparks(w.fx, spark_at, 40, 1.4f);
  fx::push_glow(w.fx, fx::flash({1.0f, 0.8f, 0.5f}, 1.0f, hook, Vec3{0.0f}, 2.0f, 0.12f, 2.0f));
  w.events.push_back(WorldEvent::highlight(highlight::kPortLast).put_point(8, centre.x, centre.y, centre.z));
  w.events.push_back(WorldEvent::sound(5, hook.x, hook.y, hook.z, 1));
  w.events.push_back(WorldEvent::sound_amount(22, hook.x, hook.y, hook.z, 1.0f));
}

std::pair<bool, std::size_t> drop_nearest(World& w, float x, float z) {
  if (!w.port) return {false, 0};
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (std::size_t i = 0; i < w.port->cranes.size(); ++i) {
    const Crane& c = w.port->cranes[i];
    if (!c.holding) continue;
    const float d = math::hypot(c.x - x, c.z - z);
    if (!best || total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  if (!best) return {false, 0};
  // Dropping directly skips the 1.8 s countdown.
  w.port->cranes[*best].health = 0.0f;
  drop_load(w, *best);
  return {true, *best};
}

std::pair<bool, std::size_t> knock_down_nearest_lamp(World& w, float x, float z) {
  if (!w.port) return {false, 0};
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (std::size_t i = 0; i < w.port->lamps.size(); ++i) {
    const Lamp& l = w.port->lamps[i];
    if (!l.on) continue;
    const float d = math::hypot(l.pos.x - x, l.pos.z - z);
    if (!best || total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  if (!best) return {false, 0};
  damage_lamp(w, *best, 100.0f);
  return {true, *best};
}

}  // namespace kor::port
