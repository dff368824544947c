// Every card and button text of the garage, the medals page, the contract list, the contract
// debrief and the wave debrief inside its box, in all seven languages, at 1280 x 720 and at the
// sizes where the screens take their compact forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "app/garage/contract_debrief.h"
#include "app/garage/contract_select.h"
#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
#include "app/screens/debrief.h"
#include "app/settings/store.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "sim/core/contract.h"
#include "../shell/support.h"
#include "text_boxes.h"

namespace kor {
namespace {

struct Size {
  float w, h;
};
// 1280 x 720, then the compact and narrow forms: cards of the compact metrics, the narrow garage
// and contract list, the compact debrief and a phone held upright.
constexpr Size kSizes[] = {{1280, 720}, {960, 540}, {800, 450}, {640, 360}, {600, 360}, {540, 960}, {400, 720}};

using app::test::seed_progress;

class TextFit : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::test::fresh_data_base();
    std::filesystem::create_directories(store::data_dir());
    auto g = game::make_game(Map::Valley);
    ASSERT_TRUE(g) << g.error().message;
    game_ = std::move(*g);
  }
  static void TearDownTestSuite() { game_.reset(); }
  void SetUp() override { progress::dev_switch(true); }
  void TearDown() override {
    progress::dev_switch(false);
    progress::reset_for_tests();
    garage::MEDALS_OPEN.store(0);
    lang::set_current(lang::Lang::En);
    fonts::ensure_for_language(ui_.context());
  }

  // Draws `screen` a few frames (the contract debrief reveals its rows over 5 s) and gives the
  // misfits of the last one, and what `also` finds in it.
  using Also = std::function<void(ui::Context&, std::vector<std::string>&)>;
  std::vector<std::string> draw(Size s, const std::function<void(ui::Context&)>& screen, const Also& also = {}) {
    ui::Context& c = ui_.context();
    c.record_painting(true);
    for (int i = 0; i < 3; ++i) {
      ui_.begin_frame(s.w, s.h, 1.0f, 4.0 + 10.0 * i);
      screen(c);
      if (i < 2) ui_.end_frame();
    }
    std::vector<std::string> out = test::misfits(c.recorded(), c.screen_rect());
    if (also) also(c, out);
    ui_.end_frame();
    return out;
  }

  // Every language with its fonts, every size; `check` draws and reports.
  void each(const std::function<std::vector<std::string>(Size)>& check) {
    for (std::size_t l = 0; l < lang::kLangCount; ++l) {
      lang::set_current(static_cast<lang::Lang>(l));
      fonts::ensure_for_language(ui_.context());
      ASSERT_TRUE(fonts::text_ready(static_cast<lang::Lang>(l)));
      for (const Size s : kSizes) {
        for (const std::string& m : check(s))
          ADD_FAILURE() << lang::table(static_cast<lang::Lang>(l)).code << " " << s.w << "x" << s.h << ": " << m;
      }
    }
  }

  static inline std::unique_ptr<game::Game> game_;
  ui::Ui ui_;
};

// Every slot's cards as a new player and as one with salvage and medals, and the medals page.
TEST_F(TextFit, GarageCardsTilesAndButtons) {
  const std::string_view players[] = {
      "salvage 0\n",
      "salvage 600\nowns stompers\nlegs stompers\nowns-gun lance\nmedal untouchable\nmedal cool-head\nmedal "
      "timber\nmedal eyes-first\npaint forest\nstars valley.hold-the-ridge 7\n"};
  each([&](Size s) {
    std::vector<std::string> out;
    for (const std::string_view who : players) {
      seed_progress(who);
      for (const std::uint64_t slot : {0u, 2u, 3u, 4u}) {
        garage::MEDALS_OPEN.store(slot == 4 ? 1 : 0);
        const std::vector<std::string> m = draw(s, [&](ui::Context& c) {
          ui::store_temp(c, ui::Id("garage-slot"), slot == 4 ? 0 : slot);
          (void)garage::screen(c, c.painter({ui::Order::Background, "garage"}), c.screen_rect(), c.screen_rect(), false,
                               {});
        });
        out.insert(out.end(), m.begin(), m.end());
      }
    }
    return out;
  });
}

// The contract list, and the contract debrief of every contract, won and lost, and of one run
// that earned every medal and has highlights to watch: every text inside its box, and every text,
// button and link whole on the screen.
TEST_F(TextFit, ContractListAndDebrief) {
  seed_progress("salvage 240\nstars valley.hold-the-ridge 3\nstars desert.salvage-rights 1\n");
  game::Game& g = *game_;
  struct Run {
    std::uint8_t contract;
    bool won;
    std::uint16_t medals;
    bool highlights;
  };
  std::vector<Run> runs;
  for (std::uint8_t k = 0; k < contract::kCount; ++k) runs.push_back({k, k % 2 == 0, k == 0 ? std::uint16_t(0x3) : std::uint16_t(0), false});
  runs.push_back({1, true, 0xFF, true});
  const Also on_screen = [&](ui::Context& c, std::vector<std::string>& out) {
    for (std::string& m : test::debrief_off_screen(c, !g.highlights.empty())) out.push_back(std::move(m));
  };
  each([&](Size s) {
    std::vector<std::string> out = draw(s, [&](ui::Context& c) {
      (void)contracts::select_screen(c, c.painter({ui::Order::Background, "contracts"}), c.screen_rect(),
                                     c.screen_rect(), false, {});
    });
    for (const Run& run : runs) {
      ContractState st;
      st.index = run.contract;
      st.won = run.won ? 1 : 0;
      st.medals = run.medals;
      progress::ContractResult r = progress::contract_end(st, 0, false);
      r.clock = static_cast<float>(run.contract + 1) + (run.highlights ? 100.0f : 0.0f);
      r.new_stars = {true, false, false};
      g.contract_result = r;
      g.summary.emplace();
      g.end_delay = 0.0f;
      g.highlights.clear();
      if (run.highlights) g.highlights.emplace_back();
      const std::vector<std::string> m =
          draw(s, [&](ui::Context& c) { (void)contracts::debrief_screen(c, g, false, {}); }, on_screen);
      for (const std::string& line : m)
        out.push_back(fmt::format("contract {} ({} medals{}): {}", run.contract, r.new_medals.size(),
                                  run.highlights ? ", highlights" : "", line));
    }
    g.contract_result.reset();
    g.summary.reset();
    g.highlights.clear();
    return out;
  });
}

