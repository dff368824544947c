/*
 * Drives a run through its phases by setting countdowns, clocks and death times by hand and then
 * calling run_phases or one of its helpers directly. A countdown running out brings a wave, whose
 * ids go into wave_ids; the wave ends when its bots are dead, which leads to the next countdown or
 * to victory, while a player dead long enough loses. Positions are predicted by copying the
 * world's generator first and repeating its draws in the same order, so an added or reordered draw
 * in the spawning code shows up here. Most time limits are tested on both sides of the boundary.
 */
#include "sim/core/waves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/core/clear_ground.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// A free run on the map: no bots, wave 1 counting down from 4 s.
World free_run(Map m) {
  World w = built(m);
  w.clear_enemies();
  return w;
}

// The world one tick before wave `wave` arrives.
World about_to_arrive(Map m, std::uint32_t wave) {
  World w = free_run(m);
  w.wave = wave;
  // A countdown of exactly one tick reaches zero in the next run_phases call, so a single call
  // brings the wave in. The clock starts at 30 s, which keeps times derived from it apart from
  // zero.
  w.wave_countdown = kDt;
  w.run_clock = 30.0f;
  return w;
}

std::vector<int> kinds_of(std::span<const BotKind> kinds) {
  std::vector<int> out;
  for (const BotKind k : kinds) out.push_back(static_cast<int>(k));
  return out;
}

// Counts only bots whose id is in wave_ids, so mechs standing in the world without belonging to
// the wave do not disturb the result. Dead members still count.
std::size_t count_bots(const World& w, BotKind kind) {
  return static_cast<std::size_t>(std::count_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) {
    return m.kind == kind && !m.is_player && world::mech_in_id_set(w.wave_ids, m);
  }));
}

// Writes the two fields directly and bypasses damage, so no event or kill count comes with it. The
// chosen dead_for places a mech just before or after a removal, respawn or defeat limit.
void kill(Mech& m, float dead_for) {
  m.alive = false;
  m.dead_time = dead_for;
}

TEST(Waves, TableByMapAndWave) {
  struct Case {
    Map map;
    std::uint32_t wave;
    std::vector<int> kinds;
  };
  // The numbers are the underlying values of BotKind, in spawn order, and the comparison is
  // sensitive to that order. Wave numbers outside the table use its nearest end: wave 0 reads the
  // row of wave 1, and wave 9 the last row.
  const Case cases[] = {
      {Map::Valley, 1, {0, 1}},          {Map::Valley, 4, {0, 3, 1, 2, 4}},
      {Map::Desert, 1, {0, 2}},          {Map::Desert, 3, {0, 0, 3, 1}},
      {Map::City, 4, {0, 3, 1, 2, 0}},   {Map::Port, 3, {0, 1, 2}},
      {Map::Lake, 5, {0, 3, 3, 1, 2, 4}}, {Map::Wind, 2, {0, 4, 1}},
      {Map::Volcano, 2, {0, 2, 1}},      {Map::Canyon, 3, {0, 2, 1, 0}},
      {Map::Canyon, 5, {0, 3, 1, 2, 2, 4}},
      {Map::Valley, 0, {0, 1}},          {Map::Valley, 9, {0, 3, 1, 1, 2, 4}},  // clamped rows
  };
  for (const Case& c : cases)
    EXPECT_EQ(kinds_of(world::wave_kinds(c.map, c.wave)), c.kinds) << map_key(c.map) << " wave " << c.wave;
}

