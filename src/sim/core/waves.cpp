// The run phases: every random draw comes from the world generator in a fixed
// order, so that a recorded run re-simulates the same waves in the same places.
#include "sim/core/waves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "sim/core/clear_ground.h"
#include "sim/core/world.h"
#include "sim/mech/tether_groups.h"

namespace kor::world {
namespace {

// Only the first count entries of kinds are meant; the rest are default values.
struct WaveRow {
  std::uint8_t count = 0;
  std::array<BotKind, 6> kinds{};
};

// More than six kinds would write past the array, which the compiler rejects because the table is
// constexpr.
constexpr WaveRow row(std::initializer_list<BotKind> kinds) {
  WaveRow r;
  for (const BotKind k : kinds) r.kinds[r.count++] = k;
  return r;
}

constexpr BotKind S = BotKind::Standard, B = BotKind::Brawler, A = BotKind::Artillery, H = BotKind::Heavy,
                  P = BotKind::Spotter;

// By map id, then wave 1 to 5.
constexpr std::array<std::array<WaveRow, kWaveCount>, 8> kWaveTable = {{
    {row({S, B}), row({S, B, A}), row({S, B, H, A}), row({S, H, B, A, P}), row({S, H, B, B, A, P})},
    {row({S, A}), row({S, B, A}), row({S, S, H, B}), row({S, H, B, A, P}), row({S, H, B, B, A, P})},
    {row({S, B}), row({S, B, P}), row({S, B, A, P}), row({S, H, B, A, S}), row({S, H, B, B, A, P})},
    {row({S, B}), row({S, B, P}), row({S, B, A}), row({S, H, B, A, P}), row({S, H, B, B, A, P})},
    {row({S, B}), row({S, H, B}), row({S, H, A, B}), row({S, H, B, A, P}), row({S, H, H, B, A, P})},
    {row({S, B}), row({S, P, B}), row({S, H, A, B}), row({S, H, B, A, P}), row({S, H, B, B, A, P})},
    {row({S, B}), row({S, A, B}), row({S, H, A, B}), row({S, H, B, A, P}), row({S, H, B, B, A, P})},
    {row({S, A}), row({S, B, P}), row({S, A, B, S}), row({S, H, B, A, P}), row({S, H, B, A, A, P})},
}};

constexpr std::uint32_t kTetherBit = 1u << static_cast<unsigned>(BotKind::Tether);
constexpr float kMapEdge = 205.0f;  // tether groups keep inside it

struct XZ {
  float x = 0.0f, z = 0.0f;
};

XZ along(XZ p, float d, XZ dir) { return {p.x + d * dir.x, p.z + d * dir.z}; }
XZ clamp_to_map(XZ p) { return {std::clamp(p.x, -kMapEdge, kMapEdge), std::clamp(p.z, -kMapEdge, kMapEdge)}; }
// Heading 0 points along +z and a quarter turn along +x.
XZ heading_dir(float theta) { return {math::sin(theta), math::cos(theta)}; }
XZ player_xz(const World& w) { return {w.player().pos.x, w.player().pos.z}; }

// A wave's bots grow tougher (hull factor) and quicker to act (timing factor).
float waves_past_first(std::uint32_t wave) { return static_cast<float>(std::max(wave, 1u) - 1); }
// Wave 5 gives 1 + 0.08 * 4 = 1.32, and the timing factor below 0.76.
float hull_factor(std::uint32_t wave) { return 1.0f + 0.08f * waves_past_first(wave); }
float timing_factor(std::uint32_t wave) { return 1.0f - 0.06f * waves_past_first(wave); }

bool contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool any_listed_alive(const World& w) { return w.count_alive_listed() > 0; }

// Adds the ids to the wave's own, so that the group belongs to the wave.
void append_group(World& w, const std::vector<std::int32_t>& ids) {
  World::flag_listed_mechs(w.mechs, ids);
  w.wave_ids.insert(w.wave_ids.end(), ids.begin(), ids.end());
}

std::size_t living_tether_groups(const World& w) { return tether::groups(w.mechs).size(); }

void push_notice(World& w, std::uint8_t code) { w.events.push_back(WorldEvent::notice(code)); }

// The members' places on one bearing; false when some member fell back to `fallback`.
bool place_members(World& w, std::span<const BotKind> kinds, XZ p, XZ fwd, XZ fallback, std::vector<XZ>& spots) {
  const bool first = w.wave == 1;
  // The first wave stands 100 to 115 out, later ones 110 to 135, with artillery 10 further back.
  const float base = first ? 100.0f : 110.0f;
  const float spread = first ? 15.0f : 25.0f;
  const XZ side{-fwd.z, fwd.x};
  // Centres the line on the bearing: four members get offsets -1.5 to 1.5, so 27 and 9 to either
  // side before the random shift. The list must not be empty, or size() - 1 wraps.
  const float middle = static_cast<float>(kinds.size() - 1) / 2.0f;
  bool all_clear = true;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const float offset = static_cast<float>(i) - middle;
    const float extra = kinds[i] == BotKind::Artillery ? 10.0f : 0.0f;
    spots[i] = fallback;
    bool found = false;
    for (int attempt = 0; attempt < 60 && !found; ++attempt) {
      // Distance is drawn before the sideways shift, and a found spot ends the draws. Changing the
      // order or the number of draws changes all that follows in a replay.
      const float d = base + spread * w.rng.next_f32() + extra;
      const float lateral = 16.0f * w.rng.next_f32() - 8.0f;
      const XZ c = along(along(p, d, fwd), 18.0f * offset + lateral, side);
      if (const std::optional<glm::vec2> spot = clear_spot_near(w, c.x, c.z)) {
        spots[i] = {spot->x, spot->y};
        found = true;
      }
    }
    // A member without a clear spot doesn't stop the loop; the others are still placed, so spots
    // is complete even on false.
    all_clear = all_clear && found;
  }
  return all_clear;
}

void arrive_wave(World& w) {
  w.run_phase = RunPhase::Wave;
  w.wave_started_at = w.run_clock;
  const std::span<const BotKind> kinds = wave_kinds(w.map(), w.wave);
  const XZ p = player_xz(w);
  const float heading = w.player().legs_yaw;

  XZ fwd;
  std::vector<XZ> spots(kinds.size());
  // Tries up to 12 bearings and takes the twelfth even if some members stand on the fallback. For
  // wave 1 the half-angle grows from 1.1 rad to 1.1 + 0.18 * 11 = 3.08, nearly all round.
  for (int k = 0; k < 12; ++k) {
    const float r = w.rng.next_f32();
    // The first wave comes from ahead of the player, widening with each attempt.
    const float theta =
        w.wave == 1 ? heading + (2.0f * r - 1.0f) * (1.1f + 0.18f * static_cast<float>(k)) : kTau * r;
    fwd = heading_dir(theta);
    if (place_members(w, kinds, p, fwd, along(p, 120.0f, fwd), spots) || k == 11) break;
  }

  const float hulls = hull_factor(w.wave);
  const float timing = timing_factor(w.wave);
  w.wave_ids.clear();
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // One draw per bot, made after all places are settled.
    const float spawn_heading = kTau * w.rng.next_f32();
    const float hull = kBotHulls[static_cast<std::size_t>(kinds[i])] * hulls;
    w.wave_ids.push_back(w.spawn_mech(kinds[i], spots[i].x, spots[i].z, spawn_heading, true, timing, hull));
    bits |= 1u << static_cast<unsigned>(kinds[i]);
  }

