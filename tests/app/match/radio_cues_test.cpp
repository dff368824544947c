// The co-pilot's cues through the match frame: world events and states in, radio lines out.
#include <gtest/gtest.h>

#include "app/match/game.h"
#include "app/lang/lang.h"
#include "app/shell/support.h"
#include "sim/common/math.h"

namespace kor::game {
namespace {

// Uses EXPECT because ASSERT macros return without a value and so cannot be used in a function
// that returns one. If the map fails to build, the failure is recorded, but the next line still
// dereferences the missing game.
std::unique_ptr<Game> running_valley() {
  app::test::fresh_data_base();
  auto g = make_game(Map::Valley);
  EXPECT_TRUE(g.has_value()) << g.error().message;
  start(**g);
  (*g)->radio.clear();  // the map's introduction
  // The move is needed: the dereferenced result is an lvalue, and a unique_ptr cannot be copied.
  return std::move(*g);
}

// Looks at the line being spoken first, then at those waiting, and gives null when neither has the
// cue. The pointer leads into the game's own radio, so read it before the next frame or clear
// changes the queue.
const comms::QueuedLine* line_of(const Game& g, std::string_view cue) {
  if (g.radio.current && g.radio.current->cue == cue) return &*g.radio.current;
  for (const comms::PendingLine& p : g.radio.pending)
    if (p.line.cue == cue) return &p.line;
  return nullptr;
}

void frame(Game& g, const LiveControls& c = {}) { update(g, 1.0 / 60.0, 640, 360, c); }

// A point `d` m from the player at clock hour `hour`.
Vec3 at_hour(const Mech& p, float hour, float d) {
  // With heading 0, hour 3 gives a = -π/2 and so an offset of (-d, 0, 0), the player's right; hour
  // 12 is a full turn back to +z, straight ahead.
  const float a = p.heading - hour * (kPi / 6.0f);  // clockwise seen from above, +x on the left
  return p.pos + Vec3{d * math::sin(a), 0.0f, d * math::cos(a)};
}

TEST(RadioCues, AWaveStartWarnsOfItsKindsFromWhereItComes) {
  struct Case {
    float hour;
    std::uint8_t kinds;
    const char* cue;
    const char* english;
  };
  // The kinds are a bit mask: bit 2 picks the artillery line, bit 5 the tether line, and an empty
  // mask falls back to the general wave cue.
  for (const Case& k : {Case{6.0f, 1u << 2, "artillery", "Artillery, your six. They shell from afar."},
                        Case{3.0f, 1u << 5, "tether", "Tethers, right. Their wires hold your legs; a dash snaps them."},
                        Case{9.0f, 0, "wave", nullptr}}) {
    auto g = running_valley();
    const Mech& p = g->world.player();
    // An offset from the player, not a place on the map; at length 1 it carries only the
    // direction.
    const Vec3 to = at_hour(p, k.hour, 1.0f) - p.pos;
    g->world.events.push_back(WorldEvent::notice(notice::kWaveArrived)
                                  .put_u8(5, k.kinds)
                                  .put_u32(8, 2)
                                  .put_u32(12, 5)
                                  .put_f32(16, to.x)
                                  .put_f32(20, to.z));
    frame(*g);
    const comms::QueuedLine* l = line_of(*g, k.cue);
    ASSERT_NE(l, nullptr) << k.cue;
    if (k.english != nullptr) {
      EXPECT_EQ(l->english, k.english);
    } else {
      // Only the side at the end is checked here, so the wording before it is left open.
      EXPECT_TRUE(l->english.ends_with(", left.")) << l->english;
    }
  }
}

// The world's own wave start: the valley's first wave brings brawlers, named from the side
// the wave stands on.
TEST(RadioCues, TheFirstWaveOfARunIsAnnouncedWithItsSide) {
  app::test::fresh_data_base();
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value());
  Game& g = **made;
  g.seed = 5;
  start(g);
  // At most 400 updates of 0.05 s, 20 s in all; the assertion after the loop tells a reached wave
  // from a loop that ran out.
  for (int i = 0; i < 400 && g.world.run_phase != RunPhase::Wave; ++i) update(g, 0.05, 640, 360, {});
  ASSERT_EQ(g.world.run_phase, RunPhase::Wave);
  const comms::QueuedLine* l = line_of(g, "brawler");
  ASSERT_NE(l, nullptr);
  // The expected side is worked out from the bearing the world chose, so the test does not depend
  // on where the wave stands.
  const std::uint8_t hour = direction_clock(g.world.player(), g.world.wave_bearing[0], g.world.wave_bearing[1]);
  const std::string side(lang::clock_side_words(lang::ClockSide{hour}));
  EXPECT_EQ(l->english, "Brawlers, " + side + ". When one crouches, dash aside.");
}

TEST(RadioCues, MapHazardsNameTheirSide) {
  auto g = running_valley();
  Mech& p = g->world.player();
  p.heading = 0.0f;
  const Vec3 wreck = at_hour(p, 12.0f, 30.0f);
  g->world.events.push_back(WorldEvent::notice(notice::kCacheApproached).put_point(8, wreck.x, wreck.y, wreck.z));
  frame(*g);
  const comms::QueuedLine* l = line_of(*g, "buried");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->english, "A buried wreck, ahead. Shoot the sand off it.");

