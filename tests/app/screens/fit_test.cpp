// Every card and button text of the garage, the medals page, the contract list, the contract
// debrief and the wave debrief inside its box, in all seven languages, at 1280 x 720 and at the
// sizes where the screens take their compact forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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

void seed_progress(std::string_view text) {
  std::ofstream(store::data_dir() / "progress.ron") << text;
  progress::reset_for_tests();
}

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
  // misfits of the last one.
  std::vector<std::string> draw(Size s, const std::function<void(ui::Context&)>& screen) {
    ui::Context& c = ui_.context();
    c.record_painting(true);
    for (int i = 0; i < 3; ++i) {
      ui_.begin_frame(s.w, s.h, 1.0f, 4.0 + 10.0 * i);
      screen(c);
      if (i < 2) ui_.end_frame();
    }
    std::vector<std::string> out = test::misfits(c.recorded(), c.screen_rect());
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

TEST_F(TextFit, ContractListAndDebrief) {
  seed_progress("salvage 240\nstars valley.hold-the-ridge 3\nstars desert.salvage-rights 1\n");
  game::Game& g = *game_;
  each([&](Size s) {
    std::vector<std::string> out = draw(s, [&](ui::Context& c) {
      (void)contracts::select_screen(c, c.painter({ui::Order::Background, "contracts"}), c.screen_rect(),
                                     c.screen_rect(), false, {});
    });
    for (std::uint8_t k = 0; k < contract::kCount; ++k) {
      ContractState st;
      st.index = k;
      st.won = k % 2 == 0 ? 1 : 0;
      st.medals = k == 0 ? 0x3 : 0;
      progress::ContractResult r = progress::contract_end(st, 0, false);
      r.clock = static_cast<float>(k + 1);
      r.new_stars = {true, false, false};
      g.contract_result = r;
      g.summary.emplace();
      g.end_delay = 0.0f;
      const std::vector<std::string> m = draw(s, [&](ui::Context& c) { (void)contracts::debrief_screen(c, g, false, {}); });
      out.insert(out.end(), m.begin(), m.end());
    }
    g.contract_result.reset();
    g.summary.reset();
    return out;
  });
}

// The wave debrief: its buttons side by side and every label inside its button.
TEST_F(TextFit, WaveDebriefButtonsShareTheirRow) {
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
      const auto menu = ui_.context().rect_of("debrief-menu"), again = ui_.context().rect_of("debrief-again");
      if (!menu || !again) m.push_back("no buttons");
      else if (menu->min_y != again->min_y) m.push_back("Play again is on a row of its own");
      out.insert(out.end(), m.begin(), m.end());
    }
    g.summary.reset();
    return out;
  });
}

}  // namespace
}  // namespace kor
