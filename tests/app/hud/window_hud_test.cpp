// The HUD in the game's window on an X server of our own: a started run shows the viewfinder's
// corner brackets and its lines of text over the world, and the same scene paused, where the HUD
// keeps only the brackets and the REC line, loses the position and battery lines; H hides it all.
// In the first-person view the same overlay stands over the cockpit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "app/shell/support.h"
#include "platform/png.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

struct Box {
  std::uint32_t x0, y0, x1, y1;
};

// Pixels of the box whose three channels are all above `floor`.
int bright(const test::Shot& s, Box b, int floor) {
  int n = 0;
  for (std::uint32_t y = b.y0; y < b.y1 && y < s.height; ++y)
    for (std::uint32_t x = b.x0; x < b.x1 && x < s.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
      n += s.rgba[i] > floor && s.rgba[i + 1] > floor && s.rgba[i + 2] > floor;
    }
  return n;
}

// The mean of the box's channels.
double mean(const test::Shot& s, Box b) {
  double sum = 0;
  int n = 0;
  for (std::uint32_t y = b.y0; y < b.y1 && y < s.height; ++y)
    for (std::uint32_t x = b.x0; x < b.x1 && x < s.width; ++x, ++n) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
      sum += (s.rgba[i] + s.rgba[i + 1] + s.rgba[i + 2]) / 3.0;
    }
  return n ? sum / n : 0;
}

// At 640 x 360 and one pixel a point: the top-left bracket's top arm runs from (22, 18) to
// (48, 18); the coordinate and height lines stand left-bottom on (60, 332); the battery's
// percentage ends at 580 on the top line.
constexpr Box kArm{26, 17, 46, 20}, kUnderArm{26, 23, 46, 26};
constexpr Box kPosition{60, 298, 260, 334}, kBattery{480, 28, 582, 46};
// The hull readout's bar, 150 points ending at 580, about 70 points above the bottom.
constexpr Box kHullBar{440, 269, 570, 273};

void save(const test::Shot& s, const char* name) {
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name, s.width, s.height, s.rgba);
}