  if (w.wave >= 2 && w.tether_aim_option == 1) {
    // Wave 2 brings 4 tethered mechs; later waves bring 6 on map ids 0 to 3 and 4 on the others.
    const std::uint32_t count = w.wave == 2 ? 4 : (static_cast<std::uint8_t>(w.map()) <= 3 ? 6 : 4);
    // The group comes on the wave's bearing but nearer, 85 to 100 out, and faces back towards the
    // player.
    const XZ centre = clamp_to_map(along(p, 85.0f + 15.0f * w.rng.next_f32(), fwd));
    if (w.terrain.city) city::ensure_fine_nav(*w.terrain.city);
    append_group(w, w.spawn_group(count, centre.x, centre.z, -fwd.x, -fwd.z, timing, hulls));
    // Only waves 4 and 5 get a second group; tether_reinforcement picks this up once the run clock
    // reaches the time set below.
    w.reinforcement_due = w.wave >= 4 ? 1 : 0;
    w.reinforcement_at = w.run_clock + kReinforcementDelay;
    bits |= kTetherBit;
  }

  XZ sum;
  for (const Mech& m : w.mechs) {
    if (!contains(w.wave_ids, m.id)) continue;
    sum.x += m.pos.x - p.x;
    sum.z += m.pos.z - p.z;
  }
  const float len = std::sqrt(sum.x * sum.x + sum.z * sum.z);
  // The bearing follows where the mechs really stand. If their offsets cancel out, it falls back
  // to the drawn direction.
  w.wave_bearing = len > 0.0f && std::isfinite(len) ? std::array{sum.x / len, sum.z / len} : std::array{fwd.x, fwd.z};

