/*
 * Checks how result_grade turns a RunTally and a hull fraction into a grade, score, wave count and
 * won flag. Won runs are built by a helper; the lost runs share one tally whose wave alone changes
 * between calls.
 */
#include <gtest/gtest.h>

#include "sim/common/result_grade.h"

namespace kor::world {
namespace {

RunTally won(float clock, std::uint32_t kills = 0, std::uint32_t dodges = 0) {
  RunTally t;
  t.run_phase = RunPhase::Won;
  t.wave = 5;
  t.run_clock = clock;
  t.run_kills = kills;
  t.salvo_dodges = dodges;
  return t;
}

TEST(ResultGrade, WonRunBoundaries) {
  struct Case {
    float clock;
    float hull;
    char grade;
  };
  // Both limits are strict: S needs a clock under 300 s and a hull above 0.5. The last two cases
  // pass hulls outside 0 to 1.
  for (Case c : {Case{299.9f, 0.51f, 'S'}, Case{300.0f, 0.51f, 'A'}, Case{299.9f, 0.5f, 'A'},
                 Case{10.0f, 2.0f, 'S'}, Case{10.0f, -1.0f, 'A'}}) {
    RunResult r = result_grade(won(c.clock), c.hull);
    EXPECT_EQ(r.grade, static_cast<std::uint32_t>(c.grade)) << c.clock << " " << c.hull;
    EXPECT_EQ(r.waves, 5);
    EXPECT_EQ(r.won, 1);
  }
}

TEST(ResultGrade, WonScore) {
  // No time bonus at 480 s or later.
  EXPECT_EQ(result_grade(won(480.0f, 10, 2), 1.0f).score, 2700u);
  // 10 kills * 100 + 2 dodges * 50 + 600 for full hull + 1000 for the win = 2700. An unclamped
  // time bonus would take 360 off here.
  EXPECT_EQ(result_grade(won(600.0f, 10, 2), 1.0f).score, 2700u);
  // (480 - 100) * 3 = 1140, truncated hull 600 * 0.3333 = 199.
  RunResult r = result_grade(won(100.0f, 1, 1), 0.3333f);
  EXPECT_EQ(r.score, 1140u + 100u + 50u + 199u + 1000u);
  EXPECT_FLOAT_EQ(r.hull, 0.3333f);
}

TEST(ResultGrade, LostRuns) {
  RunTally t;
  t.run_phase = RunPhase::Lost;
  t.run_clock = 100.0f;
  t.run_kills = 3;
  t.salvo_dodges = 1;
  t.wave = 4;
  RunResult b = result_grade(t, 0.9f);
  EXPECT_EQ(b.grade, static_cast<std::uint32_t>('B'));
  EXPECT_EQ(b.waves, 3);
  EXPECT_EQ(b.score, 350u);  // time and hull ignored
  EXPECT_EQ(b.hull, 0.0f);
  EXPECT_EQ(b.won, 0);
  // The wave being fought does not count: 3 - 1 = 2, below the 3 that earn a B.
  t.wave = 3;
  EXPECT_EQ(result_grade(t, 0.9f).grade, static_cast<std::uint32_t>('C'));
  // Wave 0: waves = -1, which as unsigned is not below 3.
  t.wave = 0;
  EXPECT_EQ(result_grade(t, 0.9f).grade, static_cast<std::uint32_t>('B'));
}

}  // namespace
}  // namespace kor::world
