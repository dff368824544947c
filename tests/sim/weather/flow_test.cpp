/*
 * Follows the disturbances that moving bodies and blasts leave in the air. track takes one body's
 * pose per tick, finds or creates its FlowBody by id, and appends segments, foot stamps and shed
 * vortices; update then ages these, drops what has expired and computes each body's bounding
 * circle. idle reads those bounds and the pulse list to tell whether anything is left to apply.
 * Because track appends and keeps foot history between calls, several tests clear segments by hand
 * and depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/weather/air.h"
#include "sim/weather/flow.h"
#include "sim/common/num.h"

namespace kor::flow {
namespace {

using glm::vec3;

// The position is fixed at the origin, and motion is expressed only through the velocity. The
// bottom at 1 and the floor at 0 differ so that tests can tell which one a result uses.
Track walker(vec3 velocity) {
  return Track{.id = 7, .x = 0.0f, .z = 0.0f, .bottom = 1.0f, .top = 6.0f, .radius = 1.35f,
               .velocity = velocity, .leg_radius = 0.6f, .floor = 0.0f, .dt = kDt};
}

// Both legs start at the same hip point; the given points are the feet, whose change from one call
// to the next gives their speed.
Track with_feet(Track t, vec3 a, vec3 b) {
  t.legs = {Leg{{0.0f, 4.0f, 0.0f}, a}, Leg{{0.0f, 4.0f, 0.0f}, b}};
  return t;
}

// Without a grid, snapshots or front, the wind is the same everywhere, and it stays constant
// because these tests never advance the field.
air::Air calm(glm::vec2 wind) {
  air::Air a = air::Air::create({0.0f, 0.0f});
  a.base_wind = wind;
  return a;
}

TEST(FlowTrack, SegmentsOfBodyAndLegs) {
  std::vector<FlowBody> flows;
  // Standing with still feet: tracked, nothing to push.
  track(flows, with_feet(walker(vec3{0.0f}), {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}));
  ASSERT_EQ(flows.size(), 1u);
  EXPECT_EQ(flows[0].id, 7);
  EXPECT_EQ(flows[0].tracked, 1);
  EXPECT_TRUE(flows[0].segments.empty());
  EXPECT_EQ(flows[0].first.present, 1u);

  // One foot moves 0.9 m/s while the body stands: only its leg segment.
  flows[0].segments.clear();
  track(flows, with_feet(walker(vec3{0.0f}), {1.0f + 0.9f * kDt, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}));
  ASSERT_EQ(flows.size(), 1u);
  ASSERT_EQ(flows[0].segments.size(), 1u);
  const FlowSegment& leg = flows[0].segments[0];
  EXPECT_EQ(leg.body, 0);
  EXPECT_EQ(leg.start, (vec3{0.0f, 4.0f, 0.0f}));
  EXPECT_EQ(leg.radius, 0.6f);
  EXPECT_NEAR(leg.end_velocity.x, 0.9f, 1e-4f);

  // Moving: the body column from bottom to top, then both legs.
  flows[0].segments.clear();
  // The foot is where it was in the previous call, so it is now at rest; the leg segments appear
  // because the body itself moves.
  Track t = with_feet(walker(vec3{2.0f, 0.0f, 0.0f}), {1.0f + 0.9f * kDt, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f});
  t.top = 0.5f;  // below the bottom: the column is flat
  track(flows, t);
  ASSERT_EQ(flows[0].segments.size(), 3u);
  EXPECT_EQ(flows[0].segments[0].body, 1);
  EXPECT_EQ(flows[0].segments[0].start, (vec3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(flows[0].segments[0].end, (vec3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(flows[0].segments[0].end_velocity, (vec3{2.0f, 0.0f, 0.0f}));
}

TEST(FlowTrack, StampWhenAFootComesToRest) {
  std::vector<FlowBody> flows;
  const vec3 b{-1.0f, 0.0f, 0.0f};
  track(flows, with_feet(walker(vec3{0.0f}), {0.0f, 0.0f, 0.0f}, b));
  track(flows, with_feet(walker(vec3{0.0f}), {2.0f * kDt, 0.0f, 0.0f}, b));  // 2 m/s
  EXPECT_FLOAT_EQ(flows[0].speeds[0], 2.0f);
  EXPECT_TRUE(flows[0].stamps.empty());
  track(flows, with_feet(walker(vec3{0.0f}), {2.0f * kDt, 0.0f, 0.0f}, b));  // stopped
  ASSERT_EQ(flows[0].stamps.size(), 1u);
  // The stamp is wider than the leg, 1.6 * 0.6 = 0.96, and is placed where the foot stopped.
  EXPECT_EQ(flows[0].stamps[0].radius, 1.6f * 0.6f);
  EXPECT_EQ(flows[0].stamps[0].position, (vec3{2.0f * kDt, 0.0f, 0.0f}));

  // A jump of 30 m/s or more counts as still, and stamps after a fast foot.
  track(flows, with_feet(walker(vec3{0.0f}), {2.0f * kDt + 1.7f * kDt, 0.0f, 0.0f}, b));
  // From 3.7 * kDt, about 0.062, to 0.6 in one tick is about 32 m/s, over the limit. The speed
  // becomes 0, and as the tick before ran at 1.7 m/s, this counts as coming to rest and adds the
  // second stamp.
  track(flows, with_feet(walker(vec3{0.0f}), {0.6f, 0.0f, 0.0f}, b));
  EXPECT_EQ(flows[0].speeds[0], 0.0f);
  EXPECT_EQ(flows[0].stamps.size(), 2u);

  // A foot without its leg loses its history.
  Track lost = with_feet(walker(vec3{0.0f}), {0.6f, 0.0f, 0.0f}, b);
  lost.legs[0].reset();
  track(flows, lost);
  // Only the leg that is gone forgets its foot; the other keeps its history and can go on giving
  // speeds.
  EXPECT_EQ(flows[0].first.present, 0u);
  EXPECT_EQ(flows[0].second.present, 1u);
}

TEST(FlowTrack, VorticesShedAlternately) {
  std::vector<FlowBody> flows;
  const Track t = walker(vec3{0.0f, 0.0f, 5.0f});
  // At 5 m/s with radius 1.35: one vortex every 2.4 x 1.35 / 5 = 0.648 s.
  int first = -1;
  for (int tick = 1; tick <= 39; ++tick) {
    track(flows, t);
    if (first < 0 && !flows[0].vortices.empty()) first = tick;
  }
  EXPECT_EQ(first, 39);  // 39 ticks of 1/60 s reach 0.648 s
  ASSERT_EQ(flows[0].vortices.size(), 1u);
  const FlowVortex& v = flows[0].vortices[0];
  EXPECT_FLOAT_EQ(v.x, 0.45f * 1.35f);  // behind the body, off to one side
  // The body heads towards +z, so behind it is negative z, 1.2 radii back.
  EXPECT_FLOAT_EQ(v.z, -1.2f * 1.35f);
  // The vortex column reaches down to the floor at 0, not just to the body's bottom at 1.
  EXPECT_EQ(v.y_low, 0.0f);
  EXPECT_EQ(v.y_high, 6.0f);
  EXPECT_FLOAT_EQ(v.strength, -1.6f * 5.0f * 1.35f);
  EXPECT_FLOAT_EQ(v.core2, (0.6f * 1.35f) * (0.6f * 1.35f));
  EXPECT_EQ(flows[0].side, -1.0f);

  // Nothing calls update here, so no vortex ages away, and ten more periods bring the total to
  // eleven against a limit of ten.
  for (int tick = 0; tick < 39 * 10; ++tick) track(flows, t);
  ASSERT_EQ(flows[0].vortices.size(), kMaxVortices);
  EXPECT_GT(flows[0].vortices[0].strength, 0.0f);  // the eleventh pushed out the first; signs alternate
  EXPECT_LT(flows[0].vortices[1].strength, 0.0f);

  // Slow: the timer starts over.
  track(flows, walker(vec3{1.2f, 0.0f, 0.0f}));
  EXPECT_EQ(flows[0].shed_timer, 0.0f);
}

TEST(FlowTrack, NonFiniteShapesLeaveAnEmptyBody) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Track> bad(3, walker(vec3{3.0f, 0.0f, 0.0f}));
  bad[0].top = nan;
  // A radius of zero is refused in the same way as the non-finite values: the body is entered
  // under its id but not marked as tracked.
  bad[1].radius = 0.0f;
  bad[2].velocity.y = INFINITY;
  for (const Track& t : bad) {
    std::vector<FlowBody> flows;
    track(flows, t);
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].tracked, 0);
    EXPECT_TRUE(flows[0].segments.empty());
    EXPECT_EQ(flows[0].bounds_radius2, 0.0f);
  }
}

TEST(FlowUpdate, AgesAndDropsVorticesStampsAndBodies) {
  const air::Air still = calm({0.0f, 0.0f});
  // The first pulse starts one and a half ticks short of 7.5 s, so it survives the first update
  // and goes in the second; half a tick of margin keeps rounding from deciding the outcome.
  std::vector<FlowPulse> pulses{{{0.0f, 0.0f, 0.0f}, 1.0f, 7.5f - 1.5f * kDt}, {{1.0f, 0.0f, 0.0f}, 1.0f, 0.0f}};
  FlowBody b;
  b.id = 3;
  b.first.present = 1;
  b.speeds = {2.0f, 1.0f};
  // The second vortex passes its 4.5 s limit in one tick: 4.49 + 1/60 is about 4.507.
  b.vortices = {FlowVortex{.strength = 1.0f, .core2 = 1.0f, .age = 1.0f}, FlowVortex{.age = 4.49f}};
  std::vector<FlowBody> flows{b};
  update(flows, pulses, kDt, still);
  ASSERT_EQ(flows.size(), 1u);
  ASSERT_EQ(flows[0].vortices.size(), 1u);
  EXPECT_EQ(flows[0].vortices[0].age, 1.0f + kDt);
  EXPECT_FLOAT_EQ(flows[0].vortices[0].strength, std::exp(-kDt / 1.8f));
  EXPECT_FLOAT_EQ(flows[0].vortices[0].core2, 1.0f + 1.6f * kDt);
  // Untracked: the foot history goes at once.
  EXPECT_EQ(flows[0].first.present, 0u);
  EXPECT_EQ(flows[0].speeds, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(flows[0].bounds_centre, (glm::vec2{0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(flows[0].bounds_radius2, 3.2f * 3.2f);
  EXPECT_EQ(pulses.size(), 2u);
  update(flows, pulses, kDt, still);
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_EQ(pulses[0].position.x, 1.0f);

  // The body goes in the tick its last vortex goes.
  flows[0].vortices[0].age = 4.5f - 0.5f * kDt;
  update(flows, pulses, kDt, still);
  EXPECT_TRUE(flows.empty());
}

TEST(FlowUpdate, BoundsCircles) {
  const air::Air still = calm({0.0f, 0.0f});
  std::vector<FlowPulse> pulses;
  FlowBody stamp;
  // This body is not tracked; its stamp alone keeps it in the list.
  stamp.stamps = {FlowStamp{{10.0f, 0.0f, 20.0f}, 0.6f, 0.0f}};
  FlowBody column;
  column.tracked = 1;
  column.segments = {FlowSegment{.start = {0.0f, 0.0f, 0.0f}, .end = {4.0f, 0.0f, 0.0f}, .radius = 1.0f, .body = 1},
                     FlowSegment{.start = {0.0f, 0.0f, 0.0f}, .end = {0.0f, 5.0f, 0.0f}, .radius = 0.2f}};
  FlowBody empty;
  empty.tracked = 1;
  std::vector<FlowBody> flows{stamp, column, empty};
  update(flows, pulses, kDt, still);
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[0].bounds_centre, (glm::vec2{10.0f, 20.0f}));
  EXPECT_FLOAT_EQ(flows[0].bounds_radius2, 0.36f);
  // Four centres, mean (1, 0); the farthest reach is the body end: 3 + 6.
  EXPECT_EQ(flows[1].bounds_centre, (glm::vec2{1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(flows[1].bounds_radius2, 81.0f);
  // A tracked body with nothing to show stays in the list, but gets a negative squared radius,
  // which idle takes to mean empty.
  EXPECT_EQ(flows[2].bounds_radius2, -1.0f);
}

TEST(FlowUpdate, VortexDriftsDownwind) {
  const air::Air windy = calm({5.0f, 0.0f});
  std::vector<FlowPulse> pulses;
  FlowBody b;
  b.vortices = {FlowVortex{.strength = 1.0f, .core2 = 1.0f}};
  std::vector<FlowBody> flows{b};
  for (int t = 0; t < 75; ++t) update(flows, pulses, kDt, windy);
  // 1.25 s: 0.8 x 5 m/s of drift, and the strength about halved.
  EXPECT_NEAR(flows[0].vortices[0].x, 5.0f, 1e-4f);
  // Strength decays as exp(-t / 1.8), and exp(-1.25 / 1.8) is about 0.499.
  EXPECT_NEAR(flows[0].vortices[0].strength, 0.5f, 0.01f);
}

// A blast's pulse is at least 0.05 strong, and the six newest stay, in order.
TEST(FlowBlast, PulsesAreFlooredAndTheNewestSixKept) {
  std::vector<FlowPulse> pulses;
  const float strengths[] = {0.01f, 0.05f, 2.5f, 0.0f, -1.0f, 0.3f, 7.0f, 0.049f};
  const float kept[] = {0.05f, 0.05f, 2.5f, 0.05f, 0.05f, 0.3f, 7.0f, 0.05f};
  for (std::size_t i = 0; i < std::size(strengths); ++i) {
    add_blast(pulses, vec3{static_cast<float>(i), 1.0f, 2.0f}, strengths[i]);
    ASSERT_EQ(pulses.size(), std::min<std::size_t>(i + 1, kMaxPulses));
    // The pulse stores the floored strength as its radius, so zero and negative strengths also end
    // up as 0.05.
    EXPECT_EQ(pulses.back().radius, kept[i]) << i;
    EXPECT_EQ(pulses.back().age, 0.0f);
    EXPECT_EQ(pulses.back().position, vec3(static_cast<float>(i), 1.0f, 2.0f));
    // The oldest pulse stays in front until the seventh arrives: at i = 6 the front is number 1,
    // at i = 7 number 2.
    EXPECT_EQ(pulses.front().position.x, i < kMaxPulses ? 0.0f : static_cast<float>(i + 1 - kMaxPulses));
  }
}

TEST(FlowBlast, IdleWithoutPulsesOrBoundedBodies) {
  const auto body = [](float r2) {
    FlowBody b;
    b.bounds_radius2 = r2;
    return b;
  };
  const std::vector<FlowPulse> none, one{FlowPulse{vec3{0.0f}, 1.0f, 0.0f}};
  struct Case {
    const char* name;
    std::vector<FlowBody> flows;
    bool pulse, idle;
  };
  const Case cases[] = {
      {"nothing at all", {}, false, true},
      {"a pulse", {}, true, false},
      {"bodies holding nothing", {body(-1.0f), body(-0.5f)}, false, true},
      {"a body of no size still counts", {body(-1.0f), body(0.0f)}, false, false},
      {"a body and a pulse", {body(4.0f)}, true, false},
      {"unknown bounds hold nothing", {body(std::numeric_limits<float>::quiet_NaN())}, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(idle(c.flows, c.pulse ? one : none), c.idle) << c.name;
}

}  // namespace
}  // namespace kor::flow
