// The game in a window on an X server of its own: the scripted start begins a run, the window
// shows the valley with the player's mech, held keys walk and lift the mech, the stored camera
// style flies the camera, and the scripted end finishes the run.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "app/shell/support.h"
#include "platform/png.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// Green's spread over the picture: grass, the mech and its shadow are far from one flat colour.
int spread(const test::Shot& s) {
  std::uint8_t lo = 255, hi = 0;
  for (std::size_t i = 1; i < s.rgba.size(); i += 4) {
    lo = std::min(lo, s.rgba[i]);
    hi = std::max(hi, s.rgba[i]);
  }
  return hi - lo;
}

// The positions of "player at x y z" lines, in order.
std::vector<glm::vec3> player_positions(const std::string& out) {
  std::vector<glm::vec3> at;
  const std::string key = "player at ";
  for (std::size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1)) {
    std::istringstream line(out.substr(p + key.size(), out.find('\n', p) - p - key.size()));
    glm::vec3 v;
    if (line >> v.x >> v.y >> v.z) at.push_back(v);
  }
  return at;
}

struct CameraLine {
  std::string style;
  glm::vec3 eye;
};

// The "camera <style> at x y z" lines, in order.
std::vector<CameraLine> camera_lines(const std::string& out) {
  std::vector<CameraLine> at;
  const std::string key = "camera ";
  for (std::size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1)) {
    std::istringstream line(out.substr(p + key.size(), out.find('\n', p) - p - key.size()));
    CameraLine c;
    std::string word;
    if (line >> c.style >> word >> c.eye.x >> c.eye.y >> c.eye.z && word == "at") at.push_back(c);
  }
  return at;
}

// The world's look without the trees and the terrain's shadow.
std::string grass_look() { return test::look_switch(test::skip::kTerrainShadow | test::skip::kVegetation); }

TEST(WindowedMatch, AHeldForwardKeyWalksThePlayersMech) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !xwd || !tool) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The picture is the world's: the grass, the mech and its shadow, without the trees and the
  // terrain's shadow that cost two thirds of a frame; the match's largest step brings the traces
  // sooner.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info,kor_app::match=debug"},
                                                                     {"KOR_START", "1"},
                                                                     {"KOR_DT", "0.05"},
                                                                     {"KOR_LOOK", grass_look()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("player at ")) << child->output();
  const glm::vec3 before = player_positions(child->output()).back();

  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  // Held for two traces of game time (the traces come once a game second, so at least one whole
  // second of walking at 6.4 m/s), however slow the frames.
  const auto traces = [&](std::size_t n) {
    return test::eventually([&] { return player_positions(child->output()).size() >= n; });
  };
  const std::size_t held = player_positions(child->output()).size();
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keydown w"), 0);
  ASSERT_TRUE(traces(held + 2)) << child->output();
  std::optional<test::Shot> shot = test::window_shot(*xwd, display->name());
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keyup w"), 0);
  // One more trace line, written after the key went up.
  ASSERT_TRUE(traces(player_positions(child->output()).size() + 1)) << child->output();
  const glm::vec3 after = player_positions(child->output()).back();
  EXPECT_GT(glm::length(glm::vec2(after.x - before.x, after.z - before.z)), 1.0f)
      << "from " << before.x << "," << before.z << " to " << after.x << "," << after.z;

  ASSERT_TRUE(shot) << "no window picture";
  if (const char* out = std::getenv("KOR_TEST_PNG")) (void)platform::write_png(out, shot->width, shot->height, shot->rgba);
  EXPECT_GT(spread(*shot), 40);
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

TEST(WindowedMatch, AScriptedRunShowsTheValleyAndEndsWon) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "needs Xvfb and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The picture is the world's: the grass, the mech and its shadow; the match's largest step brings
  // the end sooner.
  auto child = test::Child::start(test::window_env(
      display->name(), {{"KOR_START", "1"}, {"KOR_END", "won"}, {"KOR_DT", "0.05"}, {"KOR_LOOK", grass_look()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map 0")) << child->output();
  // Frames take a while on the software rasteriser: the picture may still be the empty window.
  const std::optional<test::Shot> shot =
      test::shot_when(*xwd, display->name(), [](const test::Shot& s) { return spread(s) > 40; });
  ASSERT_TRUE(shot) << "no window picture";
  if (const char* out = std::getenv("KOR_TEST_PNG")) (void)platform::write_png(out, shot->width, shot->height, shot->rgba);
  EXPECT_EQ(shot->width, 320u);
  // Grass, the mech and its shadow: far from one flat colour.
  EXPECT_GT(spread(*shot), 40) << "first pixel " << int(shot->rgba[0]) << "," << int(shot->rgba[1]) << ","
                               << int(shot->rgba[2]);

  ASSERT_TRUE(child->wait_for("run end: won grade")) << child->output();
  EXPECT_EQ(test::count(child->output(), "run end: "), 1);
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

TEST(WindowedMatch, AHeldShiftLiftsThePlayerAndTheStoredCinemaStyleBringsTheCameraDown) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  if (!xvfb || !tool) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  { std::ofstream(base / "Velmora" / "camera.ron") << "cinema"; }
  // The traces are checked, not the picture: the light look, and the match's largest step.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info,kor_app::match=debug"},
                                                                     {"KOR_START", "1"},
                                                                     {"KOR_DRONE", std::nullopt},
                                                                     {"KOR_LOOK", test::light_look_switch()},
                                                                     {"KOR_DT", "0.05"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("camera: cinema")) << child->output();
  ASSERT_TRUE(child->wait_for("player at ")) << child->output();
  // Frames are slow on the software rasteriser: waits count the once-a-second traces of game time.
  const auto traces = [&](std::size_t n) {
    return test::eventually([&] { return player_positions(child->output()).size() >= n; });
  };
  const float ground = player_positions(child->output()).front().y;
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keydown Shift_L"), 0);
  EXPECT_TRUE(traces(3)) << child->output();
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keyup Shift_L"), 0);
  float top = ground;
  for (const glm::vec3& at : player_positions(child->output())) top = std::max(top, at.y);
  EXPECT_GT(top - ground, 2.0f) << child->output();

  // The drone starts high above the player, as every new drone does, and the cinema style brings
  // it down among the fight.
  ASSERT_TRUE(traces(6)) << child->output();
  const std::vector<CameraLine> cams = camera_lines(child->output());
  const std::vector<glm::vec3> players = player_positions(child->output());
  ASSERT_GE(cams.size(), 6u) << child->output();
  for (const CameraLine& c : cams) EXPECT_EQ(c.style, "cinema");
  const float first = cams.front().eye.y - players.front().y, last = cams.back().eye.y - players.back().y;
  EXPECT_GT(first, last + 10.0f) << child->output();
  EXPECT_LT(last, 25.0f) << child->output();
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