TEST(Waves, FirstWaveArrivesAfterTheCountdownAheadOfThePlayer) {
  World w = free_run(Map::Valley);
  w.place_player(0.0f, -60.0f, kPi);  // open ground ahead
  w.kinds_seen = 1;                   // standard bots were met before
  const Vec3 p = w.player().pos;
  const float heading = w.player().legs_yaw;

  // The first bearing and the members' first tries, when each is clear.
  Pcg32 g = w.rng;
  // Repeats the arrival code's draws on a copy of the generator. The first draw turns the bearing
  // by up to 1.1 rad to either side of the player's legs_yaw; then each member takes one draw for
  // distance and one for its sideways shift, in that order.
  const float theta = heading + (2.0f * g.next_f32() - 1.0f) * 1.1f;
  const float fx = math::sin(theta), fz = math::cos(theta);
  std::vector<glm::vec2> expect;
  for (int i = 0; i < 2; ++i) {
    const float d = 100.0f + 15.0f * g.next_f32();
    const float l = 16.0f * g.next_f32() - 8.0f;
    // The two members stand 18 m apart across the bearing before the shift: member 0 at -9 m and
    // member 1 at +9 m, each moved by up to 8 m. With l = 2 they come to -7 m and 11 m.
    const float across = 18.0f * (static_cast<float>(i) - 0.5f) + l;
    const glm::vec2 c{p.x + d * fx + across * -fz, p.z + d * fz + across * fx};
    // The prediction holds only if the first try is already clear. On blocked ground the search
    // would return another spot, so the test stops here rather than compare positions that cannot
    // match.
    ASSERT_EQ(world::clear_spot_near(w, c.x, c.y), std::optional(c));
    expect.push_back(c);
  }

  int arrived_on = 0;
  for (int tick = 1; tick <= 300 && w.run_phase == RunPhase::Countdown; ++tick) {
    world::run_phases(w);
    if (w.run_phase == RunPhase::Wave) arrived_on = tick;
  }
  // Four seconds are 240 ticks of 1/60 s in exact arithmetic. Repeated f32 subtraction leaves a
  // small positive remainder after the 240th, so the wave comes one tick later.
  EXPECT_EQ(arrived_on, 241);
  EXPECT_EQ(w.wave_started_at, w.run_clock);
  ASSERT_EQ(w.mechs.size(), 3u);
  EXPECT_EQ(w.wave_ids, (std::vector<std::int32_t>{w.mechs[1].id, w.mechs[2].id}));
  for (std::size_t i = 0; i < 2; ++i) {
    const Mech& m = w.mechs[i + 1];
    EXPECT_EQ(static_cast<int>(m.kind), static_cast<int>(i));
    EXPECT_EQ(m.pos.x, expect[i].x);
    EXPECT_EQ(m.pos.z, expect[i].y);
    EXPECT_EQ(m.hull, world::kBotHulls[i]);
    EXPECT_EQ(m.role->tempo, 1.0f);
    EXPECT_TRUE(m.role->wanders);
  }
  // Adding both positions and subtracting the player's twice gives a vector toward the middle of
  // the wave. Its length does not matter, as it is normalised below, but the order of the
  // operations does, because the event is compared exactly.
  const float sx = w.mechs[1].pos.x + w.mechs[2].pos.x - 2.0f * p.x;
  const float sz = w.mechs[1].pos.z + w.mechs[2].pos.z - 2.0f * p.z;
  const float len = std::sqrt(sx * sx + sz * sz);
  // Byte 5 holds only the kinds met for the first time: the wave brings kinds 0 and 1, kind 0 was
  // already in kinds_seen, so just bit 1 remains. The wave number is at offset 8 and the unit
  // direction to the wave at 16 and 20.
  const WorldEvent expected = WorldEvent::notice(notice::kWaveArrived)
                                  .put_u8(5, 0b10)
                                  .put_u32(8, 1)
                                  .put_u32(12, 5)
                                  .put_f32(16, sx / len)
                                  .put_f32(20, sz / len);
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_EQ(w.events[0], expected);
  EXPECT_EQ(w.kinds_seen, 0b11u);
}

