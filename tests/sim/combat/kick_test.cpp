// Kick targeting, knock-downs and the kick strike, the player's mortar shell on a
// locked target, and the lance's beam and blast.
#include "sim/combat/kick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/fixtures/recorded_run.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace {

using test::count_kind;

// The valley in a wave run without bots; the player faces -z.
World arena() {
  // Clearing the enemies leaves the test in charge of which bots exist. player_control must be on,
  // because the targeting test expects no target at all when it is 0.
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  return w;
}

// A bot `distance` m from the player, `angle` rad off the player's facing; its index.
std::size_t place(World& w, BotKind kind, float distance, float angle = 0.0f) {
  const Mech& p = w.player();
  // Angles run from +z towards +x: an angle of 0 and a distance of 5 put the bot at z + 5 with x
  // unchanged. The later atan2(x, z) calls follow the same convention.
  const float a = p.heading + angle;
  const std::int32_t id = w.spawn_enemy(kind, p.pos.x + distance * math::sin(a), p.pos.z + distance * math::cos(a));
  w.wave_ids.push_back(id);
  // Relies on spawn_enemy appending to the list. The returned index, unlike the id, is what the
  // kick functions and w.mechs[] take.
  return w.mechs.size() - 1;
}

std::size_t count_events(const World& w, std::uint8_t kind, std::uint8_t code) {
  return static_cast<std::size_t>(std::count_if(w.events.begin(), w.events.end(), [&](const WorldEvent& e) {
    return e.kind() == kind && e.code() == code;
  }));
}

TEST(KickTarget, OnlyAnEnemyStandingInFrontWithinReach) {
  struct Case {
    std::string name;
    BotKind kind;
    float distance, angle, rise;
    bool found;
  };
  // The angles are radians, 1.1868 being 68 degrees and 1.2217 being 70, so the edge of the cone
  // is pinned between them. The reach is pinned in the same way between 7.05 and 7.15 m. Each
  // failing row breaks one condition only.
  const Case cases[] = {
      {"ahead", BotKind::Standard, 5.0f, 0.0f, 0.0f, true},
      {"68 degrees off", BotKind::Standard, 5.0f, 1.1868f, 0.0f, true},
      {"70 degrees off", BotKind::Standard, 5.0f, 1.2217f, 0.0f, false},
      {"at the reach", BotKind::Standard, 7.05f, 0.0f, 0.0f, true},
      {"past the reach", BotKind::Standard, 7.15f, 0.0f, 0.0f, false},
      {"on a ledge 4.3 m up", BotKind::Standard, 5.0f, 0.0f, 4.3f, false},
      {"a spotter", BotKind::Spotter, 4.0f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    World w = arena();
    const std::size_t i = place(w, c.kind, c.distance, c.angle);
    // The height is set from the player's own, so the slope of the valley can't add to the rise
    // under test.
    w.mechs[i].pos.y = w.player().pos.y + c.rise;
    const std::optional<kick::Target> t = kick::player_target(w);
    EXPECT_EQ(t.has_value(), c.found) << c.name;
    if (t && c.found) {
      EXPECT_EQ(t->index, i) << c.name;
    }
  }
  World w = arena();
  // One world serves the remaining refusals. Each state is put back before the next is set, so
  // that only one reason at a time can refuse a bot that stands well within reach and straight
  // ahead.
  const std::size_t i = place(w, BotKind::Standard, 4.0f);
  w.mechs[i].side = 0;
  EXPECT_FALSE(kick::player_target(w)) << "a mech of the player's side";
  w.mechs[i].side = 1;
  w.mechs[i].fall = MechFall::Falling;
  EXPECT_FALSE(kick::player_target(w)) << "a fallen mech";
  w.mechs[i].fall = MechFall::Standing;
  w.player_control = 0;
  EXPECT_FALSE(kick::player_target(w)) << "a backdrop world";
}

TEST(KickTarget, TheLowerIndexWinsATie) {
  World w = arena();
  const std::size_t a = place(w, BotKind::Standard, 5.0f, 0.3f);
  place(w, BotKind::Standard, 5.0f, -0.3f);
  // Two placements by sine and cosine could differ in the last bit, and then nothing would be
  // tied. The second bot therefore copies the first one's position and mirrors its x about the
  // player: with the player at x = 0, 1.5 becomes -1.5. As the player looks along z, distance and
  // angle match.
  w.mechs[a + 1].pos = w.mechs[a].pos;
  w.mechs[a + 1].pos.x = 2.0f * w.player().pos.x - w.mechs[a].pos.x;
  const std::optional<kick::Target> t = kick::player_target(w);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index, a);
}

