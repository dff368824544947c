// The front end's numbers as tables: the title's map columns by width and its layout on short
// screens, the pad's focus step over the title grid, the legends' rows, the pause panel's sizes,
// the options' compact and narrow forms, the volume slider's steps, the debrief's layouts and
// figures, the TV margins and link texts, and the part outline's boxes and hulls.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "app/match/game.h"
#include "app/screens/common.h"
#include "app/screens/debrief.h"
#include "app/screens/legends.h"
#include "app/screens/options.h"
#include "app/screens/part_outline.h"
#include "app/screens/pause.h"
#include "app/screens/settings_window.h"
#include "app/screens/title.h"
#include "app/screens/tv.h"
#include "app/ui/areas.h"
#include "app/ui/ui.h"

namespace kor {
namespace {

std::size_t columns_of(const std::vector<title::Cell>& cells) {
  return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), [&](const title::Cell& c) {
    return std::abs(c.rect.min_y - cells.front().rect.min_y) < 1.0f;
  }));
}

TEST(TitleLayout, MapColumnsByWidth) {
  struct Case {
    float available, max_cell;
    bool desktop, tv;
    std::size_t columns;
  };
  const Case cases[] = {
      {924, 136, true, false, 9},   // (924 - 96) / 9 = 92: one row
      {923.9f, 136, true, false, 5}, // a hair less: 5 and 4
      {1200, 136, true, true, 5},   // a TV's desktop layout keeps two rows
      {1200, 116, false, true, 9},  // its touch layout does not
      {1200, 91, true, false, 5},   // cells narrower than 92 never stand in one row
  };
  for (const Case& c : cases) {
    const auto cells = title::map_cells(500, 300, c.max_cell, c.available, c.desktop, c.tv);
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(columns_of(cells), c.columns) << c.available;
  }
  // The desktop list grows upwards: its last row is centred on the reference; touch grows down.
  const auto up = title::map_cells(500, 300, 136, 700, true, false);
  EXPECT_FLOAT_EQ(up.back().rect.center().y, 300);
  EXPECT_FLOAT_EQ(up.front().rect.center().y, 260);
  const auto down = title::map_cells(500, 300, 116, 700, false, false);
  EXPECT_FLOAT_EQ(down.front().rect.center().y, 300);
  EXPECT_FLOAT_EQ(down.back().rect.center().y, 340);
  // Rows are centred: the second row's four cells sit between the first row's five.
  EXPECT_NEAR(up[5].rect.min_x - up[0].rect.min_x, (up[1].rect.min_x - up[0].rect.min_x) * 0.5f, 0.01f);
  EXPECT_EQ(up.front().map, title::kTutorial);
  EXPECT_EQ(up[6].map, 5) << "STORM is the wind farm";
}

TEST(TitleLayout, ShortScreensCloseUpUntilTheMapListClearsTheLegend) {
  struct Case {
    float w, h;
    std::size_t map_rows;
    float unit;  // 0: smaller than the spec's unit
    float content_top = 0;
    bool tv = false;  // the remote's legend of six rows
  };
  const Case cases[] = {{1280, 720, 1, 32.727272f}, {1920, 1080, 1, 40}, {640, 480, 2, 0}, {640, 360, 2, 0},
                        {480, 270, 2, 0},
                        // A TV's screens at zoom 2 of 960 x 540, inside its top margin of 30.
                        {480, 270, 2, 0, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " from " << c.content_top);
    const title::DesktopPlan plan = title::desktop_plan(c.w, c.h, c.content_top, c.tv ? 6 : 7, c.tv, c.map_rows);
    const float map_top = plan.start_y - 25 - 45 - 40.0f * static_cast<float>(c.map_rows - 1);
    if (plan.legend) {
      EXPECT_GE(map_top, plan.legend_end + 4);
    }
    EXPECT_LE(plan.logo_y + 0.75f * plan.logo + 4, map_top) << "the logo and its gauge stand over the map list";
    EXPECT_GE(plan.logo_y - 0.6f * plan.logo, c.content_top) << "the logo stays below the top margin";
    EXPECT_EQ(plan.legend, c.h > 270) << "the legend goes only where it cannot clear the list";
    EXPECT_LE(plan.start_y + 25 + 45, c.h) << "START and OPTIONS stay on the screen";
    if (c.unit > 0) EXPECT_FLOAT_EQ(plan.unit, c.unit);
    else EXPECT_LT(plan.unit, title::desktop_units(c.w, c.h).unit);
  }
}