TEST(Waves, LaterWavesScaleAndBringTetherGroups) {
  struct Case {
    Map map;
    std::uint32_t wave;
    std::uint8_t option;
    std::size_t tethers;
    std::uint32_t due;
  };
  // Tethers need the option switched on, as the last row shows. Lake brings four where Valley and
  // City bring six in the late waves, and Valley's second wave also has four. A reinforcement
  // becomes due in the rows for waves 4 and 5, but not for 2 and 3.
  const Case cases[] = {
      {Map::Valley, 2, 1, 4, 0}, {Map::Valley, 3, 1, 6, 0}, {Map::Valley, 4, 1, 6, 1},
      {Map::Lake, 4, 1, 4, 1},   {Map::City, 5, 1, 6, 1},   {Map::Valley, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << map_key(c.map) << " wave " << c.wave << " option " << int{c.option});
    World w = about_to_arrive(c.map, c.wave);
    w.tether_aim_option = c.option;
    world::run_phases(w);
    ASSERT_EQ(w.run_phase, RunPhase::Wave);
    const std::span<const BotKind> kinds = world::wave_kinds(c.map, c.wave);
    ASSERT_EQ(w.wave_ids.size(), kinds.size() + c.tethers);
    EXPECT_EQ(count_bots(w, BotKind::Tether), c.tethers);
    // Hull grows by 8 % and tempo shrinks by 6 % for each wave after the first. Wave 4 gives
    // factors of 1.24 and 0.82.
    const float a = 1.0f + 0.08f * static_cast<float>(c.wave - 1);
    const float b = 1.0f - 0.06f * static_cast<float>(c.wave - 1);
    // Nothing has been met yet in this world, so the notice and kinds_seen must carry the same
    // mask. Tethers contribute bit 5 and are added here, since the loop collects bits only from
    // the table's kinds, which come before the tethers in wave_ids.
    std::uint32_t bits = c.tethers > 0 ? 1u << 5 : 0u;
    for (std::size_t i = 0; i < w.wave_ids.size(); ++i) {
      const Mech& m = w.mechs[i + 1];
      EXPECT_EQ(m.id, w.wave_ids[i]);
      EXPECT_EQ(m.hull, world::kBotHulls[static_cast<std::size_t>(m.kind)] * a);
      EXPECT_EQ(m.role->tempo, b);
      EXPECT_EQ(m.role->listed & 1u, m.kind == BotKind::Tether ? 1u : 0u);
      if (i < kinds.size()) {
        EXPECT_EQ(m.kind, kinds[i]);
        bits |= 1u << static_cast<unsigned>(m.kind);
      }
    }
    EXPECT_EQ(w.reinforcement_due, c.due);
    if (c.tethers > 0) {
      EXPECT_EQ(w.reinforcement_at, w.run_clock + 25.0f);
    }
    EXPECT_EQ(w.kinds_seen, bits);
    EXPECT_EQ(w.events.back().u8_at(5), bits);
    EXPECT_EQ(w.events.back().u32_at(8), c.wave);
    const float bx = w.wave_bearing[0], bz = w.wave_bearing[1];
    EXPECT_NEAR(bx * bx + bz * bz, 1.0f, 1e-5f);
  }
}

TEST(Waves, ClearingPatchesThePlayerAndTheLastWaveWins) {
  World w = about_to_arrive(Map::Valley, 1);
  world::run_phases(w);
  ASSERT_EQ(w.run_phase, RunPhase::Wave);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) kill(w.mechs[i], 0.0f);
  Mech& p = w.player();
  p.hull = 100.0f;
  // The four parts cover the cases of the repair: lost, above the limit, below it, and whole.
  // Clearing a wave raises a part to 60 % of its maximum but never lowers one, so the 90 % part
  // stays as it is.
  p.part_health[0] = -3.0f;
  p.part_health[1] = 0.9f * p.part_health_max[1];
  p.part_health[2] = 0.1f * p.part_health_max[2];
  p.rocket_cooldown = 3.0f;
  w.reinforcement_due = 1;
  w.mech_proxies.push_back(wreck::MechPieceSet{.pieces = {}, .mech_id = 101});
  w.mech_proxies.push_back(wreck::MechPieceSet{.pieces = {}, .mech_id = world::kPlayerId});
  const std::array<float, 4> max = p.part_health_max;

  world::run_phases(w);
  EXPECT_EQ(w.run_phase, RunPhase::Countdown);
  EXPECT_EQ(w.wave, 2u);
  EXPECT_EQ(w.wave_countdown, 6.0f);
  // The hull gains 45 % of 520, that is 234, and ends at 334. In the second half of the test the
  // same gain on a full hull is capped at 520.
  EXPECT_EQ(p.hull, 100.0f + 0.45f * 520.0f);
  EXPECT_EQ(p.part_health, (std::array{0.6f * max[0], 0.9f * max[1], 0.6f * max[2], max[3]}));
  EXPECT_EQ(p.rocket_cooldown, 0.0f);
  EXPECT_EQ(w.reinforcement_due, 0u);
  ASSERT_EQ(w.mech_proxies.size(), 1u);  // the player's went with its lost part
  EXPECT_EQ(w.mech_proxies[0].mech_id, 101);
  // The notice names the wave that was just cleared, although w.wave has already moved on to 2.
  EXPECT_EQ(w.events.back(), WorldEvent::notice(notice::kWaveCleared).put_u32(8, 1));

  // A full hull stays full; the fifth cleared wave wins and no sixth comes.
  World last = about_to_arrive(Map::Valley, 5);
  world::run_phases(last);
  for (std::size_t i = 1; i < last.mechs.size(); ++i) kill(last.mechs[i], 0.0f);
  world::run_phases(last);
  EXPECT_EQ(last.run_phase, RunPhase::Won);
  EXPECT_EQ(last.wave, 5u);
  EXPECT_EQ(last.player().hull, 520.0f);
  EXPECT_EQ(last.events.back(), WorldEvent::notice(notice::kRunWon));
  const std::size_t events = last.events.size();
  world::run_phases(last);
  EXPECT_EQ(last.events.size(), events);
}

