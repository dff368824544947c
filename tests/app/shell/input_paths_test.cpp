// The whole way through the screens by one input alone, as a player on a tablet or on a sofa
// with a pad goes: the title, a wave run finished from the pause panel, its debrief, the title
// again with progress on, the contract list, the garage where a part is bought, its medals page,
// back, a contract and its debrief. Touches go in as window events through the App's router,
// pad presses as pad readings through its gamepad handling; nothing is called on a screen's
// behalf. A pad (and a TV remote) also sends or cancels a bug report from its form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/garage/screen.h"
#include "app/input/gamepad.h"
#include "app/input/keys.h"
#include "app/match/game.h"
#include "app/progress/progress.h"
#include "app/screens/title.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "platform/png.h"
#include "support.h"

namespace kor::app {
namespace {

using K = platform::WindowEventKind;
using gamepad::PadState;

struct Path {
  test::ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
  test::ScopedEnv onboard{"KOR_ONBOARD", "0"};  // a tap or confirm on the title plays at once
  test::ScopedEnv developer{"KOR_DEV", "1"};     // the pause panel's FINISH ends a run at once
  test::ScopedEnv reel{"KOR_NO_REPLAY", "1"};     // the debrief follows the run's end
  test::ScopedEnv step{"KOR_DT", "0.05"};
  std::vector<std::unique_ptr<test::ScopedEnv>> more;  // the layout's and the screen's own switches
  std::uint32_t width, height;
  std::string name;
  std::unique_ptr<platform::EventLoop> loop;
  std::unique_ptr<App> app;
  std::optional<PadState> pad;  // the pad as it is held, read again every frame
  std::uint64_t finger = 1;
  int shots = 0;

  Path(std::uint32_t w, std::uint32_t h, bool touch, std::string label,
       std::initializer_list<std::pair<const char*, const char*>> switches = {})
      : width(w), height(h), name(std::move(label)) {
    if (touch) more.push_back(std::make_unique<test::ScopedEnv>("KOR_TOUCH_UI", "1"));
    for (const auto& [switch_name, value] : switches) more.push_back(std::make_unique<test::ScopedEnv>(switch_name, value));
    env::reset_for_tests();
    const auto base = test::fresh_data_base();
    std::filesystem::create_directories(base / "Velmora");
    std::ofstream(base / "Velmora" / "progress.ron") << "salvage 400\ntutorial 1\n";
    progress::reset_for_tests();
    auto made = platform::EventLoop::create();
    if (made) loop = std::make_unique<platform::EventLoop>(std::move(*made));
    app = std::make_unique<App>(std::nullopt);
    app->headless_scale = 1.0;
    app->restore_state();
    if (auto gpu = test::headless_device(w, h)) app->device_recovered(std::move(gpu));
    test::screens_look(*app);  // the paths check the screens, not the world behind them
  }
  ~Path() {
    app.reset();
    progress::dev_switch(false);
    progress::reset_for_tests();
    env::reset_for_tests();
  }
  bool ready() const { return loop && app->gpu && app->game; }
  game::Game& game() { return *app->game; }
  ui::Context& ctx() { return app->ui->context(); }

  void frame() {
    if (pad) app->pending_pads = std::vector<PadState>{*pad};
    app->pacer.deadline.reset();
    app->frame();
  }
  bool until(const std::function<bool()>& done, int frames = 1200) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }
  void shot(const char* what) {
    const char* dir = std::getenv("KOR_TEST_PNG_DIR");
    if (!dir) return;
    auto image = app->gpu->gpu.read_texture(app->gpu->offscreen.get(), width, height);
    if (!image) return;
    std::vector<std::uint8_t> rgba = image->rgba;  // the offscreen target is BGRA
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    (void)platform::write_png(std::string(dir) + "/path_" + name + "_" + std::to_string(++shots) + "_" + what + ".png",
                              width, height, rgba);
  }