TEST(TitleLayout, GridStepMovesOverCellsStartAndOptions) {
  title::Grid g;
  for (std::uint8_t i = 0; i < 7; ++i) g.cells.push_back({ui::Id("cell").with(i), i == 0 ? title::kTutorial : i});
  g.columns = 3;
  g.start = "start";
  g.options = "options";
  g.selected = 3;
  auto cell = [&](int i) { return g.cells[static_cast<std::size_t>(i)].first; };
  struct Case {
    ui::Id from;
    std::uint8_t dir;
    std::optional<ui::Id> to;
  };
  const Case cases[] = {
      {cell(4), 0, cell(6)},        // down into the short last row: clamped
      {cell(6), 0, g.start},        // down from the last row
      {cell(2), 3, std::nullopt},   // up from the first row
      {cell(5), 3, cell(2)},
      {cell(0), 1, cell(0)},        // left on the first cell
      {cell(6), 2, cell(6)},        // right on the last
      {cell(3), 2, cell(4)},
      {g.start, 3, cell(3)},        // up from START: the selected map
      {g.start, 1, g.start},
      {g.start, 0, g.options},
      {g.options, 3, g.start},
      {g.options, 0, g.options},
      {"elsewhere", 0, std::nullopt},
      {cell(1), 4, std::nullopt},   // not a direction
  };
  for (const Case& c : cases) EXPECT_EQ(title::grid_step(g, c.from, c.dir), c.to) << c.from.value() << " " << int(c.dir);
  g.selected = title::kTutorial;
  EXPECT_EQ(title::grid_step(g, g.start, 3), cell(0));
  g.selected = title::kNoMap;
  EXPECT_EQ(title::grid_step(g, g.start, 3), cell(0));
  g.options = {};
  EXPECT_EQ(title::grid_step(g, g.start, 0), g.start) << "no OPTIONS widget";
}

TEST(TitleLayout, LegendRowsSplitBelowTheirWidth) {
  const float u = 30;
  EXPECT_EQ(title::legend_grid(7, u, 7 * 4.4f * u).rows, 1u);
  const title::LegendGrid split = title::legend_grid(7, u, 7 * 4.4f * u - 0.01f);
  EXPECT_EQ(split.rows, 2u);
  EXPECT_EQ(split.per_row, 4u);
  EXPECT_EQ(title::legend_grid(6, u, 6 * 4.4f * u).rows, 1u);
  EXPECT_EQ(title::legend_grid(6, u, 6 * 4.4f * u - 0.01f).per_row, 3u);
}

TEST(OptionsLayout, CompactAndNarrowForms) {
  struct Case {
    float w, h;
    bool tv;
    std::uint8_t page;
    bool compact, narrow;
    float pad, button, panel_width;
  };
  const Case cases[] = {
      {900, 459, false, options::kSound, true, false, 26, 140, 700},
      {900, 460, false, options::kSound, false, false, 26, 140, 640},
      {900, 700, true, options::kSound, true, false, 26, 140, 700},
      {519, 700, false, options::kSound, false, true, 18, 124, 491},
      {520, 700, false, options::kSound, false, false, 26, 140, 492},
      // A roomy main page taller than the screen closes up rather than hide its last rows.
      {640, 480, false, options::kMain, true, false, 26, 140, 612},
      {1280, 900, false, options::kMain, false, false, 26, 140, 640},
      // Shorter still, the contact block folds into a row and VERSION stays on the screen.
      {640, 360, false, options::kMain, true, false, 26, 140, 612},
  };
  for (const Case& c : cases) {
    options::Layout in;
    in.width = c.w;
    in.height = c.h;
    in.tv = c.tv;
    in.page = c.page;
    in.contact_text_height = 25;
    const options::Geometry g = options::geometry(in);
    EXPECT_EQ(g.compact, c.compact) << c.w << "x" << c.h;
    EXPECT_EQ(g.narrow, c.narrow) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(g.pad, c.pad);
    EXPECT_FLOAT_EQ(g.button_width, c.button);
    EXPECT_FLOAT_EQ(g.panel_width, c.panel_width);
    EXPECT_LE(g.panel_height + 2.2f * g.logo, c.h) << c.w << "x" << c.h;
  }
}

