#pragma once
// Texts measured against their boxes in a frame the UI toolkit recorded.
#include <string>
#include <vector>

#include "app/ui/context.h"
#include "app/ui/recording.h"

namespace kor::test {

// The texts of a recorded frame that leave their box or cross another text, one line each. A
// text's box is the smallest painted rectangle under its middle (a card, a tile, a button, a
// panel), else the screen; a box of more than half the screen's height is a page that runs on
// past its bottom, so only its sides and top count.
std::vector<std::string> misfits(const std::vector<const ui::Shape*>& shapes, ui::Rect screen);
// The texts of a recorded frame not wholly on the screen, one line each.
std::vector<std::string> off_screen(const std::vector<const ui::Shape*>& shapes, ui::Rect screen);
// The contract debrief's texts off the screen and its buttons and links (the highlights' one
// when `highlights`) not wholly on it, in the frame `c` records.
std::vector<std::string> debrief_off_screen(const ui::Context& c, bool highlights);

}  // namespace kor::test
