// The scripted-run switches as the game runs them, headless on the software adapter: leaving the
// debrief, fitting in the garage, firing from a placed spot, captures on the replay's clock, the
// tutorial's lessons, and every switch of the README given a value that does not read.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <regex>
#include <set>
#include <sstream>

#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;
using test::Env;
namespace fs = std::filesystem;

// A headless run in a data folder of its own at 160x90, one pixel a point, a 1/20 s frame step;
// `more` adds variables or replaces these by name.
Env small_env(const fs::path& dir, const Env& more) {
  return test::merged_env({{"KOR_SIZE", "160x90"},
                           {"KOR_SCALE", "1"},
                           {"KOR_LOG", "info"},
                           {"KOR_LOG_STYLE", "never"},
                           {"KOR_DT", "0.05"},
                           {"KOR_HEADLESS", std::nullopt},
                           {"KOR_CAPTURE", (dir / "shot.png").string()}},
                          more);
}

struct ScriptRun {
  fs::path dir;
  test::Child child;
};

ScriptRun script_start(const Env& more) {
  const fs::path dir = test::fresh_data_base();
  auto child = test::Child::start(small_env(dir, more));
  if (!child) ADD_FAILURE() << child.error().message;
  return ScriptRun{dir, std::move(*child)};
}

using test::changed_share;
using test::lines_with;

void keep_shot(const fs::path& png, const std::string& name) { test::keep_png(png, name); }

// Plays `count` games, three at a time (each is a GPU process of its own): game i is started with
// `env(i)`, and once its log holds every line of `lines(i)`, or it ended, it is handed to
// `finish(i, child)` and the next starts in its place, so that no game runs on waiting for another.
void three_at_a_time(std::size_t count, const std::function<Env(std::size_t)>& env,
                     const std::function<std::vector<std::string>(std::size_t)>& lines,
                     const std::function<void(std::size_t, test::Child&)>& finish) {
  std::list<std::pair<std::size_t, test::Child>> running;  // a child cannot be moved onto another
  std::size_t next = 0;
  const auto shown = [&](std::size_t i, test::Child& child) {
    if (!child.running()) return true;
    const std::string out = child.output();
    return std::ranges::all_of(lines(i), [&](const std::string& l) { return out.find(l) != std::string::npos; });
  };
  while (next < count || !running.empty()) {
    while (next < count && running.size() < 3) {
      auto child = test::Child::start(env(next));
      ASSERT_TRUE(child) << child.error().message;
      running.emplace_back(next++, std::move(*child));
    }
    auto done = running.end();
    test::eventually([&] {
      done = std::ranges::find_if(running, [&](auto& run) { return shown(run.first, run.second); });
      return done != running.end();
    }, test::kHang, 50ms);
    if (done == running.end()) done = running.begin();  // a hang: the first game's checks say what is missing
    finish(done->first, done->second);
    running.erase(done);
  }
}

// The share of the title's accent colour (its START and map plates).
double accent_share(const test::Shot& s) {
  std::size_t accent = 0;
  for (std::size_t i = 0; i < s.rgba.size(); i += 4)
    accent += s.rgba[i] < 120 && s.rgba[i + 1] > 170 && s.rgba[i + 2] > 160;
  return static_cast<double>(accent) / static_cast<double>(s.rgba.size() / 4);
}

// The debrief of a lost run is left for the title once its clock passes the time: the capture
// after shows the title, not the debrief. The title's world starts its clock again, so the second
// time lies past the leaving's (5.5 s) and comes that long after it. The pictures' difference is
// the screens', over the light look.
TEST(HeadlessScript, TheMenuSwitchLeavesTheDebriefForTheTitle) {
  ScriptRun run = script_start({{"KOR_SIZE", "320x180"}, {"KOR_START", "1"}, {"KOR_END", "lost"}, {"KOR_NO_REPLAY", "1"},
                   {"KOR_MENU", "3"}, {"KOR_CAPTURE_AT", "4,6"}, {"KOR_LOOK", test::light_look_switch()}});
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  const std::string out = run.child.output();
  ASSERT_EQ(test::count(out, "kor_app::capture: menu: the debrief left at "), 1) << out;
  const std::size_t left = out.find("menu: the debrief left at ");
  EXPECT_LT(out.find("captured " + (run.dir / "shot_0.png").string()), left) << out;
  EXPECT_GT(out.find("captured " + (run.dir / "shot_1.png").string()), left) << out;
  const auto debrief = test::read_png(run.dir / "shot_0.png"), title = test::read_png(run.dir / "shot_1.png");
  ASSERT_TRUE(debrief && title) << out;
  keep_shot(run.dir / "shot_0.png", "script_menu_debrief");
  keep_shot(run.dir / "shot_1.png", "script_menu_title");
  EXPECT_GT(accent_share(*title), 0.1);
  EXPECT_GT(changed_share(*debrief, *title), 0.1);
}

