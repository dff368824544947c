// The player's guns through the tick: a held trigger against a bot standing in the
// line of fire until the bot dies, a recorded fight replayed, and two worlds fed
// the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/runlog.h"
#include "sim/core/world.h"
#include "sim/fixtures/recorded_run.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

// A wave run with one bot of `kind` standing `distance` m straight ahead of the player.
World duel(World w, BotKind kind, float distance, Gun gun) {
  // Clearing first puts the new bot at index 1, behind the player at 0, which is where aimed and
  // the tests look for it.
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  Mech& p = w.player();
  p.gun = gun;
  const Vec3 ahead = p.pos + Vec3{math::sin(p.heading), 0.0f, math::cos(p.heading)} * distance;
  w.wave_ids = {w.spawn_enemy(kind, ahead.x, ahead.z)};
  return w;
}

// Aimed at the bot, the buttons as given.
TickInput aimed(const World& w, bool fire, bool salvo = false) {
  TickInput in;
  // Needs a second mech in the list. Reading its position anew for each tick keeps the aim on a
  // bot that moves.
  in.aim = w.mechs[1].body_point();
  in.fire = fire ? 1 : 0;
  in.salvo = salvo ? 1 : 0;
  in.cam_target = w.player().pos;
  return in;
}

std::size_t count_events(const World& w, std::uint8_t kind, std::uint8_t code) {
  return static_cast<std::size_t>(std::count_if(w.events.begin(), w.events.end(), [&](const WorldEvent& e) {
    return e.kind() == kind && e.code() == code;
  }));
}

// The lance charges for 70 ticks and is let go for one.
bool lance_cycle(int t) { return t % 71 != 70; }

// The input is made from the world as it stands before each step. The loop stops on the tick the
// bot dies, while its body is still in the list, so index 1 can be read afterwards.
TEST(PlayerFire, EachGunHeldDownKillsAStandingBot) {
  struct Case {
    std::string name;
    Gun gun;
    std::function<TickInput(const World&, int)> input;
    int within;  // ticks
  };
  const Case cases[] = {
      {"autocannon", Gun::Autocannon, [](const World& w, int) { return aimed(w, true); }, 600},
      {"autocannon mk2", Gun::AutocannonMk2, [](const World& w, int) { return aimed(w, true); }, 400},
      {"lance", Gun::Lance, [](const World& w, int t) { return aimed(w, lance_cycle(t)); }, 600},
  };
  for (const Case& c : cases) {
    World w = duel(built(Map::Valley), BotKind::Standard, 22.0f, c.gun);
    int t = 0;
    for (; t < c.within && w.mechs[1].alive; ++t) w.step(c.input(w, t), 0.0f);
    const Mech& bot = w.mechs[1];
    EXPECT_FALSE(bot.alive) << c.name << " after " << t << " ticks, hull " << bot.hull;
    EXPECT_EQ(w.kills_by_kind[0], 1u) << c.name;
    EXPECT_EQ(count_events(w, event_kind::kHighlight, highlight::kMechDestroyed), 1u) << c.name;
    const auto kill = std::find_if(w.events.begin(), w.events.end(), [](const WorldEvent& e) {
      return e.kind() == event_kind::kHighlight && e.code() == highlight::kMechDestroyed;
    });
    // Fatal, because the lines below dereference the iterator.
    ASSERT_NE(kill, w.events.end()) << c.name;
    // Byte 8 of the kill event is 1 for a kill by the player, and the integer at 12 holds the
    // victim's id.
    EXPECT_EQ(kill->u8_at(8), 1) << c.name << ": by the player";
    EXPECT_EQ(kill->i32_at(12), bot.id) << c.name;
    EXPECT_GT(w.shots_fired, 0u) << c.name;
    EXPECT_GT(w.shot_hit_counts[0], 0u) << c.name;
  }
}

// The first shot leaves on the tick the trigger goes down and the rest follow 11 ticks apart; a
// fifth would come at tick 44, past the 40 run here.
TEST(PlayerFire, TheAutocannonFiresEveryEleventhTickWhileHeld) {
  World w = duel(built(Map::Valley), BotKind::Standard, 60.0f, Gun::Autocannon);
  std::vector<int> shot_ticks;
  for (int t = 0; t < 40; ++t) {
    const std::uint32_t before = w.shots_fired;
    w.step(aimed(w, true), 0.0f);
    if (w.shots_fired != before) shot_ticks.push_back(t);
  }
  EXPECT_EQ(shot_ticks, (std::vector<int>{0, 11, 22, 33}));
}

TEST(PlayerFire, ASalvoLeavesFourRocketsElevenTicksApart) {
  World w = duel(built(Map::Valley), BotKind::Heavy, 40.0f, Gun::Autocannon);
  std::vector<int> launches;
  for (int t = 0; t < 60; ++t) {
    const std::uint32_t before = w.shot_base;
    // The button is down for tick 0 only, so the other three rockets have to follow without it.
    // The gun is kept silent so that the launches seen are the salvo's alone.
    w.step(aimed(w, false, t == 0), 0.0f);
    if (w.shot_base != before) launches.push_back(t);
  }
  EXPECT_EQ(launches, (std::vector<int>{0, 11, 22, 33}));
  EXPECT_LT(w.mechs[1].hull, w.mechs[1].hull_max) << "the rockets reach the heavy";
}

