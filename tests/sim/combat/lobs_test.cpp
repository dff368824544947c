/*
 * Checks a lobbed shell from its aim to its burst. The first tests call the planning functions
 * directly: the arc's numbers, the lead on a locked mech, and the landing, time and apex of a
 * shot. The later ones put hand-made shells into the world's lob list and run lob_stage on it, one
 * tick per call, then read the results from the list, the events and the counters. These shells
 * have no gravity and so fly in straight lines, which lets the tests name the exact tick of a
 * burst or a warning.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/combat/lob.h"
#include "sim/combat/projectiles.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// A shooter id that is not the player's, which is what makes the planner and the shells treat the
// shot as a bot's.
constexpr std::int32_t kBot = 999;

Vec3 ground(const World& w, float x, float z) { return {x, w.terrain.height(x, z), z}; }

// A code of -1 matches any code. The parameter is an int so that -1 stays apart from the real
// 8-bit codes.
std::size_t count_events(const World& w, std::uint8_t kind, int code = -1) {
  std::size_t n = 0;
  for (const WorldEvent& e : w.events) n += e.kind() == kind && (code < 0 || e.code() == code);
  return n;
}

TEST(LobArc, RisesToItsApexAndLandsOnTime) {
  const Vec3 o{0.0f, 10.0f, 0.0f}, landing{52.0f, 0.0f, -26.0f};
  // The apex and the time fix the gravity. Rising 16 m and falling 26 m in 2.6 s gives sqrt(g) =
  // (sqrt(32) + sqrt(52)) / 2.6 = 4.949, so g is 24.495 and the upward speed sqrt(32 * g) =
  // 27.997. The level speeds are distance over time: 52 / 2.6 = 20 and -26 / 2.6 = -10.
  const LobArc a = lob_arc(o, landing, 2.6f, 26.0f);
  EXPECT_NEAR(a.vel.y, 27.997f, 1e-3f);
  EXPECT_NEAR(a.gravity, 24.495f, 1e-3f);
  EXPECT_FLOAT_EQ(a.vel.x, 20.0f);
  EXPECT_FLOAT_EQ(a.vel.z, -10.0f);
  const float top = a.vel.y / a.gravity;
  EXPECT_NEAR(o.y + a.vel.y * top - 0.5f * a.gravity * top * top, 26.0f, 1e-3f);
  EXPECT_NEAR(o.y + a.vel.y * 2.6f - 0.5f * a.gravity * 2.6f * 2.6f, 0.0f, 1e-3f);
}

// A valley world with the player at P and a standard bot, the mortar locked on it.
struct Locked {
  World w;
  Vec3 p;
};
Locked locked_on(Vec3 offset, Vec3 velocity) {
  Locked l{open_valley(), {}};
  l.p = l.w.player().pos;
  const std::int32_t id = l.w.spawn_mech(BotKind::Standard, l.p.x + offset.x, l.p.z + offset.z, 0.0f, false, 1.0f, 210.0f);
  // Velocity is set by hand and no tick is run, so the bot is still at its offset when the aim is
  // computed.
  l.w.mechs.back().vel = velocity;
  l.w.mortar_lock = 1;
  l.w.mortar_lock_id = id;
  return l;
}

TEST(MortarAim, LeadsAMovingLockAndHoldsItsRange) {
  struct Case {
    const char* what;
    Vec3 offset, velocity;
    float x, z;  // expected, from the player
  };
  // At 0.4 m/s the target is not led at all. For the crossing one, 70 / 70 + 1.1 = 2.1 s leads by
  // 10.5 m; the distance becomes 70.783 m, the time 2.1112 s and the lead 10.556 m. The last two
  // rows pin the range to between 26 and 150 m.
  const Case cases[] = {
      {"slow target", {70.0f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}, 70.0f, 0.0f},
      // Led by 2.1 s, then by the time for the led distance, 2.1111872 s.
      {"crossing at 5 m/s", {70.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, 70.0f, 10.555936f},
      {"pushed out", {10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 26.0f, 0.0f},
      {"pulled in", {400.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 150.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const Locked l = locked_on(c.offset, c.velocity);
    const Vec3 aim = l.p + c.offset + Vec3{0.0f, 3.0f, 0.0f};
    const Vec3 got = roles::mortar_aim_point(l.w, aim);
    EXPECT_NEAR(got.x - l.p.x, c.x, 1e-3f) << c.what;
    EXPECT_NEAR(got.z - l.p.z, c.z, 1e-3f) << c.what;
    // Lead and range change x and z only; the height passes through untouched.
    EXPECT_EQ(got.y, aim.y) << c.what;
  }
  // Without a lock the aim stands, however near.
  Locked l = locked_on({10.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f});
  // The id is left in place, so this shows that the flag alone switches the lead off.
  l.w.mortar_lock = 0;
  const Vec3 near = l.p + Vec3{10.0f, 0.0f, 0.0f};
  EXPECT_EQ(roles::mortar_aim_point(l.w, near), near);
}

TEST(LobTarget, BotsAimUnchangedPlayersAreLed) {
  const Locked l = locked_on({10.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f});
  const Vec3 launch = l.p + Vec3{0.0f, 6.0f, 0.0f};
  const Vec3 target = l.p + Vec3{10.0f, 40.0f, 0.0f};

  const roles::LobPlan bot = roles::lob_target(l.w, kBot, launch, target);
  EXPECT_EQ(bot.landing.x, target.x);
  // The target's own height of 40 m is dropped for the terrain's, and never goes below 0.
  EXPECT_EQ(bot.landing.y, std::max(l.w.terrain.height(target.x, target.z), 0.0f));
  EXPECT_FLOAT_EQ(bot.flight_time, 10.0f / 70.0f + 1.1f);
  EXPECT_NEAR(bot.apex, 0.8f + std::max(launch.y, bot.landing.y) + 10.0f, 1e-5f);

  const roles::LobPlan player = roles::lob_target(l.w, world::kPlayerId, launch, target);
  // The locked bot is 10 m away and moves off at 5 m/s, so even the led point is only about 16 m
  // out and is pushed to the 26 m minimum.
  EXPECT_NEAR(player.landing.x - l.p.x, 26.0f, 1e-3f);

  const Vec3 far = l.p + Vec3{0.0f, 0.0f, 50.0f};
  // 50 / 70 + 1.1 = 1.8143 s. At 200 m the same sum gives 3.96 s, which is cut to 2.8.
  EXPECT_FLOAT_EQ(roles::lob_target(l.w, kBot, launch, far).flight_time, 1.8142858f);
  const Vec3 very_far = l.p + Vec3{0.0f, 0.0f, 200.0f};
  EXPECT_EQ(roles::lob_target(l.w, kBot, launch, very_far).flight_time, 2.8f);
}

TEST(LobTarget, ShellsClearTheRoofsOnTheirWay) {
  const World& city = built(Map::City);
  const CityBox* tall = nullptr;
  for (const CityBox& b : city.terrain.city->boxes)
    if (b.building >= 0 && b.max.y >= 30.0f && (!tall || b.max.y > tall->max.y)) tall = &b;
  ASSERT_NE(tall, nullptr);
  const float cx = 0.5f * (tall->min.x + tall->max.x), cz = 0.5f * (tall->min.z + tall->max.z);
  // Launch and target lie 60 m to either side of the tallest building's centre, so the line
  // between them crosses its roof. The apex must clear that roof by at least 9 m.
  const Vec3 launch{cx - 60.0f, 3.0f, cz}, target{cx + 60.0f, 2.0f, cz};
  const roles::LobPlan plan = roles::lob_target(city, kBot, launch, target);
  EXPECT_GE(plan.apex, tall->max.y + 9.0f);
}

TEST(LobVelocity, UnitDirectionStraightUpOverTheLaunchPoint) {
  const World w = open_valley();
  const Vec3 here = ground(w, 30.0f, 40.0f);
  // Launch and landing coincide, so there is no level direction to normalize. The result must be
  // straight up and not NaN.
  const Vec3 up = roles::lob_velocity(w, here, here);
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_FLOAT_EQ(up.y, 1.0f);
  EXPECT_EQ(up.z, 0.0f);
  const Vec3 away = roles::lob_velocity(w, here + Vec3{0.0f, 6.0f, 0.0f}, here + Vec3{60.0f, 0.0f, 0.0f});
  EXPECT_NEAR(length(away), 1.0f, 1e-6f);
  EXPECT_GT(away.x, 0.0f);
  EXPECT_GT(away.y, 0.0f);
}

// Gravity is left at its default of zero. Position, velocity and landing are independent here, so
// a test can have a shell miss its own landing point.
Lob shell(Vec3 pos, Vec3 vel, Vec3 landing, float flight_time, bool from_player) {
  Lob s;
  s.shooter = from_player ? world::kPlayerId : kBot;
  s.pos = pos;
  s.vel = vel;
  s.landing = landing;
  s.flight_time = flight_time;
  s.from_player = from_player ? 1 : 0;
  return s;
}

TEST(LobFlight, ArmsAfterAFifthOfASecond) {
  World w = open_valley();
  const Vec3 g = ground(w, 30.0f, 40.0f);
  // Rising out of the ground at 6 m/s: only an armed shell would strike it.
  w.lobs.push_back(shell(g - Vec3{0.0f, 0.5f, 0.0f}, {0.0f, 6.0f, 0.0f}, g, 3.0f, true));
  // Makes sure that the stretch flown in this tick does touch the ground. Otherwise the shell's
  // survival would prove nothing about arming.
  ASSERT_TRUE(w.trace_segment(w.lobs[0].pos, w.lobs[0].pos + Vec3{0.0f, 0.1f, 0.0f}, world::kPlayerId).hit());
  world::lob_stage(w);
  ASSERT_EQ(w.lobs.size(), 1u);
  // 6 m/s for one tick of 1/60 s is 0.1 m.
  EXPECT_EQ(w.lobs[0].pos.y, g.y - 0.5f + 0.1f);
  EXPECT_EQ(w.lobs[0].elapsed, kDt);

  w.lobs[0].vel.y = -6.0f;  // back into the ground, now armed
  w.lobs[0].elapsed = 0.3f;
  world::lob_stage(w);
  EXPECT_TRUE(w.lobs.empty());
}

float blast_strength(const World& w) {
  for (const WorldEvent& e : w.events)
    if (e.kind() == event_kind::kBlast) return e.f32_at(16);
  // 0 stands for no blast at all, which fails both expected strengths.
  return 0.0f;
}

TEST(LobFlight, PlayerShellsBurstHarder) {
  for (const bool from_player : {true, false}) {
    World w = open_valley();
    const Vec3 g = ground(w, 30.0f, 40.0f);
    // At 30 m/s the shell covers 0.5 m in a tick, so from 0.4 m up it strikes within the first
    // one. Its elapsed time of 0.5 s has it armed already.
    Lob s = shell(g + Vec3{0.0f, 0.4f, 0.0f}, {0.0f, -30.0f, 0.0f}, g, 0.5f, from_player);
    s.elapsed = 0.5f;
    w.lobs.push_back(s);
    world::lob_stage(w);
    EXPECT_TRUE(w.lobs.empty());
    EXPECT_EQ(blast_strength(w), from_player ? 2.0f : 1.4f);
  }
}

TEST(LobFlight, MissingShellsBurstASecondLate) {
  World w = open_valley();
  // Flying level at 400 m it never meets the ground, so only the timeout can end it: 0.5 s of
  // flight plus 1 s, about 90 ticks.
  w.lobs.push_back(shell({0.0f, 400.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {}, 0.5f, true));
  float elapsed = 0.0f;
  int ticks = 0;
  while (!w.lobs.empty() && ticks < 200) {
    world::lob_stage(w);
    elapsed += kDt;
    ++ticks;
    if (!w.lobs.empty()) {
      EXPECT_LT(elapsed, 1.5f);
    }
  }
  EXPECT_GE(elapsed, 1.5f);
  // Bounds the burst from the other side, so that it comes no more than one tick late.
  EXPECT_LT(elapsed - kDt, 1.5f);
  // A glow every tick, never a warning from the player's shell.
  std::size_t glows = 0;
  // The trail glow is recognized by its frozen flag and its size of 0.3.
  for (const fx::Particle& p : w.fx.glow.particles) glows += p.frozen == 1 && p.size == 0.3f;
  EXPECT_EQ(glows, static_cast<std::size_t>(ticks));
  EXPECT_EQ(count_events(w, 26), 0u);
}

TEST(LobFlight, IncomingWarningOncePerBotShell) {
  struct Case {
    float flight_time, elapsed;
    int first_tick;  // the first with less than 1.1 s to fly
  };
  // The first shell has 3.01 - 1.8 = 1.21 s left and must lose more than 0.11 s, which takes 7
  // ticks. The second starts below 1.1 s and warns at once. The 20 further ticks show that the
  // warning isn't repeated.
  for (const Case c : {Case{3.01f, 1.8f, 7}, Case{1.0f, 0.0f, 1}}) {
    World w = open_valley();
    w.lobs.push_back(shell({0.0f, 400.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {}, c.flight_time, false));
    w.lobs[0].elapsed = c.elapsed;
    for (int tick = 1; tick <= c.first_tick + 20; ++tick) {
      world::lob_stage(w);
      ASSERT_EQ(w.lobs.size(), 1u);
      EXPECT_EQ(count_events(w, 26), tick >= c.first_tick ? 1u : 0u) << c.flight_time << " tick " << tick;
    }
    const WorldEvent& e = w.events.front();
    EXPECT_LT(e.f32_at(32), 1.1f);  // the time left
    if (c.first_tick > 1) {
      EXPECT_GE(e.f32_at(32) + kDt, 1.1f);
    }
    EXPECT_EQ(e.f32_at(28), 0.0f);  // the shell's gravity
    EXPECT_EQ(e.f32_at(16), 1.0f);  // its velocity
  }
}

// A bot shell about to strike the ground `miss` metres from the player, launched at
// 19.5 s; the player began a dodge at `dodge_at`.
World shelled(float miss, float dodge_at, RunPhase phase) {
  World w = open_valley();
  // Later than the shell's launch at 19.5, so a dodge stamped 19.6 falls within the flight and one
  // at 19.4 before it.
  w.time = 20.0;
  w.run_phase = phase;
  Mech& player = w.player();
  player.dodge_stamp = dodge_at;
  // Some heat to lose: a credited dodge brings it down to 0.
  player.heat = 0.2f;
  const Vec3 at = ground(w, player.pos.x + miss, player.pos.z);
  Lob s = shell(at + Vec3{0.0f, 0.4f, 0.0f}, {0.0f, -30.0f, 0.0f}, at, 0.5f, false);
  s.elapsed = 0.5f;
  s.launched = 19.5f;
  w.lobs.push_back(s);
  return w;
}

TEST(LobDodge, CreditsAndCues) {
  struct Case {
    const char* what;
    float miss, dodge_at;
    RunPhase phase;
    std::uint32_t dodges;
    std::size_t near_cues;
  };
  // A credit needs a dodge begun after the launch, a burst nearer than 9 m but not close, and a
  // phase that counts. At 4 m the near cue comes whether the player dodged or not, and at 9 m
  // there is neither.
  const Case cases[] = {
      {"dodged clear", 8.8f, 19.6f, RunPhase::Wave, 1, 0},
      {"dodged before the launch", 8.8f, 19.4f, RunPhase::Wave, 0, 0},
      {"no dodge, burst close", 4.0f, -100.0f, RunPhase::Wave, 0, 1},
      {"dodged but still close", 4.0f, 19.6f, RunPhase::Countdown, 0, 1},
      {"landing 9 m off", 9.0f, 19.6f, RunPhase::Wave, 0, 0},
      {"not a counting phase", 8.8f, 19.6f, RunPhase::Idle, 0, 0},
  };
  for (const Case& c : cases) {
    World w = shelled(c.miss, c.dodge_at, c.phase);
    world::lob_stage(w);
    ASSERT_TRUE(w.lobs.empty()) << c.what;
    EXPECT_EQ(w.salvo_dodges, c.dodges) << c.what;
    EXPECT_EQ(count_events(w, event_kind::kNotice, notice::kDodgeCredited), c.dodges) << c.what;
    EXPECT_EQ(count_events(w, event_kind::kNotice, notice::kShellNearPlayer), c.near_cues) << c.what;
    EXPECT_EQ(w.player().heat, c.dodges ? 0.0f : 0.2f) << c.what;
    EXPECT_EQ(w.slowmo_request, c.dodges ? 0.35 : 1.0) << c.what;
  }

  // Two shells bursting together credit one dodge.
  World twice = shelled(8.8f, 19.6f, RunPhase::Wave);
  twice.lobs.push_back(twice.lobs[0]);
  world::lob_stage(twice);
  EXPECT_EQ(twice.salvo_dodges, 1u);
  // The credit is stamped with the world's time, 20 s.
  EXPECT_EQ(twice.last_dodge_credit, 20.0f);
}

TEST(LobDodge, TutorialLesson) {
  World w = shelled(8.8f, 19.6f, RunPhase::Tutorial);
  w.tutorial.emplace();
  w.tutorial->stage = TutorialStage::Dodge;
  // Copied before the stage runs, because the burst takes the shell off the list and it is fired
  // again below.
  const Lob s = w.lobs[0];
  world::lob_stage(w);
  EXPECT_EQ(w.tutorial->dodges, 1u);
  EXPECT_EQ(w.salvo_dodges, 1u);

  // Shells not dodged: far ones cue the lesson, and the third one its reminder.
  w.player().dodge_stamp = -100.0f;
  w.events.clear();
  // The first burst dug a crater, so these fall a few ticks deeper before they strike.
  for (int i = 0; i < 3; ++i) w.lobs.push_back(s);
  for (int tick = 0; tick < 30 && !w.lobs.empty(); ++tick) world::lob_stage(w);
  ASSERT_TRUE(w.lobs.empty());
  EXPECT_EQ(w.tutorial->shelled, 3u);
  std::vector<std::uint8_t> hints;
  for (const WorldEvent& e : w.events)
    if (e.kind() == event_kind::kNotice && e.code() == notice::kTutorialHint) hints.push_back(e.u8_at(5));
  // Each of the three shells cues hint 0, and the third adds hint 1 after its own.
  EXPECT_EQ(hints, (std::vector<std::uint8_t>{0, 0, 0, 1}));
}

}  // namespace
}  // namespace kor
