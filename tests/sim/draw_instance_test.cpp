/*
 * Checks which fields of a mesh key count for equality and hashing under the box, rounded box and
 * bird tags, and two worked draw ids.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "sim/draw_instance.h"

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
  EXPECT_EQ(box.hash(), same.hash());
  MeshKey rounded = box;
  rounded.tag = static_cast<std::uint8_t>(MeshTag::RoundedBox);
  MeshKey rounded2 = rounded;
  rounded2.d3 = 99;
  EXPECT_FALSE(rounded == rounded2);
  MeshKey wider = box;
  wider.d0 = 1001;
  EXPECT_FALSE(box == wider);

  MeshKey bird = MeshKey::of(MeshTag::Bird);
  MeshKey bird2 = bird;
  bird2.a = 3;
  bird2.d0 = 4;
  // Four keys go in and two stay: bird2 equals bird and same equals box, so the set drops both as
  // duplicates.
  std::unordered_set<MeshKey, MeshKeyHash> cache{bird, bird2, box, same};
  EXPECT_EQ(cache.size(), 2u);
}

TEST(DrawInstanceIds, Ranges) {
  EXPECT_EQ(draw_id::mech_part(101, 0), 101 * 97 + 1);
  EXPECT_EQ(draw_id::tether(3, 5), (3 * 131 + 5) + 1073741824);
}

}  // namespace
}  // namespace kor