TEST(PlayerFire, HitsMarkDeflectionsAndRearHitsThatRunOut) {
  struct Case {
    const char* name;
    BotKind kind;
    bool turned_away;
    bool rear, deflected;
  };
  const Case cases[] = {
      {"a heavy facing the gun", BotKind::Heavy, false, false, true},
      {"a standard bot turned away", BotKind::Standard, true, true, false},
  };
  for (const Case& c : cases) {
    World w = duel(built(Map::Valley), c.kind, 24.0f, Gun::Autocannon);
    Mech& bot = w.mechs[1];
    // Enough hull to outlast the shells fired here, so the bot stays alive while its marks are
    // watched.
    bot.hull = bot.hull_max = 1.0e6f;
    // Without a brain it keeps the heading given.
    bot.role.reset();
    // Sharing the player's heading turns the bot's back to the gun; adding half a turn makes it
    // face the gun.
    bot.heading = bot.legs_yaw = w.player().heading + (c.turned_away ? 0.0f : kPi);
    float rear = 0.0f, deflect = 0.0f;
    int t = 0;
    // Stops on the first tick that shows either mark, so the expectations below judge the first
    // marked hit and not a mixture of later ones.
    for (; t < 120 && !(rear > 0.0f || deflect > 0.0f); ++t) {
      w.step(aimed(w, true), 0.0f);
      rear = std::max(rear, w.mechs[1].hit_timer);
      deflect = std::max(deflect, w.mechs[1].hit_event_timer);
    }
    EXPECT_EQ(rear > 0.0f, c.rear) << c.name << " after " << t << " ticks";
    EXPECT_EQ(deflect > 0.0f, c.deflected) << c.name;
    EXPECT_LE(std::max(rear, deflect), 0.5f) << c.name;
    // The trigger let go and the last shells landed, both marks count down to nothing within
    // half a second.
    for (int k = 0; k < 15; ++k) w.step(aimed(w, false), 0.0f);
    float last = std::max(w.mechs[1].hit_timer, w.mechs[1].hit_event_timer);
    // A mark lasts at most 0.5 s, which is 30 ticks at 60 a second. The 31st leaves room for
    // rounding, since both timers must end at exactly zero.
    for (int k = 0; k < 31; ++k) {
      w.step(aimed(w, false), 0.0f);
      const float now = std::max(w.mechs[1].hit_timer, w.mechs[1].hit_event_timer);
      // A rise here would mean that a late shell had set a mark again.
      EXPECT_LE(now, last) << c.name << " tick " << k;
      last = now;
    }
    EXPECT_EQ(w.mechs[1].hit_timer, 0.0f) << c.name;
    EXPECT_EQ(w.mechs[1].hit_event_timer, 0.0f) << c.name;
  }
}

TEST(PlayerFire, TwoWorldsGivenTheSameInputsStayBitIdentical) {
  World a = duel(built(Map::City), BotKind::Standard, 24.0f, Gun::AutocannonMk2);
  World b = a;
  for (int t = 0; t < 240; ++t) {
    TickInput in = test::varied(t);
    // Both worlds are fed inputs aimed from a alone, so a divergence in b cannot change what it is
    // given and hide or amplify itself.
    in.aim = a.mechs[1].pos;
    in.fire = t % 50 < 40 ? 1 : 0;
    in.salvo = t == 30 ? 1 : 0;
    in.kick = 1;
    a.step(in, in.yaw);
    b.step(in, in.yaw);
  }
  // Shows that shots landed, so the comparison covers a fight and not two worlds where nothing was
  // hit.
  EXPECT_LT(a.mechs[1].hull, a.mechs[1].hull_max);
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
}

TEST(PlayerFire, ARecordedFightReplaysToTheSameCheckpoints) {
  RunSetup setup;
  setup.seed = 5;
  World start = built(Map::Valley);
  RunLog::apply_setup(setup, start);
  // The duel is staged after the setup is applied, and start is left alone from here on: the live
  // run and the replay each begin from a copy of it.
  start = duel(std::move(start), BotKind::Standard, 22.0f, Gun::Autocannon);
  World live = start;
  Recorder r;
  r.log = RunLog::create(setup);
  while (r.tick < 200) {
    TickInput in = aimed(live, true, r.tick == 20);
    in.yaw = 0.2f;
    test::recorded_tick(r, live, in);
  }
  ASSERT_EQ(live.mechs.size(), 2u);
  ASSERT_LT(live.mechs[1].hull, live.mechs[1].hull_max);
  const RunLog& log = *r.log;
  // The log is taken apart into its columns and built again, so the replay runs on the rebuilt log
  // rather than on the recorder's own object.
  Result<RunLog> stored = runlog::from_columns(log.setup, log.steps, log.column_bytes(), log.events, log.checks, log.name);
  ASSERT_TRUE(stored) << stored.error().message;
  Result<Playback> p = Playback::of(*stored);
  ASSERT_TRUE(p) << p.error().message;
  World w = start;
  while (const std::optional<TickInput> in = playback::next_input(*p, w)) replay::apply_and_step(*in, w);
  // The playback has consumed all 200 recorded ticks, so the hashes below compare the two worlds
  // at the same tick.
  EXPECT_EQ(p->position, 200u);
  EXPECT_EQ(p->diverged, 0u);
  EXPECT_EQ(world::state_hash(w), world::state_hash(live));
}

}  // namespace
}  // namespace kor
