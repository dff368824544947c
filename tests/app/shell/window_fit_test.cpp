// A window that does not fit the screen, started with the default size on a screen smaller than
// it: it opens at the largest size of its shape that fits, placed on the screen. And where a
// window of a size opens, as a table.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/window.h"
#include "support.h"

namespace kor::app {
namespace {

TEST(WindowPlace, AWindowTooLargeForTheRoomTakesTheLargestOfItsShapeCentred) {
  struct Case {
    int w, h;
    std::array<int, 4> room;
    platform::WindowPlace at;
  };
  const Case cases[] = {
      {1440, 810, {0, 0, 1280, 720}, {0, 0, 1280, 720, true}},
      {1440, 810, {0, 0, 640, 480}, {0, 60, 640, 360, true}},
      {1440, 810, {0, 30, 1366, 738}, {27, 30, 1312, 738, true}},  // under a panel: the height decides
      {1440, 810, {1920, 0, 1920, 1080}, {0, 0, 1440, 810, false}},  // fits: the system places it
      {800, 600, {0, 0, 1280, 720}, {0, 0, 800, 600, false}},
      {3000, 1000, {100, 50, 1200, 800}, {100, 250, 1200, 400, true}},
      {1440, 810, {0, 0, 0, 0}, {0, 0, 1440, 810, false}},  // no room known
  };
  for (const Case& c : cases) {
    const platform::WindowPlace p = platform::place_window(c.w, c.h, c.room);
    EXPECT_EQ(p.placed, c.at.placed) << c.w << "x" << c.h << " in " << c.room[2] << "x" << c.room[3];
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
    EXPECT_EQ(p.width, c.at.width);
    EXPECT_EQ(p.height, c.at.height);
  }
}

// The whole output of a command.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

TEST(WindowedFit, TheDefaultWindowOnASmallerScreenFitsItAndStandsOnIt) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);  // a screen of 640 x 480
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  auto child = test::Child::start(
      test::window_env(display->name(), {{"KOR_SIZE", std::nullopt}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  EXPECT_TRUE(child->wait_for("window: 1440x810 points do not fit the screen's 640x480: 640x360 instead"))
      << child->output();
  const std::string geometry =
      output_of("DISPLAY=" + display->name() + " " + *tool + " search --sync --name Velmora getwindowgeometry 2>&1");
  EXPECT_NE(geometry.find("Position: 0,60"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 640x360"), std::string::npos) << geometry;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
