/*
 * Puts a small city into a known state by hand, runs world::car_stage on it, mostly once, and
 * compares cars, bodies, events and timers with values worked out in the test. The stage is fed
 * through the contact list, the player's feet and the fields of the cars themselves. Where a
 * result is random, a copy of the generator taken before the call repeats the draws in the same
 * order. A fuse or hit cool-down set by the stage already loses one tick in that call, hence the
 * expected values less kDt. Contacts stay in the list from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/features/car_stage.h"
#include "sim/features/cars.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// The city world with its first n cars, and the player alone, far from them.
World city_with(std::size_t n) {
  World w = built(Map::City);
  w.cars.list.resize(n);
  w.mechs.resize(1);
  // Out here the feet reach no car, so a test that wants them to matter has to move the mech
  // itself.
  w.mechs[0].pos = {-900.0f, 0.0f, -900.0f};
  // Contacts left from building the world would otherwise be handled along with the test's own.
  w.physics.contacts.clear();
  return w;
}

// Here x is the strength in which the tests state their limits, such as 3.5 for a crush. The
// record holds 1.3 times that, and the stage has to arrive at x again for the expected numbers to
// fit.
ContactRecord contact(std::uint32_t kind1, std::uint32_t tag1, std::uint32_t kind2, std::uint32_t tag2, float x,
                      Vec3 point) {
  return ContactRecord{kind1, tag1, kind2, tag2, {}, {}, 1.3f * x, point, {0.0f, 1.0f, 0.0f}};
}

// The caller notes the event count before the stage runs and passes it as from, so older events in
// the world do not disturb the checks.
std::vector<WorldEvent> new_events(const World& w, std::size_t from) {
  return {w.events.begin() + static_cast<std::ptrdiff_t>(from), w.events.end()};
}

TEST(CarStage, ContactsCrushDamageAndHits) {
  struct Case {
    const char* what;
    std::uint32_t other;
    float x;
    bool crushed;
    float health;
    bool hit;
  };
  // An untouched car has 22 health here. A blow from another car costs 3 for each unit above 6: at
  // 10 that is 12, leaving 10, and at 6 nothing. Kinds 5 and 3 crush above 3.5, while terrain,
  // buildings and mech parts do no damage even at 30 or 40.
  const Case cases[] = {
      {"terrain, hard", 0, 40.0f, false, 22.0f, true},
      {"mech body over 3.5", 5, 3.6f, true, 0.0f, true},
      {"collapse piece at 3.4", 7, 3.4f, false, 22.0f, true},
      {"felled tree", 3, 4.0f, true, 0.0f, true},
      {"building box", 6, 30.0f, false, 22.0f, true},
      {"mech part body", 4, 30.0f, false, 22.0f, true},
      {"car at 10", 8, 10.0f, false, 10.0f, true},
      {"car at 6", 8, 6.0f, false, 22.0f, true},
      {"soft", 5, 2.4f, false, 22.0f, false},
  };
  for (const Case& k : cases) {
    World w = city_with(2);
    cars::wake(w, 0);
    // The point is off the car's origin, so that its x tells this contact's event from others.
    const Vec3 at = w.cars.list[0].pos + Vec3{0.5f, 1.0f, 0.0f};
    // Car 0 is side 2 here; the other side is car 1 for car pairs, else the other kind.
    w.physics.contacts.push_back(contact(k.other, k.other == 8 ? 1 : 77, 8, 0, k.x, at));
    const std::size_t events = w.events.size();
    world::car_stage(w);
    const Car& c = w.cars.list[0];
    EXPECT_EQ(c.squash, k.crushed ? 0.56f : 1.0f) << k.what;
    EXPECT_EQ(c.health, k.health) << k.what;
    EXPECT_EQ(c.fuse >= 0.0f, k.crushed) << k.what;
    if (k.other == 8) {
      EXPECT_EQ(w.cars.list[1].health, k.health) << k.what;  // both sides take it
    }
    const std::vector<WorldEvent> e = new_events(w, events);
    // A crush sends an event of kind 6 too, but with 0.75 in the field at 20, so both the 0.7 and
    // the contact's x are needed to pick out the hit.
    const auto hit = std::find_if(e.begin(), e.end(), [&](const WorldEvent& v) {
      return v.kind() == 6 && v.f32_at(4) == at.x && v.f32_at(20) == 0.7f;
    });
    ASSERT_EQ(hit != e.end(), k.hit) << k.what;
    if (k.hit) {
      EXPECT_EQ(hit->variant(), k.other != 0 ? 1 : 0) << k.what;
      // The strength is held between 0.3 and 1: 3.4 gives 0.15 and is raised to 0.3, 6 gives about
      // 0.58, and 40 is cut to 1.
      EXPECT_EQ(hit->f32_at(16), std::clamp((k.x - 2.5f) / 6.0f, 0.3f, 1.0f)) << k.what;
      EXPECT_FLOAT_EQ(c.hit_cooldown, 0.3f - kDt) << k.what;
    }
  }
}

TEST(CarStage, HitEffectsNeedAnAwakeCarAndACoolDown) {
  World w = city_with(1);
  const Vec3 at = w.cars.list[0].pos;
  // Runs the stage once with the given number of equal contacts against a building and returns how
  // many hit events came out. The old contacts are cleared first, or they would count again.
  auto hits = [&](int contacts) {
    w.physics.contacts.clear();
    for (int i = 0; i < contacts; ++i) w.physics.contacts.push_back(contact(8, 0, 6, 3, 8.5f, at));
    const std::size_t events = w.events.size();
    world::car_stage(w);
    int n = 0;
    for (const WorldEvent& e : new_events(w, events)) n += e.kind() == 6 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(hits(1), 0);  // parked
  cars::wake(w, 0);
  EXPECT_EQ(hits(3), 1);  // one per cool-down
  EXPECT_EQ(hits(1), 0);
  // Ending the cool-down by hand shows that it alone held back the previous hit.
  w.cars.list[0].hit_cooldown = 0.0f;
  EXPECT_EQ(hits(1), 1);
}

TEST(CarStage, DamageLightsOnlyAnUnlitCar) {
  World w = city_with(2);
  Car& c = w.cars.list[0];
  c.health = 1.0f;
  w.physics.contacts.push_back(contact(8, 0, 8, 1, 7.0f, c.pos));
  // Copied before the stage draws, so the next number from dice is the one that sets the fuse.
  Pcg32 dice = w.rng;
  world::car_stage(w);
  EXPECT_EQ(c.health, 0.0f);
  EXPECT_FLOAT_EQ(c.fuse, 0.6f + dice.next_f32() - kDt);
  EXPECT_FLOAT_EQ(c.burn, c.fuse + 0.5f);
  // The blow of 7 costs each car 3: the other goes from 22 to 19, while car 0 would fall to -2 but
  // is set to 0 as it lights.
  EXPECT_EQ(w.cars.list[1].health, 19.0f);
  const float fuse = c.fuse;
  world::car_stage(w);  // health below 0 with the fuse burning: it keeps that fuse
  // The contact is still in the list, so the same 3 come off again, from 0.
  EXPECT_EQ(c.health, -3.0f);
  EXPECT_FLOAT_EQ(c.fuse, fuse - kDt);
}

// Puts the player's first foot at (x, y, z) beside car 0, the second one high up.
void foot_at(World& w, Vec3 p, bool swinging, Vec3 vel = Vec3{0.0f}) {
  Mech& m = w.mechs[0];
  m.pos = w.cars.list[0].pos;
  m.vel = vel;
  m.feet[0].drawn = p;
  m.feet[0].swinging = swinging;
  // Fifty metres up and swinging, the second foot can neither crush nor shove, which leaves the
  // first as the only cause.
  m.feet[1].drawn = p + Vec3{0.0f, 50.0f, 0.0f};
  m.feet[1].swinging = true;
}

TEST(CarStage, FeetCrush) {
  World w = city_with(1);
  Car& c = w.cars.list[0];
  // This is 0.05 m above the roof, still within reach of a planted foot.
  const Vec3 over = cars::centre(c) + Vec3{0.0f, 0.5f * c.height() + 0.05f, 0.0f};
  foot_at(w, over, false);
  Pcg32 dice = w.rng;
  const std::size_t events = w.events.size();
  world::car_stage(w);
  EXPECT_EQ(c.squash, 0.56f);
  EXPECT_EQ(c.health, 0.0f);
  // A foot's crush gives a longer fuse than damage does: 1.6 to 3 s against 0.6 to 1.6 s.
  EXPECT_FLOAT_EQ(c.fuse, 1.6f + 1.4f * dice.next_f32() - kDt);
  // The collider has to shrink with the car, or other bodies would go on hitting the roof that is
  // gone.
  EXPECT_EQ(w.physics.collider(c.collider).shape->half_extents.y, 0.5f * 0.56f * c.dims().height);
  const std::vector<WorldEvent> e = new_events(w, events);
  ASSERT_EQ(e.size(), 2u);
  // Read after the stage, so the events are compared with the centre as the crush left it.
  const Vec3 top = cars::centre(c);
  EXPECT_EQ(e[0].kind(), 6);
  EXPECT_EQ(e[0].variant(), 1);
  EXPECT_EQ(e[0].f32_at(8), top.y);
  EXPECT_TRUE(e[0].f32_at(16) == 1.0f && e[0].f32_at(20) == 0.75f);
  EXPECT_EQ(e[1], WorldEvent::impact(top.x, top.y, top.z, 0.04f, 30.0f));

  // Flattened, it cannot be crushed again, even from where it stood.
  foot_at(w, cars::centre(c), false);
  const float fuse = c.fuse;
  world::car_stage(w);
  EXPECT_EQ(c.squash, 0.56f);
  EXPECT_FLOAT_EQ(c.fuse, fuse - kDt);

  // A wreck goes down to 0.5 and lights nothing; a foot 0.1 m over the roof misses.
  struct Case {
    float above;
    float squash;
  };
  for (const Case k : {Case{0.09f, 0.5f}, Case{0.12f, 1.0f}}) {
    World v = city_with(1);
    Car& wreck = v.cars.list[0];
    wreck.wrecked = true;
    foot_at(v, Vec3{wreck.pos.x, wreck.pos.y + wreck.height() + k.above, wreck.pos.z}, false);
    const Pcg32 before = v.rng;
    world::car_stage(v);
    EXPECT_EQ(wreck.squash, k.squash) << k.above;
    EXPECT_LT(wreck.fuse, 0.0f);
    // Lighting a car draws its fuse from this generator, so an unchanged one confirms that the
    // wreck was not lit.
    EXPECT_EQ(v.rng, before);
  }
}

TEST(CarStage, FeetShove) {
  World w = city_with(1);
  Car& c = w.cars.list[0];
  const glm::vec2 f = cars::forward(c);
  // The forward vector turned a quarter in the ground plane, which puts the foot beside the car
  // and not at its front or back.
  const Vec3 side{f.y, 0.0f, -f.x};
  // 0.5 m out from the side, swinging, the mech walking at 3 m/s.
  const Vec3 foot = c.pos + side * (c.dims().half_width + 0.5f) + Vec3{0.0f, 0.5f, 0.0f};
  foot_at(w, foot, true, {3.0f, 0.0f, -4.0f});
  Pcg32 dice = w.rng;
  const std::size_t events = w.events.size();
  world::car_stage(w);
  EXPECT_TRUE(c.awake);
  // A shove costs 4 health, from 22 to 18.
  EXPECT_EQ(c.health, 18.0f);
  EXPECT_LT(c.fuse, 0.0f);
  const Body& b = w.physics.body(c.body);
  EXPECT_NEAR(b.linvel.x, -side.x * 6.0f, 1e-4f);
  EXPECT_EQ(b.linvel.y, 1.0f);
  EXPECT_NEAR(b.linvel.z, -side.z * 6.0f, 1e-4f);
  // Drawn in separate steps to fix the order x, y, z. A draw of 0.5 means no spin on that axis;
  // the range is 0.6 either way for x and z and 1.2 for y.
  const float ax = dice.next_f32(), ay = dice.next_f32(), az = dice.next_f32();
  EXPECT_EQ(b.angvel, (Vec3{-0.6f + 1.2f * ax, -1.2f + 2.4f * ay, -0.6f + 1.2f * az}));
  EXPECT_EQ(w.rng, dice);
  const WorldEvent thud = WorldEvent::sound(6, c.pos.x, c.pos.y, c.pos.z, 1).put_f32(16, 0.7f).put_f32(20, 0.7f);
  EXPECT_EQ(new_events(w, events), std::vector<WorldEvent>{thud});
  // Awake, it is not shoved again.
  world::car_stage(w);
  EXPECT_EQ(c.health, 18.0f);

  // A planted foot there does nothing; shoves never light: six leave -2 and no fuse,
  // the next damage lights it.
  World v = city_with(2);
  foot_at(v, foot, false);
  world::car_stage(v);
  EXPECT_FALSE(v.cars.list[0].awake);
  // The foot has not moved; swinging alone turns it from harmless into a shove.
  v.mechs[0].feet[0].swinging = true;
  for (int i = 0; i < 6; ++i) {
    // Only a parked car is shoved, so it is parked again before each round. Six shoves cost 24,
    // which takes 22 to -2.
    cars::settle(v, 0);
    world::car_stage(v);
  }
  EXPECT_EQ(v.cars.list[0].health, -2.0f);
  EXPECT_LT(v.cars.list[0].fuse, 0.0f);
  // With the mech gone the contact is the only cause left. At 6.1 it costs just 0.3, yet that is
  // enough to light a car already below zero.
  v.mechs[0].pos.x += 100.0f;
  v.physics.contacts.push_back(contact(8, 0, 8, 1, 6.1f, c.pos));
  world::car_stage(v);
  EXPECT_EQ(v.cars.list[0].health, 0.0f);
  EXPECT_GE(v.cars.list[0].fuse, 0.6f - kDt);
}

TEST(CarStage, FusesRunOut) {
  World w = city_with(3);
  // A tick is about 0.0167 s, so 0.01 runs out in this call and 0.02 keeps about 0.003.
  w.cars.list[0].fuse = 0.01f;
  w.cars.list[1].fuse = 0.02f;
  w.cars.list[2].fuse = 0.0f;  // not counting down
  world::car_stage(w);
  EXPECT_TRUE(w.cars.list[0].wrecked);
  EXPECT_EQ(w.cars.list[0].fuse, -1.0f);
  EXPECT_FALSE(w.cars.list[1].wrecked || w.cars.list[2].wrecked);
  EXPECT_EQ(w.cars.list[1].fuse, 0.02f - kDt);
  EXPECT_EQ(w.cars.list[2].fuse, 0.0f);
}

TEST(CarStage, MovingCarsComeToRest) {
  // Pitched a quarter turn, the car stands on its nose.
  const Quat on_nose{std::sqrt(0.5f), std::sqrt(0.5f), 0.0f, 0.0f};
  struct Case {
    const char* what;
    float awake_time, still_time;
    bool moving, sleeping, nose;
    std::uint32_t flips;
    bool parked;
    float still_after;
  };
  // Each time is given as it stands before the tick: 0.69 s of stillness passes 0.7 within the
  // call, 0.6 does not. Past 14 s awake a car is parked even while moving, but one on its nose is
  // first turned over and gets longer.
  const Case cases[] = {
      {"just shoved", 1.0f, 0.0f, true, false, false, 0, false, 0.0f},
      {"still for 0.7 s", 1.0f, 0.69f, false, false, false, 0, true, 0.69f + kDt},
      {"still for less", 1.0f, 0.6f, false, false, false, 0, false, 0.6f + kDt},
      {"awake 14 s", 14.0f, 0.0f, true, false, false, 0, true, 0.0f},
      {"asleep", 1.0f, 0.0f, true, true, false, 0, true, 0.0f},
      {"on its nose, righted", 5.0f, 0.3f, false, false, true, 0, false, 0.0f},
      {"on its nose, settling", 5.0f, 0.2f, false, false, true, 0, false, 0.2f + kDt},
      {"on its nose again", 5.0f, 0.3f, false, false, true, 1, false, 0.0f},
      {"on its nose at 25 s", 25.0f, 0.0f, false, false, true, 0, true, kDt},
  };
  for (const Case& k : cases) {
    World w = city_with(1);
    cars::wake(w, 0);
    Car& c = w.cars.list[0];
    c.awake_time = k.awake_time;
    c.still_time = k.still_time;
    c.flip_count = k.flips;
    c.hit_cooldown = 0.1f;
    const Vec3 pos = c.pos + Vec3{1.0f, 0.5f, 0.0f};
    {
      // The inner braces end this handle before the stage works on the same body.
      BodyMut b = w.physics.body_mut(c.body);
      b->set_pose({pos, k.nose ? on_nose : c.rot});
      if (k.moving) b->set_linvel({0.0f, 0.0f, 0.25f});
      b->sleeping = k.sleeping;
    }
    world::car_stage(w);
    EXPECT_EQ(c.awake, !k.parked) << k.what;
    EXPECT_EQ(w.physics.body(c.body).type, k.parked ? BodyType::Fixed : BodyType::Dynamic) << k.what;
    // The car was never moved directly: its position is taken over from the body, also on the tick
    // that parks it.
    EXPECT_EQ(c.pos, pos) << k.what;
    EXPECT_FLOAT_EQ(c.awake_time, k.awake_time + kDt) << k.what;
    EXPECT_FLOAT_EQ(c.still_time, k.still_after) << k.what;
    EXPECT_FLOAT_EQ(c.hit_cooldown, 0.1f - kDt) << k.what;
    // Of the nose cases this picks those with 0.3 s of stillness that are not yet out of time.
    // Their still time starts again from 0.
    const bool righted = k.nose && k.still_time > 0.29f && k.awake_time < 20.0f;
    EXPECT_EQ(c.flip_count, k.flips + (righted ? 1u : 0u)) << k.what;
    if (righted) {
      // The spin is about the car's own x axis and changes sign with each try: -2.2 for the first,
      // 2.2 for the second.
      const Vec3 spin = rotate(c.rot, Vec3{1.0f, 0.0f, 0.0f}) * (k.flips % 2 == 0 ? -2.2f : 2.2f);
      EXPECT_EQ(w.physics.body(c.body).angvel, spin) << k.what;
    }
  }
}

TEST(CarStage, FireAndSmoke) {
  // Eight burning cars and one smouldering thin the smoke by 1.5.
  World w = city_with(10);
  for (std::size_t i = 0; i < 8; ++i) w.cars.list[i].burn = 5.0f;
  Car& lit = w.cars.list[0];
  Car& wreck = w.cars.list[1];
  wreck.wrecked = true;
  wreck.pos = lit.pos;
  Car& far = w.cars.list[2];
  w.camera_target = lit.pos;
  far.pos = lit.pos + Vec3{150.5f, 0.0f, 0.0f};
  Car& smoulder = w.cars.list[9];
  smoulder.smoulder = 30.0f;
  smoulder.pos = lit.pos + Vec3{0.0f, 0.0f, 80.0f};
  // The remaining cars go out of smoke range of the camera, so only lit, wreck and smoulder give
  // off smoke.
  for (Car& c : w.cars.list)
    if (&c != &lit && &c != &wreck && &c != &smoulder) c.pos = far.pos;
  const std::size_t billows = w.fx.billow.particles.size();
  world::car_stage(w);
  const float burn = 5.0f - kDt;
  EXPECT_EQ(lit.burn, burn);
  EXPECT_EQ(lit.scorch, 0.002f);
  EXPECT_EQ(lit.smoulder, -kDt);
  // That is 0.0875 s stretched by 1.5 to about 0.131 s. The wreck's interval below depends on its
  // remaining burn time instead, about 0.128 s here.
  EXPECT_FLOAT_EQ(lit.smoke_timer, (0.55f * 0.05f + 0.06f) * 1.5f);
  const float i = burn / 10.0f;
  EXPECT_FLOAT_EQ(wreck.smoke_timer, ((1.0f - i) * 0.05f + 0.06f) * 1.5f);
  EXPECT_EQ(far.smoke_timer, -kDt);
  const float s = (30.0f - kDt) / 60.0f;
  // The interval grows as the smouldering fades: at about half of 60 s it is near 2.28 s.
  EXPECT_FLOAT_EQ(smoulder.smoke_timer, 2.0f * 0.38f * 1.5f / s);
  EXPECT_EQ(smoulder.scorch, 0.0f);
  EXPECT_GE(w.fx.billow.particles.size(), billows + 3);
  // The dark billow of the first car is the first new one.
  const fx::Particle& p = w.fx.billow.particles[billows];
  EXPECT_EQ(p.color, (glm::vec3{0.05f, 0.04f, 0.03f}));
  EXPECT_EQ(p.alpha, 0.9f);
  EXPECT_NEAR(p.position.y, lit.pos.y + 0.8f * lit.height(), 1e-4f);

  // Char stops at 1.4.
  lit.scorch = 1.3995f;
  world::car_stage(w);
  EXPECT_EQ(lit.scorch, 1.4f);
}

TEST(CarStage, ExplodingCarHolesTheBuildingsBeside) {
  World base = city_with(built(Map::City).cars.list.size());
  // The car with the most facade within reach.
  std::size_t best = 0, most = 0;
  for (std::size_t i = 0; i < base.cars.list.size(); ++i) {
    const Car& c = base.cars.list[i];
    const std::size_t n = city::buildings_near(*base.terrain.city, c.pos + Vec3{0.0f, 1.0f, 0.0f}, 7.5f).size();
    if (n > most) most = n, best = i;
  }
  // With no facade in reach, the comparisons below would have nothing to measure.
  ASSERT_GT(most, 0u);
  auto blown = [&](bool second) {
    // Both runs start from their own copy of base, so the earlier blast is the only difference
    // between them.
    World w = base;
    w.time = 5.0;
    if (second) w.cars.recent_blasts.push_back({w.cars.list[best].pos, 4.0f});
    cars::explode(w, best);
    return w;
  };
  // How open the facades are, over every damaged panel.
  auto openness = [](const World& w) {
    std::uint64_t sum = 0;
    for (const WallMask& m : w.terrain.city->walls.masks)
      for (const std::uint8_t v : m) sum += v;
    return sum;
  };
  const World one = blown(false), two = blown(true);
  EXPECT_GT(openness(one), openness(base));
  EXPECT_GT(openness(two), openness(one));  // the second blast nearby hits harder
}

TEST(CarStage, AHoppingCarComesToRestInTheTick) {
  World w = built(Map::City);
  Car& c = w.cars.list[0];
  cars::wake(w, 0);
  w.physics.body_mut(c.body)->set_linvel({0.0f, 1.0f, 2.0f});
  int ticks = 0;
  // The limit of 1200 ticks is 20 s and keeps a car that never rests from hanging the test.
  while (w.cars.list[0].awake && ticks < 1200) {
    w.step(TickInput{}, 0.0f);
    ++ticks;
  }
  // Parked on the first tick after 0.7 s of stillness, back on the street.
  EXPECT_NEAR(c.still_time, 43.0f * kDt, 1e-4f);
  EXPECT_NEAR(c.pos.y, 2.0f, 0.01f);
  EXPECT_FALSE(c.awake);
  EXPECT_EQ(w.physics.body(c.body).type, BodyType::Fixed);
}

TEST(CarStage, NoCarsNoStage) {
  World w = built(Map::Valley);
  // Both generators are compared, since even one stray draw would change everything random that
  // follows.
  const Pcg32 rng = w.rng, fx = w.fx.rng;
  const std::size_t events = w.events.size();
  world::car_stage(w);
  EXPECT_EQ(w.rng, rng);
  EXPECT_EQ(w.fx.rng, fx);
  EXPECT_EQ(w.events.size(), events);
}

}  // namespace
}  // namespace kor
