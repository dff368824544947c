// Keys typed into the game's window on an X server of our own: the full-screen key switches full
// screen both ways and the title is laid out for the window after it, Escape on the title saves
// and quits, and Escape in a match pauses and resumes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/screens/title.h"
#include "platform/png.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

TEST(WindowedInput, TheFullScreenKeyTogglesAndEscapeOnTheTitleQuits) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  // The keys' lines and the saved tune are checked, not the picture: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: on")) << child->output();
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: off")) << child->output();
  EXPECT_TRUE(child->running());

  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key Escape"), 0);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_TRUE(std::filesystem::exists(base / "Velmora" / "tune.ron"));
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
}

// Full screen on and off where no window manager resizes the window (as on this X server): the
// title is laid out for the window again, and a click on START lands on it.
TEST(WindowedInput, AfterFullScreenOnAndOffAClickLandsWhereTheTitleShowsIt) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // Where the click lands is checked by the run it starts, not by the picture: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: on")) << child->output();
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: off")) << child->output();

  constexpr float kW = 320, kH = 180;
  const auto probe = title::map_cells(0, 0, 136, 0.94f * kW, true, false);
  const std::size_t rows = probe.back().rect.min_y > probe.front().rect.min_y ? 2 : 1;
  const title::DesktopPlan plan = title::desktop_plan(kW, kH, 0, 7, false, rows);
  // A click before the title showed again is made again: the wait between clicks bounds nothing.
  EXPECT_TRUE(test::eventually([&] {
    EXPECT_EQ(test::window_click(*tool, display->name(), 0.5f * kW, plan.start_y), 0);
    return child->wait_for("kor_app::match: run on map ", 10s);
  })) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// The pause panel's teal heading, rows and corner marks: blue and green well above red, which
// neither the grass, the ground nor the mech's paint show.
int panel_pixels(const test::Shot& s) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4) {
    const int r = s.rgba[i], g = s.rgba[i + 1], b = s.rgba[i + 2];
    if (b > 110 && g > 110 && b > r + 70) ++n;
  }
  return n;
}

TEST(WindowedInput, EscapeInAMatchPausesTheNextResumesAndAHeldEscapeStepsOnce) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The pause panel's teal is checked against the run behind it, not the world: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_START", "1"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  // Before the run starts the game is on its title, where Escape quits.
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map ")) << child->output();
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  // The run's own picture: the title's teal may still be on the screen for a frame or two.
  const auto shot_in_play = test::shot_when(
      *xwd, display->name(), [](const test::Shot& s) { return test::green_spread(s) > 40 && panel_pixels(s) < 5000; },
      20s);
  ASSERT_TRUE(shot_in_play) << "no window picture";

  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key Escape"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: paused at ")) << child->output();
  const std::optional<test::Shot> paused = test::shot_when(*xwd, display->name(), [&](const test::Shot& s) {
    return panel_pixels(s) > panel_pixels(*shot_in_play) + 500;
  });
  ASSERT_TRUE(paused) << "no window picture";
  if (const char* out = std::getenv("KOR_TEST_PNG")) (void)platform::write_png(out, paused->width, paused->height, paused->rgba);
  EXPECT_GT(panel_pixels(*paused), panel_pixels(*shot_in_play) + 500) << "the pause panel does not show";

  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key Escape"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: resumed at ")) << child->output();

  // Held, Escape repeats (the X server repeats held keys): it pauses once and goes no further,
  // neither resuming nor quitting.
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keydown Escape"), 0);
  ASSERT_TRUE(test::eventually([&] { return test::count(child->output(), "kor_app: paused at ") >= 2; }))
      << child->output();
  // The repeats of the held key: the X server's first comes 660 ms after the press, the next
  // every 40 ms.
  std::this_thread::sleep_for(1000ms);
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keyup Escape"), 0);
  // Events are taken in order: once the full-screen key's line shows, every repeat was taken.
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: on")) << child->output();
  EXPECT_TRUE(child->running());
  EXPECT_EQ(test::count(child->output(), "kor_app: paused at "), 2) << child->output();
  EXPECT_EQ(test::count(child->output(), "kor_app: resumed at "), 1) << child->output();

  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// A run takes the cursor for aiming in the frame it starts; its end frees it.
TEST(WindowedInput, ARunTakesTheCursorForAimingAndItsEndFreesIt) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "needs Xvfb";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The cursor's lines are checked: the light look, and the match's largest step to the scripted end.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info,kor_app=debug"},
                                                                     {"KOR_START", "1"},
                                                                     {"KOR_END", "won"},
                                                                     {"KOR_LOOK", test::light_look_switch()},
                                                                     {"KOR_DT", "0.05"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("run end: won grade")) << child->output();
  ASSERT_TRUE(child->wait_for("cursor: free")) << child->output();
  const std::string out = child->output();
  const auto started = out.find("kor_app::match: run on map "), captured = out.find("cursor: captured for aiming");
  const auto ended = out.find("run end: won grade"), freed = out.find("cursor: free");
  ASSERT_NE(captured, std::string::npos) << out;
  EXPECT_LT(started, captured) << out;
  EXPECT_LT(captured, ended) << out;
  EXPECT_LT(ended, freed) << out;
  EXPECT_EQ(test::count(out, "cursor: captured for aiming"), 1) << out;
  EXPECT_EQ(out.find("mouse capture: "), std::string::npos) << out;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << out;
}

}  // namespace
}  // namespace kor::app
