#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/fixtures/scatter_fixtures.h"
#include "sim/weather/air.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"

namespace kor {
namespace {

Trees stand(std::initializer_list<float> heights) {
  Trees t;
  t.grid.resize(Trees::kGridCells);
  float x = 0.0f;
  for (const float h : heights) {
    TreeRecord r;
    r.x = x;
    r.z = 5.0f;
    r.y = 1.0f;
    r.height = h;
    r.girth = 0.9f * h;
    r.yaw = 0.7f;
    r.kind = 3;
    r.variant = 2;
    t.trees.push_back(r);
    x += 10.0f;
  }
  const std::size_t n = t.trees.size();
  t.shake_prev.assign(n, {0.0f, 0.0f});
  t.sway.assign(n, {0.0f, 0.0f, 0.0f, 0.0f});
  t.sway_prev = t.sway;
  t.sway_state = t.sway;
  return t;
}

air::Air wind(float x, float z) {
  air::Air a = air::Air::create({0.0f, 0.0f});
  a.base_wind = {x, z};
  return a;
}

TEST(TreeSway, SpringInTheWind) {
  // Still air and still trees stay exactly still.
  Trees calm = stand({12.0f, 3.0f});
  for (int i = 0; i < 120; ++i) trees::sway(calm, kDt, wind(0.0f, 0.0f));
  for (const auto& s : calm.sway) EXPECT_EQ(s, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));

  // Pulled aside in still air: w^2 of a 3 m tree is four times that of a 12 m one,
  // w = 2.8274333 at 12 m. The 3 m tree is held at 0.12 of its height, its speed kept.
  Trees bent = stand({12.0f, 3.0f});
  bent.sway_state[0] = {0.5f, 0.0f, 0.0f, 0.0f};
  bent.sway_state[1] = {0.5f, 0.0f, 0.0f, 0.0f};
  trees::sway(bent, kDt, wind(0.0f, 0.0f));
  const float w = 2.8274333f;
  const float v12 = -(w * w * 0.5f) * kDt;
  EXPECT_FLOAT_EQ(bent.sway_state[0][2], v12);
  EXPECT_FLOAT_EQ(bent.sway_state[0][0], 0.5f + v12 * kDt);
  EXPECT_FLOAT_EQ(bent.sway_state[1][2], 4.0f * v12);
  EXPECT_FLOAT_EQ(bent.sway_state[1][0], 0.36f);
  EXPECT_FLOAT_EQ(bent.sway[1][0], 0.12f);
  EXPECT_FLOAT_EQ(bent.sway[1][2], 6.0f * std::fabs(4.0f * v12) / 3.0f);

  // Wind beyond 16 m/s drives with the factor of 16: twice the wind, twice the push.
  Trees a = stand({12.0f}), b = stand({12.0f});
  trees::sway(a, kDt, wind(16.0f, 0.0f));
  trees::sway(b, kDt, wind(32.0f, 0.0f));
  EXPECT_GT(a.sway_state[0][2], 0.0f);
  EXPECT_FLOAT_EQ(b.sway_state[0][2], 2.0f * a.sway_state[0][2]);

  // The previous sway is kept; fallen trees get the slice marker and no spring.
  Trees gust = stand({12.0f, 10.0f, 10.0f});
  gust.trees[1].fallen = 1;
  gust.trees[1].standing = 0.3f;
  gust.trees[2].fallen = 1;
  gust.trees[2].standing = 0.0f;
  gust.sway_state[1] = {1.0f, 1.0f, 1.0f, 1.0f};
  trees::sway(gust, kDt, wind(6.0f, -2.0f));
  const auto first = gust.sway[0];
  trees::sway(gust, kDt, wind(6.0f, -2.0f));
  EXPECT_EQ(gust.sway_prev[0], first);
  EXPECT_NE(gust.sway[0], first);
  EXPECT_EQ(gust.sway[1], (std::array<float, 4>{-9.0f, 0.3f, 0.0f, 1.0f}));
  EXPECT_EQ(gust.sway[2], (std::array<float, 4>{-9.0f, -9.0f, 0.0f, 1.0f}));
  EXPECT_EQ(gust.sway_state[1], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));

