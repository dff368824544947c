// The wind farm's thunderstorm: a strike every 6.5 to 11 s aimed near the player,
// drawn by the tallest thing at the aim point, charging for 1.7 s, then landing.
// Timing and aim draw from the farm's strike generator, bolt shapes from its bolt
// generator and the glows from the effects generator.
#include <algorithm>
#include <cmath>

#include "sim/features/farm_live.h"
#include "sim/fx/fx.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::farm {
namespace {

using Kind = StrikeTarget::Kind;

// Length of the warning phase, and the divisor that turns the remaining charge into the glow's 0
// to 1 progress.
constexpr float kChargeTime = 1.7f;
constexpr float kStrikeLife = 0.42f;
constexpr float kTurbineScore = 49.2f;  // a standing turbine's reach above its base
constexpr std::uint8_t kChargeSound = 31;
constexpr std::uint8_t kThunder = 32;
constexpr std::uint8_t kLightningCue = notice::kFarmFirst;
constexpr std::uint8_t kStruckCue = notice::kFarmLast;
constexpr std::uint8_t kLightningKill = highlight::kFarmLast;

float flat_distance(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

float distance(Vec3 a, Vec3 b) { return std::sqrt(glm::dot(a - b, a - b)); }

// Finds a living mech by id, or returns null. The index is written just on success, so the caller
// must test the result first.
const Mech* live_mech(const std::vector<Mech>& mechs, std::int32_t id, std::size_t* index = nullptr) {
  for (std::size_t i = 0; i < mechs.size(); ++i)
    if (mechs[i].alive && mechs[i].id == id) {
      if (index) *index = i;
      return &mechs[i];
    }
  return nullptr;
}

// A glow drawn for this tick only; its owner emits it again next tick.
fx::Particle one_tick(Vec3 colour, float alpha, Vec3 at, float size) {
  fx::Particle p;
  p.color = colour;
  p.alpha = alpha;
  p.position = at;
  p.size = size;
  p.life = 1.0f;
  p.frozen = 1;
  return p;
}

// Draws the next aim point and starts the charge. What is fixed here is the aim point, not the
// target, which lightning picks afresh each tick.
void choose(World& w) {
  Farm& f = *w.farm;
  if (w.mechs.empty()) panic("farm: lightning needs the player's mech");
  // The player is taken to be the first mech, which is also why the bot search starts at index 1.
  const Mech& player = w.mechs.front();
  const Vec3 p = player.pos;

  float interval = 6.5f + 4.5f * f.strike_rng.next_f32();
  // Strikes come slower while a wave is being fought.
  if (w.run_phase == RunPhase::Wave) interval *= 1.6f;
  const std::vector<Vec3> near = bots_near(w.mechs, 1, p);

  float ax = 0.0f, az = 0.0f;
  // In 55 of 100 cases the aim lies in a ring 10 to 75 m around the player; otherwise it falls
  // within 3 m per axis of the player or a nearby bot.
  if (f.strike_rng.next_f32() >= 0.45f) {
    const float d3 = f.strike_rng.next_f32();
    const float d4 = f.strike_rng.next_f32();
    const float angle = kTau * d3;
    // The radius is drawn evenly, not by area, so strikes crowd toward the inner edge of the ring.
    const float radius = 10.0f + 65.0f * d4;
    ax = p.x + math::sin(angle) * radius;
    az = p.z + math::cos(angle) * radius;
  } else {
    Vec3 centre = p;
    // With no bots near, the second draw is skipped, so the number of values taken from the
    // generator depends on the bots.
    if (!near.empty() && f.strike_rng.next_f32() >= 0.5f) {
      // Scales a 32-bit draw to an index below the size without a modulo: with 4 bots, 0x80000000
      // picks index 2.
      const std::uint64_t pick = (std::uint64_t{f.strike_rng.next_u32()} * near.size()) >> 32;
      centre = near[pick];
    }
    const float d5 = f.strike_rng.next_f32();
    const float d6 = f.strike_rng.next_f32();
    ax = centre.x + 6.0f * d5 - 3.0f;
    az = centre.z + 6.0f * d6 - 3.0f;
  }
  // This wait starts counting after the coming strike is resolved, because lightning lowers it
  // while nothing is pending. The charge time therefore adds to the gap.
  f.next_strike = interval;

  ax = std::clamp(ax, -235.0f, 235.0f);
  az = std::clamp(az, -235.0f, 235.0f);
  const StrikeTarget target = pick_target(w, ax, az);
  f.pending = target;
  f.aim_x = ax;
  f.aim_z = az;
  f.charge = kChargeTime;

  bool warn = false;
  // The cue sounds if the player is the target or stands within 13 m of the turbine's base or the
  // ground point.
  switch (target.kind) {
    case Kind::Mech: warn = target.mech_id == player.id; break;
    case Kind::Turbine:
      warn = target.turbine < f.turbines.size() && distance(f.turbines[target.turbine].base(), p) < 13.0f;
      break;
    case Kind::Ground: warn = distance(target.point, p) < 13.0f; break;
  }
  if (warn && player.alive) w.events.push_back(WorldEvent::notice(kLightningCue));
  if (const std::optional<Vec3> q = target_point(w, target))
    w.events.push_back(WorldEvent::sound(kChargeSound, q->x, q->y, q->z));
}

void charge_glow(World& w, const StrikeTarget& target, Vec3 q) {
  fx::Fx& fx = w.fx;
  // Runs from 0 at the start of the charge toward 1 at the strike and drives colour, spread, count
  // and size together.
  const float c = 1.0f - w.farm->charge / kChargeTime;
  const Vec3 colour{1.6f + 3.0f * c, 2.4f + 3.5f * c, 6.0f + 6.0f * c};
  const float alpha = 0.5f + 0.5f * c;
  const float spread = 0.6f + 1.2f * c;
  // Two sparks per tick at first, up to five near the end.
  const int n = sat_cast<int>(4.0f * c + 2.0f);
  for (int i = 0; i < n; ++i) {
    Vec3 v;
    // Redraws until the point lies inside the unit ball, which spreads the sparks evenly in all
    // directions; corners of the cube would otherwise get more. Points almost at the centre are
    // refused too, since they would hardly move.
    for (;;) {
      v.x = 2.0f * fx::r(fx) - 1.0f;
      v.y = 2.0f * fx::r(fx) - 1.0f;
      v.z = 2.0f * fx::r(fx) - 1.0f;
      const float d2 = glm::dot(v, v);
      if (d2 > 0.0001f && d2 <= 1.0f) break;
    }
    fx::push_glow(fx, fx::flash(colour, alpha, q + v * spread, 3.0f * v * spread, 0.12f + 0.2f * c, 0.12f, 1.0f));
  }
  const float size = 0.5f + 1.2f * c;
  fx::push_glow(fx, one_tick(0.25f * colour, 0.5f, q, size));
  if (target.kind != Kind::Turbine) return;

  // The index is not tested here. The caller must pass a target for which target_point gave a
  // point, as that checks the range.
  const Turbine& tb = w.farm->turbines[target.turbine];
  const Vec3 forward{math::sin(tb.yaw), 0.0f, math::cos(tb.yaw)};
  const Vec3 right{math::cos(tb.yaw), 0.0f, -math::sin(tb.yaw)};
  const Vec3 hub = tb.tower_point(kHubHeight) + 4.4f * forward;
  for (const glm::vec2 d : blade_directions(0.0f, 1.0f, tb.rotor_angle, 0, 3)) {
    // The blade direction is two-dimensional: x runs along the rotor's right-hand axis and y
    // straight up.
    const Vec3 tip = hub + 21.9f * (d.x * right + Vec3(0.0f, d.y, 0.0f));
    fx::push_glow(fx, one_tick(colour, alpha, tip, size));
  }
}

// Raises the overheat and shock timers of a struck mech to at least `t`.
void shock(Mech& m, float t) {
  m.overheat_timer = std::max(m.overheat_timer, t);
  m.shock_timer = std::max(m.shock_timer, t);
}

// Lands the bolt at q in three steps: the flash and noise common to every strike, the effect on
// the target itself, then a weaker shock to mechs around it.
void strike(World& w, const StrikeTarget& target, Vec3 q) {
  Farm& f = *w.farm;
  fx::Fx& fx = w.fx;
  f.strikes.push_back(Strike{lightning_bolt(f.bolt_rng, q), target, static_cast<float>(w.time)});
  f.strike_counts[static_cast<std::size_t>(target.kind)] += 1;

  fx::start_slot_effect(fx, q + Vec3(0.0f, 14.0f, 0.0f), {0.75f, 0.82f, 1.0f}, 9000.0f, 0.1f, 0.3f,
                        {0.6f, 0.7f, 1.0f});
  fx::push_glow(fx, fx::flash({12.0f, 13.0f, 16.0f}, 1.0f, q, Vec3{0.0f}, 9.0f, 0.15f, 2.0f));
  fx::emit_sparks(fx, q, 18, 1.4f);
  w.events.push_back(WorldEvent::sound_amount(kThunder, q.x, q.y, q.z, 1.0f));
  w.events.push_back(WorldEvent::blast(q.x, q.y, q.z, 0.6f));
  w.events.push_back(WorldEvent::noise(q.x, q.z, 150.0f));

  // Remembers the mech hit directly, so the area shock below does not hurt it a second time.
  std::optional<std::int32_t> struck;
  switch (target.kind) {
    case Kind::Ground:
      fx.scorch.put(q.x, q.z, 3.2f, 0.9f);
      w.terrain.blast_crater(q.x, q.z, 1.6f, 0.35f);
      fx::emit_clods(fx, q, 8);
      fx::emit_ground_dust(fx, w.terrain.height(q.x, q.z), q.x, q.z, 1.8f, 0.6f, 0.0f, 0.0f);
      terrain::stamp_mark(w.terrain, q.x, q.z, 3.0f, 255);
      break;
    case Kind::Mech: {
      struck = target.mech_id;
      std::size_t i = 0;
      // Without a living mech of that id the direct hit is skipped, while the area shock still
      // follows.
      if (!live_mech(w.mechs, target.mech_id, &i)) break;
      const bool player = w.mechs[i].is_player;
      hurt_mech(w, i, {0.0f, -1.0f, 0.0f}, player ? 70.0f : 75.0f, true, "lightning");
      Mech& m = w.mechs[i];
      // Tested after the damage, so a mech killed by the bolt gets no timers.
      if (m.alive) {
        shock(m, player ? 1.6f : 3.0f);
        if (player) {
          m.heat = 1.0f;
          // Raises the 1.6 s just set to at least 2.4 s, so the player overheats for longer than
          // the shock lasts.
          m.overheat_timer = std::max(m.overheat_timer, 2.4f);
        }
      }
      if (player) {
        w.events.push_back(WorldEvent::notice(kStruckCue));
        w.events.push_back(WorldEvent::shake(0.5f));
      } else {
        w.events.push_back(
            WorldEvent::highlight(kLightningKill).put_point(8, m.pos.x, m.pos.y, m.pos.z).put_i32(20, m.id));
      }
      fx::emit_sparks(fx, q, 30, 1.8f);
      break;
    }
    case Kind::Turbine:
      hit_turbine(w, target.turbine, 0.0f, 0.0f, 25.0f);
      if (target.turbine < f.turbines.size()) f.turbines[target.turbine].smoke_timer = 14.0f;
      fx::emit_sparks(fx, q + Vec3(0.0f, 0.8f, 0.0f), 12, 1.0f);
      break;
  }

  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.kind == BotKind::Spotter || (struck && m.id == *struck)) continue;
    const float dx = m.pos.x - q.x, dz = m.pos.z - q.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d < 9.0f)) continue;
    // A mech exactly at the strike point has no direction away from it, so +x stands in and avoids
    // dividing by zero.
    const Vec3 dir = d > 0.0f ? Vec3(dx / d, 0.0f, dz / d) : Vec3(1.0f, 0.0f, 0.0f);
    // Falls evenly from 1 at the centre to 0 at 9 m. At 4.5 m it is 0.5, which means 5 damage and
    // timers of at least 0.75 s.
    const float near = 1.0f - d / 9.0f;
    hurt_mech(w, i, dir, near * 10.0f, true, "lightning");
    Mech& hit = w.mechs[i];
    if (hit.alive) {
      shock(hit, near * 0.5f + 0.5f);
      if (hit.is_player) w.events.push_back(WorldEvent::notice(kStruckCue));
    }
    fx::emit_sparks(fx, hit.pos + Vec3(0.0f, 0.5f, 0.0f), 8, 0.8f);
  }
}

