/*
 * Checks what a blast does to the city's ground: it digs a pit and lays a ring of chunks into the
 * world's heap. city_with swaps the built city's boxes and streets for a chosen few, so their
 * effect can be seen alone. The tests replay or count the draws from fx.rng, so adding, dropping
 * or reordering a draw in pit_effects breaks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

constexpr float kX = 10.0f, kZ = 15.0f;  // a ground node

// The city map with only the given boxes and street lines.
World city_with(std::vector<CityBox> boxes, std::vector<float> streets_x = {}) {
  World w = built(Map::City);
  w.terrain.city->boxes = std::move(boxes);
  w.terrain.city->streets_x = std::move(streets_x);
  w.terrain.city->streets_z.clear();
  // The tests count heap entries, so those the built world brings must go, and the write position
  // with them.
  w.heap.clear();
  w.heap_cursor = 0;
  return w;
}

CityBox box(float x0, float z0, float x1, float z1, float top) { return CityBox{{x0, 1.5f, z0}, {x1, top, z1}, 0}; }

float footprint_distance(const CityBox& b, float x, float z) {
  // Clamping gives the footprint's nearest point, so a position inside has distance 0.
  const float dx = x - std::clamp(x, b.min.x, b.max.x), dz = z - std::clamp(z, b.min.z, b.max.z);
  return std::sqrt(dx * dx + dz * dz);
}

Pcg32 advanced(Pcg32 g, int draws) {
  for (int i = 0; i < draws; ++i) g.next_u32();
  return g;
}

TEST(PitEffects, NothingWithoutACity) {
  World w = built(Map::Valley);
  const World before = w;
  w.pit_effects(kX, kZ, 1.0f);
  EXPECT_EQ(w.fx.rng, before.fx.rng);
  EXPECT_EQ(w.heap.size(), before.heap.size());
  EXPECT_EQ(w.terrain.layers, before.terrain.layers);  // no layer was copied for writing
}

TEST(PitEffects, ChunksRingTheCraterAndTheirNumberFollowsTheStrength) {
  struct Case {
    float strength;
    std::size_t chunks;
  };
  // The counts fit 7 * sqrt(strength) rounded to nearest: 0.01 gives 0.7 and so 1, 0.004 gives
  // 0.44 and so 0.
  for (const Case c : {Case{1.0f, 7}, Case{0.01f, 1}, Case{0.004f, 0}}) {
    for (const bool grid : {true, false}) {
      World w = city_with({});
      if (!grid) w.terrain.pits.reset();
      const Pcg32 start = w.fx.rng;
      w.pit_effects(kX, kZ, c.strength);
      ASSERT_EQ(w.heap.size(), c.chunks) << c.strength;
      // One draw is made for the pit even when no chunk follows, then seven for each chunk laid.
      EXPECT_EQ(w.fx.rng, advanced(start, 1 + 7 * static_cast<int>(c.chunks))) << c.strength;
      const float r = 2.5f * std::sqrt(c.strength);
      for (const DrawInstance& d : w.heap) {
        const float rho = std::hypot(d.pos[0] - kX, d.pos[2] - kZ);
        EXPECT_GE(rho, 0.8f * r - 1e-5f);
        EXPECT_LE(rho, 1.15f * r + 1e-5f);
      }
      if (c.strength == 1.0f) {
        EXPECT_NEAR(w.terrain.height(kX, kZ), 1.3f, 1e-5f);
        if (grid) {
          EXPECT_GT(pits::depth_at(*w.terrain.pits, kX, kZ), 0.5f);
        }
      }
    }
  }
}

TEST(PitEffects, ChunksFollowTheirDrawsAndTheStreet) {
  // The street's reach ends between 6.4 m and 6.5 m from the pit's centre. Chunks land up to 2.875
  // m away on any side, yet all share one look, so the centre decides and not the chunk.
  for (const auto& [line, street] : {std::pair{kX + 6.4f, true}, std::pair{kX + 6.5f, false}}) {
    World w = city_with({}, {line});
    Pcg32 dice = w.fx.rng;
    w.pit_effects(kX, kZ, 1.0f);
    dice.next_f32();  // the pit's edge
    ASSERT_EQ(w.heap.size(), 7u);
    for (const DrawInstance& d : w.heap) {
      float u[8];
      // Draw 6 is not checked below but must be taken, or every later chunk would be read out of
      // step.
      for (int k = 1; k <= 7; ++k) u[k] = dice.next_f32();
      const float theta = kTau * u[1];
      const float rho = (0.8f + 0.34999996f * u[2]) * 2.5f;
      EXPECT_FLOAT_EQ(d.pos[0], kX + rho * std::cos(theta));
      EXPECT_FLOAT_EQ(d.pos[2], kZ + rho * std::sin(theta));
      const float tilt = 0.25f + 0.45f * u[5];
      // The height is read after the blast, so chunks rest on the dug ground.
      EXPECT_NEAR(d.pos[1], w.terrain.height(d.pos[0], d.pos[2]) + 0.05f + 0.12f * tilt, 1e-5f);
      EXPECT_EQ(d.scale[0], 0.45f + 0.55f * u[3]);
      EXPECT_EQ(d.scale[1], street ? 0.1f : 0.08f);
      // The odd factor is 0.8f - 0.35f in single precision; 0.45f could miss the exact comparison.
      EXPECT_EQ(d.scale[2], 0.35f + 0.45000002f * u[4]);
      const float shade = 0.85f + 0.29999995f * u[7];
      EXPECT_EQ(d.color[0], shade * (street ? 0.03f : 0.2f));
      EXPECT_EQ(d.color[2], shade * (street ? 0.031f : 0.18f));
      EXPECT_EQ(d.extra[1], -100.0f);
      EXPECT_EQ(d.mesh, (MeshKey{1, 0, 0, 0, 1000, 1000, 1000, 0}));
      EXPECT_EQ(d.material, 19);
      // Tilted away from the blast: the top's normal leans along the bearing.
      const Quat q{d.rot[3], d.rot[0], d.rot[1], d.rot[2]};
      const Vec3 up = q * Vec3{0.0f, 1.0f, 0.0f};
      EXPECT_GT(up.x * std::cos(theta) + up.z * std::sin(theta), 0.0f);
      EXPECT_NEAR(std::acos(up.y), tilt, 1e-4f);
    }
  }
}

TEST(PitEffects, TallBoxesHoldChunksBackLowOnesNever) {
  // A footprint 2.4 m off: the near side of the ring lies within 1.55 m of it.
  const CityBox tall = box(kX + 2.4f, kZ - 10.0f, kX + 12.0f, kZ + 10.0f, 12.0f);
  const CityBox low = box(kX + 2.4f, kZ - 10.0f, kX + 12.0f, kZ + 10.0f, 2.3f);
  World w = city_with({tall});
  const Pcg32 start = w.fx.rng;
  w.pit_effects(kX, kZ, 1.0f);
  const auto laid = static_cast<int>(w.heap.size());
  EXPECT_LT(laid, 7);
  // A chunk held back costs two draws, its bearing and its distance, since its place is refused
  // before the rest are drawn. With 5 laid that makes 1 + 35 + 4 = 40.
  EXPECT_EQ(w.fx.rng, advanced(start, 1 + 7 * laid + 2 * (7 - laid)));
  for (const DrawInstance& d : w.heap) EXPECT_GE(footprint_distance(tall, d.pos[0], d.pos[2]), 1.55f);

  World open = city_with({low});
  open.pit_effects(kX, kZ, 1.0f);
  EXPECT_EQ(open.heap.size(), 7u);

  // Under a tall box's edge the ground is not dug at all.
  World under = city_with({box(kX - 0.5f, kZ - 5.0f, kX + 5.0f, kZ + 5.0f, 12.0f)});
  under.pit_effects(kX, kZ, 1.0f);
  EXPECT_EQ(under.terrain.height(kX, kZ), 2.0f);
  EXPECT_EQ(pits::depth_at(*under.terrain.pits, kX, kZ), 0.0f);
}

TEST(PitEffects, AFullHeapIsOverwrittenInTurn) {
  World w = city_with({});
  w.detail = 0;
  DrawInstance old;
  old.id = 77;
  // At detail 0 the heap holds 120, so the 130 entries are cut to that and the cursor wraps to 125
  // - 120 = 5. The chunks then fill slots 5 to 11, and the cursor stops at 12.
  w.heap.assign(130, old);
  w.heap_cursor = 125;
  w.pit_effects(kX, kZ, 1.0f);
  ASSERT_EQ(w.heap.size(), 120u);
  EXPECT_EQ(w.heap_cursor, 5u + 7u);
  for (std::size_t i = 0; i < w.heap.size(); ++i) EXPECT_EQ(w.heap[i].id == 77, i < 5 || i >= 12) << i;
}

}  // namespace
}  // namespace kor
