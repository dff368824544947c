#include <gtest/gtest.h>

#include <cmath>

#include "sim/mech/mech.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

using test::expect_vec_near;

TEST(MechCreate, InitialValues) {
  const auto ground = test::flat(2.0f);
  const Mech m = Mech::create(3, 0, true, test::test_colors(), 10.0f, 20.0f, 1.0f, 100.0f, 6.4f,
                              ground);
  test::expect_health(m, {30.0f, 30.0f, 38.0f, 38.0f});
  EXPECT_EQ(m.pos, Vec3(10.0f, 2.0f, 20.0f));
  // The body height is a world height, not a height above the feet: ground 2 + 4.3 = 6.3.
  EXPECT_FLOAT_EQ(m.body_height, 6.3f);
  // The first aim is 20 m toward -z whatever the heading.
  EXPECT_EQ(m.aim, Vec3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.heading, 1.0f);
  EXPECT_EQ(m.legs_yaw, 1.0f);
  EXPECT_EQ(m.kick_phase, 2);
  EXPECT_EQ(m.since_shot, 1000.0f);
  EXPECT_EQ(m.fuel, 1.0f);
  EXPECT_EQ(m.ground_time, 1.0f);
  EXPECT_EQ(m.step_timer, 1.0f);
  EXPECT_EQ(m.stun_length, 1.0f);
  EXPECT_EQ(m.dodge_stamp, -100.0f);
  EXPECT_EQ(m.dodge_dir, Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.fall, MechFall::Standing);
  EXPECT_TRUE(m.alive);
  EXPECT_FALSE(m.role);
  EXPECT_EQ(m.feet[0].side, -1.0f);
  EXPECT_EQ(m.feet[1].side, 1.0f);
  EXPECT_EQ(m.feet[0].duration, 0.8f);
  EXPECT_EQ(m.prev_bones, m.bones);
}

TEST(MechCreate, FeetStandBesideTheBodyBySize) {
  const auto ground = test::flat();
  struct Case {
    int kind;
    float size;
  };
  // Half the stance is 1.18 m times the size, so kind 3 has its feet 1.18 * 1.14 = 1.345 m to
  // either side. Kind 255 gets size 1, like kind 0.
  for (const Case c : {Case{0, 1.0f}, Case{1, 0.8f}, Case{3, 1.14f}, Case{5, 0.25f},
                       Case{6, 1.0f}, Case{255, 1.0f}}) {
    SCOPED_TRACE(c.kind);
    const Mech m = Mech::create(1, 0, false, test::test_colors(), 5.0f, -4.0f, 0.0f, 100.0f, 3.0f,
                                static_cast<BotKind>(c.kind), ground);
    EXPECT_EQ(m.size, c.size);
    expect_vec_near(m.feet[0].planted, Vec3(5.0f - 1.18f * c.size, 0.0f, -4.0f), 1e-6f);
    expect_vec_near(m.feet[1].drawn, Vec3(5.0f + 1.18f * c.size, 0.0f, -4.0f), 1e-6f);
  }
  // Facing +x the left foot is toward +z.
  const Mech turned = Mech::create(1, 0, false, test::test_colors(), 0.0f, 0.0f, kPi / 2.0f,
                                   100.0f, 3.0f, ground);
  // A heading h faces (sin h, 0, cos h), so pi / 2 turns the left foot's offset from (-1.18, 0, 0)
  // to (0, 0, 1.18).
  expect_vec_near(turned.feet[0].planted, Vec3(0.0f, 0.0f, 1.18f));
}

