#pragma once
// The window shell's physical key codes: one byte each, in the order of the keyboard's physical
// positions (writing keys, functional keys, control pad, arrows, numpad, then the rest).
#include <cstdint>
#include <optional>

namespace kor::platform {

// The code of an SDL scancode; none when the key has no known position here.
std::optional<std::uint8_t> key_code(int scancode);

}  // namespace kor::platform
