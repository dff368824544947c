// The reel's shot cameras: the chase, cut, two-shot and reel cameras' rules as tables over a
// world, the placements of the baseline shot, and every style filming a recorded run through the
// replay player without its eye in the ground, a building or a body.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <numbers>

#include "app/match/game.h"
#include "app/replay/chase.h"
#include "app/replay/cut.h"
#include "app/replay/player.h"
#include "app/replay/reel_camera.h"
#include "app/replay/rig.h"
#include "app/replay/step_camera.h"
#include "app/replay/shot_common.h"
#include "app/settings/switches.h"
#include "app/shell/support.h"
#include "sim/control/autopilot.h"
#include "sim/core/recorder.h"
#include "sim/fixtures/recorded_run.h"
#include "sim/fixtures/world_cache.h"

namespace kor::replay {
namespace {

// Feeds hand-made clips to the cameras and checks the numbers they settle on, then lets the replay
// player film recorded runs. In the camera tests `moment` and `clip_of` make a clip, a camera is
// built from it and a world, and `frame_at` supplies the frames for `update`. The first frame
// passes a time step of zero, which places the camera; later frames pass real steps, so turn rates
// and pauses can be measured. The tests then read the camera's public state, such as its
// direction, rig, cut count or number of scored candidates. The parameterised test at the end
// checks just what comes out: the view of each filmed frame and the log.
HighlightMoment moment(std::uint64_t tick, HighlightKind kind, Vec3 at, float weight = 1.0f) {
  HighlightMoment m;
  m.tick = tick;
  m.kind = kind;
  m.position = at;
  m.weight = weight;
  return m;
}

// `start` and `end` are ticks, not seconds. The trail keeps its default, so a test that wants one
// fills it in afterwards, as the chase test does.
HighlightClip clip_of(HighlightKind kind, std::vector<HighlightMoment> moments, std::uint64_t start,
                      std::uint64_t end) {
  HighlightClip c;
  c.kind = kind;
  c.moments = std::move(moments);
  c.start = start;
  c.end = end;
  c.score = 10.0f;
  return c;
}

// A point on the valley's ground, `up` metres above it.
Vec3 on_ground(const World& w, float x, float z, float up = 0.0f) { return {x, floor_at(w, x, z) + up, z}; }

// ShotContext keeps pointers to its lists, so these live at namespace scope, as long as `kClear`
// itself. A context built inside a test needs its smoke list to outlive it in the same way.
const std::vector<SmokePuff> kNoSmoke;
const std::vector<std::pair<std::uint64_t, std::vector<SmokePuff>>> kNoAhead;
const ShotContext kClear{&kNoSmoke, &kNoAhead, 0};

// `player` is a point 2 m above the feet, which is why the pose starts 2 m lower. The frame stores
// the address of `subjects`, so that list has to live as long as the frame is used.
ShotFrame frame_at(Vec3 player, Vec3 subject, const std::vector<Vec3>& subjects, std::uint64_t tick, float dt,
                   float aspect = 16.0f / 9.0f) {
  return ShotFrame{Pose{player - Vec3{0.0f, 2.0f, 0.0f}, player}, player, subject, &subjects, tick, dt, 0.0f, aspect};
}

// The projection's [1][1] entry is 1 / tan(fov / 2), so this recovers the vertical angle in
// radians: an entry of 1 gives 2 · atan(1), which is 90 degrees.
float fov_of(const game::CameraView& v) { return 2.0f * std::atan(1.0f / v.proj[1][1]); }

TEST(ChaseCamera, TurnsAtMost042RadASecondAimsPartWayAndWidensUpTo72Degrees) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  // The kill lies 20 m along +x from the player, so the direction the camera is built with is +x.
  HighlightClip c = clip_of(HighlightKind::Kill, {moment(100, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 0, 300);
  c.trail = {TrailPoint{90, p - Vec3{0.0f, 2.0f, 0.0f}}};
  ChaseCamera cam(c, w);
  EXPECT_NEAR(cam.chase_dir.x, 1.0f, 1e-6f);
  const std::vector<Vec3> none;
  // The subject is about 2.2 m away. Had the camera turned to it, chase_dir.x would be 2 / √5,
  // about 0.89, instead of 1.
  cam.update(w, kClear, frame_at(p, p + Vec3{2.0f, 0.0f, 1.0f}, none, 100, 0.0f));
  EXPECT_NEAR(cam.chase_dir.x, 1.0f, 1e-6f);  // under 4 m apart: the built direction stays
  EXPECT_FLOAT_EQ(cam.rig.fov, 0.8028514f);
  // Sixty frames make one second, with the subject a right angle (1.57 rad) off the built
  // direction, so the rate limit is what stops the turn at 0.42. The lower bound after it shows
  // that the camera does turn, and to the right side.
  for (int i = 0; i < 60; ++i) cam.update(w, kClear, frame_at(p, p + Vec3{0.0f, 0.0f, 30.0f}, none, 101, 1.0f / 60.0f));
  EXPECT_LE(std::abs(signed_angle({1.0f, 0.0f}, cam.chase_dir)), 0.42f + 1e-4f);
  EXPECT_GT(signed_angle({1.0f, 0.0f}, cam.chase_dir), 0.1f);
  EXPECT_EQ(cam.cut_count(), 0u);

  ChaseCamera far(c, w);
  // All three points lie 100 m from the player (60 and 80 make 100) and far apart, which drives
  // the view to its ceiling of 1.2566371 rad, or 72 degrees. The aim counts at most 40 m of the
  // distance, so it moves 18 m towards the subject and not 45.
  const std::vector<Vec3> wide{p + Vec3{100.0f, 0.0f, 0.0f}, p + Vec3{60.0f, 0.0f, 80.0f}, p + Vec3{60.0f, 0.0f, -80.0f}};
  far.update(w, kClear, frame_at(p, p + Vec3{100.0f, 0.0f, 0.0f}, wide, 100, 0.0f));
  EXPECT_NEAR(glm::length(far.target() - p), 18.0f, 1e-3f);  // 45 % of 40 m
  EXPECT_FLOAT_EQ(far.rig.fov, 1.2566371f);

  ChaseCamera tall(c, w);
  // An aspect of 0.5625 is an upright 9:16 picture. It starts from a wider angle, 64 degrees
  // against the 46 of the landscape case above, and from its own base distance.
  tall.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, none, 100, 0.0f, 0.5625f));
  EXPECT_FLOAT_EQ(tall.rig.fov, 1.1170107f);
  EXPECT_GE(tall.distance, 12.0f);  // from the portrait base of 15 m
}

TEST(CutCamera, WideKindsTakeTheWideValuesAndTheGridScores168Or84) {
  // A tune holds its angles in degrees, while the camera's rig holds radians. A wide kind replaces
  // the framing values; a kill is no wide kind and keeps the standard 28 degrees.
  const CutTune wide = CutTune::twoshot_wide().for_kind(HighlightKind::Felled);
  EXPECT_EQ(std::tuple(wide.fov_landscape, wide.fov_portrait, wide.bearing_landscape, wide.bearing_portrait,
                       wide.elevation_base, wide.min_distance, wide.max_distance, wide.pivot_floor),
            std::tuple(40.0f, 56.0f, 70.0f, 40.0f, 4.0f, 24.0f, 55.0f, 0.0f));
  EXPECT_EQ(std::pair(wide.margin, wide.max_cuts), std::pair(0.7f, 0u));
  EXPECT_EQ(CutTune::standard().for_kind(HighlightKind::Kill).fov_landscape, 28.0f);

  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(300, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 0, 600);
  const std::vector<Vec3> none;
  CutCamera cam(c, w, CutTune::standard());
  EXPECT_FLOAT_EQ(cam.distance, 26.0f);
  cam.update(w, kClear, frame_at(p, p + Vec3{0.0f, 0.0f, 5.0f}, none, 100, 0.0f));
  // `direction` is a flat vector of world x and z, so its y component is world z, the way the
  // subject lies.
  EXPECT_NEAR(cam.direction.y, 1.0f, 1e-6f);  // spread 5 on the first frame: snapped
  EXPECT_EQ(cam.scored, 168u);
  // 0.8 is the smallest scale the search may choose, so the distance cannot drop below 0.8 of the
  // built 26 m.
  EXPECT_GE(cam.distance, 26.0f * 0.8f - 1e-3f);
  EXPECT_EQ(cam.rig.eye, cam.eye_for(w, cam.bearing, cam.elevation, cam.scale) ) << "the first frame jumps";
  // Later it turns only while the spread exceeds 12 m, by at most 0.21 rad a second.
  cam.update(w, kClear, frame_at(p, p + Vec3{10.0f, 0.0f, 0.0f}, none, 101, 0.5f));
  EXPECT_NEAR(cam.direction.y, 1.0f, 1e-6f);
  // At 30 m the turn is allowed: 0.5 s at 0.21 rad a second is 0.105 rad, far short of the right
  // angle it is heading for.
  cam.update(w, kClear, frame_at(p, p + Vec3{30.0f, 0.0f, 0.0f}, none, 102, 0.5f));
  EXPECT_NEAR(std::abs(signed_angle({0.0f, 1.0f}, cam.direction)), 0.105f, 1e-3f);

  // With the side fixed, the candidates on the other side drop out, which halves 168 to 84. The
  // side set by hand must survive the search.
  CutCamera locked(c, w, CutTune::standard());
  locked.side_locked = true;
  locked.side = -1.0f;
  locked.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, none, 100, 0.0f));
  EXPECT_EQ(locked.scored, 84u);
  EXPECT_EQ(locked.side, -1.0f);
}

