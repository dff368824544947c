#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

std::uint8_t trample(const Terrain& t, int i, int j) {
  return t.marks[(static_cast<std::size_t>(j) * 512 + i) * 2];
}
std::uint8_t burn(const Terrain& t, int i, int j) {
  return t.marks[(static_cast<std::size_t>(j) * 512 + i) * 2 + 1];
}
std::uint8_t floor_at(const Terrain& t, int i, int j) {
  return t.burn_floor[static_cast<std::size_t>(j) * 512 + i];
}

TEST(Marks, StampKeepsTheStrongerMark) {
  Terrain t = Terrain::make(Map::Valley);
  t.marks_dirty = false;
  terrain::stamp_mark(t, 0.0f, 0.0f, 0.5f, 200);  // x = 0 is mark cell 256 exactly
  EXPECT_EQ(trample(t, 256, 256), 200);
  EXPECT_EQ(trample(t, 257, 256), 0);
  EXPECT_EQ(trample(t, 256, 255), 0);
  EXPECT_TRUE(t.marks_dirty);
  terrain::stamp_mark(t, 0.0f, 0.0f, 3.0f, 100);
  EXPECT_EQ(trample(t, 256, 256), 200);
  EXPECT_EQ(trample(t, 257, 256),
            static_cast<std::uint8_t>(
                (1.0f - (1.0f / (3.0f * 0.984615386f)) * (1.0f / (3.0f * 0.984615386f))) * 100.0f));
  // Off the map: nothing drawn, the flag still set.
  t.marks_dirty = false;
  terrain::stamp_mark(t, 900.0f, 0.0f, 3.0f, 255);
  EXPECT_TRUE(t.marks_dirty);
}

TEST(Marks, ScorchAndItsFade) {
  Terrain t = Terrain::make(Map::Valley);
  // Mark cell 300's centre.
  const float x = 300.5f / 0.984615386f - 260.0f;
  t.scorch(x, x, 1.0f);
  EXPECT_EQ(burn(t, 300, 300), 254);
  EXPECT_EQ(floor_at(t, 300, 300), 209);
  EXPECT_EQ(burn(t, 300 + 45, 300), 0);  // 40 m reach is 39.4 cells
  EXPECT_GT(burn(t, 300 + 38, 300), 0);
  EXPECT_EQ(floor_at(t, 300 + 38, 300), 0);  // a weak burn leaves no floor

  t.marks_dirty = false;
  terrain::fade_marks(t, 0.4f);
  terrain::fade_marks(t, 0.4f);
  EXPECT_EQ(burn(t, 300, 300), 254);
  EXPECT_FALSE(t.marks_dirty);
  terrain::fade_marks(t, 0.4f);
  EXPECT_EQ(burn(t, 300, 300), 252);
  EXPECT_EQ(t.mark_clock, 0.0f);
  EXPECT_TRUE(t.marks_dirty);
  for (int n = 0; n < 200; ++n) terrain::fade_marks(t, 1.0f);
  EXPECT_EQ(burn(t, 300, 300), 209);  // relaxed onto its floor, never below
  EXPECT_EQ(burn(t, 300 + 38, 300), 0);
}

TEST(Marks, ScorchStrengthFloorAndTrampleFade) {
  Terrain weak = Terrain::make(Map::Valley);
  weak.scorch(10.0f, -20.0f, 0.0f);
  Terrain floor = Terrain::make(Map::Valley);
  floor.scorch(10.0f, -20.0f, 0.05f);
  EXPECT_EQ(weak.marks, floor.marks);
  EXPECT_EQ(weak.burn_floor, floor.burn_floor);

  Terrain t = Terrain::make(Map::Valley);
  terrain::stamp_mark(t, 0.0f, 0.0f, 0.5f, 255);
  for (int n = 0; n < 84; ++n) terrain::fade_marks(t, 1.0f);
  EXPECT_EQ(trample(t, 256, 256), 3);
  terrain::fade_marks(t, 1.0f);
  EXPECT_EQ(trample(t, 256, 256), 0);
  t.marks_dirty = false;
  terrain::fade_marks(t, 1.0f);
  EXPECT_FALSE(t.marks_dirty);  // nothing left to fade
}

// Every cell fades by the rule one at a time: trample down 3, burn down a twentieth of its height
// over the floor (at least 1) but not below it; burns at or below their floor stay. Cells of every
// value over many fades, and a map with one live cell among still ones sets the flag.
TEST(Marks, FadeOfEveryCellFollowsTheRule) {
  Terrain t = Terrain::make(Map::Valley);
  Pcg32 rng = Pcg32::from_seed(9);
  for (std::size_t c = 0; c < terrain::kMarkCells; ++c) {
    t.marks[c * 2] = static_cast<std::uint8_t>(rng.next_u32());
    t.marks[c * 2 + 1] = static_cast<std::uint8_t>(rng.next_u32());
    t.burn_floor[c] = static_cast<std::uint8_t>(c % 7 == 0 ? 0 : rng.next_u32() % 256);
  }
  for (int n = 0; n < 12; ++n) {
    std::vector<std::uint8_t> want = t.marks;
    for (std::size_t c = 0; c < terrain::kMarkCells; ++c) {
      want[c * 2] = static_cast<std::uint8_t>(std::max(want[c * 2] - 3, 0));
      const int b = want[c * 2 + 1], f = t.burn_floor[c];
      if (b > f) want[c * 2 + 1] = static_cast<std::uint8_t>(std::max(b - std::max((b - f) / 20, 1), f));
    }
    t.marks_dirty = false;
    terrain::fade_marks(t, 1.0f);
    ASSERT_EQ(t.marks, want) << n;
    EXPECT_TRUE(t.marks_dirty);
  }
  std::fill(t.marks.begin(), t.marks.end(), std::uint8_t{0});
  t.marks[2 * 262143 + 1] = 1;  // the last cell's burn, over a floor of 0
  t.burn_floor[262143] = 0;
  t.marks_dirty = false;
  terrain::fade_marks(t, 1.0f);
  EXPECT_TRUE(t.marks_dirty);
  EXPECT_EQ(t.marks[2 * 262143 + 1], 0);
  t.marks_dirty = false;
  terrain::fade_marks(t, 1.0f);
  EXPECT_FALSE(t.marks_dirty);
}

}  // namespace
}  // namespace kor
