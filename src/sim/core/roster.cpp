// The roster: every spawn and removal of mechs goes through here, drawing from
// the world generator in a fixed order so that a replay places the same bots.
#include <algorithm>
#include <cmath>

#include "sim/core/clear_ground.h"
#include "sim/core/world.h"
#include "sim/maps/canyon.h"

namespace kor {
namespace {

float sign_of_draw(float u) { return u < 0.5f ? -1.0f : 1.0f; }

// The role part of a new bot's memory; standard and heavy bots draw nothing.
BotRole roll_role(BotKind kind, Pcg32& rng, float pause_factor) {
  BotRole r;
  if (kind == BotKind::Standard || kind == BotKind::Heavy) return r;
  // The draws are taken in a fixed order, whatever order the fields use them in. A Spotter takes
  // seven in all, a Tether eight, the other kinds that reach this point four. Adding, dropping or
  // moving one shifts every later draw from the generator.
  const float u0 = rng.next_f32();
  const float u1 = rng.next_f32();
  const float u2 = rng.next_f32();
  const float u3 = rng.next_f32();
  r.stomp_cooldown = 0.5f + u0;
  r.side = sign_of_draw(u2);
  r.strafe_timer = 0.8f + 0.8f * u3;
  r.reload = pause_factor * (2.5f + 2.0f * u1);
  if (kind == BotKind::Spotter || kind == BotKind::Tether) {
    const float u4 = rng.next_f32();
    const float u5 = rng.next_f32();
    const float u6 = rng.next_f32();
    r.orbit_sign = sign_of_draw(u4);
    if (kind == BotKind::Spotter) {
      r.orbit_radius = 24.0f + 6.0f * u5;
      r.replan_timer = 1.5f + 1.5f * u6;
    } else {
      r.orbit_radius = 10.0f + 6.0f * u5;
      r.replan_timer = 0.3f + 0.6f * u6;
      const float u7 = rng.next_f32();
      r.wire_cooldown = 1.5f + 2.5f * u7;
    }
  }
  return r;
}

float heading_draw(Pcg32& rng) { return rng.next_f32() * kTau; }

// Clear of buildings and of obstacle circles by 5 m.
bool clear_of_structures(const Terrain& t, float x, float z) {
  if (t.city && city::building_within(*t.city, x, z, 5.0f, -INFINITY)) return false;
  return std::none_of(t.towers.begin(), t.towers.end(),
                      [&](const Circle& c) { return std::hypot(x - c.x, z - c.z) < c.radius + 5.0f; });
}

float forest_at(const Terrain& t, float x, float z) { return terrain::height_at(t.layer(terrain::kForest), x, z); }

bool contains_id(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::int32_t World::spawn_mech(BotKind kind, float x, float z, float heading, bool hunt, float pause_factor,
                               float hull) {
  // The id is the counter after its increment, so next_id holds the last id given out.
  const auto id = static_cast<std::int32_t>(++next_id);
  Mech m = Mech::new_bot(id, static_cast<std::uint8_t>(kind), x, z, heading, hull, world::WorldGround(terrain));
  // The role's draws come before the four common ones below, and callers draw the heading before
  // calling. This order is part of what a replay repeats.
  BotRole role = roll_role(m.kind, rng, pause_factor);
  const float r0 = rng.next_f32();
  const float r1 = rng.next_f32();
  const float r2 = rng.next_f32();
  const float r3 = rng.next_f32();
  // The common fields are set over the rolled role, for every kind. The sighting time lies far in
  // the past to go with sees being false. The hunt argument only sets wanders; hunting starts true
  // either way.
  role.seen_time = -1000000.0f;
  role.sees = false;
  role.hunting = true;
  role.wander = role.home = Vec3{x, 0.0f, z};
  role.burst = 0.0f;
  role.pause = 1.0f + 2.0f * r0;
  role.rocket_cooldown = pause_factor * (4.0f + 5.0f * r1);
  role.roam_strafe_dir = sign_of_draw(r2);
  role.roam_strafe_timer = 2.0f + 3.0f * r3;
  role.tempo = pause_factor;
  role.charge_total = 1.3f;
  role.wanders = hunt;
  role.alert = 0;
  m.role = role;
  // The new mech goes last, and callers rely on that when they adjust mechs.back() right after the
  // spawn.
  mechs.push_back(m);
  return id;
}

// Places the bot exactly where it is told, with no test of the ground, and marks it alert from the
// start.
std::int32_t World::spawn_enemy(BotKind kind, float x, float z) {
  const float heading = heading_draw(rng);
  const std::int32_t id =
      spawn_mech(kind, x, z, heading, true, 1.0f, world::kBotHulls[static_cast<std::size_t>(kind)]);
  if (mechs.back().role) mechs.back().role->alert = 1;
  return id;
}

void World::spawn_backdrop_bot(bool near) {
  const Vec3 player_pos = player().pos;
  const float min_distance = near ? 85.0f : 130.0f;
  float x = 0.0f, z = 0.0f;
  // Each attempt takes two draws whether or not it passes, so the count of draws depends on the
  // terrain and on the player's position. If all 200 fail, the last candidate is used as it
  // stands.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Candidates cover x from -200 to 200 and z from -200 to 190.
    x = rng.next_f32() * 400.0f - 200.0f;
    z = rng.next_f32() * 390.0f - 200.0f;
    if (terrain.height(x, z) < 0.8f) continue;
    if (forest_at(terrain, x, z) > 0.2f || !clear_of_structures(terrain, x, z)) continue;
    if (std::hypot(x + 20.0f, z + 205.0f) < 34.0f) continue;
    // The bot must stand between min_distance and 220 m from the player, measured on the ground
    // plane.
    const float d = std::hypot(x - player_pos.x, z - player_pos.z);
    if (d < min_distance || d > 220.0f) continue;
    if (map() == Map::Canyon && !canyon::spot_clear(terrain, x, z)) continue;
    break;
  }
  const float heading = heading_draw(rng);
  spawn_mech(BotKind::Standard, x, z, heading, false, 1.0f, world::kBotHulls[0]);
}

std::optional<std::size_t> World::spawn_enemy_near_player(float radius, BotKind kind) {
  // Bots leave without the per-id release: the whole scene is being replaced.
  mechs.resize(1);
  // Only the player is left by now, so this call mainly resets the run's counters. It sets the
  // countdown to 4, which is why the very long countdown is written after it.
  clear_enemies();
  wave_countdown = 1.0e9f;
  const Vec3 target = player().body_point();
  const Vec3 centre = player().pos;
  // Tries 24 bearings 15 degrees apart, starting towards +z. Nothing is drawn from the generator
  // until a spot is accepted. When none is, the result is empty, but the former enemies are
  // already gone.
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) / 24.0f * kTau;
    const float x = centre.x + radius * math::sin(a);
    const float z = centre.z + radius * math::cos(a);
    const float ground = terrain.height(x, z);
    // Written as negated comparisons so that a NaN height is rejected too.
    if (!(ground > 0.8f) || !(forest_at(terrain, x, z) < 0.2f) || !clear_of_structures(terrain, x, z)) continue;
    // Looks from 6 m above the ground to the player's body point. The spot counts only when the
    // trace ends on a mech with info1 of 0, so anything standing between them rules it out.
    const SegmentHit sight = trace_segment(Vec3{x, ground + 6.0f, z}, target, 0);
    if (!sight.is(HitKind::Mech) || sight.info1 != 0) continue;

