/*
 * Feeds a Drone hand-picked frames and checks how the first person, agile and action styles
 * respond, often against exact numbers. A test sets inputs on the drone, such as a cockpit pose, a
 * manual yaw or marks, runs a frame through Clock and reads the state that update left. Inputs
 * must be in place before the frame that is meant to see them. Frame length is a tool here: a tiny
 * step shows what happens at once, a long one what eases, and zero stands for a pause.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/camera/drone.h"
#include "sim/fixtures/scatter_fixtures.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using test::flat_terrain;

// Keeps the running time for one drone, so a test must use the same Clock for all of that drone's
// frames. The last step handed to update is capped at 0.05 s while the others get the full dt: a
// frame of 0.5 s passes 0.5 and 0.05.
struct Clock {
  double time = 0.0;
  void frame(Drone& d, const Terrain& t, Vec3 s, float heading, double dt, Vec3 vel = {0, 0, 0}) {
    time += dt;
    d.update(t, s, heading, vel, time, dt, time, std::min(dt, 0.05));
  }
};

TEST(FirstPerson, HeightSnapsOnJumpsAndEasesSteps) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::FirstPerson;
  Clock c;
  d.cockpit = CockpitPose{0.0f, 0.0f, {0, 1, 0}, 0.0f};
  c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  EXPECT_EQ(d.fp_ready, 1u);
  EXPECT_FLOAT_EQ(d.eye.y, 1.0f + 2.2f);
  // Despite its name, fp_side is how far the eye stands ahead of the body along the heading, as
  // the eye.x and eye.z checks further down show.
  EXPECT_FLOAT_EQ(d.fp_side, 1.75f);
  // A 2 m step shows 40 % at once and the rest through the smoothing.
  d.cockpit->body.y = 3.0f;
  // One microsecond leaves the smoothing no time to act, so just the immediate part shows: 40 % of
  // 2 m is 0.8, which puts the eye at 1 + 0.8 + 2.2 = 4.0.
  c.frame(d, t, {0, 3, 0}, 0.0f, 1e-6);
  EXPECT_NEAR(d.eye.y, 1.0f + 0.8f + 2.2f, 1e-3f);
  // A jump of more than 3 m moves the eye at once.
  d.cockpit->body.y = 10.0f;
  c.frame(d, t, {0, 10, 0}, 0.0f, 1e-6);
  EXPECT_NEAR(d.eye.y, 12.2f, 1e-4f);
  // Other styles hand first person a fresh start.
  d.cockpit.reset();
  c.frame(d, t, {0, 10, 0}, 0.0f, 1.0 / 60.0);
  EXPECT_EQ(d.fp_ready, 0u);
}

TEST(FirstPerson, PausedFrameFollowsThePoseAndKeepsTheVelocity) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::FirstPerson;
  Clock c;
  d.cockpit = CockpitPose{0.3f, 0.2f, {0, 1, 0}, 0.3f};
  c.frame(d, t, {0, 1, 0}, 0.3f, 1.0 / 60.0);
  d.cockpit->body = {1.0f, 1.0f, 0.0f};
  c.frame(d, t, {1, 1, 0}, 0.3f, 1.0 / 60.0);
  const Vec3 vel = d.eye_vel;
  d.cockpit->body = {2.0f, 1.0f, 0.0f};
  // The pose moves another metre while no time passes. The eye must go with it, but a speed can't
  // be worked out from a zero step, so the earlier velocity has to survive.
  c.frame(d, t, {2, 1, 0}, 0.3f, 0.0);
  EXPECT_EQ(d.eye_vel, vel);
  EXPECT_NEAR(d.eye.x, 2.0f + 1.75f * std::sin(0.3f), 1e-4f);
  // The camera looks along -Z where a heading of 0 faces +z, hence the half turn between them; the
  // pitch changes sign.
  EXPECT_NEAR(d.yaw, 0.3f - kPi, 1e-5f);
  EXPECT_FLOAT_EQ(d.pitch, -0.2f);
}

TEST(FirstPerson, WallAheadPullsTheEyeBackAtOnceAndItReturnsSlowly) {
  Terrain t = flat_terrain();
  t.rotors.push_back(Rotor{0.0f, 2.0f, 1.0f, 60.0f});  // a column just ahead of the cockpit
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::FirstPerson;
  d.cockpit = CockpitPose{0.0f, 0.0f, {0, 1, 0}, 0.0f};
  Clock c;
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.1);
  // From 1.75 m ahead to 0.6 m behind the body within one frame, as easing would leave the eye
  // inside the column for a while.
  EXPECT_FLOAT_EQ(d.fp_side, -0.6f);
  EXPECT_NEAR(d.eye.z, -0.6f, 1e-5f);
  t.rotors.clear();
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.5);
  // The eye returns at 1.5 m/s: -0.6 + 0.5 * 1.5 = 0.15. The full frame time counts here, not the
  // step capped at 0.05.
  EXPECT_NEAR(d.fp_side, 0.15f, 1e-5f);
  c.frame(d, t, {0, 1, 0}, 0.0f, 2.0);
  // Two more seconds would carry it to 3.15, so the way back stops at the normal 1.75.
  EXPECT_FLOAT_EQ(d.fp_side, 1.75f);
}

TEST(AgileStyle, ManualYawIsFollowedExactlyAndFarJumpsSnap) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  Clock c;
  d.manual_yaw = 1.2f;
  c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  // Equality is exact, and the rate is zero as well, so no leftover swing carries on once the
  // manual yaw is released.
  EXPECT_EQ(d.yaw, 1.2f);
  EXPECT_EQ(d.yaw_rate, 0.0f);
  EXPECT_FALSE(d.city_pick);
  EXPECT_EQ(d.occluded, 0);
  d.manual_yaw.reset();
  for (int i = 0; i < 30; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  // The goal stays 10 m over the ground without a city.
  EXPECT_GE(d.goal.y, 11.0f - 1e-4f);
  // A respawn 400 m away: the eye is there in one frame.
  c.frame(d, t, {400, 1, 0}, 0.0f, 1.0 / 60.0);
  // An eye still near the start would be about 400 m off; 150 leaves room for the camera's normal
  // distance.
  EXPECT_LT(std::fabs(d.eye.x - 400.0f), 150.0f);
}

TEST(AgileStyle, NewMarksRampInOnlyWhileTheCameraIsBehind) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  Clock c;
  // Heading 0: behind is yaw pi; the start yaw 0 is far from it.
  d.marks = {{5, {0, 1, -40}, 1.0f}};
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.5);
  ASSERT_EQ(d.mark_ramps.size(), 1u);
  EXPECT_EQ(d.mark_ramps[0].second, 0.0f);
  d.hold_yaw = 1;
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.9);
  // With hold_yaw set the ramp runs although the yaw started far from behind, and 0.9 s brings it
  // to one half.
  EXPECT_FLOAT_EQ(d.mark_ramps[0].second, 0.5f);
  d.marks.clear();
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.1);
  // The ramp goes away together with its mark, so the list doesn't grow as marks come and go.
  EXPECT_TRUE(d.mark_ramps.empty());
}

// The action state must exist already, so a frame has to run in the action style before this is
// called.
ActionState& state_of(Drone& d) { return *d.action; }

TEST(ActionStyle, ManualYawLocksTheBearingAndAPauseFreezesTheShot) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::Action;
  Clock c;
  for (int i = 0; i < 60; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  ASSERT_TRUE(d.action);
  d.manual_yaw = 0.7f;
  c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  EXPECT_EQ(state_of(d).bearing, 0.7f);
  EXPECT_EQ(state_of(d).bearing_rate, 0.0f);
  d.manual_yaw.reset();
  for (int i = 0; i < 30; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  // A copy, taken after half a second of free movement, so the paused frame is compared with the
  // values just before it.
  const ActionState before = state_of(d);
  const float zoom = d.zoom;
  const Vec3 target = d.target;
  c.frame(d, t, {0, 1, 0}, 0.0f, 0.0);
  EXPECT_EQ(state_of(d).bearing, before.bearing);
  EXPECT_EQ(state_of(d).chosen.offset, before.chosen.offset);
  EXPECT_EQ(state_of(d).current.distance, before.current.distance);
  EXPECT_EQ(state_of(d).hidden_lift, before.hidden_lift);
  EXPECT_EQ(d.zoom, zoom);
  EXPECT_EQ(d.target, target);
}

TEST(ActionStyle, StickTurnsOnlyBeyondItsDeadZone) {
  const Terrain t = flat_terrain();
  struct Case {
    float input, rate_sign;
  };
  // 0.7 lies inside the dead zone and must give no turn at all. Full deflection settles at 1 rad/s
  // with the opposite sign: input 1 lowers the bearing, input -1 raises it.
  for (const Case k : {Case{0.7f, 0.0f}, Case{1.0f, -1.0f}, Case{-1.0f, 1.0f}}) {
    Drone d = Drone::with_default_tune({0, 1, 0});
    d.style = CameraStyle::Action;
    Clock c;
    for (int i = 0; i < 30; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
    d.hold_yaw = 1;
    d.turn_input = k.input;
    for (int i = 0; i < 60; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
    const float r = state_of(d).bearing_rate;
    if (k.rate_sign == 0.0f) {
      EXPECT_EQ(r, 0.0f) << k.input;
    } else {
      EXPECT_NEAR(r, k.rate_sign * 1.0f, 0.01f) << k.input;
    }
  }
}

TEST(ActionStyle, PortraitShotsKeepTheirDistance) {
  const Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::Action;
  d.aspect = 9.0f / 16.0f;
  Clock c;
  for (int i = 0; i < 240; ++i) {
    c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
    EXPECT_GE(state_of(d).chosen.distance, 24.0f);
  }
}

TEST(ActionStyle, HiddenSubjectLiftsTheCamera) {
  Terrain t = flat_terrain();
  Drone d = Drone::with_default_tune({0, 1, 0});
  d.style = CameraStyle::Action;
  Clock c;
  for (int i = 0; i < 120; ++i) c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
  // The obstacle is placed from the eye's position, so the shot must have finished its transition;
  // otherwise the eye could move off the blocked line.
  ASSERT_FALSE(state_of(d).transition);
  // A wide crown between the eye and the subject hides it.
  const Vec3 mid = (d.eye + Vec3{0, 1, 0}) * 0.5f;
  d.spots = {Spot{mid.x, mid.z, -5.0f, 200.0f, 6.0f}};
  float lift = 0.0f;
  for (int i = 0; i < 30; ++i) {
    // The crown stays at the midpoint worked out before the loop and doesn't follow the eye, so a
    // rising camera can come to see past it.
    d.spots = {Spot{mid.x, mid.z, -5.0f, 200.0f, 6.0f}};
    c.frame(d, t, {0, 1, 0}, 0.0f, 1.0 / 60.0);
    // The highest lift is kept, since it may sink again once the subject is back in view.
    lift = std::max(lift, state_of(d).hidden_lift);
  }
  EXPECT_GT(lift, 0.0f);
  // 30 frames last 0.5 s, so a lift speed of at most 14 m/s can't exceed 7 m.
  EXPECT_LE(lift, 14.0f * 0.5f);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// Tall narrow towers 10 m from the subject at the given view bearings (degrees).
Terrain towers_around(std::initializer_list<float> bearings) {
  Terrain t = Terrain::make(Map::City);
  std::vector<BuildingShape> shapes;
  for (const float b : bearings) {
    const float a = b * kPi / 180.0f;
    // Bearing 0 lies along +z and 90 along +x. Each tower is 2 m square with its centre 10 m from
    // the subject at the origin.
    const float x = 10.0f * std::sin(a), z = 10.0f * std::cos(a);
    BuildingShape s;
    s.min = {x - 1.0f, 1.5f, z - 1.0f};
    s.max = {x + 1.0f, 80.0f, z + 1.0f};
    shapes.push_back(s);
  }
  t.city = city::from_blocks(std::move(shapes), {}, {}, {}, {});
  return t;
}

TEST(AgileStyle, EnclosedSubjectRaisesThePitch) {
  struct Case {
    std::initializer_list<float> bearings;
    float share;  // of the way from the base pitch to 74 degrees
  };
  // One tower changes nothing, four raise the pitch part of the way and six reach the limit: 54,
  // 67.67 and 74 degrees.
  const Case cases[] = {
      {{}, 0.0f},
      {{0.0f}, 0.0f},
      {{0.0f, 45.0f, 90.0f, 135.0f}, 0.68359375f},
      {{0.0f, 45.0f, 90.0f, 135.0f, 180.0f, 225.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bearings.size() << " towers");
    const Terrain t = towers_around(c.bearings);
    Drone d = Drone::with_default_tune({0, 0, 0});
    Clock clock;
    // A single frame is enough, so the raised pitch must be in place from the first update and not
    // ease in.
    clock.frame(d, t, {0, 0, 0}, 0.0f, 1.0 / 60.0);
    ASSERT_TRUE(d.city_pick);
    EXPECT_NEAR(d.pitch_deg, 54.0f + 20.0f * c.share, 1e-3f);
  }
}

}  // namespace
}  // namespace kor