TEST(OptionsLayout, PagesRowsAndGrid) {
  options::Layout in;
  in.width = 700;
  in.height = 700;
  in.contact_text_height = 25;
  auto rows = [&](std::uint8_t page, bool from_pause, bool developer, bool pad) {
    in.page = page;
    in.from_pause = from_pause;
    in.developer = developer;
    in.pad_connected = pad;
    return options::geometry(in).rows;
  };
  EXPECT_EQ(rows(options::kMain, false, false, false), 6u);
  EXPECT_EQ(rows(options::kMain, false, true, false), 7u);
  EXPECT_EQ(rows(options::kMain, true, true, false), 5u) << "no A BUG? or DEVELOPER row from pause";
  EXPECT_EQ(rows(options::kMain, true, false, true), 6u) << "the AIM row with a pad";
  EXPECT_EQ(rows(options::kDeveloper, false, true, false), 5u) << "four cards, one row taller";
  in.page = options::kGraphics;
  const options::Geometry graphics = options::geometry(in);
  EXPECT_EQ(graphics.columns, 3u) << "floor((588 + 16) / 186)";
  EXPECT_EQ(rows(options::kGraphics, false, false, false), 4u);
  EXPECT_EQ(rows(options::kGraphics, true, false, false), 3u) << "no CALIBRATE card from pause";
  EXPECT_EQ(rows(options::kAim, false, false, false), 2u);
  EXPECT_FALSE(options::aim_row_shown(false, false, false)) << "mouse and keyboard: no AIM row";
  EXPECT_TRUE(options::aim_row_shown(true, false, false));
  EXPECT_FALSE(options::aim_row_shown(true, true, false));
  EXPECT_TRUE(options::aim_row_shown(false, false, true));
}

TEST(OptionsLayout, VolumeFromXStepsOfTen) {
  struct Case {
    float x;
    std::uint8_t level;
  };
  const Case cases[] = {{104, 0}, {106, 10}, {194, 90}, {196, 100}, {50, 0}, {300, 100}, {150, 50}};
  for (const Case& c : cases) EXPECT_EQ(options::volume_from_x(100, 200, c.x), c.level) << c.x;
  EXPECT_EQ(options::volume_from_x(100, 100, 101), 100) << "an empty track counts one point wide";
}