// KOR_FIRE aims at a ground point beside the mech that KOR_PLACE put down, and fires from there
// (the shots themselves: ScriptedFire in the capture tests); KOR_PLACE alone leaves the mech
// where it was.
TEST(HeadlessScript, FireAimsAtItsOffsetFromThePlacedSpot) {
  const Env common = {{"KOR_SIZE", "320x180"}, {"KOR_MAP", "valley"}, {"KOR_START", "1"}, {"KOR_PLACE", "100,76,90"}, {"KOR_CAPTURE_AT", "1.5,2.5"}};
  const auto with = [&](Env more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  ScriptRun fire = script_start(with({{"KOR_FIRE", "25,0"}}));
  ScriptRun still = script_start(with({}));
  ASSERT_EQ(fire.child.wait_exit(), 0) << fire.child.output();
  ASSERT_EQ(still.child.wait_exit(), 0) << still.child.output();
  EXPECT_EQ(test::count(fire.child.output(), "kor_app::capture: fire: at the player + (25.0, 0.0) from (100.0, 76.0)"), 1)
      << fire.child.output();
  EXPECT_EQ(still.child.output().find("fire: "), std::string::npos) << still.child.output();
  const auto a = test::read_png(fire.dir / "shot_1.png"), b = test::read_png(still.dir / "shot_1.png");
  ASSERT_TRUE(a && b);
  keep_shot(fire.dir / "shot_1.png", "script_fire_placed");
  keep_shot(still.dir / "shot_1.png", "script_place_alone");
  EXPECT_GT(changed_share(*a, *b), 0.05);
}

// The share of a picture's top rows, down to `rows`, that are black.
double black_top(const test::Shot& s, std::uint32_t rows) {
  std::size_t black = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * s.width * 4 && i + 3 < s.rgba.size(); i += 4)
    black += s.rgba[i] + s.rgba[i + 1] + s.rgba[i + 2] < 12 ? 1 : 0;
  return static_cast<double>(black) / (static_cast<double>(rows) * s.width);
}

// Times written r1.5, r2.5 are seconds of the reel: nothing is taken during the run, and both
// pictures are frames of the replay that follows it. The reel's frames have its black bars, and
// with KOR_CLEAN they are clean of them. The steady style films without the director's worker, so
// that its first shot has begun and faded in by 1.4 s of the reel's clock however busy the
// machine; the pictures' difference is the reel's, over the light look.
TEST(HeadlessScript, CaptureTimesOnTheReplayClockTakeFramesOfTheReel) {
  const Env steady = {{"KOR_MAP", "valley"}, {"KOR_REPLAY", "kill"}, {"KOR_REEL", "steady"},
                      {"KOR_LOOK", test::light_look_switch()}};
  ScriptRun run = script_start(test::merged_env(steady, {{"KOR_CAPTURE_AT", "r1.5,r2.5"}}));
  ScriptRun clean = script_start(test::merged_env(steady, {{"KOR_CAPTURE_AT", "r2.5"}, {"KOR_CLEAN", "1"}}));
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  ASSERT_EQ(clean.child.wait_exit(), 0) << clean.child.output();
  const std::string out = run.child.output();
  const std::size_t reel = out.find("kor_app::game: replay: ");
  ASSERT_NE(reel, std::string::npos) << out;
  const std::size_t first = out.find("kor_app::capture: captured ");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(reel, first) << out;
  const auto a = test::read_png(run.dir / "shot_0.png"), b = test::read_png(run.dir / "shot_1.png");
  ASSERT_TRUE(a && b) << out;
  keep_shot(run.dir / "shot_0.png", "script_reel_r1.5");
  keep_shot(run.dir / "shot_1.png", "script_reel_r2.5");
  EXPECT_GT(changed_share(*a, *b), 0.01);
  const auto c = test::read_png(clean.dir / "shot.png");  // one time: the file as named
  ASSERT_TRUE(c) << clean.child.output();
  keep_shot(clean.dir / "shot.png", "script_reel_r2.5_clean");
  EXPECT_GT(black_top(*b, 8), 0.6) << "the reel's bar is missing";
  EXPECT_LT(black_top(*c, 8), 0.3) << "KOR_CLEAN kept the reel's bar";
}

