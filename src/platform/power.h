#pragma once
// The machine's battery and power source as the system reports them.
#include <optional>

namespace kor::platform {

struct Battery {
  float level = 1.0f;  // 0..1
  bool charging = false;
};

// None on a machine without a battery, or when the system does not say.
std::optional<Battery> battery();
// True on battery, false on mains power, none when the system does not say.
std::optional<bool> on_battery();

}  // namespace kor::platform
