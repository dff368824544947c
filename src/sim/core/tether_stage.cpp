/*
 * Runs the tick's work on tether wires and the bots that hold them. A wire names its bot by id, so
 * snapping and ageing look the bot up again and drop wires whose bot is no longer living. Snapping
 * empties w.tether_wires, ageing rebuilds it from the survivors, and the hold on the player
 * follows from what is left. Deaths underfoot or in hazards come before the wave-end check, which
 * therefore sees them in the same tick, and departed bots are erased after that.
 */
#include "sim/core/tether_stage.h"

#include <algorithm>
#include <cmath>

#include "sim/core/waves.h"
#include "sim/core/world.h"
#include "sim/maps/lake.h"

namespace kor::world {
namespace {

constexpr float kTick = 1.0f / 60.0f;
constexpr std::uint8_t kStrainSound = 40;
constexpr std::uint8_t kCrushSound = 5;
constexpr std::uint8_t kSplashSound = 10;
constexpr std::uint8_t kThrowOffHighlight = 11;
constexpr std::uint8_t kSnapNotice = 30;

Mech* living(World& w, std::int32_t id) {
  auto it = std::find_if(w.mechs.begin(), w.mechs.end(), [id](const Mech& m) { return m.alive && m.id == id; });
  return it == w.mechs.end() ? nullptr : &*it;
}

// Unlike living, this also returns a dead mech that is still in the list.
Mech* any_with(World& w, std::int32_t id) {
  auto it = std::find_if(w.mechs.begin(), w.mechs.end(), [id](const Mech& m) { return m.id == id; });
  return it == w.mechs.end() ? nullptr : &*it;
}

bool counted(const World& w) { return w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave; }

bool has_brain(const Mech& m) { return m.role.has_value(); }

// s runs along the causeway and p across it, measured from (-30, 6). The half width is 3.6 in the
// middle and 0.3 at the ends, narrowing sooner on the positive side: at s = 5.5 it is about 3.39,
// at s = -5.5 about 3.59.
bool on_causeway(float x, float z) {
  const float s = 0.581035137f * (x + 30.0f) + 0.813878477f * (z - 6.0f);
  const float p = 0.813878477f * (x + 30.0f) - 0.581035137f * (z - 6.0f);
  if (std::abs(s) >= 11.3f) return false;
  const float t = std::clamp(s, -11.0f, 11.0f);
  float k;
  if (t > 0.0f) {
    const float q = t / 11.0f;
    k = q * q * q;
  } else {
    const float q = t / -11.0f;
    const float q2 = q * q;
    const float q4 = q2 * q2;
    k = q4 * q4;
  }
  const float half = 3.3f * std::sqrt(std::max(1.0f - k, 0.0f)) + 0.3f;
  return std::abs(p) < half;
}

bool in_water(float x, float z) {
  return lake::basin_at(static_cast<double>(x), static_cast<double>(z)) < 1.0 && lake::island_at(static_cast<double>(x), static_cast<double>(z)).weight < 0.05 && !on_causeway(x, z);
}

// Cuts all wires at once, when the player dashes or is dead. Only a dash shoves the bots, heats
// the player and reports the snap.
void snap_all(World& w, bool dashed) {
  const std::vector<TetherWire> wires = std::exchange(w.tether_wires, {});
  for (const TetherWire& wire : wires) {
    Mech* bot = living(w, wire.bot);
    if (!bot) continue;
    const Vec3 a = tether::player_end(w.player(), wire);
    const Vec3 b = bot->nose_point();
    if (dashed) {
      Vec3 dir{a.x - b.x, 0.0f, a.z - b.z};
      const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
      dir = len > 0.0f ? dir / len : Vec3{1.0f, 0.0f, 0.0f};
      bot->shove(dir, 4.0f, 1.3f, 0.35f);
    }
    if (has_brain(*bot)) {
      bot->role->wired = false;
      bot->role->wire_cooldown = std::max(bot->role->wire_cooldown, 9.0f);
    }
    tether::wire_break_fx(w, b, a);
  }
  if (!dashed) return;
  const auto n = static_cast<std::uint32_t>(wires.size());
  Mech& player = w.player();
  // Each wire costs 0.08 heat, but the amount is cut so that it does not lift the player past
  // 0.95: three wires at heat 0.8 add 0.15, not 0.24.
  player.add_heat(std::min(0.08f * static_cast<float>(n), std::max(0.95f - player.heat, 0.0f)), w.events);
  if (counted(w)) w.wires_snapped += n;
  const Vec3 body = player.body_point();
  w.events.push_back(WorldEvent::highlight(kThrowOffHighlight).put_point(8, body.x, body.y, body.z).put_u32(20, n));
  w.events.push_back(WorldEvent::notice(kSnapNotice).put_u32(8, n));
  w.events.push_back(WorldEvent::impact(player.pos.x, player.pos.y, player.pos.z, 0.1f, 30.0f));
}

// Takes the whole list and puts back only the wires that still hold, in their old order.
void update_wires(World& w) {
  std::vector<TetherWire> wires = std::exchange(w.tether_wires, {});
  for (TetherWire wire : wires) {
    Mech* bot = living(w, wire.bot);
    if (!bot) continue;
    const Vec3 a = tether::player_end(w.player(), wire);
    const Vec3 b = bot->nose_point();
    wire.age += kTick;
    const float limit = w.ice && in_water(bot->pos.x, bot->pos.z) ? 3.0f : 6.0f;
    if (wire.age > limit) {
      tether::wire_break_fx(w, b, a);
      if (has_brain(*bot)) bot->role->wired = false;
      continue;
    }
    const float dy = a.y - b.y;
    // The horizontal reach left after the height difference, at least 1. With length 10 and dy 6
    // it is 8, so a bot 9 away is moved 1 closer. That is 60 per second, and the velocity stored
    // for the bot is capped at 14.
    const float reach = std::sqrt(std::max(wire.length * wire.length - dy * dy, 1.0f));
    const float dx = a.x - b.x, dz = a.z - b.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    if (h > 0.001f && h > reach) {
      const float excess = h - reach;
      const float nx = dx / h, nz = dz / h;
      bot->pos.x += nx * excess;
      bot->pos.z += nz * excess;
      const float v = excess / kTick;
      const float speed = std::min(v, 14.0f);
      bot->vel = Vec3{nx * speed, 0.0f, nz * speed};
      wire.strain_timer -= kTick;
      if (wire.strain_timer <= 0.0f) {
        const Vec3 mid = (a + b) * 0.5f;
        w.events.push_back(WorldEvent::sound_amount(kStrainSound, mid.x, mid.y, mid.z, std::min(v / 6.0f, 1.0f)));
        wire.strain_timer = 0.45f;
      }
      if (w.fx.rng.next_f32() < 0.35f) {
        const float gx = bot->pos.x, gz = bot->pos.z;
        fx::emit_ground_dust(w.fx, w.terrain.height(gx, gz), gx, gz, 0.6f, 0.3f, 1.5f * nx, 1.5f * nz);
      }
    } else {
      bot->vel = Vec3{0.0f};
    }
    w.tether_wires.push_back(wire);
  }
}

void hold_player(World& w) {
  const std::size_t n = w.tether_wires.size();
  const float v = n == 0 ? 1.0f : n == 1 ? 0.7f : n == 2 ? 0.5f : 0.35f;
  // Ice halves the slowdown: one wire gives 0.85 instead of 0.7, three or more 0.675 instead of
  // 0.35. No wires gives 1, which frees the player again.
  w.player().tether_hold = w.ice ? 0.5f + 0.5f * v : v;
  if (n > 0 && counted(w)) w.tethered_time += kTick;
}

// Holds indices into w.mechs, valid only while no mech is added or removed between the two passes
// of crush.
struct Stomp {
  std::size_t stomper;
  std::size_t bot;
  Vec3 toe;
};

// Collects the hits first and deals the damage afterwards, so the test sees all mechs as they
// stood before the first kill. There is no side check: any living mech other than a spotter or
// tether bot can crush.
void crush(World& w) {
  std::vector<Stomp> stomps;
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.kind == BotKind::Spotter || m.kind == BotKind::Tether) continue;
    for (std::size_t f = 0; f < 2; ++f) {
      if (!(m.part_health[2 + f] > 0.0f)) continue;
      const Foot& foot = m.feet[f];
      // A planted foot does not crush; it must be swinging or have its bit set in landed_feet.
      if (!foot.swinging && !(m.landed_feet & (1u << f))) continue;
      const Vec3 t = foot.drawn + Vec3{std::sin(m.legs_yaw), 0.0f, std::cos(m.legs_yaw)} * (0.35f * m.size);
      const float r = 0.9f * m.size + 0.45f;
      for (std::size_t j = 0; j < w.mechs.size(); ++j) {
        const Mech& bot = w.mechs[j];
        if (!bot.alive || bot.kind != BotKind::Tether) continue;
        if (!(bot.pos.y - 1.2f < t.y && t.y < bot.pos.y + 1.52f)) continue;
        const float hx = bot.pos.x - t.x, hz = bot.pos.z - t.z;
        if (!(std::sqrt(hx * hx + hz * hz) < r)) continue;
        // A bot under several feet is crushed once, credited to the first stomper in list order.
        if (std::any_of(stomps.begin(), stomps.end(), [j](const Stomp& s) { return s.bot == j; })) continue;
        stomps.push_back({i, j, t});
      }
    }
  }
  for (const Stomp& s : stomps) {
    if (!w.mechs[s.bot].alive) continue;
    const Vec3 b = w.mechs[s.bot].body_point();
    float gx = b.x - s.toe.x, gz = b.z - s.toe.z;
    const float gl = std::sqrt(gx * gx + gz * gz);
    if (gl > 0.0f) {
      gx = gx / gl * 0.3f;
      gz = gz / gl * 0.3f;
    } else {
      gx = 0.3f;
      gz = 0.0f;
    }
    const Vec3 dir = normalize(Vec3{gx, -1.0f, gz});
    // damage_source and crush_hit are world state set for this one call. They are reset after it,
    // or they would still describe this stomp when later damage is dealt.
    w.damage_source = DamageSource{1, w.mechs[s.stomper].id};
    w.crush_hit = 1;
    w.damage_mech(s.bot, part_tag::kHull, dir, 999.0f, false, true);
    w.crush_hit = 0;
    w.damage_source = DamageSource{};
    const Vec3 q{b.x, s.toe.y + 0.25f, b.z};
    w.events.push_back(WorldEvent::sound(kCrushSound, q.x, q.y, q.z, 1));
    fx::emit_sparks(w.fx, q, 18, 0.9f);
    fx::emit_ground_dust(w.fx, w.terrain.height(b.x, b.z), b.x, b.z, 0.9f, 0.5f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
      // Separate statements fix the order of the four draws, since C++ leaves the evaluation order
      // of function arguments open. Checkpoints record w.rng's next output, so adding a draw here
      // makes a re-run disagree with a stored log.
      const float d1 = w.rng.next_f32();
      const float d2 = w.rng.next_f32();
      const float d3 = w.rng.next_f32();
      const float d4 = w.rng.next_f32();
      const float a = kTau * d1;
      const float sp = 4.0f * d2 + 3.0f;
      bodies::spawn_debris(w.debris_pools[bodies::kPlates], w.rng, q,
                           Vec3{sp * kor::math::sin(a), 1.5f * d3 + 0.5f, sp * kor::math::cos(a)},
                           0.13f * d4 + 0.12f, 20.0f, 1);
    }
  }
}

