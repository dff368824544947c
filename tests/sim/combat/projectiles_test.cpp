/*
 * Puts hand-built rounds and rockets into simulated worlds and checks how they fly, where they end
 * and what they leave behind. Flight tests list a shot in `w.projectiles` and run
 * `world::projectile_stage` tick by tick, or the whole `World::step`. Spawn, near-miss and hit
 * tests mostly call the `weapons` functions directly with a prepared shot or `SegmentHit`, which
 * skips the flight. Results are read back from the projectile list, the event list, the effect
 * particles and the health of what was struck. Events pile up in a world until cleared, so tests
 * that look at an exact index or count start from an empty list.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "sim/features/farm_live.h"
#include "sim/maps/lake.h"
#include "sim/combat/projectiles.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "support/wait.h"

namespace kor {
namespace {

constexpr std::int32_t kNobody = 999;  // a shooter id no mech has

// The 1.6 s of life set here is what the expiry test counts down. Fields not set keep the defaults
// of `Projectile`, and the rocket helper builds on that.
Projectile round(Vec3 pos, Vec3 vel, std::int32_t shooter, float damage) {
  Projectile s;
  s.pos = pos;
  s.vel = vel;
  s.shooter = shooter;
  s.life = 1.6f;
  s.damage = damage;
  return s;
}

// Starts from a round and overrides its life, so a rocket flies for up to 4 s, or 240 ticks,
// unless a test shortens it. The explosive flag is also what the near-miss cases clear to turn it
// back into a plain shot.
Projectile rocket(Vec3 pos, Vec3 vel, std::int32_t shooter, Vec3 target) {
  Projectile s = round(pos, vel, shooter, 55.0f);
  s.life = 4.0f;
  s.target = target;
  s.explosive = 1;
  return s;
}

// Leaves the `info` fields and `part` untouched. Their meaning depends on the kind of hit: a mech
// index, a collider handle or the bits of a wall normal, so each test fills in what its kind
// needs.
SegmentHit hit_at(HitKind kind, Vec3 point, Vec3 dir) {
  SegmentHit h;
  h.kind = static_cast<std::uint8_t>(kind);
  h.point = point;
  h.dir = dir;
  return h;
}

Vec3 ground_point(const World& w, float x, float z) { return {x, w.terrain.height(x, z), z}; }

// In these tests 5 with variant 0 is the soft impact of ground, trees and debris, 5 with variant 1
// the hard impact on a mech, and 10 with variant 0 a hit on water.
bool is_sound(const WorldEvent& e, std::uint8_t kind, std::uint8_t variant) {
  return e.kind() == kind && e.variant() == variant;
}

TEST(ProjectileFlight, RoundFallsAndExpiresQuietly) {
  World w = open_valley();
  w.projectiles.push_back(round({0.0f, 400.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, kNobody, 2.3f));
  for (int tick = 1; tick <= 60; ++tick) world::projectile_stage(w);
  ASSERT_EQ(w.projectiles.size(), 1u);
  // Gravity on a round comes to 5.88 m/s² here: 60 ticks make one second, at 0.098 m/s a tick. The
  // forward speed must stay exactly 100, so there is no drag.
  EXPECT_NEAR(w.projectiles[0].vel.y, -5.88f, 1e-4f);
  EXPECT_EQ(w.projectiles[0].vel.x, 100.0f);

  // 1.6 s of life in 1/60 steps runs out on the 97th tick.
  for (int tick = 61; tick <= 96; ++tick) world::projectile_stage(w);
  ASSERT_EQ(w.projectiles.size(), 1u);
  EXPECT_GT(w.projectiles[0].life, 0.0f);
  world::projectile_stage(w);
  EXPECT_TRUE(w.projectiles.empty());
  // High in the air nothing is struck, and a round that runs out of life must not report an
  // impact.
  EXPECT_TRUE(w.events.empty());
  // One frozen tracer a tick, moving with the round.
  ASSERT_EQ(w.fx.glow.particles.size(), 97u);
  // The 97 tracers include one for the tick on which the round expired, so the last particle
  // outlives its round.
  const fx::Particle& tracer = w.fx.glow.particles.back();
  EXPECT_EQ(tracer.frozen, 1);
  EXPECT_EQ(tracer.anchor_velocity, tracer.velocity);
  EXPECT_FLOAT_EQ(tracer.size, 0.16f);
}

TEST(ProjectileFlight, RocketSagsThenSteersUpToItsTopSpeed) {
  // `accel` is the largest gain in speed per tick: 0.9166667 is 55 m/s² over 60 ticks, 0.4666667
  // is 28 m/s². The player's rockets get the faster pair.
  struct Case {
    std::int32_t shooter;
    float top, accel;
  };
  for (const Case c : {Case{world::kPlayerId, 78.0f, 0.9166667f}, Case{kNobody, 40.0f, 0.4666667f}}) {
    World w = open_valley();
    // The target is over 4 km off. Even at 78 m/s the roughly 136 ticks flown here cover less than
    // 180 m, so arrival cannot cut the test short.
    const Vec3 start{0.0f, 300.0f, 0.0f};
    const Vec3 target{3000.0f, 300.0f, 3000.0f};
    w.projectiles.push_back(rocket(start, {0.0f, 0.0f, 26.0f}, c.shooter, target));

    // The first quarter second only sags.
    world::projectile_stage(w);
    // The sag is 2 m/s², a thirtieth of a metre per second each tick. Heading and forward speed
    // stay as launched although the target lies 45 degrees to the side.
    EXPECT_EQ(w.projectiles[0].vel, Vec3(0.0f, -0.033333335f, 26.0f));
    while (w.projectiles[0].age <= 0.25f) world::projectile_stage(w);
    float speed = length(w.projectiles[0].vel);

    // From 26 m/s, reaching 78 takes about 57 ticks at full gain and reaching 40 takes 30, so 120
    // ticks leave time for the turn as well. They also stay within the 4 s of life.
    for (int tick = 0; tick < 120; ++tick) {
      world::projectile_stage(w);
      ASSERT_EQ(w.projectiles.size(), 1u);
      const float now = length(w.projectiles[0].vel);
      EXPECT_LE(now - speed, c.accel + 1e-4f) << c.shooter;
      EXPECT_LE(now, c.top + 1e-3f) << c.shooter;
      speed = now;
    }
    EXPECT_NEAR(speed, c.top, 1e-3f) << c.shooter;
    // Turned from its launch heading onto the line to its target.
    const Projectile& s = w.projectiles[0];
    // The cosine of the angle between flight and target line: 0.999 allows about 2.6 degrees.
    EXPECT_GT(dot(s.vel / speed, normalize_or(target - s.pos, Vec3{0.0f})), 0.999f) << c.shooter;
  }
}

TEST(ProjectileFlight, LoftedRocketsAimAboveTheirTarget) {
  struct Case {
    float distance, rise;
  };
  // The cases fit a rise of 0.8 of the horizontal distance, held at 30 m: 20 m gives 16, while 100
  // m would give 80 and is cut to 30. The 3 m difference in height must not count, since the slant
  // distance would give about 16.2.
  for (const Case c : {Case{100.0f, 30.0f}, Case{20.0f, 16.0f}, Case{0.0f, 0.0f}}) {
    Projectile s = rocket({c.distance, 5.0f, 0.0f}, {}, kNobody, {0.0f, 2.0f, 0.0f});
    EXPECT_EQ(weapons::rocket_aim(s), Vec3(0.0f, 2.0f, 0.0f));
    s.lofted = 1;
    EXPECT_FLOAT_EQ(weapons::rocket_aim(s).y, 2.0f + c.rise) << c.distance;
  }
}

TEST(ProjectileFlight, RocketArrivingAtItsTargetEndsThatTick) {
  World w = open_valley();
  // One tick covers 26 / 60 = 0.43 m, so neither rocket reaches its target point exactly. What
  // ends the first is being near enough, and the limit lies between these starts at 1.4 m and 1.6
  // m.
  w.projectiles.push_back(rocket({0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 26.0f}, kNobody, {0.0f, 300.0f, 1.4f}));
  world::projectile_stage(w);
  EXPECT_TRUE(w.projectiles.empty());

  // Farther off it flies on.
  w.projectiles.push_back(rocket({0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 26.0f}, kNobody, {0.0f, 300.0f, 1.6f}));
  world::projectile_stage(w);
  EXPECT_EQ(w.projectiles.size(), 1u);
}

TEST(ProjectileFlight, OnlyTheFarmWindDriftsRockets) {
  const Projectile s = rocket({0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 26.0f}, kNobody, {0.0f, 300.0f, 900.0f});
  World valley = open_valley();
  valley.projectiles.push_back(s);
  world::projectile_stage(valley);
  EXPECT_EQ(valley.projectiles[0].target, s.target);
  EXPECT_EQ(valley.projectiles[0].pos.x, 0.0f);

  // The farm is cloned before shots are added, so the world that `built` hands out stays as it was
  // for other tests.
  World farm = built(Map::Wind).clone();
  farm.projectiles.push_back(s);
  Projectile round_shot = round(s.pos + Vec3{20.0f, 0.0f, 0.0f}, s.vel, kNobody, 2.3f);
  farm.projectiles.push_back(round_shot);
  world::projectile_stage(farm);
  const Projectile& drifted = farm.projectiles[0];
  EXPECT_NE(drifted.target.x, s.target.x);
  // The rocket has no sideways speed of its own, so its whole shift in x is drift. The target
  // moves by the same amount; otherwise steering would later turn the rocket back against the
  // wind.
  EXPECT_EQ(drifted.target.x - s.target.x, drifted.pos.x - s.pos.x);
  EXPECT_EQ(drifted.target.y, s.target.y);
  EXPECT_EQ(farm.projectiles[1].pos.x, round_shot.pos.x);
}

TEST(ProjectileFlight, StormFrontCarriesRocketsNotRounds) {
  World calm = built(Map::Desert).clone();
  calm.clear_enemies();
  const Vec3 start{0.0f, 300.0f, 0.0f};
  calm.projectiles.push_back(rocket(start, {0.0f, 0.0f, 26.0f}, kNobody, {0.0f, 300.0f, 900.0f}));
  calm.projectiles.push_back(round(start + Vec3{5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 26.0f}, kNobody, 2.3f));
  // Cloned after both shots are listed, so the two worlds differ in nothing but the front.
  // Subtracting positions after one tick then leaves the storm's push alone.
  World stormy = calm.clone();
  StormFront& front = stormy.desert->storm;
  front.flags = 1;
  front.start_time = static_cast<float>(stormy.time);
  front.offset = 60.0f;  // the axis position of the shots is 0 and 4.1: deep inside
  front.band_width = 200.0f;
  world::projectile_stage(calm);
  world::projectile_stage(stormy);
  const Vec3 push = stormy.projectiles[0].pos - calm.projectiles[0].pos;
  // The front moves a rocket 4.5 m/s along its axis, or 0.075 m in one tick: about 0.062 m in x
  // and -0.043 m in z.
  EXPECT_NEAR(push.x, 0.82110924f * 4.5f / 60.0f, 1e-6f);
  EXPECT_NEAR(push.z, -0.57077104f * 4.5f / 60.0f, 1e-6f);
  EXPECT_EQ(stormy.projectiles[1].pos, calm.projectiles[1].pos);
}

TEST(ProjectileFlight, TrailPuffsLingerMoreAtHighDetail) {
  struct Case {
    std::uint8_t detail;
    float share;
  };
  for (const Case c : {Case{0, 0.25f}, Case{4, 0.6f}, Case{9, 0.6f}}) {
    World w = open_valley();
    w.detail = c.detail;
    w.projectiles.push_back(rocket({0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 26.0f}, world::kPlayerId, {0.0f, 300.0f, 5000.0f}));
    for (int tick = 0; tick < 150; ++tick) world::projectile_stage(w);
    int trail = 0, lingering = 0;
    for (const fx::Particle& p : w.fx.billow.particles) {
      // Other effects share the billow list, so the puffs are picked out by their exact alpha.
      // That works because the value is stored and compared as the same float constant.
      if (p.alpha != 0.32f) continue;  // the exhaust puffs
      ++trail;
      lingering += p.life_total >= 3.5f;
    }
    ASSERT_GT(trail, 400);
    // With more than 400 puffs the tolerance of 0.06 equals at least 24 of them, which leaves room
    // for chance in the share. Detail 4 and detail 9 must give the same share.
    EXPECT_NEAR(static_cast<float>(lingering) / static_cast<float>(trail), c.share, 0.06f) << int(c.detail);
  }
}

// However fast a rocket flies, its tick ends, with at most 64 trail puffs laid.
TEST(ProjectileStage, ARocketOfAnySpeedEndsItsTick) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Squaring 1.0e30 already overflows a float, so a finite speed can still yield an infinite
  // length. NaN fails every ordered comparison, which can keep a loop from meeting its end
  // condition. At 2.0e7 the numbers stay finite, but one tick spans about 333 km, far more than 64
  // puffs could cover at normal spacing.
  for (const float speed : {1.0e30f, 3.0e38f, kInf, -kInf, std::numeric_limits<float>::quiet_NaN(), 2.0e7f}) {
    SCOPED_TRACE(speed);
    auto w = std::make_shared<World>(open_valley());
    w->projectiles.push_back(rocket({0.0f, 300.0f, 0.0f}, {speed, 0.0f, 0.0f}, kNobody, {0.0f, 300.0f, 5000.0f}));
    auto done = std::make_shared<std::promise<void>>();
    // A future taken from a promise does not wait in its destructor, unlike one from `std::async`.
    // If the tick hangs, the test can therefore fail and return.
    std::future<void> stepped = done->get_future();
    // A tick that never ends keeps its thread; the world it holds stays alive with it.
    std::thread([w, done] {
      w->step(TickInput{}, 0.0f);
      done->set_value();
    }).detach();
    // Seeing the future ready also orders the memory: what the thread wrote to the world before
    // `set_value` may be read below without a lock.
    ASSERT_EQ(stepped.wait_for(test::kHang), std::future_status::ready);
    int trail = 0;
    for (const fx::Particle& p : w->fx.billow.particles) trail += p.alpha == 0.32f;
    EXPECT_LE(trail, 64);
  }
}

TEST(ProjectileSpawn, MuzzlePastCoverHitsOnTheSpot) {
  World w = open_valley();
  const Mech& player = w.player();
  // One metre below the surface and 3 m to the side, so the line from the player to this muzzle
  // has to pass through the ground.
  const Vec3 under = ground_point(w, player.pos.x + 3.0f, player.pos.z) - Vec3{0.0f, 1.0f, 0.0f};

  weapons::spawn_projectile(w, round(under, {0.0f, 0.0f, 165.0f}, player.id, 7.5f));
  EXPECT_TRUE(w.projectiles.empty());
  ASSERT_FALSE(w.events.empty());
  EXPECT_TRUE(is_sound(w.events.back(), 5, 0));

  // Without its shooter in the world a shot is listed as it is.
  weapons::spawn_projectile(w, round(under, {0.0f, 0.0f, 165.0f}, kNobody, 7.5f));
  EXPECT_EQ(w.projectiles.size(), 1u);
}

TEST(ProjectileSpawn, HitDirectionIsTheShotsOrTheTracesOwn) {
  World w = open_valley();
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Standard, p.x + 6.0f, p.z, 0.0f, false, 1.0f, 210.0f);
  const Vec3 from = w.player().body_point();
  // Lies 4 m behind the centre of the target's first hit sphere, as seen from the player, so the
  // mech stands between shooter and muzzle.
  const Vec3 beyond = w.mechs[1].hit_spheres()[0].centre + Vec3{4.0f, 0.0f, 0.0f};
  const Vec3 trace_dir = normalize_or(beyond - from, Vec3{0.0f});
  struct Case {
    Vec3 vel, dir;
  };
  // A moving shot hits along its own velocity, here +z, although the trace ran roughly along x. A
  // shot at rest has no direction to normalise and takes that of the trace.
  for (const Case c : {Case{{0.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 1.0f}}, Case{{0.0f, 0.0f, 0.0f}, trace_dir}}) {
    World shot = w.clone();
    weapons::spawn_projectile(shot, round(beyond, c.vel, world::kPlayerId, 7.5f));
    EXPECT_TRUE(shot.projectiles.empty());
    ASSERT_TRUE(is_sound(shot.events.back(), 5, 1));
    // The hard impact's smoke puff leaves against the direction of travel.
    const Vec3 v = shot.fx.billow.particles.back().velocity;
    EXPECT_FLOAT_EQ(v.x, -2.0f * c.dir.x);
    EXPECT_FLOAT_EQ(v.z, -2.0f * c.dir.z);
  }
}

// A world at run time t = 10 s in a wave, the player dodging around `dodge_at`
// (seconds) from `from`, and a bot rocket aimed at `target` launched at 9 s.
struct Dodge {
  World w;
  Projectile shot;
};
// Puts the rocket's target at `from_offset` from where the dodge began. The caller places the
// burst, and its distance from the player's body is judged separately.
Dodge dodge_scene(float dodge_at, Vec3 from_offset) {
  Dodge d{open_valley(), {}};
  d.w.time = 10.0;
  d.w.run_phase = RunPhase::Wave;
  Mech& player = d.w.player();
  player.dodge_stamp = dodge_at;
  player.dodge_from = player.pos;
  player.heat = 0.2f;
  d.shot = rocket({}, {}, kNobody, player.pos + from_offset);
  d.shot.age = 1.0f;
  return d;
}

TEST(NearMiss, DodgedEnemyRocketCountsOnce) {
  Dodge d = dodge_scene(8.8f, {5.0f, 0.0f, 0.0f});
  const Vec3 body = d.w.player().body_point();
  const Vec3 end = body + Vec3{7.0f, 0.0f, 0.0f};
  // Every condition is met here: the dodge came 0.2 s before the launch, began 5 m from the
  // rocket's target, and the burst is 7 m from the body. The rejected cases further down each
  // change one of these.
  weapons::note_near_miss(d.w, d.shot, end);
  EXPECT_EQ(d.w.salvo_dodges, 1u);
  EXPECT_EQ(d.w.last_dodge_credit, 10.0f);
  // The credit cools the player by at least the 0.2 set in the scene, and the result stops at
  // exactly 0.
  EXPECT_EQ(d.w.player().heat, 0.0f);
  EXPECT_EQ(d.w.slowmo_request, 0.35);
  ASSERT_EQ(d.w.events.size(), 1u);
  EXPECT_EQ(d.w.events[0].kind(), event_kind::kNotice);
  EXPECT_EQ(d.w.events[0].code(), notice::kDodgeCredited);

  // A second such rocket half a second later counts none.
  d.w.time = 10.5;
  // Age grows with the clock, so the launch time stays at 9 s and the dodge is still a valid one.
  // What refuses the credit is the one given at 10 s.
  d.shot.age = 1.5f;
  weapons::note_near_miss(d.w, d.shot, end);
  EXPECT_EQ(d.w.salvo_dodges, 1u);
}

TEST(NearMiss, RocketRunningOutOfTimeCanCreditADodge) {
  Dodge d = dodge_scene(8.8f, {5.0f, 0.0f, 0.0f});
  d.shot.pos = d.w.player().body_point() + Vec3{7.0f, 0.0f, 0.0f};
  // Less than one tick of 1/60 s, so the rocket ends on this tick. It starts at rest and gains
  // under 0.5 m/s, moving less than a centimetre, so it still bursts about 7 m away.
  d.shot.life = 0.01f;
  d.w.projectiles.push_back(d.shot);
  world::projectile_stage(d.w);
  EXPECT_TRUE(d.w.projectiles.empty());
  EXPECT_EQ(d.w.salvo_dodges, 1u);
}

TEST(NearMiss, WhatCountsNoDodge) {
  struct Case {
    const char* what;
    float dodge_at;
    Vec3 from;
    float clear;
    // Changes the scene after it is built; null leaves it alone for the cases whose numbers
    // already break a condition. The lambdas capture nothing, which lets them convert to a plain
    // function pointer.
    void (*change)(Dodge&);
  };
  // Together with the credited dodge these rows bracket the limits: 0.2 s before launch counts and
  // 0.31 s does not, 5 m from the target counts and 8 m does not, a burst at 7 m counts and one at
  // 6.4 m does not.
  const Case cases[] = {
      {"a plain shot", 8.8f, {5.0f, 0.0f, 0.0f}, 7.0f, [](Dodge& d) { d.shot.explosive = 0; }},
      {"the player's rocket", 8.8f, {5.0f, 0.0f, 0.0f}, 7.0f, [](Dodge& d) { d.shot.shooter = world::kPlayerId; }},
      {"a won run", 8.8f, {5.0f, 0.0f, 0.0f}, 7.0f, [](Dodge& d) { d.w.run_phase = RunPhase::Won; }},
      {"a lost run", 8.8f, {5.0f, 0.0f, 0.0f}, 7.0f, [](Dodge& d) { d.w.run_phase = RunPhase::Lost; }},
      {"a dead player", 8.8f, {5.0f, 0.0f, 0.0f}, 7.0f, [](Dodge& d) { d.w.player().alive = false; }},
      {"a dodge too early", 8.69f, {5.0f, 0.0f, 0.0f}, 7.0f, nullptr},
      {"a dodge far from the target", 8.8f, {0.0f, 0.0f, 8.0f}, 7.0f, nullptr},
      {"a burst too close", 8.8f, {5.0f, 0.0f, 0.0f}, 6.4f, nullptr},
  };
  for (const Case& c : cases) {
    Dodge d = dodge_scene(c.dodge_at, c.from);
    if (c.change) c.change(d);
    weapons::note_near_miss(d.w, d.shot, d.w.player().body_point() + Vec3{0.0f, 0.0f, c.clear});
    EXPECT_EQ(d.w.salvo_dodges, 0u) << c.what;
    EXPECT_TRUE(d.w.events.empty()) << c.what;
  }
}

TEST(ProjectileHit, RoundsDamageMechsAndCountThePlayersHits) {
  struct Case {
    std::int32_t shooter;
    std::int32_t serial;
    std::uint32_t counted;
  };
  for (const Case c : {Case{world::kPlayerId, 3, 1}, Case{kNobody, 0, 0}}) {
    World w = open_valley();
    w.run_phase = RunPhase::Wave;
    const Vec3 p = w.player().pos;
    w.spawn_mech(BotKind::Standard, p.x + 20.0f, p.z, 0.0f, false, 1.0f, 210.0f);
    const float hull = w.mechs[1].hull;
    const HitSphere s = w.mechs[1].hit_spheres()[0];
    // The point lies on the sphere's near surface, facing the shot. For a mech hit `info1` holds
    // the index into `w.mechs`, and 1 is the mech just spawned.
    SegmentHit h = hit_at(HitKind::Mech, s.centre - Vec3{s.radius, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    h.part = s.tag;
    h.info1 = 1;
    Projectile shot = round(h.point, {165.0f, 0.0f, 0.0f}, c.shooter, 7.5f);
    shot.serial = c.serial;
    weapons::on_projectile_hit(w, shot, h);
    EXPECT_LT(w.mechs[1].hull, hull) << c.shooter;
    EXPECT_EQ(w.shot_hit_counts[0], c.counted) << c.shooter;
    EXPECT_TRUE(w.shot_hits.empty());
    // The damage source is set for the length of a hit at most. Left behind, it would credit later
    // damage to this shot.
    EXPECT_EQ(w.damage_source, DamageSource{});
    EXPECT_TRUE(is_sound(w.events.back(), 5, 1));
  }
}

TEST(ProjectileHit, GroundAndWater) {
  World w = open_valley();
  const Vec3 g = ground_point(w, 30.0f, 40.0f);
  // A copy, not a reference, since the hit changes the marks in place.
  const std::vector<std::uint8_t> marks = w.terrain.marks;
  weapons::on_projectile_hit(w, round(g, {}, kNobody, 2.3f), hit_at(HitKind::Ground, g, {0.0f, -1.0f, 0.0f}));
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_TRUE(is_sound(w.events[0], 5, 0));
  EXPECT_EQ(w.events[0].f32_at(4), g.x);
  EXPECT_NE(w.terrain.marks, marks);
  EXPECT_EQ(w.damage_source, DamageSource{});

  w.events.clear();
  w.time = 3.5;
  const Vec3 water{-5.0f, 0.0f, 7.0f};
  weapons::on_projectile_hit(w, round(water, {}, kNobody, 2.3f), hit_at(HitKind::Water, water, {0.0f, -1.0f, 0.0f}));
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_TRUE(is_sound(w.events[0], 10, 0));
  EXPECT_EQ(w.events[0].f32_at(16), 0.7f);
  // A ripple entry starts with x, z and the world time of the hit, so the time is set to 3.5
  // beforehand to make it recognisable.
  EXPECT_EQ(w.fx.ripples.entries[0], (std::array<float, 4>{-5.0f, 7.0f, 3.5f, 0.445f}));
  EXPECT_EQ(w.fx.ripples.next, 1u);
}

TEST(ProjectileHit, LakeIceGlancesOrShatters) {
  const World& lake = built(Map::Lake);
  Vec3 ice{0.0f};
  // While searching, `ice.y` doubles as the found flag: it turns from 0 to 1 at the first icy spot
  // and ends the loop. It is set back to 0 afterwards so that the shot lands at that height.
  for (float x = -60.0f; x < 60.0f && ice.y == 0.0f; x += 4.0f)
    if (lake::is_ice(x, -20.0f)) ice = {x, 1.0f, -20.0f};
  ASSERT_EQ(ice.y, 1.0f);
  ice.y = 0.0f;
  const Vec3 causeway{-30.0f, lake.terrain.height(-30.0f, 6.0f), 6.0f};
  ASSERT_TRUE(lake::on_causeway(causeway.x, causeway.z));

  struct Case {
    const char* what;
    Vec3 at;
    float damage;
    bool ice_broken, soft_impact;
  };
  for (const Case c : {Case{"weak shot", ice, 1.0f, false, false}, Case{"strong shot", ice, 2.3f, true, true},
                       Case{"causeway", causeway, 1.0f, false, true}}) {
    World w = lake.clone();
    const std::size_t glow = w.fx.glow.particles.size();
    weapons::on_projectile_hit(w, round(c.at, {}, kNobody, c.damage), hit_at(HitKind::Ground, c.at, {0.0f, -1.0f, 0.0f}));
    // The weak shot may leave the event list empty, so that is tested before `back()` is called.
    EXPECT_EQ(!w.events.empty() && is_sound(w.events.back(), 5, 0), c.soft_impact) << c.what;
    // Compared with the lake the clone came from, since that world need not start at ripple 0. A
    // weak shot on ice must leave the ring untouched.
    EXPECT_EQ(w.fx.ripples.next != lake.fx.ripples.next, c.ice_broken) << c.what;
    // Only the ground burst flashes.
    EXPECT_EQ(w.fx.glow.particles.size() > glow, c.what == std::string_view("causeway")) << c.what;
  }
}

TEST(ProjectileHit, StrongShotSmashesATree) {
  World w = built(Map::Valley).clone();
  w.clear_enemies();
  std::size_t i = 0;
  while (w.trees.trees[i].fallen != 0) ++i;
  // A known health makes the result exact: 8 - 10 = -2. The tree falls once it is spent, and the
  // negative remainder is kept, not raised to 0.
  w.trees.trees[i].health = 8.0f;
  const TreeRecord& t = w.trees.trees[i];
  const Vec3 p{t.x, t.y + 1.5f, t.z};
  weapons::on_projectile_hit(w, round(p, {}, kNobody, 10.0f), SegmentHit{1, 0, std::uint32_t(i), std::uint32_t(i), 0, 0, p, {1.0f, 0.0f, 0.0f}});
  EXPECT_EQ(w.trees.trees[i].fallen, 1);
  EXPECT_EQ(w.trees.trees[i].health, -2.0f);
  EXPECT_TRUE(is_sound(w.events.front(), 5, 0));
  ASSERT_EQ(w.events.back().kind(), event_kind::kNoise);
  EXPECT_EQ(w.events.back().f32_at(12), 25.0f);
}

TEST(ProjectileHit, TurbineHighUpTakesAFifth) {
  struct Case {
    float height, loss;
  };
  for (const Case c : {Case{10.0f, 10.0f}, Case{20.0f, 2.0f}}) {
    World w = built(Map::Wind).clone();
    const Turbine& tb = w.farm->turbines[0];
    // Copied before the hit because `tb` refers into the same world and would show the reduced
    // health afterwards.
    const float health = tb.health;
    weapons::hit_turbine(w, 0, tb.base() + Vec3{0.0f, c.height, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f);
    EXPECT_FLOAT_EQ(health - w.farm->turbines[0].health, c.loss) << c.height;
  }
  World valley = open_valley();
  weapons::hit_turbine(valley, 0, {}, {1.0f, 0.0f, 0.0f}, 10.0f);  // no farm: nothing
  EXPECT_TRUE(valley.events.empty());
}

TEST(ProjectileHit, LooseBodyIsPushedOnlyThroughACurrentHandle) {
  World w = open_valley();
  BodyDesc desc;
  desc.pose.translation = {0.0f, 200.0f, 0.0f};
  const BodyHandle body = w.physics.insert_body(desc);
  Collider c;
  c.shape = physics::ball(1.0f);
  c.parent = body;
  c.user = UserData{0, static_cast<std::uint32_t>(weapons::BodyTag::BuildingDebris), 0};
  const ColliderHandle handle = w.physics.insert_collider(std::move(c));
  // An impulse changes velocity by impulse times inverse mass, so the expected speed follows from
  // the body itself. The push is 0.6 along the shot's direction, hence the minus sign below.
  const float inv_mass = w.physics.body(body).mass_props.inv_mass;

  struct Case {
    std::uint32_t generation;
    float push;
  };
  // The second handle has the right slot but a wrong generation, as if the collider had been
  // replaced since the trace. It must push nothing, yet the impact is still heard.
  for (const Case k : {Case{handle.generation, 0.6f}, Case{handle.generation + 1, 0.0f}}) {
    World shot = w.clone();
    SegmentHit h = hit_at(HitKind::Body, {1.0f, 200.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});
    h.info0 = handle.index;
    h.info1 = k.generation;
    h.info2 = static_cast<std::uint32_t>(weapons::BodyTag::BuildingDebris);
    weapons::on_projectile_hit(shot, round(h.point, {}, kNobody, 2.3f), h);
    EXPECT_FLOAT_EQ(shot.physics.body(body).linvel.x, -k.push * inv_mass);
    ASSERT_EQ(shot.events.size(), 1u);
    EXPECT_TRUE(is_sound(shot.events[0], 5, 0));
  }
}

TEST(ProjectileHit, BurstsStandOffBuildingFaces) {
  SegmentHit h = hit_at(HitKind::Building, {10.0f, 5.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
  // Building hits carry the face normal as float bits in the three `info` words. With normal (-1,
  // 0, 0) the burst moves 0.8 m out, from x = 10 to 9.2, and clear of the wall.
  h.info0 = std::bit_cast<std::uint32_t>(-1.0f);
  h.info1 = std::bit_cast<std::uint32_t>(0.0f);
  h.info2 = std::bit_cast<std::uint32_t>(0.0f);
  EXPECT_EQ(weapons::burst_point(h), Vec3(9.2f, 5.0f, 2.0f));
  // The normal's bits stay in place, so this shows that the kind decides: a ground hit ignores
  // them.
  h.kind = static_cast<std::uint8_t>(HitKind::Ground);
  EXPECT_EQ(weapons::burst_point(h), h.point);
}

TEST(ProjectileHit, RocketsBurstWhereTheyEnd) {
  World w = open_valley();
  // On a building face: 0.8 m out from the wall.
  SegmentHit wall = hit_at(HitKind::Building, {30.0f, 60.0f, 40.0f}, {1.0f, 0.0f, 0.0f});
  wall.info0 = std::bit_cast<std::uint32_t>(-1.0f);
  weapons::on_projectile_hit(w, rocket(wall.point, {26.0f, 0.0f, 0.0f}, kNobody, {}), wall);
  // Running out of time in the air: where it is.
  w.projectiles.push_back(rocket({-40.0f, 300.0f, 10.0f}, {0.0f, 0.0f, 26.0f}, kNobody, {0.0f, 300.0f, 900.0f}));
  w.projectiles[0].life = 0.01f;
  world::projectile_stage(w);
  std::vector<std::array<float, 2>> blasts;
  for (const WorldEvent& e : w.events)
    if (e.kind() == event_kind::kBlast) blasts.push_back({e.f32_at(4), e.f32_at(16)});
  // Blast events hold x at offset 4. The wall gives 30 - 0.8 = 29.2, and the second rocket flies
  // along z, so its x is still -40. The order shows the direct hit came first.
  EXPECT_EQ(blasts, (std::vector<std::array<float, 2>>{{29.2f, 1.0f}, {-40.0f, 1.0f}}));
}

TEST(ProjectileHit, EightImpactsDigAWreckFree) {
  World w = built(Map::Desert).clone();
  ASSERT_FALSE(w.desert->props.empty());
  const DesertProp& prop = w.desert->props[0];
  const Vec3 p = ground_point(w, prop.x + 4.0f, prop.z);
  for (int shot = 1; shot <= 9; ++shot) {
    weapons::on_projectile_hit(w, round(p, {}, kNobody, 2.3f), hit_at(HitKind::Ground, p, {0.0f, -1.0f, 0.0f}));
    std::size_t freed = 0;
    // The list is never cleared in this loop, so `freed` is a running total. Staying at 1 after
    // the ninth shot proves that the notice is not repeated.
    for (const WorldEvent& e : w.events) freed += e.kind() == event_kind::kNotice && e.code() == notice::kCacheDugFree;
    EXPECT_EQ(freed, shot >= 8 ? 1u : 0u) << shot;
  }
  // The ninth impact must not carry progress beyond 1.
  EXPECT_EQ(w.desert->props[0].progress, 1.0f);
}

TEST(ProjectileStage, StepFliesShotsIntoTheGround) {
  World w = open_valley();
  const Vec3 g = ground_point(w, 30.0f, 40.0f);
  // Falls 1 m a tick from 0.5 m up, so it crosses the ground within the one step. The other round
  // moves 1 m in z and becomes index 0 once this one is removed.
  w.projectiles.push_back(round(g + Vec3{0.0f, 0.5f, 0.0f}, {0.0f, -60.0f, 0.0f}, kNobody, 2.3f));
  w.projectiles.push_back(round(g + Vec3{0.0f, 300.0f, 0.0f}, {0.0f, 0.0f, 60.0f}, kNobody, 2.3f));
  w.step(TickInput{}, 0.0f);
  ASSERT_EQ(w.projectiles.size(), 1u);
  EXPECT_EQ(w.projectiles[0].pos.z, g.z + 1.0f);
  bool impact = false;
  for (const WorldEvent& e : w.events) impact |= is_sound(e, 5, 0);
  EXPECT_TRUE(impact);
}

}  // namespace
}  // namespace kor
