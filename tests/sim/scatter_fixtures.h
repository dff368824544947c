#pragma once
// Grounds and generator helpers for the tests of what the world build places.
#include <cstdint>
#include <initializer_list>
#include <utility>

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

}  // namespace kor::test