// Each loadout of the list is fitted at its time while the garage is open, in order, and the
// hangar's mech changes with it.
TEST(HeadlessScript, GarageFitFitsEachLoadoutAtItsTime) {
  ScriptRun run = script_start({{"KOR_SIZE", "320x180"}, {"KOR_CONTRACT", "garage"}, {"KOR_PROGRESS", "1"},
                   {"KOR_GARAGE_FIT", "walker:mortar:ivory@1, stompers:lance:hazard@2"},
                   {"KOR_CAPTURE_AT", "0.5,1.5,2.5"}});
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  const std::string out = run.child.output();
  const std::vector<std::string> fits = lines_with(out, "kor_app::capture: garage fit: ");
  ASSERT_EQ(fits.size(), 2u) << out;
  EXPECT_NE(fits[0].find("garage fit: walker:mortar:ivory at 1.0 s"), std::string::npos) << fits[0];
  EXPECT_NE(fits[1].find("garage fit: stompers:lance:hazard at 2.0 s"), std::string::npos) << fits[1];
  std::vector<test::Shot> shots;
  for (int i = 0; i < 3; ++i) {
    const fs::path p = run.dir / ("shot_" + std::to_string(i) + ".png");
    auto shot = test::read_png(p);
    ASSERT_TRUE(shot) << out;
    keep_shot(p, "script_garage_fit_" + std::to_string(i));
    shots.push_back(std::move(*shot));
  }
  EXPECT_GT(changed_share(shots[0], shots[1]), 0.002);
  EXPECT_GT(changed_share(shots[1], shots[2]), 0.002);
}

// Skipping never passes the lesson named: jet shares its card with jump, so the run stops there;
// done goes through to the end of the training.
TEST(HeadlessScript, TheTutorialSkipsToTheCardOfItsLesson) {
  const std::string look = test::light_look_switch();  // the lessons are read from the log
  ScriptRun jet = script_start({{"KOR_SIZE", "320x180"}, {"KOR_TUTORIAL", "jet"}, {"KOR_CAPTURE_AT", "3"}, {"KOR_LOOK", look}});
  ScriptRun done = script_start({{"KOR_TUTORIAL", "done"}, {"KOR_CAPTURE_AT", "3"}, {"KOR_LOOK", look}});
  ASSERT_EQ(jet.child.wait_exit(), 0) << jet.child.output();
  ASSERT_EQ(done.child.wait_exit(), 0) << done.child.output();
  EXPECT_EQ(test::count(jet.child.output(), "tutorial: the lesson's scene at "), 1) << jet.child.output();
  EXPECT_NE(jet.child.output().find(", at the jump lesson"), std::string::npos) << jet.child.output();
  EXPECT_EQ(jet.child.output().find("tutorial done in "), std::string::npos) << jet.child.output();
  EXPECT_NE(done.child.output().find("tutorial done in "), std::string::npos) << done.child.output();
  EXPECT_EQ(done.child.output().find("tutorial: the lesson's scene"), std::string::npos) << done.child.output();
  keep_shot(jet.dir / "shot.png", "script_tutorial_jet");
}

// ---- Values that do not read.

struct BadValue {
  const char* name;
  const char* value;
  const char* says;  // what the warning says the game does instead, or part of it
};

// The switches of one run, and what ends it: by itself, or a termination request once every
// warning showed. Values that do not get in each other's way share a run.
struct Batch {
  const char* what;
  Env env;
  std::vector<BadValue> bad;
  std::vector<fs::path> no_file = {};  // files the game must not make
};