TEST(KnockDown, StrengthAndStateDecide) {
  // apply_strong takes any strength as at least 6.5: only the mech's state refuses it.
  struct Case {
    std::string name;
    BotKind kind;
    float strength;
    // Runs on the placed bot just before the push, to put it into the state the row is about.
    std::function<void(Mech&)> prepare;
    bool falls, falls_strong;
  };
  const auto none = [](Mech&) {};
  // 6.5 and 6.499 fix the threshold as inclusive. NaN compares false with everything, so a test
  // written as strength < 6.5 would let it through; the row holds apply to refusing it while
  // apply_strong still fells the mech. The last four rows are refused by both functions, whatever
  // the strength.
  const Case cases[] = {
      {"6.5 knocks down", BotKind::Standard, 6.5f, none, true, true},
      {"6.499 does not", BotKind::Standard, 6.499f, none, false, true},
      {"a tap", BotKind::Standard, 0.1f, none, false, true},
      {"no strength at all", BotKind::Standard, std::numeric_limits<float>::quiet_NaN(), none, false, true},
      {"a tether", BotKind::Tether, 12.0f, none, false, false},
      {"a spotter", BotKind::Spotter, 1.0f, none, false, false},
      {"stompers legs", BotKind::Standard, 12.0f, [](Mech& m) { m.legs = Legs::Stompers; }, false, false},
      {"just got up", BotKind::Standard, 12.0f, [](Mech& m) { m.knock_guard = 3.0f; }, false, false},
  };
  for (const Case& c : cases)
    for (const bool strong : {false, true}) {
      // Each row runs through both functions, each time in a fresh world, because a first fall
      // would change the state that the second push meets.
      const std::string name = c.name + (strong ? ", strong" : "");
      const bool falls = strong ? c.falls_strong : c.falls;
      World w = arena();
      const std::size_t i = place(w, c.kind, 5.0f);
      c.prepare(w.mechs[i]);
      // Counted after the bot is placed, so that events from spawning it are left out of the
      // difference below.
      const std::size_t events = w.events.size();
      const Vec3 push{0.0f, 0.0f, -1.0f};
      EXPECT_EQ(strong ? kick::apply_strong(w, i, push, c.strength) : kick::apply(w, i, push, c.strength), falls)
          << name;
      EXPECT_EQ(w.falls.size(), falls ? 1u : 0u) << name;
      // Slot 1 counts the falls of bots and slot 0 those of the player. A refused push must leave
      // no trace in the falls, the counter, the events or the mech's state.
      EXPECT_EQ(w.knockdowns[1], falls ? 1u : 0u) << name;
      EXPECT_EQ(w.events.size() - events, falls ? 1u : 0u) << name;
      EXPECT_EQ(w.mechs[i].fall, falls ? MechFall::Falling : MechFall::Standing) << name;
    }
  World w = arena();
  // Index 0 is the player. A strength of 9 is above the 6.5 threshold, so plain apply is enough.
  ASSERT_TRUE(kick::apply(w, 0, Vec3{1.0f, 0.0f, 0.0f}, 9.0f));
  EXPECT_EQ(w.knockdowns[0], 1u);
  // The player's fall ends with two events, the highlight and then the notice, where a bot's fall
  // gave one. The size check has to stop the test here, since size() - 2 would wrap around on a
  // shorter list.
  ASSERT_GE(w.events.size(), 2u);
  EXPECT_EQ(w.events[w.events.size() - 2].code(), highlight::kKnockedDown);
  EXPECT_EQ(w.events[w.events.size() - 2].u8_at(6), 1);
  EXPECT_EQ(w.events.back().kind(), event_kind::kNotice);
  EXPECT_EQ(w.events.back().code(), notice::kPlayerKicked);
}

