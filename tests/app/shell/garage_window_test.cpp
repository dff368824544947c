// The garage in a window, clicked as a player does: START opens the contracts, GARAGE the
// garage; Strider is bought and fitted, the hangar swaps the legs, BACK leads out, and the next
// run goes on the new legs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/screens/title.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// A click that came before its screen showed is made again, until the line shows or a hang:
// the wait between clicks bounds nothing.
bool clicked_until(test::Child& child, const std::string& line, const std::function<void()>& clicks) {
  constexpr auto kClickAgainAfter = 10s;
  return test::eventually([&] {
    clicks();
    return child.wait_for(line, kClickAgainAfter);
  });
}

// The window's picture once it is far from `from`: the next screen shows. A click waits for it
// no longer than the two seconds it once waited blind.
test::Shot next_screen(const std::string& xwd, const std::string& display, const test::Shot& from) {
  return test::shot_unlike(xwd, display, from, 0.2, 2s).value_or(from);
}

// BACK leaves the garage for the contracts; the first contract then runs: its loadout line.
bool first_contract_runs(const std::string& tool, const std::string& xwd, const std::string& display,
                         test::Child& child, const std::string& line) {
  const test::Shot garage = test::drawn_shot(xwd, display).value_or(test::Shot{});
  EXPECT_EQ(test::window_click(tool, display, 520, 40), 0);
  return clicked_until(child, line, [&] {
    next_screen(xwd, display, garage);
    EXPECT_EQ(test::window_click(tool, display, 172, 157), 0);
  });
}

TEST(WindowedGarage, LegsBoughtInTheGarageGoIntoTheNextRun) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "progress.ron") << "salvage 300\ntutorial 1\n";
  // The garage's lines and the saved progress are checked, not the picture: the light look.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info,kor_app=debug"},
                                                                     {"KOR_SIZE", "640x360"},
                                                                     {"KOR_PROGRESS", "1"},
                                                                     {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  const std::optional<test::Shot> title = test::drawn_shot(*xwd, display->name());
  ASSERT_TRUE(title);

  // START on the title opens the contracts (progress is on), their GARAGE the garage.
  constexpr float kW = 640, kH = 360;
  const auto probe = title::map_cells(0, 0, 136, 0.94f * kW, true, false);
  const std::size_t rows = probe.back().rect.min_y > probe.front().rect.min_y ? 2 : 1;
  const title::DesktopPlan plan = title::desktop_plan(kW, kH, 0, 7, false, rows);
  const auto until = [&](const std::string& line, const std::function<void()>& clicks) {
    return clicked_until(*child, line, clicks);
  };
  test::Shot contracts = *title;
  const bool open = until("garage open", [&] {
    EXPECT_EQ(test::window_click(*tool, display->name(), kW * 0.5f, plan.start_y), 0);
    contracts = next_screen(*xwd, display->name(), *title);
    EXPECT_EQ(test::window_click(*tool, display->name(), 390, 40), 0);
  });
  ASSERT_TRUE(open) << child->output();

  // Strider, the legs slot's second card, for 250 of the 300 salvage; the hangar fits it.
  const bool fitted = until("garage: strider fitted", [&] {
    next_screen(*xwd, display->name(), contracts);
    EXPECT_EQ(test::window_click(*tool, display->name(), 534, 210), 0);
  });
  ASSERT_TRUE(fitted) << child->output();
  ASSERT_TRUE(child->wait_for("hangar: legs 1 on the mech")) << child->output();
  std::ifstream saved(base / "Velmora" / "progress.ron");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("salvage 50"), std::string::npos) << text;
  EXPECT_NE(text.find("legs strider"), std::string::npos) << text;

  // BACK leaves the garage for the contracts; the first contract runs on the new legs.
  EXPECT_TRUE(first_contract_runs(*tool, *xwd, display->name(), *child, "run on Strider, Autocannon, None")) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << out;
}

// A scripted fit in the garage opened by KOR_CONTRACT=garage: BACK leads to the contracts, and
// the first contract runs on the fitted loadout.
TEST(WindowedGarage, AScriptedFitGoesIntoTheNextRun) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  auto child = test::Child::start(test::window_env(
      display->name(), {{"KOR_LOG", "info,kor_app=debug"}, {"KOR_SIZE", "640x360"}, {"KOR_PROGRESS", "1"},
                        {"KOR_CONTRACT", "garage"}, {"KOR_GARAGE_FIT", "stompers:lance:hazard@1"},
                        {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("garage fit: stompers:lance:hazard at ")) << child->output();
  ASSERT_TRUE(child->wait_for("hangar: legs 2 on the mech")) << child->output();
  EXPECT_TRUE(first_contract_runs(*tool, *xwd, display->name(), *child, "run on Stompers, Lance, Hazard")) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << out;
}

}  // namespace
}  // namespace kor::app