// The options' arrows over rows of buttons: a row of two beside rows of one, two buttons stacked
// in one row's height (EMAIL over WEBSITE), and a tall button beside a short one sharing a row.
TEST(OptionsLayout, TheArrowsStepRowByRow) {
  const ui::Id back("back"), calibrate("calibrate"), choose("choose"), sound("sound"), mail("mail"), site("site"),
      version("version"), legal("legal"), stray("stray");
  const std::pair<ui::Id, ui::Rect> buttons[] = {
      {back, {480, 10, 600, 42}},      {calibrate, {460, 80, 600, 114}}, {choose, {310, 80, 450, 114}},
      {sound, {460, 154, 600, 188}},   {mail, {460, 230, 600, 264}},     {site, {460, 272, 600, 306}},
      {version, {40, 330, 200, 404}}, {legal, {300, 350, 440, 384}}};
  struct Case {
    ui::Id from;
    std::uint8_t direction;  // 0 down, 1 left, 2 right, 3 up
    std::optional<ui::Id> to;
  };
  const Case cases[] = {
      {back, 0, calibrate},   {choose, 0, sound},   {calibrate, 0, sound}, {sound, 3, calibrate},
      {calibrate, 1, choose}, {choose, 1, choose},  {choose, 2, calibrate}, {calibrate, 2, calibrate},
      {sound, 0, mail},       {mail, 0, site},      {site, 3, mail},       {site, 0, legal},
      {legal, 1, version},    {version, 2, legal},  {version, 0, version}, {back, 3, back},
      {version, 3, site},     {stray, 0, std::nullopt}, {back, 4, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(options::row_step(buttons, c.from, c.direction), c.to) << c.from.value() << " way " << int(c.direction);
}

TEST(PauseLayout, SizesByTheAvailableArea) {
  struct Case {
    float w, h;
    float title, primary, row, gap, pad, title_size;
  };
  const Case cases[] = {{520, 460, 74, 52, 40, 14, 28, 30}, {519, 459.9f, 62, 46, 36, 12, 20, 24}};
  for (const Case& c : cases) {
    const pause::Geometry g = pause::geometry(c.w, c.h, 3);
    EXPECT_FLOAT_EQ(g.title, c.title);
    EXPECT_FLOAT_EQ(g.primary, c.primary);
    EXPECT_FLOAT_EQ(g.row, c.row);
    EXPECT_FLOAT_EQ(g.gap, c.gap);
    EXPECT_FLOAT_EQ(g.pad, c.pad);
    EXPECT_FLOAT_EQ(g.title_size, c.title_size);
    EXPECT_FLOAT_EQ(g.height, 3 * (c.row + c.gap) + 48 + c.title + c.primary + c.pad);
  }
  EXPECT_FLOAT_EQ(pause::geometry(1000, 700, 3).width, 440);
}

// The share row's buttons stand left to right; one that would cross the row's width starts a row
// of its own, the space before it then standing between the rows.
TEST(DebriefLayout, TheShareRowWrapsAButtonThatDoesNotFit) {
  using V = screens::Vec2;
  struct Case {
    const char* name;
    std::vector<V> sizes;
    float width;
    std::vector<V> at;
    float height;
  };
  const float spaces[] = {0, 10, 8};
  const Case cases[] = {
      {"both fit exactly, the highlights wrap", {{170, 48}, {150, 48}, {200, 36}}, 330, {{0, 0}, {180, 0}, {0, 56}}, 92},
      {"compact", {{150, 48}, {130, 48}, {200, 36}}, 290, {{0, 0}, {160, 0}, {0, 56}}, 92},
      {"a wide second label wraps", {{170, 48}, {164, 48}, {200, 36}}, 330, {{0, 0}, {0, 58}, {0, 114}}, 150},
      {"no highlights", {{170, 48}, {150, 48}}, 330, {{0, 0}, {180, 0}}, 48},
      {"a first button wider than the row stays on it", {{400, 48}, {150, 48}}, 330, {{0, 0}, {0, 58}}, 106},
      {"a wide row takes all three", {{170, 48}, {150, 48}, {200, 36}}, 600, {{0, 0}, {180, 0}, {338, 0}}, 48},
  };
  for (const Case& c : cases) {
    const debrief::Placed p = debrief::flow(c.sizes, std::span(spaces).first(c.sizes.size()), c.width);
    ASSERT_EQ(p.at.size(), c.at.size()) << c.name;
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_FLOAT_EQ(p.at[i].x, c.at[i].x) << c.name << " " << i;
      EXPECT_FLOAT_EQ(p.at[i].y, c.at[i].y) << c.name << " " << i;
    }
    EXPECT_FLOAT_EQ(p.height, c.height) << c.name;
  }
}

// The adaptive resolution's check box names the scale in force while it is below full.
TEST(SettingsWindow, TheAdaptiveLabelNamesAScaleBelowFull) {
  const std::pair<float, std::string_view> cases[] = {{0.85f, "adaptive resolution (85 %)"},
                                                      {0.5f, "adaptive resolution (50 %)"},
                                                      {0.9985f, "adaptive resolution (100 %)"},
                                                      {0.999f, "adaptive resolution"},
                                                      {1.0f, "adaptive resolution"}};
  for (const auto& [scale, text] : cases) EXPECT_EQ(settings::adaptive_label(scale), text) << scale;
}

TEST(DebriefLayout, CompactLandscapeAndFigures) {
  const debrief::Geometry wide = debrief::geometry(1000, 1000, 480);
  EXPECT_TRUE(wide.landscape);
  EXPECT_FLOAT_EQ(wide.side, 330);
  EXPECT_FLOAT_EQ(wide.gap, 44);
  EXPECT_FLOAT_EQ(wide.column, 380);
  EXPECT_FLOAT_EQ(wide.scale, 1.333f);
  EXPECT_FALSE(debrief::geometry(1000, 1000, 500).landscape) << "a height of 500 is portrait";
  const debrief::Geometry compact = debrief::geometry(639, 639, 800);
  EXPECT_TRUE(compact.compact);
  EXPECT_FLOAT_EQ(compact.menu_width, 150);
  EXPECT_FLOAT_EQ(compact.again_width, 130);
  EXPECT_FLOAT_EQ(compact.share_width, 290);
  EXPECT_FLOAT_EQ(compact.scale, 1.0f);
  EXPECT_FALSE(debrief::geometry(640, 640, 800).compact);

  game::RunSummary s;
  s.result.waves = 0;
  s.result.won = 0;
  s.result.hull = 0.9f;
  s.result.time = 59.9f;
  debrief::Figures f = debrief::figures(s);
  EXPECT_EQ(f.waves, "0 / 5");
  EXPECT_EQ(f.hull, "destroyed");
  EXPECT_EQ(f.time, "0:59");
  s.result.won = 1;
  s.result.hull = 0.734f;
  s.result.time = 3600;
  f = debrief::figures(s);
  EXPECT_EQ(f.hull, "73 %");
  EXPECT_EQ(f.time, "60:00");
  EXPECT_EQ(debrief::score_text(1), "1 point");
  EXPECT_EQ(debrief::record_text(true, 9), "New record");
  EXPECT_EQ(debrief::record_text(false, 9), "Record: 9");
}

// Where a debrief block stands: centred where that keeps it in the room and off the REC line;
// a column under the line moves the block down past it, one beside the line moves nothing; and a
// block that then runs out of the room, or a column whose content is wider than it, does not fit.
TEST(DebriefLayout, TheBlockKeepsOffTheRecLineOnlyWhereAColumnWouldCoverIt) {
  const debrief::Stand where{{6, 6, 474, 264}, {{46, 24, 180, 48}}};
  debrief::Geometry row;
  row.landscape = true;
  row.column = 200;
  row.gap = 28;
  row.side = 212;  // the row spans 240 - 220 to 240 + 220: x 20 to 460
  struct Case {
    const char* name;
    debrief::Needs needs;
    float y;
    bool fits;
  };
  const Case cases[] = {
      {"short enough to stay centred", {190, 200, 150, 150}, 60, true},
      {"the left column under the line moves down", {190, 200, 200, 200}, 48, true},
      {"a taller right column beside the line keeps its place", {190, 200, 150, 250}, 10, true},
      {"too tall once moved", {190, 200, 230, 180}, 48, false},
      {"a right column wider than its width", {190, 230, 150, 150}, 60, false},
  };
  for (const Case& c : cases) {
    const debrief::Spot at = debrief::place(row, c.needs, {240, 135}, where);
    EXPECT_FLOAT_EQ(at.at.x, 20) << c.name;
    EXPECT_FLOAT_EQ(at.at.y, c.y) << c.name;
    EXPECT_EQ(at.fits, c.fits) << c.name;
  }
  // A portrait column is one box: its share row, wider than the column, widens the block.
  debrief::Geometry column;
  column.column = 300;
  const debrief::Spot at = debrief::place(column, {340, 0, 150, 0}, {240, 135}, where);
  EXPECT_FLOAT_EQ(at.at.x, 70);
  EXPECT_FLOAT_EQ(at.at.y, 60);
  EXPECT_TRUE(at.fits);
}

TEST(TvPieces, SafeMarginsAndTheLinkAsShown) {
  EXPECT_EQ(tv::safe_margins({0, 1, 2, 3}, {10, 10, 100, 100}), (std::array<float, 4>{80, 60, 100, 100}));
  struct Case {
    std::string_view link, shown;
  };
  const Case cases[] = {{"https://velmora.example/play/help/?from=tv#top", "velmora.example/play/help"},
                        {"mailto:hello@velmora.example?subject=Velmora", "hello@velmora.example"},
                        {"https://velmora.example///", "velmora.example"},
                        {"http://velmora.example/", "http://velmora.example"}};
  for (const Case& c : cases) EXPECT_EQ(tv::display_form(c.link), c.shown);
  EXPECT_FALSE(tv::publish_if_link("file:///etc/passwd"));
  EXPECT_FALSE(tv::link_shown());
  const auto code = tv::encode(options::mail_link());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->level, 'M');
  EXPECT_EQ(code->dark.size(), std::size_t{code->size} * code->size);
  EXPECT_FALSE(tv::encode(std::string(3000, 'x'))) << "too long for level L";
  EXPECT_EQ(tv::encode(std::string(2400, 'x'))->level, 'L');
}

