// The performance run's statistics and lines.
#include <gtest/gtest.h>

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
  for (std::uint64_t f = 0; f < 40; ++f) tick(run, f * 3, 0.02, 5.0f, std::nullopt, std::nullopt, 1.0f, {});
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
}

}  // namespace
}  // namespace kor::perfrun