// A score that is not a number cuts no candidate off: the first usable one is kept, and the
// camera gets a placement. Costs that are not numbers (a scale gone bad) are the only way such a
// score comes about: smoke whose density is not a number reads as the densest smoke (a puff takes
// at most 0.98 of a ray, and the NaN drops out of that minimum), so over every eye it only weighs
// every placement down, and the search still ends with a best.
TEST(CutCamera, AScoreThatIsNoNumberKeepsTheFirstUsableCandidate) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(300, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 0, 600);
  // One puff of 500 m radius centred on the player, so that no candidate eye gets out of the
  // smoke.
  const std::vector<SmokePuff> fog{SmokePuff{p.x, p.y, p.z, 500.0f, std::nanf(""), 0.0f}};
  const ShotContext foggy{&fog, &kNoAhead, 100};
  struct Case {
    const char* what;
    const ShotContext* context;
    float scale;
  };
  for (const Case& k : {Case{"NaN-density smoke over every eye", &foggy, 1.0f},
                        Case{"costs that are not numbers", &kClear, std::nanf("")}}) {
    CutCamera cam(c, w, CutTune::standard());
    // A NaN compares false with everything, so a search that just asks whether a score beats the
    // best could end with no best at all.
    cam.scale = k.scale;
    cam.search_placement(w, *k.context, p, p + Vec3{0.0f, 0.0f, 5.0f}, 100, true);
    EXPECT_EQ(cam.scored, 168u) << k.what;
    // In the second case `scale` went in as NaN, so a finite value here shows that the search
    // wrote the camera's state and not just its goal. The goal must be one of the three scales
    // tried.
    EXPECT_TRUE(std::isfinite(cam.scale) && std::isfinite(cam.bearing) && std::isfinite(cam.elevation)) << k.what;
    EXPECT_TRUE(cam.scale_goal == 1.0f || cam.scale_goal == 0.8f || cam.scale_goal == 1.3f) << k.what;
  }
}

