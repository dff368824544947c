// The front end's screens drawn by App::frame: in German at 1280 x 720 and 640 x 360 points, kept
// as PNGs in KOR_TEST_PNG_DIR to be looked at, with every text of the garage, the debriefs, the
// contract screens and the options inside its box and the garage's capitals German ones; and in
// Japanese, with no English word left on any of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <cstdio>
#include <sstream>

#include <fmt/format.h>

#include "app/garage/contract_debrief.h"
#include "app/garage/medal_screen.h"
#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/progress/contract_end.h"
#include "app/progress/contracts.h"
#include "app/progress/medal_names.h"
#include "app/progress/progress.h"
#include "app/screens/title.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "platform/png.h"
#include "sim/core/contract.h"
#include "../shell/support.h"
#include "text_boxes.h"

namespace kor::app {
namespace {

using K = platform::WindowEventKind;

class Shots {
 public:
  Shots(lang::Lang l, std::uint32_t w, std::uint32_t h) : w_(w), h_(h) {
    if (auto made = platform::EventLoop::create()) loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    started_ = test::start_headless(app, w, h);
    test::screens_look(app);  // the checks are the screens' texts, not the world behind them
    lang::set_current(l);
    if (app.ui) app.ui->context().record_painting(true);
  }
  ~Shots() { lang::set_current(lang::Lang::En); }
  bool ready() const { return loop_ && started_ && app.game && app.ui; }
  // The screens at another size from the next frame on, as after a window's resize.
  void resize(std::uint32_t w, std::uint32_t h) {
    test::resize_headless(app, w, h);
    w_ = w;
    h_ = h;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app.pacer.deadline.reset();
      app.frame();
    }
  }
  bool click(const ui::Id& id) {
    const auto r = app.ui->context().rect_of(id);
    if (!r) return false;
    return click_at(r->center().x, r->center().y);
  }
  bool click_at(float x, float y) {
    platform::WindowEvent e{K::CursorMoved};
    e.x = x;
    e.y = y;
    app.window_event(*loop_, e);
    frames(1);
    e = platform::WindowEvent{K::MouseButton};
    e.button = platform::MouseButton::Left;
    e.pressed = true;
    app.window_event(*loop_, e);
    e.pressed = false;
    app.window_event(*loop_, e);
    frames(3);
    return true;
  }
  // The last frame kept as <name>_<w>x<h>.png; when `measure`, the texts of the screen's layers
  // that leave their boxes, each a failure.
  void look(const std::string& name, std::initializer_list<ui::LayerId> layers, bool measure) {
    const std::string tag = name + "_" + std::to_string(w_) + "x" + std::to_string(h_);
    (void)test::texture_picture(app, app.gpu->offscreen.get(), w_, h_, true, tag);
    if (!measure) return;
    ui::Context& c = app.ui->context();
    for (const std::string& m : kor::test::misfits(c.recorded(layers), c.screen_rect())) ADD_FAILURE() << tag << ": " << m;
  }

  // Whether the last frame painted `text` on a layer of `layers`.
  bool shows(std::string_view text, std::initializer_list<ui::LayerId> layers) {
    const auto shapes = app.ui->context().recorded(layers);
    return std::any_of(shapes.begin(), shapes.end(),
                       [&](const ui::Shape* s) { return s->kind == ui::Shape::Kind::Text && s->text == text; });
  }

  App app{std::nullopt};

 private:
  std::uint32_t w_, h_;
  std::unique_ptr<platform::EventLoop> loop_;
  bool started_ = false;
};

const ui::LayerId kGarage{ui::Order::Background, "garage"};
const ui::LayerId kTitle{ui::Order::Background, "title"};

ui::Id slot_tile(std::uint64_t slot) { return ui::Id("contracts").with(ui::Id("garage-slot").with(slot)).with("hit"); }

// A player with salvage, two medals and three stars, in the data folder under `base`.
void write_player(const std::filesystem::path& base) {
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "progress.ron")
      << "salvage 600\ntutorial 1\nowns stompers\nlegs stompers\nmedal untouchable\nmedal cool-head\n"
         "stars valley.hold-the-ridge 3\n";
  progress::reset_for_tests();
}
// The same player in a fresh data folder.
std::filesystem::path seed_player() {
  auto base = test::fresh_data_base();
  write_player(base);
  return base;
}

