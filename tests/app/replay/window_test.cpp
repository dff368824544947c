// The reel in a window: a scripted run that shoots a spotter down ends, its reel names its highlights
// and plays them, and Enter skips it to the debrief.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "app/shell/support.h"
#include "platform/png.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

TEST(WindowedReel, AScriptedRunsReelPlaysAndEnterSkipsToTheDebrief) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !xwd || !tool) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The replayed valley is checked: its ground is drawn, without the ground's shadow and the trees.
  // The match's largest step brings the run's end sooner.
  const std::string look = test::look_switch(test::skip::kTerrainShadow | test::skip::kVegetation);
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info"},
                                                                     {"KOR_MAP", "valley"},
                                                                     {"KOR_LOOK", look},
                                                                     {"KOR_REPLAY", "spotter"},
                                                                     {"KOR_REEL", "drone"},
                                                                     {"KOR_DT", "0.05"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("run end: won", 2 * test::kHang)) << child->output();
  ASSERT_TRUE(child->wait_for("kor_app::game: replay: ")) << child->output();
  EXPECT_EQ(child->output().find("kor_app::game: replay: 0 highlights"), std::string::npos) << child->output();
  ASSERT_TRUE(child->wait_for("replay: highlight 1 of ")) << child->output();
  // The shot fades in from black: the replayed valley shows.
  const std::optional<test::Shot> shot = test::shot_when(
      *xwd, display->name(), [](const test::Shot& s) { return test::green_spread(s, s.height / 2) > 40; });
  ASSERT_TRUE(shot) << "no window picture";
  EXPECT_GT(test::green_spread(*shot, shot->height / 2), 40);  // under the strip and buttons
  if (const char* out = std::getenv("KOR_TEST_PNG")) (void)platform::write_png(out, shot->width, shot->height, shot->rgba);
  ASSERT_EQ(test::xdotool(*tool, display->name(), "search --sync --name Velmora windowfocus --sync key Return"), 0);
  ASSERT_TRUE(child->wait_for("replay: skipped")) << child->output();
  EXPECT_EQ(child->output().find("went another way"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