// Where the debrief fits, it stands as designed; where it does not, it takes the short metrics,
// then folds its buttons and links into a column of their own, then shrinks.
TEST(ContractDebriefLayout, CompactsOnlyWhereItDoesNotFit) {
  struct Case {
    Size size;
    std::size_t medals;
    bool closest;
    std::size_t links;
    bool short_, folded;
    bool whole_size;  // k = 1
  };
  const Case cases[] = {
      {{1280, 720}, 2, true, 3, false, false, true},  // as designed
      {{1920, 1080}, 3, true, 3, false, false, true},
      {{540, 960}, 2, true, 3, false, false, true},
      {{400, 720}, 2, true, 3, false, false, true},   // narrow
      {{1280, 500}, 0, false, 2, true, false, true},  // short by its height alone
      {{960, 540}, 2, true, 3, true, false, true},    // the short metrics fit
      {{800, 450}, 2, true, 3, true, true, true},     // folded
      {{640, 360}, 2, true, 3, true, true, true},
      {{640, 360}, 4, true, 3, true, true, false},    // folded and smaller
      {{400, 720}, 8, true, 3, true, false, false},   // too narrow to fold
  };
  for (const Case& c : cases) {
    const ui::Rect S{0, 0, c.size.w, c.size.h};
    const contracts::DebriefLayout l = contracts::debrief_layout(S, c.medals, c.closest, c.links);
    SCOPED_TRACE(fmt::format("{}x{} with {} medals", c.size.w, c.size.h, c.medals));
    EXPECT_EQ(l.short_, c.short_);
    EXPECT_EQ(l.folded, c.folded);
    EXPECT_EQ(l.k == 1.0f, c.whole_size) << l.k;
    EXPECT_LE(l.bottom(c.medals, c.closest, c.links), c.size.h - 8) << "the last link runs below the screen";
    EXPECT_GE(l.px, 16.0f);
    EXPECT_LE(l.right(), c.size.w - 16);
    if (!c.folded && !c.short_) {  // the panel as designed: 480 wide at most, centred, 90 down at most
      EXPECT_EQ(l.pw, std::min(c.size.w - 32, 480.0f));
      EXPECT_EQ(l.top, std::min(0.12f * c.size.h, 90.0f));
    }
  }
}

// The wave debrief: every label whole inside its button, at its own size; Play again beside Menu
// where both fit the share row's width, else on a row of its own under it; the highlights button
// as wide as its label on the next row.
TEST_F(TextFit, WaveDebriefButtonsKeepTheirLabelsAndWrap) {
  game::Game& g = *game_;
  each([&](Size s) {
    std::vector<std::string> out;
    for (const bool won : {false, true}) {
      game::RunSummary sum;
      sum.result.won = won ? 1 : 0;
      sum.result.waves = won ? 5 : 2;
      sum.result.grade = 'B';
      sum.result.score = 12345;
      g.summary = sum;
      g.end_delay = 0.0f;
      debrief::Options opt;
      opt.replay_offered = true;
      std::vector<std::string> m = draw(s, [&](ui::Context& c) { (void)debrief::screen(c, g, opt); });
      const ui::Context& c = ui_.context();
      const auto menu = c.rect_of("debrief-menu"), again = c.rect_of("debrief-again");
      const auto highlights = c.rect_of("debrief-highlights");
      const debrief::Geometry geo = debrief::geometry(s.w, s.w, s.h);
      if (!menu || !again || !highlights) {
        m.push_back("no buttons");
      } else {
        if (menu->width() < geo.menu_width || again->width() < geo.again_width || std::abs(menu->height() - 48) > 0.01f)
          m.push_back(fmt::format("a button under its least size: {} {} {}", menu->width(), again->width(), menu->height()));
        const bool beside = menu->width() + 10 + again->width() <= geo.share_width + 0.01f;
        const auto near = [](float a, float b) { return std::abs(a - b) < 0.01f; };
        if (beside && !(near(again->min_y, menu->min_y) && near(again->min_x, menu->max_x + 10)))
          m.push_back("Play again is not beside Menu");
        if (!beside && !(near(again->min_x, menu->min_x) && near(again->min_y, menu->max_y + 10)))
          m.push_back("Play again is not under Menu");
        if (!near(highlights->min_x, menu->min_x) || !near(highlights->min_y, again->max_y + 8))
          m.push_back("the highlights are not on a row of their own");
        if (highlights->width() >= geo.share_width) m.push_back("the highlights button takes the share width");
      }
      out.insert(out.end(), m.begin(), m.end());
    }
    g.summary.reset();
    return out;
  });
}

}  // namespace
}  // namespace kor
