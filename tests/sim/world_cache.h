#pragma once
#include <gtest/gtest.h>

#include <map>

#include "sim/world.h"

namespace kor {

// One build per map for the whole test binary; tests take copies.
inline const World& built(Map m) {
  static std::map<Map, World> cache;
  auto it = cache.find(m);
  if (it == cache.end()) {
    Result<World> w = World::create(m, false);
    if (!w) ADD_FAILURE() << w.error().message;
    it = cache.emplace(m, std::move(*w)).first;
  }
  return it->second;
}

}  // namespace kor
