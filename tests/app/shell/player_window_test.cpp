// Keys and buttons where a player expects them, in a window on an X server of our own, typed
// and clicked as a player does: the title by keyboard alone, a bug filed from a run by mouse,
// Escape on the new pilot's card, the contract list and in the reel, SKIP STEP in the training,
// and the update banner snoozed. Pictures go to KOR_TEST_PNG_DIR when it is set.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/screens/pause.h"
#include "platform/png.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;
using test::window_click;
using test::window_keys;

constexpr float kPlayerW = 640, kPlayerH = 360;

struct PlayerTools {
  std::optional<std::string> xvfb = test::find_program("Xvfb"), xwd = test::find_program("xwd"),
                             tool = test::find_program("xdotool");
  bool ok() const { return xvfb && xwd && tool; }
};

void keep_shot(const test::Shot& shot, const std::string& name) {
  const char* dir = std::getenv("KOR_TEST_PNG_DIR");
  if (!dir) return;
  (void)platform::write_png(std::string(dir) + "/player_" + name + ".png", shot.width, shot.height, shot.rgba);
}

bool accent_at(const test::Shot& s, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
  return std::abs(s.rgba[i] - 46) < 12 && std::abs(s.rgba[i + 1] - 230) < 12 && std::abs(s.rgba[i + 2] - 214) < 12;
}

// The box of the accent-filled pixels in the rows [top, bottom); none when there are few.
std::optional<ui::Rect> accent_box(const test::Shot& s, std::uint32_t top, std::uint32_t bottom) {
  ui::Rect box{1e9f, 1e9f, -1e9f, -1e9f};
  int n = 0;
  for (std::uint32_t y = top; y < std::min(bottom, s.height); ++y)
    for (std::uint32_t x = 0; x < s.width; ++x)
      if (accent_at(s, x, y)) {
        box = {std::min(box.min_x, float(x)), std::min(box.min_y, float(y)), std::max(box.max_x, float(x)),
               std::max(box.max_y, float(y))};
        ++n;
      }
  if (n < 200) return std::nullopt;
  return box;
}

pause::Button pause_row_at(std::uint8_t kind, bool tutorial) {
  for (const pause::Button& b : pause::buttons({}, tutorial, {0, 0, kPlayerW, kPlayerH}))
    if (b.action.kind == kind) return b;
  ADD_FAILURE() << "no pause row " << int(kind);
  return {};
}

// The pause panel (the training's by default): RESUME's plate in the accent's family at its middle
// and a quarter in, which no lone mark of the run's overlay passes for.
bool pause_panel_up(const test::Shot& s, bool tutorial = true) {
  const ui::Rect r = pause_row_at(0, tutorial).rect;
  const auto plate = [&](float x, float y) {
    const std::size_t i = (static_cast<std::size_t>(y) * s.width + static_cast<std::size_t>(x)) * 4;
    return i + 2 < s.rgba.size() && s.rgba[i + 1] > 150 && s.rgba[i] < 120;
  };
  return plate(r.center().x, r.center().y) && plate(r.min_x + 0.25f * r.width(), r.center().y);
}

// The new pilot's card once it takes a choice: the card holding the focus is lit only from then
// on (its fade-in is over before), LEARN THE BASICS at the start.
bool card_ready(const test::Shot& s) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < s.rgba.size(); i += 4)
    n += std::abs(s.rgba[i] - 139) < 12 && std::abs(s.rgba[i + 1] - 245) < 12 && std::abs(s.rgba[i + 2] - 236) < 12;
  return n >= 200;
}

