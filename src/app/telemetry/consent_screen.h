#pragma once
// The consent screen: a full-screen message from the developer that asks whether the game may
// send telemetry. The first-ask form offers "YES, HELP IMPROVE IT" and "NO THANKS"; the options
// form all three levels with the one in force marked "CURRENT". Immediate: each frame it paints,
// handles the pointer, focus and taps, and returns the level chosen (a `Share` byte) or kNone.
// The app owns the record, opens and closes it and stores the answer.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/geometry.h"

namespace kor::ui {
class Context;
class TextLayout;
}

namespace kor::consent {

inline constexpr std::uint8_t kNone = 255;

struct ConsentScreen {
  std::optional<double> shown_at;  // the input time of the first frame drawn
  std::vector<std::pair<ui::Rect, std::uint8_t>> card_rects;  // touch mode, once ready
  bool options_form = false;
  bool start_after = false;  // opened in place of a run start: an answer starts the run
};

struct Margins {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct Frame {
  bool touch_mode = false;
  Margins margins;
  bool tv = false;          // TV mode: the first card takes the focus
  bool pad_in_use = false;  // the focused card lights as if hovered
};

std::uint8_t screen(ConsentScreen& record, ui::Context& ctx, const Frame& frame);

// The layout the screen settles on for a screen of W x H points.
struct Fit {
  float scale = 1;
  bool two_columns = false;
  float inset = 36;      // side inset
  float width = 0;       // the content's width limit
  float column = 0;      // one column's width
  bool cards_in_row = true;
  float card_width = 0, card_height = 0;
  float height = 0;      // of everything, at `scale`
};
Fit fit(ui::TextLayout& text, float width, float height, Margins margins, bool options_form);

// KOR_CONSENT: at start the record opens ("options" gives the options form); before a run
// start it opens the first-ask form in place of the run when no record is open.
std::optional<ConsentScreen> from_env();
bool env_override(std::optional<ConsentScreen>& record);
// A touch ending inside a card grown by 6 points chooses it.
std::optional<std::uint8_t> tapped(const ConsentScreen& record, float x, float y);

}  // namespace kor::consent
