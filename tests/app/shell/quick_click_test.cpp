// Clicks and keys that come faster than the frames, through the App's window events and
// App::frame: a press and its release that both fall between two frames act once, on the title's
// options and on a paused run's.
#include <gtest/gtest.h>

#include <memory>

#include "app/match/game.h"
#include "app/screens/title.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "support.h"

namespace kor::app {
namespace {

class Quick {
 public:
  Quick() {
    env::reset_for_tests();
    if (auto made = platform::EventLoop::create()) loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    app_ = std::make_unique<App>(std::nullopt);
    started_ = test::start_headless(*app_, 640, 360);
    if (started_) test::screens_look(*app_);
  }
  bool ready() const { return loop_ && started_ && app_->game && app_->ui; }
  App& app() { return *app_; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app_->pacer.deadline.reset();
      app_->frame();
    }
  }
  // Frames as the window's loop runs them: until the App sleeps, which a paused run does over
  // its held picture, or a few where it keeps drawing.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      frames(1);
      if (app_->idle) return;
    }
  }
  void send(const platform::WindowEvent& e) { app_->window_event(*loop_, e); }
  // The pointer moved onto the widget and clicked, all of it before the next frame.
  bool click(const ui::Id& id) {
    const auto r = app_->ui->context().rect_of(id);
    if (!r) return false;
    send(test::cursor_event(r->center().x, r->center().y));
    for (const bool down : {true, false}) send(test::button_event(down));
    settle();
    return true;
  }

 private:
  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<App> app_;
  bool started_ = false;
};

ui::Id act(OptionKind k, std::uint8_t value = 0) {
  OptionsAction a;
  a.kind = k;
  a.value = value;
  return title::act_id(a);
}

// CHOOSE, CAMERA's CHANGE and SOUND's CHANGE each open their page at the first quick click, and
// BACK comes back, on the title's options and on the options of a paused run; the last frame
// drawn before the App sleeps shows the page the click opened.
TEST(HeadlessClicks, AQuickClickBetweenTwoFramesOpensTheOptionsPages) {
  test::fresh_data_base();
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  for (const bool paused : {false, true}) {
    Quick q;
    ASSERT_TRUE(q.ready());
    App& a = q.app();
    if (paused) {
      game::start(*a.game);
      q.frames(2);
      a.set_paused(true);
      a.options_open = true;
    } else {
      a.options_at_start = true;
    }
    q.frames(3);
    // Each page's button and a region only that page draws.
    const struct {
      OptionKind button;
      std::uint8_t page;
      ui::Id shown;
    } pages[] = {{OptionKind::Graphics, 2, act(OptionKind::Quality)},
                 {OptionKind::Camera, 5, act(OptionKind::Drone, 0)},
                 {OptionKind::Sound, 4, ui::Id("title-volume")}};
    for (const auto& p : pages) {
      SCOPED_TRACE(testing::Message() << (paused ? "paused" : "title") << " page " << int(p.page));
      ASSERT_EQ(a.options_page, 0);
      ASSERT_TRUE(q.click(act(p.button))) << "no button";
      EXPECT_EQ(a.options_page, p.page) << "a quick click was lost";
      EXPECT_TRUE(a.ui->context().rect_of(p.shown)) << "the page opened but the screen still shows the one before";
      EXPECT_FALSE(a.ui->context().rect_of(act(p.button))) << "the page before is still on the screen";
      ASSERT_TRUE(q.click(act(OptionKind::Back)));
      EXPECT_EQ(a.options_page, 0) << "BACK";
      EXPECT_TRUE(a.ui->context().rect_of(act(p.button))) << "the main page is not on the screen";
      EXPECT_TRUE(paused ? a.options_open : a.options_at_start);
    }
    if (paused) {
      q.settle();
      EXPECT_TRUE(a.idle) << "a paused run's options never went to sleep";
    }
  }
}

}  // namespace
}  // namespace kor::app
