#include <gtest/gtest.h>

#include "sim/fixtures/city_world.h"
#include "sim/city/city.h"

namespace kor {
namespace {

City damageable_city() {
  City c = city::from_blocks({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3)}, {}, {}, {}, {});
  c.is_static = false;
  c.frames.push_back(frame::from_shape(c.shapes[0].min, c.shapes[0].max, 3));
  c.walls = walls::build(c.shapes);
  return c;
}

// Marks `open` cells of one facade panel as opened.
void open_cells(WallPanels& w, std::uint32_t panel, std::uint16_t open) {
  w.masks.push_back({});
  w.slot_panel.push_back(static_cast<std::int32_t>(panel));
  w.slot_open.push_back(open);
  w.panel_slot[panel] = static_cast<std::uint16_t>(w.masks.size() - 1);
}

TEST(CityDamage, BlastHitsOnlyAFacePoint) {
  struct Case {
    glm::vec3 p;
    bool hit;
  };
  const Case cases[] = {
      {{99.95f, 5.0f, 106.0f}, true},    // 0.05 m in front of the x-min face
      {{99.93f, 5.0f, 106.0f}, false},   // 0.07 m: outside the face tolerance
      {{106.0f, 11.6f, 106.0f}, false},  // on the roof
      {{113.6f, 5.0f, 106.0f}, true},
  };
  for (const Case& k : cases) {
    City c = damageable_city();
    const CityBlastResult r = city::blast(c, k.p, 1.5f, 1.0f, 7, true);
    EXPECT_EQ(r.hit, k.hit) << k.p.x << " " << k.p.y;
    if (r.hit) {
      EXPECT_EQ(r.building, 0u);
      EXPECT_GT(r.wall.open_area, 0.0f);
    }
  }
  City s = damageable_city();
  s.is_static = true;
  EXPECT_FALSE(city::blast(s, {99.95f, 5.0f, 106.0f}, 1.5f, 1.0f, 7, true).hit);
}

TEST(CityDamage, FacadeDamageWeakensColumnsOnTheWall) {
  struct Case {
    std::uint16_t open;  // cells opened beside the column
    float base;
    float weight;
  };
  const Case cases[] = {
      {0, 0.5f, 0.5f},    // undamaged facade: the base
      {5, 0.5f, 0.5f},    // below 0.03
      {64, 0.5f, 1.0f},   // 4 d capped at 1
      {32, 0.7f, 0.7f},   // the base is larger
      {32, 0.3f, 0.5f},   // 4 x 32/256
  };
  for (const Case& k : cases) {
    City c = damageable_city();
    open_cells(c.walls, walls::panel_index(c.walls, 0, 0, 1, 0), k.open);
    const frame::Frame& f = c.frames[0];
    const std::uint32_t node = f.node_index(0, 1, 0);
    EXPECT_FALSE(city::hit_frame(c, 0, {f.xs[0], 3.0f, f.zs[1]}, 1.0f, 0.1f, 0.0f, 1, k.base));
    EXPECT_FLOAT_EQ(c.frames[0].column_health[node], 1.0f - 0.1f * k.weight) << k.open << " " << k.base;
    // Without the flag the facade plays no part.
    City d = damageable_city();
    open_cells(d.walls, walls::panel_index(d.walls, 0, 0, 1, 0), k.open);
    city::hit_frame(d, 0, {f.xs[0], 3.0f, f.zs[1]}, 1.0f, 0.1f, 0.0f, 0, k.base);
    EXPECT_FLOAT_EQ(d.frames[0].column_health[node], 0.9f);
  }
}

TEST(CityDamage, DemolishKeepsWhatStands) {
  City c = damageable_city();
  const std::uint32_t rev = c.revision;
  EXPECT_FALSE(city::demolish(c, 0, 0.0f));  // an intact frame: nothing
  EXPECT_EQ(c.revision, rev);
  EXPECT_EQ(c.boxes.size(), 1u);

  // A slab of the top storey goes: the boxes become those of the standing slabs.
  const std::optional<frame::FrameBreak> brk = city::hit_frame(c, 0, {103.4f, 10.0f, 103.4f}, 1.0f, 0.0f, 5.0f, 0, 0.0f);
  ASSERT_TRUE(brk);
  EXPECT_EQ(brk->slabs, (std::vector<frame::Cell>{{0, 0, 2}}));
  EXPECT_EQ(c.revision, rev + 1);
  EXPECT_EQ(c.demolished, (std::vector<std::int32_t>{0}));
  const std::vector<frame::Box> standing = frame::boxes(c.frames[0]);
  ASSERT_EQ(c.boxes.size(), standing.size());
  for (std::size_t i = 0; i < standing.size(); ++i) {
    EXPECT_EQ(c.boxes[i].min, standing[i].min);
    EXPECT_EQ(c.boxes[i].max, standing[i].max);
    EXPECT_EQ(c.boxes[i].building, 0);
  }
  // A second change queues the building only once.
  ASSERT_TRUE(city::hit_frame(c, 0, {110.2f, 10.0f, 110.2f}, 1.0f, 0.0f, 5.0f, 0, 0.0f));
  EXPECT_EQ(c.demolished, (std::vector<std::int32_t>{0}));

  City s = damageable_city();
  s.is_static = true;
  EXPECT_FALSE(city::hit_frame(s, 0, {103.4f, 10.0f, 103.4f}, 1.0f, 9.0f, 9.0f, 0, 0.0f));
  EXPECT_EQ(s.frames[0], damageable_city().frames[0]);
}

}  // namespace
}  // namespace kor
