#pragma once
// Lob: a mortar shell on its ballistic arc, one record of the world's `lobs` list.
// A shell has its own gravity so that it tops out at the planned apex and lands on
// the planned point at the planned time.
#include <cstdint>

#include "sim/transform.h"

namespace kor {

struct Lob {  // 64 bytes
  // (n + 1) x 131 with the top bit set, n being the world's next_id before the
  // launch takes its one step.
  std::uint32_t id = 0;
  std::int32_t shooter = 0;  // Mech.id of the firing mech
  Vec3 pos{0.0f};
  Vec3 vel{0.0f};
  float gravity = 0.0f;  // m/s^2, downward
  Vec3 landing{0.0f};
  float elapsed = 0.0f;      // s since launch
  float flight_time = 0.0f;  // s planned from launch to landing
  float launched = 0.0f;     // world time at launch
  std::uint8_t warned = 0;   // the incoming-shell warning went out
  std::uint8_t threat = 0;   // lands within 9 m (horizontally) of the player
  std::uint8_t from_player = 0;

  bool operator==(const Lob&) const = default;
};
static_assert(sizeof(Lob) == 64);

}  // namespace kor
