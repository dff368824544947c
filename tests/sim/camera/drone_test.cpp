/*
 * Checks the camera drone one step at a time: reading style keys, fitting a view, choosing marks
 * to frame, keeping the eye out of trees and ground, and collecting points of interest. Tests
 * mostly start from a default drone at the origin, set its public fields by hand and call a single
 * step, so no frame loop runs and no state carries over between tests. Expected values are worked
 * out from the flat test ground, which lies at height 1, and from the default tune, whose subject
 * distance is 64 m.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/camera/drone.h"
#include "sim/common/world_event.h"
#include "sim/features/trees.h"
#include "sim/fixtures/scatter_fixtures.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

constexpr float kDeg = kPi / 180.0f;

using test::flat_terrain;

// Parsing trims white space at both ends and ignores case, but the rest must match a whole key:
// "cinemas" is refused, and so is "first person" with a space in place of the hyphen. Two old
// names, "helicopter" and "legacy", lead to Agile, so going from text to style and back need not
// return the same text.
TEST(CameraStyle, ParsesKeysLooselyAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<CameraStyle> want;
  };
  const Case cases[] = {
      {" Helicopter ", CameraStyle::Agile},
      {"legacy", CameraStyle::Agile},
      {"AGILE", CameraStyle::Agile},
      {"action", CameraStyle::Action},
      {"\tCinema\n", CameraStyle::Cinema},
      {"FIRST-PERSON", CameraStyle::FirstPerson},
      {"first person", std::nullopt},
      {"", std::nullopt},
      {"cinemas", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(camera_style::parse(c.text), c.want) << '"' << c.text << '"';
  // The other direction must hold for each style: the key written for it parses back to the same
  // style, or a stored choice would be lost on reading.
  for (const CameraStyle s : {CameraStyle::Agile, CameraStyle::Action, CameraStyle::Cinema, CameraStyle::FirstPerson})
    EXPECT_EQ(camera_style::parse(camera_style::key(s)), s);
}

TEST(Drone, StartsLookingAtItsStartFromTheSteepestPitch) {
  const Vec3 start{24.0f, 3.0f, 58.0f};
  const Drone d = Drone::with_default_tune(start);
  EXPECT_EQ(d.yaw, 0.0f);
  EXPECT_FLOAT_EQ(d.pitch, 54.0f * kDeg);
  // A new drone has to begin exactly on the view that fit_view gives for yaw 0, pitch 54 degrees
  // and scale 1. Eye and goal are both equal to it, so there is no distance to travel at the
  // start.
  const ViewFit f = d.fit_view(start, {}, 0.0f, 54.0f * kDeg, 1.0f);
  EXPECT_EQ(d.eye, f.eye);
  EXPECT_EQ(d.goal, f.eye);
  EXPECT_EQ(d.target, f.look);
  EXPECT_EQ(d.focus, start);
  // The camera sits behind (+z) and above its start and looks at it.
  EXPECT_GT(d.eye.z, start.z);
  EXPECT_GT(d.eye.y, start.y);
  const Vec3 fwd = rotate(d.rotation, Vec3{0, 0, -1});
  EXPECT_NEAR(length(fwd - normalize_or(d.target - d.eye, {})), 0.0f, 1e-5f);

  // Lowering pitch_high to 40 does not lower the starting pitch, which stays at 54 degrees.
  DroneTune t;
  t.pitch_high = 40.0f;
  EXPECT_EQ(Drone::make(start, t).pitch_deg, 54.0f);
}

// In first person the focus is a ground point 40 m from the eye along the horizontal heading, at
// ground height 1. Looking straight down leaves no horizontal heading, and the expected result is
// then +z: 10 + 40 = 50. Looking along +x moves x from 10 to 50 instead. With fp_ready at 0 the
// stored focus comes back unchanged.
TEST(Drone, FirstPersonFocusLooksAheadOnTheGround) {
  const Terrain ground = flat_terrain();
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.fp_ready = 1;
  d.eye = {10.0f, 5.0f, 10.0f};
  d.rotation = drone::look_rotation(d.eye, d.eye + Vec3{0.0f, -1.0f, 0.0f});
  EXPECT_EQ(d.focus_point(ground), Vec3(10.0f, 1.0f, 50.0f));
  d.rotation = drone::look_rotation(d.eye, d.eye + Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 p = d.focus_point(ground);
  EXPECT_NEAR(p.x, 50.0f, 1e-4f);
  EXPECT_NEAR(p.z, 10.0f, 1e-4f);
  d.fp_ready = 0;
  EXPECT_EQ(d.focus_point(ground), d.focus);
}

// With no extra points the depth is the tune distance times the scale. At scale 0.05 that would be
// 64 x 0.05 = 3.2 m, which is raised to the 5 m minimum.
TEST(ViewFit, LoneSubjectSitsAtTheTuneDistance) {
  Drone d = Drone::with_default_tune({0, 0, 0});
  const ViewFit f = d.fit_view({0, 0, 0}, {}, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(f.eye.x, 0.0f, 1e-4f);
  EXPECT_NEAR(f.eye.z, 64.0f, 1e-3f);
  EXPECT_NEAR(f.depth, 64.0f, 1e-3f);
  EXPECT_LT(f.overflow, 0.0f);
  // The subject shows at mech_y of the frame: below the middle.
  const float tv = std::tan(18.0f * kDeg);
  // At pitch 0 and 64 m the half height of the picture is 64 x tan 18° = 20.8 m. An offset of -0.3
  // therefore puts the eye about 6.2 m above the subject.
  EXPECT_NEAR((0.0f - f.eye.y) / (64.0f * tv), -0.3f, 1e-4f);
  // Tiny scales keep 5 m; a far bound below the scaled distance gives way to it.
  EXPECT_NEAR(d.fit_view({0, 0, 0}, {}, 0.0f, 0.0f, 0.05f).depth, 5.0f, 1e-4f);
  d.tune.distance_max = 10.0f;
  EXPECT_NEAR(d.fit_view({0, 0, 0}, {}, 0.0f, 0.0f, 1.0f).depth, 64.0f, 1e-3f);
}

// Overflow is the signed amount by which the worst point misses the picture: zero or less means
// everything fits. The camera backs away to reach that, but only up to a depth of 125, and what
// still sticks out there is reported as a positive value.
TEST(ViewFit, PointsPullTheCameraBackUntilTheyFitOrOverflow) {
  const Drone d = Drone::with_default_tune({0, 0, 0});
  const ViewFit near = d.fit_view({0, 0, 0}, {{{60.0f, 0.0f, 0.0f}, 1.0f}}, 0.0f, 0.0f, 1.0f);
  EXPECT_GT(near.depth, 64.0f);
  EXPECT_LE(near.overflow, 1e-4f);
  const ViewFit far = d.fit_view({0, 0, 0}, {{{600.0f, 0.0f, 0.0f}, 1.0f}}, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(far.depth, 125.0f, 1e-3f);
  EXPECT_GT(far.overflow, 0.0f);
  // Weight 0 widens the box by 4 screen units: the same point no longer constrains.
  const ViewFit free = d.fit_view({0, 0, 0}, {{{60.0f, 0.0f, 0.0f}, 0.0f}}, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(free.depth, 64.0f, 1e-3f);
  // A point behind the eye counts twice its raw weight.
  const ViewFit behind = d.fit_view({0, 0, 0}, {{{0.0f, 0.0f, 200.0f}, 0.7f}}, 0.0f, 0.0f, 1.0f);
  // At z 200 the point is behind the eye even at the greatest depth of 125, so backing away cannot
  // bring it into view. Its overflow is 2 x 0.7 = 1.4.
  EXPECT_FLOAT_EQ(behind.overflow, 1.4f);
}

// Leaves the claimed list alone, so the marks given here count as unclaimed until a test fills
// that list.
Drone with_marks(std::vector<Mark> marks, CameraStyle style = CameraStyle::Agile) {
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.marks = std::move(marks);
  d.style = style;
  return d;
}

std::vector<FramePoint> points_of(const Drone& d) { return drone::unclaimed_marks(d); }

TEST(FrameMarks, ClusterStartAndGrowth) {
  // Pin wins even for the farthest candidate.
  Drone d = with_marks({{1, {10, 0, 0}, 1.0f}, {2, {100, 0, 0}, 1.0f}});
  // The pin is compared on the ground plane: it is 5 m higher than the mark but only about 0.2 m
  // away sideways, which matches. The next pin is 2 m off, too far to match, and the choice
  // returns to the nearest mark at x 10.
  d.pin = Vec3{100.2f, 5.0f, 0.1f};
  EXPECT_EQ(drone::pick_cluster(d, {0, 0, 0}, points_of(d)).front().pos.x, 100.0f);
  d.pin = Vec3{102.0f, 0.0f, 0.0f};
  EXPECT_EQ(drone::pick_cluster(d, {0, 0, 0}, points_of(d)).front().pos.x, 10.0f);

  // The low styles prefer a strong start; the agile one the nearest.
  for (const auto& [style, want] : {std::pair{CameraStyle::Action, 40.0f}, std::pair{CameraStyle::Cinema, 40.0f},
                                    std::pair{CameraStyle::Agile, 10.0f}}) {
    const Drone e = with_marks({{1, {10, 0, 0}, 0.3f}, {2, {40, 0, 50}, 0.6f}}, style);
    EXPECT_EQ(drone::pick_cluster(e, {0, 0, 0}, points_of(e)).front().pos.x, want);
  }

  // 29 m apart chains, 31 m does not.
  const Drone chain =
      with_marks({{1, {0, 0, 10}, 1.0f}, {2, {29, 0, 10}, 1.0f}, {3, {58, 0, 10}, 1.0f}, {4, {89, 0, 10}, 1.0f}});
  // A mark joins when it is near some member, not necessarily the start. The third is 58 m from
  // the first but 29 m from the second, so it belongs; the fourth is 31 m from its closest
  // neighbour and stays out.
  EXPECT_EQ(drone::pick_cluster(chain, {0, 0, 0}, points_of(chain)).size(), 3u);
}

TEST(FrameMarks, FallsBackToTheStrongestClaimedMark) {
  Drone none = with_marks({});
  // Set beforehand to show that frame_marks clears the flag when there is nothing to fall back on,
  // instead of leaving the value of an earlier call.
  none.fallback_focus = 1;
  const auto [a, k] = none.frame_marks({0, 0, 0});
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(k.empty());
  EXPECT_EQ(none.fallback_focus, 0);

  // Mark 1 is the only unclaimed one and fills the first list, but at 160 m it does not prevent
  // the fallback. Among the claimed marks, 3 beats 2 by weight (0.9 against 0.4), while 4 loses
  // despite its weight of 1.0 because it is 200 m away.
  Drone d = with_marks({{1, {160, 0, 0}, 1.0f}, {2, {20, 0, 0}, 0.4f}, {3, {30, 0, 0}, 0.9f}, {4, {200, 0, 0}, 1.0f}});
  d.claimed = {2, 3, 4};
  const auto [u, c] = d.frame_marks({0, 0, 0});
  EXPECT_EQ(u.size(), 1u);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].pos.x, 30.0f);
  EXPECT_EQ(d.fallback_focus, 1);
}

TEST(FrameMarks, MarkPointsFadeBeyondReachAndTakeTheMarkHeight) {
  Drone d = with_marks({{7, {0, 0, 120}, 1.0f}, {8, {0, 0, 132.5f}, 1.0f}, {9, {0, 0, 145}, 1.0f}});
  d.mark_heights = {{7, 2.4f}};
  std::vector<FramePoint> out;
  drone::mark_points(d, points_of(d), 0.0f, 0.0f, 120.0f, out);
  // Each mark kept gives two points, a low one and one at its height, 7.5 unless mark_heights has
  // an entry. Weight fades to nothing over 25 m past the reach of 120: at 132.5 it is 1 - 12.5 /
  // 25 = 0.5, and at 145 it is 0, so that mark adds no points.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0].weight, 1.0f);
  EXPECT_FLOAT_EQ(out[0].pos.y, 0.5f);
  EXPECT_FLOAT_EQ(out[1].pos.y, 2.4f);
  EXPECT_NEAR(out[2].weight, 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(out[3].pos.y, 7.5f);
  // Here all three heights scale with the mark's 2.4 m: one fifteenth (0.16), 0.6 of it (1.44) and
  // the full height. In mark_points the low point of the same mark stays at 0.5.
  const auto vp = drone::view_points(d, 0.0f, 0.0f, {0, 0, 120});
  EXPECT_NEAR(vp[0].y, 0.16f, 1e-6f);
  EXPECT_NEAR(vp[1].y, 1.44f, 1e-6f);
  EXPECT_NEAR(vp[2].y, 2.4f, 1e-6f);
  // Straight above the point the side offset falls back to +x.
  EXPECT_EQ(drone::view_points(d, 5.0f, 5.0f, {5, 0, 5})[3].x, 7.8f);
}

TEST(Spots, StandingTreesNearTheCentreOnly) {
  Trees trees;
  trees.grid.resize(Trees::kGridCells);
  auto add = [&](float x, float z, float crown, bool fallen) {
    TreeRecord r;
    r.x = x;
    r.z = z;
    r.y = 2.0f;
    r.height = 10.0f;
    r.crown = crown;
    r.fallen = fallen ? 1 : 0;
    // The grid holds indices into the tree list, so the index is taken from the size before the
    // tree is appended. The grid must already have its full number of cells.
    trees.grid[trees::grid_cell(x, z)].push_back(static_cast<std::uint32_t>(trees.trees.size()));
    trees.trees.push_back(r);
  };
  add(5.0f, 5.0f, 3.0f, false);
  add(8.0f, 5.0f, 0.6f, false);
  add(6.0f, 6.0f, 3.0f, true);
  add(150.0f, 5.0f, 3.0f, false);
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.scan_spots(trees, {0, 0, 0}, 80.0f);
  EXPECT_TRUE(d.spots.empty());  // agile keeps none
  d.style = CameraStyle::Cinema;
  d.scan_spots(trees, {0, 0, 0}, 80.0f);
  // Of the four trees, the fallen one and the one 150 m away are left out. The crown of a kept
  // tree spans from 5.5 to 2 + 10 = 12, and a narrow crown of 0.6 is widened to a radius of 1.5.
  ASSERT_EQ(d.spots.size(), 2u);
  EXPECT_FLOAT_EQ(d.spots[0].bottom, 5.5f);
  EXPECT_FLOAT_EQ(d.spots[0].top, 12.0f);
  EXPECT_FLOAT_EQ(d.spots[1].radius, 1.5f);
}

TEST(Clearance, SightLinesThroughCrownsGroundAndShortSegments) {
  const Terrain ground = flat_terrain();
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.spots = {Spot{0.0f, 0.0f, 4.0f, 14.0f, 5.0f}};
  // Passing the crown axis at 0.8 of its radius: clear for the loose test, blocked for the strict one.
  const Vec3 a{-30.0f, 9.0f, 4.0f}, b{30.0f, 9.0f, 4.0f};
  EXPECT_FALSE(drone::segment_blocked(d, ground, a, b, -0.3f));
  EXPECT_TRUE(drone::segment_blocked(d, ground, a, b, 0.6f));
  // The strict test also counts 1.5 m under the crown.
  EXPECT_TRUE(drone::segment_blocked(d, ground, {-30, 3, 0}, {30, 3, 0}, 0.6f));
  // At height 3 the line runs 1 m below the crown's lower end at 4. That is within the 1.5 m added
  // by the strict test and outside what the loose one counts.
  EXPECT_FALSE(drone::segment_blocked(d, ground, {-30, 3, 0}, {30, 3, 0}, -0.3f));
  d.spots.clear();
  // Under the ground in the middle, and a segment too short to test that still counts.
  EXPECT_TRUE(drone::segment_blocked(d, ground, {0, 1.5f, 0}, {30, 1.5f, 0}, 0.6f));
  // The counter keeps adding up on the drone, so only the difference around a single call says
  // anything.
  const std::uint32_t rays = d.rays_cast;
  EXPECT_FALSE(drone::segment_blocked(d, ground, {0, -5, 0}, {1, -5, 0}, 0.6f));
  EXPECT_EQ(d.rays_cast, rays + 1);
  EXPECT_EQ(drone::building_clutter(d, ground, {0, 20, 40}, {0, 4, 0}, {0, 0, 0}, 2), 0.0f);
}

TEST(Clearance, PushClearLiftsOffTheGroundAndOutOfCrowns) {
  const Terrain ground = flat_terrain();
  const std::vector<Spot> spots = {Spot{10.0f, 10.0f, 4.0f, 14.0f, 3.0f}};
  Vec3 p{0.0f, 0.0f, 0.0f};
  drone::Push r = drone::push_clear(spots, ground, p, 2.5f);
  EXPECT_TRUE(r.moved);
  EXPECT_FLOAT_EQ(p.y, 3.5f);
  // This point is exactly on the crown's axis, where no direction leads outward, and +x is used.
  // The push ends at 10 + 3 + 1 = 14: centre, crown radius and requested clearance.
  Vec3 q{10.0f, 8.0f, 10.0f};
  r = drone::push_clear(spots, ground, q, 1.0f);
  EXPECT_TRUE(r.moved);
  EXPECT_FLOAT_EQ(q.x, 14.0f);
  EXPECT_FLOAT_EQ(q.z, 10.0f);
  Vec3 above{10.0f, 20.0f, 10.0f};
  EXPECT_FALSE(drone::push_clear(spots, ground, above, 1.0f).moved);
  EXPECT_FLOAT_EQ(drone::floor_height(spots, ground, 12.0f, 10.0f, 0.5f), 14.0f);
  EXPECT_FLOAT_EQ(drone::floor_height(spots, ground, 30.0f, 10.0f, 0.5f), 1.0f);
}

TEST(Clearance, EyeSpeedLimitSkipsJumpsOfTheSubject) {
  const Terrain ground = flat_terrain();
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.last_subject = Vec3{0, 0, 0};
  d.eye = {100.0f, 30.0f, 0.0f};
  // In 0.1 s the eye may move 15 m on its own plus whatever the subject moved, here 1 m, so a wish
  // for x = 100 ends at 16.
  EXPECT_TRUE(drone::limit_eye_speed(d, ground, {0, 30, 0}, {1, 0, 0}, 0.1));
  EXPECT_NEAR(d.eye.x, 16.0f, 1e-4f);  // 1 m with the subject, 15 m of its own
  d.eye = {100.0f, 30.0f, 0.0f};
  EXPECT_FALSE(drone::limit_eye_speed(d, ground, {0, 30, 0}, {50, 0, 0}, 0.1));
  // The new subject position is stored even when the limit is skipped; otherwise the next call
  // would measure the same jump again.
  EXPECT_EQ(*d.last_subject, Vec3(50, 0, 0));
}

TEST(DronePose, WithoutShakeOnlyASlowRollDrift) {
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.eye = {0, 30, 50};
  d.target = {0, 4, 0};
  for (double t = 0.0; t < 20.0; t += 0.37) {
    drone::finish_pose(d, t, t, 0.016, 0.4f, 0.0015f, 0.03f);
    const Quat q = drone::look_rotation(d.eye, d.target);
    // A quaternion and its negative are the same rotation, hence the absolute value. The cap at 1
    // keeps rounding from handing acos a value outside its range, which would give NaN.
    const float cos_half = std::fabs(qdot(q, d.rotation));
    EXPECT_LE(2.0f * std::acos(std::min(cos_half, 1.0f)), 0.0021f);
  }
}

WorldEvent blast_at(float x, float y, float z, float strength) { return WorldEvent::blast(x, y, z, strength); }

TEST(Interest, EventsBecomePointsNearTheSubjectOnly) {
  Drone d = Drone::with_default_tune({0, 0, 0});
  d.note_event(blast_at(10, 0, 0, 1.0f), {0, 0, 0});
  EXPECT_TRUE(d.interest.empty());  // not the cinema style
  d.style = CameraStyle::Cinema;
  d.note_event(blast_at(80, 0, 0, 1.0f), {0, 0, 0});
  EXPECT_TRUE(d.interest.empty());
  d.note_event(blast_at(10, 0, 0, 0.5f), {0, 0, 0});
  ASSERT_EQ(d.interest.size(), 1u);
  EXPECT_FLOAT_EQ(d.interest[0].weight, 1.3f);
  // Aged by hand so that the refresh shows: a nearby event resets the age and keeps the weight,
  // without adding a second point.
  d.interest[0].age = 1.0f;
  d.note_event(WorldEvent::sound(3, 12, 1, 1), {0, 0, 0});  // 3 m away refreshes it
  ASSERT_EQ(d.interest.size(), 1u);
  EXPECT_EQ(d.interest[0].age, 0.0f);
  EXPECT_FLOAT_EQ(d.interest[0].weight, 1.3f);

  // Incoming bodies: only with less than 1.4 s to go, at the predicted landing.
  auto incoming = [](float t) {
    // The landing point takes three floats from offset 16, so the next value starts at 28; the
    // time left is at 32. The sound itself is at x 0, which shows that the resulting x of 10 comes
    // from the landing point.
    return WorldEvent::sound(26, 0, 20, 0).put_point(16, 10, 0, 0).put_f32(28, 10.0f).put_f32(32, t);
  };
  d.interest.clear();
  d.note_event(incoming(1.5f), {0, 0, 0});
  EXPECT_TRUE(d.interest.empty());
  d.note_event(incoming(1.0f), {0, 0, 0});
  ASSERT_EQ(d.interest.size(), 1u);
  EXPECT_EQ(d.interest[0].pos, Vec3(10, 15, 0));
  EXPECT_FLOAT_EQ(d.interest[0].hold, 1.0f);

  d.interest.clear();
  // Steps of 5 m along x keep the sounds from merging. The list holds 24 points, so the 25th
  // pushes out the oldest, at -60, and the front becomes -55.
  for (int i = 0; i < 25; ++i) d.note_event(WorldEvent::sound(5, static_cast<float>(i * 5 - 60), 0, 30), {0, 0, 0});
  ASSERT_EQ(d.interest.size(), 24u);
  EXPECT_FLOAT_EQ(d.interest.front().pos.x, -55.0f);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// The same rotor gives two shapes. On the wind map the camera is lowered to 80 - 47 - 2 = 31, the
// last 2 being the clearance passed in, and keeps its x. On the other map it keeps its height and
// is moved sideways to x = 20.
TEST(Clearance, TurbineColumnsHoldTheCameraUnderTheRotorOnlyOnTheWindFarm) {
  struct Case {
    Map map;
    Vec3 want;
  };
  for (const Case& c : {Case{Map::Wind, {1.0f, 80.0f - 47.0f - 2.0f, 0.0f}}, Case{Map::Valley, {20.0f, 50.0f, 0.0f}}}) {
    Terrain t = test::uniform_terrain(c.map, {{terrain::kHeight, 1.0f}});
    t.rotors.push_back(Rotor{0.0f, 0.0f, 20.0f, 80.0f});
    Vec3 p{1.0f, 50.0f, 0.0f};
    EXPECT_TRUE(drone::push_clear({}, t, p, 2.0f).moved) << map_key(c.map);
    EXPECT_NEAR(length(p - c.want), 0.0f, 1e-4f) << map_key(c.map);
  }
}

TEST(ShotAim, LoneSubjectIsFramedAndReportsNoLosses) {
  Drone d = Drone::with_default_tune({0, 0, 0});
  const Vec3 eye{0.0f, 12.0f, 30.0f};
  const ShotAim a = d.aim_shot(eye, {0, 0, 0}, {0, 0, -1}, std::nullopt, {}, 1.0f);
  EXPECT_EQ(a.outside, 0.0f);
  EXPECT_EQ(a.second_inside, 1.0f);
  EXPECT_EQ(a.marks_lost, 0.0f);
  EXPECT_LT(std::fabs(a.centre_x), 0.55f);
  // A second subject far to the side cannot share the frame with the subject.
  const ShotAim b = d.aim_shot(eye, {0, 0, 0}, {0, 0, -1}, Vec3{60.0f, 0.0f, 25.0f}, {}, 1.0f);
  EXPECT_EQ(b.outside, 0.0f);  // the subject keeps its priority
  EXPECT_LT(b.second_inside, 1.0f);
  // The same second subject fits once the camera zooms out enough.
  const ShotAim c = d.aim_shot(eye, {0, 0, 0}, {0, 0, -1}, Vec3{20.0f, 0.0f, 0.0f}, {}, 1.3f);
  EXPECT_EQ(c.outside, 0.0f);
  EXPECT_EQ(c.second_inside, 1.0f);
}

}  // namespace
}  // namespace kor