// Every screen in turn, each handed to `seen` with its name and its layers once drawn: the title,
// the contract list, the garage's slots and medals page, a contract's HUD and pause panel, the
// contract debrief with its new stars and medals, the wave debrief and the options pages.
// A won first contract with two medals, its debrief standing as it does once its stars, salvage
// and medal rows are all in.
void show_contract_debrief(game::Game& g, ui::Context& c) {
  ContractState st;
  st.index = 0;
  st.won = 1;
  st.medals = 0x3;
  progress::ContractResult r = progress::contract_end(st, 0, false);
  r.new_stars = {true, true, false};
  g.contract_result = r;
  g.summary.emplace();
  g.end_delay = 0.0f;
  (void)contracts::debrief_memory(c, r, c.time() - 30.0);
}

using Seen = std::function<void(const std::string& name, std::initializer_list<ui::LayerId> layers)>;
void walk(Shots& s, const Seen& seen) {
  game::Game& g = *s.app.game;
  s.frames(2);
  seen("title", {kTitle});
  game::start(g);  // with progress, START opens the contracts
  s.frames(3);
  seen("contracts", {kTitle});
  g.contracts_open = false;

  // The hangar's mech is the garage's picture: the frame each garage screen is kept from draws
  // the mechs, the frames that settle it do not.
  const auto hangar_frame = [&] {
    s.app.tune.look.debug_skip &= ~test::skip::kDynamic;
    s.frames(1);
    s.app.tune.look.debug_skip |= test::skip::kDynamic;
  };
  game::open_garage(g);
  s.frames(3);
  hangar_frame();
  seen("garage_legs", {kGarage});
  for (const std::uint64_t slot : {2u, 3u}) {
    ASSERT_TRUE(s.click(slot_tile(slot)));
    hangar_frame();
    seen(slot == 2 ? "garage_gun" : "garage_paint", {kGarage});
  }
  garage::MEDALS_OPEN.store(1);
  s.frames(2);
  hangar_frame();
  seen("garage_medals", {kGarage});
  garage::MEDALS_OPEN.store(0);
  g.garage_open = false;

  game::start_contract(g, 0);  // the debriefs stand over the run they end
  s.frames(4);
  seen("hud", {});
  s.app.set_paused(true);
  s.frames(3);
  seen("pause", {});
  s.app.set_paused(false);
  show_contract_debrief(g, s.app.ui->context());
  s.frames(3);
  seen("contract_debrief", {{ui::Order::Background, "contract-debrief-content"}});
  g.contract_result.reset();

  game::RunSummary sum;
  sum.result.won = 1;
  sum.result.waves = 5;
  sum.result.grade = 'A';
  sum.result.score = 12840;
  g.summary = sum;
  s.frames(3);
  seen("debrief", {{ui::Order::Background, "debrief"}});
  g.summary.reset();
  g.run_active = false;

  s.app.options_at_start = true;
  for (const std::uint8_t page : {0, 1, 2, 4, 5, 6}) {
    s.app.options_page = page;
    s.frames(3);
    seen("options_" + std::to_string(page), {kTitle});
  }
  s.app.options_at_start = false;
}

TEST(HeadlessFrontEnd, GermanGarageDebriefsAndOptions) {
  // The screens whose texts are measured: the garage, the debriefs, the contract screens and the
  // options; the others are only pictures.
  const std::set<std::string> measured = {"contracts",   "garage_legs", "garage_gun", "garage_paint", "garage_medals",
                                          "contract_debrief", "debrief", "options_0",  "options_2",    "options_5",
                                          "options_6"};
  for (const auto& [w, h] : {std::pair{1280u, 720u}, std::pair{640u, 360u}}) {
    seed_player();
    test::ScopedEnv on("KOR_PROGRESS", "1");
    env::reset_for_tests();
    Shots s(lang::Lang::De, w, h);
    ASSERT_TRUE(s.ready());
    walk(s, [&](const std::string& name, std::initializer_list<ui::LayerId> layers) {
      s.look("de_" + name, layers, measured.contains(name));
      // The paint a medal not yet earned opens, its action line in German capitals.
      if (name == "garage_paint") {
        EXPECT_TRUE(s.shows("VERDIENE BAUM FÄLLT", {kGarage}));
      }
    });
  }
}