  // A copy swayed alongside stays bit for bit the same.
  Trees twin = gust;
  const air::Air breeze = wind(9.0f, 4.0f);
  for (int i = 0; i < 300; ++i) {
    trees::sway(gust, kDt, breeze);
    trees::sway(twin, kDt, breeze);
  }
  EXPECT_EQ(gust.sway, twin.sway);
  EXPECT_EQ(gust.sway_state, twin.sway_state);
}

// A stand is swayed four trees at a time; each tree must move exactly as it does alone.
TEST(TreeSway, FourAtATimeAsOneByOne) {
  for (const bool gusty : {false, true}) {
    air::Air a = wind(7.0f, -3.0f);
    if (gusty) {
      std::vector<glm::vec2> cells(static_cast<std::size_t>(air::kGridSide * air::kGridSide));
      for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = {9.0f * std::sin(0.3f * static_cast<float>(k)), 20.0f * std::cos(0.17f * static_cast<float>(k))};
      ASSERT_TRUE(a.set_grid({-40.0f, -40.0f}, cells));
    }
    Trees all = stand({12.0f, 3.0f, 25.0f, 0.8f, 7.5f, 14.0f, 2.2f, 9.0f, 18.0f, 4.4f, 6.0f, 30.0f, 1.5f, 11.0f, 5.5f,
                       8.0f, 16.0f, 2.9f, 21.0f, 10.0f, 13.0f, 3.3f, 7.0f});
    for (std::size_t i = 0; i < all.trees.size(); ++i) {
      const auto f = static_cast<float>(i);
      all.trees[i].z = 3.0f * std::sin(f);
      all.sway_state[i] = {0.4f * std::sin(1.3f * f), 0.3f * std::cos(0.7f * f), 2.0f * std::sin(f), -1.5f * std::cos(f)};
    }
    all.trees[9].fallen = 1;  // one block stepped tree by tree
    all.trees[9].standing = 0.4f;
    std::vector<Trees> alone;
    for (std::size_t i = 0; i < all.trees.size(); ++i) {
      Trees one = stand({all.trees[i].height});
      one.trees[0] = all.trees[i];
      one.sway_state[0] = all.sway_state[i];
      alone.push_back(one);
    }
    for (int tick = 0; tick < 90; ++tick) {
      trees::sway(all, kDt, a);
      for (Trees& one : alone) trees::sway(one, kDt, a);
    }
    for (std::size_t i = 0; i < all.trees.size(); ++i) {
      EXPECT_EQ(std::memcmp(&all.sway[i], &alone[i].sway[0], sizeof(all.sway[i])), 0) << i << " gusty " << gusty;
      EXPECT_EQ(std::memcmp(&all.sway_state[i], &alone[i].sway_state[0], sizeof(all.sway_state[i])), 0) << i;
      EXPECT_EQ(std::memcmp(&all.sway_prev[i], &alone[i].sway_prev[0], sizeof(all.sway_prev[i])), 0) << i;
    }
  }
}