// The cut camera's search writes its trace to the error stream while KOR_REEL_DEBUG is set, as
// the switch's cell holds it: set, then unset, each read afresh.
TEST(CutCamera, TracesItsSearchAsTheReelDebugSwitchSays) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(300, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 0, 600);
  for (const bool on : {true, false}) {
    app::test::ScopedEnv debug("KOR_REEL_DEBUG", on ? std::optional<std::string>("") : std::nullopt);
    // The switch is read once and then kept, so the reset has to follow the change of the
    // environment. Without it the second pass would still see the answer of the first.
    env::reset_for_tests();
    CutCamera cam(c, w, CutTune::standard());
    testing::internal::CaptureStderr();
    cam.search_placement(w, kClear, p, p + Vec3{0.0f, 0.0f, 5.0f}, 100, true);
    const std::string err = testing::internal::GetCapturedStderr();
    // 100 is the tick handed to the search. Comparing with `on` checks both ways: the line is
    // there with the switch set and absent without it.
    EXPECT_EQ(err.find("steady 100: best Some((") != std::string::npos, on) << err;
  }
  // The kept answer still belongs to the loop's last pass; dropping it lets later tests read the
  // environment afresh.
  env::reset_for_tests();
}

// Whether `a` holds a pointer to a camera of type C, and which.
template <class C>
const C* held(const std::any& a) {
  // The pointer form of any_cast gives null on another type instead of throwing. The match is
  // exact: a pointer to a base class or to a non-const camera is not found either.
  const C* const* p = std::any_cast<const C*>(&a);
  return p ? *p : nullptr;
}