// A text field's caret: a white line a glyph high with the field's navy left of it all along
// (the hint's glyphs are grey, and the field is empty until the typing).
bool caret_shown(const test::Shot& s) {
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return &s.rgba[(static_cast<std::size_t>(y) * s.width + x) * 4]; };
  const auto white = [](const std::uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; };
  const auto navy = [](const std::uint8_t* p) {
    return std::abs(p[0] - 36) < 12 && std::abs(p[1] - 54) < 12 && std::abs(p[2] - 80) < 12;
  };
  for (std::uint32_t x = 1; x < s.width; ++x)
    for (std::uint32_t y = 0, run = 0; y < s.height; ++y) {
      run = white(at(x, y)) && navy(at(x - 1, y)) ? run + 1 : 0;
      if (run >= 11) return true;
    }
  return false;
}

// Pictures only kept to be looked at wait no longer than this for what they show.
constexpr auto kKeptShotWait = 4s;

// The screens and the keys are what these tests check, not the world's picture: the light look.
test::Env player_window_env(const std::string& display, const test::Env& more) {
  test::Env env = {{"KOR_SIZE", "640x360"}, {"KOR_ONBOARD", "0"}, {"KOR_LOOK", test::light_look_switch()}};
  env.insert(env.end(), more.begin(), more.end());
  return test::window_env(display, env);
}

// The title by keyboard alone: the storm map picked, the options opened and closed, a run
// started; then in the run a bug report asked for on the pause panel, typed without a click and
// sent with the mouse.
TEST(WindowedPlayer, TheTitleByKeyboardAndABugFiledFromARunByMouse) {
  const PlayerTools t;
  if (!t.ok()) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*t.xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  auto child = test::Child::start(player_window_env(
      display->name(), {{"KOR_BUG_SAVE", (base / "bugs").string()}, {"KOR_BUG_FORM", "imgui"}}));
  ASSERT_TRUE(child) << child.error().message;
  test::LogCursor log{*child};
  ASSERT_TRUE(log.next("first frame ")) << child->output();
  const auto title = test::drawn_shot(*t.xwd, display->name());
  ASSERT_TRUE(title);
  keep_shot(*title, "title");

  // START, OPTIONS, TUTORIAL, then the maps in order: STORM is the ninth stop.
  window_keys(*t.tool, display->name(), "Tab Tab Tab Tab Tab Tab Tab Tab Tab Return");
  ASSERT_TRUE(log.next("map: building wind on the map thread")) << child->output();
  ASSERT_TRUE(log.next("map: wind swapped in")) << child->output();
  // VOLCANO, CANYON, START, OPTIONS.
  window_keys(*t.tool, display->name(), "Tab Tab Tab Tab Return");
  const auto options = test::shot_unlike(*t.xwd, display->name(), *title, 0.2);
  ASSERT_TRUE(options && test::differs(*title, *options, 0.2)) << "the options did not open";
  keep_shot(*options, "options");
  window_keys(*t.tool, display->name(), "Escape");
  const auto closed = test::shot_unlike(*t.xwd, display->name(), *options, 0.2);
  ASSERT_TRUE(closed && test::differs(*options, *closed, 0.2)) << "the options did not close";
  // Nothing holds the focus now: Enter starts on the storm map.
  window_keys(*t.tool, display->name(), "Return");
  ASSERT_TRUE(log.next("kor_app::match: run on map 5 ")) << child->output();
  // The run's picture, once the title gave way to it.
  if (const auto run = test::shot_unlike(*t.xwd, display->name(), *closed, 0.2, kKeptShotWait))
    keep_shot(*run, "storm_run");

  // The click lands once the panel is on the screen.
  window_keys(*t.tool, display->name(), "Escape");
  ASSERT_TRUE(log.next("paused at ")) << child->output();
  const auto panel = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) { return pause_panel_up(s, false); });
  ASSERT_TRUE(panel && pause_panel_up(*panel, false)) << "the pause panel did not show";
  ASSERT_EQ(window_click(*t.tool, display->name(), pause_row_at(4, false).rect.center().x,
                         pause_row_at(4, false).rect.center().y),
            0);
  ASSERT_TRUE(log.next("bug: the form up (the game's)")) << child->output();
  // The field takes the typing once it holds the focus: its caret shows.
  const auto caret = test::shot_when(*t.xwd, display->name(), caret_shown);
  ASSERT_TRUE(caret && caret_shown(*caret)) << "the report's field took no focus";
  keep_shot(*caret, "bug_field");
  ASSERT_EQ(test::window_type(*t.tool, display->name(), "the gate"), 0);
  // Send lights up in the accent once there is text; it is the form's only accent fill.
  const auto form = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) {
    return accent_box(s, static_cast<std::uint32_t>(kPlayerH * 0.4f), static_cast<std::uint32_t>(kPlayerH)).has_value();
  });
  ASSERT_TRUE(form);
  keep_shot(*form, "bug_form");
  const auto send = accent_box(*form, static_cast<std::uint32_t>(kPlayerH * 0.4f), static_cast<std::uint32_t>(kPlayerH));
  ASSERT_TRUE(send) << "no Send on the form";
  ASSERT_EQ(window_click(*t.tool, display->name(), send->center().x, send->center().y), 0);
  ASSERT_TRUE(log.next("bug: sending (8 chars, pause-menu)")) << child->output();
  if (const auto after = test::shot_unlike(*t.xwd, display->name(), *form, 0.05, kKeptShotWait))
    keep_shot(*after, "bug_sent");
  EXPECT_TRUE(child->running()) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_EQ(child->output().find("ERROR"), std::string::npos) << child->output();
}

