#pragma once
// Whole-layer checks for the map generators' tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "sim/fnv.h"
#include "sim/terrain.h"

namespace kor::test {

inline void expect_identical(const Terrain& a, const Terrain& b) {
  for (int l = 0; l < terrain::kLayerCount; ++l)
    EXPECT_EQ(std::memcmp(a.layer(l).data(), b.layer(l).data(), sizeof(terrain::Layer)), 0) << "layer " << l;
}

// FNV-1a over every layer's bytes. The pinned values change only when the ground
// is meant to change (or with another maths library); say why when updating them.
inline std::uint64_t layer_hash(const Terrain& t) {
  Fnv1a64 fnv;
  for (int l = 0; l < terrain::kLayerCount; ++l) fnv.bytes(t.layer(l).data(), sizeof(terrain::Layer));
  return fnv.h;
}

// The world coordinate of a grid node, as the generators place it.
inline float node_coord(int i) { return static_cast<float>(static_cast<double>(i) * 1.25 - 260.0); }

}  // namespace kor::test
