/*
 * Lays out wall panels for box-shaped buildings and checks how damage is stored in them. A panel
 * starts on slot 0, a shared dummy mask, and gets a 16 x 16 mask of its own when a crack or blast
 * first marks it. The lists of dirty slots, damaged panels and opened panels have to keep in step
 * with those masks. One test fills the slot pool to show what happens to panels that come too
 * late.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/city/city.h"

namespace kor {
namespace {

// 20 m along x, 10 m along z, two storeys: 6 columns on faces 2/3, 3 on faces 0/1, 3 rows.
BuildingShape slab_block(float x0 = 0.0f) {
  // The bottom is at 1.5 m but wall heights count from 2.0 m, so the roof at 9.4 m is 7.4 m up and
  // cuts the third row of 3.2 m panels short.
  return {{x0, 1.5f, 0.0f}, {x0 + 20.0f, 9.4f, 10.0f}, {1, 1, 1}, 0.0f, 2};
}

// Masks are stored row by row: u = 4, v = 5 reads byte 84. A panel with no slot of its own reads
// the dummy mask.
std::uint8_t cell(const WallPanels& w, std::uint32_t panel, int u, int v) {
  return w.masks[w.panel_slot[panel]][static_cast<std::size_t>(v * 16 + u)];
}

int open_cells(const WallMask& m) {
  // The limit falls between two bytes: 191 / 255 is 0.749 and stays shut, 192 / 255 is 0.753 and
  // counts as open.
  return static_cast<int>(std::count_if(m.begin(), m.end(), [](std::uint8_t v) { return v / 255.0f >= 0.75f; }));
}

TEST(Walls, LayoutAndIndexRoundTrip) {
  const std::vector<BuildingShape> shapes = {
      {{0, 1.5f, 0}, {1.6f, 9.4f, 3.3f}, {1, 1, 1}, 0.0f, 2},
      {{10, 1.5f, 0}, {15.2f, 12.6f, 5.2f}, {1, 1, 1}, 0.0f, 3},
      slab_block(30.0f),
  };
  const WallPanels w = walls::build(shapes);
  EXPECT_EQ(w.cols_x, (std::vector<std::uint16_t>{1, 2, 6}));
  EXPECT_EQ(w.cols_z, (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_EQ(w.rows, (std::vector<std::uint16_t>{3, 4, 3}));
  // Two faces each way times the rows: 2 x (1 + 1) x 3 = 12 panels, then 2 x (2 + 2) x 4 = 32
  // more, so the third building starts at 44.
  EXPECT_EQ(w.first_panel, (std::vector<std::uint32_t>{0, 12, 44}));
  ASSERT_EQ(w.panel_slot.size(), 44u + 54u);
  ASSERT_EQ(w.masks.size(), 1u);  // the dummy slot
  EXPECT_TRUE(w.refresh_all);
  std::uint32_t expect = 0;
  for (std::uint32_t b = 0; b < 3; ++b)
    for (std::uint8_t f = 0; f < 4; ++f) {
      const std::uint16_t cols = f < 2 ? w.cols_z[b] : w.cols_x[b];
      for (std::uint16_t r = 0; r < w.rows[b]; ++r)
        for (std::uint16_t c = 0; c < cols; ++c) {
          const std::uint32_t p = walls::panel_index(w, b, f, c, r);
          ASSERT_EQ(p, expect++);  // faces in order, rows of columns
          ASSERT_EQ(walls::panel_at(w, p), (PanelPlace{b, f, c, r}));
        }
    }
}

TEST(Walls, FaceOfAPoint) {
  const BuildingShape s = slab_block();
  EXPECT_EQ(walls::face_of(s, {10.0f, 5.0f, -0.05f}), 2);
  EXPECT_FALSE(walls::face_of(s, {10.0f, 5.0f, -0.06f}));
  EXPECT_EQ(walls::face_of(s, {10.0f, 5.0f, 10.01f}), 3);
  EXPECT_EQ(walls::face_of(s, {0.02f, 5.0f, 5.0f}), 0);
  EXPECT_EQ(walls::face_of(s, {19.99f, 5.0f, 5.0f}), 1);
  EXPECT_FALSE(walls::face_of(s, {10.0f, 9.39f, 0.0f}));  // the roof edge
  EXPECT_FALSE(walls::face_of(s, {10.0f, 1.5f, 0.0f}));   // not above the bottom
  EXPECT_FALSE(walls::face_of(s, {10.0f, 5.0f, 5.0f}));   // inside
}

TEST(Walls, BreakCracksButNeverOpens) {
  const std::vector<BuildingShape> shapes = {slab_block()};
  WallPanels w = walls::build(shapes);
  // Panels are 20 / 6 = 3.33 m wide and 3.2 m high, so 1 m along is cell 4 (4.8 cut down) and 1 m
  // up is cell 5.
  walls::break_panel(w, 0, shapes[0], 2, 1.0f, 1.0f, 1.0f);
  const std::uint32_t p = walls::panel_index(w, 0, 2, 0, 0);
  ASSERT_EQ(w.panel_slot[p], 1);
  // 176 / 255 is 0.69, under the 0.75 that opens a cell, so even a break of strength 1 leaves the
  // wall shut. The four side neighbours take a fainter 56.
  EXPECT_EQ(cell(w, p, 4, 5), 176);
  EXPECT_EQ(cell(w, p, 3, 5), 56);
  EXPECT_EQ(cell(w, p, 5, 5), 56);
  EXPECT_EQ(cell(w, p, 4, 4), 56);
  EXPECT_EQ(cell(w, p, 4, 6), 56);
  EXPECT_EQ(cell(w, p, 5, 6), 0);
  EXPECT_FALSE(walls::passes(w, 0, shapes[0], {1.0f, 3.0f, 0.0f}));
  EXPECT_EQ(w.dirty_slots, (std::vector<std::uint16_t>{1}));
  EXPECT_EQ(w.damaged_panels, (std::vector<std::int32_t>{static_cast<std::int32_t>(p)}));
  walls::break_panel(w, 0, shapes[0], 2, 1.0f, 1.0f, 0.5f);  // weaker: nothing changes
  EXPECT_EQ(cell(w, p, 4, 5), 176);
  EXPECT_EQ(w.dirty_slots.size(), 1u);
  // Outside the face or above the roof line: nothing at all.
  for (auto [along, up] : {std::pair{-0.1f, 1.0f}, {20.0f, 1.0f}, {1.0f, -0.1f}, {1.0f, 7.4f}})
    walls::break_panel(w, 0, shapes[0], 2, along, up, 1.0f);
  // The dummy and the one cracked panel: a point past the edge must not use up a slot. The far
  // ends are exclusive, so 20.0 along and 7.4 up are already outside.
  EXPECT_EQ(w.masks.size(), 2u);
}

TEST(Walls, StrongLinearBlastOpensItsInnerHalf) {
  const std::vector<BuildingShape> shapes = {slab_block()};
  WallPanels w = walls::build(shapes);
  const glm::vec3 p{10.0f, 5.2f, 0.0f};
  const float e = 3.0f;
  const WallBlastResult r = walls::blast_face(w, 0, shapes[0], p, e, 2.0f, 77u, true);
  ASSERT_TRUE(r.hit);
  EXPECT_EQ(r.normal, glm::vec3(0, 0, -1));
  EXPECT_GT(r.opened, 100u);
  EXPECT_NEAR(r.centre.x, p.x, 0.3f);
  EXPECT_NEAR(r.centre.y, p.y, 0.3f);
  EXPECT_EQ(r.centre.z, 0.0f);
  const float pw = 20.0f / 6.0f;
  int inner = 0;
  std::uint32_t opened = 0;
  for (std::uint16_t row = 0; row < 3; ++row)
    for (std::uint16_t col = 0; col < 6; ++col) {
      const std::uint32_t panel = walls::panel_index(w, 0, 2, col, row);
      if (w.panel_slot[panel] == 0) continue;
      opened += w.slot_open[w.panel_slot[panel]];
      for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u) {
          const float along = ((static_cast<float>(u) + 0.5f) / 16.0f + col) * pw;
          const float h = (static_cast<float>(v) + 0.5f) / 16.0f * 3.2f + 3.2f * row;
          // Squared distance from the blast over the squared radius. The blast at 5.2 m is 3.2 m
          // above the wall base, on the seam between two rows, so the inner half (q under 0.25,
          // within 1.5 m) takes in the lintel of one row and the sill of the next.
          const float q = ((along - p.x) * (along - p.x) + (h - 3.2f) * (h - 3.2f)) / (e * e);
          const std::uint8_t got = cell(w, panel, u, v);
          if (q >= 1.0f) {
            ASSERT_EQ(got, 0);
          } else if (q < 0.25f) {
            ++inner;
            if (v == 0 || v == 15)
              ASSERT_EQ(got, 181) << "sill and lintel stay";
            else
              ASSERT_GE(got / 255.0f, 0.75f);
          }
        }
    }
  EXPECT_GT(inner, 100);
  EXPECT_EQ(opened, r.opened);
  EXPECT_EQ(w.opened_count, w.opened_panels.size());
  EXPECT_TRUE(walls::passes(w, 0, shapes[0], {10.0f, 5.0f, 0.0f}));
}

TEST(Walls, OpenCellsAreCountedOnce) {
  const std::vector<BuildingShape> shapes = {slab_block()};
  WallPanels w = walls::build(shapes);
  for (std::uint32_t k = 0; k < 40; ++k) {
    const glm::vec3 p{4.0f + 0.3f * static_cast<float>(k), 4.0f + 0.07f * static_cast<float>(k), 0.0f};
    walls::blast_face(w, 0, shapes[0], p, 2.5f, 0.23f, k, false);
  }
  ASSERT_GT(w.masks.size(), 1u);
  // The blasts move 0.3 m at a time with a radius of 2.5 m, so they strike the same cells
  // repeatedly. A cell already open must not be counted again, or the running count would pass a
  // fresh count of the mask.
  for (std::size_t s = 1; s < w.masks.size(); ++s) EXPECT_EQ(w.slot_open[s], open_cells(w.masks[s])) << s;
  // Each panel enters the opened list once.
  std::vector<std::uint32_t> panels = w.opened_panels;
  std::sort(panels.begin(), panels.end());
  EXPECT_EQ(std::adjacent_find(panels.begin(), panels.end()), panels.end());
  EXPECT_EQ(w.opened_count, panels.size());
}

TEST(Walls, SlotPoolAndRefresh) {
  std::vector<BuildingShape> shapes;
  for (int i = 0; i < 80; ++i) shapes.push_back(slab_block(30.0f * static_cast<float>(i)));
  WallPanels w = walls::build(shapes);
  city::invalidate_meshes(w);
  EXPECT_TRUE(w.dirty_slots.empty());
  EXPECT_TRUE(w.damaged_panels.empty());
  // 80 buildings of 54 panels: crack every panel; the pool of 4,096 fills first.
  for (std::uint32_t b = 0; b < 80; ++b)
    for (std::uint8_t f = 0; f < 4; ++f)
      for (float up : {1.0f, 4.0f, 7.0f})
        for (float along = 0.5f; along < (f < 2 ? 10.0f : 20.0f); along += 3.3f)
          walls::break_panel(w, b, shapes[b], f, along, up, 0.3f);
  EXPECT_EQ(w.masks.size(), walls::kMaxSlots);
  // The last panel of the town, index 80 x 54 - 1 = 4,319. With slot 0 set aside 4,095 panels fit,
  // so the pool runs out in building 75 and this panel gets no slot.
  const std::uint32_t last = walls::panel_index(w, 79, 3, 5, 2);
  EXPECT_EQ(w.panel_slot[last], 0);
  const WallBlastResult r = walls::blast_face(w, 79, shapes[79], {30 * 79 + 18.0f, 8.0f, 10.0f}, 1.0f, 2.0f, 1, true);
  EXPECT_TRUE(r.hit);
  EXPECT_EQ(w.panel_slot[last], 0);  // dropped: no room
  walls::break_panel(w, 0, shapes[0], 2, 0.5f, 1.0f, 0.6f);  // a panel with a slot still deepens
  // 0.6 x 255 = 153 replaces the weaker crack that the fill left at 0.3.
  EXPECT_EQ(cell(w, walls::panel_index(w, 0, 2, 0, 0), 2, 5), 153);
  w.dirty_slots.clear();
  w.refresh_all = false;
  city::invalidate_meshes(w);
  EXPECT_TRUE(w.refresh_all);
  ASSERT_EQ(w.dirty_slots.size(), walls::kMaxSlots - 1);
  EXPECT_EQ(w.dirty_slots.front(), 1);
  EXPECT_EQ(w.dirty_slots.back(), walls::kMaxSlots - 1);
  EXPECT_TRUE(std::is_sorted(w.damaged_panels.begin(), w.damaged_panels.end()));
  EXPECT_EQ(w.damaged_panels.size(), walls::kMaxSlots - 1);
}

TEST(Walls, DamageBesideAFrameMember) {
  const std::vector<BuildingShape> shapes = {slab_block()};
  WallPanels w = walls::build(shapes);
  const std::uint32_t panel = walls::panel_index(w, 0, 2, 3, 1);
  // Reaches from 10.6 to 12.6 m along and 4 to 6 m up, which lies inside column 3 (10.0 to 13.33
  // m) of row 1, so a single panel is opened.
  walls::blast_face(w, 0, shapes[0], {11.6f, 7.0f, 0.0f}, 1.0f, 2.0f, 3, true);
  const float d = static_cast<float>(w.slot_open[w.panel_slot[panel]]) / 256.0f;
  ASSERT_GT(d, 0.0f);
  // Member 2 stands at the 13.33 m seam. Column 4 on its other side is untouched and does not
  // water down the damage of column 3.
  EXPECT_EQ(walls::panel_damage(w, 0, 2, 2, 1, 6), d);  // columns 3 and 4 beside member 2
  EXPECT_EQ(walls::panel_damage(w, 0, 2, 1, 1, 6), 0.0f);
  EXPECT_EQ(walls::panel_damage(w, 0, 2, 3, 1, 6), 0.0f);
  EXPECT_EQ(walls::panel_damage(w, 0, 2, 2, 0, 6), 0.0f);
}

}  // namespace
}  // namespace kor
