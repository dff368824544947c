#pragma once
// The debrief of a wave run: once the run's end delay is over and no replay plays, a dimmed
// screen with the outcome, a line of text, five figures, the grade and score, and the buttons
// Menu, Play again and, with a recording, Watch the highlights. Returns the button pressed in
// the frame: 0 Menu, 1 Play again, 2 Watch the highlights, 255 nothing.
#include <cstdint>
#include <string>

#include "app/screens/common.h"

namespace kor::game {
struct Game;
struct RunSummary;
}

namespace kor::debrief {

inline constexpr std::uint8_t kNothing = 255;

bool due(const game::Game& g);

struct Options {
  screens::Margins margins;
  bool replay_offered = false;  // a recording of the run can be watched
  screens::Lights lights;
};
std::uint8_t screen(ui::Context& ctx, const game::Game& g, const Options& options);

// The layouts' numbers for an available area of A_w x A_h points on a screen `width` wide.
struct Geometry {
  bool compact = false, landscape = false;
  float side = 0, gap = 0, column = 0, scale = 1;
  float menu_width = 170, again_width = 150, share_width = 330;
};
Geometry geometry(float width, float available_width, float available_height);

// The five figures, as shown.
struct Figures {
  std::string waves, targets, dodges, hull, time;
};
Figures figures(const game::RunSummary& s);
// "{n} points" and "Record: {n}" or "New record" under the grade.
std::string score_text(std::uint32_t score);
std::string record_text(bool new_record, std::uint32_t record);

}  // namespace kor::debrief
