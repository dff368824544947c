/*
 * Exercises the wind field: create seeds it, set_grid, set_snapshots and copy_front decide what
 * wind_at reads, and update advances it by one tick. wind_at uses the replay snapshots when they
 * are set, otherwise the live grid, and falls back to base_wind where the source in use does not
 * cover the point; an active front adds its gust. Each update turns the pending ops and
 * window_shift into an entry of frames, which folds its oldest entries together once eight are
 * waiting. Many expectations are exact, so the order of random draws and of float operations is
 * part of what is held fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/weather/air.h"
#include "sim/common/num.h"

namespace kor {
namespace {

using air::Air;
using glm::vec2;

// The base wind of a fresh field: the unit direction (0.82110924, -0.57077104) times the default
// speed of 5.5.
const vec2 kStart{4.5161009f, -3.1392407f};

// A read-back grid whose cell (i, j) holds (i, j).
std::vector<vec2> ramp_grid() {
  // Because the values rise linearly, an interpolated sample equals the fractional cell index it
  // was taken at, so tests can read the position straight from the result. The layout is i + side
  // * j; exchanging i and j would swap the two components.
  std::vector<vec2> g(static_cast<std::size_t>(air::kGridSide * air::kGridSide));
  for (int j = 0; j < air::kGridSide; ++j)
    for (int i = 0; i < air::kGridSide; ++i)
      g[static_cast<std::size_t>(i + air::kGridSide * j)] = {static_cast<float>(i), static_cast<float>(j)};
  return g;
}

// The same wind in each cell means a sample tells which snapshot it came from, and only the origin
// decides which points are covered.
air::SharedSnapshot uniform_snapshot(vec2 wind, vec2 origin) {
  auto s = std::make_shared<air::WindSnapshot>();
  s->cells.assign(static_cast<std::size_t>(air::kSnapshotSide * air::kSnapshotSide), wind);
  s->origin = origin;
  return s;
}

TEST(Air, Construction) {
  const Air a = Air::create({24.0f, 58.0f});
  // The corner lies 120 m below the centre and is snapped to a 1.25 m lattice: (24 - 120) / 1.25 =
  // -76.8 rounds to -77, giving -96.25, and (58 - 120) / 1.25 = -49.6 rounds to -50, giving -62.5.
  EXPECT_EQ(a.window_origin, (vec2{-96.25f, -62.5f}));
  EXPECT_EQ(a.base_wind, kStart);
  EXPECT_EQ(a.base_speed, 5.5f);
  EXPECT_EQ(a.rng, (Pcg32{0x47bed4a2bbb05fbcULL, 3268600899ULL}));
  EXPECT_EQ(a.reset, 1);
  // The generator is what the ordinary seeding gives for (increment - 1) / 2.
  EXPECT_EQ(a.rng, Pcg32::from_seed((3268600899ULL - 1) / 2));
  // Halves round away from zero: (119.375 - 120) / 1.25 = -0.5.
  EXPECT_EQ(Air::create({119.375f, 120.625f}).window_origin, (vec2{-1.25f, 1.25f}));

  const Air farm = Air::create({24.0f, 58.0f}, air::kFarmBaseSpeed);
  EXPECT_EQ(farm.base_speed, 12.1f);
  EXPECT_FLOAT_EQ(std::hypot(farm.base_wind.x, farm.base_wind.y), 12.1f);
  // A different base speed changes only the length of the wind; the ratio of its components, and
  // so its direction, stays that of kStart.
  EXPECT_FLOAT_EQ(farm.base_wind.x / farm.base_wind.y, kStart.x / kStart.y);
}

TEST(Air, WindFromLiveGrid) {
  Air a = Air::create({24.0f, 58.0f});
  // No grid: the base wind everywhere.
  EXPECT_EQ(air::wind_at(a, 1e6f, -3.0f), kStart);
  EXPECT_TRUE(air::uniform_wind(a));
  ASSERT_TRUE(a.set_grid({-100.0f, 50.0f}, ramp_grid()));
  EXPECT_FALSE(air::uniform_wind(a));
  // Cell centres sit at origin + 2.5 (i + 0.5).
  EXPECT_EQ(air::wind_at(a, -100.0f + 2.5f * 10.75f, 50.0f + 2.5f * 21.25f), (vec2{10.25f, 20.75f}));
  // Clamped at the rim, base wind beyond it.
  EXPECT_EQ(air::wind_at(a, -100.0f + 0.1f, 50.0f + 0.1f), (vec2{0.0f, 0.0f}));
  // The grid spans 96 cells of 2.5 m, 240 m in all. A point 0.1 m inside the far rim is past the
  // last cell centre, so it takes column 95 unblended.
  EXPECT_EQ(air::wind_at(a, -100.0f + 240.0f - 0.1f, 50.0f + 1.25f), (vec2{95.0f, 0.0f}));
  EXPECT_EQ(air::wind_at(a, -100.0f - 0.1f, 60.0f), kStart);
  EXPECT_EQ(air::wind_at(a, 0.0f, 50.0f + 240.0f), kStart);

  // A non-finite sample falls back to the base wind; a wrongly sized grid is refused.
  std::vector<vec2> bad = ramp_grid();
  bad[0].x = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(a.set_grid({-100.0f, 50.0f}, bad));
  EXPECT_EQ(air::wind_at(a, -100.0f + 1.25f, 50.0f + 1.25f), kStart);
  // A refused grid must leave the previous one in place, which is why the comparison is with the
  // grid held before the call.
  const auto kept = a.grid;
  EXPECT_FALSE(a.set_grid({0.0f, 0.0f}, std::vector<vec2>(10)));
  EXPECT_EQ(a.grid, kept);
  a.clear_grid();
  EXPECT_EQ(air::wind_at(a, -100.0f + 1.25f, 50.0f + 1.25f), kStart);
}

TEST(Air, WindFromReplayPair) {
  Air a = Air::create({24.0f, 58.0f});
  ASSERT_TRUE(a.set_grid({-100.0f, 50.0f}, ramp_grid()));
  const auto early = uniform_snapshot({1.0f, 0.0f}, {0.0f, 0.0f});
  const auto late = uniform_snapshot({3.0f, 2.0f}, {100.0f, 0.0f});
  a.set_snapshots(early, late, 0.25f);
  // Both cover the point: the blend; the live grid is ignored throughout.
  EXPECT_EQ(air::wind_at(a, 150.0f, 10.0f), (vec2{1.5f, 0.5f}));
  // Where one snapshot covers the point it is used at full weight, not blended with the base wind:
  // x = 50 is before the late one begins at 100, and x = 300 is past the early one's end at 240.
  EXPECT_EQ(air::wind_at(a, 50.0f, 10.0f), (vec2{1.0f, 0.0f}));
  EXPECT_EQ(air::wind_at(a, 300.0f, 10.0f), (vec2{3.0f, 2.0f}));
  // The live grid covers this point, yet the base wind comes back: while snapshots are set, the
  // grid is not even a fallback.
  EXPECT_EQ(air::wind_at(a, -100.0f + 30.0f, 60.0f), kStart);
  EXPECT_EQ(air::sample_grid(*early, -1.0f, 3.0f), std::nullopt);
  EXPECT_FALSE(air::uniform_wind(a));
  a.clear_grid();
  EXPECT_FALSE(air::uniform_wind(a));
  a.set_snapshots(nullptr, nullptr, 0.0f);
  EXPECT_TRUE(air::uniform_wind(a));
  // Setting null snapshots releases the field's share, leaving the local pointer as the sole
  // owner.
  EXPECT_EQ(early.use_count(), 1);
}

TEST(Air, FrontTerm) {
  Air a = Air::create({24.0f, 58.0f});
  // With no base wind, the length of the sampled wind is the front's contribution alone.
  a.base_wind = {0.0f, 0.0f};
  a.front_on = 1;
  a.front_lead = 50.0f;
  a.front_tail = -150.0f;
  a.front_dir = air::kFrontAxis;
  a.front_gust = 8.0f;
  const auto added = [&](float m) {
    const vec2 p = air::kFrontAxis * m;
    const vec2 w = air::wind_at(a, p.x, p.y);
    return std::hypot(w.x, w.y);
  };
  EXPECT_NEAR(added(-50.0f), 8.0f, 1e-4f);   // inside the band
  EXPECT_NEAR(added(50.0f), 4.0f, 1e-4f);    // leading edge
  // The gust drops to half at the leading edge and fades linearly to nothing 170 m ahead: 4 * (1 -
  // 85 / 170) = 2.
  EXPECT_NEAR(added(135.0f), 2.0f, 1e-4f);   // 85 m ahead
  EXPECT_EQ(added(221.0f), 0.0f);            // beyond 170 m ahead
  EXPECT_EQ(added(-400.0f), 0.0f);           // behind the band
  EXPECT_FALSE(air::uniform_wind(a));
  a.front_on = 0;
  EXPECT_TRUE(air::uniform_wind(a));
  EXPECT_EQ(added(-50.0f), 0.0f);
}

TEST(Air, CloneFieldAveragesAndShares) {
  Air a = Air::create({24.0f, 58.0f});
  // Without a live grid there is nothing to clone, and callers get a null pointer.
  EXPECT_EQ(air::clone_field(a), nullptr);
  std::vector<vec2> g = ramp_grid();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  g[1].y = nan;  // cell (1, 0) drops out of snapshot cell (0, 0)
  // Spoils the 2 x 2 block of live cells (2..3, 0..1), which is the whole source of snapshot cell
  // (1, 0).
  for (int q = 0; q < 4; ++q) g[static_cast<std::size_t>(2 + (q & 1) + air::kGridSide * (q >> 1))] = {nan, 0.0f};
  ASSERT_TRUE(a.set_grid({-10.0f, 20.0f}, g));
  const air::SharedSnapshot s = air::clone_field(a);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->cells.size(), 2304u);
  EXPECT_EQ(s->origin, (vec2{-10.0f, 20.0f}));
  // Each 5 m snapshot cell averages four live cells, skipping non-finite ones. Here (0, 0), (0, 1)
  // and (1, 1) remain, so x is (0 + 0 + 1) / 3 and y is (0 + 1 + 1) / 3.
  EXPECT_EQ(s->cells[0], (vec2{1.0f / 3.0f, 2.0f / 3.0f}));
  EXPECT_EQ(s->cells[1], kStart);  // nothing finite to average
  EXPECT_EQ(s->cells[5 + 48 * 7], (vec2{10.5f, 14.5f}));

  // Worlds copied from one another hold the same snapshot, not copies of it.
  a.set_snapshots(s, s, 0.0f);
  const Air b = a;
  EXPECT_EQ(b.snapshot_a.get(), s.get());
  EXPECT_EQ(b.grid, a.grid);
  EXPECT_EQ(air::wind_at(b, -10.0f + 5.0f * 5.5f, 20.0f + 5.0f * 7.5f), (vec2{10.5f, 14.5f}));
}

TEST(Air, WindowFollowAndFrontCopy) {
  Air a = Air::create({24.0f, 58.0f});
  // The snapped corner would go from lattice step -77 to -74. The window stays put for three steps
  // and moves for four, as the next call shows with step -73.
  air::follow(a, 27.0f, 58.0f);  // three cells: too small a move
  EXPECT_EQ(a.window_origin, (vec2{-96.25f, -62.5f}));
  air::follow(a, 29.0f, 58.0f);
  EXPECT_EQ(a.window_origin, (vec2{-91.25f, -62.5f}));
  EXPECT_EQ(a.window_shift, (std::array<std::int32_t, 2>{4, 0}));
  // A NaN target is ignored, and the shift already gathered is kept.
  air::follow(a, std::numeric_limits<float>::quiet_NaN(), 58.0f);
  EXPECT_EQ(a.window_shift, (std::array<std::int32_t, 2>{4, 0}));

  StormFront f;
  f.flags = 1;
  f.start_time = 10.0f;
  f.offset = -300.0f;
  f.band_width = 215.0f;
  air::copy_front(a, &f, 20.0f);
  EXPECT_EQ(a.front_on, 1u);
  // The leading edge travels at 9 m/s from its offset: (20 - 10) * 9 - 300 = -210. The tail lies
  // one band width behind it, at -425.
  EXPECT_EQ(a.front_lead, -210.0f);
  EXPECT_EQ(a.front_tail, -425.0f);
  EXPECT_EQ(a.front_dir, air::kFrontAxis);
  EXPECT_EQ(a.front_gust, 8.0f);
  f.flags = 0;
  air::copy_front(a, &f, 20.0f);
  EXPECT_EQ(a.front_on, 0u);
  EXPECT_EQ(a.front_gust, 0.0f);
  EXPECT_EQ(a.front_dir, vec2{0.0f});
  air::copy_front(a, nullptr, 20.0f);
  EXPECT_EQ(a.front_tail, 0.0f);
}

// Repeats the first tick by hand from a copy of the generator, so it breaks if update draws in
// another order or draws anything else before these twelve numbers.
TEST(AirUpdate, FirstTickBaseWind) {
  Air a = Air::create({24.0f, 58.0f});
  Pcg32 r = a.rng;
  const float tau[4] = {90.0f, 14.0f, 70.0f, 10.0f}, sigma[4] = {0.22f, 0.10f, 0.22f, 0.12f};
  float n[4];
  for (int k = 0; k < 4; ++k) {
    // The sum of three uniform numbers has mean 1.5 and variance 1/4; subtracting 1.5 and doubling
    // gives noise of mean 0 and variance 1. The draws are separate initialisers so that their
    // order is fixed.
    const float u0 = r.next_f32(), u1 = r.next_f32(), u2 = r.next_f32();
    n[k] = sigma[k] * std::sqrt(2.0f * kDt / tau[k]) * (2.0f * ((u0 + u1) + u2 - 1.5f));
  }
  // Two of the noise terms turn the wind and the other two scale its speed, each pair having one
  // slow and one faster time constant.
  const float ang = n[0] + n[1], q = 1.0f + n[2] + n[3];
  air::update(a, kDt);
  EXPECT_EQ(a.time, static_cast<double>(kDt));
  // Drift advances with the wind from before the tick; using the freshly turned wind would change
  // this value.
  EXPECT_EQ(a.drift[0], kStart.x * kDt);
  EXPECT_EQ(a.drift[1], kStart.y * kDt);
  EXPECT_FLOAT_EQ(a.drift[2], 0.82110924f * kDt);
  EXPECT_NEAR(a.base_wind.x, q * 5.5f * (0.82110924f * std::cos(ang) + 0.57077104f * std::sin(ang)), 1e-5f);
  EXPECT_NEAR(a.base_wind.y, q * 5.5f * (0.82110924f * std::sin(ang) - 0.57077104f * std::cos(ang)), 1e-5f);
  ASSERT_EQ(a.frames.size(), 1u);
  EXPECT_EQ(a.frames[0].reset, 1);
  EXPECT_EQ(a.reset, 0);
  EXPECT_EQ(a.frames[0].ops.size(), a.eddies.size() + a.gusts.size());

  // The field is a value: a copy replays the same wind.
  Air b = a;
  for (int t = 0; t < 300; ++t) {
    air::update(a, kDt);
    air::update(b, kDt);
  }
  EXPECT_EQ(a.base_wind, b.base_wind);
  EXPECT_EQ(a.eddies, b.eddies);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_LE(a.gusts.size(), air::kMaxGusts);
  const float speed = std::hypot(a.base_wind.x, a.base_wind.y);
  // The speed is held between 0.35 and 1.9 times the base speed, here 1.925 to 10.45; the margin
  // only absorbs float rounding.
  EXPECT_GE(speed, 0.35f * 5.5f - 1e-4f);
  EXPECT_LE(speed, 1.9f * 5.5f + 1e-4f);
}

TEST(AirUpdate, UndrainedFramesMergeIntoTheOldest) {
  Air a = Air::create({24.0f, 58.0f});
  for (int t = 1; t <= 11; ++t) {
    a.push_op(static_cast<float>(t), 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);  // marker, first op of its tick
    // Shifts on different axes in ticks 1 and 2 show that folding adds them up: the oldest frame
    // must end with both.
    a.window_shift = {t == 1 ? 1 : 0, t == 2 ? 3 : 0};
    air::update(a, kDt);
    EXPECT_TRUE(a.ops.empty());
    EXPECT_EQ(a.window_shift, (std::array<std::int32_t, 2>{}));
  }
  ASSERT_EQ(a.frames.size(), 8u);
  const air::AirFrame& oldest = a.frames.front();
  EXPECT_EQ(oldest.time, 4.0 * static_cast<double>(kDt));  // holds ticks 4, 3, 2, 1
  EXPECT_EQ(oldest.window_shift, (std::array<std::int32_t, 2>{1, 3}));
  EXPECT_EQ(oldest.reset, 1);
  std::vector<float> markers;
  // The 0.5 given to push_op is stored as an r of 1.25, so the filter picks out markers by the
  // stored value. Newer ticks come first within a folded frame.
  for (const air::Op& op : oldest.ops)
    if (op.r == 1.25f && op.rate == 1.0f) markers.push_back(op.x);
  EXPECT_EQ(markers, (std::vector<float>{4.0f, 3.0f, 2.0f, 1.0f}));
  EXPECT_EQ(a.frames[1].time, 5.0 * static_cast<double>(kDt));
  EXPECT_EQ(a.frames[1].reset, 0);
}

// Shifts folded together saturate, as each shift does: a window thrown to the ends of the range
// (a camera at infinity) never wraps round.
TEST(AirUpdate, FoldedShiftsSaturate) {
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min(), kHigh = std::numeric_limits<std::int32_t>::max();
  Air a = Air::create({24.0f, 58.0f});
  for (int t = 1; t <= 11; ++t) {
    a.window_shift = {kLow, t % 2 == 0 ? kHigh : 5};
    air::update(a, kDt);
  }
  ASSERT_EQ(a.frames.size(), 8u);
  EXPECT_EQ(a.frames.front().window_shift, (std::array<std::int32_t, 2>{kLow, kHigh}));
  // Two shifts of a tick, each past the range, add up as well.
  air::follow(a, -3.0e38f, 3.0e38f);
  air::follow(a, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(a.window_shift, (std::array<std::int32_t, 2>{kLow, kHigh}));
}

TEST(AirUpdate, AnUndrawnRunKeepsItsFoldedOpsBounded) {
  Air a = Air::create({24.0f, 58.0f});
  // With eight frames kept, ticks 2994 to 3000 have their own and the front one folds ticks 1 to
  // 2993. Its ops must be cut from the tail, where the oldest are.
  for (int t = 1; t <= 3000; ++t) {
    a.push_op(static_cast<float>(t), 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);
    air::update(a, kDt);
  }
  ASSERT_EQ(a.frames.size(), 8u);
  EXPECT_LE(a.frames.front().ops.size(), air::kMaxFoldedOps);
  // The newest folded tick is still first; what went were the oldest.
  EXPECT_EQ(a.frames.front().ops.front().x, 2993.0f);
}

TEST(AirUpdate, Blasts) {
  Air a = Air::create({24.0f, 58.0f});
  air::add_blast_source(a, 10.0f, 0.0f, 4.0f);
  air::add_blast_source(a, 12.0f, 0.0f, 4.0f);   // within 4 m: merged
  air::add_blast_source(a, 30.0f, 0.0f, 1.0f);
  ASSERT_EQ(a.blasts.size(), 2u);
  EXPECT_EQ(a.blasts[0].position, (vec2{11.0f, 0.0f}));
  EXPECT_EQ(a.blasts[0].strength, 8.0f);
  EXPECT_EQ(a.blasts[0].radius, std::sqrt(8.0f) + 1.5f);
  EXPECT_EQ(a.blasts[1].radius, 2.5f);
  const auto recent = a.recent_blasts();
  EXPECT_EQ(recent[0], (std::array<float, 4>{30.0f, 0.0f, 0.0f, 1.0f}));
  // Three calls fill only two slots, since the merged blast takes none of its own.
  EXPECT_EQ(recent[2], (std::array<float, 4>{}));

  air::update(a, kDt);
  const std::vector<air::Op>& first = a.frames.back().ops;
  ASSERT_GE(first.size(), 2u);
  // Blast ops come at the end of the frame in the order of a.blasts, so with two blasts the first
  // one's op is second from the end.
  EXPECT_EQ(first[first.size() - 2], (air::Op{11.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 8.0f}));
  // Emitted blasts no longer merge; afterwards they draw air back in.
  air::add_blast_source(a, 11.0f, 0.0f, 2.0f);
  EXPECT_EQ(a.blasts.size(), 3u);
  // Removing the extra blast restores the count of two, on which the index size() - 2 below
  // relies.
  a.blasts.pop_back();
  air::update(a, kDt);
  const air::Op inflow = a.frames.back().ops[a.frames.back().ops.size() - 2];
  EXPECT_EQ(inflow.kind, 0.0f);
  EXPECT_LT(inflow.s, 0.0f);
  int ticks = 2;
  // The tick limit ends the loop if blasts stop expiring, so the test fails instead of hanging.
  while (!a.blasts.empty() && ticks < 200) {
    air::update(a, kDt);
    ++ticks;
  }
  EXPECT_EQ(ticks, 74);  // the front tick, then 73 ageing ticks (72 sum to just under 1.2 s)
}

}  // namespace
}  // namespace kor
