// The garage through App::frame, clicked with window events: a paint opened by a medal that
// KOR_EARNED granted, legs bought, legs refused while progress.ron is read-only, and after the
// game closes and starts again all that was shown is there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/input/keys.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/progress/progress.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/gpu_state.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "support.h"

namespace kor::app {
namespace {

namespace fs = std::filesystem;
using K = platform::WindowEventKind;

class Garage {
 public:
  Garage() {
    env::reset_for_tests();
    progress::reset_for_tests();
    if (auto made = platform::EventLoop::create()) loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    app_ = std::make_unique<App>(std::nullopt);
    started_ = test::start_headless(*app_, 640, 360);
  }
  bool ready() const { return loop_ && started_ && app_->game; }
  App& app() { return *app_; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app_->pacer.deadline.reset();
      app_->frame();
    }
  }
  // A click in the middle of a widget of the last frame, as the window reports it.
  bool click(const ui::Id& id) {
    const auto r = app_->ui->context().rect_of(id);
    if (!r) return false;
    app_->window_event(*loop_, test::cursor_event((r->min_x + r->max_x) * 0.5, (r->min_y + r->max_y) * 0.5));
    frames(1);
    app_->window_event(*loop_, test::button_event(true));
    app_->window_event(*loop_, test::button_event(false));
    frames(4);
    return true;
  }
  void send(const platform::WindowEvent& e) { app_->window_event(*loop_, e); }
  void close() { app_->window_event(*loop_, platform::WindowEvent{K::CloseRequested}); }

 private:
  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<App> app_;
  bool started_ = false;
};

ui::Id slot_tile(std::uint64_t slot) { return ui::Id("contracts").with(ui::Id("garage-slot").with(slot)).with("hit"); }
ui::Id card(std::uint64_t slot, std::uint64_t row) {
  return ui::Id("contracts").with(ui::Id("part").with(slot).with(row)).with("hit");
}

// A fresh data folder whose progress file holds `text`, written before any App reads it.
fs::path fresh_progress(std::string_view text) {
  const fs::path file = test::fresh_data_base() / "Velmora" / "progress.ron";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  return file;
}

TEST(HeadlessGarage, WhatTheGarageShowsBoughtOutlivesARestart) {
  const fs::path file = fresh_progress("salvage 600\ntutorial 1\n");
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  test::ScopedEnv on("KOR_PROGRESS", "1");
  Progress shown;
  {
    test::ScopedEnv garage("KOR_CONTRACT", "garage");
    test::ScopedEnv slot("KOR_GARAGE", "paint");
    test::ScopedEnv earned("KOR_EARNED", "untouchable");
    Garage s;
    ASSERT_TRUE(s.ready());
    game::Game& g = *s.app().game;
    for (int i = 0; i < 60 && !g.garage_open; ++i) s.frames(1);
    ASSERT_TRUE(g.garage_open);
    s.frames(4);
    // Ivory, the paint after the factory finish, opened by the granted medal.
    test::clear_log();
    ASSERT_TRUE(s.click(card(3, 1)));
    EXPECT_TRUE(test::logged("garage: ivory fitted"));
    EXPECT_EQ(progress::load().paint, Paint::Ivory);
    // Strider, bought on the legs slot.
    ASSERT_TRUE(s.click(slot_tile(0)));
    ASSERT_TRUE(s.click(card(0, 1)));
    EXPECT_TRUE(test::logged("garage: strider fitted"));
    EXPECT_EQ(progress::load().salvage, 350u);

    // Stompers while progress.ron is read-only: the save fails and nothing shows bought.
    const std::string kept = test::slurp(file);
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const Progress before = progress::load();
    ASSERT_TRUE(s.click(card(0, 2)));
    EXPECT_FALSE(test::logged("garage: stompers fitted"));
    EXPECT_TRUE(test::logged("WARN kor_app::tune::store: cannot save progress.ron: Permission denied"));
    EXPECT_TRUE(test::logged("WARN kor_app::progress: choice not kept: progress.ron could not be saved"));
    EXPECT_EQ(progress::load(), before) << "nothing shown bought that is not kept";
    EXPECT_EQ(test::slurp(file), kept);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);

    shown = progress::load();
    s.close();
  }

  // The next start reads the file afresh, without the grant.
  Garage s;
  ASSERT_TRUE(s.ready());
  s.frames(3);
  const Progress now = progress::load();
  EXPECT_EQ(now, shown);
  EXPECT_EQ(now.salvage, 350u);
  EXPECT_EQ(progress::current_paint(), Paint::Ivory);
  EXPECT_EQ(progress::current_legs(), Legs::Strider);
  EXPECT_TRUE(progress::has_medal(now, Medal::Untouchable));
}

