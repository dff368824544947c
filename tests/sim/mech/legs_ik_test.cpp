#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/mech/mech.h"
#include "sim/mech/step_stages.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

using test::expect_vec_near;

TEST(LegSolver, KneeReachIsClamped) {
  const Vec3 hip(0.0f, 10.0f, 0.0f), pole(0.0f, 0.0f, 1.0f);
  const float l = 2.6f;
  // Far: the knee solves at 0.999 of the full reach.
  const Vec3 far = mech::solve_knee(hip, Vec3(0.0f, 0.0f, 0.0f), l, l, pole);
  EXPECT_NEAR(length(far - hip), l, 1e-5f);
  EXPECT_NEAR(far.y, 10.0f - 0.999f * l, 1e-4f);
  EXPECT_GT(far.z, 0.0f);  // toward the pole
  // Near: the reach is held at 0.01.
  const Vec3 near = mech::solve_knee(hip, hip + Vec3(0.0f, -0.001f, 0.0f), l, l, pole);
  EXPECT_NEAR(length(near - hip), l, 1e-5f);
  EXPECT_NEAR(near.y - hip.y, -0.005f, 1e-4f);
  // A pole along the leg still gives a finite knee.
  const Vec3 odd = mech::solve_knee(hip, Vec3(0.0f, 7.0f, 0.0f), l, l, Vec3(0.0f, -1.0f, 0.0f));
  EXPECT_NEAR(length(odd - hip), l, 1e-5f);
}

