/*
 * Drives a Recorder through whole ticks and compares what it keeps with numbers worked out by
 * hand. A tick runs through record, the world's step and record_tick_samples, and the last of
 * these moves r.tick on. The small builders at the top make events with fixed payload bytes, which
 * run_until adds at chosen ticks. The Highlight tests follow one path: moment_of turns an event
 * into a weighted moment, the moment opens or extends a clip in r.clips, and the clip moves to
 * r.finished some time after its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "sim/fixtures/recorded_run.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::recorded_tick;

// An input that names its tick, so a ring entry tells where it came from.
TickInput tagged(std::uint64_t t) {
  TickInput in;
  in.move_x = static_cast<float>(t);
  return in;
}

// A world with nothing near the player, so every intensity sample is zero.
World quiet_world() {
  World w = built(Map::Valley);
  w.clear_enemies();
  return w;
}

std::vector<glm::vec2> uniform_grid(glm::vec2 v) {
  return std::vector<glm::vec2>(static_cast<std::size_t>(air::kGridSide * air::kGridSide), v);
}

// Runs quiet ticks up to (not including) `until`; `events` adds events at chosen ticks.
void run_until(Recorder& r, World& w, std::uint64_t until,
               const std::vector<std::pair<std::uint64_t, WorldEvent>>& events = {}) {
  // Goes by the recorder's own tick, so a later call carries on from the earlier one: run_until(r,
  // w, 461) leaves tick 460 as the last recorded. An event whose tick has already passed is
  // silently left out.
  while (r.tick < until) {
    std::vector<WorldEvent> extra;
    for (const auto& [t, e] : events)
      if (t == r.tick) extra.push_back(e);
    recorded_tick(r, w, tagged(r.tick), false, extra);
  }
}

// The numbers are byte offsets in the payload, and moment_of must read the same places. Its tests
// look for the id at 12 as the moment's value and for the point (1, 2, 3) at 16 as its position.
WorldEvent kill(std::uint8_t cause, BotKind kind, bool rear, bool by_player, std::int32_t id) {
  return WorldEvent::highlight(highlight::kMechDestroyed)
      .put_u8(5, cause)
      .put_u8(6, static_cast<std::uint8_t>(kind))
      .put_u8(7, rear ? 1 : 0)
      .put_u8(8, by_player ? 1 : 0)
      .put_i32(12, id)
      .put_point(16, 1.0f, 2.0f, 3.0f);
}

// The point's three floats fill bytes 8 to 19, so the value starts at 20. What the two bytes and
// the value mean depends on the code.
WorldEvent mark(std::uint8_t code, std::uint8_t first = 0, std::uint8_t second = 0, std::uint32_t value = 0) {
  return WorldEvent::highlight(code).put_u8(5, first).put_u8(6, second).put_point(8, 4.0f, 5.0f, 6.0f).put_u32(
      20, value);
}

// The weights expected in this file fit 6 + 10 v, plus 18 for a big one: v = 0.5 gives 11, or 29
// when big.
WorldEvent collapse(float v, bool big = false) {
  return WorldEvent::highlight(highlight::kBuildingCollapse).put_u8(5, big ? 1 : 0).put_f32(20, v);
}

TEST(Recorder, KeyframesEvery150TicksSharedAndWithoutEvents) {
  World w = built(Map::Valley);
  test::drop_spinning_boxes(w, 2);
  Recorder r;
  std::uint64_t hash_at_150 = 0;
  for (std::uint64_t t = 0; t <= 300; ++t) {
    if (t == 150) {
      w.events.push_back(WorldEvent::shake(0.5f));  // stays in the live list only
      // Hashed with the shake in the list, yet the keyframe must give the same number with an
      // empty list: pending events aren't part of the hash.
      hash_at_150 = world::state_hash(w);
      ASSERT_TRUE(w.physics.has_engine());
    }
    // Events from this index on come from the step below; the shake pushed above lies before it.
    const std::size_t first = w.events.size();
    r.record(w, tagged(t));
    ASSERT_EQ(r.tick, t);  // both calls of a tick see the same tick
    if (t % 150 == 0) {
      EXPECT_FALSE(w.physics.has_engine()) << t;
    }
    replay::apply_and_step(tagged(t), w);
    // Has to follow the step, whose events it is given, and it is the call that moves r.tick on.
    r.record_tick_samples(w, first);
    ASSERT_EQ(r.tick, t + 1);
  }
  ASSERT_EQ(r.keyframes.size(), 2u);
  EXPECT_EQ(r.keyframes[0].tick, 150u);
  EXPECT_EQ(r.keyframes[1].tick, 300u);
  const World& key = *r.keyframes[0].world;
  EXPECT_EQ(world::state_hash(key), hash_at_150);
  EXPECT_TRUE(key.events.empty());
  EXPECT_FALSE(w.events.empty());
  EXPECT_FALSE(key.physics.has_engine());
  EXPECT_EQ(key.terrain.layers[terrain::kHeight], w.terrain.layers[terrain::kHeight]);
  // A copy of the recorder shares its keyframes.
  const Recorder copy = r;
  EXPECT_EQ(copy.keyframes[1].world, r.keyframes[1].world);
  // One owner is r and the other is the copy; a deep copy would leave the count at 1.
  EXPECT_EQ(r.keyframes[1].world.use_count(), 2);
}

TEST(Recorder, RingsKeepTheirWindows) {
  World w = quiet_world();
  Recorder r;
  run_until(r, w, 1300);
  EXPECT_EQ(r.first_tick, 100u);
  ASSERT_EQ(r.inputs.size(), 1200u);
  EXPECT_EQ(r.inputs.front().move_x, 100.0f);
  EXPECT_EQ(r.inputs.back().move_x, 1299.0f);
  EXPECT_EQ(r.samples.size(), 1200u);
  // (1290 - 90) / 30 + 1 = 41. The trail reaches back past first_tick, so the oldest input still
  // has a position before it.
  EXPECT_EQ(r.trail.size(), 41u);  // every 30 ticks from 90 to 1290
  EXPECT_EQ(r.trail.front().tick, 90u);
  EXPECT_EQ(r.trail.back().position, w.player().pos);
  EXPECT_EQ(r.keyframes.front().tick, 1050u);
  EXPECT_EQ(r.keyframes.back().tick, 1200u);
}

TEST(Recorder, WindSnapshotsEvery20TicksFromTheOldestKeyframe) {
  World w = quiet_world();
  Recorder r;
  Recorder gridless;
  World plain = quiet_world();
  while (r.tick <= 300) {
    // Set before the tick is recorded and with the tick as x, so a snapshot shows when it was
    // taken.
    ASSERT_TRUE(w.air.set_grid(glm::vec2{-120.0f}, uniform_grid({static_cast<float>(r.tick), 1.0f})));
    recorded_tick(r, w, tagged(r.tick), false);
    recorded_tick(gridless, plain, tagged(gridless.tick), false);
  }
  EXPECT_TRUE(gridless.winds.empty());
  // Keyframes 150 and 300: the newest snapshot at or before 150 stays for blending.
  ASSERT_EQ(r.winds.size(), 9u);
  for (std::size_t i = 0; i < r.winds.size(); ++i) {
    // 140, 160 and so on up to 300 make the nine; 140 is the last multiple of 20 before the
    // keyframe at 150.
    EXPECT_EQ(r.winds[i].tick, 140u + 20u * i);
    EXPECT_EQ(r.winds[i].snapshot->cells[0], glm::vec2(static_cast<float>(r.winds[i].tick), 1.0f));
  }
}

TEST(Recorder, RebaseRestartsAtTheNextTick) {
  World w = quiet_world();
  Recorder r;
  r.log = RunLog::create(RunSetup{});
  run_until(r, w, 200, {{170, collapse(1.0f)}});
  ASSERT_EQ(r.clips.size(), 1u);
  r.rebase();
  EXPECT_EQ(r.log->name, "rebase");
  EXPECT_TRUE(r.clips.empty());
  EXPECT_TRUE(r.finished.empty());  // dropped, not finished
  run_until(r, w, 201);
  // Taken at once although 200 isn't a multiple of 150: the inputs kept from here on need a world
  // to start from.
  ASSERT_EQ(r.keyframes.size(), 1u);
  EXPECT_EQ(r.keyframes[0].tick, 200u);
  EXPECT_EQ(r.first_tick, 200u);
  EXPECT_EQ(r.inputs.size(), 1u);
  // Ticks 0 to 199. The log takes no more after the rebase, although the recorder went on to tick
  // 200.
  EXPECT_EQ(r.log->steps, 200u);
  run_until(r, w, 301);
  EXPECT_EQ(r.keyframes.back().tick, 300u);  // the usual cadence again
}

// Rows are filled by position, so the order of the fields matters: a row ending in 13.0f, 1,
// false, true means weight 13, one killed, not in action, in slow motion. Fields left off keep
// their defaults.
struct MomentCase {
  std::string name;
  WorldEvent event;
  std::optional<HighlightKind> kind;  // none: no moment
  float weight = 0.0f;
  std::uint32_t killed = 0;
  bool in_action = false;
  bool slowmo = false;
  bool player_alive = true;
};

TEST(Highlight, MomentTable) {
  using K = HighlightKind;
  const WorldEvent blast_at_5 = WorldEvent::blast(3.0f, 6.0f, 0.0f, 0.95f);  // 5 m from (0, 2, 0)
  // The standard kills show the bonuses: 8 plain, 6 more from behind, another 8 in a dash (22 in
  // all), or 5 more in slow motion. A tether stays a plain Kill from behind and in a dash. Id 42
  // makes the brawler's death a Stomp because it is on the stomped list. Blasts fence in the close
  // call: 0.95 at 5 m counts, while 0.85, or a distance of 3 m or 8 m, doesn't.
  const std::vector<MomentCase> cases = {
      {"standard kill", kill(0, BotKind::Standard, false, true, 7), K::Kill, 8.0f, 1},
      {"from behind", kill(0, BotKind::Standard, true, true, 7), K::BackKill, 14.0f, 1},
      {"from behind in a dash", kill(0, BotKind::Standard, true, true, 7), K::DashKill, 22.0f, 1, true},
      {"in slow motion, cause 1", kill(1, BotKind::Standard, false, true, 7), K::Kill, 13.0f, 1, false, true},
      {"heavy crushed", kill(2, BotKind::Heavy, false, true, 7), K::Crushed, 32.0f, 1},
      {"artillery sank", kill(4, BotKind::Artillery, false, true, 7), K::Sank, 27.0f, 1},
      {"brawler kicked", kill(5, BotKind::Brawler, false, true, 7), K::Kick, 23.0f, 1},
      {"spotter in lava", kill(6, BotKind::Spotter, false, true, 7), K::Spotter, 32.0f, 1},
      {"fell", kill(7, BotKind::Standard, false, true, 7), K::Fell, 20.0f, 1},
      {"tether, cause 1", kill(1, BotKind::Tether, true, true, 7), K::Kill, 0.9f, 1},
      {"tether in a dash", kill(0, BotKind::Tether, false, true, 7), K::Kill, 6.0f, 1, true},
      {"stomped brawler", kill(0, BotKind::Brawler, false, true, 42), K::Stomp, 26.0f, 1},
      {"not the player's", kill(0, BotKind::Heavy, false, false, 7), std::nullopt},
      {"big collapse", collapse(0.5f, true), K::Collapse, 29.0f},
      {"collapse", collapse(0.5f), K::Collapse, 11.0f},
      {"topple", mark(highlight::kPortFirst, 0, 0, 4), K::Topple, 12.0f},
      {"crane drop", mark(highlight::kPortLast), K::CraneDrop, 14.0f},
      {"one car", mark(highlight::kCarExplodes, 0, 0, 0), K::CarChain, 4.0f},
      {"three cars", mark(highlight::kCarExplodes, 0, 0, 3), K::CarChain, 14.0f},
      {"nine cars", mark(highlight::kCarExplodes, 0, 0, 9), K::CarChain, 24.0f},
      {"stomp dodged", mark(highlight::kStompNearPlayer, 0, 0, 9), K::Stomp, 7.0f},
      {"stomp landed", mark(highlight::kStompNearPlayer, 1, 0, 9), std::nullopt},
      {"stomp on the dead", mark(highlight::kStompNearPlayer, 0, 0, 9), std::nullopt, 0, 0, false, false, false},
      {"turbine felled", mark(highlight::kFarmFirst), K::Felled, 16.0f},
      {"lightning", mark(highlight::kFarmLast, 0, 0, 103), K::Lightning, 9.0f, 1},
      {"big eruption", mark(highlight::kVolcano, 1), K::Eruption, 10.0f},
      {"eruption", mark(highlight::kVolcano, 0), K::Eruption, 7.0f},
      {"shove", mark(highlight::kKick, 5, 1), K::Kick, 2.0f},
      {"kick, second byte", mark(highlight::kKick, 0, 1), K::Kick, 5.0f},
      {"kick", mark(highlight::kKick), K::Kick, 9.0f},
      {"rock", mark(highlight::kRockShatters, 0, 0, 5), K::BridgeDown, 18.0f},
      {"rock by the player", mark(highlight::kRockShatters, 1, 0, 2), K::BridgeDown, 32.0f},
      {"wires thrown off", mark(highlight::kWiresThrownOff, 0, 0, 9), K::TearFree, 14.0f},
      {"bot knocked down", mark(highlight::kKnockedDown, 0, 0), K::Knockdown, 11.0f},
      {"player knocked down", mark(highlight::kKnockedDown, 0, 1), std::nullopt},
      {"dodge", WorldEvent::notice(notice::kDodgeCredited), K::Dodge, 9.0f},
      {"other notice", WorldEvent::notice(notice::kWaveCleared), std::nullopt},
      {"close call", blast_at_5, K::CloseCall, 7.0f},
      {"close call, dead", blast_at_5, std::nullopt, 0, 0, false, false, false},
      {"blast too weak", WorldEvent::blast(3.0f, 6.0f, 0.0f, 0.85f), std::nullopt},
      {"blast at 3 m", WorldEvent::blast(3.0f, 2.0f, 0.0f, 1.0f), std::nullopt},
      {"blast at 8 m", WorldEvent::blast(0.0f, 10.0f, 0.0f, 1.0f), std::nullopt},
      {"sound", WorldEvent::sound(3, 0.0f, 2.0f, 0.0f), std::nullopt},
  };
  for (const MomentCase& c : cases) {
    // Made anew for each row because moment_of can write to it: a dodged stomp adds an entry. The
    // mark for 42 is 100 ticks old at tick 500 and still counts.
    std::vector<StompMark> stomped = {{42, 400}};
    highlight::MomentContext ctx;
    ctx.tick = 500;
    ctx.player_alive = c.player_alive;
    ctx.body_point = Vec3{0.0f, 2.0f, 0.0f};
    ctx.in_action = c.in_action;
    ctx.slowmo = c.slowmo;
    ctx.stomped = &stomped;
    const std::optional<HighlightMoment> m = highlight::moment_of(c.event, ctx);
    ASSERT_EQ(m.has_value(), c.kind.has_value()) << c.name;
    if (!m) continue;
    EXPECT_EQ(m->kind, *c.kind) << c.name;
    EXPECT_FLOAT_EQ(m->weight, c.weight) << c.name;
    EXPECT_EQ(m->killed, c.killed) << c.name;
    EXPECT_EQ(m->tick, 500u) << c.name;
    EXPECT_EQ(stomped.size(), c.name == "stomp dodged" ? 2u : 1u) << c.name;
  }
  // The kill's point (1, 2, 3) is 1 and 3 away from the body point (0, 2, 0) on two axes, hence
  // the square root of 10 below.
  highlight::MomentContext ctx;
  ctx.tick = 9;
  ctx.body_point = Vec3{0.0f, 2.0f, 0.0f};
  EXPECT_EQ(highlight::moment_of(kill(0, BotKind::Standard, false, true, 7), ctx)->position, Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(highlight::moment_of(kill(0, BotKind::Standard, false, true, 7), ctx)->value, 7u);
  EXPECT_EQ(highlight::moment_of(WorldEvent::notice(notice::kDodgeCredited), ctx)->position, ctx.body_point);
  // How far from the player it happened, or how narrow the miss was.
  EXPECT_FLOAT_EQ(highlight::moment_of(kill(0, BotKind::Standard, false, true, 7), ctx)->distance, std::sqrt(10.0f));
  ctx.player_alive = true;
  EXPECT_FLOAT_EQ(highlight::moment_of(blast_at_5, ctx)->distance, 5.0f);
  EXPECT_EQ(highlight::moment_of(WorldEvent::notice(notice::kDodgeCredited), ctx)->distance, 0.0f);
}

// The clip starts at 400 - 90 = 310 and ends at 460 + 150 = 610. It then waits 120 ticks for
// further moments and finishes when r.tick reaches 730.
TEST(Highlight, TwoKillsASecondApartMakeOneMultiKill) {
  World w = quiet_world();
  Recorder r;
  run_until(r, w, 461, {{400, kill(0, BotKind::Standard, false, true, 7)},
                        {460, kill(0, BotKind::Standard, false, true, 8)}});
  ASSERT_EQ(r.clips.size(), 1u);
  // Refers to an element of r.clips, so it must not be used once the clip has moved to r.finished.
  const HighlightClip& open = r.clips[0];
  EXPECT_EQ(open.kind, HighlightKind::MultiKill);
  EXPECT_EQ(open.kills, 2);
  EXPECT_EQ(open.start, 310u);  // a quiet lead-in of 90 ticks
  EXPECT_EQ(open.end, 610u);
  EXPECT_EQ(open.keyframe.tick, 300u);
  // The clip shares the ring's world and keeps it alive, as the ring has moved past tick 300 by
  // the time the clip finishes.
  EXPECT_EQ(open.keyframe.world, r.keyframes.front().world);
  // A lone moment scores its weight. Here 2 is added and the second kill counts three quarters: 2
  // + 8 + 6 = 16.
  EXPECT_FLOAT_EQ(open.base_score, 2.0f + 8.0f + 0.75f * 8.0f);
  EXPECT_EQ(open.key_moment()->value, 8u);  // the last death of a multi-kill
  run_until(r, w, 729);
  EXPECT_TRUE(r.finished.empty());
  run_until(r, w, 730);
  ASSERT_EQ(r.finished.size(), 1u);
  EXPECT_TRUE(r.clips.empty());
  const HighlightClip& done = r.finished[0];
  // Counted from the keyframe and not from the clip's start, 610 - 300 = 310, because a replay has
  // to step from the keyframe.
  EXPECT_EQ(done.inputs.size(), 310u);
  EXPECT_EQ(done.inputs.front().move_x, 300.0f);
  EXPECT_EQ(done.samples.size(), 310u);
  EXPECT_EQ(done.trail.size(), 11u);  // ticks 300 to 600
  EXPECT_FLOAT_EQ(done.score, 16.0f);
  EXPECT_EQ(r.finished_count, 1u);
}

// A lone collapse at 400 ends its clip at 550, and the clip closes at 670. One at 650 is in time
// to join; one at 750 opens its own.
TEST(Highlight, MomentsJoinOrOpenClips) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::uint64_t, WorldEvent>> events;
    std::size_t clips;  // open and finished, after tick 760
  };
  const std::vector<Case> cases = {
      {"200 ticks after the end", {{400, collapse(1.0f)}, {750, collapse(1.0f)}}, 2},
      {"100 ticks after the end", {{400, collapse(1.0f)}, {650, collapse(1.0f)}}, 1},
  };
  for (const Case& c : cases) {
    World w = quiet_world();
    Recorder r;
    run_until(r, w, 761, c.events);
    EXPECT_EQ(r.clips.size() + r.finished.size(), c.clips) << c.name;
  }
  // A clip that began more than 390 ticks before the moment takes no more: the new
  // clip starts after the old one's last moment, which is cut back to meet it.
  World w = quiet_world();
  Recorder r;
  // 640 is 330 ticks past the start at 310 and joins; 720 is 410 past it and doesn't. A usual
  // lead-in would start the new clip at 630, but it starts 50 ticks after the moment at 640, and
  // the old end drops from 790 to 690.
  run_until(r, w, 721, {{400, collapse(1.0f)}, {520, collapse(1.0f)}, {640, collapse(1.0f)}, {720, collapse(1.0f)}});
  ASSERT_EQ(r.clips.size(), 2u);
  EXPECT_EQ(r.clips[0].start, 310u);
  EXPECT_EQ(r.clips[0].moments.size(), 3u);
  EXPECT_EQ(r.clips[0].end, 690u);
  EXPECT_EQ(r.clips[1].start, 690u);
  EXPECT_EQ(r.clips[1].end, 870u);
  EXPECT_EQ(r.clips[1].keyframe.tick, 600u);
}

// With motion in every sample the lead-in is 150 ticks instead of 90, and the end runs on from 550
// until the clip is 720 ticks long. It closes 120 ticks later, at 1090.
TEST(Highlight, BusyPlayLeadsInEarlierAndRunsLonger) {
  World w = quiet_world();
  w.player().vel = Vec3{8.0f, 0.0f, 0.0f};  // at 6.4 m/s walking: motion 0.75 in every sample
  Recorder r;
  run_until(r, w, 1089, {{400, collapse(1.0f)}});
  ASSERT_EQ(r.clips.size(), 1u);
  EXPECT_EQ(r.clips[0].start, 250u);
  EXPECT_EQ(r.clips[0].end, 970u);  // start + 720
  run_until(r, w, 1090);
  ASSERT_EQ(r.finished.size(), 1u);
  EXPECT_EQ(r.finished[0].motion_bonus, 7.5f);
  EXPECT_EQ(r.finished[0].action_bonus, 0.0f);
  EXPECT_EQ(r.finished[0].score, 7.5f + 16.0f);
}

// The collapses are 400 ticks apart, more than the 150 + 120 a clip stays open, so each makes its
// own clip. The survivors stay in the order they finished.
TEST(Highlight, ASixthFinishedClipPushesOutTheLowest) {
  World w = quiet_world();
  Recorder r;
  const std::vector<float> v = {1.0f, 0.2f, 3.0f, 0.5f, 2.0f, 0.8f};  // weights 16, 8, 36, 11, 26, 14
  std::vector<std::pair<std::uint64_t, WorldEvent>> events;
  for (std::size_t k = 0; k < v.size(); ++k) events.emplace_back(400 + 400 * k, collapse(v[k]));
  run_until(r, w, 2700, events);
  EXPECT_EQ(r.finished_count, 6u);
  std::vector<float> scores;
  for (const HighlightClip& c : r.finished) scores.push_back(c.score);
  EXPECT_EQ(scores, (std::vector<float>{16.0f, 36.0f, 11.0f, 26.0f, 14.0f}));
}

TEST(Highlight, DrainFinishesOpenClipsAtTheCurrentTick) {
  World w = quiet_world();
  Recorder r;
  // Left alone, the clip would end at 420 + 150 = 570; draining cuts it to the tick reached.
  run_until(r, w, 500, {{420, collapse(1.0f)}});
  r.drain_events();
  ASSERT_EQ(r.finished.size(), 1u);
  EXPECT_EQ(r.finished[0].end, 500u);
  EXPECT_EQ(r.finished[0].inputs.size(), 200u);  // from the keyframe at 300
  EXPECT_TRUE(r.keyframes.empty());
  EXPECT_TRUE(r.inputs.empty());
}

}  // namespace
}  // namespace kor