TEST(Waves, RunClockCountsOnlyWhileFoughtAndDeathLosesTheRun) {
  struct Case {
    RunPhase phase;
    float clock;
  };
  // One second of death is too short for defeat or respawn, so each phase must stay as it is. The
  // Wave case has an empty wave_ids and still does not count as cleared, because the player is
  // dead.
  for (const Case c : {Case{RunPhase::Idle, 0.0f}, Case{RunPhase::Countdown, kDt}, Case{RunPhase::Wave, kDt},
                       Case{RunPhase::Won, 0.0f}, Case{RunPhase::Lost, 0.0f}, Case{RunPhase::Tutorial, 0.0f}}) {
    World w = free_run(Map::Valley);
    w.run_phase = c.phase;
    kill(w.player(), 1.0f);
    world::run_phases(w);
    EXPECT_EQ(w.run_clock, c.clock) << static_cast<int>(c.phase);
    EXPECT_EQ(w.run_phase, c.phase);
    EXPECT_EQ(w.wave_countdown, 4.0f);  // a dead player's countdown stands still
    EXPECT_TRUE(w.events.empty());
  }
  World w = free_run(Map::Valley);
  // Defeat needs more than 2.5 s of death: exactly 2.5 leaves the countdown phase in place, 2.51
  // ends the run.
  kill(w.player(), 2.5f);
  world::run_phases(w);
  EXPECT_EQ(w.run_phase, RunPhase::Countdown);
  w.player().dead_time = 2.51f;
  world::run_phases(w);
  EXPECT_EQ(w.run_phase, RunPhase::Lost);
  EXPECT_EQ(w.events.back(), WorldEvent::notice(notice::kRunLost));
}