// The contract list with every contract open, in every language, at 1280 x 720, 640 x 360 and
// 480 x 270: each goal line stands inside its card, wrapped rather than shrunk below 9.5 points.
TEST(HeadlessFrontEnd, TheContractGoalsFitTheirCardsInEveryLanguage) {
  const auto base = test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "progress.ron") << "salvage 600\ntutorial 1\nstars valley.hold-the-ridge 7\n"
                                                       "stars valley.brawler-pack 7\n";
  progress::reset_for_tests();
  test::ScopedEnv on("KOR_PROGRESS", "1");
  env::reset_for_tests();
  Shots s(lang::Lang::En, 1280, 720);
  ASSERT_TRUE(s.ready());
  game::Game& g = *s.app.game;
  for (const auto& [w, h] : {std::pair{1280u, 720u}, std::pair{640u, 360u}, std::pair{480u, 270u}}) {
    s.resize(w, h);
    for (std::uint8_t l = 0; l < lang::kLangCount; ++l) {
      const auto language = static_cast<lang::Lang>(l);
      SCOPED_TRACE(std::string(lang::table(language).code) + " " + std::to_string(w) + "x" + std::to_string(h));
      lang::set_current(language);
      g.contracts_open = true;
      s.frames(3);
      const auto shapes = s.app.ui->context().recorded({kTitle});
      std::size_t seen = 0;
      for (std::uint8_t c = 0; c < contract::kCount; ++c)
        for (std::uint8_t i = 0; i < 3; ++i) {
          const std::string line = progress::goal_texts(c, i);
          const auto shape = std::find_if(shapes.begin(), shapes.end(), [&](const ui::Shape* sh) {
            return sh->kind == ui::Shape::Kind::Text && sh->text == line;
          });
          // The list runs past the screen's bottom at the small sizes: the lines on the screen.
          const ui::Rect screen = s.app.ui->context().screen_rect();
          if (shape == shapes.end() || (*shape)->rect.max_y > screen.max_y) continue;
          ++seen;
          std::optional<ui::Rect> card;
          for (std::uint64_t k = 0; k < 8 && !card; ++k)
            if (const auto r = s.app.ui->context().rect_of(ui::Id("contracts").with(ui::Id("card").with(k)).with("hit")))
              if (r->contains((*shape)->rect.center())) card = *r;
          ASSERT_TRUE(card) << line << " stands on no card";
          const ui::Rect t = (*shape)->rect;
          EXPECT_TRUE(t.min_x >= card->min_x && t.max_x <= card->max_x && t.min_y >= card->min_y && t.max_y <= card->max_y)
              << line << " leaves its card";
          EXPECT_GE((*shape)->font.size, 9.5f) << line << " shrunk past reading";
        }
      EXPECT_GE(seen, 3u) << "the list showed few goals";
      if (w == 1280 || l == static_cast<std::uint8_t>(lang::Lang::De))
        s.look(std::string("goals_") + std::string(lang::table(language).code), {kTitle}, false);
    }
  }
  lang::set_current(lang::Lang::En);
}

