/*
 * Checks the records handed to the renderer: when two mesh keys count as equal, what a fresh
 * record holds, which id ranges the sources of instances use, and how poses are blended between
 * ticks. Ids tie the last two together, because a remembered pose is matched to a current record
 * by id alone. Id 0 marks a record that is never matched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>
#include <vector>

#include "sim/draw/draw_instance.h"

namespace kor {
namespace {

TEST(MeshKey, FieldsOutsideTheTagDoNotCount) {
  MeshKey box = MeshKey::of(MeshTag::Box);
  box.d0 = 1000;
  box.d1 = 2000;
  box.d2 = 500;
  MeshKey same = box;
  same.a = 7;
  same.d3 = 99;  // boxes ignore the rounding
  EXPECT_EQ(box, same);
  // Equal keys must hash alike, or the cache below would hold the same mesh twice.
  EXPECT_EQ(box.hash(), same.hash());
  MeshKey rounded = box;
  rounded.tag = static_cast<std::uint8_t>(MeshTag::RoundedBox);
  MeshKey rounded2 = rounded;
  rounded2.d3 = 99;
  EXPECT_FALSE(rounded == rounded2);
  MeshKey wider = box;
  wider.d0 = 1001;
  EXPECT_FALSE(box == wider);

  // A bird has no parameters, so a and d0 are ignored. The set then keeps one bird and one box.
  MeshKey bird = MeshKey::of(MeshTag::Bird);
  MeshKey bird2 = bird;
  bird2.a = 3;
  bird2.d0 = 4;
  std::unordered_set<MeshKey, MeshKeyHash> cache{bird, bird2, box, same};
  EXPECT_EQ(cache.size(), 2u);
}

// Fresh records go after what the list holds: no turn, at the origin, unit scale, white, the
// rest zero.
TEST(DefaultTransforms, AppendsFreshRecords) {
  // Zero must append nothing and leave the record already in the list as it was.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    std::vector<DrawInstance> out(1);
    out[0].id = 7;
    out[0].pos[1] = 2.0f;
    default_transforms(n, out);
    ASSERT_EQ(out.size(), n + 1) << n;
    EXPECT_EQ(out[0].id, 7);
    EXPECT_EQ(out[0].pos[1], 2.0f);
    for (std::size_t k = 1; k <= n; ++k) {
      const DrawInstance& d = out[k];
      // Copied into vectors because C arrays would be compared by address.
      EXPECT_EQ(std::vector<float>(d.rot, d.rot + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f})) << n;
      EXPECT_EQ(std::vector<float>(d.pos, d.pos + 3), (std::vector<float>{0.0f, 0.0f, 0.0f})) << n;
      EXPECT_EQ(std::vector<float>(d.scale, d.scale + 3), (std::vector<float>{1.0f, 1.0f, 1.0f})) << n;
      EXPECT_EQ(std::vector<float>(d.color, d.color + 3), (std::vector<float>{1.0f, 1.0f, 1.0f})) << n;
      EXPECT_EQ(std::vector<float>(d.extra, d.extra + 4), std::vector<float>(4, 0.0f)) << n;
      EXPECT_EQ(std::vector<float>(d.place, d.place + 4), std::vector<float>(4, 0.0f)) << n;
      EXPECT_EQ(d.id, 0);
      EXPECT_EQ(d.material, 0);
      EXPECT_EQ(d.mesh, MeshKey{});
    }
  }
}

TEST(DrawInstanceIds, Ranges) {
  EXPECT_EQ(draw_id::mech_part(101, 0), 101 * 97 + 1);
  EXPECT_EQ(draw_id::tether(3, 5), (3 * 131 + 5) + 1073741824);
  // A wreck piece never takes a mech part's id.
  EXPECT_EQ(draw_id::mech_part(1, 30), 128);
  EXPECT_EQ(draw_id::wreck_piece(1, 0), 100000128);
  // Pieces are 64 ids apart, and index 65 comes round to 1: 3 x 64 + 1.
  EXPECT_EQ(draw_id::collapse_piece(3, 65), 200000000 + 192 + 1);
  EXPECT_EQ(draw_id::ice_piece(2), 2080374786);
  // 2080374784 + 100000000 is beyond the largest signed 32-bit value, so the id turns negative.
  EXPECT_EQ(draw_id::ice_piece(100000000), static_cast<std::int32_t>(2180374784u));  // wraps
}

// A turn about y as a quaternion in x, y, z, w order, hence the half angles.
DrawInstance at(std::int32_t id, float x, float yaw) {
  DrawInstance d;
  d.id = id;
  d.pos[0] = x;
  d.rot[1] = std::sin(yaw / 2.0f);
  d.rot[3] = std::cos(yaw / 2.0f);
  return d;
}

TEST(DrawInstanceBlend, RotationTakesTheShortWay) {
  const DrawInstance a = at(1, 0.0f, 0.0f), b = at(1, 0.0f, 1.5707964f);
  float out[4];
  blend_rotation(a.rot, b.rot, 0.5f, out);
  // Halfway through a quarter turn is an eighth, whose half angle is 0.3927.
  EXPECT_NEAR(out[1], std::sin(0.3926991f), 1e-6f);
  EXPECT_NEAR(out[3], std::cos(0.3926991f), 1e-6f);
  // The same turn written with the opposite sign gives the same blend.
  const float flipped[4] = {-b.rot[0], -b.rot[1], -b.rot[2], -b.rot[3]};
  float out2[4];
  blend_rotation(a.rot, flipped, 0.5f, out2);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], out2[i]);
  // All but equal: a normalised linear blend, still unit length.
  const DrawInstance c = at(1, 0.0f, 0.0002f);
  blend_rotation(a.rot, c.rot, 0.25f, out);
  // A quarter of 0.0002 is 0.00005, and the quaternion holds half of that. A spherical blend would
  // divide by a sine close to zero here.
  EXPECT_NEAR(out[1], std::sin(0.000025f), 1e-7f);
  EXPECT_NEAR(out[1] * out[1] + out[3] * out[3], 1.0f, 1e-6f);
  blend_rotation(a.rot, b.rot, 1.0f, out);
  EXPECT_NEAR(out[1], b.rot[1], 1e-6f);
}

TEST(DrawInstanceBlend, OnlyRememberedNonzeroIds) {
  InstancePoses poses;
  // Id 7 appears twice on purpose. Blending from the second record would give 50 + (10 - 50) x
  // 0.25 = 40 instead of 2.5.
  const std::vector<DrawInstance> before = {at(0, 0.0f, 0.0f), at(7, 0.0f, 0.0f), at(7, 50.0f, 0.0f),
                                            at(9, 0.0f, 0.0f)};
  poses.remember(before);
  std::vector<DrawInstance> now = {at(0, 10.0f, 1.0f), at(7, 10.0f, 1.0f), at(8, 10.0f, 1.0f),
                                   at(9, 10.0f, 0.0f)};
  poses.blend(now, 0.25f);
  EXPECT_EQ(now[0].pos[0], 10.0f);  // id 0 is never blended
  EXPECT_EQ(now[0].rot[1], at(0, 0.0f, 1.0f).rot[1]);
  EXPECT_FLOAT_EQ(now[1].pos[0], 2.5f);  // the first record of id 7
  // A quarter of a turn of 1 is 0.25, stored as its half angle.
  EXPECT_NEAR(now[1].rot[1], std::sin(0.125f), 1e-6f);
  EXPECT_EQ(now[2].pos[0], 10.0f);  // not seen before
  EXPECT_FLOAT_EQ(now[3].pos[0], 2.5f);
  EXPECT_EQ(now[3].rot[3], 1.0f);
}

}  // namespace
}  // namespace kor