// The camera as its own type C through `as_any`, when that is the camera itself.
template <class C>
const void* as_own(const ShotCamera& cam) {
  // The comparison refuses a pointer of the right type that leads to some other camera, such as a
  // copy. Returning `const void*` gives all camera types one signature, so the table in the next
  // test can hold them side by side.
  const C* it = held<C>(cam.as_any());
  return it != nullptr && it == dynamic_cast<const C*>(&cam) ? it : nullptr;
}

// Each style's shot answers its own camera as the dynamically typed object, and no other type;
// the director's step camera does too.
TEST(ShotCameras, EachAnswersItselfAsItsOwnType) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(300, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 0, 600);
  struct Case {
    const char* style;
    const void* (*as_own)(const ShotCamera&);
  };
  // Three styles share CutCamera. The director's shot is one of them too, so its step camera does
  // not come from this table and is built by hand below.
  const Case cases[] = {{"baseline", as_own<ReelCamera>}, {"steady", as_own<CutCamera>},
                        {"chase", as_own<ChaseCamera>},   {"drone", as_own<DroneCamera>},
                        {"twoshot", as_own<TwoShotCamera>}, {"fewer", as_own<CutCamera>},
                        {"director", as_own<CutCamera>}};
  for (const Case& k : cases) {
    const std::unique_ptr<ShotCamera> cam = reel_style_by_name(k.style)->shot(c, w, kClear);
    ASSERT_TRUE(cam) << k.style;
    // dynamic_cast to `const void*` gives the address of the whole object, whatever base the
    // pointer came through. A failed `as_own` answers null, which cannot equal it.
    EXPECT_EQ(k.as_own(*cam), dynamic_cast<const void*>(cam.get())) << k.style;
    const bool reel = std::string_view(k.style) == "baseline";
    EXPECT_EQ(held<ReelCamera>(cam->as_any()) != nullptr, reel) << k.style << ": another type found";
  }
  const StepCamera step(std::make_shared<const HighlightEdit>());
  EXPECT_EQ(held<StepCamera>(step.as_any()), &step);
  EXPECT_EQ(held<ReelCamera>(step.as_any()), nullptr);
}