// Switches that take any value (a flag, a path, a text of the player's), or "0" for off and
// anything else for on: no value of theirs is wrong.
const std::set<std::string> kAnyValue = {
    "KOR_START",         "KOR_RESUME",        "KOR_HEADLESS",      "KOR_TOUCH_UI",     "KOR_MUTE",
    "KOR_CONSENT",       "KOR_TELEMETRY",     "KOR_CAPTURE",       "KOR_CAPTURE_AUDIO", "KOR_EXPORT",
    "KOR_REPRO_SAVE",    "KOR_NO_REPLAY",     "KOR_PERF",          "KOR_PERF_RUN",     "KOR_PERF_RUN_REEL",
    "KOR_CALIBRATE",     "KOR_BUG_SEND",      "KOR_BUG_SAVE",      "KOR_BUG_EMAIL",
    "KOR_FAKE_UNSUPPORTED", "KOR_REEL_DEBUG", "KOR_DEGRADED",      "KOR_LAZY_PIPELINES",
    "KOR_CALIB_GPU",     "KOR_TEST_PNG_DIR", "KOR_TEST_WAV_DIR", "KOR_WINDOW",
    "KOR_TOUCH",         "KOR_QR",            "KOR_CLEAN"};

std::vector<Batch> switch_batches(const fs::path& dir) {
  // Three play at a time in this order: those that go on longest (a run to its reel, the export,
  // the calibration) come first.
  return {
      {"a run",
       {{"KOR_START", "1"}, {"KOR_FIRE", "10,0"}},
       {{"KOR_TV", "zzz", "is no zoom; TV mode at zoom 2"},
        {"KOR_LANG", "xx", "is no language"},
        {"KOR_DRONE", "zzz", "is no camera style"},
        {"KOR_OPTIONS", "zzz", "is no options page"},
        {"KOR_AIM", "zzz", "is not lock or free"},
        {"KOR_PAD_AIM", "zzz", "is not manual or lock"},
        {"KOR_LOG", "nonsense===", "has directives that do not read (nonsense===)"},
        {"KOR_LOG_STYLE", "zzz", "is not always, never or auto"},
        {"KOR_STAGE", "zzz", "is no scene"},
        {"KOR_BOOM", "zzz", "is no handling model"},
        {"KOR_DEV", "zzz", "is not 1"},
        {"KOR_MECH_MODEL", "zzz", "is not 1"},
        {"KOR_HITCH", "zzz", "8 s and 120 ms"},
        {"KOR_PAD", "zzz", "is not used or x,y"},
        {"KOR_PAD_FAMILY", "zzz", "the Xbox glyphs"},
        {"KOR_SAFE", "1,2", "is not four numbers"},
        {"KOR_LOSE", "soon", "is not a number of seconds"},
        {"KOR_PROGRESS", "zzz", "is not 1 or 0"},
        {"KOR_TELEMETRY_EVERY", "zzz", "every 60 s"},
        {"KOR_BLOOM_LEVELS", "zzz", "is not a count"},
        {"KOR_CAPTURE_AT", "soon", "3 s instead"},
        {"KOR_FIRE_HOLD", "zzz", "the trigger held throughout"},
        {"KOR_PLACE", "zzz", "the player stays where it is"},
        {"KOR_BOT", "zzz", "is no seed"},
        {"KOR_COLLAPSE", "zzz", "no building falls"},
        {"KOR_DUEL", "zzz", "no duel"},
        {"KOR_STORM", "zzz", "6 s and 300 m"},
        {"KOR_REVIEW", "zzz", "is not ask"},
        {"KOR_MAP", "zzz", "the stored map instead"},
        {"KOR_UPDATE_MANIFEST", "/no/such/manifest", "is no JSON text nor a file that reads; no update check"},
        {"KOR_UPDATE_CHANNEL", "zz", "no update is offered on it"},
        {"KOR_MENU", "zzz", "the debrief is left at 3 s"},
        {"KOR_END", "maybe", "the run ends as lost"},
        {"KOR_REEL", "zzz", "director instead"}}},
      {"an export",
       {{"KOR_MAP", "valley"}, {"KOR_REPLAY", "kill"}, {"KOR_EXPORT", (dir / "clip").string()}},
       {{"KOR_EXPORT_FRAMES", "zzz", "the whole reel"}, {"KOR_EXPORT_HOLD", "zzz", "the export runs to its end"}}},
      {"a performance run",
       {{"KOR_PERF_RUN", test::stored_run(dir).string()}},
       {{"KOR_PERF_RUN_SECS", "zzz", "the whole run"}}},
      {"a calibration", {{"KOR_CALIBRATE", "1"}}, {{"KOR_CALIB_LOOK", "zzz: 1", "look override zzz: 1: no field zzz"}}},
      // The radio's lines, and with them the voice packs, need the sound engine: the offline one.
      {"a voice, a pause and no fire",
       {{"KOR_START", "1"}, {"KOR_LANG", "de"}, {"LOCALAPPDATA", dir.string()}, {"KOR_CAPTURE_AUDIO", (dir / "a.f32").string()}},
       {{"KOR_PAUSE", "zzz", "the run pauses at 1 s"},
        {"KOR_PAUSE_OPTIONS", "zzz", "is no options page"},
        {"KOR_FIRE", "zzz", "no scripted fire"}},
       // Without KOR_CAPTURE no sound is written, nor an empty file.
       {dir / "a.f32"}},
      {"a contract", {{"KOR_CONTRACT", "hold"}, {"KOR_END", "won"}}, {{"KOR_MEDALS", "zzz", "they are not awarded"}}},
      // A contract's grants are made for the garage as well.
      {"the garage and a bug form",
       {{"KOR_CONTRACT", "garage"}, {"KOR_PROGRESS", "1"}, {"KOR_BUG", "0.5"}},
       {{"KOR_GARAGE", "zzz", "the legs first"},
        {"KOR_GARAGE_SPIN", "zzz", "is not an angle"},
        {"KOR_GARAGE_PREVIEW", "zzz", "no part previewed"},
        {"KOR_GARAGE_FIT", "zzz", "is not legs:gun:paint@seconds"},
        {"KOR_PAINT", "zzz", "is no paint"},
        {"KOR_EARNED", "zzz", "they are skipped"},
        {"KOR_GUN", "zzz", "is no gun"},
        {"KOR_LEGS", "zzz", "is no legs"},
        {"KOR_BUG_FORM", "zzz", "is not imgui"}}},
      {"the medals", {{"KOR_CONTRACT", "garage"}, {"KOR_GARAGE", "medals"}}, {{"KOR_MEDAL", "zzz", "the first medal selected"}}},
      // The contract is read on the title, before any run; the fixed step and the light look are kept
      // for the runs. The voice packs' address is read at the start, in English too, where no pack
      // is ever asked for.
      {"the title at a scale",
       {{"KOR_SIZE", "80x45"}},
       {{"KOR_BUG", "zzz", "no bug report is asked for"},
        {"KOR_VOICE_URL", "ftp://nowhere", "no voice pack is fetched"},
        {"KOR_ONBOARD", "zzz", "is not 0, 1 or show"},
        {"KOR_SCALE", "big", "2 pixels a point"},
        // Read where the render scale sits at its floor, which the title never reaches.
        {"KOR_BLOOM_FLOOR", "zz", "3 levels"},
        {"KOR_GPU_SMOKE", "zz", "is not 1 or 0; gpu smoke on"},
        {"KOR_PIPELINE_CACHE", "zz", "the pipeline cache stays on"},
        {"KOR_CONTRACT", "zzz", "the contract list instead"},
        {"KOR_DT", "zzz", "the measured frame time"},
        {"KOR_DT_PRE", "zzz", "is not a number"},
        {"KOR_LOOK", "zzz: 9", "look override zzz: 9: no field zzz; the other fields apply"}}},
      {"the tutorial's run with nothing staged and a bug sent",
       {{"KOR_BUG", "0.5"}, {"KOR_BUG_SEND", "scripted"}},
       {{"KOR_TUTORIAL", "zzz", "the tutorial from its start"},
        {"KOR_REPLAY", "zzz", "is no scenario"},
        {"KOR_BUG_URL", "ftp://nowhere", "is not an http or https address"}}},
      // The large size at a small scale, and only its first frames.
      {"a benchmark at a size",
       {{"KOR_SCALE", "0.125"}},
       {{"KOR_BENCH", "zzz", "30 s a map"},
        {"KOR_BENCH_MAPS", "zzz", "every map when none reads"},
        {"KOR_BENCH_PRESET", "zzz", "is not a preset 0 to 4"},
        {"KOR_BENCH_FPS", "zzz", "the stored frame rate"},
        {"KOR_BENCH_DRONE", "zzz", "the cinema camera"},
        {"KOR_BENCH_LOOK", "zzz: 1", "look override zzz: 1: no field zzz"},
        {"KOR_TELEMETRY_URL", "ftp://nowhere", "is not an http or https address"},
        {"KOR_SIZE", "huge", "1440x810 instead"}}},
  };
}

