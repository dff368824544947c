#pragma once
// Grounds and generator helpers for the tests of what the world build places.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "sim/draw_instance.h"

#include "sim/rng.h"
#include "sim/terrain.h"

namespace kor::test {

// A terrain of one value per layer; layers not named keep the empty map's values.
inline Terrain uniform_terrain(Map map, std::initializer_list<std::pair<int, float>> layers) {
  Terrain t = Terrain::make(map);
  for (const auto& [layer, value] : layers) t.write_layer(layer).fill(value);
  return t;
}

// The generator after n further draws.
inline Pcg32 after_draws(Pcg32 g, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) g.next_u32();
  return g;
}

// Field by field: the record has padding.
inline void expect_same_instance(const DrawInstance& a, const DrawInstance& b) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(a.rot[k], b.rot[k]);
    EXPECT_EQ(a.extra[k], b.extra[k]);
    EXPECT_EQ(a.place[k], b.place[k]);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.pos[k], b.pos[k]);
    EXPECT_EQ(a.scale[k], b.scale[k]);
    EXPECT_EQ(a.color[k], b.color[k]);
  }
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.mesh, b.mesh);
  EXPECT_EQ(a.material, b.material);
}

}  // namespace kor::test
