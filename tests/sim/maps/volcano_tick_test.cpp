/*
 * Checks the volcano's rules against numbers worked out by hand: the vents' cycle of rumbling,
 * erupting and idling, the lava flows, the thrown bombs, the ash clouds and the hiding places
 * behind them. Most tests build a world whose vents are held off, write the state just before the
 * moment under test straight into w.volcano, call tick and compare. tick runs volcano::update
 * alone and then moves the clock, so the time an update saw is one tick behind w.time. Expected
 * damage comes from running the real damage calls on a copy taken before the tick. The last test
 * steps two whole worlds side by side instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/core/replay.h"
#include "sim/core/sight.h"
#include "sim/maps/volcano.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/fixtures/bot_control.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

using volcano::VentState;

constexpr float kNow = 300.0f;  // a half-second boundary, far from every vent's schedule

// The volcano world at `t`, its vents made to wait unless `keep_schedule`.
World volcano_at(double t, bool keep_schedule = false) {
  World w = built(Map::Volcano);
  w.time = t;
  // With next_time at 1e6 s no vent comes due during a test, so an eruption seen there is one the
  // test set up itself.
  if (!keep_schedule)
    for (volcano::Vent& v : w.volcano->vents) v.next_time = 1e6f;
  return w;
}

// The update comes before the clock moves, so after one tick from kNow everything is stamped with
// exactly kNow. Expectations compare with kNow, or with w.time less one step, for that reason.
void tick(World& w) {
  volcano::update(w);
  w.time += kDt64;
}

// Copies the matches, so the result outlives a later w.events.clear(). tick does not clear the
// list itself; a test that wants the events of one tick among several clears it first.
std::vector<WorldEvent> events_of(const World& w, std::uint8_t kind) {
  std::vector<WorldEvent> out;
  for (const WorldEvent& e : w.events)
    if (e.kind() == kind) out.push_back(e);
  return out;
}

bool has_notice(const World& w, std::uint8_t code) {
  for (const WorldEvent& e : events_of(w, event_kind::kNotice))
    if (e.code() == code) return true;
  return false;
}

// What World::damage_mech takes off mech i of a copy for this hit.
float reference_loss(const World& w, std::size_t i, Vec3 dir, float amount, bool splash) {
  // Works on a copy, so w stays usable for further references. Pass the world as it was before the
  // hit: comparing hull lost instead of the amount asked for lets damage_mech apply its own rules
  // for direction and splash on both sides of the check.
  World c = w;
  const float before = c.mechs[i].hull;
  c.damage_mech(i, part_tag::kHull, dir, amount, splash, true);
  return before - c.mechs[i].hull;
}

// What a bomb landing at `at` takes off mech i: its blast, then its splash of `amount` (none at 0).
float landing_loss(const World& w, std::size_t i, Vec3 at, Vec3 dir, float amount) {
  // The order matters: both hits fall on the same copy, so the splash meets the mech as the blast
  // left it, just as in a real landing.
  World c = w;
  const float before = c.mechs[i].hull;
  weapons::explode(c, at + Vec3(0.0f, 0.3f, 0.0f), 0.45f, {.quiet_ice_b = 1, .style = 5});
  if (amount > 0.0f) c.damage_mech(i, part_tag::kHull, dir, amount, true, true);
  return before - c.mechs[i].hull;
}

// A bot kept out of lava (jetting) so that only the hit under test reaches it.
std::size_t hovering_bot(World& w, std::int32_t id, float x, float z, BotKind kind = BotKind::Standard) {
  // The index into w.mechs is returned, not the id given here.
  const std::size_t i = test::add_bot(w, kind, id, x, z);
  w.mechs[i].airborne = true;
  w.mechs[i].jets = true;
  return i;
}

TEST(VolcanoTick, OffTheVolcanoMapNothingRunsOrDraws) {
  World w = built(Map::Valley);
  // The generator's state is kept as well, since a stray draw would leave no event behind but
  // would shift later effects.
  const Pcg32 fx_rng = w.fx.rng;
  volcano::update(w);
  EXPECT_TRUE(w.events.empty());
  EXPECT_EQ(w.fx.rng.state, fx_rng.state);
}

TEST(VolcanoTick, VentsRumbleAndEruptOnTheirOwnPeriods) {
  // Starts at 0 with the real schedule kept, as the rumble times below are counted from there. The
  // run covers 66 s.
  World w = volcano_at(0.0, true);
  struct Times {
    std::vector<float> rumbles, eruptions, ends;
  };
  std::vector<Times> seen(5);
  std::vector<VentState> last(5, VentState::Idle);
  for (int n = 0; n < 66 * 60; ++n) {
    // Read before the tick, which moves the clock: this is the time the update sees when it
    // changes a state.
    const auto now = static_cast<float>(w.time);
    tick(w);
    for (std::size_t i = 0; i < 5; ++i) {
      const VentState s = w.volcano->vents[i].state;
      // Only changes are booked. A vent goes from idle to rumbling to erupting and back, so a
      // change to anything but the first two is an eruption's end.
      if (s == last[i]) continue;
      (s == VentState::Rumbling ? seen[i].rumbles : s == VentState::Erupting ? seen[i].eruptions : seen[i].ends)
          .push_back(now);
      last[i] = s;
    }
  }
  // Each row is a first rumble followed by steps of that vent's own period: 27, 31, 24, 29 and 34
  // s. Vent 1, for example, rumbles at 18 and 49; its next would be at 80, after the run.
  const std::vector<std::vector<float>> rumbles = {
      {9, 36, 63}, {18, 49}, {13.5f, 37.5f, 61.5f}, {23, 52}, {29, 63}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(seen[i].rumbles.size(), rumbles[i].size());
    for (std::size_t k = 0; k < rumbles[i].size(); ++k) {
      // A vent acts on the first tick at or after its time, so it can be late by less than one
      // tick but not early.
      EXPECT_GE(seen[i].rumbles[k], rumbles[i][k]);
      EXPECT_LT(seen[i].rumbles[k], rumbles[i][k] + 1.0f / 60.0f);
      if (k >= seen[i].eruptions.size()) continue;
      // Sums of 1/60 in f32 fall just short of 2.6 and 3.5 after 156 and 210 ticks.
      EXPECT_EQ(std::lround((seen[i].eruptions[k] - seen[i].rumbles[k]) * 60.0f), 157);
      // An eruption may outlast the run: vent 0 rumbles at 63 s, erupts at about 65.6 s and would
      // end near 69.1 s.
      if (k < seen[i].ends.size()) {
        EXPECT_EQ(std::lround((seen[i].ends[k] - seen[i].eruptions[k]) * 60.0f), 211);
      }
    }
    EXPECT_EQ(w.volcano->vents[i].eruption_count, seen[i].eruptions.size());
  }
  EXPECT_EQ(w.volcano->big_eruptions, 0u);
  // Seven bombs per finished ordinary eruption.
  std::uint32_t finished = 0;
  for (const Times& t : seen) finished += static_cast<std::uint32_t>(t.ends.size());
  // Nine eruptions finish within the 66 s, which makes at least 63 bombs. It is a lower bound
  // because vents 0, 2 and 4 are still erupting at the end and may have thrown some of theirs.
  EXPECT_GE(w.volcano->bomb_serial, 7 * finished);
}

TEST(VolcanoTick, AnOverdueVentRumblesOnceIdleAndSkipsWholePeriods) {
  World w = volcano_at(100.0);
  w.volcano->vents[0].next_time = 9.0f;
  tick(w);
  EXPECT_EQ(w.volcano->vents[0].state, VentState::Rumbling);
  // The next time stays on the vent's own grid instead of restarting from now: 9 + 3 * 27 = 90 is
  // already past at 100 s, so 9 + 4 * 27 = 117 is the first one ahead. The missed rumbles are not
  // made up for.
  EXPECT_EQ(w.volcano->vents[0].next_time, 9.0f + 4 * 27.0f);
  const std::vector<WorldEvent> rumble = events_of(w, 33);
  ASSERT_EQ(rumble.size(), 1u);
  EXPECT_EQ(rumble[0].f32_at(16), 0.6f);
}

TEST(VolcanoTick, OrdinaryReachCyclesWithTheVentsEruptionCount) {
  struct Case {
    std::size_t vent;
    std::uint32_t count;
    float reach;
  };
  const float end4 = volcano::path_length(4);
  // The reach is 30 m plus 15 m for each step of the count modulo 5, so count 5 is back at 30.
  // Vent 4 would get 60 and 90 m for counts 2 and 4, but both are cut to the length of its path.
  const Case cases[] = {{0, 0, 30}, {0, 1, 45}, {0, 2, 60}, {0, 3, 75}, {0, 4, 90}, {0, 5, 30}, {4, 2, end4}, {4, 4, end4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    World w = volcano_at(kNow);
    volcano::Vent& v = w.volcano->vents[c.vent];
    // The state at the very end of a rumble: with the timer already at 2.6 s, the next tick starts
    // the eruption.
    v.state = VentState::Rumbling;
    v.timer = 2.6f;
    v.eruption_count = c.count;
    tick(w);
    EXPECT_EQ(v.state, VentState::Erupting);
    EXPECT_EQ(v.flow_target, c.reach);
    // Still the full seven, so the tick that starts an eruption throws no bomb.
    EXPECT_EQ(v.bombs_left, 7u);
    EXPECT_EQ(v.flow_speed, 5.0f);
    EXPECT_EQ(v.flow_width, 1.0f);
    EXPECT_EQ(w.volcano->eruptions, 1u);
    // The player is far off: no highlight; then the shake and the boom.
    ASSERT_EQ(events_of(w, 34).size(), 1u);
    EXPECT_EQ(events_of(w, 34)[0].variant(), 0);
    EXPECT_TRUE(events_of(w, event_kind::kHighlight).empty());
    const std::vector<WorldEvent> shake = events_of(w, event_kind::kImpact);
    ASSERT_EQ(shake.size(), 1u);
    EXPECT_EQ(shake[0].f32_at(16), 0.35f);
    EXPECT_EQ(shake[0].f32_at(20), 70.0f);
    const std::vector<WorldEvent> boom = events_of(w, event_kind::kNoise);
    ASSERT_EQ(boom.size(), 1u);
    EXPECT_EQ(boom[0].f32_at(12), 200.0f);
    // The light may sit in any slot, so one slot that matches in brightness, burn time and place
    // is enough.
    bool lit = false;
    for (const fx::LightSlot& s : w.fx.lights)
      lit |= s.intensity == 7000.0f && s.burn_time == 3.0f && s.position == v.pos + Vec3(0.0f, 5.0f, 0.0f);
    EXPECT_TRUE(lit);

    int ticks = 0;
    // Waits for the flow and not for the state, because the flow outlasts the 3.5 s eruption: 30 m
    // at 5 m/s takes 6 s. The longest reach, 90 m, needs about 1080 ticks; the cap of 4000 turns a
    // flow that never stops into a failure instead of a hang.
    while (v.flowing && ticks < 4000) {
      tick(w);
      ++ticks;
    }
    // Exact equality: the last step is cut at the target, so the front does not overshoot it.
    EXPECT_EQ(v.front, c.reach);
    // 5 m/s, so a whole number of ticks of 1/12 m each, rounded up.
    EXPECT_NEAR(static_cast<float>(ticks), std::ceil(c.reach * 12.0f), 1.0f);
    const volcano::PathSample end = volcano::path_point_at(static_cast<int>(c.vent), c.reach);
    EXPECT_GT(volcano::lava_at(w.terrain, end.x, end.z, static_cast<float>(w.time)), 0.9f);
  }
}

TEST(VolcanoTick, EachWaveForcesAPassRowNotUsedByTheLastTwo) {
  struct Case {
    std::vector<std::uint64_t> recent;
    volcano::Point player;
    std::size_t row;
  };
  // The newest row stands first in the list, and the first two are barred. At pass 0 the pick is
  // row 0 when nothing is barred, row 2 once 0 is, and row 1 when both 2 and 0 are. In the last
  // case 3 and 2 are barred, while row 1, used longer ago, may come again.
  const Case cases[] = {
      {{}, volcano::kPasses[0], 0},
      {{0}, volcano::kPasses[0], 2},
      {{2, 0}, volcano::kPasses[0], 1},
      {{1, 0}, volcano::kPasses[0], 2},
      {{1, 0}, volcano::kPasses[1], 3},
      {{3, 2, 1, 0}, volcano::kPasses[3], 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    World w = volcano_at(kNow);
    w.run_phase = RunPhase::Wave;
    // A wave number that differs from last_wave sets off the forced vent. Tests that run in a wave
    // but want no such vent set the two equal.
    w.wave = 4;
    w.volcano->recent_rows = c.recent;
    w.player().pos = {c.player.x, 10.0f, c.player.z};
    tick(w);
    const volcano::Vent& v = w.volcano->vents[c.row];
    EXPECT_TRUE(v.big);
    EXPECT_EQ(v.state, VentState::Rumbling);
    constexpr std::array<float, 4> kPeriods = {27.0f, 31.0f, 24.0f, 29.0f};
    // The forced eruption also moves the vent's own schedule, here from 1e6 to one period after
    // now, so an ordinary rumble does not follow straight after it.
    EXPECT_EQ(v.next_time, kNow + kPeriods[c.row]);
    EXPECT_EQ(w.volcano->recent_rows.front(), c.row);
    // The list holds four rows at most: one that is already full stays at four and drops its
    // oldest.
    EXPECT_EQ(w.volcano->recent_rows.size(), std::min<std::size_t>(c.recent.size() + 1, 4));
    EXPECT_EQ(w.volcano->last_wave, 4u);
    const std::vector<WorldEvent> cue = events_of(w, event_kind::kNotice);
    ASSERT_EQ(cue.size(), 1u);
    EXPECT_EQ(cue[0].code(), 28);
    EXPECT_EQ(cue[0].u8_at(5), c.row);
    EXPECT_EQ(events_of(w, 33)[0].f32_at(16), 1.0f);
    // The same wave fires nothing more.
    w.events.clear();
    tick(w);
    EXPECT_EQ(w.volcano->recent_rows.front(), c.row);
    EXPECT_TRUE(events_of(w, event_kind::kNotice).empty());
  }
}

TEST(VolcanoTick, ABigEruptionRunsPastThePassWithMoreBombsAndAlwaysAsh) {
  World w = volcano_at(kNow);
  volcano::trigger_vent(w, 0, kNow);
  // A rumble lasts 157 ticks, as measured above, so the last of these starts the eruption and the
  // flow and cloud can be read as they were set.
  for (int n = 0; n < 157; ++n) tick(w);
  const volcano::Vent& v = w.volcano->vents[0];
  ASSERT_EQ(v.state, VentState::Erupting);
  // The target depends on the distance to the pass and not on the eruption count. Speed and width
  // are up as well, from 5 m/s and 1 in an ordinary eruption.
  EXPECT_EQ(v.flow_target, volcano::pass_distance(0) + 28.0f);
  EXPECT_EQ(v.flow_speed, 11.0f);
  EXPECT_EQ(v.flow_width, 1.55f);
  EXPECT_EQ(w.volcano->big_eruptions, 1u);
  ASSERT_EQ(w.volcano->clouds.size(), 1u);
  const volcano::AshCloud& c = w.volcano->clouds[0];
  // A big eruption's cloud has its radius range scaled by 1.2, giving 20.4 to 28.8 m.
  EXPECT_GE(c.radius, 17.0f * 1.2f);
  EXPECT_LT(c.radius, 24.0f * 1.2f);
  EXPECT_GE(c.life, 55.0f);
  EXPECT_LT(c.life, 75.0f);
  EXPECT_EQ(c.base_y, v.pos.y - 2.0f);
  const float speed = std::hypot(c.vx, c.vz);
  // The cloud is born 6 m from the vent on the side it drifts towards, so the offset divided by 6
  // and the velocity divided by its speed are the same unit vector.
  EXPECT_NEAR(std::hypot(c.start_x - v.pos.x, c.start_z - v.pos.z), 6.0f, 1e-4f);
  EXPECT_NEAR((c.start_x - v.pos.x) / 6.0f, c.vx / speed, 1e-5f);
  EXPECT_GE(speed, 1.0f);
  EXPECT_LT(speed, 2.2f);
  while (v.state == VentState::Erupting) tick(w);
  EXPECT_EQ(w.volcano->bomb_serial, 12u);
}

TEST(VolcanoTick, BombsFlyBallisticArcsAndLandOnTheirTargets) {
  World w = volcano_at(kNow);
  volcano::Vent& v = w.volcano->vents[1];
  v.state = VentState::Erupting;
  v.bombs_left = 1;
  tick(w);
  ASSERT_EQ(w.volcano->bombs.size(), 1u);
  // A copy, not a reference: the bomb leaves the vector when it lands, and the checks after the
  // loop still need its target and flight time.
  const volcano::LavaBomb b = w.volcano->bombs[0];
  EXPECT_EQ(b.id, 0x7b000001u);
  const Vec3 start = v.pos + Vec3(0.0f, 1.5f, 0.0f);
  const float f = b.flight_time;
  EXPECT_GE(f, 1.7f);
  EXPECT_LT(f, 2.4f);
  const float reach = std::hypot(b.target.x - v.pos.x, b.target.z - v.pos.z);
  EXPECT_GE(reach, 12.0f - 1e-3f);
  EXPECT_LT(reach, 40.0f + 1e-3f);
  EXPECT_EQ(b.target.y, w.terrain.height(b.target.x, b.target.z));
  // Thrown this tick and moved once: the launch speed less one tick of gravity.
  EXPECT_EQ(b.age, kDt);
  EXPECT_NEAR(b.vel.x, (b.target.x - start.x) / f, 1e-4f);
  // From dy = v * f - 4.9 * f * f, solved for the launch speed v, less 9.8 / 60 for the one tick
  // flown. A level throw with f = 2 s would leave at 9.8 m/s and show about 9.64 here.
  EXPECT_NEAR(b.vel.y, (b.target.y - start.y) / f + 4.9f * f - 0.16333334f, 1e-4f);

  // Starts at 1 because the tick that threw the bomb has moved it once already.
  int ticks = 1;
  while (!w.volcano->bombs.empty()) {
    // Cleared before each tick, so what is left after the loop belongs to the landing tick alone.
    w.events.clear();
    tick(w);
    ++ticks;
  }
  EXPECT_NEAR(static_cast<float>(ticks), std::ceil(f * 60.0f), 1.0f);
  const std::vector<WorldEvent> landing = events_of(w, 35);
  ASSERT_EQ(landing.size(), 1u);
  EXPECT_EQ(Vec3(landing[0].f32_at(4), landing[0].f32_at(8), landing[0].f32_at(12)), b.target);
  EXPECT_EQ(landing[0].f32_at(16), 1.0f);
  EXPECT_EQ(w.volcano->bomb_landings, 1u);
  // The clock has moved on since the landing. Lava cools from the moment it is laid, so it is
  // exactly 1 only at the time of that update, one step back.
  EXPECT_EQ(volcano::lava_at(w.terrain, b.target.x, b.target.z, static_cast<float>(w.time - kDt64)), 1.0f);
}

TEST(VolcanoTick, ABombLandsOnItsTargetWithoutATrailWhateverItsPosition) {
  World w = volcano_at(kNow);
  const Vec3 target{10.0f, 3.0f, 20.0f};
  // The last two numbers are age and flight time. This bomb is due at once, though it hangs far
  // from its target with no speed: the flight time decides the landing and the target its place.
  // The second bomb differs in its age of 0 and must fly on.
  w.volcano->bombs.push_back({0x7b000009u, {100.0f, 50.0f, 100.0f}, {0.0f, 0.0f, 0.0f}, target, 1.0f, 1.0f});
  w.volcano->bombs.push_back({0x7b00000au, {100.0f, 50.0f, 100.0f}, {0.0f, 0.0f, 0.0f}, target, 0.0f, 1.0f});
  const std::size_t glows = w.fx.glow.particles.size();
  // The landing's blast adds its own glows, as many wherever the effects generator stands.
  World blast = w;
  weapons::explode(blast, target + Vec3(0.0f, 0.3f, 0.0f), 0.45f, {.quiet_ice_b = 1, .style = 5});
  // Counted on a copy before the tick, so the difference is the blast's share alone and a trail
  // glow from the landed bomb would show up as one too many.
  const std::size_t blast_glows = blast.fx.glow.particles.size() - glows;
  tick(w);
  ASSERT_EQ(w.volcano->bombs.size(), 1u);
  EXPECT_EQ(w.volcano->bombs[0].id, 0x7b00000au);
  EXPECT_EQ(w.fx.glow.particles.size(), glows + blast_glows + 1);  // and the one still flying
  EXPECT_EQ(events_of(w, 35).size(), 1u);
}

TEST(VolcanoTick, BombSplashFallsOffWithDistanceAndHeats) {
  World w = volcano_at(kNow);
  // Comes to 4.7 m. The three bots stand at the centre, at 2 m and right on the rim: they are due
  // a splash of 30, about 22.3 and 12, and heat of 0.25, about 0.144 and 0. The splash thus ends
  // at 40 % on the rim, while the heat runs out there.
  const float r = 1.0f * 2.4f * 0.5f + 3.5f;
  const float offsets[] = {0.0f, 2.0f, r};
  std::vector<std::size_t> bots;
  // The bots stand 40 m apart in z, far beyond the 4.7 m splash, so each is hit by its own bomb
  // only.
  for (std::size_t k = 0; k < 3; ++k) bots.push_back(hovering_bot(w, 200 + static_cast<int>(k), offsets[k], 40.0f * k));
  const std::size_t spotter = hovering_bot(w, 210, 0.0f, 120.0f, BotKind::Spotter);
  for (std::size_t k = 0; k < 3; ++k)
    w.volcano->bombs.push_back({1, {}, {}, {0.0f, 0.0f, 40.0f * static_cast<float>(k)}, 1.0f, 1.0f});
  w.volcano->bombs.push_back({2, {}, {}, {0.0f, 0.0f, 120.0f}, 1.0f, 1.0f});
  // Taken once the bots and bombs are in place, so the reference losses start from the same mechs
  // that the tick hits.
  const World before = w;
  tick(w);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const float near = 1.0f - offsets[k] / r;
    // Points from the bomb out to the bot and down. The -1 keeps the vector from having zero
    // length for the bot at the centre, which is hit straight down.
    const Vec3 dir = glm::normalize(Vec3(offsets[k], -1.0f, 0.0f));
    const std::size_t i = bots[k];
    EXPECT_NEAR(before.mechs[i].hull - w.mechs[i].hull,
                landing_loss(before, i, {0.0f, 0.0f, 40.0f * static_cast<float>(k)}, dir, (near * 0.6f + 0.4f) * 30.0f),
                1e-3f);
    EXPECT_FLOAT_EQ(w.mechs[i].heat, 0.25f * near);
  }
  // A spotter takes the blast but not the splash.
  EXPECT_NEAR(before.mechs[spotter].hull - w.mechs[spotter].hull,
              landing_loss(before, spotter, {0.0f, 0.0f, 120.0f}, {}, 0.0f), 1e-3f);
  EXPECT_EQ(w.volcano->bomb_landings, 4u);
}

TEST(VolcanoTick, AMechKilledByTheFirstOfTwoBombsIsNotHitAgain) {
  World w = volcano_at(kNow);
  const std::size_t i = hovering_bot(w, 200, 5.0f, 5.0f);
  w.mechs[i].hull = 1.0f;
  // Both bombs are due in the same tick, so the second must notice a death that happened earlier
  // in that very update. The mech counts as one kill, yet both landings are counted.
  for (int k = 0; k < 2; ++k) w.volcano->bombs.push_back({1, {}, {}, {5.0f, 0.0f, 5.0f}, 1.0f, 1.0f});
  tick(w);
  EXPECT_FALSE(w.mechs[i].alive);
  EXPECT_EQ(w.volcano->kills, 1u);
  EXPECT_EQ(w.volcano->bomb_landings, 2u);
}

TEST(VolcanoTick, LavaHeatsBelowItsBurnLevelAndBurnsAbove) {
  struct Case {
    float lava;
    bool burns;
  };
  // One level for each range: 0.01 is under the 0.02 from which lava counts at all, 0.3 heats
  // without burning, and 1.0 is above the burn level of 0.55.
  for (const Case c : {Case{0.01f, false}, Case{0.3f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.lava);
    World w = volcano_at(kNow);
    // The layer holds times, and lava fades as exp(-age / 40), so this is the inverse: 0.3 needs
    // lava about 48 s old. Every cell is filled, so the player and the bot stand in the same lava.
    w.terrain.write_layer(terrain::kWaterDistance).fill(kNow + 40.0f * std::log(c.lava));
    const std::size_t bot = test::add_bot(w, BotKind::Standard, 200, 30.0f, 30.0f);
    const World before = w;
    tick(w);
    // Read back and used in the sums below, because the time stored as a float does not give back
    // c.lava exactly.
    const float lava = volcano::lava_at(w.terrain, 30.0f, 30.0f, kNow);
    ASSERT_NEAR(lava, c.lava, 1e-4f);
    const bool counts = lava >= 0.02f;
    EXPECT_FLOAT_EQ(w.mechs[bot].heat, counts ? lava * 0.6f / 60.0f * 0.6f : 0.0f);
    EXPECT_FLOAT_EQ(w.player().heat, counts ? lava * 0.6f / 60.0f : 0.0f);
    // The burn grows from 0 at 0.55 to 30 a second at full lava, which is 0.5 a tick for a bot.
    // The player burns at 0.7 of that, 0.35, but heats at the full rate where a bot takes 0.6 of
    // it.
    const float bot_burn = c.burns ? (lava - 0.55f) * 30.0f / 0.45f / 60.0f : 0.0f;
    const Vec3 down{0.0f, -1.0f, 0.0f};
    EXPECT_FLOAT_EQ(before.mechs[bot].hull - w.mechs[bot].hull,
                    c.burns ? reference_loss(before, bot, down, bot_burn, false) : 0.0f);
    EXPECT_FLOAT_EQ(before.player().hull - w.player().hull,
                    c.burns ? reference_loss(before, 0, down, bot_burn * 0.7f, false) : 0.0f);
    // The tally adds up hull really lost, not the damage asked for.
    EXPECT_FLOAT_EQ(w.volcano->player_lava_damage, before.player().hull - w.player().hull);
    EXPECT_EQ(has_notice(w, 27), lava > 0.2f);
    EXPECT_EQ(w.volcano->hot_cue_timer, lava > 0.2f ? 12.0f : 0.0f);
  }
}

TEST(VolcanoTick, DeathsAreBookedToLavaOrEruption) {
  struct Case {
    bool at_vent;
    std::string_view cause;
  };
  for (const Case c : {Case{false, "lava"}, Case{true, "eruption"}}) {
    World w = volcano_at(kNow);
    Mech& p = w.player();
    // Little enough for a single tick of either harm to kill.
    p.hull = 0.01f;
    if (c.at_vent) {
      volcano::Vent& v = w.volcano->vents[2];
      v.state = VentState::Erupting;
      p.pos = v.pos;
      // Takes the lava away everywhere, so that the vent's blast is the one thing left that can
      // kill here.
      w.terrain.write_layer(terrain::kWaterDistance).fill(volcano::kLavaNone);
    } else {
      w.terrain.write_layer(terrain::kWaterDistance).fill(kNow);
    }
    tick(w);
    EXPECT_FALSE(w.player().alive);
    EXPECT_EQ(w.death_cause, c.cause);
    EXPECT_EQ(w.volcano->kills, 1u);
    // The cause is unset again when the update is over, so it does not stick to a later hit from
    // something else.
    EXPECT_FALSE(w.damage_cause);
  }
}

TEST(VolcanoTick, TheVentBlastHalvesOutToNineMetresAndStopsAtItsRange) {
  World w = volcano_at(kNow);
  volcano::Vent& v = w.volcano->vents[3];
  v.state = VentState::Erupting;
  // No bombs to throw, so that the blast at the vent is the sole source of damage.
  v.bombs_left = 0;
  const float edge = 1.0f * 2.4f * 0.5f + 9.0f;
  // A tick takes 0.633 at the centre, 0.475 at 4.5 m and 0.317 at 9 m. From there it stays at half
  // up to the edge at 10.2 m and then stops dead, hence the pair 1 cm to either side.
  const float offsets[] = {0.0f, 4.5f, 9.0f, edge - 0.01f, edge + 0.01f};
  std::vector<std::size_t> bots;
  for (std::size_t k = 0; k < 5; ++k) {
    const float a = 1.2f * static_cast<float>(k);
    bots.push_back(hovering_bot(w, 300 + static_cast<int>(k), v.pos.x + offsets[k] * std::cos(a),
                                v.pos.z + offsets[k] * std::sin(a)));
  }
  const World before = w;
  tick(w);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::size_t i = bots[k];
    const float d = std::hypot(before.mechs[i].pos.x - v.pos.x, before.mechs[i].pos.z - v.pos.z);
    const float amount = k < 4 ? (1.0f - 0.5f * std::min(d / 9.0f, 1.0f)) * 38.0f / 60.0f : 0.0f;
    EXPECT_FLOAT_EQ(before.mechs[i].hull - w.mechs[i].hull,
                    amount > 0.0f ? reference_loss(before, i, {0.0f, -1.0f, 0.0f}, amount, false) : 0.0f);
  }
}

TEST(VolcanoTick, OnlyCloudsDenserThanSixTenthsShelter) {
  // Radius 10, born at 100, 60 s of life: density 0.5 at 4.5 s and again 7.5 s before the end.
  const volcano::AshCloud c{5.0f, -7.0f, 1.0f, -2.0f, 3.0f, 100.0f, 60.0f, 10.0f};
  // A density of 0.5 falls short of 0.6 both while the cloud grows and while it fades; 20 s after
  // its birth it is well above.
  EXPECT_TRUE(volcano::dense_clouds({c}, 104.5f).empty());
  EXPECT_EQ(volcano::dense_clouds({c}, 120.0f).size(), 1u);
  EXPECT_TRUE(volcano::dense_clouds({c}, 152.5f).empty());
}

// A full-grown, dense cloud (radius 21.8 m) centred at p.
volcano::AshCloud cloud_at(Vec3 p) {
  const float r = 20.0f + 0.06f * 30.0f;
  // The base is lowered by 0.4675 of the radius because the sphere's centre floats that far above
  // it, which puts the centre at p itself. There is no drift, and at 30 s of a 75 s life the cloud
  // is neither growing in nor fading.
  return {p.x, p.z, 0.0f, 0.0f, p.y - 0.4675f * r, kNow - 30.0f, 75.0f, 20.0f};
}

TEST(VolcanoTick, TheAshCueNeedsAshOnThePlayerOrBetweenItAndABot) {
  struct Case {
    const char* name;
    float cloud_dx;  // cloud centre's offset from the player's body point along x
    float bot_dx;    // 0: no bot
    RunPhase phase;
    float timer;
    bool cue;
  };
  // The cloud is 21.8 m in radius, so at 40 m it leaves the player clear and can hide only what
  // lies behind it. A bot 80 m away counts, one at 100 m does not, and a cloud with no bot behind
  // it gives no cue.
  const Case cases[] = {
      {"inside", 0, 0, RunPhase::Wave, 0, true},
      {"inside, countdown", 0, 0, RunPhase::Countdown, 0, true},
      {"inside, idle", 0, 0, RunPhase::Idle, 0, false},
      {"inside, timer running", 0, 0, RunPhase::Wave, 5, false},
      {"behind ash", 40, 80, RunPhase::Wave, 0, true},
      {"behind ash, bot too far", 50, 100, RunPhase::Wave, 0, false},
      {"clear", 40, 0, RunPhase::Wave, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = volcano_at(kNow);
    w.terrain.write_layer(terrain::kWaterDistance).fill(volcano::kLavaNone);
    w.run_phase = c.phase;
    w.wave = 0;
    // Equal to the wave, so no vent is forced in the cases that run in a wave.
    w.volcano->last_wave = 0;
    w.volcano->ash_cue_timer = c.timer;
    const Vec3 p = w.player().body_point();
    w.volcano->clouds.push_back(cloud_at(p + Vec3(c.cloud_dx, 0.0f, 0.0f)));
    if (c.bot_dx > 0.0f) {
      const std::size_t i = test::add_bot(w, BotKind::Standard, 200, p.x + c.bot_dx, p.z);
      // Lifts the bot to the height of the player's body point whatever the ground is like, so the
      // line between the two passes close to the cloud's centre.
      w.mechs[i].pos.y = p.y;
    }
    tick(w);
    EXPECT_EQ(has_notice(w, 29), c.cue);
    EXPECT_EQ(w.volcano->ash_cues, c.cue ? 1u : 0u);
    // A cue starts a 20 s pause. Otherwise the timer runs down by one step and stops at 0, so 5
    // becomes about 4.98.
    EXPECT_EQ(w.volcano->ash_cue_timer, c.cue ? 20.0f : std::max(c.timer - kDt, 0.0f));
  }
}

TEST(VolcanoTick, WoundedEngagedBotsAreSentToTheFarSideOfDenseAsh) {
  struct Case {
    const char* name;
    BotKind kind;
    float hull;
    std::uint8_t alert;
    bool ordered;
  };
  const Case cases[] = {
      {"wounded", BotKind::Standard, 60, 1, true},  {"healthy", BotKind::Standard, 61, 1, false},
      {"calm", BotKind::Standard, 40, 0, false},    {"spotter", BotKind::Spotter, 10, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w = volcano_at(kNow);
    w.terrain.write_layer(terrain::kWaterDistance).fill(volcano::kLavaNone);
    const Vec3 p = w.player().pos;
    const volcano::AshCloud cloud = cloud_at(p + Vec3(40.0f, 0.0f, 0.0f));
    w.volcano->clouds.push_back(cloud);
    const std::size_t i = test::add_bot(w, c.kind, 200, p.x + 30.0f, p.z, c.alert);
    // With a maximum of 100 the hull reads as a percentage: 60 still counts as wounded, 61 does
    // not.
    w.mechs[i].hull_max = 100.0f;
    w.mechs[i].hull = c.hull;
    tick(w);
    ASSERT_EQ(w.volcano->hides.size(), c.ordered ? 1u : 0u);
    EXPECT_EQ(w.volcano->hide_orders, c.ordered ? 1u : 0u);
    if (!c.ordered) continue;
    // roles::cloud_at gives the sphere of a cloud at a time; the helper above with the same short
    // name builds a cloud.
    const roles::CloudShape s = roles::cloud_at(cloud, kNow);
    const volcano::AshHide& h = w.volcano->hides[0];
    // The hiding place lies 0.35 of the radius beyond the centre, seen from the player: about 47.6
    // m from the player along x, and still inside the ash.
    EXPECT_FLOAT_EQ(h.x, s.centre.x + 0.35f * s.radius);
    EXPECT_FLOAT_EQ(h.z, s.centre.z);
    EXPECT_EQ(h.mech_id, 200u);
    EXPECT_EQ(h.until, kNow + 8.0f);
    ASSERT_EQ(w.volcano->hide_cooldowns.size(), 1u);
    // The cooldown outlasts the 8 s order by 14 s, so a bot is not sent back into the ash as soon
    // as its order ends.
    EXPECT_EQ(w.volcano->hide_cooldowns[0].until, kNow + 22.0f);
    // The next half second: the order and the cooldown stand, so no second order.
    for (int n = 0; n < 30; ++n) tick(w);
    EXPECT_EQ(w.volcano->hide_orders, 1u);
  }
}

TEST(VolcanoTick, HidePointsLieWithin55MetresAndTheEarlierCloudWinsATie) {
  const roles::CloudShape a{1.0f, 20.0f, {10.0f, 0.0f, 0.0f}};
  const roles::CloudShape b{1.0f, 20.0f, {-10.0f, 0.0f, 0.0f}};
  const roles::CloudShape on_player{1.0f, 10.0f, {0.0f, 0.0f, 0.0f}};
  const std::vector<roles::CloudShape> pair = {a, b};
  auto hide = volcano::hide_point(pair, {0.0f, 0.0f}, {0.0f, 0.0f});
  ASSERT_TRUE(hide);
  // The far sides are 10 + 0.35 * 20 = 17 and -17, equally far from a bot at 0, so the first cloud
  // in the list wins. From -60 the point at 17 is 77 m off and drops out; from (0, 80) both are
  // about 82 m off and there is none.
  EXPECT_EQ(hide->x, 17.0f);
  hide = volcano::hide_point(pair, {-60.0f, 0.0f}, {0.0f, 0.0f});
  ASSERT_TRUE(hide);
  EXPECT_EQ(hide->x, -17.0f);
  EXPECT_FALSE(volcano::hide_point(pair, {0.0f, 80.0f}, {0.0f, 0.0f}));
  const std::vector<roles::CloudShape> one = {on_player};
  hide = volcano::hide_point(one, {0.0f, 0.0f}, {0.0f, 0.0f});
  ASSERT_TRUE(hide);
  // With the cloud centred on the player there is no direction away from the player, so the point
  // goes to +x: 0.35 * 10 = 3.5.
  EXPECT_EQ(hide->x, 3.5f);
  EXPECT_EQ(hide->z, 0.0f);
}

TEST(VolcanoTick, HidePointsMustLieLessThan55MetresFromTheBotAndTheNearestToItWins) {
  // Far sides: (51.5 + 3.5, 0) = (55, 0) and (-20 - 3.5, 0) = (-23.5, 0) from a player at the origin.
  const roles::CloudShape far{1.0f, 10.0f, {51.5f, 0.0f, 0.0f}};
  const roles::CloudShape near_player{1.0f, 10.0f, {-20.0f, 0.0f, 0.0f}};
  struct Case {
    std::vector<roles::CloudShape> clouds;
    volcano::Point bot;
    std::optional<float> x;
  };
  // In the fourth case both points are in range, 25 and 53.5 m from the bot, so nearness alone
  // decides.
  const Case cases[] = {
      {{far}, {0.0f, 0.0f}, std::nullopt},           // exactly 55 m: too far
      {{far}, {0.5f, 0.0f}, 55.0f},                  // 54.5 m
      {{far, near_player}, {0.0f, 0.0f}, -23.5f},    // only the nearer one counts
      {{far, near_player}, {30.0f, 0.0f}, 55.0f},    // nearest to the bot, not to the player
      {{near_player, far}, {15.75f, 0.0f}, -23.5f},  // 39.25 m each: the earlier cloud
  };
  for (const Case& c : cases) {
    const auto hide = volcano::hide_point(c.clouds, c.bot, {0.0f, 0.0f});
    // An ASSERT, so that *c.x is read only where the case holds a value.
    ASSERT_EQ(hide.has_value(), c.x.has_value()) << c.bot.x;
    if (hide) {
      EXPECT_EQ(hide->x, *c.x) << c.bot.x;
    }
  }
}

// Radius 10, born at 100, 60 s of life, drifting (1, -2) m/s from (5, -7) at base 3.
TEST(VolcanoTick, PlumeSpheresAndTheFirstDenseOne) {
  const volcano::AshCloud young{5.0f, -7.0f, 1.0f, -2.0f, 3.0f, 100.0f, 60.0f, 10.0f};
  volcano::AshCloud old = young;
  old.born = 65.0f;  // 55 s old at 120: two thirds faded, density 0.26
  const std::vector<volcano::AshCloud> clouds{young, old};
  // plume_spheres keeps a sphere for each cloud in list order, even at zero density; leaving out
  // the thin ones is up to dense_clouds.
  const std::vector<roles::CloudShape> born = volcano::plume_spheres(clouds, 100.0f);
  ASSERT_EQ(born.size(), 2u);
  EXPECT_EQ(born[0].radius, 4.0f);  // 0.4 r at its start, with no density
  EXPECT_EQ(born[0].density, 0.0f);
  EXPECT_EQ(born[0].centre, Vec3(5.0f, 3.0f + 0.4675f * 4.0f, -7.0f));
  EXPECT_EQ(volcano::plume_spheres(clouds, 125.0f)[1].density, 0.0f);  // at the end of its life
  EXPECT_TRUE(volcano::plume_spheres({}, 100.0f).empty());
  // At 90 the young cloud is not yet born and at 104.5 its density is only 0.5, so a dense plume
  // at those times has to be the second in the list.
  for (const float t : {90.0f, 104.5f, 120.0f, 125.0f}) {
    const std::vector<roles::CloudShape> all = volcano::plume_spheres(clouds, t);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(all[k].radius, roles::cloud_at(clouds[k], t).radius);
    const std::vector<roles::CloudShape> dense = volcano::dense_clouds(clouds, t);
    const std::optional<roles::CloudShape> first = volcano::first_dense_plume(clouds, t);
    ASSERT_EQ(first.has_value(), !dense.empty()) << t;
    if (first) {
      EXPECT_EQ(first->centre, dense.front().centre) << t;
    }
  }
  // At 120 the young cloud is dense and the old one fading: the first dense is the young one.
  ASSERT_TRUE(volcano::first_dense_plume(clouds, 120.0f));
  // Drifted for 20 s at 1 m/s from 5, hence 25.
  EXPECT_EQ(volcano::first_dense_plume(clouds, 120.0f)->centre.x, 25.0f);
  EXPECT_FALSE(volcano::first_dense_plume(std::vector<volcano::AshCloud>{old}, 120.0f));
}

// Covers from a player at the origin: (17, 0) behind a, (-17, 0) behind b.
TEST(VolcanoTick, PlumeCoverTheFirstOrTheNearest) {
  const roles::CloudShape a{1.0f, 20.0f, {10.0f, 0.0f, 0.0f}};
  const roles::CloudShape b{1.0f, 20.0f, {-10.0f, 0.0f, 0.0f}};
  const std::vector<roles::CloudShape> pair = {a, b};
  const volcano::Point player{0.0f, 0.0f};
  // The first within 55 m of the mech, nearer or not.
  EXPECT_EQ(volcano::plume_cover_point(pair, player, {-30.0f, 0.0f})->x, 17.0f);
  // From -60 the first cover is 77 m off and the second 43 m, so the search passes on to the
  // second. From -30 above, the first is 47 m off and wins although the other is just 13 m away.
  EXPECT_EQ(volcano::plume_cover_point(pair, player, {-60.0f, 0.0f})->x, -17.0f);
  EXPECT_FALSE(volcano::plume_cover_point(pair, player, {0.0f, 80.0f}));
  EXPECT_FALSE(volcano::plume_cover_point({}, player, {0.0f, 0.0f}));
  // Within 55 m of the reference, nearest to the target; a start value holds unless beaten.
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {0.0f, 0.0f}, {-30.0f, 0.0f}, std::nullopt)->x, -17.0f);
  // The reference at 40 puts the cover at -17 out of range, 57 m off, so the one at 17 is taken
  // though it is farther from the target.
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {40.0f, 0.0f}, {-30.0f, 0.0f}, std::nullopt)->x, 17.0f);
  EXPECT_FALSE(volcano::nearest_plume_cover(pair, player, {0.0f, 80.0f}, {0.0f, 0.0f}, std::nullopt));
  const volcano::Point start{-25.0f, 0.0f};
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {0.0f, 80.0f}, {0.0f, 0.0f}, start)->x, -25.0f);
  // The start is 5 m from the target and the best cover 13 m, so the start holds. With the target
  // at -20 the cover is 3 m off and beats the start's 5 m.
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {0.0f, 0.0f}, {-30.0f, 0.0f}, start)->x, -25.0f);
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {0.0f, 0.0f}, {-20.0f, 0.0f}, start)->x, -17.0f);
  EXPECT_EQ(volcano::nearest_plume_cover(pair, player, {0.0f, 0.0f}, {0.0f, 0.0f}, std::nullopt)->x, 17.0f);
}

TEST(VolcanoTick, TwoWorldsSteppedAlikeThroughAnEruptionAgree) {
  World a = built(Map::Volcano);
  const volcano::Vent& vent = a.volcano->vents[0];
  // 3 m from the vent is well within the range of its blast.
  test::add_bot(a, BotKind::Standard, 200, vent.pos.x + 3.0f, vent.pos.z);
  // Copied once the bot is in, so both worlds start out the same, generators included.
  World b = a;
  // 12 s is enough for one eruption: vent 0 rumbles at 9 s and erupts at about 11.6 s, and the
  // next vent rumbles later than that.
  for (int t = 0; t < 12 * 60; ++t) {
    replay::apply_and_step(TickInput{}, a);
    replay::apply_and_step(TickInput{}, b);
  }
  ASSERT_EQ(a.volcano->eruptions, 1u);
  EXPECT_LT(a.mechs.back().hull, 100.0f);  // the blast reached the bot
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_EQ(a.volcano->rng.state, b.volcano->rng.state);
  EXPECT_EQ(a.fx.rng.state, b.fx.rng.state);
}

}  // namespace
}  // namespace kor
