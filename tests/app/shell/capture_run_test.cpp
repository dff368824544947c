// Scripted runs of the game as a program on the software adapter: pictures and sound captured at
// fixed frame steps, staged scenes and replay demos, switches that cannot run, and the ends that
// a termination request brings, headless and in a window.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "support.h"
#include "support/held_pipe.h"

namespace kor::app {
namespace {

using test::slurp;

using namespace std::chrono_literals;
using test::Env;
namespace fs = std::filesystem;

constexpr std::uint32_t kW = 320, kH = 180;

using Picture = test::Shot;
using test::read_png;

double luminance_spread(const Picture& p) {
  double sum = 0, sum2 = 0;
  const std::size_t n = std::size_t{p.width} * p.height;
  for (std::size_t i = 0; i < n; ++i) {
    const double y = 0.2126 * p.rgba[4 * i] + 0.7152 * p.rgba[4 * i + 1] + 0.0722 * p.rgba[4 * i + 2];
    sum += y;
    sum2 += y * y;
  }
  const double mean = sum / static_cast<double>(n);
  return std::sqrt(std::max(sum2 / static_cast<double>(n) - mean * mean, 0.0));
}

bool opaque(const Picture& p) {
  for (std::size_t i = 3; i < p.rgba.size(); i += 4)
    if (p.rgba[i] != 255) return false;
  return true;
}

using test::changed_share;

void keep(const fs::path& png, const std::string& name) { test::keep_png(png, name); }

// A capture run in a data folder of its own: 320x180 at one pixel a point, a 1/32 s frame step,
// the light look (the pictures are checked for what the screens and the run put in them).
Env capture_env(const fs::path& dir, const Env& more) {
  return test::merged_env({{"KOR_SIZE", "320x180"},
                           {"KOR_SCALE", "1"},
                           {"KOR_LOG", "info"},
                           {"KOR_LOG_STYLE", "never"},
                           {"KOR_DT", "0.03125"},
                           {"KOR_HEADLESS", std::nullopt},
                           {"KOR_CAPTURE", (dir / "shot.png").string()},
                           {"KOR_LOOK", test::light_look_switch()}},
                          more);
}

struct CaptureRun {
  fs::path dir;
  test::Child child;
};

// With `sound`, the sound goes to sound.f32 beside the pictures; `cache` is a pipeline cache
// folder to start from, which only saves time.
CaptureRun start(Env more, bool sound = false, const std::optional<fs::path>& cache = std::nullopt) {
  const fs::path dir = test::fresh_data_base();
  if (cache) {
    std::error_code ignored;
    fs::create_directories(dir / "Velmora", ignored);
    fs::copy(*cache, dir / "Velmora" / "cache", fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ignored);
  }
  if (sound) more.push_back({"KOR_CAPTURE_AUDIO", (dir / "sound.f32").string()});
  auto child = test::Child::start(capture_env(dir, more));
  if (!child) ADD_FAILURE() << child.error().message;
  return CaptureRun{dir, std::move(*child)};
}

TEST(HeadlessCapture, APictureAtThreeSecondsThenTheProgramEnds) {
  CaptureRun run = start({});
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  const auto shot = read_png(run.dir / "shot.png");
  ASSERT_TRUE(shot) << run.child.output();
  keep(run.dir / "shot.png", "capture_title");
  EXPECT_EQ(shot->width, kW);
  EXPECT_EQ(shot->height, kH);
  EXPECT_TRUE(opaque(*shot));
  EXPECT_GT(luminance_spread(*shot), 8.0);
  const std::string out = run.child.output();
  EXPECT_NE(out.find("kor_app::capture: captured " + (run.dir / "shot.png").string()), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// An update manifest with a number beyond a double's range (as one bad file on the server would
// give every copy) fails the update check with its reason; the game goes on to its title.
TEST(HeadlessCapture, AHostileUpdateManifestFailsTheCheckAndTheTitleShows) {
  CaptureRun run = start({{"KOR_UPDATE_MANIFEST", R"({"channels":{"windows":{"build":1e400}}})"}});
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  const std::string out = run.child.output();
  EXPECT_NE(out.find("kor_app::update: update: parse: "), std::string::npos) << out;
  EXPECT_NE(out.find("number overflow"), std::string::npos) << out;
  EXPECT_LT(out.find("update: parse: "), out.find("first frame ")) << out;
  const auto shot = read_png(run.dir / "shot.png");
  ASSERT_TRUE(shot) << out;
  keep(run.dir / "shot.png", "capture_title_hostile_manifest");
  EXPECT_EQ(shot->width, kW);
  EXPECT_TRUE(opaque(*shot));
  EXPECT_GT(luminance_spread(*shot), 8.0);
  // The title's accent plates (START, the chosen map) cover a fifth of it at this size.
  std::size_t accent = 0;
  for (std::size_t i = 0; i < shot->rgba.size(); i += 4)
    accent += shot->rgba[i] < 120 && shot->rgba[i + 1] > 170 && shot->rgba[i + 2] > 160;
  EXPECT_GT(accent, shot->rgba.size() / 4 / 10) << accent;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// An update manifest switch that names nothing that reads leaves the check to the other
// conditions, so a capture run and a headless one check nothing, ask no site, and say so; a URL
// given there is named by its scheme and host only. A pipe whose writer holds it and sends
// nothing, or half a manifest, is one that does not read: the start is not held.
TEST(HeadlessCapture, AManifestSwitchThatDoesNotReadChecksNothingInARunWithoutWindow) {
  struct Case {
    const char* what;
    Env env;
    std::string shown;  // the value as the warning names it
  };
  const fs::path missing = test::fresh_data_base() / "missing.json";
  const std::string url = "https://juno:secret@example.com:8443/latest.json";
  const kor::test::HeldPipe silent(missing.parent_path() / "silent.json"),
      half(missing.parent_path() / "half.json", R"({"channels":{"windows":)");
  ASSERT_TRUE(silent.made() && half.made());
  const Env headless = {{"KOR_CAPTURE", std::nullopt}, {"KOR_HEADLESS", "1"}};
  const Case cases[] = {
      {"a capture", {{"KOR_UPDATE_MANIFEST", missing.string()}}, missing.string()},
      {"a headless run", test::merged_env(headless, {{"KOR_UPDATE_MANIFEST", url}}), "https://example.com"},
      {"a silent pipe", test::merged_env(headless, {{"KOR_UPDATE_MANIFEST", silent.path().string()}}),
       silent.path().string()},
      {"a pipe that stops", test::merged_env(headless, {{"KOR_UPDATE_MANIFEST", half.path().string()}}),
       half.path().string()},
  };
  std::vector<CaptureRun> runs;
  for (const Case& c : cases) runs.push_back(start(c.env));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    test::Child& child = runs[i].child;
    ASSERT_TRUE(child.wait_for("first frame ")) << cases[i].what << "\n" << child.output();
    child.signal(SIGTERM);
    ASSERT_TRUE(child.wait_exit()) << cases[i].what << "\n" << child.output();
    const std::string out = child.output();
    EXPECT_EQ(out.find("update: channel"), std::string::npos) << cases[i].what << "\n" << out;
    EXPECT_EQ(out.find("update: fetch"), std::string::npos) << cases[i].what << "\n" << out;
    EXPECT_EQ(test::count(out, "KOR_UPDATE_MANIFEST: \"" + cases[i].shown +
                                   "\" is no JSON text nor a file that reads; no update check"),
              1)
        << cases[i].what << "\n" << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << cases[i].what;
    EXPECT_EQ(out.find("juno"), std::string::npos) << cases[i].what;
  }
}

// Two runs of the same script: each gives two different pictures and the second of sound between
// them, and both give the same bytes.
TEST(HeadlessCapture, AScriptedRunGivesItsPicturesAndSoundAndTheSameAgain) {
  const Env script = {{"KOR_START", "1"}, {"KOR_BOT", "7"}, {"KOR_CAPTURE_AT", "1,2"}};
  CaptureRun a = start(script, true);
  ASSERT_EQ(a.child.wait_exit(), 0) << a.child.output();
  CaptureRun b = start(script, true);
  ASSERT_EQ(b.child.wait_exit(), 0) << b.child.output();
  for (CaptureRun* r : {&a, &b}) {
    const auto first = read_png(r->dir / "shot_0.png"), second = read_png(r->dir / "shot_1.png");
    ASSERT_TRUE(first && second) << r->child.output();
    EXPECT_GT(changed_share(*first, *second), 0.01);
    EXPECT_EQ(fs::file_size(r->dir / "sound.f32"), 384000u);
  }
  keep(a.dir / "shot_0.png", "capture_run_1s");
  keep(a.dir / "shot_1.png", "capture_run_2s");
  EXPECT_EQ(slurp(a.dir / "shot_0.png"), slurp(b.dir / "shot_0.png"));
  EXPECT_EQ(slurp(a.dir / "shot_1.png"), slurp(b.dir / "shot_1.png"));
  EXPECT_EQ(slurp(a.dir / "sound.f32"), slurp(b.dir / "sound.f32"));
}

TEST(HeadlessCapture, ARawRangeHoldsEveryFrameOfIt) {
  const fs::path dir = test::fresh_data_base();
  const fs::path raw = dir / "frames.rgba";
  // A file that is there already keeps its bytes; the frames follow them.
  const std::string older(11 * kW * kH * 4, 'x');
  std::ofstream(raw, std::ios::binary) << older;
  auto child = test::Child::start(
      capture_env(dir, {{"KOR_CAPTURE", raw.string()}, {"KOR_CAPTURE_AT", "1..2@10"}, {"KOR_DT", "0.1"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_EQ(fs::file_size(raw), 21u * kW * kH * 4);
  const std::string bytes = slurp(raw);
  EXPECT_EQ(bytes.substr(0, older.size()), older);
  EXPECT_NE(bytes.substr(older.size(), kW * kH * 4), std::string(kW * kH * 4, 'x'));
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "kor_app::capture: capture: frame 0 of 10\n"), 1) << out;
  EXPECT_EQ(test::count(out, "kor_app::capture: captured 10 frames to " + raw.string()), 1) << out;
}

// A run paused by KOR_PAUSE is captured from its 21st paused frame on, whatever the list says.
TEST(HeadlessCapture, APausedRunIsCapturedOnItsTwentyFirstPausedFrame) {
  CaptureRun run = start({{"KOR_START", "1"}, {"KOR_PAUSE", "0.5"}, {"KOR_CAPTURE_AT", "100"}, {"KOR_DT", "0.05"}});
  ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
  const std::string out = run.child.output();
  EXPECT_EQ(test::count(out, "kor_app: paused at "), 1) << out;
  EXPECT_LT(out.find("kor_app: paused at "), out.find("kor_app::capture: captured "));
  const auto shot = read_png(run.dir / "shot.png");
  ASSERT_TRUE(shot) << out;
  EXPECT_TRUE(opaque(*shot));
}

TEST(HeadlessCapture, APictureThatCannotBeWrittenEndsTheProgramWithAnError) {
  struct Case {
    Env env;
    int code;
    std::string line;
  };
  const fs::path dir = test::fresh_data_base();
  const std::vector<Case> cases = {
      // A picture that cannot be written: the file's folder is a file.
      {{{"KOR_CAPTURE", (dir / "blocker" / "x.png").string()}, {"KOR_CAPTURE_AT", "0.1"}}, 1,
       "kor_app::capture: capture: capture file: "},
  };
  std::ofstream(dir / "blocker") << "a file, not a folder";
  for (const Case& c : cases) {
    auto child = test::Child::start(capture_env(dir, c.env));
    ASSERT_TRUE(child) << child.error().message;
    EXPECT_EQ(child->wait_exit(), c.code) << c.line << "\n" << child->output();
    EXPECT_NE(child->output().find(c.line), std::string::npos) << child->output();
  }
}

struct Scene {
  std::string map, name, value, line;
};

// Each scene's run starts its scene (its log line), and what it captures differs from the same
// map's plain run with the same seed and autopilot, which captures the same every time: the
// picture at the second of the two `times`, or the sound between them for a scene whose event
// lies out of sight. The times are the earliest by which every scene of the list has staged
// what it stages: the runs step the match's longest step, so each 0.05 s is a frame.
void scenes_start(const std::string& times, const std::vector<Scene>& scenes) {
  // The plain run and the scene's share the light look of capture_env: what differs is what the
  // scene stages, its mechs, effects and sound, not the terrain under them.
  const Env common = {{"KOR_SIZE", "160x90"}, {"KOR_DT", "0.05"}, {"KOR_BOT", "7"}, {"KOR_CAPTURE_AT", times}};
  const auto with = [&](Env more) {
    more.insert(more.begin(), common.begin(), common.end());
    return more;
  };
  struct Captured {
    Picture picture;
    std::string sound;
  };
  const auto captured = [](const CaptureRun& run) -> std::optional<Captured> {
    auto picture = read_png(run.dir / "shot_1.png");
    if (!picture) return std::nullopt;
    return Captured{std::move(*picture), slurp(run.dir / "sound.f32")};
  };
  std::map<std::string, Captured> plain;
  std::optional<fs::path> cache;
  for (const Scene& s : scenes) {
    if (plain.contains(s.map)) continue;
    CaptureRun run = start(with({{"KOR_MAP", s.map}, {"KOR_START", "1"}}), true, cache);
    ASSERT_EQ(run.child.wait_exit(), 0) << run.child.output();
    auto got = captured(run);
    ASSERT_TRUE(got && !got->sound.empty()) << s.map << "\n" << run.child.output();
    plain.emplace(s.map, std::move(*got));
    cache = run.dir / "Velmora" / "cache";
  }
  // Two at a time: each run is a GPU process of its own.
  for (std::size_t first = 0; first < scenes.size(); first += 2) {
    std::vector<std::pair<const Scene*, CaptureRun>> runs;
    for (std::size_t i = first; i < std::min(first + 2, scenes.size()); ++i) {
      const Scene& s = scenes[i];
      Env env = with({{"KOR_MAP", s.map}, {s.name, s.value}});
      if (s.name != "KOR_REPLAY") env.push_back({"KOR_START", "1"});
      runs.emplace_back(&s, start(env, true, cache));
    }
    for (auto& [s, run] : runs) {
      const std::string what = s->name + "=" + s->value;
      ASSERT_EQ(run.child.wait_exit(), 0) << what << "\n" << run.child.output();
      EXPECT_NE(run.child.output().find("kor_app::capture: " + s->line), std::string::npos)
          << what << "\n" << run.child.output();
      const auto got = captured(run);
      ASSERT_TRUE(got) << what;
      keep(run.dir / "shot_1.png", "scene_" + s->map + "_" + s->name.substr(4) + "_" + s->value.substr(0, s->value.find(':')));
      const Captured& base = plain.at(s->map);
      EXPECT_TRUE(changed_share(got->picture, base.picture) > 0.01 || got->sound != base.sound) << what;
    }
  }
}

// The scenes are staged on the run's first frame.
TEST(HeadlessScenes, EveryStagedSceneStarts) {
  scenes_start("0.5,0.75", {
      {"valley", "KOR_STAGE", "fly", "stage fly: 0 bots"},
      {"valley", "KOR_STAGE", "kick:floored", "stage kick:floored: 1 bots, wave 2"},
      {"valley", "KOR_STAGE", "tether:fire", "stage tether:fire: 4 bots, wave 2"},
      {"valley", "KOR_STAGE", "heavy", "stage heavy: 1 bots, wave 4"},
      {"valley", "KOR_STAGE", "brawler", "stage brawler: 1 bots, wave 4"},
      {"valley", "KOR_STAGE", "spotter", "stage spotter: 2 bots, wave 4"},
      {"valley", "KOR_STAGE", "artillery", "stage artillery: 2 bots, wave 4"},
      {"valley", "KOR_STAGE", "other", "stage other: 1 bots, wave 4"},
      {"port", "KOR_STAGE", "lost", "stage lost: 1 bots, wave 4"},
  });
}

// The staged events come a second after the demo's start.
TEST(HeadlessScenes, EveryReplayDemoStarts) {
  scenes_start("1.1,1.3", {
      {"valley", "KOR_REPLAY", "mix", "replay demo mix: 3 enemies"},
      {"valley", "KOR_REPLAY", "multi", "replay demo multi: 3 enemies"},
      {"valley", "KOR_REPLAY", "kill", "replay demo kill: 1 enemies"},
      {"valley", "KOR_REPLAY", "dodge", "replay demo dodge: 1 enemies"},
      {"valley", "KOR_REPLAY", "spotter", "replay demo spotter: 1 enemies"},
      {"city", "KOR_REPLAY", "cars", "replay demo cars: staged Some(car_boom("},
      {"city", "KOR_REPLAY", "collapse", "replay demo collapse: staged Some(collapse("},
      {"port", "KOR_REPLAY", "crane", "replay demo crane: staged Some(crane_drop("},
      {"port", "KOR_REPLAY", "containers", "replay demo containers: staged Some(topple("},
  });
}

// The duel and the touch scene start on the run's first frame, the collapse half a second in and
// the storm's front arrives by 0.7 s.
TEST(HeadlessScenes, TheDuelTouchCollapseAndStormSwitchesStartTheirScenes) {
  scenes_start("0.75,1", {
      {"valley", "KOR_DUEL", "30", "duel: bot "},
      {"valley", "KOR_TOUCH", "1", "touch: 1 bots, the stick pushed and fire held"},
      {"city", "KOR_COLLAPSE", "0.5", "collapse: building Some("},
      {"desert", "KOR_STORM", "0.5,40", "storm: the front reaches the player in 0.5 s, 40 m deep"},
  });
}

// The dark port staged from a resumed start by the quay, where the cranes' floodlights are in
// reach: the staging finishes and the run goes on.
TEST(HeadlessScenes, TheDarkPortStagesFromAResumedStartByTheQuay) {
  const fs::path base = test::fresh_data_base();
  fs::create_directories(base / "Velmora");
  std::ofstream(base / "Velmora" / "state.ron") << "(player:(-40.0,20.0,-120.0),time:5.0)";
  auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"},
                                   {"KOR_LOG", "info"}, {"KOR_LOG_STYLE", "never"}, {"KOR_ONBOARD", "0"},
                                   {"KOR_MAP", "port"}, {"KOR_RESUME", "1"}, {"KOR_STAGE", "lost"}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("kor_app::capture: stage lost: 1 bots, wave 4")) << child->output();
  ASSERT_TRUE(child->wait_for("kor_app::capture: stage lost: bot ")) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
}

// A termination request that comes while the start waits for a pipe's silent writer ends that
// wait, and the run as ever.
TEST(HeadlessVelmora, TerminationEndsTheWaitForAPipesSilentWriter) {
  const fs::path base = test::fresh_data_base();
  const kor::test::HeldPipe silent(base / "latest.json");
  ASSERT_TRUE(silent.made());
  auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "160x90"}, {"KOR_SCALE", "1"},
                                   {"KOR_LOG", "info"}, {"KOR_LOG_STYLE", "never"}, {"KOR_TELEMETRY_URL", ""},
                                   {"KOR_UPDATE_MANIFEST", silent.path().string()}});
  ASSERT_TRUE(child) << child.error().message;
  // Said just before the update check reads its switch.
  ASSERT_TRUE(child->wait_for("telemetry: off")) << child->output();
  child->signal(SIGTERM);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(test::count(out, "KOR_UPDATE_MANIFEST: \"" + silent.path().string() +
                                 "\" is no JSON text nor a file that reads; no update check"),
            1)
      << out;
  EXPECT_NE(out.find("kor_app: SIGTERM: closing\n"), std::string::npos) << out;
}

// A termination request ends the run as a close does: exit 0, the log's last lines written and
// the player's place saved.
TEST(HeadlessVelmora, TerminationAndInterruptEachEndTheRunAndSave) {
  for (const int sig : {SIGTERM, SIGINT}) {
    const fs::path base = test::fresh_data_base();
    auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"},
                                     {"KOR_LOG", "info"}, {"KOR_LOG_STYLE", "never"}, {"KOR_START", "1"}});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
    // How fast it closes is BM_CloseOnSignal's to tell.
    child->signal(sig);
    EXPECT_EQ(child->wait_exit(), 0) << child->output();
    const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_NE(child->output().find("kor_app: " + name + ": closing\n"), std::string::npos) << child->output();
    EXPECT_TRUE(fs::exists(base / "Velmora" / "state.ron")) << name;
    EXPECT_TRUE(fs::exists(base / "Velmora" / "tune.ron")) << name;
  }
}

TEST(WindowedVelmora, AnInterruptClosesTheWindowAndSaves) {
  const auto xvfb = test::find_program("Xvfb");
  if (!xvfb) GTEST_SKIP() << "needs Xvfb";
  auto display = test::VirtualDisplay::start(*xvfb);
  ASSERT_TRUE(display) << display.error().message;
  const fs::path base = test::fresh_data_base();
  auto child = test::Child::start(test::window_env(display->name()));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("first frame ")) << child->output();
  child->signal(SIGINT);
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  EXPECT_TRUE(fs::exists(base / "Velmora" / "state.ron"));
}

}  // namespace
}  // namespace kor::app
