#pragma once
// MechAction: a shot or kick strike that a mech step records instead of applying.
// The step appends them to the tick's pending list; after every mech has stepped
// the world applies them in the order they were appended.
#include <cstdint>
#include <variant>

#include "sim/common/transform.h"

namespace kor {

namespace action {

struct Round {  // kind 0
  Vec3 muzzle{0.0f};
  Vec3 velocity{0.0f};
  std::int32_t shooter = 0;
  float damage = 0.0f;
};

struct Rocket {  // kind 1
  std::uint8_t lofted = 0;
  Vec3 launch{0.0f};
  Vec3 aim_dir{0.0f};
  std::int32_t shooter = 0;
  Vec3 target{0.0f};
};

struct Kick {  // kind 2
  std::int32_t kicker = 0;
  std::int32_t target = 0;
  Vec3 foot{0.0f};  // where the kicking foot met the target
  Vec3 dir{0.0f};   // unit, horizontal
};

struct Shell {  // kind 3
  Vec3 muzzle{0.0f};
  Vec3 target{0.0f};
  std::int32_t shooter = 0;
};

struct Lance {  // kind 4
  std::uint8_t full = 0;
  Vec3 muzzle{0.0f};
  Vec3 dir{0.0f};
  std::int32_t shooter = 0;
  float strength = 0.0f;
};

}  // namespace action

// The alternative's index is the action's kind byte.
using MechAction = std::variant<action::Round, action::Rocket, action::Kick, action::Shell, action::Lance>;

inline std::uint8_t action_kind(const MechAction& a) { return static_cast<std::uint8_t>(a.index()); }

}  // namespace kor
