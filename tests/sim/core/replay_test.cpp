/*
 * Checks that a recorded run can be run again and gives the same world. A clip is replayed from
 * its keyframe, with the wind blended from the snapshots around each tick, and must match the live
 * hash tick for tick. A stored log is played by taking inputs from playback::next_input and
 * passing them to replay::apply_and_step, and must report the first checkpoint where the world
 * differs. The remaining tests cover playback speed around moments, the choice of finished clips
 * and staged events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/fixtures/recorded_run.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/runlog.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

using test::recorded_tick;

// Uniform, so it doesn't matter where the wind is sampled; shared, so tests can tell snapshots
// apart by pointer.
air::SharedSnapshot uniform_snapshot(glm::vec2 wind) {
  auto s = std::make_shared<air::WindSnapshot>();
  s->cells.assign(static_cast<std::size_t>(air::kSnapshotSide * air::kSnapshotSide), wind);
  s->origin = glm::vec2{-120.0f};
  return s;
}

WorldEvent collapse_event(float v) { return WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, v); }

TEST(ReplayWorld, AClipReplaysTickForTickFromItsKeyframe) {
  World w = built(Map::Valley);
  test::drop_spinning_boxes(w, 6);
  ASSERT_TRUE(w.air.set_grid(glm::vec2{-120.0f},
                             std::vector<glm::vec2>(static_cast<std::size_t>(air::kGridSide * air::kGridSide),
                                                    glm::vec2{2.0f, 1.0f})));
  Recorder r;
  std::map<std::uint64_t, std::uint64_t> live;  // tick -> state hash after its step
  // The collapse at 330 ends its clip at 480, and the clip finishes 120 ticks later, so 600 ticks
  // are just enough.
  while (r.tick < 600) {
    const std::uint64_t t = r.tick;
    recorded_tick(r, w, test::varied(static_cast<int>(t)), true,
                  t == 330 ? std::vector<WorldEvent>{collapse_event(1.0f)} : std::vector<WorldEvent>{});
    // Taken after the step of t. replay.step() moves its tick on, which is why the comparison
    // below looks up tick - 1.
    live[t] = world::state_hash(w);
  }
  ASSERT_EQ(r.finished.size(), 1u);
  const HighlightClip& clip = r.finished[0];
  ASSERT_EQ(clip.keyframe.tick, 150u);
  ASSERT_EQ(clip.end, 480u);  // past the keyframe ticks 300 and 450
  ASSERT_FALSE(clip.winds.empty());
  // The snapshot before the keyframe at 150 comes along, or the first ticks would have nothing to
  // blend from.
  EXPECT_EQ(clip.winds.front().tick, 140u);
  EXPECT_EQ(clip.winds.back().snapshot, r.winds.back().snapshot);  // shared, not copied

  ReplayWorld replay = replay::snapshot(clip);
  EXPECT_EQ(replay.world.air.reset, 1);  // the renderer starts its air afresh
  EXPECT_EQ(replay.world.terrain.dirty_rect, (terrain::Rect{0, 0, terrain::kLast, terrain::kLast}));
  while (replay.step()) ASSERT_EQ(world::state_hash(replay.world), live.at(replay.tick - 1)) << replay.tick - 1;
  EXPECT_EQ(replay.tick, 480u);
  // The last tick, 479, blends the snapshots of 460 and 480.
  EXPECT_NE(replay.world.air.snapshot_a, nullptr);
  EXPECT_EQ(replay.world.air.snapshot_blend, 19.0f / 20.0f);
  // Used up: nothing changes any more.
  const std::uint64_t end_hash = world::state_hash(replay.world);
  EXPECT_FALSE(replay.step());
  EXPECT_EQ(world::state_hash(replay.world), end_hash);
  EXPECT_EQ(replay.tick, 480u);
}

TEST(ReplayWorld, WindFollowsTheSnapshotsAroundTheTick) {
  const air::SharedSnapshot s100 = uniform_snapshot({1.0f, 0.0f});
  const air::SharedSnapshot s120 = uniform_snapshot({3.0f, -2.0f});
  struct Case {
    std::string name;
    std::vector<WindEntry> winds;
    std::uint64_t tick;
    air::SharedSnapshot a, b;
    float blend;
  };
  // The blend is the share of the way from a to b: at 110 it is (110 - 100) / 20 = 0.5. Outside
  // the snapshots the nearest one fills both places with blend 0, so the wind holds and isn't
  // extrapolated.
  const std::vector<Case> cases = {
      {"at the first", {{100, s100}, {120, s120}}, 100, s100, s120, 0.0f},
      {"halfway", {{100, s100}, {120, s120}}, 110, s100, s120, 0.5f},
      {"past the last", {{100, s100}, {120, s120}}, 125, s120, s120, 0.0f},
      {"before the first", {{100, s100}, {120, s120}}, 90, s100, s100, 0.0f},
      {"only one", {{100, s100}}, 110, s100, s100, 0.0f},
  };
  for (const Case& c : cases) {
    ReplayWorld r{built(Map::Valley), {TickInput{}}, c.winds, c.tick, c.tick};
    ASSERT_TRUE(r.step()) << c.name;
    EXPECT_EQ(r.world.air.snapshot_a, c.a) << c.name;
    EXPECT_EQ(r.world.air.snapshot_b, c.b) << c.name;
    EXPECT_EQ(r.world.air.snapshot_blend, c.blend) << c.name;
  }
  ReplayWorld r{built(Map::Valley), {TickInput{}}, {{100, s100}, {120, s120}}, 110, 110};
  ASSERT_TRUE(r.step());
  // Halfway between (1, 0) and (3, -2), whatever the position, as both snapshots are uniform.
  EXPECT_EQ(air::wind_at(r.world.air, 5.0f, -7.0f), glm::vec2(2.0f, -1.0f));
}

TEST(Playback, ATamperedRunReportsItsFirstDivergingCheckpoint) {
  RunSetup setup;
  setup.seed = 77;
  World start = built(Map::Valley);
  RunLog::apply_setup(setup, start);
  test::drop_spinning_boxes(start, 6);

  World live = start;
  Recorder r;
  r.log = RunLog::create(setup);
  while (r.tick < 200) recorded_tick(r, live, test::varied(static_cast<int>(r.tick)));
  const RunLog& log = *r.log;
  ASSERT_EQ(log.checks.size(), 4u);  // ticks 0, 60, 120, 180
  World with_piece = start;
  with_piece.mech_bodies.emplace_back();
  // The six boxes dropped into the start world aren't counted here, only the entry in mech_bodies.
  EXPECT_EQ(runlog::checkpoint_of(with_piece).bodies, 1u);

  struct Case {
    std::string name;
    std::function<void(std::vector<Checkpoint>&)> tamper;
    std::optional<std::uint64_t> nudge_at;  // the world is pushed before this tick
    std::optional<std::uint64_t> diverged_at;
  };
  // The player's position is compared exactly: one step of nextafter is enough. A state of 0 means
  // none was kept and is passed over. Two bad checkpoints are still reported once, at the earlier,
  // and a push at tick 70 shows at the next checkpoint, 120.
  const std::vector<Case> cases = {
      {"as recorded", [](auto&) {}, std::nullopt, std::nullopt},
      {"state at 120", [](auto& c) { c[2].state ^= 1; }, std::nullopt, 120},
      {"no state kept at 60", [](auto& c) { c[1].state = 0; }, std::nullopt, std::nullopt},
      {"dice at 60 and state at 120", [](auto& c) {
         c[1].dice ^= 1;
         c[2].state ^= 1;
       }, std::nullopt, 60},
      {"bodies at 0", [](auto& c) { c[0].bodies += 1; }, std::nullopt, 0},
      {"player at 180", [](auto& c) { c[3].player.y = std::nextafter(c[3].player.y, 1e9f); }, std::nullopt, 180},
      {"world pushed at 70", [](auto&) {}, 70, 120},
  };
  for (const Case& c : cases) {
    std::vector<Checkpoint> checks = log.checks;
    c.tamper(checks);
    Result<RunLog> stored =
        runlog::from_columns(log.setup, log.steps, log.column_bytes(), log.events, checks, log.name);
    ASSERT_TRUE(stored) << stored.error().message;
    Result<Playback> p = Playback::of(*stored);
    ASSERT_TRUE(p) << p.error().message;
    World w = start;
    for (;;) {
      // Read before next_input, which compares the world with a checkpoint that is due and then
      // moves the position on.
      const std::uint64_t t = p->position;
      const std::optional<TickInput> in = playback::next_input(*p, w);
      if (!in) break;
      // An empty nudge_at equals no tick. The push falls between the checkpoint comparison and the
      // step.
      if (c.nudge_at == t) w.player().pos.x += 0.01f;
      replay::apply_and_step(*in, w);
    }
    // A divergence doesn't stop playback; the run still goes on to its last tick.
    EXPECT_EQ(p->position, 200u) << c.name;
    EXPECT_EQ(p->diverged, c.diverged_at ? 1u : 0u) << c.name;
    if (c.diverged_at) {
      EXPECT_EQ(p->diverged_at, *c.diverged_at) << c.name;
    } else {
      EXPECT_EQ(world::state_hash(w), world::state_hash(live)) << c.name;
    }
  }
}

HighlightClip clip_of(HighlightKind kind, std::vector<HighlightMoment> moments) {
  HighlightClip c;
  c.moments = std::move(moments);
  c.kind = kind;
  return c;
}

HighlightMoment moment(HighlightKind kind, std::uint64_t tick, std::uint32_t killed = 0) {
  HighlightMoment m;
  m.kind = kind;
  m.tick = tick;
  m.killed = killed;
  return m;
}

TEST(Replay, PlaybackSpeedDipsAroundMoments) {
  const HighlightClip fall = clip_of(HighlightKind::Collapse, {moment(HighlightKind::Collapse, 600)});
  // Speed falls from 0.82 between 24 and 2.4 ticks before the moment, stays at 0.4 until 96 ticks
  // after it and is back at 0.82 after 144.
  const std::vector<std::pair<double, double>> collapse = {
      {500.0, 0.82}, {576.0, 0.82}, {597.6, 0.4}, {650.0, 0.4}, {696.0, 0.4}, {744.0, 0.82}, {800.0, 0.82}};
  for (const auto& [x, speed] : collapse) EXPECT_NEAR(replay::playback_speed(fall, x), speed, 1e-12) << x;
  EXPECT_GT(replay::playback_speed(fall, 720.0), 0.4);
  EXPECT_LT(replay::playback_speed(fall, 720.0), 0.82);
  EXPECT_EQ(replay::playback_speed(clip_of(HighlightKind::Kill, {}), 10.0), 0.82);
  // In a multi-kill only the last death slows the replay all the way.
  const HighlightClip multi = clip_of(HighlightKind::MultiKill, {moment(HighlightKind::Kill, 600, 1),
                                                                  moment(HighlightKind::Kill, 900, 1)});
  EXPECT_NEAR(replay::playback_speed(multi, 610.0), 0.5, 1e-12);
  EXPECT_NEAR(replay::playback_speed(multi, 910.0), 0.25, 1e-12);
}

TEST(Replay, SortedEventsKeepClipsFrom8Up) {
  Recorder r;
  for (float s : {12.0f, 7.9f, 8.0f, 9.0f, 8.0f}) {
    HighlightClip c;
    c.score = s;
    // Rises with the score, 12 giving 120 and 8 giving 80, so the expected list is in order of
    // start as well as of score.
    c.start = static_cast<std::uint64_t>(s * 10.0f);
    r.finished.push_back(c);
  }
  std::vector<float> scores;
  for (const HighlightClip& c : replay::sorted_events(r)) scores.push_back(c.score);
  EXPECT_EQ(scores, (std::vector<float>{8.0f, 8.0f, 9.0f, 12.0f}));
  // The clip below 8 is left out of the result but stays in the recorder.
  EXPECT_EQ(r.finished.size(), 5u);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(Replay, StagingEventsTopplesABuildingAndBlowsUpTheNearestCar) {
  World w = built(Map::City);
  ASSERT_FALSE(w.cars.list.empty());
  const Vec3 c = cars::centre(w.cars.list[3]);
  // Aimed at the centre of car 3, so it is known which car is nearest; the others must stay whole.
  replay::apply_event(TickEvent{tick_event::kCarBoom, {c.x, c.z, 0.0f, 0.0f}}, w);
  EXPECT_TRUE(w.cars.list[3].wrecked);
  for (std::size_t i = 0; i < w.cars.list.size(); ++i)
    EXPECT_EQ(w.cars.list[i].wrecked, i == 3) << i;

  const Vec3 p = w.player().pos;
  replay::apply_event(TickEvent{tick_event::kCollapse, {p.x, p.z, 0.0f, 0.0f}}, w);
  std::size_t failing = 0;
  for (const auto& f : w.terrain.city->frames)
    if (!f.intact) {
      ++failing;
      EXPECT_EQ(f.hit_cause, world::kPlayerId);
    }
  EXPECT_EQ(failing, 1u);
  // Back at 0 once the event is applied, so later damage isn't put down to the player.
  EXPECT_EQ(w.damage_source.tag, 0u);

  // No cars: nothing happens.
  World v = built(Map::Valley);
  replay::apply_event(TickEvent{tick_event::kCarBoom, {0.0f, 0.0f, 0.0f, 0.0f}}, v);
  EXPECT_EQ(test::first_difference(v, built(Map::Valley)), "");
}

}  // namespace
}  // namespace kor
