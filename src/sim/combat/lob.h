#pragma once
// Lob: a mortar shell on its ballistic arc, one record of the world's `lobs` list.
// A shell has its own gravity so that it tops out at the planned apex and lands on
// the planned point at the planned time.
//
// Other names met for the same things:
//   Lob::position / velocity / target      = Lob::pos / vel / landing
//   Lob::age / launch_time                 = Lob::elapsed / launched
//   Lob::in_zone / player_shell            = Lob::threat / from_player
#include <cstdint>

#include "sim/common/transform.h"

namespace kor {

struct World;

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

// The launch of a shell from `launch` that tops out at height `apex` and comes down
// on `landing` after `flight_time` seconds.
struct LobArc {
  Vec3 vel{0.0f};
  float gravity = 0.0f;
};
LobArc lob_arc(Vec3 launch, Vec3 landing, float flight_time, float apex);

namespace roles {

// Where the player's mortar aims: `aim`, or, with a moving locked target, the point
// it will have reached, held 26 to 150 m from the player.
Vec3 mortar_aim_point(const World& w, Vec3 aim);

// A shell's landing point on the ground (or water), its flight time and an apex that
// clears the ground and the roofs on the way. The player's target is led first.
struct LobPlan {
  Vec3 landing{0.0f};
  float flight_time = 0.0f;
  float apex = 0.0f;
};
LobPlan lob_target(const World& w, std::int32_t shooter_id, Vec3 launch, Vec3 target);

// Unit launch direction of the player's next shell; straight up when there is none.
Vec3 lob_velocity(const World& w, Vec3 launch, Vec3 target);

}  // namespace roles

}  // namespace kor