// At the README's smallest size, in English, German and Japanese: the title's texts stand off
// its map buttons, each medal's name is whole (no word broken, nothing cut), and the minimap
// stays under the REC line.
TEST(HeadlessFrontEnd, AtTheReadmesSmallestSizeNothingOverlaps) {
  std::stringstream readme;
  readme << std::ifstream(KOR_README_PATH).rdbuf();
  const std::string text = readme.str();
  const std::size_t at = text.find("laid out for windows down to ");
  ASSERT_NE(at, std::string::npos) << "the README names no smallest size";
  unsigned w = 0, h = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + at, "laid out for windows down to %u x %u points", &w, &h), 2);
  const auto overlap = [](const ui::Rect& a, const ui::Rect& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
  };
  for (const lang::Lang l : {lang::Lang::En, lang::Lang::De, lang::Lang::Ja}) {
    SCOPED_TRACE(lang::table(l).code);
    seed_player();
    test::ScopedEnv on("KOR_PROGRESS", "1");
    env::reset_for_tests();
    Shots s(l, w, h);
    ASSERT_TRUE(s.ready());
    game::Game& g = *s.app.game;
    ui::Context& ctx = s.app.ui->context();
    s.frames(3);
    s.look(std::string("smallest_title_") + std::string(lang::table(l).code), {kTitle}, false);
    std::vector<ui::Rect> cells;
    for (const std::uint8_t m : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{4},
                                 std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}, title::kTutorial})
      if (const auto r = ctx.rect_of(ui::Id("title-map").with(m))) cells.push_back(*r);
    ASSERT_FALSE(cells.empty());
    for (const ui::Shape* t : ctx.recorded({kTitle}))
      if (t->kind == ui::Shape::Kind::Text)
        for (const ui::Rect& c : cells)
          if (overlap(t->rect, c) && !(c.contains(t->rect.center()))) ADD_FAILURE() << t->text << " runs under a map button";

    game::open_garage(g);
    garage::MEDALS_OPEN.store(1);
    s.frames(3);
    s.look(std::string("smallest_medals_") + std::string(lang::table(l).code), {kGarage}, false);
    for (const ui::Shape* t : ctx.recorded({kGarage})) {
      if (t->kind != ui::Shape::Kind::Text) continue;
      EXPECT_EQ(t->text.find("\u2026"), std::string::npos) << t->text << " is cut";
    }
    for (std::uint8_t m = 0; m < kMedalCount; ++m) {
      const std::string name(medals::name(m));
      if (name.find(' ') != std::string::npos) continue;
      // A one-word name painted as one shape: broken, it would show as two rows of one word.
      for (const ui::Shape* t : ctx.recorded({kGarage}))
        if (t->kind == ui::Shape::Kind::Text && t->text == name) {
          EXPECT_LT(t->rect.height(), 1.9f * t->font.size) << name << " is broken over two rows";
        }
    }
    garage::MEDALS_OPEN.store(0);
    g.garage_open = false;

    game::start(g);
    g.contracts_open = false;
    game::start_contract(g, 0);
    s.frames(4);
    // The map under the REC line here, and on a screen smaller still.
    for (const auto& [sw, sh] : {std::pair{w, h}, std::pair{320u, 180u}}) {
      s.resize(sw, sh);
      s.frames(2);
      s.look(std::string("smallest_hud_") + std::string(lang::table(l).code), {}, false);
      const auto osd = ctx.recorded({{ui::Order::Background, "osd"}});
      std::optional<ui::Rect> rec;
      for (const ui::Shape* t : osd)
        if (t->kind == ui::Shape::Kind::Text && t->text == "REC") rec = t->rect;
      ASSERT_TRUE(rec) << "no REC line";
      // The map's picture: the textured mesh on the HUD's layer.
      std::size_t maps = 0;
      for (const ui::Shape* t : osd) {
        if (t->kind != ui::Shape::Kind::Mesh || t->points.empty()) continue;
        ui::Rect box{t->points[0].x, t->points[0].y, t->points[0].x, t->points[0].y};
        for (const ui::Vec2 v : t->points) box = {std::min(box.min_x, v.x), std::min(box.min_y, v.y),
                                                 std::max(box.max_x, v.x), std::max(box.max_y, v.y)};
        ++maps;
        EXPECT_FALSE(overlap(*rec, box)) << "the minimap covers the REC line at " << sw << "x" << sh;
      }
      EXPECT_EQ(maps, 1u) << "no minimap at " << sw << "x" << sh;
    }
    game::leave_to_title(g);
  }
}

