/*
 * Checks the bytes that warm_marks and gouge_marks write for a list of marks and a focus point.
 * Both tables consist of slots for the nearest marks, a grid of eight-byte cells that list slot
 * numbers, and a header with the grid's corner and cell size. The tests build marks, call the
 * writer and read the result back through f32_at and cell. Slot numbers start at 1, since 0 ends a
 * cell's list, so number n stands for slot n - 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/fx/fx.h"

namespace kor::fx {
namespace {

using glm::vec3;

template <std::size_t N>
float f32_at(const std::array<std::uint8_t, N>& t, std::size_t offset) {
  float v;
  // Copying the bytes avoids the aliasing and alignment trouble of a float pointer into a byte
  // array. The caller keeps offset + 4 within the table.
  std::memcpy(&v, &t[offset], sizeof v);
  return v;
}

// The numbers listed in one cell, up to the first 0.
template <std::size_t N>
std::vector<int> cell(const std::array<std::uint8_t, N>& t, std::size_t base, std::size_t index) {
  std::vector<int> out;
  // A full cell has no closing 0, so the limit of eight has to stop the loop before the next cell.
  for (std::size_t i = 0; i < 8 && t[base + index * 8 + i] != 0; ++i)
    out.push_back(t[base + index * 8 + i]);
  return out;
}

// 16 x 16 cells of 8 bytes end at 2048 and 64 slots of 16 bytes at 3072. The gouge table puts its
// slots first: 96 of 32 bytes, then 24 x 24 cells.
constexpr std::size_t kWarmSlots = 2048, kWarmHeader = 3072;
constexpr std::size_t kGougeCells = 3072, kGougeHeader = 7680;

WarmMark mark(vec3 p, float r, float s) { return WarmMark{p, r, s, 1.0f, 0.0f}; }

TEST(WarmTable, EmptyKeepsTheCorner) {
  static_assert(sizeof(WarmTable) == 3088 && sizeof(GougeTable) == 7696);
  WarmTable t;
  t.fill(0xff);
  warm_marks(t, {}, vec3(13.0f, 5.0f, -20.0f));
  EXPECT_TRUE(std::all_of(t.begin(), t.begin() + kWarmHeader, [](auto b) { return b == 0; }));
  EXPECT_EQ(f32_at(t, kWarmHeader), -48.0f);       // round(1.625) x 8 - 64
  EXPECT_EQ(f32_at(t, kWarmHeader + 4), -88.0f);   // round(-2.5) = -3, away from zero
  EXPECT_EQ(f32_at(t, kWarmHeader + 8), 8.0f);
  EXPECT_EQ(f32_at(t, kWarmHeader + 12), 0.0f);
}

TEST(WarmTable, SlotsPackRadiusAndStrength) {
  const std::vector<WarmMark> marks = {
      mark(vec3(10.0f, 1.0f, 10.0f), 0.001f, 1.0f),
      mark(vec3(0.0f), 100.0f, -0.5f),
  };
  WarmTable t;
  warm_marks(t, marks, vec3(0.0f));
  // The big mark reaches the focus, so it comes first.
  EXPECT_EQ(f32_at(t, kWarmSlots + 12), 4000.0f);
  EXPECT_EQ(f32_at(t, kWarmSlots + 16), 10.0f);
  EXPECT_EQ(f32_at(t, kWarmSlots + 20), 1.0f);
  // The whole part carries the radius and the fraction the strength. Full strength is held to
  // 0.999 so that it cannot carry into the radius, a tiny radius still gives 1, and the negative
  // strength above adds nothing to 4000.
  EXPECT_FLOAT_EQ(f32_at(t, kWarmSlots + 28), 1.999f);
  // Binned with its full radius: every cell.
  for (std::size_t c = 0; c < 256; ++c) ASSERT_EQ(t[c * 8], 1) << c;
  EXPECT_EQ(cell(t, 0, 9 * 16 + 9), (std::vector<int>{1, 2}));
  EXPECT_EQ(cell(t, 0, 9 * 16 + 10), (std::vector<int>{1}));
}

TEST(WarmTable, EdgesAndFullCells) {
  std::vector<WarmMark> marks = {
      mark(vec3(500.0f, 0.0f, 0.0f), 1.0f, 0.5f),   // outside the grid
      mark(vec3(-64.0f, 0.0f, 0.0f), 2.0f, 0.5f),   // across the west edge
  };
  // Nine marks over the cell (8, 8), listed farthest first.
  for (int i = 9; i >= 1; --i) marks.push_back(mark(vec3(4.0f, static_cast<float>(i), 4.0f), 1.0f, 0.5f));
  WarmTable t;
  warm_marks(t, marks, vec3(0.0f));
  // Nearest first: the nine (keys 32 + i^2 - 1), then the edge mark, then the far one.
  EXPECT_EQ(f32_at(t, kWarmSlots + 4), 1.0f);
  // Nine marks want this cell but it holds eight; the farthest is left out, though it keeps its
  // slot.
  EXPECT_EQ(cell(t, 0, 8 * 16 + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(f32_at(t, kWarmSlots + 9 * 16), -64.0f);
  // Across z the edge mark spans -2 to 2, so it touches row 7 (62 / 8 = 7.75) and row 8 (66 / 8 =
  // 8.25).
  EXPECT_EQ(cell(t, 0, 7 * 16 + 0), (std::vector<int>{10}));
  EXPECT_EQ(cell(t, 0, 8 * 16 + 0), (std::vector<int>{10}));
  EXPECT_EQ(cell(t, 0, 9 * 16 + 0), (std::vector<int>{}));
  EXPECT_EQ(cell(t, 0, 8 * 16 + 1), (std::vector<int>{}));
  EXPECT_EQ(f32_at(t, kWarmSlots + 10 * 16), 500.0f);
  for (std::size_t c = 0; c < 256; ++c)
    for (int n : cell(t, 0, c)) ASSERT_NE(n, 11);
}

TEST(WarmTable, OnlyTheNearest64) {
  // Seventy small marks, one per cell, listed far to near.
  std::vector<WarmMark> marks;
  for (int i = 69; i >= 0; --i)
    marks.push_back(mark(vec3(-60.0f + 8.0f * static_cast<float>(i % 16), 0.0f,
                              -60.0f + 8.0f * static_cast<float>(i / 16)),
                         0.5f, 0.5f));
  WarmTable t;
  warm_marks(t, marks, vec3(0.0f));
  EXPECT_NE(f32_at(t, kWarmSlots + 63 * 16 + 12), 0.0f);
  int listed = 0, most = 0;
  for (std::size_t c = 0; c < 256; ++c) {
    const std::vector<int> numbers = cell(t, 0, c);
    listed += static_cast<int>(numbers.size());
    for (int n : numbers) most = std::max(most, n);
  }
  EXPECT_EQ(listed, 64);
  EXPECT_EQ(most, 64);
}

GougePiece piece(float ax, float az, std::uint32_t serial) {
  GougePiece g;
  g.ax = g.bx = ax;
  g.az = g.bz = az;
  g.serial = serial;
  g.width_a = g.width_b = 0.2f;
  g.time_torn = static_cast<float>(serial);
  return g;
}

TEST(GougeTable, NearestNinetySixNewestFirst) {
  std::vector<GougePiece> pieces;
  // 37 and 200 share no factor, so the serials are a shuffle of 1 to 200 without repeats (i = 1
  // gives 38, i = 2 gives 75), and order by distance differs from order by age.
  for (std::uint32_t i = 0; i < 200; ++i) pieces.push_back(piece(static_cast<float>(i), 0.0f, (i * 37) % 200 + 1));
  GougeTable t;
  gouge_marks(t, pieces, vec3(0.0f));
  EXPECT_EQ(f32_at(t, kGougeHeader + 12), 96.0f);
  EXPECT_EQ(f32_at(t, kGougeHeader), -48.0f);
  EXPECT_EQ(f32_at(t, kGougeHeader + 8), 4.0f);
  float last = 1e9f;
  for (std::size_t n = 0; n < 96; ++n) {
    const float ax = f32_at(t, n * 32);
    ASSERT_LT(ax, 96.0f);  // one of the 96 nearest
    const float serial = f32_at(t, n * 32 + 24);
    ASSERT_LT(serial, last);
    last = serial;
  }

  // Equal distances: the newer ones are kept.
  pieces.clear();
  for (std::uint32_t s = 1; s <= 97; ++s) pieces.push_back(piece(5.0f, 5.0f, s));
  gouge_marks(t, pieces, vec3(0.0f));
  EXPECT_EQ(f32_at(t, 24), 97.0f);
  EXPECT_EQ(f32_at(t, 95 * 32 + 24), 2.0f);
}

TEST(GougeTable, SlotAndReach) {
  GougePiece g = piece(0.0f, 0.0f, 1);
  g.bx = 4.0f;
  g.width_a = 1.0f;
  g.width_b = 2.0f;
  g.depth = 1.5f;
  g.kind = 2;
  GougeTable t;
  gouge_marks(t, std::span(&g, 1), vec3(1.0f, 0.0f, 1.0f));
  EXPECT_EQ(f32_at(t, 8), 4.0f);
  EXPECT_EQ(f32_at(t, 16), 0.5f);
  EXPECT_EQ(f32_at(t, 20), 1.0f);
  // Kind 2 is the whole part; the depth of 1.5, held to 0.99, is the fraction.
  EXPECT_FLOAT_EQ(f32_at(t, 28), 2.99f);
  EXPECT_EQ(f32_at(t, kGougeHeader + 12), 1.0f);
  // Reach 2 x 1.35 + 0.3 = 3 m around the segment: x -3..7, z -3..3.
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 24; ++col) {
      // With the corner at -48, x from -3 to 7 gives 45 / 4 = 11.25 to 55 / 4 = 13.75, so columns
      // 11 to 13; z gives rows 11 and 12.
      const bool in = row >= 11 && row <= 12 && col >= 11 && col <= 13;
      ASSERT_EQ(t[kGougeCells + static_cast<std::size_t>(row * 24 + col) * 8], in ? 1 : 0)
          << row << " " << col;
    }
  }

  // The table still holds the piece from above, so an empty list has to wipe its slot as well as
  // the count.
  gouge_marks(t, {}, vec3(-2.0f, 0.0f, 2.0f));
  EXPECT_EQ(f32_at(t, kGougeHeader), -52.0f);  // round(-0.5) = -1, away from zero
  EXPECT_EQ(f32_at(t, kGougeHeader + 4), -44.0f);
  EXPECT_EQ(f32_at(t, kGougeHeader + 12), 0.0f);
  EXPECT_EQ(f32_at(t, 28), 0.0f);
}

}  // namespace
}  // namespace kor::fx