// Once only tether bots remain of the wave, strikes them off wave_ids, cuts their wires and starts
// them leaving. A pending reinforcement or a dead player holds this back.
void wave_end(World& w) {
  if (w.run_phase != RunPhase::Wave || !w.player().alive || w.reinforcement_due != 0) return;
  const bool fighters = std::any_of(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) {
    return m.alive && m.kind != BotKind::Tether && mech_in_id_list(w.wave_ids, m);
  });
  if (fighters) return;
  std::vector<std::int32_t> released;
  for (const Mech& m : w.mechs)
    if (is_listed_tether(w.wave_ids, m)) released.push_back(m.id);
  if (released.empty()) return;
  auto listed = [&](std::int32_t id) { return std::find(released.begin(), released.end(), id) != released.end(); };
  std::erase_if(w.wave_ids, listed);
  std::vector<TetherWire> wires = std::exchange(w.tether_wires, {});
  for (const TetherWire& wire : wires) {
    if (!listed(wire.bot)) {
      w.tether_wires.push_back(wire);
      continue;
    }
    if (const Mech* bot = any_with(w, wire.bot))
      tether::wire_break_fx(w, bot->nose_point(), tether::player_end(w.player(), wire));
  }
  for (Mech& m : w.mechs) {
    if (!has_brain(m) || !mech_in_id_list(released, m)) continue;
    // A positive leave_timer marks a bot as leaving; the tiny start value is what lets leaving()
    // count it up.
    m.role->leave_timer = 0.001f;
    m.role->wired = false;
  }
}

