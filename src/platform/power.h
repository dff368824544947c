#pragma once
// The machine's battery as the system reports it.
#include <optional>

namespace kor::platform {

struct Battery {
  float level = 1.0f;  // 0..1
  bool charging = false;
};

// None on a machine without a battery, or when the system does not say.
std::optional<Battery> battery();

}  // namespace kor::platform