  // Reports only kinds not met before: with Standard and Brawler seen, a wave that adds Artillery
  // sends just that bit. kinds_seen is updated afterwards, or the mask would be empty.
  w.events.push_back(WorldEvent::notice(notice::kWaveArrived)
                         .put_u8(5, static_cast<std::uint8_t>(bits & ~w.kinds_seen))
                         .put_u32(8, w.wave)
                         .put_u32(12, kWaveCount)
                         .put_f32(16, w.wave_bearing[0])
                         .put_f32(20, w.wave_bearing[1]));
  w.kinds_seen |= bits;
}

// The player gets a patch of hull and its lost parts back between waves.
void patch_player(World& w) {
  Mech& p = w.player();
  p.hull = std::min(p.hull + kHullPatch * p.hull_max, p.hull_max);
  bool part_lost = false;
  for (std::size_t i = 0; i < p.part_health.size(); ++i) {
    // Must be read before the next line lifts the part to its floor, or no part would count as
    // lost.
    part_lost = part_lost || p.part_health[i] <= 0.0f;
    p.part_health[i] = std::max(p.part_health[i], kPartFloor * p.part_health_max[i]);
  }
  // The part body set was built without the lost limb: drop it, so that the next
  // one carries every part again.
  if (part_lost) {
    const auto it = std::find_if(w.mech_proxies.begin(), w.mech_proxies.end(),
                                 [&](const wreck::MechPieceSet& s) { return s.mech_id == p.id; });
    if (it != w.mech_proxies.end()) {
      // The set is moved out before the erase, which would otherwise destroy it, and then handed
      // over for removal.
      wreck::MechPieceSet set = std::move(*it);
      w.mech_proxies.erase(it);
      bodies::remove_queued(std::move(set), w.physics);
    }
  }
  p.rocket_cooldown = 0.0f;
}

void clear_wave(World& w) {
  // After the last wave the run is won at once, with no patch and no countdown.
  if (w.wave >= kWaveCount) {
    w.run_phase = RunPhase::Won;
    push_notice(w, notice::kRunWon);
    return;
  }
  const std::uint32_t cleared = w.wave;
  w.wave += 1;
  w.run_phase = RunPhase::Countdown;
  w.wave_countdown = kNextCountdown;
  patch_player(w);
  // Cancels a second group still pending, so it can't turn up after its wave is beaten.
  w.reinforcement_due = 0;
  w.events.push_back(WorldEvent::notice(notice::kWaveCleared).put_u32(8, cleared));
}

void wave_step(World& w) {
  w.run_clock += kDt;
  const Mech& p = w.player();
  // A dead player holds the phases still: no wave arrives or is cleared, and only the defeat delay
  // runs. So a wave whose last bot falls along with the player is not won.
  if (!p.alive) {
    if (p.dead_time > kDefeatDelay) {
      w.run_phase = RunPhase::Lost;
      push_notice(w, notice::kRunLost);
    }
    return;
  }
  if (w.run_phase == RunPhase::Countdown) {
    w.wave_countdown -= kDt;
    if (w.wave_countdown <= 0.0f) arrive_wave(w);
  } else if (!any_listed_alive(w)) {
    clear_wave(w);
  }
}

void idle_respawn(World& w) {
  // A reference to the slot that is overwritten below, so its id has to be used first.
  const Mech& old = w.player();
  if (old.alive || old.dead_time <= kIdleRespawnDelay) return;
  w.remove_mech(old.id);
  w.player() = Mech::create(kPlayerId, 0, true, kPlayerColors, kPlayerX, kPlayerZ, kPi, kPlayerHull, kPlayerSpeed,
                            WorldGround(w.terrain));
  // The new mech is a plain one; this gives it the chosen legs, gun and paint again.
  equip_player(w);
  push_notice(w, notice::kPlayerRespawned);
}

}  // namespace