// The flash of the recent strikes and their bolts, redrawn every tick while it lasts.
void draw_bolts(World& w, float now) {
  const Farm& f = *w.farm;
  // One brightness, that of the freshest strike, is shared by all the bolts still in the list.
  float g = 0.0f;
  for (const Strike& s : f.strikes)
    if (now >= s.time) g = std::max(g, math::exp(-(now - s.time) / 0.11f));
  if (!(g >= 0.05f)) return;
  const float h = std::min(g, 1.0f);
  for (const Strike& s : f.strikes) {
    for (const BoltSegment& seg : s.segments) {
      // A hot core and a wider halo, each drawn along the segment back to its start.
      auto push = [&](float size, Vec3 colour, float alpha) {
        fx::push_glow(w.fx, fx::frozen_glow(colour, alpha, seg.b, size, Vec3{0.0f}, seg.b - seg.a, 1.0f));
      };
      push(0.35f, {14.0f * h, 15.0f * h, 20.0f * h}, 1.0f);
      push(1.6f, {1.5f * h, 1.8f * h, 3.0f * h}, 0.6f);
    }
  }
}

}  // namespace

StrikeTarget pick_target(const World& w, float x, float z) {
  const float ground = w.terrain.height(x, z);
  float score = ground;
  StrikeTarget out = StrikeTarget::at_ground({x, ground, z});
  if (w.farm) {
    for (std::size_t i = 0; i < w.farm->turbines.size(); ++i) {
      const Turbine& tb = w.farm->turbines[i];
      if (!tb.standing()) continue;
      const float s = tb.y + kTurbineScore - 2.0f * flat_distance(x, z, tb.x, tb.z);
      if (s > score) {
        out = StrikeTarget::at_turbine(i);
        score = s;
      }
    }
  }
  for (const Mech& m : w.mechs) {
    if (!m.alive) continue;
    // The player is scored like any bot, so standing beside something taller can draw the bolt
    // away.
    const float top = m.body_point().y + (m.kind == BotKind::Spotter ? 1.0f : 4.0f * m.size);
    const float s = top - 2.0f * flat_distance(x, z, m.pos.x, m.pos.z);
    if (s > score) {
      out = StrikeTarget::at_mech(m.id);
      score = s;
    }
  }
  return out;
}