// The TV's default button is lit in the frame that gives it the focus, and the next frame finds
// it still there; a second default in that frame, or any outside TV mode, takes nothing.
TEST(TvPieces, TheDefaultButtonHoldsTheFocusInTheFrameThatGaveIt) {
  const ui::LayerId layer{ui::Order::Background, "tv-focus"};
  for (const bool tv : {true, false}) {
    ui::Ui u;
    u.begin_frame(640, 360, 1.0f, 1.0 / 60);
    ui::Context& c = u.context();
    ui::Response first = c.region(layer, "first", {10, 10, 110, 50}, ui::sense::kClickAndFocus);
    tv::focus_if_none(c, first, tv);
    ui::Response second = c.region(layer, "second", {10, 60, 110, 100}, ui::sense::kClickAndFocus);
    tv::focus_if_none(c, second, tv);
    EXPECT_EQ(first.has_focus, tv);
    EXPECT_EQ(first.gained_focus, tv);
    EXPECT_EQ(screens::lit(c, first, {.tv = tv}), tv) << "tv " << tv;
    EXPECT_FALSE(second.has_focus);
    u.end_frame();
    u.begin_frame(640, 360, 1.0f, 1.0 / 60);
    EXPECT_EQ(c.region(layer, "first", {10, 10, 110, 50}, ui::sense::kClickAndFocus).has_focus, tv);
    u.end_frame();
  }
}