TEST(Waves, TetherReinforcement) {
  struct Case {
    const char* name;
    Map map = Map::Valley;
    std::uint32_t wave = 4;
    RunPhase phase = RunPhase::Wave;
    float clock = 55.0f;
    bool player_alive = true;
    bool wave_alive = true;
    int groups = 0;  // living tether groups already out
    std::size_t spawned = 6;
    std::uint32_t due_after = 0;
  };
  // Reaching the due time exactly is enough, as the first row has both at 55 s. Only the row that
  // is too early keeps the reinforcement pending; where another condition refuses it, due_after is
  // 0, so it is dropped and not put off.
  const Case cases[] = {
      {.name = "due"},
      {.name = "not yet", .clock = 54.9f, .spawned = 0, .due_after = 1},
      {.name = "small map", .map = Map::Lake, .spawned = 4},
      {.name = "second wave", .wave = 2, .spawned = 4},
      {.name = "one group out", .groups = 1},
      {.name = "two groups out", .groups = 2, .spawned = 0},
      {.name = "countdown", .phase = RunPhase::Countdown, .spawned = 0},
      {.name = "wave gone", .wave_alive = false, .spawned = 0},
      {.name = "player died", .player_alive = false, .spawned = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = free_run(c.map);
    w.run_phase = c.phase;
    w.wave = c.wave;
    w.run_clock = c.clock;
    w.reinforcement_due = 1;
    w.reinforcement_at = 55.0f;
    // These groups are left out of wave_ids, so they count as tethers already out without becoming
    // members of the wave. The standard bot spawned next is the wave's only member, and killing it
    // makes the wave gone.
    for (int g = 0; g < c.groups; ++g) w.spawn_group(2, 0.0f, 60.0f * static_cast<float>(g), 0.0f, 1.0f, 1.0f, 1.0f);
    const std::int32_t id = w.spawn_mech(BotKind::Standard, 0.0f, -80.0f, 0.0f, true, 1.0f, 210.0f);
    w.wave_ids = {id};
    if (!c.wave_alive) kill(w.mechs.back(), 0.0f);
    const std::size_t before = w.mechs.size();

    world::tether_reinforcement(w, c.player_alive);
    EXPECT_EQ(w.reinforcement_due, c.due_after);
    ASSERT_EQ(w.mechs.size(), before + c.spawned);
    ASSERT_EQ(w.wave_ids.size(), 1 + c.spawned);
    const Vec3 p = w.player().pos;
    const float b = 1.0f - 0.06f * static_cast<float>(c.wave - 1);
    for (std::size_t i = before; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      EXPECT_EQ(m.kind, BotKind::Tether);
      EXPECT_EQ(m.role->listed & 1u, 1u);
      EXPECT_EQ(m.role->tempo, b);
      EXPECT_EQ(m.hull, 24.0f * (1.0f + 0.08f * static_cast<float>(c.wave - 1)));
      // Around a point 70 to 85 m from the player; members stand within 10 m of it.
      const float d = std::hypot(m.pos.x - p.x, m.pos.z - p.z);
      // Members can stand 60 to 95 m away by that rule; the bounds leave 5 m of slack on either
      // side.
      EXPECT_GT(d, 55.0f);
      EXPECT_LT(d, 100.0f);
    }
  }
}

TEST(Waves, IdleRespawnWearsTheRunSetup) {
  for (const RunPhase phase : {RunPhase::Idle, RunPhase::Tutorial}) {
    World w = built(Map::Valley);
    w.run_phase = phase;
    // Legs, gun and paint are stored in the world and not only on the mech, which is how the
    // replacement player can be fitted out after the old one is gone.
    w.legs = static_cast<std::uint8_t>(Legs::Strider);
    w.gun = static_cast<std::uint8_t>(Gun::Mortar);
    w.paint = 3;
    w.player().pos = Vec3{-40.0f, 2.0f, 10.0f};
    kill(w.player(), 6.0f);
    w.mech_links.push_back(MechLink{world::kPlayerId, 9999});
    world::run_phases(w);
    EXPECT_FALSE(w.player().alive);  // 6 s is not yet enough

    w.player().dead_time = 6.01f;
    world::run_phases(w);
    const Mech& p = w.player();
    EXPECT_TRUE(p.alive);
    EXPECT_TRUE(p.is_player);
    EXPECT_EQ(p.id, world::kPlayerId);
    EXPECT_EQ(p.pos.x, 24.0f);
    EXPECT_EQ(p.pos.z, 58.0f);
    EXPECT_EQ(p.legs_yaw, kPi);
    // Strider legs cut the hull to 0.8 of 520, that is 416, and raise the speed to 1.25 of 6.4,
    // that is 8. The maximum is reduced too, so the new player starts with a full hull.
    EXPECT_EQ(p.hull, 520.0f * 0.8f);
    EXPECT_EQ(p.hull_max, 520.0f * 0.8f);
    EXPECT_EQ(p.speed, 6.4f * 1.25f);
    EXPECT_EQ(p.mass, 0.7f);
    EXPECT_EQ(p.gun, Gun::Mortar);
    const MechColors paint = paint::colors(3);
    EXPECT_EQ(p.colors, (MechColors{paint[0], paint[1], world::kPlayerColors[2]}));
    EXPECT_TRUE(w.mech_links.empty());
    EXPECT_EQ(w.events.back(), WorldEvent::notice(notice::kPlayerRespawned));
  }
}

TEST(Waves, LongDeadBotsLeaveInEveryPhase) {
  World w = built(Map::Valley);
  w.run_phase = RunPhase::Won;
  // Drops the backdrop bots but keeps the player at index 0. clear_enemies would not do here,
  // since it also sets the phase to Countdown.
  w.mechs.resize(1);
  struct Bot {
    BotKind kind;
    bool alive;
    float dead_for;
    bool stays;
  };
  // The limits are exclusive: 45 s for standard and heavy bots, 6 s for tethers. A living bot
  // stays whatever its dead_time says. The ids are compared in order, so removal must also keep
  // the survivors' sequence.
  const Bot bots[] = {
      {BotKind::Standard, false, 45.0f, true},  {BotKind::Standard, false, 45.01f, false},
      {BotKind::Tether, false, 6.01f, false},   {BotKind::Heavy, false, 45.5f, false},
      {BotKind::Tether, true, 100.0f, true},    {BotKind::Tether, false, 6.0f, true},
  };
  std::vector<std::int32_t> staying;
  for (const Bot& b : bots) {
    const std::int32_t id = w.spawn_mech(b.kind, 0.0f, -60.0f, 0.0f, true, 1.0f, 100.0f);
    w.mechs.back().alive = b.alive;
    w.mechs.back().dead_time = b.dead_for;
    if (b.stays) staying.push_back(id);
  }
  world::remove_dead_bots(w);
  std::vector<std::int32_t> left;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) left.push_back(w.mechs[i].id);
  EXPECT_EQ(left, staying);
  EXPECT_EQ(w.player().id, world::kPlayerId);
}