// The README's switches, from its two switch tables.
std::set<std::string> readme_switches() {
  std::ifstream in(KOR_README_PATH);
  std::set<std::string> out;
  bool inside = false;
  const std::regex name("`(KOR_[A-Z0-9_]+)");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inside = line == "## Switches";
    if (!inside || !line.starts_with("|")) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it)
      out.insert((*it)[1]);
  }
  return out;
}

TEST(HeadlessSwitches, EverySwitchOfTheReadmeIsInTheTable) {
  const fs::path dir = test::fresh_data_base();
  std::set<std::string> table = kAnyValue;
  for (const Batch& b : switch_batches(dir))
    for (const BadValue& bad : b.bad) EXPECT_TRUE(table.insert(bad.name).second) << bad.name << " twice";
  const std::set<std::string> readme = readme_switches();
  ASSERT_GT(readme.size(), 90u);
  for (const std::string& s : readme) EXPECT_TRUE(table.contains(s)) << s << " is in the README, not in the table";
  for (const std::string& s : table) EXPECT_TRUE(readme.contains(s)) << s << " is not in the README";
}

// Each switch given a value that does not read is warned about once, naming the switch, its
// value and what the game does instead; the game goes on.
TEST(HeadlessSwitches, EveryValueThatDoesNotReadIsWarnedAboutOnce) {
  const fs::path dir = test::fresh_data_base();
  const std::vector<Batch> all = switch_batches(dir);
  // Each game is stopped once its warnings showed, and the next takes its place.
  three_at_a_time(
      all.size(),
      [&](std::size_t i) {
        // The warnings are what is checked: the light look, unless the batch's own KOR_LOOK replaces it.
        Env more = {{"KOR_LOOK", test::light_look_switch()}};
        more.insert(more.end(), all[i].env.begin(), all[i].env.end());
        more.push_back({"KOR_CAPTURE", std::nullopt});
        more.push_back({"KOR_HEADLESS", "1"});
        for (const BadValue& bad : all[i].bad) more.push_back({bad.name, bad.value});
        return small_env(test::fresh_data_base(), more);
      },
      [&](std::size_t i) {
        std::vector<std::string> says;
        for (const BadValue& bad : all[i].bad) says.emplace_back(bad.says);
        return says;
      },
      [&](std::size_t i, test::Child& child) {
        const Batch& b = all[i];
        for (const BadValue& bad : b.bad)
          EXPECT_TRUE(child.wait_for(bad.says)) << b.what << ": " << bad.name << "\n" << child.output();
        child.signal(SIGTERM);
        const std::optional<int> code = child.wait_exit();
        ASSERT_TRUE(code) << b.what;
        const std::string out = child.output();
        for (const BadValue& bad : b.bad) {
          int warnings = 0;
          for (const std::string& line : lines_with(out, std::string(bad.name) + ": "))
            warnings += line.starts_with("warn") && line.find(bad.says) != std::string::npos &&
                        line.find(bad.value) != std::string::npos;
          EXPECT_EQ(warnings, 1) << b.what << ": " << bad.name << "=" << bad.value << "\n" << out;
        }
        for (const fs::path& file : b.no_file) EXPECT_FALSE(fs::exists(file)) << b.what << ": " << file;
      });
}