TEST(WindowedHud, ARunShowsTheViewfinderAndAPauseKeepsOnlyItsFrame) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The brackets stand over the world's ground: the trees and the terrain's shadow are left out.
  auto child = test::Child::start(test::window_env(
      display->name(),
      {{"KOR_START", "1"},
       {"KOR_SIZE", "640x360"},
       {"KOR_LOOK", test::look_switch(test::skip::kTerrainShadow | test::skip::kVegetation)}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map ")) << child->output();

  // The software rasteriser is slow: wait for a frame with the lines drawn.
  const std::optional<test::Shot> run =
      test::shot_when(*xwd, display->name(), [&](const test::Shot& s) { return bright(s, kPosition, 200) > 60; });
  ASSERT_TRUE(run) << "no window picture";
  save(*run, "window_hud_run.png");
  ASSERT_EQ(run->width, 640u);
  EXPECT_GT(mean(*run, kArm), mean(*run, kUnderArm) + 30) << "the bracket's arm over the world";
  const int position = bright(*run, kPosition, 200), battery = bright(*run, kBattery, 200);
  EXPECT_GT(position, 60) << "the coordinate and height lines";
  EXPECT_GT(battery, 20) << "the battery's percentage";

  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  // H hides the whole overlay: the brackets and the lines go, the world stays.
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key h"), 0);
  const std::optional<test::Shot> hidden =
      test::shot_when(*xwd, display->name(), [&](const test::Shot& s) { return bright(s, kPosition, 200) < position / 4; });
  ASSERT_TRUE(hidden) << "no window picture";
  save(*hidden, "window_hud_off.png");
  EXPECT_LT(bright(*hidden, kPosition, 200), position / 4) << "no position lines with the HUD off";
  EXPECT_LT(bright(*hidden, kBattery, 200), battery / 4) << "no battery with the HUD off";
  EXPECT_LT(mean(*hidden, kArm), mean(*hidden, kUnderArm) + 30) << "no bracket with the HUD off";
  // And H again brings it back.
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key h"), 0);
  const std::optional<test::Shot> back =
      test::shot_when(*xwd, display->name(), [&](const test::Shot& s) { return bright(s, kPosition, 200) > 60; });
  ASSERT_TRUE(back) << "no window picture";
  EXPECT_GT(bright(*back, kPosition, 200), 60) << "the HUD back after a second H";

  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " key Escape"), 0);
  ASSERT_TRUE(child->wait_for("kor_app: paused at ")) << child->output();
  const std::optional<test::Shot> paused =
      test::shot_when(*xwd, display->name(), [&](const test::Shot& s) { return bright(s, kPosition, 200) < position / 4; });
  ASSERT_TRUE(paused) << "no window picture";
  save(*paused, "window_hud_paused.png");
  EXPECT_LT(bright(*paused, kPosition, 200), position / 4) << "no position lines while paused";
  EXPECT_LT(bright(*paused, kBattery, 200), battery / 4) << "no battery while paused";
  EXPECT_GT(mean(*paused, kArm), mean(*paused, kUnderArm) + 30) << "the brackets stay";

  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

TEST(WindowedHud, TheFirstPersonViewShowsTheOverlayOverTheCockpit) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "needs Xvfb and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The overlay's lines and bar are checked over the cockpit, not the world: the light look.
  auto child = test::Child::start(test::window_env(
      display->name(), {{"KOR_START", "1"}, {"KOR_SIZE", "640x360"}, {"KOR_DRONE", "first-person"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map ")) << child->output();
  const std::optional<test::Shot> shot =
      test::shot_when(*xwd, display->name(), [&](const test::Shot& s) { return bright(s, kPosition, 200) > 60; });
  ASSERT_TRUE(shot) << "no window picture";
  save(*shot, "window_hud_first_person.png");
  EXPECT_NE(child->output().find("camera: first-person"), std::string::npos) << child->output();
  EXPECT_GT(bright(*shot, kPosition, 200), 60) << "the coordinate and height lines";
  // Over the bright sky the brackets hardly show; the hull bar of the readouts does.
  EXPECT_GT(bright(*shot, kHullBar, 200), 200) << "the full hull bar";
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// Pixels of the box in the HUD's teal family: the minimap's bots, blips and glyphs.
int teal(const test::Shot& s, Box b) {
  int n = 0;
  for (std::uint32_t y = b.y0; y < b.y1 && y < s.height; ++y)
    for (std::uint32_t x = b.x0; x < b.x1 && x < s.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
      n += s.rgba[i] < 110 && s.rgba[i + 1] > 120 && s.rgba[i + 2] > 110 && s.rgba[i + 1] > s.rgba[i] + 50;
    }
  return n;
}

TEST(WindowedHud, TheDarkPortShowsTheSpottedBotsOnTheMinimap) {
  const auto xvfb = test::find_program("Xvfb");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "needs Xvfb and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The HUD's lines and the minimap are checked, not the dark world: the light look.
  auto child = test::Child::start(
      test::window_env(display->name(),
                       {{"KOR_START", "1"}, {"KOR_SIZE", "640x360"}, {"KOR_MAP", "port"}, {"KOR_STAGE", "lost"},
                        {"KOR_DT", "0.05"}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::match: run on map ")) << child->output();
  // At 640 x 360 the minimap's 138-point panel stands on (60, 283).
  constexpr Box kMinimap{61, 146, 197, 282};
  // The staged scene puts a bot in the dark ahead at once, in place of the first wave's wait.
  ASSERT_TRUE(child->wait_for("stage lost: ")) << child->output();
  // The run's HUD (the position lines), and the bot, or where it was last seen, on the minimap.
  const auto spotted = [&](const test::Shot& s) { return bright(s, kPosition, 200) > 60 && teal(s, kMinimap) > 6; };
  const std::optional<test::Shot> shot = test::shot_when(*xwd, display->name(), spotted);
  ASSERT_TRUE(shot) << "no window picture";
  save(*shot, "window_hud_port_night.png");
  EXPECT_GT(bright(*shot, kPosition, 200), 60) << "the run's HUD";
  EXPECT_GT(teal(*shot, kMinimap), 6) << "a spotted bot or its blip on the minimap";
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