  // A finger down and up again at a point, with frames between as a hand takes.
  void tap(float x, float y) {
    const std::uint64_t id = finger++;
    send_touch(id, 0, x, y);
    frame();
    send_touch(id, 2, x, y);
    for (int i = 0; i < 3; ++i) frame();
  }
  // What a TV's remote (or the phone paired with it) types: the window's text events.
  void type(const char* text) {
    platform::WindowEvent e{K::Text};
    e.text = text;
    app->window_event(*loop, e);
    frame();
  }
  // A key of the remote (or a keyboard) down and up, a frame after each.
  void key(std::uint8_t k) {
    platform::WindowEvent e{K::Key};
    e.key = k;
    e.pressed = true;
    app->window_event(*loop, e);
    frame();
    e.pressed = false;
    app->window_event(*loop, e);
    for (int i = 0; i < 2; ++i) frame();
  }
  void send_touch(std::uint64_t id, std::uint8_t phase, float x, float y) {
    app->window_event(*loop, test::touch_event(id, phase, x, y));
  }
  std::optional<ui::Rect> rect(ui::Id id) {
    frame();
    return ctx().rect_of(id);
  }
  bool tap_region(ui::Id id) {
    const auto r = rect(id);
    if (!r) return false;
    tap(r->center().x, r->center().y);
    return true;
  }
  bool tap_pause_card(std::uint8_t code, std::uint8_t argument) {
    for (int i = 0; i < 3; ++i) frame();
    for (const auto& card : app->taps.pause_cards)
      if (card.code == code && card.argument == argument) {
        tap((card.rect.left + card.rect.right) * 0.5f, (card.rect.top + card.rect.bottom) * 0.5f);
        return true;
      }
    return false;
  }

