// The performance run's statistics and lines.
#include <gtest/gtest.h>

#include <array>

#include "app/perf/perfrun.h"

namespace kor::perfrun {
namespace {

TEST(PerfRunStatistics, PercentilesSecondsAndTheClosingLine) {
  EXPECT_EQ(percentile({7.0f}, 0.95), 7.0f);
  EXPECT_EQ(percentile({4.0f, 1.0f, 3.0f, 2.0f}, 0.5), 3.0f);  // position 1.5 taken up
  EXPECT_EQ(percentile({}, 0.5), 0.0f);
  EXPECT_EQ(parse_secs("+12"), 12u);
  EXPECT_FALSE(parse_secs("12s"));

  PerfRun run;
  run.file = "run.bin";
  run.inputs.resize(200);
  const auto t0 = Clock::now();
  run.started_at = run.progress_at = t0;
  for (std::uint64_t f = 0; f < 40; ++f) tick(run, f * 3, 0.02, 5.0f, std::nullopt, std::nullopt, 1.0f, {}, {});
  EXPECT_EQ(run.frame_ms.size(), 11u);  // the first 29 frames count nowhere
  EXPECT_FALSE(check(run, 150, t0).done);
  EXPECT_TRUE(check(run, 200, t0).done);
  run.secs = 2;
  EXPECT_TRUE(check(run, 120, t0).done);
  run.secs.reset();
  EXPECT_TRUE(check(run, 120, t0 + std::chrono::seconds(21)).stuck);
  const std::string line = end_line(run, std::nullopt, t0, false);
  EXPECT_EQ(line.rfind("PERFRUN-END file=run.bin map=valley steps=200 fed=120 diverged= frames=11 ms_p50=20.00", 0), 0u)
      << line;
  EXPECT_NE(end_line(run, 90, t0, true).find("diverged=90 "), std::string::npos);
  EXPECT_NE(end_line(run, 90, t0, true).find(" stuck=1"), std::string::npos);
  EXPECT_TRUE(line.ends_with(" ")) << "nothing where a stuck run says stuck=1";
}

// The CPU split: six phases and their total, each the mean over the frames counted, joined by
// "/" on the second's line and on the closing one.
TEST(PerfRunStatistics, TheSplitIsSevenMeansJoinedBySlashes) {
  const std::array<float, 6> phases{0.5f, 2.0f, 1.25f, 0.0f, 3.0f, 0.25f};
  EXPECT_EQ(split_of(phases), (Split{0.5f, 2.0f, 1.25f, 0.0f, 3.0f, 0.25f, 7.0f}));
  EXPECT_EQ(split_text({}, 0), "0.00/0.00/0.00/0.00/0.00/0.00/0.00") << "no frames: no division by zero";
  EXPECT_EQ(split_text({1, 2, 3, 4, 5, 6, 21}, 2), "0.50/1.00/1.50/2.00/2.50/3.00/10.50");

  PerfRun run;
  run.file = "a/b/run.bin";
  run.frames_seen = 29;  // the frames before count nowhere
  const auto t0 = Clock::now();
  run.started_at = t0;
  tick(run, 60, 0.02, 5.0f, std::nullopt, std::nullopt, 1.0f, split_of(phases), {});
  tick(run, 61, 0.02, 5.0f, std::nullopt, std::nullopt, 1.0f, Split{1.5f, 0, 0.75f, 1, 1, 0.75f, 5}, {});
  const std::string end = end_line(run, std::nullopt, t0, false);
  EXPECT_NE(end.find("PERFRUN-END file=run.bin "), std::string::npos) << end;
  EXPECT_NE(end.find(" split=1.00/1.00/1.00/0.50/2.00/0.50/6.00 parts= "), std::string::npos) << end;
}

TEST(PerfRunReel, WaitsForTheReelTimesItAndEndsWithItsLine) {
  EXPECT_FALSE(parse_reel(std::nullopt));
  EXPECT_FALSE(parse_reel("0"));
  EXPECT_TRUE(parse_reel(""));
  EXPECT_TRUE(parse_reel("1"));

  PerfRun run;
  run.frames_seen = 100;
  const auto t0 = Clock::now();
  run.reel = Reel{};
  run.reel->began = t0;
  // Before a replay starts nothing is counted; a reel that never comes is waited for 30 s.
  EXPECT_TRUE(reel_goes_on(*run.reel, false, t0 + std::chrono::seconds(29)));
  tick(run, 500, 0.02, 5.0f, std::nullopt, std::nullopt, 1.0f, {}, {});
  EXPECT_TRUE(run.reel->frame_ms.empty());
  EXPECT_FALSE(reel_goes_on(*run.reel, false, t0 + std::chrono::seconds(30)));
  EXPECT_FALSE(run.reel->seen);

  // While it plays its frames count (and not the run's), for at most 240 s; then it is over.
  EXPECT_TRUE(reel_goes_on(*run.reel, true, t0 + std::chrono::seconds(31)));
  for (const double dt : {0.02, 0.04, 0.02, 0.02}) tick(run, 500, dt, 4.0f, std::nullopt, std::nullopt, 1.0f, {}, {});
  EXPECT_TRUE(run.frame_ms.empty());
  EXPECT_FALSE(reel_goes_on(*run.reel, true, t0 + std::chrono::seconds(240)));
  EXPECT_FALSE(reel_goes_on(*run.reel, false, t0 + std::chrono::seconds(32))) << "seen, and over";
  const std::string line = reel_line(*run.reel, t0 + std::chrono::milliseconds(32500));
  EXPECT_EQ(line,
            "PERFRUN-REEL frames=4 seen=true wall_s=32.5 ms_p50=20.00 ms_p95=40.00 ms_p99=40.00 ms_max=40.00 "
            "cpu_p50=4.00 cpu_p95=4.00 cpu_max=4.00 over_33ms=1");
}

}  // namespace
}  // namespace kor::perfrun