TEST(TwoShotCamera, SwitchesOnceAtTheKeyTickLess42) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const std::vector<Vec3> none;
  // The key moment is at 600, so the switch falls at 600 − 42 = 558, well after the clip's start
  // at 300. The shot therefore opens on the wide view.
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(600, HighlightKind::Kill, p + Vec3{25, 0, 0})}, 300, 750);
  TwoShotCamera cam(c, w);
  EXPECT_EQ(cam.switch_tick, 558u);
  EXPECT_FALSE(cam.on_close);
  // Eighteen frames run before the switch and 62 after it. A cut count that stays at 1 shows that
  // the camera neither goes back nor cuts again.
  for (std::uint64_t t = 540; t < 620; ++t) {
    cam.update(w, kClear, frame_at(p, p + Vec3{25.0f, 0.0f, 0.0f}, none, t, t == 540 ? 0.0f : 1.0f / 60.0f));
    EXPECT_EQ(cam.on_close, t >= 558) << t;
    EXPECT_EQ(cam.cut_count(), t >= 558 ? 1u : 0u) << t;
  }
  // The close view takes over the wide one's side and is locked to it; a cut across the line
  // between the two would swap them left and right on screen.
  EXPECT_EQ(cam.close.side, cam.wide.side);
  EXPECT_TRUE(cam.close.side_locked);
  EXPECT_EQ(cam.close.tune.elevation_base, 7.0f);

  // Here 30 − 42 would fall below zero, and an unsigned tick would wrap to a huge one that is not
  // reached. The switch tick is 0 instead, and opening on the close view does not count as a cut.
  const HighlightClip early = clip_of(HighlightKind::Kill, {moment(30, HighlightKind::Kill, p + Vec3{25, 0, 0})}, 0, 300);
  TwoShotCamera direct(early, w);
  EXPECT_EQ(direct.switch_tick, 0u);
  EXPECT_TRUE(direct.on_close);
  direct.update(w, kClear, frame_at(p, p + Vec3{25.0f, 0.0f, 0.0f}, none, 10, 0.0f));
  EXPECT_EQ(direct.cut_count(), 0u);
}

TEST(ShotPlacement, PivotPlacementsCreepRiseAndFall) {
  const World& w = built(Map::Valley);
  ReelCamera cam;
  cam.pivot = on_ground(w, 20.0f, 40.0f);
  cam.kind = ShotKind::Ground;
  cam.top_y = cam.pivot.y + 10.0f;
  // A ground shot stands nearer than the distance it is given: 14 m from the pivot for 20.
  const auto [ground_eye, ground_target] = pivot_placement(cam, w, 0.0f, 20.0f, 10.0f, 0);
  EXPECT_NEAR(glm::length(glm::vec2{ground_eye.x - cam.pivot.x, ground_eye.z - cam.pivot.z}), 14.0f, 1e-4f);
  EXPECT_FLOAT_EQ(ground_target.y, cam.pivot.y + 5.0f);

  cam.kind = ShotKind::Orbit;
  cam.highlight = HighlightKind::CraneDrop;
  cam.start_tick = 100;
  cam.event_point = cam.pivot + Vec3{0.0f, 30.0f, 0.0f};
  // The target follows the falling load: 60 ticks after the start is one second, and ½ · 9.8 · 1²
  // is 4.9 m. After 600 ticks free fall would be some 490 m, so the target stops 2 m above the
  // pivot.
  EXPECT_NEAR(pivot_placement(cam, w, 0.0f, 30.0f, 0.0f, 160).second.y, cam.event_point.y - 4.9f, 1e-4f);
  EXPECT_FLOAT_EQ(pivot_placement(cam, w, 0.0f, 30.0f, 0.0f, 100 + 600).second.y, cam.pivot.y + 2.0f);

  // Without points the given bounds decide. With points they are ignored, and the result is the
  // middle of the points' box, not their mean: x runs from −1 to 3 and gives 1.
  EXPECT_EQ(bounds_centre({}, Vec3{0.0f}, Vec3{2.0f, 4.0f, 6.0f}), (Vec3{1.0f, 2.0f, 3.0f}));
  const std::vector<Vec3> box{{-1.0f, 0.0f, 0.0f}, {3.0f, 2.0f, 1.0f}, {0.0f, 8.0f, -1.0f}};
  EXPECT_EQ(bounds_centre(box, Vec3{100.0f}, Vec3{200.0f}), (Vec3{1.0f, 4.0f, 0.0f}));

  // A subject deep under the ground is hidden from every ring spot: straight above it.
  const Vec3 buried = on_ground(w, 20.0f, 40.0f, -60.0f);
  cam.trees = std::make_unique<replay_director::TreeGrid>(replay_director::tree_grid(w));
  const auto [eye, target] = raised_placement(cam, w, kClear, buried);
  EXPECT_EQ(eye, (buried + Vec3{0.0f, 30.0f, 0.0f}));
  EXPECT_EQ(target, buried);
}

