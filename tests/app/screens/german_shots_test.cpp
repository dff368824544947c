// The German garage, contract debrief, wave debrief and options pages drawn by App::frame at
// 1280 x 720 and 640 x 360 points, kept as PNGs in KOR_TEST_PNG_DIR to be looked at, with every
// text of each inside its box and the garage's capitals German ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/garage/contract_debrief.h"
#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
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

class German {
 public:
  German(std::uint32_t w, std::uint32_t h) : w_(w), h_(h) {
    if (auto made = platform::EventLoop::create()) loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    started_ = test::start_headless(app, w, h);
    lang::set_current(lang::Lang::De);
    if (app.ui) app.ui->context().record_painting(true);
  }
  ~German() { lang::set_current(lang::Lang::En); }
  bool ready() const { return loop_ && started_ && app.game && app.ui; }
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
  // The last frame kept as <name>_<w>x<h>.png; the texts of the screen's layers that leave their
  // boxes, each a failure.
  void look(const std::string& name, std::initializer_list<ui::LayerId> layers) {
    const std::string tag = name + "_" + std::to_string(w_) + "x" + std::to_string(h_);
    (void)test::texture_picture(app, app.gpu->offscreen.get(), w_, h_, true, tag);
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

TEST(HeadlessFrontEnd, GermanGarageDebriefsAndOptions) {
  for (const auto& [w, h] : {std::pair{1280u, 720u}, std::pair{640u, 360u}}) {
    const auto base = test::fresh_data_base();
    std::filesystem::create_directories(base / "Velmora");
    std::ofstream(base / "Velmora" / "progress.ron")
        << "salvage 600\ntutorial 1\nowns stompers\nlegs stompers\nmedal untouchable\nmedal cool-head\n"
           "stars valley.hold-the-ridge 3\n";
    progress::reset_for_tests();
    test::ScopedEnv on("KOR_PROGRESS", "1");
    env::reset_for_tests();
    German s(w, h);
    ASSERT_TRUE(s.ready());
    game::Game& g = *s.app.game;
    s.frames(2);

    game::open_garage(g);
    s.frames(4);
    s.look("de_garage_legs", {kGarage});
    for (const std::uint64_t slot : {2u, 3u}) {
      ASSERT_TRUE(s.click(slot_tile(slot)));
      s.look(slot == 2 ? "de_garage_gun" : "de_garage_paint", {kGarage});
    }
    // The paint a medal not yet earned opens, its action line in German capitals.
    EXPECT_TRUE(s.shows("VERDIENE BAUM FÄLLT", {kGarage}));
    garage::MEDALS_OPEN.store(1);
    s.frames(3);
    s.look("de_garage_medals", {kGarage});
    garage::MEDALS_OPEN.store(0);
    g.garage_open = false;

    game::start_contract(g, 0);  // the debriefs stand over the run they end
    ContractState st;
    st.index = 0;
    st.won = 1;
    st.medals = 0x3;
    progress::ContractResult r = progress::contract_end(st, 0, false);
    r.new_stars = {true, true, false};
    g.contract_result = r;
    g.summary.emplace();
    g.end_delay = 0.0f;
    // The debrief as it stands once its stars, salvage and medal rows are all in.
    (void)contracts::debrief_memory(s.app.ui->context(), r, s.app.ui->context().time() - 30.0);
    s.frames(3);
    s.look("de_contract_debrief", {{ui::Order::Background, "contract-debrief-content"}});
    g.contract_result.reset();

    game::RunSummary sum;
    sum.result.won = 1;
    sum.result.waves = 5;
    sum.result.grade = 'A';
    sum.result.score = 12840;
    g.summary = sum;
    s.frames(3);
    s.look("de_debrief", {{ui::Order::Background, "debrief"}});
    g.summary.reset();
    g.run_active = false;

    s.app.options_at_start = true;
    for (const std::uint8_t page : {0, 2, 5, 6}) {
      s.app.options_page = page;
      s.frames(3);
      s.look("de_options_" + std::to_string(page), {kTitle});
    }
    s.app.options_at_start = false;
  }
}

}  // namespace
}  // namespace kor::app