// Every text the last frame painted.
std::vector<std::string> painted(App& app) {
  std::vector<std::string> out;
  for (const ui::Shape* s : app.ui->context().recorded())
    if (s->kind == ui::Shape::Kind::Text) out.push_back(s->text);
  return out;
}
bool painted_with(App& app, const std::string& part) {
  for (const std::string& t : painted(app))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// A contract's debrief, its garage and back: the debrief's figures follow the record after a
// purchase, and a pay or a purchase that could not be saved is said on both screens.
TEST(HeadlessGarage, TheDebriefFollowsTheRecordAndSaysWhatWasNotSaved) {
  const fs::path file = fresh_progress("salvage 600\ntutorial 1\n");
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  test::ScopedEnv on("KOR_PROGRESS", "1");
  test::ScopedEnv no_reel("KOR_NO_REPLAY", "1");
  test::ScopedEnv look("KOR_LOOK", test::screens_look_switch());
  Garage s;
  ASSERT_TRUE(s.ready());
  s.app().ui->context().record_painting(true);
  game::Game& g = *s.app().game;
  const auto debrief = [&](bool won) {
    game::start_contract(g, 0);
    s.frames(2);
    game::dev_award_medals(g, won);
    ASSERT_TRUE(g.contract_result.has_value());
    ASSERT_TRUE(game::back(g)) << "past the sign-off";
    s.frames(3);
  };
  debrief(true);
  const std::uint32_t paid = progress::load().salvage;
  ASSERT_GT(paid, 600u);
  EXPECT_TRUE(painted_with(s.app(), fmt::format("Garage \u00B7 {} salvage", paid)));
  EXPECT_FALSE(painted_with(s.app(), "Progress could not be saved"));

  // Strider bought from the debrief's garage, then BACK to the debrief.
  ASSERT_TRUE(s.click(ui::Id("contracts").with(ui::Id("debrief-garage")).with("hit")));
  ASSERT_TRUE(g.garage_open);
  ASSERT_TRUE(s.click(card(0, 1)));
  ASSERT_TRUE(test::logged("garage: strider fitted"));
  const std::uint32_t left = progress::load().salvage;
  ASSERT_LT(left, paid);
  ASSERT_TRUE(s.click(ui::Id("contracts").with(ui::Id("garage-back")).with("hit")));
  ASSERT_FALSE(g.garage_open);
  s.frames(2);
  EXPECT_TRUE(painted_with(s.app(), fmt::format("Garage \u00B7 {} salvage", left)))
      << "the debrief still shows the salvage before the purchase";
  EXPECT_FALSE(painted_with(s.app(), fmt::format("Garage \u00B7 {} salvage", paid)));
  (void)test::texture_picture(s.app(), s.app().gpu->offscreen.get(), 640, 360, true, "debrief_after_purchase");

  // With progress.ron read-only: the contract's pay and a purchase are not kept, and both
  // screens say so.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  game::leave_to_title(g);
  debrief(false);
  EXPECT_TRUE(painted_with(s.app(), "Progress could not be saved")) << "the debrief shows a pay that is gone";
  (void)test::texture_picture(s.app(), s.app().gpu->offscreen.get(), 640, 360, true, "debrief_not_saved");
  ASSERT_TRUE(s.click(ui::Id("contracts").with(ui::Id("debrief-garage")).with("hit")));
  ASSERT_TRUE(s.click(card(0, 2)));
  EXPECT_FALSE(test::logged("garage: stompers fitted"));
  EXPECT_TRUE(painted_with(s.app(), "Progress could not be saved")) << "the garage drops a purchase silently";
  (void)test::texture_picture(s.app(), s.app().gpu->offscreen.get(), 640, 360, true, "garage_not_saved");
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  game::leave_to_title(g);
}

// An Enter meant for the reel that reaches the window after the reel ended by itself lands on
// the debrief: it chooses nothing there; an Enter pressed once the debrief shows goes on.
TEST(HeadlessGarage, AnEnterPressedBeforeTheDebriefShowsChoosesNothingOnIt) {
  test::fresh_data_base();
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  test::ScopedEnv no_reel("KOR_NO_REPLAY", "1");
  test::ScopedEnv look("KOR_LOOK", test::screens_look_switch());
  Garage s;
  ASSERT_TRUE(s.ready());
  game::Game& g = *s.app().game;
  game::start(g);
  s.frames(2);
  game::dev_award_medals(g, true);
  ASSERT_TRUE(game::back(g)) << "past the sign-off";
  s.frames(3);
  ASSERT_TRUE(s.app().end_screen_since.has_value()) << "no debrief";
  const auto enter = [&](App::Clock::time_point at) {
    auto e = test::key_event(input::key::kEnter, true);
    e.at = at;
    s.send(e);
    e.pressed = false;
    s.send(e);
    s.frames(4);
  };
  enter(*s.app().end_screen_since - std::chrono::milliseconds(40));
  EXPECT_TRUE(g.run_active && g.summary.has_value()) << "an Enter pressed during the reel threw the debrief away";
  enter(App::Clock::now());
  EXPECT_FALSE(g.run_active) << "an Enter on the debrief goes on to the title";
}

}  // namespace
}  // namespace kor::app