TEST(MechBot, ValuesByKind) {
  const auto ground = test::flat();
  const Mech standard = Mech::new_bot(4, 0, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  test::expect_health(standard, {30.0f, 30.0f, 38.0f, 38.0f});
  EXPECT_EQ(standard.side, 1);
  EXPECT_FALSE(standard.is_player);
  EXPECT_EQ(standard.speed, 3.9f);
  EXPECT_EQ(standard.colors[0], srgb_hex(0x5D6150));
  // Colours are held as linear light: 0x5D is 93, 93 / 255 = 0.365, and the sRGB curve takes that
  // to 0.109.
  EXPECT_FLOAT_EQ(standard.colors[0].x, 0.10946171f);
  EXPECT_EQ(Mech::new_bot(4, 2, 0.0f, 0.0f, 0.0f, 100.0f, ground).colors[2], srgb_hex(0x6FC8FF));

  const Mech heavy = Mech::new_bot(4, 3, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  test::expect_health(heavy, {30.0f, 30.0f, 22.8f, 22.8f});
  EXPECT_EQ(heavy.mass, 1.5f);
  EXPECT_EQ(heavy.size, 1.14f);

  // A kind number without a bot of its own is stored as Standard, not as 9, so code that branches
  // on the kind sees a known value.
  const Mech other = Mech::new_bot(4, 9, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  EXPECT_EQ(other.kind, BotKind::Standard);
  EXPECT_EQ(other.speed, 3.9f);
  EXPECT_EQ(other.mass, 1.0f);

  const Mech brawler = Mech::new_bot(4, 1, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  EXPECT_NEAR(brawler.feet[1].drawn.x, 0.944f, 1e-6f);
  EXPECT_EQ(brawler.mass, 0.6f);

  const Mech tether = Mech::new_bot(4, 5, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  EXPECT_NEAR(tether.feet[1].drawn.x, 0.295f, 1e-6f);
  // The tether's body height does not follow its size: 4.3 * 0.25 would give 1.075.
  EXPECT_FLOAT_EQ(tether.body_height, 0.92f);
  EXPECT_EQ(tether.mass, 0.0f);
  EXPECT_EQ(tether.bones[0].pos, Vec3(0.0f, 0.92f, 0.0f));
  EXPECT_EQ(tether.prev_bones, tether.bones);
}

TEST(MechBot, SpotterHoversAboveGroundAndRoofs) {
  const auto low = test::flat(-3.0f);
  const Mech over_water = Mech::new_bot(4, 4, 1.0f, 2.0f, 0.5f, 100.0f, low);
  EXPECT_EQ(over_water.pos.y, 13.0f);
  for (const Transform& b : over_water.bones) EXPECT_EQ(b, over_water.bones[0]);
  EXPECT_EQ(over_water.bones[0].pos, over_water.pos);
  EXPECT_EQ(over_water.feet[0].drawn, over_water.pos);
  EXPECT_EQ(over_water.mass, 0.0f);
  // A yaw quaternion holds the sine of half the angle, so heading 0.5 gives sin(0.25).
  EXPECT_NEAR(over_water.bones[0].rot.y, std::sin(0.25f), 1e-6f);

  const test::FnGround city([](float, float) { return 0.0f; }, 20.0f);
  // The height of 20 decides here, not the ground at 0: 20 + 5 = 25.
  EXPECT_EQ(Mech::new_bot(4, 4, 0.0f, 0.0f, 0.0f, 100.0f, city).pos.y, 25.0f);
}

TEST(MechPlace, StandsAfreshWithTheAimAhead) {
  const auto ground = test::flat(1.0f);
  Mech m = test::standing();
  // Motion and body offsets are set first, so the zeros below prove that place resets them.
  m.vel = Vec3(3.0f);
  m.body_pitch = 0.3f;
  m.body_offset = Vec3(1.0f);
  m.place(10.0f, 10.0f, kPi / 2.0f, ground);
  EXPECT_EQ(m.pos, Vec3(10.0f, 1.0f, 10.0f));
  EXPECT_EQ(m.vel, Vec3(0.0f));
  EXPECT_EQ(m.body_pitch, 0.0f);
  EXPECT_EQ(m.body_offset, Vec3(0.0f));
  EXPECT_FLOAT_EQ(m.body_height, 5.3f);
  // The aim goes 20 m along the new heading at ground height: x is 10 + 20 = 30 and y is 1. Unlike
  // create, place does follow the heading.
  expect_vec_near(m.aim, Vec3(30.0f, 1.0f, 10.0f));
  EXPECT_EQ(m.heading, kPi / 2.0f);
  expect_vec_near(m.feet[1].planted, Vec3(10.0f, 1.0f, 10.0f - 1.18f));
  EXPECT_EQ(m.prev_bones, m.bones);

  Mech tether = Mech::new_bot(2, 5, 0.0f, 0.0f, 0.0f, 50.0f, ground);
  tether.place(3.0f, 3.0f, 0.0f, ground);
  EXPECT_FLOAT_EQ(tether.body_height, 1.92f);
}

TEST(MechPush, ShovesVelocityAndBody) {
  Mech m = test::standing();
  m.legs_yaw = kPi / 2.0f;  // facing +x
  m.push(Vec3(2.0f, 1.0f, 0.0f));
  EXPECT_EQ(m.vel, Vec3(2.0f, 0.0f, 0.0f));
  EXPECT_NEAR(m.body_spin[0], 0.24f, 1e-6f);  // a push along the facing pitches
  EXPECT_NEAR(m.body_spin[1], 0.0f, 1e-6f);
  // The dip uses the whole length of the push, sqrt(2 * 2 + 1 * 1), even though its upward part is
  // not added to vel.
  EXPECT_NEAR(m.body_height_vel, -0.15f * std::sqrt(5.0f), 1e-6f);
}

TEST(MechHeat, PlainHeatOverheatsOnce) {
  Mech m = test::standing();
  std::vector<WorldEvent> events;
  m.heat = 0.2f;
  m.add_heat_plain(0.5f, events);
  EXPECT_FLOAT_EQ(m.heat, 0.7f);
  EXPECT_TRUE(events.empty());
  m.heat_hold = 3.0f;
  // 0.7 + 0.5 passes 1, so the heat is clamped, the 2.4 timer starts and the hold of 3 is cleared.
  m.add_heat_plain(0.5f, events);
  EXPECT_EQ(m.heat, 1.0f);
  EXPECT_EQ(m.heat_hold, 0.0f);
  EXPECT_EQ(m.overheat_timer, 2.4f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind(), 19);
  EXPECT_EQ(events[0].f32_at(4), m.pos.x);
  EXPECT_EQ(events[1].kind(), event_kind::kNotice);
  EXPECT_EQ(events[1].code(), notice::kOverheat);
  // 0.5 + 0.3 would stay below 1, so an unchanged value shows that the running timer blocks the
  // heat, not the clamp.
  m.heat = 0.5f;
  m.add_heat_plain(0.3f, events);
  EXPECT_EQ(m.heat, 0.5f);  // nothing during the overheat
  // With the timer at zero heat is accepted again, so the next call shows that a negative amount
  // is itself ignored and cannot cool the mech.
  m.overheat_timer = 0.0f;
  m.add_heat_plain(-1.0f, events);
  EXPECT_EQ(m.heat, 0.5f);

  Mech bot = Mech::new_bot(2, 0, 0.0f, 0.0f, 0.0f, 50.0f, test::flat());
  std::vector<WorldEvent> none;
  // A bot overheats for the same time but appends no events.
  bot.add_heat_plain(2.0f, none);
  EXPECT_EQ(bot.overheat_timer, 2.4f);
  EXPECT_TRUE(none.empty());
}

// The horizontal distance is clamped to 26 to 150 m and the aim's own height is kept. An aim 400 m
// away lands at 5 + 150 = 155, one 60 m away passes unchanged, and one on the mech gives no
// direction, so the heading is used at the shortest range, 5 + 26 = 31.
TEST(MechMortar, PointIsClampedAlongTheAim) {
  Mech m = test::standing(5.0f, 5.0f, kPi / 2.0f);
  m.aim = Vec3(5.0f, 3.0f, 5.0f);  // on the mech: along the heading
  expect_vec_near(m.mortar_point(), Vec3(31.0f, 3.0f, 5.0f));
  m.aim = Vec3(5.0f, -1.0f, 405.0f);
  expect_vec_near(m.mortar_point(), Vec3(5.0f, -1.0f, 155.0f));
  m.aim = Vec3(5.0f, 0.0f, 65.0f);
  expect_vec_near(m.mortar_point(), Vec3(5.0f, 0.0f, 65.0f));
}

TEST(MechKnockDown, RefusedUnlessEveryConditionHolds) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*setup)(Mech&);
  };
  const Case cases[] = {
      {"stompers", [](Mech& m) { m.legs = Legs::Stompers; }},
      {"leg lost", [](Mech& m) { m.part_health[3] = 0.0f; }},
      {"guarded", [](Mech& m) { m.knock_guard = 3.9f; }},
      {"airborne", [](Mech& m) { m.airborne = true; }},
      {"sinking", [](Mech& m) { m.sink_time = 0.001f; }},
      {"hopping", [](Mech& m) { m.hop = MechHop{}; }},
      {"dead", [](Mech& m) { m.alive = false; }},
      {"already down", [](Mech& m) { m.fall = MechFall::Rising; }},
      {"spotter", [](Mech& m) { m.kind = BotKind::Spotter; }},
      {"tether", [](Mech& m) { m.kind = BotKind::Tether; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mech m = test::standing();
    c.setup(m);
    // Copied after the setup, because the "already down" row starts in Rising and must be compared
    // with that, not with Standing.
    const Mech before = m;
    EXPECT_FALSE(m.knock_down(3.0f, 4.0f));
    EXPECT_EQ(m.fall, before.fall);
    EXPECT_EQ(m.dodge_time, before.dodge_time);
  }
  Mech m = test::standing();
  // A push of almost no length gives no direction to fall in, so even a mech that could fall
  // refuses it.
  EXPECT_FALSE(m.knock_down(0.0f, 0.0f));
  EXPECT_FALSE(m.knock_down(0.0005f, 0.0f));
}

TEST(MechKnockDown, FallsAndSetsTheKickingFootDown) {
  Mech m = test::standing();
  // The mech is in the middle of a kick with foot 1 while foot 0 is also swinging, so the fall has
  // to end both.
  m.kick_phase = 0;
  m.kick_leg = 1;
  m.kick_from = Vec3(0.0f, 0.2f, 0.0f);
  m.feet[1].swinging = true;
  m.feet[1].drawn = Vec3(1.0f, 0.9f, 2.0f);
  m.feet[0].swinging = true;
  m.dodge_burn = 0.2f;
  m.salvo_left = 3;
  ASSERT_TRUE(m.knock_down(3.0f, -4.0f));
  EXPECT_EQ(m.fall, MechFall::Falling);
  EXPECT_EQ(m.fall_time, 0.0f);
  expect_vec_near(m.fall_dir, Vec3(0.6f, 0.0f, -0.8f), 1e-6f);
  EXPECT_EQ(m.kick_phase, 2);
  // The kicking foot keeps its drawn x and z but takes its height from kick_from, dropping from
  // 0.9 to 0.2 instead of staying in the air.
  EXPECT_EQ(m.feet[1].planted, Vec3(1.0f, 0.2f, 2.0f));
  EXPECT_EQ(m.feet[1].drawn, m.feet[1].planted);
  EXPECT_FALSE(m.feet[0].swinging);
  EXPECT_FALSE(m.feet[1].swinging);
  EXPECT_EQ(m.dodge_burn, 0.0f);
  EXPECT_EQ(m.salvo_left, 0);
}

TEST(MechRise, BeginsOnlyFromADownState) {
  Mech m = test::standing();
  const Mech before = m;
  m.begin_rise(Vec3(5.0f), 1.0f);
  EXPECT_EQ(m.pos, before.pos);
  EXPECT_EQ(m.fall, MechFall::Standing);

  // The state is set by hand and no pose call follows, so the bones are still those in the copy
  // taken above.
  m.fall = MechFall::Falling;
  m.vel = Vec3(1.0f);
  m.torso_pitch = 0.4f;
  m.back_spin = {1.0f, 1.0f};
  m.begin_rise(Vec3(2.0f, 1.0f, 3.0f), 0.5f);
  EXPECT_EQ(m.fall, MechFall::Rising);
  EXPECT_EQ(m.pos, Vec3(2.0f, 1.0f, 3.0f));
  EXPECT_EQ(m.vel, Vec3(0.0f));
  EXPECT_EQ(m.heading, 0.5f);
  EXPECT_EQ(m.legs_yaw, 0.5f);
  EXPECT_EQ(m.torso_pitch, 0.0f);
  EXPECT_EQ(m.back_spin[0], 0.0f);
  // The pose is stored where the mech was, although pos has already moved to (2, 1, 3).
  EXPECT_EQ(m.fall_pose, before.bones);
  // Bones 10 and 13 are the ankles, 0.62 above the ground points, so each stored foot lies right
  // below its old ankle.
  EXPECT_FLOAT_EQ(m.fall_feet[1].y, before.bones[13].pos.y - 0.62f);
  EXPECT_EQ(m.fall_feet[0].x, before.bones[10].pos.x);
}

}  // namespace
}  // namespace kor
