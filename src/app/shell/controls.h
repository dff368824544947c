#pragma once
// The frame's live controls for the match, from the input record: keys, mouse buttons, and the
// touch and pad actions of the frame.
#include <span>

#include "app/input/input.h"
#include "app/match/game.h"

namespace kor::app {

// `pressed` is the frame's list of keys that went down (the record's list, taken by the frame);
// with the record's mouse presses it makes a tap made between two frames count on the next one.
game::LiveControls live_controls(const input::InputState& in, std::span<const input::KeyCode> pressed);

}  // namespace kor::app