TEST(KickReady, EveryGateOfThePlayer) {
  struct Case {
    std::string name;
    std::function<void(Mech&)> prepare;
    bool ready;
  };
  // Each failing row spoils a single gate of a mech that is otherwise ready. The timers block at
  // 0.01 and the cooldown no longer does at exactly 0. Parts 2 and 3 are the legs, and losing
  // either one is enough to refuse the kick.
  const Case cases[] = {
      {"standing idle", [](Mech&) {}, true},
      {"cooldown just run out", [](Mech& m) { m.kick_cooldown = 0.0f; }, true},
      {"mid-kick", [](Mech& m) { m.kick_phase = 1; }, false},
      {"cooling down", [](Mech& m) { m.kick_cooldown = 0.01f; }, false},
      {"dash burning", [](Mech& m) { m.dodge_burn = 0.01f; }, false},
      {"stunned", [](Mech& m) { m.stun_timer = 0.01f; }, false},
      {"left leg gone", [](Mech& m) { m.part_health[2] = 0.0f; }, false},
      {"right leg gone", [](Mech& m) { m.part_health[3] = 0.0f; }, false},
      {"falling", [](Mech& m) { m.fall = MechFall::Falling; }, false},
      {"rising", [](Mech& m) { m.fall = MechFall::Rising; }, false},
      {"dead", [](Mech& m) { m.alive = false; }, false},
  };
  for (const Case& c : cases) {
    World w = arena();
    c.prepare(w.player());
    EXPECT_EQ(kick::player_ready(w), c.ready) << c.name;
  }
}

// Builds the strike by hand and so skips player_target and player_ready. This lets the tests below
// kick at targets that lie beyond the targeting reach.
action::Kick kick_at(const World& w, std::size_t target) {
  const Mech& p = w.player();
  const Mech& t = w.mechs[target];
  // The direction is flattened to the ground plane. The +z fallback covers a target standing
  // exactly on the player, where there is no direction to normalize.
  const Vec3 dir = normalize_or(Vec3{t.pos.x - p.pos.x, 0.0f, t.pos.z - p.pos.z}, Vec3{0.0f, 0.0f, 1.0f});
  // The foot lands 0.8 m short of the target's position and 0.5 m above it. For a bot 3 m away
  // that is 2.2 m from the player.
  return action::Kick{p.id, t.id, t.pos - dir * 0.8f + Vec3{0.0f, 0.5f, 0.0f}, dir};
}

TEST(KickStrike, AStandingBotInReachIsHitShovedAndKnockedDown) {
  World w = arena();
  const std::size_t i = place(w, BotKind::Standard, 3.0f);
  kick::update(w, kick_at(w, i));
  const Mech& bot = w.mechs[i];
  // More than 47 points must go from a full hull, which also shows why a bot left with 20 dies
  // from the same kick further down.
  EXPECT_LT(bot.hull, bot.hull_max - 47.0f);
  EXPECT_EQ(bot.fall, MechFall::Falling);
  EXPECT_EQ(w.falls.size(), 1u);
  EXPECT_EQ(w.knockdowns[1], 1u);
  EXPECT_EQ(count_events(w, event_kind::kHighlight, highlight::kKick), 1u);
  EXPECT_EQ(count_events(w, event_kind::kHighlight, highlight::kKnockedDown), 1u);
  EXPECT_EQ(count_kind(w, 17), 1u);
  EXPECT_LE(w.time_scale, 0.04);
  EXPECT_LE(w.slowmo_request, 0.45);

  // The fall plays: the figure's bodies drive the bot's pose tick by tick.
  const Vec3 root = bot.bones[0].pos;
  TickInput idle;
  // 45 ticks are 0.75 s at 60 ticks a second. The bot must still be down by then, and its root
  // bone must have moved more than 0.2 m, which a fall that is flagged but not played would fail.
  for (int t = 0; t < 45; ++t) w.step(idle, 0.0f);
  EXPECT_NE(w.mechs[i].fall, MechFall::Standing);
  EXPECT_GT(length(w.mechs[i].bones[0].pos - root), 0.2f);
}