// A scale too small for the UI to lay out rises to the least one, and one that does not read is
// 2; each is warned about once, and the game draws its first frames within its memory, a bound
// that a screen of billions of points passes in seconds.
TEST(HeadlessSwitches, ATinyScaleRisesToTheLeastAndOneThatDoesNotReadIsTwo) {
  constexpr std::uint64_t kMemory = 6ull << 30;  // bytes of address space, several times a game's
  struct Case {
    const char* value;
    const char* says;
    const char* size;  // the headless line's points, scale and pixels
  };
  const Case cases[] = {
      {"1e-40", "is below 0.001 pixels a point; 0.001 instead", "160x90 points at 0.001x, 1x1 px"},
      {"1e-10", "is below 0.001 pixels a point; 0.001 instead", "160x90 points at 0.001x, 1x1 px"},
      {"0", "is not a finite number above 0; 2 pixels a point", "160x90 points at 2x, 320x180 px"},
      {"-0", "is not a finite number above 0; 2 pixels a point", "160x90 points at 2x, 320x180 px"},
      {"nan", "is not a finite number above 0; 2 pixels a point", "160x90 points at 2x, 320x180 px"},
  };
  std::list<std::pair<const Case*, test::Child>> games;
  for (const Case& c : cases) {
    auto child = test::Child::start(small_env(test::fresh_data_base(), {{"KOR_SCALE", c.value},
                                                                        {"KOR_CAPTURE_AT", "0.5"},
                                                                        {"KOR_LOOK", test::light_look_switch()}}),
                                    std::nullopt, kMemory);
    ASSERT_TRUE(child) << child.error().message;
    games.emplace_back(&c, std::move(*child));
  }
  for (auto& [c, child] : games) {
    SCOPED_TRACE(c->value);
    // The picture half a second in ends the run: its frames were drawn.
    EXPECT_EQ(child.wait_exit(), 0) << child.output();
    const std::string out = child.output();
    EXPECT_NE(out.find(c->size), std::string::npos) << out;
    EXPECT_EQ(test::count(out, "KOR_SCALE: "), 1) << out;
    EXPECT_NE(out.find(std::string("KOR_SCALE: \"") + c->value + "\" " + c->says), std::string::npos) << out;
  }
}

