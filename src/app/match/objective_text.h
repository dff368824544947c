#pragma once
// The running contract's objective line on the HUD: how far along the primary objective is, or
// where the zone to hold lies and how it is being held, with the line's colour.
#include <optional>
#include <string>

#include "app/ui/geometry.h"

namespace kor::game {
struct Game;
}

namespace kor::contracts {

struct ObjectiveText {
  std::string text;
  ui::Color color;
};

// None without a running contract.
std::optional<ObjectiveText> objective_text(const game::Game& g);

}  // namespace kor::contracts