TEST(BaselineShot, KindsOffsetsBearingsAndTheTickTable) {
  const World& w = built(Map::Valley);
  // The two points lie 50 m apart along x, so the spread about their middle is the 25 m that the
  // offsets below are worked out from.
  const Vec3 a = on_ground(w, 20.0f, 40.0f), b = on_ground(w, 70.0f, 40.0f);
  struct Case {
    HighlightKind kind;
    ShotKind shot;
    float offset;
  };
  for (const Case& k : {Case{HighlightKind::Kill, ShotKind::Shoulder, 1.0f},
                        Case{HighlightKind::Knockdown, ShotKind::Side, 1.0f},
                        Case{HighlightKind::Spotter, ShotKind::Up, 26.0f},
                        Case{HighlightKind::CarChain, ShotKind::Orbit, 52.0f},  // spread 25 capped at 20, + 32
                        Case{HighlightKind::Topple, ShotKind::Orbit, 34.5f},    // 25 / 2 + 22
                        Case{HighlightKind::Felled, ShotKind::Orbit, 75.0f}}) {
    const HighlightClip c = clip_of(k.kind, {moment(100, k.kind, a, 2.0f), moment(130, k.kind, b)}, 60, 300);
    const ReelCamera cam = baseline_shot(c, w, kClear);
    EXPECT_EQ(cam.kind, k.shot) << kind_name(k.kind);
    EXPECT_FLOAT_EQ(cam.base_offset, k.offset) << kind_name(k.kind);
    // The shot's start is the tick of the first moment, 100, while the tick table starts with the
    // clip at 60.
    EXPECT_EQ(cam.start_tick, 100u);
    ASSERT_FALSE(cam.shot_ticks.empty());
    EXPECT_EQ(cam.shot_ticks.front(), 60u);
    EXPECT_LT(cam.shot_ticks.back(), 300u);
    // Slow motion may repeat a tick, but the table must not run backwards. A step of 0.1 s is 6
    // ticks at full speed and 4.92 at 0.82, hence at most 5.
    for (std::size_t i = 1; i < cam.shot_ticks.size(); ++i) {
      EXPECT_GE(cam.shot_ticks[i], cam.shot_ticks[i - 1]);
      EXPECT_LE(cam.shot_ticks[i] - cam.shot_ticks[i - 1], 5u);  // 0.1 s at 0.82 or slower
    }
    if (k.shot == ShotKind::Shoulder) {
      EXPECT_EQ(std::pair(cam.offset, cam.lift), std::pair(1.0f, 0.0f));
    }
  }
  // A clip of no length has no tick table, so `tick_at` has to answer the start tick for any time
  // without looking one up.
  const HighlightClip empty = clip_of(HighlightKind::Kill, {moment(100, HighlightKind::Kill, a)}, 100, 100);
  const ReelCamera none = baseline_shot(empty, w, kClear);
  EXPECT_TRUE(none.shot_ticks.empty());
  EXPECT_EQ(none.tick_at(3.0f), 100u);
}