// ---- What each scripted switch does, as its row of the README says.

// The README's row for a switch: the first table row of the Switches section whose first cell
// names it.
std::string readme_row(const std::string& name) {
  std::ifstream in(KOR_README_PATH);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inside = line == "## Switches";
    if (!inside || !line.starts_with("| `")) continue;
    const std::string first = line.substr(0, line.find(" | ", 2));  // the switches the row is about
    for (const char* after : {"`", "=", "["})
      if (first.find("`" + name + after) != std::string::npos) return line;
  }
  return {};
}

struct Promise {
  const char* name;
  const char* value;   // as the README writes it
  const char* row;     // what its row says, in its words
  const char* effect;  // the log line that shows it done
};

// Switches that do not get in each other's way share a game; each game stops once all its
// effects showed. Three play at a time in this order, the longest first.
struct Game {
  const char* what;
  std::vector<Promise> promises;
  std::vector<const char*> never;  // lines the game must not show by then
};

const std::vector<Game> kScripted = {
    {"a staged wave run on the city",
     {{"KOR_MAP", "city", "the map to open on", "run on map 2 with seed 7"},
      {"KOR_START", "1", "starts a wave run on that map", "run on map 2 with seed "},
      {"KOR_BOT", "7", "a number also seeds the run", "with seed 7"},
      {"KOR_STAGE", "heavy", "`heavy`", "stage heavy: 1 bots, wave 4"},
      {"KOR_DUEL", "30", "a bot that will not die, that far away", "duel: bot "},
      {"KOR_COLLAPSE", "1", "the nearest building toppled every s seconds", "collapse: building Some("},
      {"KOR_FIRE", "10,0", "aims at the ground that far from your mech and fires", "fire: at the player + (10.0, 0.0)"},
      {"KOR_TOUCH", "1", "with `KOR_START`", "the stick pushed and fire held"},
      {"KOR_END", "won", "ends the running run that way about 2 s in", "run end: won"},
      {"KOR_NO_REPLAY", "1", "no reel after a run", "run end: won"},
      {"KOR_MENU", "3", "leaves the debrief for the title", "menu: the debrief left at "}},
     {"replay: highlight 1 of "}},
    {"a replay demo with nothing staged",
     {{"KOR_REPLAY", "", "Set but empty", "replay demo : 0 enemies"},
      {"KOR_REPLAY", "", "starts a wave run", "run on map "},
      {"KOR_REPLAY", "", "won 7 s in", "replay demo : the win at 7"}},
     {}},
    {"a replay demo whose staged events find nothing on the map",
     {{"KOR_MAP", "valley", "the map to open on", "run on map 0 with seed "},
      {"KOR_REPLAY", "mix", "a building down at 12 s and a car blown up at 22 s, on the city",
       "warning kor_app::capture: replay demo mix: a building down at 12.0 s finds nothing to act on: the valley has no "
       "standing building"},
      {"KOR_REPLAY", "mix", "a staged event that finds nothing on the map is warned of",
       "warning kor_app::capture: replay demo mix: a car blown up at 22.0 s finds nothing to act on: the valley has no "
       "car"}},
     {}},
    {"a replay demo of one bot",
     {{"KOR_REPLAY", "kill", "`kill` (one bot that faces you)", "replay demo kill: 1 enemies"},
      {"KOR_REPLAY", "kill", "as `KOR_START` does", "run on map "},
      {"KOR_REPLAY", "kill", "the run is won a few seconds after the demo is over", "replay demo kill: the win at "},
      {"KOR_REPLAY", "kill", "your mech cannot die", "run end: won"}},
     {"run end: lost"}},
    {"a storm and a pause on the desert",
     {{"KOR_MAP", "desert", "the map to open on", "run on map 1 with seed "},
      {"KOR_START", "1", "starts a wave run on that map", "run on map 1 with seed "},
      {"KOR_STORM", "6,300", "a sandstorm or blizzard front s seconds away and m deep",
       "storm: the front reaches the player in 6.0 s, 300 m deep"},
      {"KOR_PAUSE", "1", "pauses the run at that time", "kor_app: paused at "}},
     {}},
    {"a contract",
     {{"KOR_CONTRACT", "hold", "`hold` and `brawlers` for the first two", "contract valley.hold-the-ridge started"},
      {"KOR_END", "won", "ends the running run that way about 2 s in", "run end: won"}},
     {}},
    {"the garage",
     {{"KOR_CONTRACT", "garage", "starts a contract", "garage fit: "},
      {"KOR_PROGRESS", "1", "honours progress", "garage fit: "},
      {"KOR_GARAGE_FIT", "walker:mortar:ivory@1", "fits each loadout once the clock reaches its time",
       "garage fit: walker:mortar:ivory at 1.0 s"},
      {"KOR_TOUCH", "1", "by itself it starts nothing", "garage fit: "}},
     {"the stick pushed and fire held", "run on map "}},
    {"an options page without a pause, and the review asked for",
     {{"KOR_PAUSE_OPTIONS", "sound", "acts only with `KOR_PAUSE`",
       "KOR_PAUSE_OPTIONS acts only with KOR_PAUSE; no options page opens"},
      {"KOR_START", "1", "starts a wave run on that map", "run on map "},
      {"KOR_REVIEW", "ask", "this platform has no store prompt", "review: KOR_REVIEW asks for the prompt"}},
     {"kor_app: paused at "}},
    {"the tutorial",
     {{"KOR_TUTORIAL", "aim", "skipping ahead to a lesson", "tutorial: the lesson's scene at "},
      {"KOR_TUTORIAL", "aim", "`aim`", ", at the aim lesson"}},
     {}},
};

