#pragma once
// Giving a tick input its effect on a world: the input's copies, its scripted
// event, then the tick. The live match flow and the replay run the same steps.
#include "sim/tick_input.h"

namespace kor {
struct World;

namespace replay {
// Applies one scripted event before the step; unknown kinds change nothing.
void apply_event(const TickEvent& event, World& world);
// Camera, detail and speeds copied in, heat cleared, the event, then one tick.
void apply_and_step(const TickInput& input, World& world);
}  // namespace replay
}  // namespace kor