TEST(ReelCamera, TheFirstFramePlacesLongMovesCutAndShortOnesFly) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c = clip_of(HighlightKind::Kill, {moment(100, HighlightKind::Kill, p + Vec3{20, 0, 0})}, 60, 300);
  ReelCamera cam = baseline_shot(c, w, kClear);
  const std::vector<Vec3> subjects{p + Vec3{20.0f, 0.0f, 0.0f}, p};
  cam.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, subjects, 100, 0.0f));
  EXPECT_EQ(cam.eye(), cam.placement.first);
  EXPECT_EQ(cam.target(), cam.placement.second);
  EXPECT_EQ(cam.cut_count(), 0u);
  EXPECT_GE(cam.zoom, 1.0f);
  EXPECT_EQ(cam.grade(), (std::pair{1.0f, 1.0f}));

  // The eye is moved by hand to set up the length of the next move: 46 m is too long to fly and
  // becomes a cut that lands right on the placement.
  cam.eye_ = cam.placement.first + Vec3{0.0f, 46.0f, 0.0f};
  cam.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, subjects, 101, 1.0f / 60.0f));
  EXPECT_EQ(cam.cut_count(), 1u);
  EXPECT_EQ(cam.eye(), cam.placement.first);
  // Copied, because the next update writes a new placement.
  const Vec3 goal = cam.placement.first;
  cam.eye_ = goal + Vec3{0.0f, 10.0f, 0.0f};
  cam.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, subjects, 102, 1.0f / 60.0f));
  EXPECT_EQ(cam.cut_count(), 1u);  // a clear 10 m move is flown
  EXPECT_GT(cam.eye().y, cam.placement.first.y + 5.0f);

  // Two shocks at the eye itself leave the stress at its ceiling of 1. The 43 frames after them,
  // about 0.72 s, must bring it to exactly 0, so it is held there and does not go below.
  cam.shake(cam.eye(), 1.0f);
  cam.shake(cam.eye(), 1.0f);
  EXPECT_FLOAT_EQ(cam.stress, 1.0f);
  for (int i = 0; i < 43; ++i) cam.update(w, kClear, frame_at(p, p + Vec3{20.0f, 0.0f, 0.0f}, subjects, 103, 1.0f / 60.0f));
  EXPECT_EQ(cam.stress, 0.0f);
  EXPECT_LE(fov_of(cam.view(16.0f / 9.0f, 0.0f, 1.0f)), 1.3613569f + 1e-5f);
}

TEST(ReelCamera, AViewBlockedPastTheSetUpPauseIsSetUpAgainFromAbove) {
  const World& w = built(Map::Valley);
  const Vec3 p = on_ground(w, 20.0f, 40.0f, 2.0f);
  const HighlightClip c =
      clip_of(HighlightKind::CarChain, {moment(100, HighlightKind::CarChain, p + Vec3{20, -2, 0})}, 60, 400);
  ReelCamera cam = baseline_shot(c, w, kClear);
  ASSERT_EQ(cam.kind, ShotKind::Orbit);
  cam.pivot.y -= 60.0f;  // its target now deep under the ground: every sight line is cut
  const std::vector<Vec3> subjects{p};
  const Vec3 buried = p - Vec3{0.0f, 60.0f, 0.0f};
  app::test::clear_log();
  cam.update(w, kClear, frame_at(p, buried, subjects, 100, 0.0f));
  // The pause is counted in passed time and not in ticks, as the tick stays at 101 throughout.
  // These 60 frames make 1 s, inside the 1.2 s; the next 30 reach 1.5 s and set the shot up again.
  for (int i = 0; i < 60; ++i) cam.update(w, kClear, frame_at(p, buried, subjects, 101, 1.0f / 60.0f));
  EXPECT_FALSE(app::test::logged("shot set up again")) << "not within 1.2 s of the shot's start";
  for (int i = 0; i < 30; ++i) cam.update(w, kClear, frame_at(p, buried, subjects, 102, 1.0f / 60.0f));
  EXPECT_TRUE(app::test::logged("shot set up again"));
  EXPECT_TRUE(app::test::logged(", from above"));
  EXPECT_TRUE(cam.from_above);
  EXPECT_GE(cam.cut_count(), 1u);
}

