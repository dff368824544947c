#pragma once
// Texts measured against their boxes in a frame the UI toolkit recorded.
#include <string>
#include <vector>

#include "app/ui/recording.h"

namespace kor::test {

// The texts of a recorded frame that leave their box or cross another text, one line each. A
// text's box is the smallest painted rectangle under its middle (a card, a tile, a button, a
// panel), else the screen; a box of more than half the screen's height is a page that runs on
// past its bottom, so only its sides and top count.
std::vector<std::string> misfits(const std::vector<const ui::Shape*>& shapes, ui::Rect screen);

}  // namespace kor::test
