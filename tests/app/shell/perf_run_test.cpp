// The benchmark, the performance run and the graphics calibration as a player's machine runs
// them: the game as a program on the software adapter with a fixed frame step.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include <fmt/format.h>

#include "support.h"
#include "sim/core/tick_input.h"
#include "support/endless_file.h"
#include "support/held_pipe.h"

namespace kor::app {
namespace {

using test::slurp;

using namespace std::chrono_literals;
using test::Env;
namespace fs = std::filesystem;

Env headless_env(const Env& more) {
  Env env = {{"KOR_SIZE", "160x90"}, {"KOR_SCALE", "1"}, {"KOR_LOG", "info"}, {"KOR_LOG_STYLE", "never"},
             {"KOR_HEADLESS", "1"}};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

using test::lines_with;

// The map list takes each key as it stands: " city", with its blank, names no map and is left out.
TEST(Headless, TheBenchmarkPrintsAMapLineAndTheSummaryAndEnds) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_DT", "0.25"}, {"KOR_BENCH", "5"}, {"KOR_BENCH_MAPS", "valley, city"}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::vector<std::string> lines = lines_with(child->output(), "kor_app::bench: BENCH ");
  ASSERT_EQ(lines.size(), 3u) << child->output();
  EXPECT_NE(lines[0].find("BENCH start: 5 s on valley, cinema camera"), std::string::npos) << lines[0];
  EXPECT_EQ(lines_with(child->output(), "KOR_BENCH_MAPS").size(), 1u) << child->output();
  const std::vector<std::string> keys{"map=valley", "frames=", "fps_mean=", "fps_p50=", "fps_p5=", "ms_p95=",
                                      "ms_p99=", "ms_max=", "spikes50=", "rss_peak_mb=", "preset=", "msaa=",
                                      "scale=", "scale_min=", "size=160x90", "target=", "restarts=0", "gpu=\"",
                                      "version=1.0.0", "sim_s=", "wave=", "kills=", "drone=cinema"};
  std::size_t at = 0;
  for (const std::string& key : keys) {
    const std::size_t found = lines[1].find(" " + key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << lines[1];
    at = found + 1;
  }
  EXPECT_EQ(lines[1].find("frames=0 "), std::string::npos) << lines[1];
  EXPECT_TRUE(lines_with(child->output(), "measured no frame").empty()) << child->output();
  EXPECT_NE(lines[2].find("BENCH map=all frames="), std::string::npos);
  EXPECT_NE(lines[2].find(" version=1.0.0 drone=cinema"), std::string::npos) << lines[2];
}

// A map whose time went by before its frames count (4 s and 30 frames of lead-in: nine frames of
// 0.5 s here) reports zeros, and a warning beside its line and the summary's says they are none.
TEST(Headless, ABenchmarkMapThatMeasuredNoFrameSaysSo) {
  test::fresh_data_base();
  auto child = test::Child::start(headless_env({{"KOR_DT", "0.5"}, {"KOR_BENCH", "5"}, {"KOR_BENCH_MAPS", "valley"}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  ASSERT_EQ(lines_with(out, "BENCH map=valley frames=0 ").size(), 1u) << out;
  for (const char* label : {"valley", "all"}) {
    const std::vector<std::string> warned = lines_with(out, fmt::format("BENCH map={} measured no frame", label));
    ASSERT_EQ(warned.size(), 1u) << label << " in " << out;
    EXPECT_NE(warned[0].find("warning kor_app::bench: "), std::string::npos) << warned[0];
  }
}

TEST(Headless, APerformanceRunPlaysAStoredReportAndEndsWithItsLine) {
  const fs::path dir = test::fresh_data_base();
  const fs::path path = test::stored_run(dir);
  auto child = test::Child::start(headless_env({{"KOR_DT", "0.05"}, {"KOR_PERF_RUN", path.string()}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  EXPECT_NE(out.find("PERFRUN load " + path.string() + ": valley on linux, 150 steps, very low at 60 fps"),
            std::string::npos)
      << out;
  const std::vector<std::string> end = lines_with(out, "PERFRUN-END ");
  ASSERT_EQ(end.size(), 1u) << out;
  EXPECT_NE(end[0].find("PERFRUN-END file=run.bin map=valley steps=150 fed=150 diverged="), std::string::npos)
      << end[0];
  EXPECT_NE(end[0].find(" fps=60 "), std::string::npos) << end[0];
  // The ticks' own stages, the frame's and the renderer's, world hand-off and frame steps, come
  // with the run's.
  for (const char* stage : {"st.pre:", "st.physics:", "st.post:", "st.fx:", "st.end:", "u.steps:", "look:",
                            "instances:", "stage:", "s.billow:", "s.world:", "s.events:", "r.particles:", "r.cull:",
                            "r.shadow:", "r.post:"})
    EXPECT_NE(end[0].find(stage), std::string::npos) << stage << " in " << end[0];
  EXPECT_FALSE(lines_with(out, "PERFRUN sec=").empty()) << out;
  // The CPU split is seven means, the frame's six phases and their total, on the standard output
  // too, and on every second's line.
  static const std::regex split(R"( split=([0-9]+\.[0-9]{2}/){6}[0-9]+\.[0-9]{2} parts=)");
  const std::vector<std::string> printed = lines_with(child->standard_output(), "PERFRUN-END ");
  ASSERT_EQ(printed.size(), 1u) << child->standard_output();
  EXPECT_TRUE(std::regex_search(printed[0], split)) << printed[0];
  for (const std::string& second : lines_with(out, "PERFRUN sec="))
    EXPECT_TRUE(std::regex_search(second, split)) << second;
}

// A report that cannot be played ends the run at once with exit 1 and its reason: a file that
// is missing, a folder in its place, a file without end (as /dev/zero is), read no further than
// the largest report, or a pipe whose writer holds it and sends nothing.
TEST(Headless, APerformanceRunOfNoReportEndsWithItsError) {
  const fs::path dir = test::fresh_data_base();
  fs::create_directories(dir / "folder.bin");
  kor::test::EndlessFile endless(dir / "endless.bin", std::size_t{64} << 20);
  ASSERT_TRUE(endless.made());
  const kor::test::HeldPipe silent(dir / "silent.bin");
  ASSERT_TRUE(silent.made());
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir / "none.bin", "cannot be read"},
      {dir / "folder.bin", "cannot be read"},
      {endless.path(), "larger than 8 MiB"},
      {silent.path(), "cannot be read"}};
  std::vector<test::Child> runs;
  for (const auto& [path, why] : cases) {
    auto child = test::Child::start(headless_env({{"KOR_PERF_RUN", path.string()}}));
    ASSERT_TRUE(child) << child.error().message;
    runs.push_back(std::move(*child));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(runs[i].wait_exit(), 1) << runs[i].output();
    EXPECT_NE(runs[i].output().find("PERFRUN-END error=" + cases[i].first.string() + ": " + cases[i].second),
              std::string::npos)
        << runs[i].output();
    EXPECT_EQ(runs[i].output().find("panicked"), std::string::npos) << runs[i].output();
  }
  EXPECT_LT(endless.written_when_done(), (std::size_t{9} << 20)) << "read on past the largest report";
}

// A termination request is no success for a run that never played: one that comes while the
// run waits for its pipe's silent writer says the run was stopped, not that the report is
// damaged; one that comes after a report failed to read leaves its exit 1. Either way the
// process ends at its error line, before any device is made.
TEST(Headless, APerformanceRunStoppedBeforeItPlaysEndsWithItsErrorAndExit1) {
  const fs::path dir = test::fresh_data_base();
  const kor::test::HeldPipe silent(dir / "silent.bin");
  ASSERT_TRUE(silent.made());
  struct Case {
    fs::path path;
    std::string after;  // the line the request follows
    std::string why;
  };
  const Case cases[] = {{silent.path(), "headless: ", "stopped by SIGTERM before it was read"},
                        {dir / "none.bin", "PERFRUN-END error=", "cannot be read"}};
  for (const Case& c : cases) {
    auto child = test::Child::start(headless_env({{"KOR_PERF_RUN", c.path.string()}}));
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE(child->wait_for(c.after)) << child->output();
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait_exit(), 1) << child->output();
    const std::string out = child->output();
    EXPECT_EQ(lines_with(out, "PERFRUN-END error=" + c.path.string() + ": " + c.why).size(), 1u) << out;
    EXPECT_EQ(lines_with(out, "PERFRUN-END ").size(), 1u) << out;
    EXPECT_TRUE(lines_with(out, "gpu start: ").empty()) << "the renderer was built after the error:\n" << out;
  }
}

// A report whose inputs no recorder wrote (an infinite speed, a NaN stick) is refused before
// its first tick, with the column and the tick that hold the value.
TEST(Headless, APerformanceRunOfADamagedReportEndsWithItsError) {
  const fs::path dir = test::fresh_data_base();
  const fs::path path = test::stored_run(dir, [](int tick, TickInput& in) {
    if (tick == 90) in.speeds = Speeds{std::numeric_limits<float>::infinity(), 1.0f};
  });
  auto child = test::Child::start(headless_env({{"KOR_DT", "0.05"}, {"KOR_PERF_RUN", path.string()}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 1) << child->output();
  EXPECT_NE(child->output().find("PERFRUN-END error=" + path.string() +
                                 ": speed_player: tick 90 holds inf, not a finite value of at most 1000000 in size"),
            std::string::npos)
      << child->output();
  EXPECT_EQ(lines_with(child->output(), "PERFRUN load ").size(), 0u) << child->output();
}

// A play that feeds no step (the scripted pause holds it from its first frame) ends 20 s on with
// its closing line marked stuck, no reel after it, and exit 1 with where it stalled.
TEST(Headless, APerformanceRunThatFeedsNoStepEndsStuckWithExit1) {
  const fs::path dir = test::fresh_data_base();
  const fs::path path = test::stored_run(dir);
  auto child = test::Child::start(headless_env(
      {{"KOR_DT", "0.05"}, {"KOR_PERF_RUN", path.string()}, {"KOR_PERF_RUN_REEL", "1"}, {"KOR_PAUSE", "0"}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 1) << child->output();
  const std::string out = child->output();
  const std::vector<std::string> end = lines_with(child->standard_output(), "PERFRUN-END ");
  ASSERT_EQ(end.size(), 1u) << out;
  EXPECT_NE(end[0].find("PERFRUN-END file=run.bin map=valley steps=150 fed="), std::string::npos) << end[0];
  EXPECT_TRUE(end[0].ends_with(" stuck=1")) << end[0];
  const std::vector<std::string> why = lines_with(out, "PERFRUN stuck: " + path.string() + " fed no step for 20 s, at step ");
  ASSERT_EQ(why.size(), 1u) << out;
  EXPECT_NE(why[0].find("error "), std::string::npos) << why[0];
  EXPECT_NE(why[0].find(" of 150; a run that stalls measures nothing"), std::string::npos) << why[0];
  EXPECT_TRUE(lines_with(out, "PERFRUN-REEL").empty()) << out;
}

// The stored run has no highlights: the reel asked for never starts and is given up after 30 s.
TEST(Headless, APerformanceRunAskedForItsReelWaitsForItAfterTheRun) {
  const fs::path dir = test::fresh_data_base();
  const fs::path path = test::stored_run(dir);
  auto child = test::Child::start(
      headless_env({{"KOR_DT", "0.05"}, {"KOR_PERF_RUN", path.string()}, {"KOR_PERF_RUN_REEL", ""}}));
  ASSERT_TRUE(child) << child.error().message;
  EXPECT_EQ(child->wait_exit(), 0) << child->output();
  const std::string out = child->output();
  ASSERT_EQ(lines_with(out, "PERFRUN-END ").size(), 1u) << out;
  EXPECT_EQ(lines_with(out, "PERFRUN-REEL begins at step 150").size(), 1u) << out;
  const std::vector<std::string> reel = lines_with(out, "PERFRUN-REEL frames=");
  EXPECT_EQ(lines_with(out, "replay: 0 highlights").size(), 1u) << out;
  ASSERT_EQ(reel.size(), 1u) << out;
  EXPECT_NE(reel[0].find("PERFRUN-REEL frames=0 seen=false wall_s=30."), std::string::npos) << reel[0];
  EXPECT_NE(reel[0].find(" over_33ms=0"), std::string::npos) << reel[0];
  EXPECT_LT(out.find("PERFRUN-END "), out.find("PERFRUN-REEL frames=")) << "the reel follows the run";
}

TEST(HeadlessScenes, CalibrationMeasuresEveryLevelAndKeepsItsRecord) {
  const fs::path dir = test::fresh_data_base();
  // The frame times are the fixed step's, whatever is drawn, so each level is drawn alike and
  // as lightly as the renderer goes, on a 64x36 frame: one sample a pixel, the lite pipelines
  // the start made already (no level compiles its own), and the debug word leaving out the
  // terrain, its shadow, the trees, the bloom, the mechs, the effects and the full post. A step
  // of 5 s fills each sample window in its fewest frames (four before the first sample, two
  // samples).
  using namespace test::skip;
  const std::uint32_t skipped = kTerrainShadow | kVegetation | kGround | kBloom | kDynamic | kParticles | kPlainPost;
  auto child = test::Child::start(test::merged_env(
      headless_env({{"KOR_DT", "5"},
                    {"KOR_CALIBRATE", "1"},
                    {"KOR_CALIB_LOOK", "shadow_size: 256, grass_mode: 3, tree_detail: 0, msaa: 1, lite: true, "
                                       "smoke_detail: 0, debug_skip: " + std::to_string(skipped)}}),
      {{"KOR_SIZE", "64x36"}}));
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_TRUE(child->wait_for("calibration: kept", 3 * test::kHang)) << child->output();
  const std::string out = child->output();
  EXPECT_EQ(lines_with(out, " ms per candidate (frame times)").size(), 1u) << out;
  EXPECT_EQ(lines_with(out, "calibration: ULTRA × ").size(), 2u) << out;
  child->signal(SIGTERM);
  child->wait_exit();
  const std::string tune = slurp(dir / "Velmora" / "tune.ron");
  const std::size_t calib = tune.find("calib: Some(");
  ASSERT_NE(calib, std::string::npos) << tune;
  EXPECT_NE(tune.find("rev: 3", calib), std::string::npos) << tune;
  EXPECT_NE(tune.find("at30:", calib), std::string::npos) << tune;
  EXPECT_NE(tune.find("at60:", calib), std::string::npos) << tune;
  EXPECT_NE(tune.find("costs: [", calib), std::string::npos) << tune;
  EXPECT_NE(tune.find("version: \"1.0.0\"", calib), std::string::npos) << tune;
}

}  // namespace
}  // namespace kor::app