TEST(KickStrike, WhatTheStrikeDoesByTarget) {
  struct Case {
    std::string name;
    BotKind kind;
    float distance;
    float hull;  // 0 keeps the bot's own
    bool reaches, falls, dies;
    double time_scale, slowmo;
  };
  // The strike reaches about 1.5 m further than the targeting does, so a bot at 8.55 m is still
  // hit and one at 8.7 m is not. A miss still slows the game to 0.82 but leaves slowmo_request at
  // 1 and adds no event. A heavy is hurt without falling, and a destroyed bot counts as dead, not
  // as falling.
  const Case cases[] = {
      {"1.5 m past the reach", BotKind::Standard, 8.55f, 0.0f, true, true, false, 0.04, 0.45},
      {"1.6 m past the reach", BotKind::Standard, 8.7f, 0.0f, false, false, false, 0.82, 1.0},
      {"a heavy holds its feet", BotKind::Heavy, 3.5f, 0.0f, true, false, false, 0.3, 0.75},
      // The death blast dips the game speed below the kick's 0.3.
      {"a destroying kick", BotKind::Standard, 3.0f, 20.0f, true, false, true, 0.02, 0.28},
  };
  for (const Case& c : cases) {
    World w = arena();
    const std::size_t i = place(w, c.kind, c.distance);
    if (c.hull > 0.0f) w.mechs[i].hull = c.hull;
    // Read after the override above, so the comparison measures the kick and not the change to the
    // hull.
    const float hull = w.mechs[i].hull;
    const std::size_t events = w.events.size();
    kick::update(w, kick_at(w, i));
    EXPECT_EQ(w.mechs[i].hull < hull, c.reaches) << c.name;
    EXPECT_EQ(w.events.size() > events, c.reaches) << c.name;
    EXPECT_EQ(w.mechs[i].fall == MechFall::Falling, c.falls) << c.name;
    EXPECT_EQ(!w.mechs[i].alive, c.dies) << c.name;
    EXPECT_NEAR(w.time_scale, c.time_scale, 1e-7) << c.name;
    EXPECT_NEAR(w.slowmo_request, c.slowmo, 1e-7) << c.name;
  }
}

TEST(KickStrike, AKickOnATetherCrushesTheKnotUnderTheFoot) {
  World w = arena();
  const std::size_t a = place(w, BotKind::Tether, 2.5f);
  const std::size_t b = place(w, BotKind::Tether, 2.5f);
  // All three stand 2.5 m from the player, and the foot comes down at 1.7 m. This one, 0.9 rad to
  // the side, is about 1.96 m from the foot along the ground, just outside the 1.8 m crush radius.
  // The second tether, moved 0.6 m aside, is about 1.1 m from it.
  const std::size_t far = place(w, BotKind::Tether, 2.5f, 0.9f);
  w.mechs[b].pos = w.mechs[a].pos + Vec3{0.6f, 0.0f, 0.0f};
  kick::update(w, kick_at(w, a));
  EXPECT_FALSE(w.mechs[a].alive);
  EXPECT_FALSE(w.mechs[b].alive) << "within 1.8 m of the foot";
  EXPECT_TRUE(w.mechs[far].alive);
}

