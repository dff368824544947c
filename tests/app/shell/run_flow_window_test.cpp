// The way into a run and back out, in a window on an X server of our own, clicked and typed as
// a player does: a finished run returns to the title, a map picked there is built away and swapped in,
// START plays on it, QUIT on the pause panel leaves it; and a language picked in the options is
// still there after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/lang/choice.h"
#include "app/screens/pause.h"
#include "app/screens/title.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

using test::window_keys;

// Until the accent fills `cell` at its middle and a quarter in: the title's selected map cell, the
// pause panel's RESUME (which no lone mark of the run's overlay passes for).
bool accent_shown(const std::string& xwd, const std::string& display, const ui::Rect& cell) {
  const auto accent_at = [](const test::Shot& shot, float fx, float fy) {
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    if (x >= static_cast<int>(shot.width) || y >= static_cast<int>(shot.height)) return false;
    const std::size_t at = (static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)) * 4;
    return shot.rgba[at] < 120 && shot.rgba[at + 1] > 150;
  };
  const auto shown = [&](const test::Shot& shot) {
    return accent_at(shot, cell.center().x, cell.center().y) &&
           accent_at(shot, cell.min_x + 0.25f * cell.width(), cell.center().y);
  };
  const auto shot = test::shot_when(xwd, display, shown);
  return shot && shown(*shot);
}

int click(const std::string& tool, const std::string& display, const ui::Rect& r) {
  return test::window_click(tool, display, r.center().x, r.center().y);
}

TEST(WindowedRunFlow, ARunEndsToTheTitleAPickedMapIsSwappedInAndQuitLeavesTheNextRun) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !xwd || !tool) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The screens and the log are checked, not the world's picture: the light look, and the match's
  // largest step to the scripted end.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info,kor_app=debug"},
                                                                     {"KOR_START", "1"},
                                                                     {"KOR_END", "won"},
                                                                     {"KOR_NO_REPLAY", "1"},
                                                                     {"KOR_LOOK", test::light_look_switch()},
                                                                     {"KOR_DT", "0.05"}}));
  ASSERT_TRUE(child) << child.error().message;
  test::LogCursor log{*child};

  // The scripted run ends on its debrief; its first button leads to the title and a fresh valley.
  ASSERT_TRUE(log.next("kor_app::match: run on map 0")) << child->output();
  ASSERT_TRUE(log.next("run end: won grade")) << child->output();
  // After the end delay the debrief shows (the reel is off in this run).
  ASSERT_TRUE(log.next("kor_app::game: replay: ")) << child->output();
  window_keys(*tool, display->name(), "Tab Return");
  ASSERT_TRUE(log.next("kor_app::game: world: valley built here, revision 1")) << child->output();

  // The desert's cell: built on the "map" thread, swapped in while the title shows.
  constexpr float kW = 320, kH = 180;
  const auto probe = title::map_cells(0, 0, 136, 0.94f * kW, true, false);
  const std::size_t rows = probe.back().rect.min_y > probe.front().rect.min_y ? 2 : 1;
  const title::DesktopPlan plan = title::desktop_plan(kW, kH, 0, 7, false, rows);
  const auto cells = title::map_cells(kW * 0.5f, plan.start_y - 25 - 30, 136, 0.94f * kW, true, false);
  const ui::Rect start{kW * 0.5f - 4, plan.start_y - 4, kW * 0.5f + 4, plan.start_y + 4};
  ASSERT_EQ(cells[2].map, 1);
  ASSERT_TRUE(accent_shown(*xwd, display->name(), cells[1].rect));
  ASSERT_EQ(click(*tool, display->name(), cells[2].rect), 0);
  ASSERT_TRUE(log.next("map: building desert on the map thread")) << child->output();
  ASSERT_TRUE(log.next("map: desert built in ")) << child->output();
  ASSERT_TRUE(log.next("map: desert swapped in, revision 2")) << child->output();
  ASSERT_EQ(click(*tool, display->name(), start), 0);
  ASSERT_TRUE(log.next("kor_app::match: run on map 1 ")) << child->output();

  // Escape pauses with the sound; QUIT, the panel's third row, leaves for a fresh desert with the
  // sound on again.
  window_keys(*tool, display->name(), "Escape");
  ASSERT_TRUE(log.next("kor_app: sound paused")) << child->output();
  // The click lands once the panel is on the screen: RESUME's plate in the accent.
  const auto buttons = pause::buttons({}, false, {0, 0, kW, kH});
  for (const pause::Button& b : buttons)
    if (b.action.kind == 0) {
      ASSERT_TRUE(accent_shown(*xwd, display->name(), b.rect)) << "the pause panel did not show";
    }
  for (const pause::Button& b : buttons)
    if (b.action.kind == 2) {  // QUIT
      ASSERT_EQ(click(*tool, display->name(), b.rect), 0);
    }
  ASSERT_TRUE(log.next("kor_app: quit to the title at ")) << child->output();
  ASSERT_TRUE(log.next("kor_app::game: world: desert built here, revision 3")) << child->output();
  ASSERT_TRUE(log.next("kor_app: sound on")) << child->output();

  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "run end: "), 1) << out;
  EXPECT_EQ(test::count(out, "kor_app::match: run on map "), 2) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << out;
}

TEST(WindowedRunFlow, TheLanguagePickedInTheOptionsIsThereAfterARestart) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  // No language from the system: the menu is Automatic, then the languages by their own names.
  // The language's lines are checked, not the picture: the light look.
  const test::Env system = {{"LANG", "C"},          {"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt},
                            {"LC_MESSAGES", std::nullopt}, {"KOR_LANG", std::nullopt}, {"KOR_SIZE", "640x360"},
                            {"KOR_LOOK", test::light_look_switch()}};
  test::Env first = system;
  first.emplace_back("KOR_OPTIONS", "language");
  {
    auto child = test::Child::start(test::window_env(display->name(), first));
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for("language: English (en)")) << child->output();
    ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
    const auto entries = lang::menu_entries();
    const auto de = std::find(entries.begin(), entries.end(), lang::Lang::De);
    ASSERT_NE(de, entries.end());
    std::string tabs = "Tab Tab";  // BACK, "Automatic (system)"
    for (auto it = entries.begin(); it <= de; ++it) tabs += " Tab";
    window_keys(*tool, display->name(), tabs + " Return");
    ASSERT_TRUE(child->wait_for("language picked: Deutsch (de)")) << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
  }
  std::ifstream in(base / "Velmora" / "lang");
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), "de");

  auto again = test::Child::start(test::window_env(display->name(), system));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(again->wait_for("language: Deutsch (de)")) << again->output();
  // Stopped once it runs: a bring-up in progress is waited for.
  ASSERT_TRUE(again->wait_for("first frame ")) << again->output();
  again->signal(SIGTERM);
  EXPECT_EQ(again->wait_exit(), 0) << again->output();
}

}  // namespace
}  // namespace kor::app
