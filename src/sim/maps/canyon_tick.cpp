// The canyon's stage of the tick: the lifts carry walkers between their stops,
// the pieces of broken bridges follow their bodies, and walkers that dropped off a
// ledge land hard.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor::canyon {
namespace {

constexpr float kLiftStep = 0.043333333f;  // 2.6 m/s

bool has_id(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Heights a carried walker keeps besides its position: its feet's points and its jump apex.
void raise_mech(Mech& m, float step) {
  // All of these are world heights and shift by the same step; one left out would stay behind
  // while the body rides on.
  m.pos.y += step;
  for (Foot& f : m.feet) {
    f.planted.y += step;
    f.drawn.y += step;
    f.swing_from.y += step;
    f.swing_to.y += step;
    f.rest.y += step;
  }
  m.apex += step;
}

// A living walker waiting at a stop: near its height and point, off the platform.
bool waiting_at(const std::vector<Mech>& mechs, const Platform& deck, float height, std::pair<float, float> stop) {
  return std::any_of(mechs.begin(), mechs.end(), [&](const Mech& m) {
    return m.alive && std::fabs(m.pos.y - height) <= 1.5f &&
           std::hypot(m.pos.x - stop.first, m.pos.z - stop.second) <= 8.0f && !on_slab(m.pos.x, m.pos.z, deck, 0.0f);
  });
}

void depart(World& w, Block& lift, LiftState& s, float there, const std::vector<std::size_t>& aboard) {
  s.target = there;
  // A zero clank_timer makes the first moving tick clank at once, and the waits start afresh at
  // the next stop.
  s.board_wait = s.call_wait = s.idle_time = s.clank_timer = 0.0f;
  lift.walkable = 0;
  for (const std::size_t i : aboard) ++w.canyon->lift_rides[w.mechs[i].is_player ? 0 : 1];
  w.events.push_back(WorldEvent::sound(5, lift.cx, lift.top + 2.0f, lift.cz, 1));
}

void run_lift(World& w, std::size_t index) {
  Block& lift = w.terrain.blocks[index];
  LiftState& s = w.canyon->lift_states[index];
  const Platform deck = floor_of(lift);
  const float dt = kDt;
  // Taken before the deck moves, so those raised below are those who stood on it at its old
  // height. These are indices into w.mechs, while ids and riders hold walker ids.
  const std::vector<std::size_t> aboard = mechs_on_deck(w.mechs, 0, w.mechs.size(), lift);

  std::vector<std::int32_t> ids;
  for (const std::size_t i : aboard) ids.push_back(w.mechs[i].id);
  // riders are those who came with the last ride and have stayed on since. Stepping off drops the
  // id, so the same walker coming back is a newcomer.
  std::erase_if(s.riders, [&](std::int32_t id) { return !has_id(ids, id); });
  const bool newcomer = std::any_of(ids.begin(), ids.end(), [&](std::int32_t id) { return !has_id(s.riders, id); });

  // Somebody under the deck: feet between 1 m below the low stop and 0.6 m below the deck top.
  const bool blocked = std::any_of(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) {
    return m.alive && m.pos.y > lift.low - 1.0f && m.pos.y < lift.top - 0.6f &&
           on_slab(m.pos.x, m.pos.z, deck, 1.2f);
  });

  if (s.target) {
    const float target = *s.target;
    // A body below holds only a descent. The target stays set, so the lift resumes by itself once
    // the space clears.
    if (!blocked || !(target < lift.top)) {
      // The last step shrinks to the distance left: with 0.02 m to go the deck moves 0.02 m and
      // does not overshoot.
      const float step = std::clamp(target - lift.top, -kLiftStep, kLiftStep);
      for (const std::size_t i : aboard) raise_mech(w.mechs[i], step);
      lift.top += step;
      s.clank_timer -= dt;
      if (s.clank_timer <= 0.0f) {
        s.clank_timer = 0.45f;
        w.events.push_back(WorldEvent::sound(1, lift.cx, lift.top + 2.0f, lift.cz));
      }
      if (std::fabs(lift.top - target) < 0.0001f) {
        lift.top = target;
        lift.walkable = 1;
        s.target.reset();
        s.board_wait = 0.0f;
        s.riders = ids;
        w.events.push_back(WorldEvent::sound(5, lift.cx, lift.top + 2.0f, lift.cz, 1));
        w.events.push_back(WorldEvent::sound_amount(9, lift.cx, lift.top + 2.0f, lift.cz, 0.5f));
      }
    }
  } else {
    const bool low = std::fabs(lift.top - lift.low) < 0.1f;
    const float here = low ? lift.low : lift.high, there = low ? lift.high : lift.low;
    const WallSpot& spot = kLifts[index < kLifts.size() ? index : 0];
    const std::pair<float, float> here_stop = low ? lift_foot(spot) : lift_top(spot);
    const std::pair<float, float> there_stop = low ? lift_top(spot) : lift_foot(spot);
    if (newcomer) {
      // Both boarding branches share board_wait, so time the riders have already stood here counts
      // toward a newcomer's 1.5 s.
      s.board_wait += dt;
      s.call_wait = s.idle_time = 0.0f;
      if (s.board_wait >= 1.5f) depart(w, lift, s, there, aboard);
    } else if (!aboard.empty()) {
      s.call_wait = 0.0f;
      // Only riders of the last trip are aboard; they get 6.5 s to step off before the lift takes
      // them back.
      s.board_wait += dt;
      if (s.board_wait >= 6.5f) depart(w, lift, s, there, aboard);
    } else {
      s.board_wait = 0.0f;
      s.idle_time += dt;
      if (waiting_at(w.mechs, deck, there, there_stop)) {
        // A walker waiting here gets the chance to board first, but after 5 s of an empty deck the
        // call from the other stop wins.
        if (!waiting_at(w.mechs, deck, here, here_stop) || s.idle_time > 5.0f) {
          s.call_wait += dt;
          if (s.call_wait >= 0.8f) depart(w, lift, s, there, aboard);
        } else {
          s.call_wait = 0.0f;
        }
      }
    }
  }
  w.terrain.platforms[lift.slab].top = lift.top;
}

void hard_landing(World& w, std::size_t i) {
  Mech& m = w.mechs[i];
  const float v = m.landing_speed;
  // Cleared before the early return, so one landing counts once and a soft one leaves nothing for
  // a later tick.
  m.landing_speed = 0.0f;
  if (v < 5.0f || !m.alive) return;
  ++w.canyon->falls[i == 0 ? 0 : 1];
  // At speed 10 t is 0.5, giving an impact of 0.125 and 13 puffs; from 16 up t stays 1 with 20
  // puffs.
  const float t = std::clamp((v - 4.0f) / 12.0f, 0.0f, 1.0f);
  const Vec3 p = m.pos;
  w.events.push_back(WorldEvent::impact(p.x, p.y, p.z, 0.05f + 0.15f * t, 40.0f));
  w.events.push_back(WorldEvent::sound(6, p.x, p.y, p.z, 1).put_f32(16, 0.4f + 0.6f * t).put_f32(20, 1.0f));
  const int puffs = static_cast<int>(std::floor(6.0f + 14.0f * t));
  for (int k = 0; k < puffs; ++k) {
    const float a = 2.4f * static_cast<float>(k);
    const float c = math::cos(a), s = math::sin(a);
    fx::emit_ground_dust(w.fx, p.y, p.x + 2.0f * c, p.z + 2.0f * s, 1.4f + t, 0.5f, 6.0f * c, 6.0f * s);
  }
  if (!(v > 7.5f) || m.kind == BotKind::Tether) return;
  // At speed 10 d is 6: 3.6 for the hull and 2.4 for each leg. A hit can kill, hence the fresh
  // look at alive before each leg.
  const float d = (v - 7.5f) * 2.4f;
  const float hull_before = m.hull;
  const Vec3 down{0.0f, -1.0f, 0.0f};
  w.damage_source = {};
  w.damage_cause = "fall";
  w.damage_mech(i, part_tag::kHull, down, 0.6f * d, false, true);
  w.damage_cause.reset();
  if (w.mechs[i].alive) w.damage_mech(i, part_tag::kLeftLeg, down, 0.4f * d, true, false);
  if (w.mechs[i].alive) w.damage_mech(i, part_tag::kRightLeg, down, 0.4f * d, true, false);
  if (i == 0) w.canyon->fall_damage += hull_before - w.mechs[i].hull;
}

}  // namespace

std::vector<std::size_t> mechs_on_deck(const std::vector<Mech>& mechs, std::size_t first, std::size_t last,
                                       const Block& lift) {
  std::vector<std::size_t> out;
  for (std::size_t i = first; i < last && i < mechs.size(); ++i)
    if (mech_on_lift(mechs[i], lift)) out.push_back(i);
  return out;
}

void update(World& w) {
  if (!w.canyon) return;
  // Blocks and lift states pair by index, so the lifts must be the first blocks of the terrain.
  for (std::size_t i = 0; i < w.terrain.blocks.size() && i < w.canyon->lift_states.size(); ++i) run_lift(w, i);
  for (CanyonBridge& b : w.canyon->bridges)
    for (RockPiece& p : b.pieces) {
      if (!p.has_body) continue;
      const Body& body = w.physics.body(p.body);
      p.rotation = body.pose.rotation;
      p.pos = body.pose.translation;
    }
  for (std::size_t i = 0; i < w.mechs.size(); ++i) hard_landing(w, i);
}

}  // namespace kor::canyon