// A new pilot's card and the contract list, both up at the start: Escape closes the card, then
// the list, and the game goes on; the update banner's close mark snoozes it.
TEST(WindowedPlayer, EscapeClosesTheCardThenTheListAndTheBannerSnoozes) {
  const PlayerTools t;
  if (!t.ok()) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*t.xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  const auto manifest = base / "latest.json";
  std::ofstream(manifest) << R"({"channels":{"windows":{"build":700}}})";
  auto child = test::Child::start(player_window_env(display->name(), {{"KOR_ONBOARD", "show"},
                                                               {"KOR_CONTRACT", "none"},
                                                               {"KOR_UPDATE_MANIFEST", manifest.string()}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("names no contract")) << child->output();
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  ASSERT_TRUE(test::drawn_shot(*t.xwd, display->name()));
  const auto card = test::shot_when(*t.xwd, display->name(), card_ready);
  ASSERT_TRUE(card && card_ready(*card)) << "the card did not show";
  keep_shot(*card, "onboarding_card");
  window_keys(*t.tool, display->name(), "Escape");
  const auto list = test::shot_unlike(*t.xwd, display->name(), *card, 0.1);
  ASSERT_TRUE(list && test::differs(*card, *list, 0.1)) << "the card did not close";
  keep_shot(*list, "contract_list");
  window_keys(*t.tool, display->name(), "Escape");
  const auto banner = test::shot_when(*t.xwd, display->name(), [&](const test::Shot& s) {
    return test::differs(*list, s, 0.1) && accent_box(s, 0, 40).has_value();
  });
  ASSERT_TRUE(banner && accent_box(*banner, 0, 40)) << "no title with its update banner";
  keep_shot(*banner, "title_banner");
  EXPECT_TRUE(child->running()) << "Escape quit the game";

  // The close mark stands 8 points right of UPDATE, a square as high as the button.
  const ui::Rect update = *accent_box(*banner, 0, 40);
  const float side = update.height();
  ASSERT_EQ(window_click(*t.tool, display->name(), update.max_x + 8 + side * 0.5f, update.center().y), 0);
  const auto snoozed = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) { return !accent_box(s, 0, 40); });
  ASSERT_TRUE(snoozed && !accent_box(*snoozed, 0, 40)) << "the banner is still up";
  keep_shot(*snoozed, "title_snoozed");
  EXPECT_TRUE(std::filesystem::exists(base / "Velmora" / "update-snooze.txt")) << "the snooze was not kept";
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// A new pilot by keys alone: Enter on the title asks the question, Tab and the arrows walk its two
// cards and nothing behind them, and Enter on SKIP plays a wave run.
TEST(WindowedPlayer, TheNewPilotsCardIsAnsweredByKeysAloneIntoARun) {
  const PlayerTools t;
  if (!t.ok()) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*t.xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  auto child = test::Child::start(player_window_env(display->name(), {{"KOR_ONBOARD", "1"}}));
  ASSERT_TRUE(child) << child.error().message;
  test::LogCursor log{*child};
  ASSERT_TRUE(log.next("first frame ")) << child->output();
  ASSERT_TRUE(test::drawn_shot(*t.xwd, display->name()));
  window_keys(*t.tool, display->name(), "Return");
  ASSERT_TRUE(log.next("onboarding: asking the new pilot")) << child->output();
  const auto card = test::shot_when(*t.xwd, display->name(), card_ready);
  ASSERT_TRUE(card && card_ready(*card)) << "the card did not show";
  keep_shot(*card, "onboarding_keys_learn");
  // LEARN THE BASICS holds the focus: Tab to SKIP, Up back, Tab to SKIP again.
  window_keys(*t.tool, display->name(), "Tab Up Tab");
  // SKIP lit, as after the first Tab and the last.
  const auto skip = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) { return !card_ready(s); }, kKeptShotWait);
  if (skip) keep_shot(*skip, "onboarding_keys_skip");
  window_keys(*t.tool, display->name(), "Return");
  ASSERT_TRUE(log.next("onboarding: skip")) << child->output();
  ASSERT_TRUE(log.next("kor_app::match: run on map 0 ")) << child->output();
  EXPECT_EQ(test::slurp(base / "Velmora" / "tutorial.ron"), "skipped");
  EXPECT_EQ(test::count(child->output(), "map: building"), 0) << "a key picked a map behind the card";
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// The training by keyboard and mouse: TUTORIAL picked, START by Shift+Tab and Enter, then SKIP
// STEP twice on the pause panel; the second skip leaves the walking lesson, as telemetry hears.
TEST(WindowedPlayer, SkipStepMovesTheTrainingToItsNextLesson) {
  const PlayerTools t;
  if (!t.ok()) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*t.xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const auto base = test::fresh_data_base();
  std::filesystem::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "telemetry.ron")
      << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
  kor::test::HttpServer server(std::vector<kor::test::Step>(64, 200), 64);
  auto child = test::Child::start(player_window_env(
      display->name(), {{"KOR_TELEMETRY_URL", server.url("/api/telemetry")}, {"KOR_TELEMETRY_EVERY", "1"}}));
  ASSERT_TRUE(child) << child.error().message;
  test::LogCursor log{*child};
  ASSERT_TRUE(log.next("first frame ")) << child->output();
  const auto title = test::drawn_shot(*t.xwd, display->name());
  ASSERT_TRUE(title);
  window_keys(*t.tool, display->name(), "Tab Tab Tab Return shift+Tab shift+Tab Return");
  ASSERT_TRUE(log.next("kor_app::match: run on map 0 ")) << child->output();
  // The intro's picture once the run shows; the first SKIP STEP leaves the intro.
  const auto intro = test::shot_unlike(*t.xwd, display->name(), *title, 0.2, kKeptShotWait);
  if (intro) keep_shot(*intro, "training_intro");
  for (int skip = 0; skip < 2; ++skip) {
    window_keys(*t.tool, display->name(), "Escape");
    ASSERT_TRUE(log.next("paused at ")) << child->output();
    // The panel, once it is up: the click lands on it then.
    const auto paused = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) { return pause_panel_up(s); });
    ASSERT_TRUE(paused && pause_panel_up(*paused)) << "the pause panel did not show";
    if (skip == 0) keep_shot(*paused, "training_paused");
    const ui::Rect r = pause_row_at(3, true).rect;
    ASSERT_EQ(window_click(*t.tool, display->name(), r.center().x, r.center().y), 0);
    ASSERT_TRUE(log.next("resumed at ")) << child->output();
    // The lesson's picture once the panel is gone.
    const auto next = test::shot_when(*t.xwd, display->name(), [](const test::Shot& s) { return !pause_panel_up(s); }, kKeptShotWait);
    if (next) keep_shot(*next, "training_skip" + std::to_string(skip + 1));
  }
  const auto heard = [&](const std::string& part) {
    for (const auto& r : server.requests())
      if (r.body.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(test::eventually([&] { return heard(R"("lesson":"walk")") && heard(R"("skipped":true)"); }))
      << child->output();
  EXPECT_TRUE(heard(R"("a":"tutorial_skip")"));
  EXPECT_FALSE(heard("tutorial_end")) << "SKIP STEP left the training";
  EXPECT_EQ(test::count(child->output(), "quit to the title"), 0);
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// Escape while the reel of a finished run plays skips it: the debrief shows and the game runs on.
TEST(WindowedReelKeys, EscapeInTheReelShowsTheDebriefAndTheGameGoesOn) {
  const PlayerTools t;
  if (!t.ok()) GTEST_SKIP() << "needs Xvfb, xwd and xdotool";
  auto display = test::VirtualDisplay::start(*t.xvfb);
  ASSERT_TRUE(display) << display.error().message;
  test::fresh_data_base();
  // The reel's keys and the game's going on are checked, not the pictures kept: the light look,
  // and the match's largest step, up to three game seconds a second.
  auto child = test::Child::start(test::window_env(display->name(), {{"KOR_LOG", "info"},
                                                                     {"KOR_REPLAY", "spotter"},
                                                                     {"KOR_LOOK", test::light_look_switch()},
                                                                     {"KOR_DT", "0.05"}}));
  ASSERT_TRUE(child) << child.error().message;
  test::LogCursor log{*child};
  ASSERT_TRUE(child->wait_for("run end: won", 2 * test::kHang)) << child->output();
  ASSERT_TRUE(log.next("replay: highlight 1 of ")) << child->output();
  // The reel's picture once its strip shows over the black band at the top (its track, or the
  // part played in the accent) and the shot has faded in from black: the fog's light grey.
  const auto strip = [](const test::Shot& s) {
    int light = 0;
    for (std::uint32_t x = 0; x < s.width; ++x) light += s.rgba[(static_cast<std::size_t>(s.height / 2) * s.width + x) * 4 + 1] > 150;
    if (light < static_cast<int>(s.width / 2)) return false;
    const auto near = [&](std::uint32_t x, std::uint32_t y, int r, int g, int b) {
      const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4;
      return i + 2 < s.rgba.size() && std::abs(s.rgba[i] - r) < 12 && std::abs(s.rgba[i + 1] - g) < 12 &&
             std::abs(s.rgba[i + 2] - b) < 12;
    };
    return near(s.width / 2, 2, 0, 0, 0) && (near(s.width / 2, 7, 83, 86, 86) || accent_at(s, s.width / 2, 7));
  };
  const auto reel = test::shot_when(*t.xwd, display->name(), strip, kKeptShotWait);
  if (reel) keep_shot(*reel, "reel");
  window_keys(*t.tool, display->name(), "Escape");
  ASSERT_TRUE(log.next("replay: skipped")) << child->output();
  // The debrief once the window shows something other than the reel.
  const auto debrief = reel ? test::shot_unlike(*t.xwd, display->name(), *reel)
                            : test::window_shot(*t.xwd, display->name());
  ASSERT_TRUE(debrief);
  keep_shot(*debrief, "debrief_after_reel");
  EXPECT_TRUE(child->running()) << "Escape in the reel quit the game";
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

}  // namespace
}  // namespace kor::app