void leaving(World& w) {
  for (Mech& m : w.mechs)
    if (m.alive && has_brain(m) && m.role->leave_timer > 0.0f) m.role->leave_timer += kTick;
  const Vec3 p = w.player().pos;
  std::vector<std::int32_t> gone;
  for (const Mech& m : w.mechs) {
    if (!m.alive || !has_brain(m)) continue;
    const float t = m.role->leave_timer;
    const float hx = m.pos.x - p.x, hz = m.pos.z - p.z;
    // A bot goes after 20 seconds, or after 3 once it is more than 90 away from the player. A
    // timer still at 0 matches neither.
    if (t > 20.0f || (t > 3.0f && std::sqrt(hx * hx + hz * hz) > 90.0f)) gone.push_back(m.id);
  }
  if (gone.empty()) return;
  auto out = [&](std::int32_t id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); };
  std::erase_if(w.tether_wires, [&](const TetherWire& t) { return out(t.bot); });
  // Erasing shifts the later mechs, so no index, pointer or reference into w.mechs may be kept
  // across this step.
  std::erase_if(w.mechs, [&](const Mech& m) { return m.alive && has_brain(m) && out(m.id); });
}

}  // namespace

void tether_hazards(World& w) {
  if ((!w.ice && !w.volcano) || w.mechs.size() < 2) return;
  const bool holes = w.ice && w.terrain.pits;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || m.kind != BotKind::Tether) continue;
    const float x = m.pos.x, z = m.pos.z;
    if (holes && pits::depth_at(*w.terrain.pits, x, z) > 0.5f) {
      w.damage_source = DamageSource{};
      w.damage_cause = "ice";
      w.damage_mech(i, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, false, true);
      w.damage_cause.reset();
      fx::emit_splash(w.fx, x, z, 0.8f);
      w.fx.ripples.put(x, z, static_cast<float>(w.time), 0.48f);
      w.events.push_back(WorldEvent::of_kind(kSplashSound).put_f32(4, x).put_f32(8, 0.0f).put_f32(12, z).put_f32(16, 0.8f));
      continue;
    }
    if (w.volcano && volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time)) > 0.3f) {
      w.damage_source = DamageSource{};
      w.damage_cause = "lava";
      w.damage_mech(i, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, false, true);
      w.damage_cause.reset();
    }
  }
}

void tether_stage(World& w, float dash_before) {
  if (w.mechs.empty() || (w.tether_aim_option == 0 && w.tether_wires.empty())) return;
  const bool player_was_alive = w.player().alive;
  // True only on the tick a dash starts: a timer going from 0 to 0.3 counts, 0.3 to 0.28 does not.
  const bool dashed = dash_before <= 0.0f && w.player().dodge_burn > 0.0f;
  if (!w.tether_wires.empty() && (!w.player().alive || dashed)) snap_all(w, dashed);
  update_wires(w);
  hold_player(w);
  crush(w);
  tether_hazards(w);
  wave_end(w);
  leaving(w);
  tether_reinforcement(w, player_was_alive);
}

}  // namespace kor::world
