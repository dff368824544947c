#pragma once
// The debrief of a wave run: once the run's end delay is over and no replay plays, a dimmed
// screen with the outcome, a line of text, five figures, the grade and score, and the buttons
// Menu, Play again and, with a recording, Watch the highlights. Returns the button pressed in
// the frame: 0 Menu, 1 Play again, 2 Watch the highlights, 255 nothing. Its summary (figures,
// grade and score line) is also the export's end card.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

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

// A column laid out top to bottom: every item is measured as it is added and painted, at the
// place the column's height decides, by `paint`.
class Column {
 public:
  Column(ui::Painter& painter, float width) : painter_(&painter), width_(width) {}
  ui::Painter& painter() const { return *painter_; }
  float width() const { return width_; }
  float height() const;
  void space(float h);
  void text(ui::GalleyRef galley, ui::Color color);
  // An item of its own: `draw` paints it with its top-left at the point given.
  void item(float height, std::function<void(screens::Vec2)> draw);
  void paint(screens::Vec2 top_left) const;

 private:
  struct Item {
    float height = 0;
    std::function<void(screens::Vec2)> draw;
  };
  ui::Painter* painter_;
  float width_;
  std::vector<Item> items_;
};

// The summary block: the headline, the line of text (wrapped at the column's width) and the
// grid of figures, at `scale`.
void grid(Column& ui, const game::RunSummary& s, float scale);
// The grid, a 14-point space, the grade and the score line.
void summary(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, float scale);

// The end buttons (at least the geometry's menu and again widths) and the highlights button,
// laid out left to right within its share width: a button that does not fit beside the one
// before it starts a row of its own. `out` takes the button pressed.
struct ShareRow {
  ui::Context& ctx;
  ui::Area& area;
  bool replay_offered = false;
  screens::Lights lights;
};
void share_row(Column& ui, const ShareRow& row, const Geometry& g, std::uint8_t& out);
// The share row's rule for buttons of these sizes, each after the space before it: their
// top-left corners within `width`, and the height of them all.
struct Placed {
  std::vector<screens::Vec2> at;
  float height = 0;
};
Placed flow(std::span<const screens::Vec2> sizes, std::span<const float> spaces, float width);

// The area bodies, centred on the area's position: the portrait column (the summary at the
// screen's scale, an 18-point space and the share row), or the landscape row of two columns
// and the gap between them.
void portrait_area(ui::Area& area, const Geometry& geometry, const game::RunSummary& s, bool new_record,
                   std::uint32_t record, const ShareRow& row, std::uint8_t& out);
struct LandscapeRow {
  Column& left;
  float gap = 0;
  Column& right;
};
void landscape_area(ui::Area& area, const LandscapeRow& row);

}  // namespace kor::debrief