TEST(LegSolver, BoneFrameAxes) {
  const Transform t =
      mech::bone_frame(Vec3(1.0f, 5.0f, 0.0f), Vec3(1.0f, 2.0f, 0.0f), Vec3(0.0f, 0.3f, 2.0f));
  EXPECT_EQ(t.pos, Vec3(1.0f, 5.0f, 0.0f));
  expect_vec_near(rotate(t.rot, Vec3(0.0f, 1.0f, 0.0f)), Vec3(0.0f, 1.0f, 0.0f), 1e-6f);
  expect_vec_near(rotate(t.rot, Vec3(0.0f, 0.0f, 1.0f)), Vec3(0.0f, 0.0f, 1.0f), 1e-6f);
  // A leaning bone keeps +z square to it and toward the reference.
  const Transform lean =
      mech::bone_frame(Vec3(0.0f, 1.0f, 1.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  const Vec3 y = rotate(lean.rot, Vec3(0.0f, 1.0f, 0.0f));
  const Vec3 z = rotate(lean.rot, Vec3(0.0f, 0.0f, 1.0f));
  expect_vec_near(y, Vec3(0.0f, 1.0f, 1.0f) / std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(dot(y, z), 0.0f, 1e-6f);
  EXPECT_GT(z.z, 0.0f);
  // Reference along the bone: still a unit rotation.
  const Transform par =
      mech::bone_frame(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(qdot(par.rot, par.rot), 1.0f, 1e-6f);
  expect_vec_near(rotate(par.rot, Vec3(0.0f, 1.0f, 0.0f)), Vec3(0.0f, 1.0f, 0.0f), 1e-6f);
}

TEST(LegSolver, GroundNormalIsCappedAndIgnoresLedges) {
  EXPECT_EQ(mech::ground_normal(test::flat(3.0f), 1.0f, 2.0f, 3.5f), Vec3(0.0f, 1.0f, 0.0f));
  // A slope of 45 degrees along x tilts back to 0.5 rad.
  const test::FnGround steep([](float x, float) { return x; });
  const Vec3 n = mech::ground_normal(steep, 0.0f, 0.0f, 0.5f);
  EXPECT_NEAR(n.y, 0.87758255f, 1e-6f);
  EXPECT_NEAR(n.x, -0.47942555f, 1e-6f);
  EXPECT_NEAR(n.z, 0.0f, 1e-6f);
  // A curb 1.5 m high beside the centre is ignored; 1.4 m counts.
  const test::FnGround curb([](float x, float) { return x > 0.5f ? 1.5f : 0.0f; });
  EXPECT_EQ(mech::ground_normal(curb, 0.0f, 0.0f, 0.5f), Vec3(0.0f, 1.0f, 0.0f));
  const test::FnGround step([](float x, float) { return x > 0.5f ? 0.2f : 0.0f; });
  EXPECT_LT(mech::ground_normal(step, 0.0f, 0.0f, 0.5f).x, 0.0f);
}

TEST(LegSolver, UpToNormal) {
  EXPECT_EQ(mech::up_to_normal(Vec3(0.0f, 1.0f, 0.0f)), kIdentityQuat);
  const Quat flip = mech::up_to_normal(Vec3(0.0f, -1.0f, 0.0f));
  expect_vec_near(rotate(flip, Vec3(0.0f, 1.0f, 0.0f)), Vec3(0.0f, -1.0f, 0.0f), 1e-6f);
  const Vec3 n = normalize_or(Vec3(0.3f, 1.0f, -0.2f), Vec3(0.0f));
  expect_vec_near(rotate(mech::up_to_normal(n), Vec3(0.0f, 1.0f, 0.0f)), n, 1e-6f);
}

TEST(LegSolver, FeetAreFittedOnlyWhenStandingOnTheGround) {
  Mech m = test::standing();
  EXPECT_EQ(m.leg_frames_on, (std::array<std::uint8_t, 2>{1, 1}));
  // On flat ground the fit changes nothing: the copy and the fitted bones agree.
  for (std::size_t i = 0; i < 3; ++i)
    expect_vec_near(m.leg_frames[i].pos, m.leg_frames[6 + i].pos, 1e-5f);
  EXPECT_EQ(m.leg_frames[0], m.bones[8]);

  const auto flat = test::flat();
  m.airborne = true;
  mech::solve_legs(m, flat);
  EXPECT_EQ(m.leg_frames_on, (std::array<std::uint8_t, 2>{0, 0}));
  m.airborne = false;
  m.kick_phase = 1;
  m.kick_leg = 0;
  mech::solve_legs(m, flat);
  EXPECT_EQ(m.leg_frames_on, (std::array<std::uint8_t, 2>{0, 1}));
}

TEST(LegSolver, ToesOnAStepLiftTheFootButAWallDoesNot) {
  // A 0.3 m step just ahead of the left foot's toe.
  const test::FnGround step([](float x, float z) { return x < 0.0f && z > 1.0f ? 0.3f : 0.0f; });
  Mech m = Mech::create(1, 0, true, test::test_colors(), 0.0f, 0.0f, 0.0f, 100.0f, 6.4f, step);
  EXPECT_GT(m.leg_frames[6 + 2].pos.y, m.leg_frames[2].pos.y + 0.29f);
  expect_vec_near(m.leg_frames[9 + 2].pos, m.leg_frames[3 + 2].pos, 1e-5f);

  const test::FnGround wall([](float x, float z) { return x < 0.0f && z > 1.0f ? 1.6f : 0.0f; });
  Mech w = Mech::create(1, 0, true, test::test_colors(), 0.0f, 0.0f, 0.0f, 100.0f, 6.4f, wall);
  expect_vec_near(w.leg_frames[6 + 2].pos, w.leg_frames[2].pos, 1e-5f);
}

TEST(LegSolver, LostLegIsOneStump) {
  Mech m = test::standing();
  m.part_health[2] = 0.0f;
  mech::solve_legs(m, test::flat());
  const Vec3 hip = apply(m.bones[0], Vec3(-1.18f, 0.0f, 0.0f));
  const Vec3 target = m.feet[0].drawn + Vec3(0.0f, 0.45f, 0.0f);
  const Vec3 end = hip + normalize_or(target - hip, Vec3(0.0f)) * 2.6f;
  EXPECT_EQ(m.bones[8].pos, hip);
  expect_vec_near(m.bones[9].pos, end, 1e-5f);
  EXPECT_EQ(m.bones[10], m.bones[9]);
  EXPECT_EQ(m.bones[9].rot, m.bones[8].rot);
  EXPECT_EQ(m.leg_frames_on[0], 0);
  EXPECT_EQ(m.leg_frames_on[1], 1);
}

// Slopes with a roof over part of them that counts only for a walker high enough to reach it.
class RoofGround final : public Ground {
 public:
  float height_at(float x, float z) const override { return 0.12f * x - 0.05f * z; }
  float ground_height_at(float x, float z, float y) const override {
    const float h = height_at(x, z);
    return x > 1.0f && z < 0.8f && 0.9f <= y + 1.6f ? std::max(h, 0.9f) : h;
  }
};

// Every float the leg solver writes, folded into one word by its bits.
std::uint64_t leg_digest(const Mech& m) {
  std::uint64_t h = 14695981039346656037ull;
  auto put = [&h](std::uint32_t w) {
    h ^= w;
    h *= 1099511628211ull;
  };
  auto put_t = [&](const Transform& t) {
    for (int k = 0; k < 4; ++k) put(std::bit_cast<std::uint32_t>(t.rot[k]));
    for (int k = 0; k < 3; ++k) put(std::bit_cast<std::uint32_t>(t.pos[k]));
  };
  for (std::size_t b = 8; b < 14; ++b) put_t(m.bones[b]);
  for (const Transform& t : m.leg_frames) put_t(t);
  put(m.leg_frames_on[0]);
  put(m.leg_frames_on[1]);
  return h;
}

// The legs on slopes, under a roof edge, mid-swing, past the swing's end, with a leg lost, a
// kick leg, stompers and a small mech, pinned bit for bit.
TEST(LegSolver, SolvedLegsArePinned) {
  struct Case {
    const Ground* ground;
    float yaw, tilt0, tilt1, size, drop;
    bool swing0, swing1;
    float phase;
    bool lost1, kick0, stompers;
  };
  const RoofGround roof;
  const test::FnGround flat = test::flat(0.3f);
  // A 0.3 m step ahead of the left foot.
  const test::FnGround step([](float x, float z) { return x < 0.0f && z > 1.0f ? 0.3f : 0.0f; });
  // A side slope steeper than the fit keeps, with a ridge along it.
  const test::FnGround side([](float x, float z) { return 0.7f * x + (z > 0.4f ? 0.25f : 0.0f); });
  const Case cases[] = {
      {&roof, 0.7f, 0.2f, -0.1f, 1.0f, 0.0f, false, false, 0.0f, false, false, false},
      {&roof, -2.4f, 0.0f, 0.3f, 1.0f, 0.15f, false, true, 0.4f, false, false, false},
      {&roof, 3.0f, 0.4f, 0.0f, 1.0f, -0.2f, true, false, 1.3f, false, false, true},
      {&roof, 1.2f, 0.1f, 0.1f, 0.6f, 0.05f, false, false, 0.0f, true, false, false},
      {&roof, -0.3f, 0.0f, -0.2f, 1.14f, 0.0f, false, true, 0.8f, false, true, false},
      {&flat, 0.9f, 0.25f, -0.3f, 1.0f, 0.0f, false, false, 0.0f, false, false, false},
      {&flat, -1.7f, 0.0f, 0.0f, 0.6f, 0.1f, false, true, 0.5f, false, false, true},
      {&step, 0.0f, 0.0f, 0.1f, 1.0f, 0.0f, false, false, 0.0f, false, false, false},
      // Level soles (the foot's turn has zero parts), signed zeros, a steep side slope and a
      // sole tipped back, for the probes' shared products.
      {&flat, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, false, false, 0.0f, false, false, false},
      {&flat, -0.0f, -0.0f, 0.0f, 1.0f, 0.0f, false, true, 0.25f, false, false, true},
      {&flat, kPi, 0.0f, -0.0f, 1.14f, 0.2f, false, false, 0.0f, false, false, false},
      {&side, -1.1f, -0.35f, 0.15f, 1.0f, 0.1f, false, false, 0.0f, false, false, false},
      {&side, 2.2f, 0.3f, -0.4f, 1.14f, -0.1f, true, false, 0.6f, false, false, true},
      {&roof, 5.9f, -0.45f, 0.45f, 0.6f, 0.3f, false, false, 0.0f, false, false, true},
  };
  std::uint64_t all = 0;
  for (const Case& c : cases) {
    const Ground& ground = *c.ground;
    Mech m = test::standing(c.ground == &step ? 0.0f : 1.4f, c.ground == &step ? 0.0f : -0.6f, c.yaw);
    m.size = c.size;
    m.legs_yaw = c.yaw;
    m.body_height = 4.3f * c.size + 0.4f;
    m.pose_standard();
    m.legs = c.stompers ? Legs::Stompers : Legs::Walker;
    const std::array<bool, 2> swing = {c.swing0, c.swing1};
    const std::array<float, 2> tilt = {c.tilt0, c.tilt1};
    for (std::size_t i = 0; i < 2; ++i) {
      Foot& f = m.feet[i];
      f.drawn.y = ground.ground_height_at(f.drawn.x, f.drawn.z, f.drawn.y) - c.drop;
      f.tilt = tilt[i];
      f.swinging = swing[i];
      f.phase = c.phase;
      f.swing_from = f.drawn - Vec3{0.4f, 0.0f, 1.1f};
      f.swing_to = f.drawn + Vec3{0.9f, 0.3f, 1.6f};
      if (f.swinging) f.drawn.y += 0.5f;
    }
    if (c.lost1) m.part_health[3] = 0.0f;
    if (c.kick0) {
      m.kick_phase = 1;
      m.kick_leg = 0;
    }
    mech::solve_legs(m, ground);
    all = all * 31u + leg_digest(m);
  }
  EXPECT_EQ(all, 6578578518835043956ull);
}

TEST(Stance, KneelingKeyframe) {
  Mech m = test::standing(0.0f, 0.0f, 0.0f);
  const BonePose kneel = mech::stance_pose(m, test::flat(), true);
  EXPECT_EQ(kneel, m.bones);
  expect_vec_near(m.feet[0].drawn, Vec3(-1.18f, 0.0f, 1.1f));
  expect_vec_near(m.feet[1].drawn, Vec3(1.18f, 0.0f, -1.5f));
  EXPECT_FLOAT_EQ(m.body_height, 2.5f);
  EXPECT_EQ(m.body_pitch, 0.35f);
  EXPECT_EQ(m.arm_pitch[1], 0.5f);
  const BonePose stand = mech::stance_pose(m, test::flat(), false);
  EXPECT_FLOAT_EQ(m.body_height, 4.3f);
  EXPECT_EQ(m.body_pitch, 0.0f);
  expect_vec_near(stand[1].pos, Vec3(0.0f, 4.82f, 0.0f));
}

TEST(Stance, BlendAlongTheSkeleton) {
  Mech m = test::standing();
  const BonePose stand = m.bones;
  const BonePose kneel = mech::stance_pose(m, test::flat(), true);
  const BonePose self = mech::blend_pose(stand, stand, 0.37f);
  for (std::size_t i = 0; i < kBoneCount; ++i) {
    expect_vec_near(self[i].pos, stand[i].pos, 1e-5f);
    EXPECT_NEAR(std::fabs(qdot(self[i].rot, stand[i].rot)), 1.0f, 1e-6f);
  }
  const BonePose at0 = mech::blend_pose(stand, kneel, 0.0f), at1 = mech::blend_pose(stand, kneel, 1.0f);
  for (std::size_t i = 0; i < kBoneCount; ++i) {
    expect_vec_near(at0[i].pos, stand[i].pos, 1e-5f);
    expect_vec_near(at1[i].pos, kneel[i].pos, 1e-5f);
  }
  // Roots q and -q: no turn the long way round.
  BonePose flipped = stand;
  const Quat q = stand[0].rot;
  flipped[0].rot = Quat{-q.w, -q.x, -q.y, -q.z};
  const BonePose half = mech::blend_pose(stand, flipped, 0.5f);
  EXPECT_NEAR(qdot(half[0].rot, q), 1.0f, 1e-6f);
}

TEST(Stance, HoverPoseBobsAllBonesTogether) {
  Mech s = Mech::new_bot(1, 4, 0.0f, 0.0f, 0.7f, 100.0f, test::flat());
  s.hover_tilt = {0.1f, -0.2f};
  mech::hover_pose(s, 1.0f);
  const float lift = 0.22f * std::sin(2.3f) + 0.08f * std::sin(3.7f);
  for (const Transform& b : s.bones) EXPECT_EQ(b, s.bones[0]);
  EXPECT_FLOAT_EQ(s.bones[0].pos.y, 13.0f + lift);
  const Quat want = qmul(qmul(yaw_quat(0.7f), pitch_quat(0.1f)), roll_quat(-0.2f));
  EXPECT_NEAR(qdot(s.bones[5].rot, want), 1.0f, 1e-6f);
}

// The step works out the legs' axes once after its turn: the right axis from the forward one
// and the legs from the given forward axis come out bit for bit as from the yaw itself.
TEST(LegSolver, AxesWorkedOutOnceMatchTheYaw) {
  auto bits = [](Vec3 v) {
    return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                        std::bit_cast<std::uint32_t>(v.z)};
  };
  const RoofGround roof;
  for (const float yaw : {0.0f, -0.0f, kPi, -kPi, 0.5f * kPi, -0.5f * kPi, 1e-30f, 0.7f, -2.4f, 3.0f, 12.9f, -40.1f}) {
    EXPECT_EQ(bits(mech::right_of(mech::forward_axis(yaw))), bits(mech::right_axis(yaw))) << yaw;
    Mech plain = test::standing(1.4f, -0.6f, yaw);
    plain.feet[1].swinging = true;
    plain.feet[1].phase = 0.35f;
    plain.feet[1].swing_from = plain.feet[1].drawn - Vec3{0.4f, 0.0f, 1.1f};
    plain.feet[1].swing_to = plain.feet[1].drawn + Vec3{0.9f, 0.3f, 1.6f};
    Mech given = plain;
    mech::solve_legs(plain, roof);
    mech::solve_legs(given, roof, mech::forward_axis(yaw));
    EXPECT_EQ(leg_digest(given), leg_digest(plain)) << yaw;
  }
}

// The legs are solved together, four lanes at a time: each comes out bit for bit as the knee and
// bone frames worked out one leg at a time, also for a foot at the hip, a foot straight ahead at
// the hip's height (the knee's pole along the leg), one far out of reach and every quadrant of yaw.
TEST(LegSolver, LegsSolvedTogetherMatchOneAtATime) {
  auto bits = [](const Transform& t) {
    std::array<std::uint32_t, 7> out{};
    for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(k)] = std::bit_cast<std::uint32_t>(t.rot[k]);
    for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(4 + k)] = std::bit_cast<std::uint32_t>(t.pos[k]);
    return out;
  };
  enum class Place { Under, AtHip, Ahead, Far, Behind };
  const Place places[] = {Place::Under, Place::AtHip, Place::Ahead, Place::Far, Place::Behind};
  int checked = 0;
  for (const float yaw : {0.0f, 0.9f, 2.1f, 3.1415927f, -2.6f, -1.2f}) {
    for (const Place left : places) {
      for (const Place right : places) {
        Mech m = test::standing(0.5f, -0.25f, yaw);
        m.legs_yaw = yaw;
        m.pose_standard();
        const float s = m.size;
        const Vec3 fwd{math::sin(yaw), 0.0f, math::cos(yaw)};
        const std::array<Place, 2> where = {left, right};
        std::array<Vec3, 2> hips{};
        for (std::size_t leg = 0; leg < 2; ++leg) {
          hips[leg] = apply(m.bones[0], Vec3{m.feet[leg].side * 1.18f * s, 0.0f, 0.0f});
          const Vec3 lift{0.0f, 0.62f * s, 0.0f};
          Vec3& drawn = m.feet[leg].drawn;
          switch (where[leg]) {
            case Place::Under: break;
            case Place::AtHip: drawn = hips[leg] - lift; break;
            case Place::Ahead: drawn = hips[leg] + fwd * 3.0f - lift; break;
            case Place::Far: drawn = hips[leg] + Vec3{9.0f, -8.0f, -4.0f}; break;
            case Place::Behind: drawn = hips[leg] - fwd * 2.0f + Vec3{0.0f, -3.5f, 0.0f}; break;
          }
          m.feet[leg].swinging = leg == 1;
        }
        mech::solve_legs(m, test::flat());
        for (std::size_t leg = 0; leg < 2; ++leg) {
          const std::size_t top = leg == 0 ? 8 : 11;
          const float len = 2.6f * s;
          const Vec3 ankle = m.feet[leg].drawn + Vec3{0.0f, 0.62f * s, 0.0f};
          const Vec3 knee = mech::solve_knee(hips[leg], ankle, len, len, fwd);
          const Vec3 end = knee + normalize_or(ankle - knee, Vec3{0.0f, -1.0f, 0.0f}) * len;
          EXPECT_EQ(bits(m.bones[top]), bits(mech::bone_frame(hips[leg], knee, fwd))) << yaw << " " << leg;
          EXPECT_EQ(bits(m.bones[top + 1]), bits(mech::bone_frame(knee, end, fwd))) << yaw << " " << leg;
          EXPECT_EQ(bits(m.bones[top + 2]), bits(Transform{m.bones[top + 2].rot, end})) << yaw << " " << leg;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 6 * 5 * 5 * 2);
}

}  // namespace
}  // namespace kor