std::span<const BotKind> wave_kinds(Map map, std::uint32_t wave) {
  // Out-of-range input still finds a row: the map id wraps at 8, wave 0 reads the first wave and
  // waves past the last repeat it.
  const WaveRow& r =
      kWaveTable[static_cast<std::size_t>(map) & 7][std::min(std::max(wave, 1u) - 1, kWaveCount - 1)];
  // The span points into the static table, so callers may keep it.
  return {r.kinds.data(), r.count};
}

void run_phases(World& w) {
  switch (w.run_phase) {
    case RunPhase::Countdown:
    case RunPhase::Wave:
      // A contract takes the place of the wave rules, and wave_step then doesn't advance
      // run_clock.
      if (w.contract)
        contract::step(w);
      else
        wave_step(w);
      return;
    case RunPhase::Idle:
    case RunPhase::Tutorial:
      idle_respawn(w);
      return;
    case RunPhase::Won:
    case RunPhase::Lost:
      return;
  }
}

void remove_dead_bots(World& w) {
  // Starts past the player. After an erase the index stays, because the next mech has moved into
  // that place.
  for (std::size_t i = 1; i < w.mechs.size();) {
    const Mech& m = w.mechs[i];
    const float limit = m.kind == BotKind::Tether ? kTetherRemoveDelay : kBotRemoveDelay;
    if (m.alive || !(m.dead_time > limit)) {
      ++i;
      continue;
    }
    w.remove_mech(m.id);
    w.mechs.erase(w.mechs.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void backdrop_top_up(World& w) {
  w.backdrop_timer += kDt;
  if (!(w.backdrop_timer > kBackdropInterval) || w.run_phase != RunPhase::Idle) return;
  const auto alive = std::count_if(w.mechs.begin() + 1, w.mechs.end(), [](const Mech& m) { return m.alive; });
  if (static_cast<std::uint32_t>(alive) >= kBackdropBots) return;
  // Reset only when a bot is added. With enough bots the timer runs on, so a later loss is made
  // good without a new wait.
  w.backdrop_timer = 0.0f;
  w.spawn_backdrop_bot(false);
}

void tether_reinforcement(World& w, bool player_was_alive) {
  if (w.reinforcement_due != 1 || !(w.run_clock >= w.reinforcement_at)) return;
  // Cleared before the other tests, so the group gets one chance: if it is refused now, it doesn't
  // come later.
  w.reinforcement_due = 0;
  if (w.run_phase != RunPhase::Wave || !any_listed_alive(w) || living_tether_groups(w) >= 2 || !player_was_alive)
    return;
  const XZ p = player_xz(w);
  XZ dir, at;
  for (int k = 0; k < 12; ++k) {
    // Two separate statements fix the order of the draws, which the arguments of one call would
    // not.
    const float r1 = w.rng.next_f32();
    const float r2 = w.rng.next_f32();
    dir = heading_dir(kTau * r1);
    at = clamp_to_map(along(p, 70.0f + 15.0f * r2, dir));
    // After 12 failed tries the last place is used, clear or not.
    if (is_clear_ground(w, at.x, at.z)) break;
  }
  const bool small = w.wave == 2 || static_cast<std::uint8_t>(w.map()) >= 4;
  const std::uint32_t count = w.wave < 2 ? 0 : (small ? 4 : 6);
  append_group(w, w.spawn_group(count, at.x, at.z, -dir.x, -dir.z, timing_factor(w.wave), hull_factor(w.wave)));
}

void equip_player(World& w) {
  Mech& player = w.player();
  player.apply_legs(static_cast<Legs>(w.legs & 3));
  player.gun = static_cast<Gun>(w.gun & 3);
  // Paint 0 keeps the stock colours; any other changes the first two and leaves the third.
  if (w.paint != 0) {
    const MechColors c = paint::colors(w.paint);
    player.colors[0] = c[0];
    player.colors[1] = c[1];
  }
}

}  // namespace kor::world