// The contract debrief drawn by App::frame at the compact sizes, over the run it ends: with two
// new medals, a closest miss and highlights to watch, and with every medal new at once; its texts
// inside their boxes and, with its buttons and links, whole on the screen. Kept as PNGs.
TEST(HeadlessFrontEnd, TheContractDebriefStandsWholeAtTheCompactSizes) {
  struct Case {
    lang::Lang lang;
    std::uint32_t w, h;
    std::uint16_t medals;
  };
  const Case cases[] = {{lang::Lang::De, 960, 540, 0x3}, {lang::Lang::De, 800, 450, 0x3}, {lang::Lang::De, 640, 360, 0x3},
                        {lang::Lang::Fr, 600, 360, 0x3}, {lang::Lang::Ja, 640, 360, 0xFF}, {lang::Lang::De, 540, 960, 0xFF},
                        {lang::Lang::Es, 400, 720, 0x3}};
  // One App, turned to each case's size and language in turn; each case's player is the one seeded,
  // its medals not yet earned.
  const auto base = seed_player();
  test::ScopedEnv on("KOR_PROGRESS", "1");
  env::reset_for_tests();
  Shots s(cases[0].lang, cases[0].w, cases[0].h);
  ASSERT_TRUE(s.ready());
  game::Game& g = *s.app.game;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(lang::table(c.lang).code) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    write_player(base);
    lang::set_current(c.lang);
    s.resize(c.w, c.h);
    game::start_contract(g, 0);
    s.frames(2);
    ContractState st;
    st.index = 0;
    st.won = 1;
    st.medals = c.medals;
    progress::ContractResult r = progress::contract_end(st, 0, false);
    r.new_stars = {true, true, false};
    g.contract_result = r;
    g.summary.emplace();
    g.end_delay = 0.0f;
    g.highlights.emplace_back();
    (void)contracts::debrief_memory(s.app.ui->context(), r, s.app.ui->context().time() - 30.0);
    s.frames(3);
    const std::string tag = std::string(lang::table(c.lang).code) + "_contract_debrief_" + std::to_string(r.new_medals.size()) + "_medals";
    s.look(tag, {{ui::Order::Background, "contract-debrief-content"}}, true);
    for (const std::string& m : kor::test::debrief_off_screen(s.app.ui->context(), true))
      ADD_FAILURE() << tag << " " << c.w << "x" << c.h << ": " << m;
    g.contract_result.reset();
    g.summary.reset();
    g.highlights.clear();
    g.run_active = false;
  }
}

// A text of `shapes` that runs onto a control without standing inside it, one line each.
std::vector<std::string> onto_controls(const std::vector<const ui::Shape*>& shapes, const std::vector<ui::Rect>& controls) {
  std::vector<std::string> out;
  for (const ui::Shape* t : shapes) {
    if (t->kind != ui::Shape::Kind::Text || t->text.find_first_not_of(' ') == std::string::npos) continue;
    for (const ui::Rect& c : controls) {
      const ui::Rect both = t->rect.intersect(c);
      if (both.width() > 1 && both.height() > 1 && !c.contains(t->rect.center()))
        out.push_back(fmt::format("\"{}\" runs onto a control at {:.0f},{:.0f}", t->text, c.min_x, c.min_y));
    }
  }
  return out;
}