TEST(TreeDraw, StandingTreesAndPieces) {
  Trees t = stand({12.0f});
  TreeRecord& r = t.trees[0];
  r.axis = {0.0f, 0.0f, 1.0f};
  r.shake = 0.3f;
  t.shake_prev[0] = {0.0f, 0.1f};
  t.sway[0] = {0.01f, -0.02f, 0.5f, 0.0f};
  const auto quat = [](const DrawInstance& d) { return Quat{d.rot[3], d.rot[0], d.rot[1], d.rot[2]}; };
  for (const float f : {0.0f, 1.0f}) {
    const DrawInstance d = trees::pose(t, 0, f);
    const Quat want = qmul(axis_quat(r.axis, f == 0.0f ? 0.1f : 0.3f), yaw_quat(0.7f));
    EXPECT_EQ(quat(d), want);
    EXPECT_EQ(d.extra[2], 0.5f);
    EXPECT_EQ(d.pos[1], 1.0f);
    EXPECT_EQ(d.scale[0], r.girth);
    EXPECT_EQ(d.scale[1], 12.0f);
    EXPECT_EQ(d.mesh, ([] { MeshKey k = MeshKey::of(MeshTag::Tree); k.a = 3; k.b = 2; return k; })());
    EXPECT_EQ(d.material, 12);
    EXPECT_EQ(d.id, 0);
  }
  r.shake = 0.0f;
  t.shake_prev[0] = {0.0f, 0.0f};
  EXPECT_EQ(quat(trees::pose(t, 0, 0.5f)), yaw_quat(0.7f));

  TreePiece p;
  p.tree = 0;
  p.prev_position = {0.0f, 1.0f, 5.0f};
  p.position = {2.0f, 1.0f, 5.0f};
  p.prev_rotation = yaw_quat(0.7f);
  p.rotation = qmul(roll_quat(-1.2f), yaw_quat(0.7f));
  p.rustle = 1.5f;
  p.landed = true;
  const DrawInstance d0 = trees::piece_instance(t, p, 0.0f);
  const DrawInstance d1 = trees::piece_instance(t, p, 1.0f);
  EXPECT_EQ(d0.pos[0], 0.0f);
  EXPECT_EQ(d1.pos[0], 2.0f);
  EXPECT_EQ(trees::piece_instance(t, p, 0.5f).pos[0], 1.0f);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(d0.rot[k], p.prev_rotation[k], 1e-6f);
    EXPECT_NEAR(d1.rot[k], p.rotation[k], 1e-6f);
  }
  EXPECT_EQ(d0.mesh.b, 8 + 2);
  struct Slice {
    float lo, hi;
    std::array<float, 2> extra;
  };
  for (const Slice s : {Slice{0.0f, 1.0f, {-9.0f, 9.0f}}, {0.3f, 0.45f, {0.3f, 0.45f}}}) {
    p.lo = s.lo;
    p.hi = s.hi;
    const DrawInstance d = trees::piece_instance(t, p, 1.0f);
    EXPECT_EQ(d.extra[0], s.extra[0]);
    EXPECT_EQ(d.extra[1], s.extra[1]);
    EXPECT_EQ(d.extra[2], 1.5f);
    EXPECT_EQ(d.extra[3], 1.0f);
  }
}

TEST(TreeDraw, StumpsAndBrokenEnds) {
  Trees t = stand({12.0f, 10.0f, 10.0f});
  t.trees[0].fallen = 1;
  t.trees[0].standing = 0.3f;
  t.trees[1].fallen = 1;  // uprooted: no stump
  t.trees[1].standing = 0.0f;
  std::vector<DrawInstance> out;
  trees::emit_instances(t, out);
  ASSERT_EQ(out.size(), 5u);
  const TreeRecord& r = t.trees[0];
  std::vector<DrawInstance> want;
  trees::part_instances(yaw_quat(0.7f), {r.x, r.y + 0.3f * 12.0f, r.z}, trees::trunk_radius(t, 0, 0.3f),
                        trees::sine_hash(78.233f * r.z + 12.9898f * r.x + 188.595f), 0, want);
  for (std::size_t i = 0; i < 5; ++i) test::expect_same_instance(out[i], want[i]);

  // A piece above a stump has a lower end only; the lower half of a split has both.
  TreePiece whole;
  whole.id = 2;
  whole.tree = 0;
  whole.lo = 0.3f;
  whole.position = {r.x, r.y, r.z};
  whole.rotation = qmul(roll_quat(-1.5f), yaw_quat(0.7f));
  TreePiece half = whole;
  half.id = 3;
  half.hi = 0.45f;
  t.falling = {whole, half};
  out.clear();
  trees::emit_instances(t, out);
  ASSERT_EQ(out.size(), 5u + 5u + 10u);
  const Quat q = whole.rotation;
  want.clear();
  trees::part_instances(qmul(q, Quat{0.0f, 1.0f, 0.0f, 0.0f}), whole.position + rotate(q, {0.0f, 0.3f * 12.0f, 0.0f}),
                        trees::trunk_radius(t, 0, 0.3f), trees::sine_hash(78.233f * r.z + 12.9898f * r.x + 226.31401f),
                        2 * 16 + 7000000, want);
  for (std::size_t i = 0; i < 5; ++i) test::expect_same_instance(out[5 + i], want[i]);
  EXPECT_EQ(out[10].id, 3 * 16 + 7000000);
  EXPECT_EQ(out[15].id, 3 * 16 + 7000008);
  EXPECT_EQ(out[19].id, 3 * 16 + 7000008 + 4);
  EXPECT_FLOAT_EQ(out[15].rot[3], q.w);
}

}  // namespace
}  // namespace kor
