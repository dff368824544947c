/*
 * Knocks a mech down into jointed bodies and checks masses, joints, starting velocities, landing
 * effects and clean-up. FallScene builds the part bodies and hands them to fall_body; the
 * resulting Fall is then advanced by update and finished by end or dissolve. The tests do not step
 * the physics world themselves, so the contacts that an update sees are those written by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/fixtures/mech_ground.h"
#include "sim/destruction/fall.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using wreck::kPieces;

struct FallScene {
  Terrain terrain = Terrain::make(Map::Valley);
  // Built from terrain, so terrain has to be declared above it.
  Physics physics{terrain};
  Mech mech = test::standing(0.0f, 0.0f, 0.4f);
  std::vector<MechPart> parts = mech::parts_for_kind(0);
  fx::Fx fx;
  std::vector<WorldEvent> events;

  // Adds new bodies to the physics world on every call, so one call serves one fall.
  wreck::MechPieceSet set() { return wreck::piece_bodies_for_mech(mech, parts, physics); }
  Fall knock(Vec3 dir, float strength) { return fall::fall_body(set(), mech, physics, dir, strength); }
  fall::Progress update(Fall& f, Vec3 camera = Vec3{0.0f}) {
    return fall::update(f, kDt, mech, physics, terrain, fx, events, camera);
  }
  const Body& body(const Fall& f, std::size_t part) const { return physics.body(f.parts.pieces[part]->body); }
};

ContactRecord part_contact(std::int32_t mech_id, float impulse, Vec3 point) {
  ContactRecord c{};
  c.kind1 = wreck::kMechPartKind;
  c.tag1 = static_cast<std::uint32_t>(mech_id);
  c.kind2 = 0;
  c.impulse = impulse;
  c.point = point;
  return c;
}

std::vector<std::uint8_t> kinds(const std::vector<WorldEvent>& events) {
  std::vector<std::uint8_t> out;
  for (const WorldEvent& e : events) out.push_back(e.kind());
  return out;
}

TEST(FallBody, TenBodiesNineStiffJoints) {
  FallScene s;
  s.mech.size = 1.14f;
  wreck::MechPieceSet parts = s.set();
  // Masses are read before fall_body replaces them with scaled ones. Mass grows with the cube of
  // the size: 1.14 cubed is about 1.482, so 40.6 becomes about 60.15.
  std::vector<float> built;
  for (const ColliderHandle c : s.physics.body(parts.pieces[0]->body).colliders)
    built.push_back(s.physics.collider(c).mass_properties().mass);
  const Fall f = fall::fall_body(std::move(parts), s.mech, s.physics, Vec3{1.0f, 0.0f, 0.0f}, 8.0f);

  const float s3 = 1.14f * 1.14f * 1.14f;
  EXPECT_FLOAT_EQ(f.total_mass, 40.6f * s3);
  EXPECT_EQ(f.mech_id, s.mech.id);
  EXPECT_EQ(f.start_position, s.mech.pos);
  EXPECT_FALSE(f.landed || f.limp);
  const std::vector<ColliderHandle>& hull = s.body(f, 0).colliders;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Collider& c = s.physics.collider(hull[i]);
    EXPECT_FLOAT_EQ(*c.mass, built[i] * s3);
    EXPECT_EQ(c.memberships, 8u);
    EXPECT_EQ(c.filter, 11u);
    EXPECT_TRUE(c.filter_contacts && c.force_events);
    EXPECT_FLOAT_EQ(c.force_threshold, 25.0f * 14.0f * s3);
  }
  for (const ColliderHandle c : s.body(f, 4).colliders) EXPECT_FALSE(s.physics.collider(c).force_events);
  for (std::size_t n = 0; n < wreck::kPieceCount; ++n) {
    EXPECT_TRUE(s.body(f, n).is_dynamic());
    EXPECT_EQ(s.body(f, n).linear_damping, 0.05f);
    EXPECT_EQ(s.body(f, n).angular_damping, 0.4f);
  }

  // Joined parts never touch; the joints start stiff within the narrow stiff limits.
  ASSERT_EQ(f.joints.size(), 9u);
  EXPECT_TRUE(s.physics.is_excluded(f.parts.pieces[3]->body, f.parts.pieces[0]->body));
  EXPECT_TRUE(s.physics.is_excluded(f.parts.pieces[0]->body, f.parts.pieces[2]->body));
  const FallJoint& waist = f.joints[0];
  EXPECT_EQ(waist.axes, (std::vector<std::uint8_t>{3, 5}));
  // The record keeps the full range for when the joint goes limp, while the live axis starts at
  // -0.12 to 0.12. Its damping is 2 * 11.83 + 4, about 27.66.
  EXPECT_EQ(waist.limits[0], (std::pair{-0.4f, 0.75f}));
  const JointAxis& x = s.physics.joint(waist.joint).axes[3];
  EXPECT_EQ(x.stiffness, 140.0f);
  EXPECT_FLOAT_EQ(x.damping, 2.0f * std::sqrt(140.0f) + 4.0f);
  EXPECT_EQ(x.min, -0.12f);
  EXPECT_EQ(x.max, 0.12f);
  const FallJoint& ankle = f.joints[5];
  EXPECT_EQ(ankle.kind, 4);
  EXPECT_EQ(s.physics.joint(ankle.joint).axes[3].min, -0.7f);  // limit 9 keeps the joint's own
  EXPECT_EQ(ankle.rest_angle, wreck::joint_bend(s.mech, 5, 6));
}

TEST(FallBody, ToppleSpinAndKnock) {
  struct Case {
    Vec3 dir;
    float body_above_feet;  // 0: as the pose stands
    Vec3 axis;
  };
  const Case cases[] = {
      {{0.0f, -1.0f, 0.0f}, 0.0f, {1.0f, 0.0f, 0.0f}},  // straight down: about x
      {{0.6f, 0.0f, 0.8f}, 0.0f, {0.8f, 0.0f, -0.6f}},
      {{0.0f, 0.0f, 1.0f}, 0.5f, {1.0f, 0.0f, 0.0f}},  // a low hull topples as if 1 m high
  };
  for (const Case& c : cases) {
    FallScene s;
    const float h0 = s.mech.body_point().y;
    float h = h0 - s.mech.feet[0].drawn.y;
    if (c.body_above_feet > 0.0f) {
      // Puts the feet 0.5 m below the hull. The height used is then held at 1 m, which keeps the
      // spin from growing without bound as the hull gets low.
      for (Foot& ft : s.mech.feet) ft.drawn.y = h0 - c.body_above_feet;
      h = 1.0f;
    }
    // Part 3 should spin about the level axis at right angles to the knock, at 0.9 * strength /
    // height; a height of 1 m gives 8.1 rad/s. Part 6 gets no spin, and part 9 is pushed along the
    // knock at 0.12 * 9 = 1.08 m/s.
    const float a = 9.0f;
    const Fall f = s.knock(c.dir, a);
    // prev_bones equal bones on a fresh mech: only the topple and the knock move the parts.
    test::expect_vec_near(s.body(f, 3).angvel, c.axis * (0.9f * a / h));
    test::expect_vec_near(s.body(f, 6).angvel, Vec3{0.0f});
    test::expect_vec_near(s.body(f, 9).linvel, c.dir * (0.12f * a));
  }
}

TEST(FallBody, MissingWeaponPart) {
  FallScene s;
  wreck::MechPieceSet parts = s.set();
  // The body goes first, since the reset drops the handle needed to remove it. The fall then has
  // one joint fewer and lacks 3 of the 40.6 units of mass.
  s.physics.remove_body(parts.pieces[2]->body);
  parts.pieces[2].reset();
  const Fall f = fall::fall_body(std::move(parts), s.mech, s.physics, Vec3{0.0f, 0.0f, 1.0f}, 7.0f);
  EXPECT_EQ(f.joints.size(), 8u);
  EXPECT_FLOAT_EQ(f.total_mass, 40.6f - 3.0f);
  for (const FallJoint& j : f.joints) EXPECT_TRUE(j.part_a != 2 && j.part_b != 2);
}

TEST(FallUpdate, ImpactThresholdAndFirstLanding) {
  for (const float impulse : {1.0f, 1.04f}) {  // strength 0.25 and 0.26 with a total mass of 4
    FallScene s;
    Fall f = s.knock(Vec3{0.0f, 0.0f, 1.0f}, 7.0f);
    // A mass of 4 makes the quotient exact: 1 / 4 = 0.25 sits on the threshold and does nothing,
    // while 1.04 / 4 = 0.26 passes it.
    f.total_mass = 4.0f;
    s.physics.contacts = {part_contact(s.mech.id, impulse, Vec3{0.5f, 0.0f, 1.0f})};
    const std::size_t billows = s.fx.billow.particles.size();
    const std::vector<std::uint8_t> marks = s.terrain.marks;
    s.update(f);
    if (impulse == 1.0f) {
      EXPECT_FALSE(f.landed);
      EXPECT_TRUE(s.events.empty());
      continue;
    }
    EXPECT_TRUE(f.landed);
    EXPECT_EQ(f.impact_cooldown, 0.3f);
    // A landing near the camera reports four events in this order; the next test shows that 5 and
    // 6 drop out at a distance.
    EXPECT_EQ(kinds(s.events), (std::vector<std::uint8_t>{5, 6, 47, 46}));
    EXPECT_EQ(s.events[1].f32_at(16), 1.0f);
    EXPECT_EQ(s.events[2].f32_at(16), 0.28f);
    EXPECT_EQ(s.events[3].f32_at(12), 60.0f);
    EXPECT_GT(s.fx.billow.particles.size(), billows);
    EXPECT_EQ(s.body(f, 0).linear_damping, 0.35f);
    EXPECT_EQ(s.body(f, 7).angular_damping, 1.6f);
    EXPECT_NE(s.terrain.marks, marks);
  }
}

TEST(FallUpdate, FarLandingCooldownAndLimp) {
  FallScene s;
  s.mech.is_player = false;
  Fall f = s.knock(Vec3{0.0f, 0.0f, 1.0f}, 7.0f);
  f.total_mass = 1.0f;
  // Two updates bring this to about 1.233 s, so going limp by then cannot come from the 1.4 s
  // mark.
  f.time = 1.2f;
  const Vec3 far{200.0f, 0.0f, 0.0f};
  // The test leaves this contact in place, so the same blow is offered at each update and the
  // cooldown has to hold it back.
  s.physics.contacts = {part_contact(s.mech.id, 3.0f, Vec3{0.5f, 0.0f, 1.0f})};
  s.update(f, far);
  // Far from the camera: no sounds, but the impact and the noise.
  EXPECT_EQ(kinds(s.events), (std::vector<std::uint8_t>{47, 46}));
  EXPECT_FALSE(f.limp);
  s.events.clear();
  // The landing makes the joints limp on the next update, before the 1.4 s mark.
  s.update(f, far);
  EXPECT_TRUE(f.limp);
  EXPECT_LT(f.time, 1.4f);
  const JointAxis& hip = s.physics.joint(f.joints[3].joint).axes[3];
  EXPECT_EQ(hip.stiffness, 60.0f);
  // Targets count from the bend the joint had at the start, hence the subtraction.
  EXPECT_FLOAT_EQ(hip.target, 0.2f - f.joints[3].rest_angle);
  EXPECT_EQ(hip.min, f.joints[3].limits[0].first);
  // 0.2 s after the landing the same blow is still cooling down.
  for (int t = 1; t < 12; ++t) s.update(f, far);
  // Twelve updates after the landing make 12 / 60 = 0.2 s. The next loop ends at 0.4 s, past one
  // cooldown but short of a second.
  EXPECT_TRUE(s.events.empty());
  // Once the 0.3 s are out, one smaller impact (not near: no sound) within the next 0.3 s.
  for (int t = 0; t < 12; ++t) s.update(f, far);
  EXPECT_EQ(kinds(s.events), (std::vector<std::uint8_t>{47}));
  EXPECT_FLOAT_EQ(s.events[0].f32_at(16), 0.28f * 0.7f);
}

TEST(FallUpdate, PoseFollowsBodiesAndSettles) {
  FallScene s;
  Fall f = s.knock(Vec3{0.0f, 0.0f, 1.0f}, 7.0f);
  {
    BodyMut pelvis = s.physics.body_mut(f.parts.pieces[3]->body);
    pelvis->set_pose(Pose{Vec3{3.0f, 1.5f, 4.0f}, yaw_quat(1.0f)});
    pelvis->set_linvel(Vec3{2.0f, -0.5f, 1.0f});
  }
  s.physics.body_mut(f.parts.pieces[0]->body)->set_linvel(Vec3{0.0f, 0.0f, 0.0f});
  const fall::Progress p = s.update(f);
  test::expect_vec_near(s.mech.bones[0].pos, Vec3{3.0f, 1.5f, 4.0f});
  // The mech takes x and z from the pelvis and its height from the ground; the vertical speed is
  // dropped as well.
  EXPECT_EQ(s.mech.pos, (Vec3{3.0f, 0.0f, 4.0f}));
  EXPECT_EQ(s.mech.vel, (Vec3{2.0f, 0.0f, 1.0f}));
  EXPECT_FLOAT_EQ(p.peak_speed, std::sqrt(4.0f + 0.25f + 1.0f));
  EXPECT_EQ(p.settle_time, kDt);

  // Without a pelvis the mech stops and the orphaned bones follow its last bone 0.
  Fall bare = f;
  bare.parts.pieces[3].reset();
  bare.parts.pieces[4].reset();
  // Saved first, since the update rewrites bone 0 itself relative to this old value.
  const Transform root = s.mech.bones[0];
  s.update(bare);
  EXPECT_EQ(s.mech.vel, Vec3{0.0f});
  EXPECT_EQ(s.mech.bones[8], compose(root, bare.root_pose[8]));
  EXPECT_EQ(s.mech.bones[0], compose(root, bare.root_pose[0]));
}

TEST(FallEnd, EndRemovesBodiesDissolveKeepsThem) {
  FallScene s;
  const std::size_t before = s.physics.bodies().size();
  fall::end(s.knock(Vec3{0.0f, 0.0f, 1.0f}, 7.0f), s.physics);
  EXPECT_EQ(s.physics.bodies().size(), before);
  EXPECT_EQ(s.physics.joints().size(), 0u);
  // dissolve removes the joints but hands the ten bodies back in the returned set. A second knock
  // on the same mech starts from the old body count because end removed what the first one added.
  const wreck::MechPieceSet kept = fall::dissolve(s.knock(Vec3{0.0f, 0.0f, 1.0f}, 7.0f), s.physics);
  EXPECT_EQ(s.physics.bodies().size(), before + 10);
  EXPECT_EQ(s.physics.joints().size(), 0u);
  EXPECT_TRUE(kept.pieces[0].has_value());
}

}  // namespace
}  // namespace kor
