#pragma once
// The pads as the game sees them: the library's pads plus the test pad of KOR_PAD, and rumble.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/input/gamepad.h"

namespace kor::gamepad {

// The library's connected pads, polled (the library starts on the first call); none when it
// could not start.
std::optional<std::vector<PadState>> backend_start();
// The connected pads (empty when none or when the library could not start), then the test pad.
std::vector<PadState> update();
// Plays a rumble on every connected pad at `strength` (1 is full) for `duration_ms`; a strength
// of 0 or a duration of 0 only stops the one still playing.
void backend_poll(float strength, std::uint32_t duration_ms);

}  // namespace kor::gamepad