TEST(PartOutline, BoxesByShapeAndHullCases) {
  DrawInstance d;
  d.mesh.tag = 2;
  d.mesh.d0 = 300, d.mesh.d1 = 500, d.mesh.d2 = 2000;
  EXPECT_EQ(hud::part_half_extents(d), (std::array<float, 3>{0.5f, 1.0f, 0.5f}));
  d.mesh.tag = 4;
  d.mesh.d0 = 1000, d.mesh.d1 = 30;
  const auto torus = hud::part_half_extents(d);
  EXPECT_FLOAT_EQ(torus[0], 1.03f);
  EXPECT_FLOAT_EQ(torus[2], 0.03f);
  d.mesh.tag = 11;
  d.mesh.a = 6;
  EXPECT_EQ(hud::part_half_extents(d), (std::array<float, 3>{0.975f, 0.99f, 2.475f})) << "variant 6 is row 2";
  d.mesh.tag = 9;
  EXPECT_EQ(hud::part_half_extents(d), (std::array<float, 3>{0.46f, 0.05f, 0.3f}));

  using V = ui::Vec2;
  const auto same = hud::convex_hull(std::vector<V>(8, V{3, 4}));
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0], same[1]);
  const auto line = hud::convex_hull({{2, 2}, {0, 0}, {1, 1}, {3, 3}});
  EXPECT_EQ(line, (std::vector<V>{{0, 0}, {3, 3}}));
  // A square with its middle and a repeated corner: four corners from the top left along the top
  // first (clockwise on a screen whose y grows down), the first not repeated.
  const auto square = hud::convex_hull({{1, 1}, {0, 0}, {2, 0}, {0, 2}, {2, 2}, {0, 0}});
  EXPECT_EQ(square, (std::vector<V>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  // Equal x: the smaller y first; -0 sorts before +0.
  const auto zeros = hud::convex_hull({{0.0f, 1}, {-0.0f, 0}, {1, 0.5f}});
  EXPECT_TRUE(std::signbit(zeros.front().x));
}

}  // namespace
}  // namespace kor
