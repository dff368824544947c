#pragma once
// The living tether bots grouped by their group key, for the waves, the HUD and
// the capture tool.
#include <cstdint>
#include <vector>

#include "sim/common/transform.h"

namespace kor {

struct Mech;
struct World;

struct TetherGroup {
  std::vector<std::uint64_t> members;  // indices into the mech list, increasing
  Vec3 centre{0.0f};                   // mean of the members' positions
  float radius = 0.0f;                 // largest horizontal distance to a member
  std::uint8_t key = 0;                // low byte of the members' group; 0 without a role
};

namespace tether {

// In order of first member; empty when no tether bot lives.
std::vector<TetherGroup> groups(const std::vector<Mech>& mechs);

// Sets the re-attach delay of the first mech with the id, unless it has no role.
// Part of the module's surface; nothing in the game calls it.
void set_wire_cooldown(World& w, std::int32_t bot_id, float value);

}  // namespace tether
}  // namespace kor