TEST(Waves, BackdropTopUp) {
  struct Case {
    RunPhase phase;
    int alive;
    bool spawns;
  };
  for (const Case c : {Case{RunPhase::Idle, 3, true}, Case{RunPhase::Idle, 4, false},
                       Case{RunPhase::Countdown, 0, false}}) {
    World w = built(Map::Valley);  // four backdrop bots
    w.run_phase = c.phase;
    for (int i = c.alive; i < 4; ++i) kill(w.mechs[static_cast<std::size_t>(i) + 1], 1.0f);
    // Starting one and a half ticks short puts the first call half a tick below 14 s and the
    // second half a tick above, so rounding cannot decide the outcome.
    const float start = 14.0f - 1.5f * kDt;
    w.backdrop_timer = start;
    world::backdrop_top_up(w);
    EXPECT_EQ(w.mechs.size(), 5u) << "not past 14 s yet";
    world::backdrop_top_up(w);
    EXPECT_EQ(w.mechs.size(), c.spawns ? 6u : 5u) << static_cast<int>(c.phase) << " " << c.alive;
    // The timer returns to zero only when a bot is spawned; otherwise it keeps running, even
    // during a countdown. kDt is added twice rather than doubled, to repeat the rounding of two
    // calls.
    EXPECT_EQ(w.backdrop_timer, c.spawns ? 0.0f : start + kDt + kDt);
    if (c.spawns) {
      const Mech& m = w.mechs.back();
      const float d = std::hypot(m.pos.x - w.player().pos.x, m.pos.z - w.player().pos.z);
      EXPECT_GE(d, 130.0f);
      EXPECT_LE(d, 220.0f);
      EXPECT_FALSE(m.role->wanders);
    }
  }
}

TEST(Waves, TheTickRunsThePhasesAndTheHousekeeping) {
  World w = free_run(Map::Valley);
  w.wave_countdown = kDt;
  w.spawn_mech(BotKind::Standard, 0.0f, -60.0f, 0.0f, true, 1.0f, 100.0f);
  // Fifty seconds is past the 45 s limit, so the same tick must both remove this bot and bring the
  // wave: player, plus one, minus one, plus two makes three.
  kill(w.mechs.back(), 50.0f);
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.run_phase, RunPhase::Wave);
  EXPECT_EQ(w.mechs.size(), 3u);  // the dead bot left, wave 1's two came
  EXPECT_EQ(w.run_clock, kDt);
}

}  // namespace
}  // namespace kor
