/*
 * Checks the storm front, a band that sweeps along a fixed axis at 9 m/s, and two small desert
 * queries. Position along the axis is what matters: density_at and approach_at compare it with the
 * leading edge that follows from start time and offset. advance runs the life of a front: it arms
 * one per wave, reports through events when the band starts, enters and leaves the player, and
 * switches it off once it has passed. Random values are recomputed from the wave's seed, so the
 * order of draws matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/maps/desert.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"
#include "sim/weather/storm.h"

namespace kor {
namespace {

// A point at a given position along the front's axis.
glm::vec2 on_axis(float a) { return {a * 0.82110924f, a * -0.57077104f}; }

TEST(StormFront, DensityAndApproach) {
  StormFront front{1, 10.0f, -50.0f, 40.0f};
  const float t = 20.0f;  // leading edge at (20 - 10) * 9 - 50 = 40
  const glm::vec2 edge = on_axis(40.0f);
  EXPECT_NEAR(front.density_at(edge.x, edge.y, t), 0.0f, 1e-5f);
  EXPECT_NEAR(front.approach_at(edge.x, edge.y, t), 1.0f, 1e-5f);
  const glm::vec2 inside = on_axis(12.0f);
  EXPECT_NEAR(front.density_at(inside.x, inside.y, t), 1.0f, 1e-5f);
  const glm::vec2 ahead = on_axis(125.0f);
  // Approach falls linearly from 1 at the edge to 0 at 170 m ahead of it; 125 is 85 m ahead of 40,
  // hence one half.
  EXPECT_NEAR(front.approach_at(ahead.x, ahead.y, t), 0.5f, 1e-5f);
  EXPECT_EQ(front.density_at(ahead.x, ahead.y, t), 0.0f);
  const glm::vec2 far_ahead = on_axis(300.0f);
  EXPECT_EQ(front.approach_at(far_ahead.x, far_ahead.y, t), 0.0f);
  const glm::vec2 passed = on_axis(-40.0f);  // trailing soft edge ends at 40 - 40 - 28 = -28
  EXPECT_EQ(front.approach_at(passed.x, passed.y, t), 0.0f);
  EXPECT_EQ(front.density_at(passed.x, passed.y, t), 0.0f);

  StormFront idle = front;
  idle.flags = 0;
  EXPECT_EQ(idle.density_at(inside.x, inside.y, t), 0.0f);
  EXPECT_EQ(idle.approach_at(edge.x, edge.y, t), 0.0f);

  // This band is narrower than its 28 m soft edges. The leading ramp would reach 1 at -28, but the
  // trailing one already begins to fall at -20, so full density is never reached.
  StormFront thin{1, 0.0f, 0.0f, 20.0f};
  float densest = 0.0f;
  for (float a = -100.0f; a < 100.0f; a += 0.5f) {
    const glm::vec2 p = on_axis(a);
    densest = std::max(densest, thin.density_at(p.x, p.y, 0.0f));
  }
  EXPECT_LT(densest, 0.99f);
  EXPECT_GT(densest, 0.7f);
}

// The densest of the five quarter samples along a segment, whichever of them it is.
TEST(StormFront, DensityOnALine) {
  StormFront front{1, 10.0f, -50.0f, 40.0f};  // at t = 20: 1 from 40 - 28 = 12 down to 0, 0 again at -28
  const auto at = [](float a) {
    const glm::vec2 p = on_axis(a);
    return glm::vec3{p.x, 3.0f, p.y};
  };
  struct Case {
    const char* name;
    float from, to, density;
  };
  // Only the samples count, not what lies between them. From 54 to -82 they fall at 54, 20, -14,
  // -48 and -82; the best is (40 - 20) / 28 = 20/28, although the line crosses the stretch of full
  // density between 12 and 0.
  const Case cases[] = {
      {"wholly ahead", 125.0f, 200.0f, 0.0f},
      {"into the band", 125.0f, 12.0f, 1.0f},
      {"the far end densest", 47.0f, 19.0f, 0.75f},
      {"the second sample densest, both ends clear", 54.0f, -82.0f, 20.0f / 28.0f},
      {"a single point", 26.0f, 26.0f, 0.5f},
      {"wholly behind", -30.0f, -90.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(storm::front_density_on_line(at(c.from), at(c.to), front, 20.0f), c.density, 1e-5f) << c.name;
    // Swapping the ends must not change the answer, and it also moves the densest sample from
    // second to fourth place.
    EXPECT_NEAR(storm::front_density_on_line(at(c.to), at(c.from), front, 20.0f), c.density, 1e-5f) << c.name;
  }
  const glm::vec3 nowhere{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
  // A line with a NaN end yields 0, so the bad coordinate does not spread into the caller's
  // result.
  EXPECT_EQ(storm::front_density_on_line(nowhere, at(12.0f), front, 20.0f), 0.0f);
  StormFront idle = front;
  idle.flags = 0;
  EXPECT_EQ(storm::front_density_on_line(at(12.0f), at(26.0f), idle, 20.0f), 0.0f);
}

std::vector<std::uint8_t> notices(const std::vector<WorldEvent>& events) {
  std::vector<std::uint8_t> codes;
  for (const WorldEvent& e : events) codes.push_back(e.code());
  return codes;
}

TEST(StormFrontAdvance, ArmsOncePerWaveFromTheSecond) {
  struct Case {
    RunPhase phase;
    std::uint32_t wave;
    bool armed;
  };
  for (const Case c : {Case{RunPhase::Wave, 1, false}, Case{RunPhase::Countdown, 2, false},
                       Case{RunPhase::Idle, 3, false}, Case{RunPhase::Wave, 2, true}, Case{RunPhase::Wave, 5, true}}) {
    StormFront f;
    std::vector<WorldEvent> events;
    f.advance(c.phase, c.wave, 30.0f, -10.0f, 100.0f, kDt, 0.0f, StormFront::kSandstormSeed, events);
    EXPECT_EQ(f.active(), c.armed) << c.wave;
    if (!c.armed) continue;
    // The wave's own generator gives the delay, then the depth.
    Pcg32 g = Pcg32::from_seed(StormFront::kSandstormSeed + c.wave * 7919u);
    const float delay = 3.0f + 9.0f * g.next_f32();
    const float depth = 200.0f + 140.0f * g.next_f32();
    EXPECT_EQ(f.wave, c.wave);
    EXPECT_EQ(f.start_time, 100.0f + delay);
    EXPECT_EQ(f.band_width, depth);
    // At its start time the edge is 170 m plus 9 m per second of delay short of the player. A
    // delay of 5 s puts it 215 m away, about 24 s of travel.
    EXPECT_EQ(f.offset, StormFront::axis_position(30.0f, -10.0f) - 170.0f - 9.0f * delay);
    EXPECT_TRUE(delay >= 3.0f && delay < 12.0f && depth >= 200.0f && depth < 340.0f);
    // Arming is silent; the first cue comes only when the start time is reached.
    EXPECT_TRUE(events.empty());
  }
  // The blizzard's seed gives another front for the same wave.
  StormFront a, b;
  std::vector<WorldEvent> events;
  a.advance(RunPhase::Wave, 2, 0.0f, 0.0f, 0.0f, kDt, 0.0f, StormFront::kSandstormSeed, events);
  b.advance(RunPhase::Wave, 2, 0.0f, 0.0f, 0.0f, kDt, 0.0f, StormFront::kBlizzardSeed, events);
  EXPECT_NE(a.start_time, b.start_time);
}

TEST(StormFrontAdvance, CuesItsCourseOverTheStandingPlayer) {
  StormFront f;
  std::vector<WorldEvent> events;
  std::vector<std::pair<std::uint8_t, float>> heard;
  float t = 50.0f;
  int ticks = 0;
  f.advance(RunPhase::Wave, 3, 0.0f, 0.0f, t, kDt, 0.0f, StormFront::kSandstormSeed, events);
  // A copy is needed for the checks below, because f is switched off by the end and an inactive
  // front reports zero density.
  const StormFront armed = f;
  while (f.active() && ticks < 200 * 60) {
    t += kDt;
    ++ticks;
    events.clear();
    f.advance(RunPhase::Wave, 3, 0.0f, 0.0f, t, kDt, 0.0f, StormFront::kSandstormSeed, events);
    for (const WorldEvent& e : events) heard.push_back({e.code(), t});
  }
  ASSERT_FALSE(f.active());
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].first, notice::kFrontMoves);
  EXPECT_GE(heard[0].second, armed.start_time);
  // Together with the line above, this pins the cue to the first tick at or after the start time.
  EXPECT_LT(heard[0].second - kDt, armed.start_time);
  EXPECT_EQ(heard[1].first, notice::kFrontEntered);
  EXPECT_GT(armed.density_at(0.0f, 0.0f, heard[1].second), 0.5f);
  EXPECT_EQ(heard[2].first, notice::kFrontLeft);
  EXPECT_LT(armed.density_at(0.0f, 0.0f, heard[2].second), 0.25f);
  // It ends once the trailing soft edge is 60 m past the farthest mech, at 0.
  EXPECT_GT(armed.lead_at(t) - armed.band_width - 28.0f, 60.0f);
  EXPECT_LE(armed.lead_at(t - kDt) - armed.band_width - 28.0f, 60.0f);
  EXPECT_EQ(f.player_inside, 0);

  // The wave that had it does not get a second one; the next wave does.
  f.advance(RunPhase::Wave, 3, 0.0f, 0.0f, t, kDt, 0.0f, StormFront::kSandstormSeed, events);
  EXPECT_FALSE(f.active());
  f.advance(RunPhase::Wave, 4, 0.0f, 0.0f, t, kDt, 0.0f, StormFront::kSandstormSeed, events);
  EXPECT_TRUE(f.active());
}

TEST(StormFrontAdvance, EnteringAndLeavingHaveAGap) {
  // Density at the player, the flag before, the cue and the flag after.
  struct Case {
    float density;
    std::uint8_t inside;
    std::vector<std::uint8_t> cues;
    std::uint8_t after;
  };
  // Entering takes a density above 0.5 and leaving one below 0.25. In between, as at 0.4, the flag
  // keeps its value, so a player near the edge does not set off a stream of cues.
  const Case cases[] = {
      {0.6f, 0, {notice::kFrontEntered}, 1}, {0.4f, 0, {}, 0}, {0.4f, 1, {}, 1},
      {0.2f, 1, {notice::kFrontLeft}, 0},    {0.6f, 1, {}, 1}, {0.2f, 0, {}, 0},
  };
  for (const Case& c : cases) {
    // Started 10 s ago, its leading soft edge lies over the player at the origin.
    StormFront f{1, -10.0f, 28.0f * c.density - 90.0f, 500.0f, 2, c.inside};
    std::vector<WorldEvent> events;
    f.advance(RunPhase::Wave, 2, 0.0f, 0.0f, 0.0f, kDt, 0.0f, 1, events);
    EXPECT_EQ(notices(events), c.cues) << c.density;
    EXPECT_EQ(f.player_inside, c.after) << c.density;
  }
}

TEST(DesertQueries, MarkerAndLookAngles) {
  DesertProp prop;
  prop.x = 3.0f;
  prop.y = 10.0f;
  prop.z = -4.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 11.05f);
  prop.progress = 1.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 12.15f);
  // Progress is capped at 1: the marker sits 1.05 above the prop and rises by at most another
  // 1.10.
  prop.progress = 7.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 12.15f);
  EXPECT_EQ(prop.marker_point().x, 3.0f);
  EXPECT_EQ(prop.marker_point().z, -4.0f);

  const auto flat = desert::look_angles({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(flat.yaw, 0.7853982f);
  EXPECT_EQ(flat.pitch, 0.0f);
  const auto up = desert::look_angles({5.0f, 0.0f, 5.0f}, {5.0f, 10.0f, 5.0f});
  // Directly above, the horizontal distance is 0; with the floor, the pitch stays just short of a
  // right angle.
  EXPECT_FLOAT_EQ(up.pitch, std::atan2(10.0f, 0.001f));  // the 0.001 m floor
  const auto down = desert::look_angles({5.0f, 10.0f, 5.0f}, {5.0f, 0.0f, 5.0f});
  EXPECT_FLOAT_EQ(down.pitch, -std::atan2(10.0f, 0.001f));
  EXPECT_FALSE(std::isnan(up.yaw));
}

}  // namespace
}  // namespace kor