  // A pass index past the last reads as the last pass, (140, 124).
  auto h = running_valley();
  Mech& q = h->world.player();
  q.heading = 0.0f;
  // From (140, 100) with heading 0, the pass at (140, 124) lies 24 m along +z, hence "ahead".
  q.pos.x = 140.0f;
  q.pos.z = 100.0f;
  h->world.events.push_back(WorldEvent::notice(notice::kVolcanoFirst + 2).put_u8(5, 7));
  frame(*h);
  l = line_of(*h, "pass");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->english, "Lava's closing a pass, ahead.");
}

TEST(RadioCues, StateCuesRunOnlyForALivingPlayerInAWave) {
  auto g = running_valley();
  Mech& p = g->world.player();
  p.hull = 0.2f * p.hull_max;
  frame(*g);
  EXPECT_NE(line_of(*g, "hull"), nullptr);
  EXPECT_TRUE(g->cues.critical_said);

  // Dead, or the run over: nothing runs and nothing is remembered.
  for (const bool dead : {true, false}) {
    // A new game each time, so no cue flag set by an earlier case can carry over.
    auto h = running_valley();
    Mech& q = h->world.player();
    if (dead) {
      q.alive = false;
    } else {
      h->world.run_phase = RunPhase::Lost;
    }
    q.hull = 0.2f * q.hull_max;
    q.heat = 0.9f;
    frame(*h);
    EXPECT_EQ(line_of(*h, "hull"), nullptr);
    EXPECT_EQ(line_of(*h, "heat"), nullptr);
    // The flag must stay unset as well as the line unsaid.
    EXPECT_FALSE(h->cues.critical_said);
    EXPECT_FALSE(h->cues.heat_said);
  }
}

TEST(RadioCues, TheKickHintNamesTheControlInUseAndStopsOnceHeardTwice) {
  struct Case {
    bool pad, touch;
    const char* english;
  };
  // The last case sets both flags, and the pad's prompt wins over the touch one.
  for (const Case& k : {Case{false, false, "Close enough to kick. Press Q."},
                        Case{false, true, "Close enough to kick. Tap Kick."},
                        Case{true, true, "Close enough to kick. Press \uE103."}}) {
    auto g = running_valley();
    World& w = g->world;
    // Leaves the enemy spawned 4 m ahead as the one the hint can be about.
    w.clear_enemies();
    const Vec3 in_front = at_hour(w.player(), 12.0f, 4.0f);
    w.spawn_enemy(BotKind::Standard, in_front.x, in_front.z);
    LiveControls c;
    c.pad_prompts = k.pad;
    c.touch_layout = k.touch;
    frame(*g, c);
    const comms::QueuedLine* l = line_of(*g, "kick");
    ASSERT_NE(l, nullptr) << k.english;
    EXPECT_EQ(l->english, k.english);

    // Without this the line queued by the first frame would still be found below.
    g->radio.clear();
    g->radio.heard.counts["kick"] = 2;
    frame(*g, c);
    EXPECT_EQ(line_of(*g, "kick"), nullptr);
  }
}

}  // namespace
}  // namespace kor::game