// A kick that finishes a brawler is a kick kill: the reel's clip is a Kick highlight, not a
// plain kill.
TEST(KickStrike, AKickKillIsTheReelsKickHighlight) {
  World w = arena();
  const std::size_t i = place(w, BotKind::Brawler, 4.0f);
  // Weakened so that a kick can finish it. The reel would otherwise have no kill to show.
  w.mechs[i].hull = 30.0f;
  // The reel names the victim by id, not by its index in the list.
  const std::int32_t id = w.mechs[i].id;
  Recorder r;
  // Up to 7 s of play through the whole tick, not a direct call to the strike, because the clip is
  // built from what the recorder saw.
  for (int t = 0; t < 420; ++t) {
    TickInput in;
    in.cam_target = w.player().pos;
    in.cam_pos = w.player().pos + Vec3{0.0f, 14.0f, 20.0f};
    // The kick is held down from tick 10 for as long as the brawler lives, so the test needs no
    // exact moment at which the kick becomes possible.
    in.kick = w.mechs[i].alive && t >= 10 ? 1 : 0;
    test::recorded_tick(r, w, in);
  }
  ASSERT_FALSE(w.mechs[i].alive) << "the kick lands";
  r.drain_events();
  const std::vector<HighlightClip> reel = replay::sorted_events(r);
  // Finds the clip by its victim, so other clips in the reel and their order don't matter. The id
  // is cast because the moment stores its value unsigned.
  const auto clip = std::find_if(reel.begin(), reel.end(), [&](const HighlightClip& c) {
    return std::any_of(c.moments.begin(), c.moments.end(),
                       [&](const HighlightMoment& m) { return m.killed == 1 && m.value == static_cast<std::uint32_t>(id); });
  });
  ASSERT_NE(clip, reel.end()) << "the kill is in the reel";
  EXPECT_EQ(clip->kind, HighlightKind::Kick);
  EXPECT_EQ(clip->kills, 1);
  for (const HighlightMoment& m : clip->moments)
    if (m.killed == 1) {
      EXPECT_EQ(m.kind, HighlightKind::Kick);
      // The two weights add up, so the moment must score at least 23. A plain kill's weight of 11
      // would fall short.
      EXPECT_GE(m.weight, 11.0f + 12.0f) << "a brawler's weight and the kick's";
    }
}

TEST(MortarShell, LandsOnTheLockedTargetAndHurtsIt) {
  World w = arena();
  const std::size_t i = place(w, BotKind::Heavy, 60.0f);
  w.player().gun = Gun::Mortar;
  w.mortar_lock = 1;
  // The lock needs both the flag and the id of the locked mech.
  w.mortar_lock_id = w.mechs[i].id;
  const Vec3 muzzle = w.player().mortar_point();
  // Saved before firing, because the shell's id is derived from the counter as it stood then.
  const std::uint32_t next = w.next_id;
  // The same update that resolves kicks also takes the shell action and launches the lob.
  kick::update(w, action::Shell{muzzle, w.mechs[i].pos, w.player().id});
  ASSERT_EQ(w.lobs.size(), 1u);
  // A copy, because the lob leaves the list when it bursts.
  const Lob shell = w.lobs[0];
  // The id is the counter plus one, times 131, with the top bit set. A counter of 10 gives 11 *
  // 131 = 1441, and with the bit 2147485089.
  EXPECT_EQ(shell.id, ((next + 1) * 131u) | 0x80000000u);
  EXPECT_EQ(shell.from_player, 1);
  EXPECT_LT(std::hypot(shell.landing.x - w.mechs[i].pos.x, shell.landing.z - w.mechs[i].pos.z), 2.0f);
  EXPECT_EQ(w.shots_fired, 1u);
  const float hull = w.mechs[i].hull;
  TickInput idle;
  // Ends as soon as the shell bursts. The limit of 600 ticks, or 10 s, only keeps a shell that
  // never lands from hanging the test.
  for (int t = 0; t < 600 && !w.lobs.empty(); ++t) w.step(idle, 0.0f);
  EXPECT_TRUE(w.lobs.empty());
  EXPECT_LT(w.mechs[i].hull, hull);
  EXPECT_EQ(w.shot_hit_counts[0], 1u);
}

// Counts one kind of event, with any code, from index `from` onwards. Callers pass the list's size
// before the action, so the list must not have been cleared in between or the start would lie past
// its end.
std::size_t count_events_of(const std::vector<WorldEvent>& list, std::size_t from, std::uint8_t kind) {
  return static_cast<std::size_t>(
      std::count_if(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(), [&](const WorldEvent& e) { return e.kind() == kind; }));
}