// Gives the point a bolt would hit, or nothing when the turbine no longer stands or the mech is
// dead; callers then skip the glow or the strike.
std::optional<Vec3> target_point(const World& w, const StrikeTarget& target) {
  switch (target.kind) {
    case Kind::Turbine: {
      if (!w.farm || target.turbine >= w.farm->turbines.size()) return std::nullopt;
      const Turbine& tb = w.farm->turbines[target.turbine];
      if (!tb.standing()) return std::nullopt;
      return Vec3{tb.x, tb.y + kTurbineScore, tb.z};
    }
    case Kind::Mech: {
      const Mech* m = live_mech(w.mechs, target.mech_id);
      if (!m) return std::nullopt;
      const Vec3 body = m->body_point();
      // Aims near the top of a walker, a little under the height it was scored with, and at the
      // body itself for a Spotter.
      return m->kind == BotKind::Spotter ? body : body + Vec3(0.0f, 3.2f * m->size, 0.0f);
    }
    case Kind::Ground: return target.point;
  }
  return std::nullopt;
}

// Returns the positions of living mechs within 110 m, starting at index first so that a caller can
// leave out the player.
std::vector<Vec3> bots_near(const std::vector<Mech>& mechs, std::size_t first, Vec3 centre) {
  std::vector<Vec3> out;
  for (std::size_t i = first; i < mechs.size(); ++i)
    if (mechs[i].alive && distance(mechs[i].pos, centre) < 110.0f) out.push_back(mechs[i].pos);
  return out;
}

