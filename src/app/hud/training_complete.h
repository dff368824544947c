#pragma once
// The card a finished tutorial ends on: the six steps with a tick for each done and a dash for
// each skipped, the time taken, the co-pilot's line, and the way on: FIRST OPERATION or back to
// the menu.
#include <cstdint>

#include "app/ui/areas.h"

namespace kor::game {
struct Game;
}

namespace kor::tutorial {

// Once the tutorial is complete and its summary is there: 0 first operation, 1 the menu, 2 none
// (also whenever the card does not apply).
std::uint8_t complete_screen(ui::Context& ctx, const game::Game& g, ui::FocusLights lights);

}  // namespace kor::tutorial
