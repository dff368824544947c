// A paused match in a window stops drawing: the app sleeps between its background polls, and an
// input event wakes it for a frame.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// The frame counts of the idle poll's KOR_PERF lines so far: "frame N · paused, idle: scene drawn M times".
std::vector<long> idle_frames(const std::string& out) {
  static constexpr std::string_view head = "frame ", middle = " · paused, idle: scene drawn ";
  const auto digits_at = [&](std::size_t at) {
    std::size_t end = at;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    return end;
  };
  std::vector<long> frames;
  for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
    const std::size_t number = at + head.size(), number_end = digits_at(number);
    if (number_end == number || out.compare(number_end, middle.size(), middle) != 0) continue;
    const std::size_t drawn = number_end + middle.size(), drawn_end = digits_at(drawn);
    if (drawn_end == drawn || out.compare(drawn_end, 6, " times") != 0) continue;
    frames.push_back(std::stol(out.substr(number, number_end - number)));
  }
  return frames;
}

// Until `count` idle lines are there; their frame counts.
std::vector<long> wait_idle_lines(test::Child& child, std::size_t count) {
  test::eventually([&] { return idle_frames(child.output()).size() >= count; });
  return idle_frames(child.output());
}

TEST(WindowedIdle, APausedMatchStopsPresentingUntilInput) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The scripted pause opens the sound page over the panel: nothing on it animates. The frame
  // counts are checked, not the picture: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_START", "1"},
                                                                     {"KOR_PERF", "1"},
                                                                     {"KOR_PAUSE", "0.5"},
                                                                     {"KOR_PAUSE_OPTIONS", "sound"},
                                                                     {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app: paused at ")) << child->output();

  // Idle lines 2 s apart with the same frame count: nothing was drawn in between.
  const std::vector<long> asleep = wait_idle_lines(*child, 3);
  ASSERT_GE(asleep.size(), 3u) << child->output();
  EXPECT_EQ(asleep[2], asleep[1]) << child->output();

  // A pointer move is an input: frames run, then the app sleeps again.
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " mousemove --window %1 40 40"), 0);
  std::vector<long> woken;
  test::eventually([&] {
    woken = wait_idle_lines(*child, woken.size() + 1);
    return woken.size() >= 2 && woken.back() > asleep.back() && woken.back() == woken[woken.size() - 2];
  });
  ASSERT_GE(woken.size(), 2u) << child->output();
  EXPECT_GT(woken.back(), asleep.back()) << child->output();
  EXPECT_EQ(woken.back(), woken[woken.size() - 2]) << "asleep again\n" << child->output();

  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
