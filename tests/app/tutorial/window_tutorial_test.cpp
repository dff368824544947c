// The tutorial in a window on an X server of our own: started by KOR_TUTORIAL, its step panel
// shows in the HUD's top-left corner.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/shell/support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// Teal text pixels of the panel's header in the top-left corner.
std::size_t training_panel_pixels(const test::Shot& shot) {
  std::size_t n = 0;
  for (std::uint32_t y = 18; y < std::min<std::uint32_t>(shot.height, 60); ++y)
    for (std::uint32_t x = 40; x < std::min<std::uint32_t>(shot.width, 200); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 4;
      if (shot.rgba[at] < 110 && shot.rgba[at + 1] > 170 && shot.rgba[at + 2] > 160) ++n;
    }
  return n;
}

TEST(WindowedTutorial, TheStepPanelShowsInTheCorner) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "needs Xvfb and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The panel's text is checked, not the world behind it: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info"}, {"KOR_TUTORIAL", "walk"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  std::size_t best = 0;
  test::shot_when(*xwd, display->name(), [&](const test::Shot& s) {
    best = std::max(best, training_panel_pixels(s));
    return best >= 8;
  });
  EXPECT_GE(best, 8u) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
