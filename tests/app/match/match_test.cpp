/*
 * Exercises the match layer in two ways: plain functions are fed text or ids directly, and whole
 * games from valley() are stepped by hand and inspected through their public fields. In the
 * stepped tests update() takes frame time, advances fixed ticks of 1/60 s at a scaled rate and
 * leaves the remainder in the world's accumulator. live_input() turns controls into one tick's
 * input and keeps presses and the slow-motion meter on the game. The camera and drawing tests read
 * the state those frames leave behind, so they step the game first. Cases that share a table still
 * build a new game each, so no meter or latch carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "app/match/game.h"
#include "app/match/game_support.h"
#include "app/match/telemetry_events.h"
#include "app/shell/support.h"
#include "sim/camera/view.h"

namespace kor::game {
namespace {

using test::valley;

TEST(MatchRecord, RecordFileReadsDigitsOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> want;  // none: the file does not read
  };
  // Blank text reads as 0, which differs from the empty optional of a failed read. 4294967295 is
  // the largest 32-bit value, so one more fails instead of wrapping. The byte-order mark is a
  // separate literal because a hex escape would swallow the 9 after it.
  for (const Case& c : {Case{"+42", 42}, Case{" 17\n", 17}, Case{"4294967295", 4294967295u}, Case{"\xEF\xBB\xBF" "9", 9},
                        Case{"", 0}, Case{" \n", 0}, Case{"-3", {}}, Case{"1.5", {}}, Case{"4294967296", {}},
                        Case{"12a", {}}, Case{"1 234", {}}}) {
    EXPECT_EQ(parse_record(c.text), c.want) << c.text;
  }
}

TEST(MatchRecord, TallySortsSkipsBadLinesAndLastWins) {
  // The first line is a version header, not an entry. The three malformed lines are skipped
  // without failing the rest, leaving kick and zeta, and the second kick replaces the first
  // instead of adding to it.
  const auto t = parse_tally("voice 1\r\nzeta 3\r\nkick 1\nnocount\nbad x\nthree words here\nkick 2\n");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->counts.size(), 2u);
  // The counts are held in key order: zeta came first in the text, yet kick leads here and in the
  // formatted output.
  EXPECT_EQ(t->counts.begin()->first, "kick");
  EXPECT_EQ(t->counts.at("kick"), 2u);
  EXPECT_EQ(t->counts.at("zeta"), 3u);
  EXPECT_FALSE(t->dirty);
  // A wrong or absent header rejects the whole text, while wholly empty text is a valid, empty
  // tally.
  EXPECT_FALSE(parse_tally("voice 2\nkick 1\n").has_value());
  EXPECT_FALSE(parse_tally("kick 1\n").has_value());
  EXPECT_EQ(parse_tally("\xEF\xBB\xBFvoice 1\nkick 1\n")->counts.at("kick"), 1u);
  EXPECT_TRUE(parse_tally("")->counts.empty());
  EXPECT_EQ(format_tally(t->counts), "voice 1\nkick 2\nzeta 3\n");
  EXPECT_EQ(t->to_text(), format_tally(t->counts));
  EXPECT_EQ(parse_tally(format_tally(t->counts))->counts, t->counts);
}

// The reading rule of one entry line of voice.txt.
TEST(MatchRecord, TallyLines) {
  using Entry = std::optional<std::pair<std::string, std::uint32_t>>;
  struct Case {
    std::string_view line;
    Entry want;
  };
  // Runs of blanks and a trailing carriage return are tolerated, but an entry needs exactly one
  // name and one decimal count that fits 32 bits. A bare plus sign is no count.
  for (const Case& c : {Case{"ready-1 +3", std::pair{std::string("ready-1"), 3u}}, Case{"ready-1 -3", std::nullopt},
                        Case{"ready-1", std::nullopt}, Case{"a +", std::nullopt}, Case{"a 4294967296", std::nullopt},
                        Case{"a b 2", std::nullopt}, Case{"a 4294967295", std::pair{std::string("a"), 4294967295u}},
                        Case{"  k 7 ", std::pair{std::string("k"), 7u}}, Case{"k  7\r", std::pair{std::string("k"), 7u}},
                        Case{"k 0x7", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(parse_tally_line(c.line), c.want) << c.line;
  }
}

// A damaged or newer file is moved aside before the game writes its own over it; a good one
// beside it is read.
TEST(MatchRecord, FilesThatDoNotReadAreKeptAside) {
  struct Case {
    std::string record, voice;
    bool record_kept, voice_kept;
  };
  // Both records fail: one has a space between digits, the other starts with FF FE, which is not
  // skipped the way the UTF-8 mark is. Voice version 2 fails as a whole; version 1 with a mark and
  // CRLF endings reads.
  const Case cases[] = {{"1 234", "voice 2\nkick 9\n", true, true},
                        {"\xFF\xFE" "9", "\xEF\xBB\xBFvoice 1\r\nkick 2\r\n", true, false}};
  for (const Case& c : cases) {
    const auto dir = app::test::fresh_data_base() / "Velmora";
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "record.ron", std::ios::binary) << c.record; }
    { std::ofstream(dir / "voice.txt", std::ios::binary) << c.voice; }
    // The files must be in place before valley(), which loads them, and the log is cleared so that
    // only this load's warnings count.
    app::test::clear_log();
    auto g = valley();
    EXPECT_EQ(g->best_score, 0u);
    EXPECT_EQ(g->radio.heard.counts.empty(), c.voice_kept);
    for (const auto& [file, text, kept] : {std::tuple{"record.ron", c.record, c.record_kept},
                                           std::tuple{"voice.txt", c.voice, c.voice_kept}}) {
      const std::string bad = std::string(file) + ".bad";
      EXPECT_EQ(std::filesystem::exists(dir / file), !kept) << file;
      // Binary mode on both sides keeps the CRLF bytes, so the file is compared byte for byte,
      // whether it was moved or left alone.
      std::ifstream in(dir / (kept ? bad : std::string(file)), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << file;
      EXPECT_EQ(app::test::logged(fmt::format("WARN kor_app::tune::store: {} does not read", file)), kept) << file;
    }
  }
}

// 600 frames of 1/60 s at the settled 0.82 time factor run about 492 ticks.
// The run-end report's filter: alive and listed, a plain search of the ids.
TEST(MatchRecord, AliveAndListed) {
  Mech m;
  m.id = 7;
  struct Case {
    const char* name;
    std::vector<std::int32_t> ids;
    bool alive, passes;
  };
  // The ids need not be sorted: a binary search of {3, 9, 7} for 7 would look left of the 9 and
  // miss it.
  const Case cases[] = {
      {"listed and alive", {3, 7, 9}, true, true},
      {"listed last", {3, 9, 7}, true, true},
      {"listed but dead", {7}, false, false},
      {"alive but not listed", {3, 9}, true, false},
      {"an empty list", {}, true, false},
  };
  for (const Case& c : cases) {
    m.alive = c.alive;
    // The id comes back in the pair even when the mech does not pass.
    EXPECT_EQ(alive_and_listed(c.ids, m), std::pair(c.passes, std::int32_t{7})) << c.name;
  }
}

TEST(MatchUpdate, SixHundredFramesRunTheScaledTicks) {
  auto g = valley();
  for (int i = 0; i < 600; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  // The tolerance of one tick covers the fraction still waiting in the accumulator.
  EXPECT_NEAR(static_cast<double>(g->ticks_run), 600 * 0.82, 1.0);
  EXPECT_GE(g->tick_alpha, 0.0f);
  EXPECT_LE(g->tick_alpha, 1.0f);
}

TEST(MatchUpdate, StallsClampAndPauseStopsTime) {
  struct Case {
    double dt;
    std::uint64_t ticks;
  };
  // A frame counts for at most 0.05 s: the 1.0 s stall becomes 0.05 * 0.82 = 0.041 s, which is two
  // ticks with about 0.0077 s left over. Negative time counts as zero.
  for (const Case& c : {Case{1.0, 2}, Case{-1.0, 0}, Case{0.0, 0}}) {
    auto g = valley();
    const double real0 = g->world.real_time;
    update(*g, c.dt, 640, 360, {});
    EXPECT_EQ(g->ticks_run, c.ticks) << c.dt;
    EXPECT_NEAR(g->world.real_time - real0, std::clamp(c.dt, 0.0, 0.05), 1e-12);
    if (c.dt == 1.0) {
      EXPECT_NEAR(g->world.tick_accumulator, 0.05 * 0.82 - 2.0 / 60.0, 1e-9);
    }
  }
  auto g = valley();
  // Exact equality is meant: a paused frame must not bank time either, or resuming would release
  // it as a burst of ticks.
  g->paused = true;
  const double acc = g->world.tick_accumulator, real = g->world.real_time;
  update(*g, 0.05, 640, 360, {});
  EXPECT_EQ(g->ticks_run, 0u);
  EXPECT_EQ(g->world.tick_accumulator, acc);
  EXPECT_EQ(g->world.real_time, real);
}

TEST(MatchUpdate, SlowMotionEasesTheTimeFactorDown) {
  auto g = valley();
  g->run_active = true;
  g->world.jet_option = 0;  // slow motion is for runs without jets
  LiveControls press;
  press.slowmo_pressed = true;
  update(*g, 1.0 / 60.0, 640, 360, press);
  ASSERT_TRUE(g->slowmo_active);
  const double first = g->world.time_scale;
  EXPECT_GT(first, 0.7);  // not at once
  // The press lasted one frame; slow motion stays on without it while the factor eases over two
  // seconds of frames.
  for (int i = 0; i < 120; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_NEAR(g->world.time_scale, 0.3, 0.01);
}

TEST(LiveInput, SlowMotionMeter) {
  struct Case {
    float meter;
    bool active;
    bool press;
    float dt;
    bool want_active;
    float want_meter;
  };
  // The meter moves one second per second, up to 10, and moves before the press is judged. So 0.49
  // + 1/60 = 0.507 passes the 0.5 threshold, and the frame that stops slow motion still drains
  // 0.1. The starting frame recharges and does not drain.
  for (const Case& c : {
           Case{0.4f, false, true, 1.0f / 60, false, 0.4f + 1.0f / 60},  // below 0.5 s: dropped
           Case{0.49f, false, true, 1.0f / 60, true, 0.49f + 1.0f / 60},
           Case{5.0f, true, true, 0.1f, false, 4.9f},   // a second press stops it
           Case{5.0f, true, false, 0.2f, true, 4.8f},   // a hitch drains it whole
           Case{0.1f, true, false, 0.2f, false, 0.0f},  // runs dry
           Case{9.99f, false, false, 0.2f, false, 10.0f},
       }) {
    auto g = valley();
    g->run_active = true;
    g->world.jet_option = 0;
    g->slowmo_meter = c.meter;
    g->slowmo_active = c.active;
    LiveControls in;
    in.slowmo_pressed = c.press;
    // Called directly, so the 0.2 s steps reach the meter without the frame clamp of update().
    const TickInput t = live_input(*g, in, c.dt, 640, 360);
    EXPECT_EQ(g->slowmo_active, c.want_active) << c.meter;
    EXPECT_EQ(t.slowmo, c.want_active ? 1 : 0) << c.meter;
    EXPECT_NEAR(g->slowmo_meter, c.want_meter, 1e-5) << c.meter;
  }
}

TEST(LiveInput, NeutralWithoutARunAndLatchesReachTickZero) {
  auto g = valley();
  LiveControls c;
  c.move_x = 1.0f;
  c.fire = true;
  c.kick_pressed = true;
  c.salvo_pressed = true;
  TickInput t = live_input(*g, c, 1.0 / 60, 640, 360);
  EXPECT_EQ(t.move_x, 0.0f);
  EXPECT_EQ(t.fire, 0);
  EXPECT_EQ(t.target_mode, kNoTarget);
  // The same controls now pass through; only the missing run had held them back.
  g->run_active = true;
  t = live_input(*g, c, 1.0 / 60, 640, 360);
  EXPECT_EQ(t.move_x, 1.0f);
  EXPECT_EQ(t.kick, 1);
  EXPECT_EQ(t.salvo, 1);
  EXPECT_TRUE(g->kick_latch);
  // The latch holds a press between frames until a tick took it.
  t = live_input(*g, {}, 1.0 / 60, 640, 360);
  EXPECT_EQ(t.kick, 1);
  EXPECT_EQ(t.salvo, 1);
  // 0.05 s is enough to force a tick (0.041 s scaled). A single 1/60 s frame scales to about
  // 0.0137 s, less than one tick, and could leave the latches set.
  update(*g, 0.05, 640, 360, {});
  EXPECT_FALSE(g->kick_latch);
  EXPECT_FALSE(g->salvo_latch);
}

TEST(CameraView, DroneViewLinesUpWithTheScreenRule) {
  auto g = valley();
  for (int i = 0; i < 30; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  const CameraView v = update_camera_view(*g);
  EXPECT_EQ(v.film, 0.0f);
  EXPECT_EQ(v.pos, g->drone.eye);
  // This projection entry is the cotangent of half the vertical field of view.
  EXPECT_NEAR(v.proj[1][1], 1.0f / std::tan(view::kDeg36 / 2), 1e-4);
  // The view's forward point lands mid-screen.
  const Vec3 ahead = v.pos + (v.rot * Vec3{0.0f, 0.0f, -1.0f}) * 30.0f;
  const auto px = world_to_screen(*g, ahead, 640, 360);
  ASSERT_TRUE(px.has_value());
  EXPECT_NEAR(px->x, 320.0f, 0.5f);
  EXPECT_NEAR(px->y, 180.0f, 0.5f);
  // A point behind the eye has no screen position; dividing by its depth would otherwise mirror it
  // into the picture.
  EXPECT_FALSE(world_to_screen(*g, v.pos - (v.rot * Vec3{0.0f, 0.0f, -1.0f}) * 5.0f, 640, 360).has_value());
  // The subject sits 4.5 m over the player.
  EXPECT_NEAR(v.subject.y, g->world.player().pos.y + 4.5f, 0.5f);
}

TEST(CameraView, SubjectSnapsOnAJumpAndFollowsTheFocusWhenDead) {
  auto g = valley();
  update(*g, 1.0 / 60.0, 640, 360, {});
  // Halfway between ticks, blending would put the subject 3 m behind the player. A 6 m step counts
  // as a jump, so the current position is used unblended.
  g->prev_player_pos = g->world.player().pos - Vec3{6.0f, 0.0f, 0.0f};
  g->tick_alpha = 0.5f;
  const Vec3 want = g->world.player().pos + Vec3{0.0f, 4.5f, 0.0f};
  EXPECT_EQ(update_camera_view(*g).subject, want);
  g->world.player().alive = false;
  EXPECT_EQ(update_camera_view(*g).subject, g->drone.focus);
}

TEST(MatchDraw, InstancesBlendBetweenTicks) {
  auto g = valley();
  // Ten frames make about 8.2 scaled ticks, so there is a previous tick to blend from. No run has
  // been started, and there must still be something to draw.
  for (int i = 0; i < 10; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  std::vector<DrawInstance> now;
  draw_instances(*g, now);
  EXPECT_FALSE(now.empty());
}

}  // namespace
}  // namespace kor::game
