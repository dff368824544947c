// The game's window on an X server of our own, driven by keys as a player would: pause, walk the
// focus to OPTIONS, LANGUAGE and Japanese, pick it, back to the pause panel, which now shows its
// Japanese texts in the Japanese faces.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "app/screens/pause.h"
#include "platform/png.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// Text white and teal inside the middle of the window, where the panel stands.
struct Ink {
  int white = 0, teal = 0;
};
Ink panel_ink(const test::Shot& s) {
  Ink ink;
  for (std::uint32_t y = s.height / 5; y < s.height * 4 / 5; ++y)
    for (std::uint32_t x = s.width / 4; x < s.width * 3 / 4; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
      const int r = s.rgba[i], g = s.rgba[i + 1], b = s.rgba[i + 2];
      if (r > 200 && g > 200 && b > 200) ++ink.white;
      if (b > 110 && g > 110 && b > r + 70) ++ink.teal;
    }
  return ink;
}

TEST(WindowedFonts, PickingJapaneseShowsThePausePanelInJapanese) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The panel's ink is checked, not the world behind it: the light look.
  auto child = test::Child::start(
      test::window_env(display->name(), {{"KOR_START", "1"}, {"KOR_SIZE", "480x270"}, {"KOR_LANG", std::nullopt}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map ")) << child->output();
  auto keys = [&](const std::string& names) { test::window_keys(*tool, display->name(), names); };
  keys("Escape");
  ASSERT_TRUE(child->wait_for("kor_app: paused at ")) << child->output();
  const std::optional<test::Shot> panel =
      test::shot_when(*xwd, display->name(), [](const test::Shot& s) { return panel_ink(s).teal > 400; });
  ASSERT_TRUE(panel && panel_ink(*panel).teal > 400) << "the pause panel did not show";
  // OPTIONS as the pause panel places it on this window.
  for (const pause::Button& b : pause::buttons({}, false, {0, 0, 480, 270}))
    if (b.action.kind == 1) {
      ASSERT_EQ(test::window_click(*tool, display->name(), b.rect.center().x, b.rect.center().y), 0);
    }
  // A page shows from the frame after the one that chose it, and the keys sent after the click
  // are taken from that frame on; they still wait for the options on the screen.
  const auto opened = [&](const test::Shot& s) { return test::differs(s, *panel, 0.05); };
  const std::optional<test::Shot> options = test::shot_when(*xwd, display->name(), opened);
  ASSERT_TRUE(options && opened(*options)) << "the options did not show";
  keys("Tab Tab Tab Tab Tab Return");  // BACK, CHOOSE, then the sound, camera and language rows
  const auto entries = lang::menu_entries();
  const auto ja = std::find(entries.begin(), entries.end(), lang::Lang::Ja);
  ASSERT_NE(ja, entries.end());
  std::string tabs = "Tab Tab";  // BACK, "Automatic (system)"
  for (auto it = entries.begin(); it <= ja; ++it) tabs += " Tab";
  keys(tabs + " Return");
  ASSERT_TRUE(child->wait_for("fonts installed for ja with its CJK pair")) << child->output();
  keys("Escape");  // the options close over the pause panel

  const std::optional<test::Shot> shot =
      test::shot_when(*xwd, display->name(), [](const test::Shot& s) { return panel_ink(s).teal > 400; });
  ASSERT_TRUE(shot) << "no window picture";
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/window_pause_ja.png", shot->width, shot->height, shot->rgba);
  const Ink ink = panel_ink(*shot);
  EXPECT_GT(ink.teal, 400) << "the heading and the corner marks";
  EXPECT_GT(ink.white, 30) << "the rows' texts";
  EXPECT_TRUE(child->running());
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