// Alternates between two states: waiting, while next_strike runs down, and charging, while pending
// holds a target.
void lightning(World& w) {
  if (!w.farm) return;
  Farm& f = *w.farm;
  const float now = static_cast<float>(w.time);
  std::erase_if(f.strikes, [now](const Strike& s) { return now - s.time >= kStrikeLife; });

  if (!f.pending) {
    f.next_strike -= kDt;
    // The wait keeps running down without player control, so an overdue strike begins on the first
    // tick that control is back.
    if (f.next_strike <= 0.0f && w.player_control != 0) choose(w);
  } else {
    f.charge -= kDt;
    // Picks again from the fixed aim point every tick, so a mech can walk out of the strike and
    // another target can take its place while it charges.
    f.pending = pick_target(w, f.aim_x, f.aim_z);
    const StrikeTarget target = *f.pending;
    const std::optional<Vec3> q = target_point(w, target);
    if (f.charge <= 0.0f) {
      // Cleared even if there is no point to hit, which drops the strike and lets the next wait
      // begin.
      f.pending.reset();
      if (q) strike(w, target, *q);
    } else if (q) {
      charge_glow(w, target, *q);
    }
  }
  // Drawn last, so a bolt added this tick shows at once at full brightness.
  draw_bolts(w, now);
}

}  // namespace kor::farm
