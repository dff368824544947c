#pragma once
// The machine's power source, for the device record.
#include <optional>

namespace kor::platform {

// True on battery, false on mains power, none when the system does not say.
std::optional<bool> on_battery();

}  // namespace kor::platform
