#pragma once
// Bots dropped into a built world, and control records to hand them.
#include <cstring>

#include "sim/world.h"

namespace kor::test {

inline bool same(const MechControl& a, const MechControl& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A bot of `kind` standing at (x, z) with a fresh role in the given alert state; its index.
inline std::size_t add_bot(World& w, BotKind kind, std::int32_t id, float x, float z, std::uint8_t alert = 0) {
  Mech m = Mech::new_bot(id, static_cast<std::uint8_t>(kind), x, z, 0.0f, 100.0f, world::WorldGround(w.terrain));
  m.role = BotRole{};
  m.role->alert = alert;
  w.mechs.push_back(m);
  return w.mechs.size() - 1;
}

// A walk along (x, z) with the gun and the dodge held and a kick target set.
inline MechControl walking(float x, float z) {
  MechControl c;
  c.move = {x, z};
  c.fire = 1;
  c.dodge = 1;
  c.kick_target = 7;
  return c;
}

}  // namespace kor::test