TEST(HeadlessSwitches, EachScriptedSwitchDoesWhatItsReadmeRowSays) {
  for (const Game& g : kScripted)
    for (const Promise& p : g.promises) {
      const std::string row = readme_row(p.name);
      EXPECT_NE(row.find(p.row), std::string::npos) << p.name << "'s row does not say \"" << p.row << "\": " << row;
    }
  three_at_a_time(
      kScripted.size(),
      [&](std::size_t i) {
        // The effects are log lines: the light look.
        Env env = {{"KOR_SIZE", "160x90"},     {"KOR_SCALE", "1"},       {"KOR_LOG", "info"},
                   {"KOR_LOG_STYLE", "never"}, {"KOR_DT", "0.05"},       {"KOR_HEADLESS", "1"},
                   {"KOR_CAPTURE", std::nullopt}, {"KOR_LOOK", test::light_look_switch()}};
        for (const Promise& p : kScripted[i].promises) env.push_back({p.name, p.value});
        return test::merged_env(env, {});
      },
      [&](std::size_t i) {
        std::vector<std::string> effects;
        for (const Promise& p : kScripted[i].promises) effects.emplace_back(p.effect);
        return effects;
      },
      [&](std::size_t i, test::Child& child) {
        const Game* g = &kScripted[i];
        for (const Promise& p : g->promises)
          EXPECT_TRUE(child.wait_for(p.effect)) << g->what << ": " << p.name << "=" << p.value << " should show \""
                                                << p.effect << "\"\n" << child.output();
        child.signal(SIGTERM);
        ASSERT_TRUE(child.wait_exit()) << g->what;
        for (const char* line : g->never)
          EXPECT_EQ(child.output().find(line), std::string::npos) << g->what << ": " << line << "\n" << child.output();
      });
}

}  // namespace
}  // namespace kor::app