  // One press of a pad's button (or d-pad direction): down for a frame, then up.
  void press(const std::function<void(PadState&)>& button) {
    PadState held = *pad;
    button(held);
    pad = held;
    frame();
    pad = base_pad();
    for (int i = 0; i < 2; ++i) frame();
  }
  static PadState base_pad() {
    PadState p;
    p.connected = 1;
    p.family = gamepad::PadFamily::Xbox;
    return p;
  }
  void confirm() { press([](PadState& p) { p.south = 1; }); }
  void start_button() { press([](PadState& p) { p.start = 1; }); }
  // Pushes the d-pad towards the target from the focused control, as someone who sees both
  // does, until the target holds the focus.
  bool walk_to(ui::Id target) {
    for (int i = 0; i < 16; ++i) {
      frame();
      const auto focused = ctx().focused_id();
      if (focused == target) return true;
      const auto to = ctx().rect_of(target);
      if (!to) return false;
      const auto from = focused ? ctx().rect_of(*focused) : std::nullopt;
      const ui::Vec2 a = from ? from->center() : ui::Vec2{0, 0};
      const ui::Vec2 d = to->center() - a;
      const bool across = std::abs(d.x) > std::abs(d.y);
      press([&](PadState& p) {
        if (across) p.dpad_x = d.x > 0 ? 1.0f : -1.0f;
        else p.dpad_y = d.y > 0 ? -1.0f : 1.0f;  // up is positive
      });
    }
    return ctx().focused_id() == target;
  }
  bool pick(ui::Id target) {
    if (!walk_to(target)) return false;
    confirm();
    return true;
  }
};

ui::Id pause_act(std::uint8_t kind, std::uint8_t argument) { return ui::Id("pause-act").with(kind).with(argument); }
ui::Id nav(ui::Id key) { return ui::Id("contracts").with(key).with("hit"); }

bool owns_strider() { return progress::owns_legs(progress::load(), Legs::Strider); }

std::optional<std::uint64_t> medal_picked(Path& t) { return ui::load_temp(t.ctx(), "medals-pick"); }

void touch_path(std::uint32_t w, std::uint32_t h, const char* label) {
  Path t(w, h, true, label);
  ASSERT_TRUE(t.ready());
  game::Game& g = t.game();
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  t.frame();
  t.shot("title");

  // The title: a tap anywhere but its cells starts the wave run.
  t.tap(fw * 0.5f, 40);
  ASSERT_TRUE(t.until([&] { return g.run_active; }, 10));
  ASSERT_TRUE(t.until([&] { return t.app->overlay.touch_controls; }, 20));
  // The pause icon at the top left, then the developer page's FINISH · WON.
  const auto anchor = t.app->overlay.pause_anchor;
  t.tap(std::max(anchor[0], 22.0f) + 10.0f, std::max(anchor[1], 18.0f) + 10.0f);
  ASSERT_TRUE(g.paused);
  t.shot("pause");
  ASSERT_TRUE(t.tap_pause_card(5, 1));
  ASSERT_TRUE(t.tap_pause_card(6, 1));
  ASSERT_FALSE(g.paused);

  // The debrief after the end delay; a tap on Menu leaves for the title.
  ASSERT_TRUE(t.until([&] { return t.ctx().rect_of("debrief-menu").has_value(); })) << "no debrief";
  t.shot("debrief");
  ASSERT_TRUE(t.tap_region("debrief-menu"));
  ASSERT_TRUE(t.until([&] { return !g.run_active; }, 10)) << "Menu by touch did not leave the debrief";

  // With progress on the title's tap opens the contract list; a tap beside its buttons starts
  // nothing, GARAGE opens the garage.
  progress::dev_switch(true);
  t.tap(fw * 0.5f, 40);
  ASSERT_TRUE(t.until([&] { return g.contracts_open; }, 10));
  t.shot("contracts");
  t.tap(4, fh - 4);
  EXPECT_FALSE(g.run_active) << "a tap on the contract list's backdrop started a run";
  EXPECT_TRUE(g.contracts_open);
  ASSERT_TRUE(t.tap_region(nav("select-garage")));
  ASSERT_TRUE(t.until([&] { return g.garage_open; }, 10));
  t.tap(4, fh - 4);
  EXPECT_FALSE(g.run_active) << "a tap on the garage's stage started a run";
  t.shot("garage");
  ASSERT_FALSE(owns_strider());

  // Strider, the legs' second card: bought and fitted; BACK leaves for the list.
  ASSERT_TRUE(t.tap_region(nav(ui::Id("part").with(std::uint8_t{0}).with(std::size_t{1}))));
  ASSERT_TRUE(t.until(owns_strider, 10)) << "the tap on Strider bought nothing";
  EXPECT_EQ(progress::load().salvage, 150u);
  // The medals page, its second medal, and back to the parts.
  ASSERT_TRUE(t.tap_region(nav("garage-medals")));
  ASSERT_EQ(garage::MEDALS_OPEN.load(), 1);
  ASSERT_TRUE(t.tap_region(nav(ui::Id("medal").with(std::size_t{1}))));
  EXPECT_EQ(medal_picked(t), 1u);
  t.shot("medals");
  ASSERT_TRUE(t.tap_region(nav("garage-medals")));
  ASSERT_EQ(garage::MEDALS_OPEN.load(), 0);
  ASSERT_TRUE(t.tap_region(nav("garage-back")));
  ASSERT_TRUE(t.until([&] { return !g.garage_open; }, 10));
  ASSERT_TRUE(g.contracts_open);

  // The first contract, finished from the pause panel, and its debrief.
  ASSERT_TRUE(t.tap_region(nav(ui::Id("card").with(std::size_t{0}))));
  ASSERT_TRUE(t.until([&] { return g.run_active; }, 600)) << "the contract did not start";
  ASSERT_TRUE(t.until([&] { return t.app->overlay.touch_controls; }, 20));
  t.tap(std::max(anchor[0], 22.0f) + 10.0f, std::max(anchor[1], 18.0f) + 10.0f);
  ASSERT_TRUE(g.paused);
  ASSERT_TRUE(t.tap_pause_card(5, 1));
  ASSERT_TRUE(t.tap_pause_card(6, 1));
  ASSERT_TRUE(t.until([&] { return t.ctx().rect_of(nav(ui::Id("debrief").with(std::size_t{2}))).has_value(); }))
      << "no contract debrief";
  ASSERT_TRUE(g.contract_result.has_value());
  EXPECT_TRUE(g.contract_result->won) << "FINISH · WON left the contract lost on its debrief";
  t.until([] { return false; }, 80);  // its stars and counters run in
  t.shot("contract_debrief");
  ASSERT_TRUE(t.tap_region(nav(ui::Id("debrief").with(std::size_t{2}))));  // Back
  ASSERT_TRUE(t.until([&] { return !g.run_active && g.contracts_open; }, 10));
}

void pad_path(std::uint32_t w, std::uint32_t h, const char* label) {
  Path t(w, h, false, label);
  ASSERT_TRUE(t.ready());
  game::Game& g = t.game();
  t.pad = Path::base_pad();
  t.frame();
  t.frame();
  t.shot("title");

  // Confirm with nothing focused on the title plays.
  t.confirm();
  ASSERT_TRUE(t.until([&] { return g.run_active; }, 10));
  // Start pauses; the d-pad walks to DEVELOPER, confirm opens it, then FINISH · WON.
  t.start_button();
  ASSERT_TRUE(g.paused);
  t.shot("pause");
  ASSERT_TRUE(t.pick(pause_act(5, 1)));
  ASSERT_TRUE(t.pick(pause_act(6, 1)));
  ASSERT_TRUE(t.until([&] { return !g.paused; }, 10));

  // The debrief: confirm with nothing focused goes on to the title.
  ASSERT_TRUE(t.until([&] { return t.ctx().rect_of("debrief-menu").has_value(); })) << "no debrief";
  t.shot("debrief");
  t.confirm();
  ASSERT_TRUE(t.until([&] { return !g.run_active; }, 10)) << "confirm did not leave the debrief";

  progress::dev_switch(true);
  t.confirm();
  ASSERT_TRUE(t.until([&] { return g.contracts_open; }, 10));
  t.shot("contracts");
  ASSERT_TRUE(t.pick(nav("select-garage")));
  ASSERT_TRUE(t.until([&] { return g.garage_open; }, 10));
  t.shot("garage");
  ASSERT_FALSE(owns_strider());
  ASSERT_TRUE(t.pick(nav(ui::Id("part").with(std::uint8_t{0}).with(std::size_t{1}))));
  ASSERT_TRUE(t.until(owns_strider, 10)) << "confirm on Strider bought nothing";
  EXPECT_EQ(progress::load().salvage, 150u);
  // The medals page: the focus on a medal picks it; then back to the parts.
  ASSERT_TRUE(t.pick(nav("garage-medals")));
  ASSERT_EQ(garage::MEDALS_OPEN.load(), 1);
  ASSERT_TRUE(t.walk_to(nav(ui::Id("medal").with(std::size_t{1}))));
  t.frame();
  EXPECT_EQ(medal_picked(t), 1u);
  t.shot("medals");
  ASSERT_TRUE(t.pick(nav("garage-medals")));
  ASSERT_EQ(garage::MEDALS_OPEN.load(), 0);
  ASSERT_TRUE(t.pick(nav("garage-back")));
  ASSERT_TRUE(t.until([&] { return !g.garage_open; }, 10));

  ASSERT_TRUE(t.pick(nav(ui::Id("card").with(std::size_t{0}))));
  ASSERT_TRUE(t.until([&] { return g.run_active; }, 600)) << "the contract did not start";
  t.start_button();
  ASSERT_TRUE(g.paused);
  ASSERT_TRUE(t.pick(pause_act(5, 1)));
  ASSERT_TRUE(t.pick(pause_act(6, 1)));
  ASSERT_TRUE(t.until([&] { return t.ctx().rect_of(nav(ui::Id("debrief").with(std::size_t{0}))).has_value(); }))
      << "no contract debrief";
  ASSERT_TRUE(g.contract_result.has_value());
  EXPECT_TRUE(g.contract_result->won) << "FINISH · WON left the contract lost on its debrief";
  t.until([] { return false; }, 80);
  t.shot("contract_debrief");
  ASSERT_TRUE(t.pick(nav(ui::Id("debrief").with(std::size_t{2}))));  // Back
  ASSERT_TRUE(t.until([&] { return !g.run_active && g.contracts_open; }, 10));
}

// Each way at two sizes: a wide screen, and a smaller one whose screens take their compact forms.
TEST(HeadlessPaths, TouchesAloneGoFromTheTitleThroughARunTheGarageAndAContract) { touch_path(640, 360, "touch"); }
TEST(HeadlessPaths, TouchesAloneGoTheSameWayOnASmallScreen) { touch_path(568, 320, "touch_small"); }
TEST(HeadlessPaths, PadPressesAloneGoTheSameWay) { pad_path(640, 360, "pad"); }
TEST(HeadlessPaths, PadPressesAloneGoTheSameWayOnASmallScreen) { pad_path(568, 320, "pad_small"); }

// The bug form by a pad, asked for from the pause panel: its directions walk the fields and on
// to the buttons, Send passed over while there are no words, and its confirm clicks the button
// the walk reached. Without words the pad cancels; with words typed it sends.
TEST(HeadlessPaths, APadWalksTheBugFormToCancelOrSend) {
  const auto out = test::fresh_data_base() / "bugs";
  Path t(640, 360, false, "pad_bug", {{"KOR_BUG_FORM", "imgui"}, {"KOR_BUG_SAVE", out.c_str()}});
  ASSERT_TRUE(t.ready());
  game::Game& g = t.game();
  const auto down = [](PadState& p) { p.dpad_y = -1.0f; };
  t.pad = Path::base_pad();
  t.frame();
  t.frame();
  t.confirm();
  ASSERT_TRUE(t.until([&] { return g.run_active; }, 10));
  t.start_button();
  ASSERT_TRUE(g.paused);
  const auto open_form = [&] {
    if (!t.pick(pause_act(4, 0))) return false;
    return t.until([&] { return t.app->bug_flow.phase == BugFlow::Phase::Open; }, 20);
  };

  test::clear_log();
  ASSERT_TRUE(open_form());
  t.frame();
  t.press(down);  // the email field
  t.press(down);  // Send has nothing to send: Cancel
  t.shot("bug_form_cancel");
  t.confirm();
  EXPECT_TRUE(test::logged("bug: cancelled")) << "the pad's confirm on Cancel closed nothing";
  EXPECT_EQ(t.app->bug_flow.phase, BugFlow::Phase::Idle);
  EXPECT_TRUE(g.paused) << "the form closed over the pause panel";
  t.frame();
  EXPECT_EQ(t.app->bug_flow.phase, BugFlow::Phase::Idle) << "the confirm asked for another form";

  ASSERT_TRUE(open_form());
  t.frame();
  t.type("the gate stays shut");
  t.press(down);
  t.press(down);  // Send
  t.shot("bug_form_send");
  t.confirm();
  EXPECT_TRUE(test::logged("bug: sending (19 chars, pause-menu)")) << "the pad's confirm on Send sent nothing";
  EXPECT_EQ(t.app->bug_flow.phase, BugFlow::Phase::Idle);
  EXPECT_TRUE(g.paused);
}

// On a TV, by the pad and the remote alone: the options' A BUG? row on the title, then the
// remote's words into the form's fields, which take no typing of their own. The field the
// focus walk reaches is the one the remote types into, and the pad's confirm over the form
// starts no run behind it. The remote's arrows walk the form as the pad's directions do, on to
// Send, which the pad's confirm clicks.
TEST(HeadlessPaths, OnATvThePadOpensTheBugFormAndTheRemoteFillsItsFields) {
  const auto out = test::fresh_data_base() / "bugs";
  Path t(640, 360, false, "tv",
         {{"KOR_TV", "1"}, {"KOR_HEADLESS", "1"}, {"KOR_BUG_FORM", "imgui"}, {"KOR_BUG_SAVE", out.c_str()}});
  ASSERT_TRUE(env::tv().on);
  ASSERT_TRUE(t.ready());
  game::Game& g = t.game();
  const auto row = [](OptionKind kind) {
    OptionsAction a;
    a.kind = kind;
    return title::act_id(a);
  };
  t.pad = Path::base_pad();
  t.frame();
  t.frame();
  t.shot("title");
  ASSERT_TRUE(t.pick(row(OptionKind::Options)));
  ASSERT_TRUE(t.until([&] { return t.ctx().rect_of(row(OptionKind::Bug)).has_value(); }, 10));
  t.shot("options");
  test::clear_log();
  ASSERT_TRUE(t.pick(row(OptionKind::Bug)));
  ASSERT_TRUE(t.until([&] { return t.app->bug_flow.phase == BugFlow::Phase::Open; }, 20));
  t.frame();
  EXPECT_TRUE(test::logged("WARN kor_app::tv: tv: no keyboard for the text field"));

  t.type("The ice gave way");
  EXPECT_EQ(t.app->bug_flow.text, "The ice gave way");
  t.type(" under me");
  EXPECT_EQ(t.app->bug_flow.text, "The ice gave way under me");
  // Down walks to the email field, and the remote's words go there.
  const std::string email = t.app->bug_flow.email;
  t.press([](PadState& p) { p.dpad_y = -1.0f; });
  t.type("juno@example.org");
  EXPECT_EQ(t.app->bug_flow.email, email + "juno@example.org");
  EXPECT_EQ(t.app->bug_flow.text, "The ice gave way under me");
  t.shot("bug_form");
  t.confirm();
  EXPECT_FALSE(g.run_active) << "the pad's confirm over the form started a run";
  EXPECT_EQ(t.app->bug_flow.phase, BugFlow::Phase::Open);
  t.key(input::key::kArrowDown);  // Send
  t.shot("bug_form_send");
  t.confirm();
  EXPECT_TRUE(test::logged("bug: sending (25 chars, options)")) << "the pad's confirm on Send sent nothing";
  EXPECT_EQ(t.app->bug_flow.phase, BugFlow::Phase::Idle);
  EXPECT_FALSE(g.run_active);
}

}  // namespace
}  // namespace kor::app