TEST(Lance, AMissDrawsItsBeamByDetail) {
  struct Case {
    std::uint8_t detail;
    std::size_t segments;
  };
  // Each beam adds its segments plus half as many again, rounded up: 220 + 110 = 330 particles at
  // detail 4, and 107 + 54 = 161 at detail 0.
  for (const Case c : {Case{4, 220}, Case{0, 107}}) {
    World w = arena();
    w.detail = c.detail;
    const Vec3 m = w.player().pos + Vec3{0.0f, 8.0f, 0.0f};
    const std::size_t glows = w.fx.glow.particles.size();
    // Fired straight up from 8 m above the player, so that the beam meets nothing and no impact
    // effects add to the particle count.
    lance::fire(w, action::Lance{0, m, Vec3{0.0f, 1.0f, 0.0f}, w.player().id, 80.0f});
    // The braces turn the detail into an int, as a uint8_t would be printed as a character.
    EXPECT_EQ(w.fx.glow.particles.size() - glows, c.segments + (c.segments + 1) / 2) << int{c.detail};
  }
}

TEST(Lance, AFullShotOnTheGroundBlastsATapDoesNot) {
  struct Case {
    float strength;
    bool blast;
  };
  for (const Case c : {Case{80.0f, true}, Case{9.0f, false}}) {
    World w = arena();
    const Vec3 p = w.player().pos;
    // The muzzle is 6 m up and 6 m ahead of the player, and the aim is the ground 12 m ahead, so
    // the beam comes down at about 45 degrees on open terrain.
    const Vec3 m = p + Vec3{0.0f, 6.0f, -6.0f};
    const Vec3 ground{p.x, w.terrain.height(p.x, p.z - 12.0f), p.z - 12.0f};
    const Vec3 u = normalize_or(ground - m, Vec3{0.0f, -1.0f, 0.0f});
    const float before = w.terrain.height(ground.x, ground.z);
    const std::size_t events = w.events.size();
    lance::fire(w, action::Lance{static_cast<std::uint8_t>(c.strength >= 80.0f ? 1 : 0), m, u, w.player().id,
                                 c.strength});
    EXPECT_EQ(count_events_of(w.events, events, event_kind::kBlast), c.blast ? 1u : 0u) << c.strength;
    // Kind 45 comes once with either shot on the ground, and the mech test below expects none.
    // Together with the crater it shows that the weak shot did land and merely lacks the blast.
    EXPECT_EQ(count_events_of(w.events, events, 45), 1u) << c.strength;
    EXPECT_LT(w.terrain.height(ground.x, ground.z), before) << "a crater at " << c.strength;
    if (c.blast) {
      const auto b = std::find_if(w.events.begin() + static_cast<std::ptrdiff_t>(events), w.events.end(),
                                  [](const WorldEvent& e) { return e.kind() == event_kind::kBlast; });
      EXPECT_FLOAT_EQ(b->f32_at(16), 0.6875f) << "a flagged full shot";
    }
  }
}