// Both debriefs drawn by App::frame over the run they end, in every language, at the README's
// smallest size, at 560 x 315 and 640 x 360 and at 1280 x 720: a lost and a won wave run with
// highlights to watch, and a won contract with two new medals. Every text is whole on the
// window, none crosses another (the HUD's REC line, which stays up over a run's end, among them)
// or runs onto a button, and every button and link is whole on the window. Kept as PNGs.
TEST(HeadlessFrontEnd, TheDebriefsStandWholeAtEverySizeInEveryLanguage) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{480, 270}, {560, 315}, {640, 360}, {1280, 720}, {360, 640}};
  const ui::LayerId kOsd{ui::Order::Background, "osd"}, kWave{ui::Order::Background, "debrief"};
  const ui::LayerId kContract{ui::Order::Background, "contract-debrief-content"};
  const auto base = seed_player();
  test::ScopedEnv on("KOR_PROGRESS", "1");
  env::reset_for_tests();
  Shots s(lang::Lang::En, sizes[0].first, sizes[0].second);
  ASSERT_TRUE(s.ready());
  game::Game& g = *s.app.game;
  ui::Context& c = s.app.ui->context();
  for (const auto& [w, h] : sizes) {
    s.resize(w, h);
    for (std::uint8_t l = 0; l < lang::kLangCount; ++l) {
      const auto language = static_cast<lang::Lang>(l);
      const std::string code(lang::table(language).code);
      lang::set_current(language);
      const auto check = [&](const std::string& name, ui::LayerId layer, std::vector<std::string> also) {
        if (w == 480 || language == lang::Lang::De) s.look(code + "_" + name, {layer}, false);
        const std::string tag = code + "_" + name + " " + std::to_string(w) + "x" + std::to_string(h);
        for (const std::string& m : kor::test::misfits(c.recorded({layer, kOsd}), c.screen_rect())) also.push_back(m);
        for (const std::string& m : kor::test::off_screen(c.recorded({layer}), c.screen_rect())) also.push_back(m);
        for (const std::string& m : also) ADD_FAILURE() << tag << ": " << m;
      };
      write_player(base);
      game::start_contract(g, 0);
      s.frames(2);
      for (const bool won : {false, true}) {
        game::RunSummary sum;
        sum.result.won = won ? 1 : 0;
        sum.result.waves = won ? 5 : 2;
        sum.result.kills = 17;
        sum.result.dodges = 12;
        sum.result.hull = 0.73f;
        sum.result.time = 151.0f;
        sum.result.grade = won ? 'A' : 'C';
        sum.result.score = 12840;
        g.summary = sum;
        g.end_delay = 0.0f;
        g.highlights.emplace_back();
        s.frames(3);
        std::vector<std::string> found;
        std::vector<ui::Rect> buttons;
        for (const char* id : {"debrief-menu", "debrief-again", "debrief-highlights"}) {
          const auto r = c.rect_of(id);
          if (!r) found.push_back(std::string(id) + " not drawn");
          else if (!c.screen_rect().contains(r->min()) || !c.screen_rect().contains(r->max()))
            found.push_back(fmt::format("{} at {:.0f},{:.0f}-{:.0f},{:.0f} not whole on the window", id, r->min_x,
                                        r->min_y, r->max_x, r->max_y));
          else buttons.push_back(*r);
        }
        for (const std::string& m : onto_controls(c.recorded({kWave, kOsd}), buttons)) found.push_back(m);
        check(won ? "debrief_won" : "debrief_lost", kWave, std::move(found));
        g.summary.reset();
        g.highlights.clear();
      }
      show_contract_debrief(g, c);
      g.highlights.emplace_back();
      s.frames(3);
      std::vector<ui::Rect> controls;
      for (std::uint64_t i = 0; i < 3; ++i)
        if (const auto b = c.rect_of(ui::Id("contracts").with(ui::Id("debrief").with(i)).with("hit"))) controls.push_back(*b);
      for (const char* link : {"debrief-replay", "debrief-garage", "debrief-medals"})
        if (const auto b = c.rect_of(ui::Id("contracts").with(ui::Id(link)).with("hit"))) controls.push_back(*b);
      std::vector<std::string> found = kor::test::debrief_off_screen(c, true);
      for (const std::string& m : onto_controls(c.recorded({kContract, kOsd}), controls)) found.push_back(m);
      check("contract_debrief", kContract, std::move(found));
      g.contract_result.reset();
      g.summary.reset();
      g.highlights.clear();
      game::leave_to_title(g);
      s.frames(1);
    }
  }
  lang::set_current(lang::Lang::En);
}

// The words in Latin letters a Japanese screen may show: the game's name, key caps, the HUD's
// abbreviations and the camera's REC, which every table keeps as they are.
const std::set<std::string> kLatinWords = {"VELMORA", "Velmora", "REC", "ESC", "SHIFT", "SPACE",
                                           "ENTER",   "ZQSD",    "HUD", "FPS", "fps"};

// Every text of every screen in Japanese comes from its table: no word in Latin letters but the
// names, key caps and marks that stay as they are.
TEST(HeadlessFrontEnd, EveryScreenInJapaneseLeavesNoEnglish) {
  std::set<std::string> natives;  // the language menu's names
  for (const lang::LangTable& t : lang::tables()) natives.insert(std::string(t.name));
  seed_player();
  test::ScopedEnv on("KOR_PROGRESS", "1");
  env::reset_for_tests();
  Shots s(lang::Lang::Ja, 1280, 720);
  ASSERT_TRUE(s.ready());
  walk(s, [&](const std::string& name, std::initializer_list<ui::LayerId>) {
    s.look("ja_" + name, {}, false);
    std::set<std::string> left;
    for (const ui::Shape* shape : s.app.ui->context().recorded()) {
      if (shape->kind != ui::Shape::Kind::Text || natives.contains(shape->text) ||
          shape->text.find('@') != std::string::npos)
        continue;
      std::string word;
      for (const char ch : shape->text + " ") {
        if (std::isalpha(static_cast<unsigned char>(ch))) {
          word += ch;
          continue;
        }
        if (word.size() >= 3 && !kLatinWords.contains(word)) left.insert(shape->text);
        word.clear();
      }
    }
    for (const std::string& t : left) ADD_FAILURE() << name << ": \"" << t << "\"";
  });
}

}  // namespace
}  // namespace kor::app
