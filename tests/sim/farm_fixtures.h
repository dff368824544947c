#pragma once
// Worlds and small helpers for the wind farm's tests.
#include <algorithm>
#include <iterator>
#include <vector>

#include "sim/world.h"
#include "world_cache.h"

namespace kor::test {

// The wind farm with the player alone at its start on the open ground.
inline World wind_world() {
  World w = built(Map::Wind);
  w.mechs.resize(1);
  w.events.clear();
  return w;
}

inline std::vector<WorldEvent> events_of_kind(const World& w, std::uint8_t kind) {
  std::vector<WorldEvent> out;
  std::copy_if(w.events.begin(), w.events.end(), std::back_inserter(out),
               [kind](const WorldEvent& e) { return e.kind() == kind; });
  return out;
}

// A posed bot standing on the world's ground; its index in the mech list.
inline std::size_t add_bot(World& w, std::int32_t id, BotKind kind, float x, float z) {
  w.mechs.push_back(Mech::new_bot(id, static_cast<std::uint8_t>(kind), x, z, 0.0f, 200.0f,
                                  world::WorldGround(w.terrain)));
  return w.mechs.size() - 1;
}

}  // namespace kor::test
