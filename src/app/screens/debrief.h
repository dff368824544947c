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
  // Where the layout gives way on a screen too small for it: the spaces shorter and the grid's
  // rows closer (`tight`), the grade beside its score line (`beside`), and every size of the
  // summary times `k` (the buttons keep theirs).
  bool tight = false, beside = false;
  float k = 1;
};
Geometry geometry(float width, float available_width, float available_height);

// Where the debrief may stand on a screen: inside `room`, keeping off the rects of `keep_off`
// (the HUD's REC line, which stays up over a run's end, and the full-screen icon).
struct Stand {
  ui::Rect room;
  std::vector<ui::Rect> keep_off;
};
Stand stand(ui::TextLayout& layout, ui::Rect screen, const screens::Margins& margins, double rec_clock);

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
// Its items are laid out at `k` times their size.
class Column {
 public:
  Column(ui::Painter& painter, float width, float k = 1) : painter_(&painter), width_(width), k_(k) {}
  ui::Painter& painter() const { return *painter_; }
  float width() const { return width_; }
  float k() const { return k_; }
  float height() const;
  // The widest item, which may be wider than the column.
  float widest() const;
  // A space of `h` points times k.
  void space(float h);
  void text(ui::GalleyRef galley, ui::Color color);
  // An item of its own, `width` across: `draw` paints it with its top-left at the point given.
  void item(float height, std::function<void(screens::Vec2)> draw, float width = 0);
  void paint(screens::Vec2 top_left) const;

 private:
  struct Item {
    float height = 0, width = 0;
    std::function<void(screens::Vec2)> draw;
  };
  ui::Painter* painter_;
  float width_, k_;
  std::vector<Item> items_;
};

// The summary block: the headline (made smaller, then broken in two, where the column is too
// narrow for it), the line of text (wrapped at the column's width) and the grid of figures, at
// `scale`; `tight` shortens the spaces and closes up the grid's rows.
void grid(Column& ui, const game::RunSummary& s, float scale, bool tight = false);
// The grid, a 14-point space, the grade and the score line.
void summary(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, float scale,
             bool tight = false, bool beside = false);
// The grade letter and, under it or `beside` it, the score line.
void grade(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, bool tight = false,
           bool beside = false);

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

// The area bodies, centred on the area's position as far as `where` lets them (see `place`):
// the portrait column (the summary at the screen's scale, an 18-point space and the share row),
// or the landscape row of two columns and the gap between them.
void portrait_area(ui::Area& area, const Geometry& geometry, const game::RunSummary& s, bool new_record,
                   std::uint32_t record, const ShareRow& row, std::uint8_t& out, const Stand& where);
struct LandscapeRow {
  Column& left;
  float gap = 0;
  Column& right;
};
void landscape_area(ui::Area& area, const LandscapeRow& row, const Stand& where);

// What a layout takes, as its content is laid out for a geometry.
struct Needs {
  float left = 0, right = 0;      // the widest piece of each column (portrait: left)
  float left_h = 0, right_h = 0;  // their heights
  float want_left = 0;            // landscape: what the left column wants, its headline at full size
  float least_right = 0;          // landscape: the narrowest the right column can be, its widest piece
};
// The top-left corner of the block: centred on `centre`, moved into the room and then down past
// whatever of `keep_off` a column's content would cover; `fits` when it then stands wholly in
// the room, each column's content within its width.
struct Spot {
  screens::Vec2 at;
  bool fits = false;
};
Spot place(const Geometry& g, const Needs& n, screens::Vec2 centre, const Stand& where);

// The layout that stands on the screen: `designed` where it fits; else, in landscape, the
// columns' widths shared out by what each holds, then tight, then smaller a step at a time, as
// far as kLeastK. `measure` lays the content out for a geometry.
inline constexpr float kLeastK = 0.5f;
Geometry give_way(const Geometry& designed, screens::Vec2 centre, const Stand& where,
                  const std::function<Needs(const Geometry&)>& measure);

}  // namespace kor::debrief
