// Keys typed into the game's window on an X server of our own: the full-screen key switches full
// screen both ways, and Escape on the title saves and quits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

int xdotool(const std::string& program, const std::string& display, const std::string& args) {
  const std::string cmd = "DISPLAY=" + display + " " + program + " " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(WindowedInput, TheFullScreenKeyTogglesAndEscapeOnTheTitleQuits) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  auto child = test::Child::start({{"DISPLAY", display->name()},
                                   {"KOR_SIZE", "320x180"},
                                   {"KOR_LOG_STYLE", "never"},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"EGL_PLATFORM", std::nullopt}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ", 30s)) << child->output();
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  ASSERT_EQ(xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: on", 10s)) << child->output();
  ASSERT_EQ(xdotool(*tool, display->name(), focus + " key f"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: full screen: off", 10s)) << child->output();
  EXPECT_TRUE(child->running());

  ASSERT_EQ(xdotool(*tool, display->name(), focus + " key Escape"), 0);
  EXPECT_EQ(child->wait_exit(10s), 0) << child->output();
  EXPECT_TRUE(std::filesystem::exists(base / "Velmora" / "tune.ron"));
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
}

}  // namespace
}  // namespace kor::app