TEST(Lance, AMechHitTakesTheDamageAndNoSurfaceEffects) {
  World w = arena();
  const std::size_t i = place(w, BotKind::Heavy, 20.0f);
  const Vec3 m = w.player().body_point();
  // Aimed from body to body, so that the heavy stops the beam before it can reach the ground
  // behind.
  const Vec3 u = normalize_or(w.mechs[i].body_point() - m, Vec3{0.0f, 0.0f, -1.0f});
  const float hull = w.mechs[i].hull;
  const std::size_t events = w.events.size();
  lance::fire(w, action::Lance{1, m, u, w.player().id, 80.0f});
  EXPECT_LT(w.mechs[i].hull, hull);
  EXPECT_EQ(count_events_of(w.events, events, event_kind::kBlast), 0u);
  EXPECT_EQ(count_events_of(w.events, events, 45), 0u);
  EXPECT_EQ(w.shot_hit_counts[0], 1u);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// The player aims the lance at `target`, charges it for `charge` ticks and lets go.
void lance_at(World& w, Vec3 target, int charge) {
  TickInput in;
  in.aim = target;
  in.cam_target = w.player().pos;
  // One second of aiming before the trigger is touched gives the gun time to come round to the
  // target.
  for (int t = 0; t < 60; ++t) w.step(in, 0.0f);
  in.fire = 1;
  for (int t = 0; t < charge; ++t) w.step(in, 0.0f);
  // Letting go is what fires. With a charge of 24, the trigger is down for ticks 60 to 83 and the
  // shot leaves on tick 84; the other two steps let its effects play out.
  in.fire = 0;
  for (int t = 0; t < 3; ++t) w.step(in, 0.0f);
}

World lancer(Map map) {
  World w = built(map);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  w.player().gun = Gun::Lance;
  return w;
}

// A lance shot through the tick on a heavy that faces the player: a full one goes through
// the front shield with its whole strength, a part-charged one glances off it.
TEST(Lance, AFullShotPiercesAHeavysFrontShield) {
  struct Case {
    int charge;  // ticks
    bool pierces;
  };
  for (const Case c : {Case{70, true}, Case{40, false}}) {
    World w = lancer(Map::Valley);
    const std::size_t i = place(w, BotKind::Heavy, 22.0f);
    // Damage is shared between the hull and the parts, so only the sum of all five shows what the
    // shot took.
    const auto total = [&] {
      const Mech& h = w.mechs[i];
      return h.hull + h.part_health[0] + h.part_health[1] + h.part_health[2] + h.part_health[3];
    };
    TickInput in;
    in.cam_target = w.player().pos;
    float before = 0.0f;
    std::size_t deflections = 0, events = 0;
    // The same timing as in lance_at, written out because the heavy has to be turned and aimed at
    // anew on each tick.
    for (int t = 0; t < 60 + c.charge + 3; ++t) {
      Mech& h = w.mechs[i];
      const Vec3 to = w.player().pos - h.pos;
      // Body and legs are turned to the player before each step. Without this the bot's own
      // movement could take the shield out of the beam's way.
      h.heading = h.legs_yaw = math::atan2(to.x, to.z);
      in.aim = h.body_point();
      in.fire = t >= 60 && t < 60 + c.charge ? 1 : 0;
      // The snapshot is taken just before the step that releases the shot, so nothing that
      // happened during the charge is counted.
      if (t == 60 + c.charge) {
        before = total();
        events = w.events.size();
      }
      w.step(in, 0.0f);
      if (t == 60 + c.charge) deflections = count_events_of(w.events, events, 27);
    }
    const float taken = before - total();
    if (c.pierces) {
      // 80 * 0.95 = 76, which leaves a little room below the full strength.
      EXPECT_GE(taken, 80.0f * 0.95f) << "the full shot's strength";
      EXPECT_EQ(deflections, 0u);
    } else {
      EXPECT_GT(taken, 0.0f);
      // The bound is 0.3 * 36 = 10.8. A fifth of the shot is 7.2, and the rest of the room is for
      // the hull's share.
      EXPECT_LT(taken, 0.3f * 36.0f) << "a fifth of the shot, and the hull's share of it";
      EXPECT_EQ(deflections, 1u);
    }
  }
}

// A lance shot on a canyon bridge chips the stone and flashes like a shot does.
TEST(Lance, AShotOnARockChipsAndFlashes) {
  World w = lancer(Map::Canyon);
  const auto& b = w.canyon->bridges[0];
  const Platform& top = w.terrain.platforms[b.slab];
  // The player stands 10 m beyond the end of the slab on its long axis: a half length of 20 gives
  // 30 m from the centre. The aim, 0.2 m below the top, then meets the stone and doesn't skim over
  // it.
  const float d = top.half_length + 10.0f;
  w.place_player(top.cx + d * top.cos_heading, top.cz + d * top.sin_heading, 0.0f);
  TickInput in;
  in.aim = {top.cx, top.top - 0.2f, top.cz};
  in.cam_target = w.player().pos;
  for (int t = 0; t < 60; ++t) w.step(in, 0.0f);
  in.fire = 1;
  for (int t = 0; t < 24; ++t) w.step(in, 0.0f);
  in.fire = 0;
  const std::size_t events = w.events.size();
  // Only this release tick is examined for the impact sound, since the events are counted from
  // just before it.
  w.step(in, 0.0f);
  const bool soft = std::any_of(w.events.begin() + static_cast<std::ptrdiff_t>(events), w.events.end(),
                                [](const WorldEvent& e) { return e.kind() == 5 && e.code() == 0; });
  EXPECT_TRUE(soft) << "the stone's impact sound";
  // Chips are told from other billow particles by their exact colour, so a change to that colour
  // must be made here as well.
  const auto chips = std::count_if(w.fx.billow.particles.begin(), w.fx.billow.particles.end(), [](const fx::Particle& p) {
    return p.color == glm::vec3{0.36f, 0.35f, 0.34f};
  });
  EXPECT_EQ(chips, 3) << "stone chips";
}

// A light lance shot (too weak for a blast) through the tick on what it meets: a facade holes,
// a container and a rock bridge take damage.
TEST(Lance, ALightShotMarksWhatItStrikes) {
  {
    World w = lancer(Map::City);
    const City& c = *w.terrain.city;
    // Picks a standing building whose front is over 12 m wide and whose top is above 12 m, not far
    // from the middle of the map. The spot 14 m in front of it must be free of buildings for 6 m
    // around, because the player is placed there.
    const auto box = std::find_if(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) {
      const float cx = 0.5f * (b.min.x + b.max.x);
      return b.building >= 0 && b.standing() && b.max.y > 12.0f && b.max.x - b.min.x > 12.0f &&
             std::fabs(cx) < 200.0f && std::fabs(b.min.z) < 200.0f &&
             !city::building_within(c, cx, b.min.z - 14.0f, 6.0f, -std::numeric_limits<float>::infinity());
    });
    ASSERT_NE(box, c.boxes.end());
    const float cx = 0.5f * (box->min.x + box->max.x);
    w.place_player(cx, box->min.z - 14.0f, 0.0f);
    const std::size_t panels = c.walls.damaged_panels.size();
    lance_at(w, {cx, w.player().pos.y + 4.0f, box->min.z}, 24);
    // Without a blast, the damaged panels can only be put down to the beam itself.
    EXPECT_EQ(count_kind(w, event_kind::kBlast), 0u) << "a light shot";
    EXPECT_GT(c.walls.damaged_panels.size(), panels) << "the facade is holed";
  }
  {
    World w = lancer(Map::Port);
    const Mech& p = w.player();
    const Vec3 ahead{p.pos.x + 12.0f * math::sin(p.heading), 0.0f, p.pos.z + 12.0f * math::cos(p.heading)};
    const Vec3 half{1.2f, 1.3f, 1.2f};
    // The centre is raised by half the height, 1.3 m, so that the container rests on the ground 12
    // m ahead of the player instead of being sunk in it.
    const std::size_t box = port::spawn_object(w, {ahead.x, w.terrain.height(ahead.x, ahead.z) + half.y, ahead.z},
                                               Quat{1.0f, 0.0f, 0.0f, 0.0f}, half, 0.3f, 0, Vec3{0.0f}, 1.0f, false);
    const float health = w.port->objects[box].health;
    // lance_at takes the target by value, so the aim stays on the container's first position even
    // if it shifts while the gun charges.
    lance_at(w, w.port->objects[box].pos, 24);
    EXPECT_LT(w.port->objects[box].health, health) << "the container takes the hit";
  }
  {
    World w = lancer(Map::Canyon);
    ASSERT_FALSE(w.canyon->bridges.empty());
    const auto& b = w.canyon->bridges[0];
    const Platform& top = w.terrain.platforms[b.slab];
    const float d = top.half_length + 10.0f;
    w.place_player(top.cx + d * top.cos_heading, top.cz + d * top.sin_heading, 0.0f);
    // The number is copied out before the shot, as b refers to the bridge that is about to be
    // worn.
    const float health = b.health;
    lance_at(w, {top.cx, top.top - 0.2f, top.cz}, 24);
    EXPECT_LT(w.canyon->bridges[0].health, health) << "the bridge is worn";
  }
}

}  // namespace
}  // namespace kor
