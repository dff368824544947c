// The front end played in the game's window on an X server of our own, as a person would: the
// title, a click on the city, START, a few steps, Escape, OPTIONS, the language page and German,
// back to the pause panel, RESUME, Escape again and QUIT. Pictures of the title and of the German
// pause panel are checked by statistics.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstdlib>

#include "app/lang/choice.h"
#include "app/screens/pause.h"
#include "app/screens/title.h"
#include "platform/png.h"
#include "../shell/support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

constexpr float kWinW = 640, kWinH = 360;

// The share of accent-coloured and of near-white pixels of a shot.
std::pair<double, double> ink(const test::Shot& s) {
  std::size_t accent = 0, white = 0;
  for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4) {
    const int r = s.rgba[i], g = s.rgba[i + 1], b = s.rgba[i + 2];
    if (g > 150 && b > 140 && r < 120) ++accent;
    if (r > 200 && g > 200 && b > 200) ++white;
  }
  const double n = static_cast<double>(s.rgba.size() / 4);
  return {accent / n, white / n};
}

TEST(WindowedFrontEnd, TitleToPlayToOptionsAndBack) {
  const auto xvfb = test::find_program("Xvfb");
  const auto tool = test::find_program("xdotool");
  const auto xwd = test::find_program("xwd");
  if (!xvfb || !tool || !xwd) GTEST_SKIP() << "needs Xvfb, xdotool and xwd";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The screens are checked, not the world behind them: the light look.
  auto child = test::Child::start(test::window_env(
      display->name(), {{"KOR_SIZE", "640x360"}, {"KOR_LANG", std::nullopt}, {"KOR_LOOK", test::light_look_switch()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame")) << child->output();
  const std::string focus = "search --sync --name Velmora windowfocus --sync";
  auto keys = [&](const std::string& names) { test::window_keys(*tool, display->name(), names); };
  // Where the screen shows its target already: each call waits for it first.
  auto click = [&](ui::Vec2 at) { ASSERT_EQ(test::window_click(*tool, display->name(), at.x, at.y), 0); };
  // Waits until standard error holds `part` n times.
  auto wait_count = [&](const std::string& part, int n) {
    return test::eventually([&] { return test::count(child->output(), part) >= n; });
  };
  // The window's picture once `ready` holds of it (a software-rendered window takes a while).
  auto shot = [&](const char* name, const std::function<bool(const test::Shot&)>& ready) {
    std::optional<test::Shot> s = test::shot_when(*xwd, display->name(), ready);
    if (s)
      if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
        (void)platform::write_png(std::string(dir) + "/" + name + ".png", s->width, s->height, s->rgba);
    return s;
  };
  auto accent_at = [](const test::Shot& s, ui::Vec2 p) {
    const std::size_t i = (static_cast<std::size_t>(p.y) * s.width + static_cast<std::size_t>(p.x)) * 4;
    return i + 2 < s.rgba.size() && s.rgba[i + 1] > 150 && s.rgba[i] < 120;
  };

  // The title as its desktop layout places it on this window.
  const auto probe = title::map_cells(0, 0, 136, 0.94f * kWinW, true, false);
  const std::size_t rows = probe.back().rect.min_y > probe.front().rect.min_y ? 2 : 1;
  const title::DesktopPlan plan = title::desktop_plan(kWinW, kWinH, 0, 7, false, rows);
  const auto cells = title::map_cells(kWinW * 0.5f, plan.start_y - 25 - 30, 136, 0.94f * kWinW, true, false);
  const auto title_shot = shot("window_title", [&](const test::Shot& s) { return ink(s).first > 0.01; });
  ASSERT_TRUE(title_shot);
  EXPECT_GT(ink(*title_shot).first, 0.01) << "START and the selected map cell";
  EXPECT_TRUE(accent_at(*title_shot, cells[1].rect.center())) << "the valley is selected";

  const ui::Vec2 city = cells[3].rect.center();
  click(city);
  const auto picked = shot("window_title_city", [&](const test::Shot& s) { return accent_at(s, city); });
  ASSERT_TRUE(picked);
  EXPECT_TRUE(accent_at(*picked, city)) << "the city's cell is filled once it is picked";
  click({kWinW * 0.5f, plan.start_y});
  ASSERT_TRUE(child->wait_for("run on map 2 with seed")) << child->output();
  // A few steps: w held until the window shows the run moved on.
  const auto run = test::window_shot(*xwd, display->name());
  ASSERT_TRUE(run);
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keydown w"), 0);
  (void)test::shot_unlike(*xwd, display->name(), *run, 0.01, 2s);
  ASSERT_EQ(test::xdotool(*tool, display->name(), focus + " keyup w"), 0);

  // The pause panel's buttons as it places them on this window.
  auto pause_button = [&](std::uint8_t kind) {
    for (const pause::Button& b : pause::buttons({}, false, {0, 0, kWinW, kWinH}))
      if (b.action.kind == kind) return b.rect.center();
    ADD_FAILURE() << "no pause button " << int(kind);
    return ui::Vec2{};
  };
  keys("Escape");
  ASSERT_TRUE(child->wait_for("kor_app: paused at ")) << child->output();
  const auto panel = shot("window_pause", [&](const test::Shot& s) { return accent_at(s, pause_button(0)); });
  ASSERT_TRUE(panel && accent_at(*panel, pause_button(0))) << "the pause panel did not show";
  click(pause_button(1));  // OPTIONS
  // A page shows from the frame after the one that chose it, and a key may share a frame with the
  // click: the keys wait for the options on the screen (a hover changes far fewer pixels).
  const auto opened = [&](const test::Shot& s) { return test::differs(s, *panel, 0.05); };
  const auto options = shot("window_pause_options", opened);
  ASSERT_TRUE(options && opened(*options)) << "the options did not show";
  // The options from the pause panel: BACK, CHOOSE, and the sound, camera and language rows.
  keys("Tab Tab Tab Tab Tab Return");
  const auto entries = lang::menu_entries();
  const auto de = std::find(entries.begin(), entries.end(), lang::Lang::De);
  ASSERT_NE(de, entries.end());
  std::string tabs = "Tab Tab";  // BACK, "Automatic (system)"
  for (auto it = entries.begin(); it <= de; ++it) tabs += " Tab";
  keys(tabs + " Return");
  ASSERT_TRUE(child->wait_for("language picked: Deutsch (de)")) << child->output();
  keys("Escape");  // the options close over the pause panel
  const auto paused = shot("window_pause_de", [&](const test::Shot& s) { return accent_at(s, pause_button(0)); });
  ASSERT_TRUE(paused);
  const auto [accent, white] = ink(*paused);
  EXPECT_GT(accent, 0.01) << "RESUME's plate and the corner marks";
  EXPECT_GT(white, 0.002) << "the title and the buttons' texts";

  click(pause_button(0));  // RESUME
  ASSERT_TRUE(child->wait_for("kor_app: resumed at ")) << child->output();
  keys("Escape");
  ASSERT_TRUE(wait_count("kor_app: paused at ", 2)) << child->output();
  // The panel takes a click once it is on the screen; the log line may come frames before it.
  // RESUME is lit under the pointer that clicked it, so its plate is a lighter cyan now.
  const auto lit = [](const test::Shot& s, ui::Vec2 p) {
    const std::size_t i = (static_cast<std::size_t>(p.y) * s.width + static_cast<std::size_t>(p.x)) * 4;
    return i + 2 < s.rgba.size() && s.rgba[i + 1] > 150 && s.rgba[i + 2] > 150 && s.rgba[i + 1] > s.rgba[i] + 60;
  };
  const auto again = shot("window_pause_again", [&](const test::Shot& s) { return lit(s, pause_button(0)); });
  ASSERT_TRUE(again && lit(*again, pause_button(0))) << "the pause panel did not show again";
  click(pause_button(2));  // QUIT
  ASSERT_TRUE(child->wait_for("quit to the title at ")) << child->output();

  EXPECT_TRUE(child->running());
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
