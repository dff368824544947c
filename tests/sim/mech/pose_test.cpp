/*
 * Checks the bones that a mech's pose methods compute and the points taken from the mech
 * afterwards, such as muzzles, parts, toes and leg lines. A test sets inputs like heading, recoil
 * or foot positions, calls a pose method and reads the bones; a changed input reaches them only at
 * the next pose call. Bone 0 is the hips and bone 1 the torso, and each leg has three bones from
 * hip to ankle, 8 to 10 on the left and 11 to 13 on the right.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/mech/mech.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

using test::expect_vec_near;

TEST(Pose, StandingMechAtTheOrigin) {
  const Mech m = test::standing();
  expect_vec_near(m.bones[0].pos, Vec3(0.0f, 4.3f, 0.0f));
  // The torso sits 0.52 above the hips, 4.3 + 0.52 = 4.82.
  expect_vec_near(m.bones[1].pos, Vec3(0.0f, 4.82f, 0.0f));
  expect_vec_near(m.bones[2].pos, Vec3(-0.85f, 7.27f, -2.05f));
  expect_vec_near(m.bones[3].pos, Vec3(1.78f, 6.27f, 0.12f));
  expect_vec_near(m.bones[4].pos, Vec3(1.72f, 5.89f, 2.12f));
  expect_vec_near(m.bones[5].pos, Vec3(2.08f, 5.89f, 2.12f));
  expect_vec_near(m.bones[6].pos, Vec3(-1.78f, 6.27f, 0.12f));
  expect_vec_near(m.bones[7].pos, Vec3(-1.93f, 5.97f, 0.87f));
  expect_vec_near(m.body_point(), Vec3(0.0f, 6.22f, 0.0f));
  expect_vec_near(m.hull_point(), Vec3(0.07f, 5.16f, 0.65f));
  // The legs reach the feet: ankles 0.62 above the ground points.
  expect_vec_near(m.bones[10].pos, Vec3(-1.18f, 0.62f, 0.0f), 1e-3f);
  expect_vec_near(m.bones[13].pos, Vec3(1.18f, 0.62f, 0.0f), 1e-3f);
  EXPECT_EQ(m.bones[1].rot, kIdentityQuat);
}

TEST(Pose, TorsoFacesTheHeadingWhateverTheHips) {
  Mech m = test::standing();
  m.legs_yaw = 0.3f;
  m.heading = 0.3f + 6.2831855f;
  m.pose_standard();
  // A product of 1 also fixes the sign. A twist of 2 pi left unwrapped would give w = cos(pi) =
  // -1, the same rotation but a product of -1.
  EXPECT_NEAR(qdot(m.bones[1].rot, m.bones[0].rot), 1.0f, 1e-6f);
  m.heading = 1.2f;
  m.pose_standard();
  // The hips stay at 0.3, so the torso has to twist by 0.9 to face 1.2 in the world.
  const Vec3 fwd = rotate(m.bones[1].rot, Vec3(0.0f, 0.0f, 1.0f));
  expect_vec_near(fwd, Vec3(std::sin(1.2f), 0.0f, std::cos(1.2f)), 1e-5f);
}

TEST(Pose, RecoilAndPodKickPullBack) {
  Mech m = Mech::new_bot(1, 3, 0.0f, 0.0f, 0.0f, 100.0f, test::flat());
  // Copied by value, since the next pose call overwrites the bones.
  const Vec3 barrel = m.bones[4].pos, pod = m.bones[7].pos;
  m.recoil[0] = 1.0f;
  m.pod_kick = 1.0f;
  m.pose_standard();
  // The mech faces +z, so pulling back lowers z, and the travel grows with size: 0.42 * 1.14 =
  // 0.479.
  EXPECT_NEAR(barrel.z - m.bones[4].pos.z, 0.42f * 1.14f, 1e-5f);
  EXPECT_NEAR(pod.z - m.bones[7].pos.z, 0.3f * 1.14f, 1e-5f);
}

// Every float of the bones, as bits: -0 and 0 differ.
std::vector<std::uint32_t> bone_bits(const Mech& m) {
  std::vector<std::uint32_t> out;
  for (const Transform& b : m.bones) {
    for (int k = 0; k < 4; ++k) out.push_back(std::bit_cast<std::uint32_t>(b.rot[k]));
    for (int k = 0; k < 3; ++k) out.push_back(std::bit_cast<std::uint32_t>(b.pos[k]));
  }
  return out;
}

// The body stage poses the trunk, aims the arms from it, then poses the arms: the same bones
// as the whole pose built before the aim and again after it.
TEST(Pose, TrunkThenArmsMatchesTheWholePoseTwice) {
  struct Case {
    std::uint8_t model;
    float legs_yaw, heading, twist, lift, pitch, roll, torso, back_pitch, back_roll;
  };
  // The rows cover different twists between legs and heading: none, a full turn extra, a
  // difference of 6.2 that wraps to about -0.083, and -3.0, just inside half a turn.
  const Case cases[] = {
      {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {0, 0.3f, 0.3f + 6.2831855f, 0.0f, 0.0f, 0.05f, -0.02f, 0.01f, -0.03f, 0.02f},
      {2, -3.1f, 3.1f, 0.07f, -0.2f, -0.1f, 0.08f, -0.04f, 0.06f, -0.05f},
      {1, 2.0f, -1.0f, -0.075f, 0.3f, 0.3f, -0.3f, 0.2f, -0.2f, 0.1f},
  };
  for (const Case& c : cases) {
    Mech m = Mech::new_bot(1, 3, 4.0f, -7.0f, c.legs_yaw, 100.0f, test::flat(1.5f));
    m.model = c.model;
    m.heading = c.heading;
    m.gait.hip_twist = c.twist;
    m.gait.hip_lift = c.lift;
    m.body_pitch = c.pitch;
    m.body_roll = c.roll;
    m.torso_pitch = c.torso;
    m.back_pitch = c.back_pitch;
    m.back_roll = c.back_roll;
    m.arm_pitch = {0.4f, -0.2f};
    m.arm_yaw = {-0.1f, 0.25f};
    m.recoil = {0.8f, 0.3f};
    m.pod_kick = 0.6f;
    // Bones left from some other pose.
    for (std::size_t b = 0; b < m.bones.size(); ++b)
      m.bones[b] = Transform{yaw_quat(0.1f * static_cast<float>(b)), Vec3{static_cast<float>(b), -2.0f, 9.0f}};
    // Changes arm inputs only, which is what lets the halves skip a second trunk pose. The pod
    // kick of -0 would show up in the bits if the two paths treated its sign differently.
    auto aim = [](Mech& x) {
      x.arm_pitch = {-0.5f, 0.6f};
      x.arm_yaw = {0.3f, -0.3f};
      x.recoil = {0.2f, 0.0f};
      x.pod_kick = -0.0f;
    };
    Mech whole = m, halves = m;
    whole.pose_standard();
    halves.pose_trunk();
    // After the trunk stage alone, the torso and both arm roots must already be in their final
    // places, because the aim is worked out from them. Rotation is compared for the torso only;
    // the arms are still to be posed.
    for (std::size_t b : {1u, 3u, 6u})
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(halves.bones[b].pos[k]), std::bit_cast<std::uint32_t>(whole.bones[b].pos[k]));
    EXPECT_EQ(halves.bones[1].rot, whole.bones[1].rot);
    aim(whole);
    aim(halves);
    whole.pose_standard();
    halves.pose_arms();
    EXPECT_EQ(bone_bits(halves), bone_bits(whole)) << int(c.model) << " " << c.legs_yaw;
  }
}

// The torso's twist wraps its angle: angles under 2 pi skip the remainder, and every angle
// wraps to the bits the remainder gives, at the edges, signed zeros, infinities and NaN too.
TEST(Pose, WrappedAnglesMatchTheRemainder) {
  constexpr float kTwoPi = 6.2831855f;
  // The reference: fmod keeps the sign of a and leaves less than one turn, then one shift brings
  // it within half a turn. For 100 it leaves 5.752, which becomes -0.531. Exactly pi or -pi stays
  // as it is.
  auto plain = [](float a) {
    float r = std::fmod(a, kTwoPi);
    if (r > kPi) r -= kTwoPi;
    else if (r < -kPi) r += kTwoPi;
    return r;
  };
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> angles = {0.0f, -0.0f, kPi, -kPi, 3.1415930f, -3.1415930f, kTwoPi, -kTwoPi, 1e-40f, -1e-40f,
                               9.424778f, -9.424778f, 12.566371f, 100.0f, -1234.5f, 3.0e7f, inf, -inf,
                               std::numeric_limits<float>::quiet_NaN()};
  // Takes the floats right next to each edge on both sides and with both signs, where a wrong
  // comparison or a skipped remainder would first differ.
  for (const float edge : {kPi, kTwoPi, 2.0f * kTwoPi}) {
    angles.push_back(std::nextafter(edge, 0.0f));
    angles.push_back(std::nextafter(edge, inf));
    angles.push_back(-std::nextafter(edge, 0.0f));
    angles.push_back(-std::nextafter(edge, inf));
  }
  // Steps evenly to about 14.8 either way, a little past two full turns.
  for (int i = -400; i <= 400; ++i) angles.push_back(0.0371f * static_cast<float>(i));
  for (const float a : angles)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(wrap_angle(a)), std::bit_cast<std::uint32_t>(plain(a))) << a;
}

TEST(Pose, MuzzleLengthByGunAndSize) {
  Mech m = Mech::new_bot(1, 3, 0.0f, 0.0f, 0.0f, 100.0f, test::flat());
  m.gun = Gun::Mortar;
  const Muzzle mz = m.muzzle(false);
  // The mortar's length is 1.26 * 1.14 = 1.4364, measured from barrel bone 4; passing true
  // measures from bone 5.
  EXPECT_NEAR(length(mz.pos - m.bones[4].pos), 1.4364f, 1e-5f);
  expect_vec_near(mz.dir, Vec3(0.0f, 0.0f, 1.0f), 1e-6f);
  m.gun = Gun::Lance;
  EXPECT_NEAR(length(m.muzzle(true).pos - m.bones[5].pos), 3.36f * 1.14f, 1e-5f);
}

TEST(Pose, PartPointFallsBackToTheBody) {
  Mech m = test::standing();
  expect_vec_near(m.part_point(part_tag::kPod), m.bones[7].pos, 0.0f);
  // With this part's health at zero the cannon has no point of its own, so the body point is
  // returned, as it is for the unknown tag 9.
  m.part_health[0] = 0.0f;
  EXPECT_EQ(m.part_point(part_tag::kCannon), m.body_point());
  EXPECT_EQ(m.part_point(9), m.body_point());
  expect_vec_near(m.part_to_world(1, Vec3(0.0f, 1.0f, 0.0f)), Vec3(0.0f, 5.82f, 0.0f));
}

TEST(Pose, ToePointsAndLegLines) {
  Mech m = test::standing();
  auto toes = m.toe_points();
  ASSERT_TRUE(toes[0] && toes[1]);
  expect_vec_near(*toes[0], Vec3(-1.18f, 0.0f, 0.35f));
  // Foot 1 loses its toe point by swinging and foot 0 by its lost leg. Only the lost leg also
  // loses its line, so lines[1] is still there below.
  m.feet[1].swinging = true;
  m.part_health[2] = 0.0f;
  toes = m.toe_points();
  EXPECT_FALSE(toes[0] || toes[1]);
  const auto lines = m.leg_lines(2.0f);
  EXPECT_FALSE(lines[0]);
  ASSERT_TRUE(lines[1]);
  expect_vec_near(lines[1]->a, m.feet[1].drawn + Vec3(0.0f, 0.6f, 0.0f), 0.0f);
  EXPECT_EQ(lines[1]->b, m.bones[11].pos);

  m = test::standing();
  // Both feet are planted again, so the missing toe point comes from the fall alone.
  m.fall = MechFall::Falling;
  EXPECT_FALSE(m.toe_points()[0]);
  const Mech spotter = Mech::new_bot(1, 4, 0.0f, 0.0f, 0.0f, 100.0f, test::flat());
  EXPECT_FALSE(spotter.toe_points()[1]);
  EXPECT_EQ(spotter.body_point(), spotter.bones[1].pos);
}

TEST(Pose, TetherLegsAreCappedAndBendBack) {
  Mech t = Mech::new_bot(1, 5, 0.0f, 0.0f, 0.0f, 100.0f, test::flat());
  t.feet[0].drawn = Vec3(-5.0f, -3.0f, 0.0f);  // far out of reach
  // The offsets cancel those the pose applies, 0.08 back and 0.17 up, so the ankle target falls
  // exactly on the right hip.
  t.feet[1].drawn = t.bones[0].pos + Vec3(0.2f, -0.05f - 0.17f, 0.08f);  // on the hip
  t.pose_tether();
  const Vec3 hip = apply(t.bones[0], Vec3(-0.2f, -0.05f, 0.0f));
  const Vec3 knee = t.bones[9].pos;
  EXPECT_NEAR(length(knee - hip), 0.5f, 1e-5f);
  EXPECT_EQ(t.bones[8].pos, hip);
  // The ankle target is the drawn foot moved 0.08 back and 0.17 up, over 5 m from a hip whose leg
  // is 0.5 + 0.56 = 1.06 long.
  const Vec3 target = t.feet[0].drawn - Vec3(0.0f, 0.0f, 0.08f) + Vec3(0.0f, 0.17f, 0.0f);
  const Vec3 u = normalize_or(target - hip, Vec3(0.0f));
  const Vec3 along = u * dot(knee - hip, u);
  // Measures how far the knee stands off the line from hip to target. The reach is capped at 0.999
  // * 1.06 = 1.05894, and the law of cosines gives (0.25 + 1.12135 - 0.3136) / 1.05894 = 0.99888,
  // so the knee stays about 0.024 m off the line instead of locking straight.
  EXPECT_NEAR(length(knee - hip - along), 0.5f * std::sqrt(1.0f - 0.99888f * 0.99888f), 2e-4f);
  EXPECT_LT(knee.z, 0.0f);  // backward, against the facing +z
  EXPECT_NEAR(length(t.bones[10].pos - knee), 0.56f, 1e-5f);
  // A target on the hip is treated as 0.07 m away: the leg folds but stays finite.
  for (std::size_t b = 11; b < 14; ++b) EXPECT_TRUE(std::isfinite(t.bones[b].pos.y));
  EXPECT_NEAR(length(t.bones[12].pos - t.bones[11].pos), 0.5f, 1e-5f);
  EXPECT_NEAR(t.body_point().y, 0.92f + 0.12f + 0.3f, 1e-5f);
}

TEST(Pose, EasePointsTowardALevel) {
  const std::array<Vec3, 5> pts = {Vec3(1.0f, 10.0f, 2.0f), Vec3(0.0f, 2.0f, 0.0f), Vec3(0.0f),
                                   Vec3(0.0f), Vec3(0.0f, -5.0f, 0.0f)};
  // Only y moves, and here half the distance to level 2 remains from either side: 10 becomes 6, -5
  // becomes -1.5, and a point already on the level stays.
  const auto out = mech::ease_points(pts, 2.0f, 3.75f);
  EXPECT_EQ(out[0], Vec3(1.0f, 6.0f, 2.0f));
  EXPECT_EQ(out[1].y, 2.0f);
  EXPECT_EQ(out[4].y, -1.5f);
}

}  // namespace
}  // namespace kor