    const float heading = heading_draw(rng);
    spawn_mech(kind, x, z, heading, true, 1.0f, world::kBotHulls[static_cast<std::size_t>(kind)]);
    Mech& bot = mechs.back();
    // Turns the bot to face the player, replacing the drawn heading; the draw above still uses up
    // its number. Headings are measured from +z towards +x, hence atan2 with x first.
    bot.reset_stance(math::atan2(centre.x - x, centre.z - z), world::WorldGround(terrain));
    bot.role->alert = 1;
    bot.role->burst = 0.0f;
    // A pause this long does not run out within a run, while the rocket cooldown starts already
    // expired.
    bot.role->pause = 1.0e9f;
    bot.role->rocket_cooldown = 0.0f;
    // This is an index into mechs, not an id, and holds only until mechs are removed.
    return mechs.size() - 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> World::spawn_enemy_facing_player(float radius) {
  const std::optional<std::size_t> index = spawn_enemy_near_player(radius, BotKind::Standard);
  if (index) {
    const Vec3 bot = mechs[*index].pos;
    Mech& p = player();
    p.reset_stance(math::atan2(bot.x - p.pos.x, bot.z - p.pos.z), world::WorldGround(terrain));
  }
  return index;
}

std::vector<std::int32_t> World::spawn_group(std::uint32_t count, float cx, float cz, float fx, float fz,
                                             float pause_factor, float hull_factor) {
  // The counter has eight bits, so after 255 it wraps to 0 and is moved on to 1; 0 is thus not
  // given to a group.
  group_counter = static_cast<std::uint8_t>(group_counter + 1);
  if (group_counter == 0) group_counter = 1;
  const std::uint8_t group = group_counter;

  // A zero, infinite or NaN direction fails this test and falls back to +z.
  if (const float len = std::sqrt(fx * fx + fz * fz); len > 0.0f && std::isfinite(len)) {
    fx /= len;
    fz /= len;
  } else {
    fx = 0.0f;
    fz = 1.0f;
  }

  float x0 = cx, z0 = cz;  // the centre, moved to the first clear point of the rings
  if (!world::is_clear_ground(*this, cx, cz)) {
    bool found = false;
    // Searches rings 3 m apart out to 60 m, with 10 points on the first and 48 on the last,
    // without drawing numbers. If no point is clear, the given centre stays.
    for (int j = 1; j <= 20 && !found; ++j) {
      const int points = 2 * j + 8;
      const float radius = 3.0f * static_cast<float>(j);
      for (int k = 0; k < points; ++k) {
        const float b = static_cast<float>(k) * kTau / static_cast<float>(points);
        const float x = cx + radius * math::cos(b), z = cz + radius * math::sin(b);
        if (world::is_clear_ground(*this, x, z)) {
          x0 = x;
          z0 = z;
          found = true;
          break;
        }
      }
    }
  }

  std::vector<std::int32_t> ids;
  // Members stand in pairs, one behind the other, and the pairs are centred across the facing
  // direction. Five members make three pairs, so middle is 1 and the rows are -1, 0 and 1. A count
  // of 0 wraps here, but the loop then does not run.
  const float middle = static_cast<float>((count + 1) / 2 - 1) / 2.0f;
  for (std::uint32_t i = 0; i < count; ++i) {
    const float row = static_cast<float>(i >> 1) - middle;
    const auto behind = static_cast<float>(i & 1u);
    // The pairs are 6.5 m apart and odd members stand 5 m behind. Facing +z with four members, the
    // first goes to x0 + 3.25, z0 and the second to x0 + 3.25, z0 - 5.
    const float slot_x = x0 + row * 6.5f * -fz - behind * 5.0f * fx;
    const float slot_z = z0 + row * 6.5f * fx - behind * 5.0f * fz;
    float x = x0, z = z0;
    // The first 40 tries stay within 4 m of the slot on each axis, the last 20 within 6 m of the
    // centre. If all fail, the member stands on the centre itself.
    for (int attempt = 0; attempt < 60; ++attempt) {
      const bool near_slot = attempt < 40;
      const float u = rng.next_f32();
      const float v = rng.next_f32();
      const float px = near_slot ? slot_x + (8.0f * u - 4.0f) : x0 + (12.0f * u - 6.0f);
      const float pz = near_slot ? slot_z + (8.0f * v - 4.0f) : z0 + (12.0f * v - 6.0f);
      if (world::is_clear_ground(*this, px, pz)) {
        x = px;
        z = pz;
        break;
      }
    }
    const float heading = heading_draw(rng);
    const std::int32_t id = spawn_mech(BotKind::Tether, x, z, heading, true, pause_factor, 24.0f * hull_factor);
    // Overrides the rolled orbit values so that a group spreads out: the sides alternate and the
    // radii cycle through 10, 13 and 16 m. The rolls were still drawn.
    if (BotRole* role = mechs.back().role ? &*mechs.back().role : nullptr) {
      role->group = group;
      role->orbit_sign = (i & 1u) == 0 ? 1.0f : -1.0f;
      role->orbit_radius = 10.0f + 3.0f * static_cast<float>(i % 3);
    }
    ids.push_back(id);
  }
  return ids;
}

// Sets only the lowest bit of listed and keeps the others; world::is_listed_tether reads it back.
void World::flag_listed_mechs(std::vector<Mech>& mechs, const std::vector<std::int32_t>& ids) {
  for (Mech& m : mechs)
    if (m.role && contains_id(ids, m.id)) m.role->listed |= 1;
}

void World::place_player(float x, float z, float heading) { player().place(x, z, heading, world::WorldGround(terrain)); }

// Releases the physics pieces and wrecks tied to the id but leaves the Mech itself for the caller
// to erase. Pieces go first, because their keys are read from the links and wrecks erased
// afterwards.
void World::remove_mech(std::int32_t id) {
  for (const MechLink& l : mech_links)
    if (l.mech_id == id) bodies::remove_pieces(mech_bodies, static_cast<std::int32_t>(l.key), physics);
  std::erase_if(mech_links, [id](const MechLink& l) { return l.mech_id == id; });
  const auto owned = [id](const wreck::Wreck& w) { return w.mech_id == static_cast<std::uint32_t>(id); };
  for (const wreck::Wreck& w : wrecks)
    if (owned(w))
      for (const std::uint32_t key : w.ids) bodies::remove_pieces(mech_bodies, static_cast<std::int32_t>(key), physics);
  std::erase_if(wrecks, owned);
}

void World::clear_enemies() {
  // Index 0 is the player and stays. The id counter is not reset, so later bots do not reuse ids.
  while (mechs.size() > 1) {
    remove_mech(mechs[1].id);
    mechs.erase(mechs.begin() + 1);
  }
  wave_ids.clear();
  wave_bearing = {0.0f, 1.0f};
  wave = 1;
  wave_countdown = 4.0f;
  run_clock = 0.0f;
  wave_started_at = 0.0f;
  run_phase = RunPhase::Countdown;
  kinds_seen = 0;
  kills_by_kind = {};
  player_damage_by_kind = {};
  shots_fired = 0;
  shot_base = 0;
  shot_hit_counts = {};
  run_kills = 0;
  salvo_dodges = 0;
  tethered_time = 0.0f;
  wires_snapped = 0;
  death_cause.reset();
  contract.reset();
}

std::uint32_t World::count_alive_listed() const {
  return static_cast<std::uint32_t>(
      std::count_if(mechs.begin(), mechs.end(), [&](const Mech& m) { return m.alive && contains_id(wave_ids, m.id); }));
}

world::RunTally World::tally() const {
  // The values are given by position, so their order must follow the fields of RunTally.
  return world::RunTally{run_phase, wave,           run_clock,     run_kills,
                         salvo_dodges, kills_by_kind, tethered_time, wires_snapped};
}

namespace world {

bool mech_in_id_set(const std::vector<std::int32_t>& ids, const Mech& m) { return contains_id(ids, m.id); }
bool mech_in_id_list(const std::vector<std::int32_t>& ids, const Mech& m) { return mech_in_id_set(ids, m); }
bool is_listed_tether(const std::vector<std::int32_t>& ids, const Mech& m) {
  return m.alive && m.kind == BotKind::Tether && contains_id(ids, m.id) && m.role && (m.role->listed & 1u) != 0;
}

}  // namespace world
}  // namespace kor