class ShotCamerasThroughThePlayer : public ::testing::TestWithParam<Map> {};

TEST_P(ShotCamerasThroughThePlayer, EveryStyleFilmsEveryHighlightClearOfTheScene) {
  const Recorder r = test::autopilot_recorded_run(GetParam(), 840);
  const std::vector<HighlightClip> clips = sorted_events(r);
  // With two clips or more, the player also has to pass from one highlight to the next.
  ASSERT_GE(clips.size(), 2u);
  struct Case {
    const char* style;
    float fov_cap;  // radians
    float above;    // the least height over the floor
  };
  // The caps in degrees are 78 for the baseline, 72 for the chase and 52 for the others apart from
  // the director.
  for (const Case& k : {Case{"baseline", 1.3613569f, 0.5f}, Case{"steady", 0.9075712f, 2.5f},
                        Case{"chase", 1.2566371f, 2.5f}, Case{"drone", 0.9075712f, 2.5f},
                        Case{"twoshot", 0.9075712f, 2.5f}, Case{"fewer", 0.9075712f, 2.5f},
                        // The step camera's own limits: 62 degrees, 0.5 m over the floor.
                        Case{"director", 1.0821041f, 0.5f}}) {
    app::test::clear_log();
    Replay player(reel_style_by_name(k.style), clips, 3);
    int filmed = 0;
    // No highlight has this index, so the first one filmed counts as a change as well.
    std::uint64_t last = ~0ull;
    // The bound is 90 s of frames. It keeps a player that does not finish from hanging the test;
    // the check of `over()` after the loop then fails.
    for (int f = 0; f < 60 * 90 && !player.over(); ++f) {
      player.step(1.0f / 60.0f);
      // Without a camera there is no view to read, and the dereference below depends on this
      // check.
      if (!player.camera || player.phase == Phase::Loading) continue;
      const World& w = player.world->world;
      const game::CameraView v = *player.camera_view(16.0f / 9.0f);
      ASSERT_GE(v.pos.y, floor_at(w, v.pos) + k.above - 1e-3f) << k.style << " frame " << f;
      ASSERT_TRUE(spot_clear(w, v.pos, 0.3f)) << k.style << " frame " << f << " eye in the scene";
      ASSERT_LE(fov_of(v), k.fov_cap + 1e-4f) << k.style;
      if (std::string_view(k.style) == "twoshot") {
        const auto* two = dynamic_cast<const TwoShotCamera*>(player.camera.get());
        ASSERT_NE(two, nullptr);
        EXPECT_LE(two->cut_count(), 1u);
      }
      // A highlight counts once one of its frames has passed the checks above, so equality with
      // the list's size afterwards means that none was skipped.
      if (player.index != last) {
        ++filmed;
        last = player.index;
      }
    }
    EXPECT_TRUE(player.over()) << k.style;
    EXPECT_EQ(filmed, static_cast<int>(player.highlights.size())) << k.style;
    EXPECT_FALSE(player.diverged);
    if (std::string_view(k.style) == "baseline") {
      int shots = 0;
      // The comparison adds 0 or 1 for a line, and a line needs both texts to count, which makes
      // one shot line per clip.
      for (const std::string& line : app::test::log_lines()) shots += line.find(" shot ") != std::string::npos && line.find("round [") != std::string::npos;
      EXPECT_EQ(shots, static_cast<int>(clips.size()));
    }
  }
}

// The map's key becomes the end of the test's name, so it has to be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Reel, ShotCamerasThroughThePlayer,
                         ::testing::Values(Map::Valley, Map::Desert, Map::City, Map::Port, Map::Lake, Map::Wind,
                                           Map::Volcano, Map::Canyon),
                         [](const auto& info) { return std::string(map_key(info.param)); });

}  // namespace
}  // namespace kor::replay
