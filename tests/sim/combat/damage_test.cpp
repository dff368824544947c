// The world's damage rule: direction factors, the training's protections, killer
// names and kill causes, counters, lost limbs, the three ways a mech dies, debris
// strikes and the calibration kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "sim/features/farm_live.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/fixtures/farm_fixtures.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

using test::count_kind;

using test::events_of_kind;

// S is the smooth step, 3tt - 2ttt. With f the share of the hit along the facing, t = (f + 0.1) /
// 0.85, held to 0..1. A side hit has f = 0, so t = 0.1176, S = 0.0383 and the factor is 1.0344.
constexpr float kSideFactor = 1.0344392f;  // 1 + 0.9 S(0.1 / 0.85)

// The valley with the player alone, in a wave.
World valley() {
  World w = built(Map::Valley);
  // Cutting the list to one keeps the player at index 0 and drops the bots. The wave phase set
  // below matters as well: the run's kill totals do not move in an idle run.
  w.mechs.resize(1);
  w.events.clear();
  w.run_phase = RunPhase::Wave;
  return w;
}

// A bot facing +z (heading 0) a little way from the player; its index.
std::size_t add(World& w, BotKind kind, float x = 30.0f, float z = 40.0f) {
  // The spawn appends, so the new bot is the last in the list.
  w.spawn_mech(kind, x, z, 0.0f, true, 1.0f, world::kBotHulls[static_cast<std::size_t>(kind)]);
  return w.mechs.size() - 1;
}

// A hit travelling at `f` along the torso's facing (heading 0), of length 2.
Vec3 along(float f) { return 2.0f * Vec3{std::sqrt(1.0f - f * f), 0.0f, f}; }

// Bots are named as sources in the same form below, 1 and the mech's id. A default source names
// nobody.
const DamageSource kByPlayer{1, world::kPlayerId};

// The one event of a kind in the world's list; a blank record (and a failure) otherwise.
WorldEvent only(const World& w, std::uint8_t kind) {
  const std::vector<WorldEvent> all = events_of_kind(w, kind);
  // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(all.size(), 1u) << "events of kind " << static_cast<int>(kind);
  return all.size() == 1 ? all[0] : WorldEvent{};
}

TEST(DamageDirection, FactorsByKindPartAndSide) {
  struct Case {
    BotKind kind;
    std::uint8_t part;
    Vec3 dir;
    bool pierce;
    float factor;
    bool rear_mark;
    bool deflected;
  };
  // The standard hull rows follow the curve: f = 0.33 gives t = 0.506, S = 0.509 and 1 + 0.9 x
  // 0.509 = 1.458, and from straight behind t is held to 1 for 1.9. The rear mark sets in between
  // 1.442 and 1.458. A heavy's hull and pod cut a frontal hit to 0.2 unless it pierces. Its legs
  // take 1.5 from either end, yet the hit from behind still marks.
  const Case cases[] = {
      {BotKind::Standard, part_tag::kHull, along(1.0f), false, 1.9f, true, false},
      {BotKind::Standard, part_tag::kHull, along(0.0f), false, kSideFactor, false, false},
      {BotKind::Standard, part_tag::kHull, along(-1.0f), false, 1.0f, false, false},
      {BotKind::Standard, part_tag::kHull, Vec3{0.0f, -3.0f, 0.0f}, false, kSideFactor, false, false},
      {BotKind::Standard, part_tag::kHull, along(0.33f), false, 1.4579408f, true, false},
      {BotKind::Standard, part_tag::kHull, along(0.32f), false, 1.4420592f, false, false},
      {BotKind::Standard, part_tag::kCannon, along(1.0f), false, 1.0f, false, false},
      {BotKind::Heavy, part_tag::kHull, along(-1.0f), false, 0.2f, false, true},
      {BotKind::Heavy, part_tag::kHull, along(-1.0f), true, 1.0f, false, false},
      {BotKind::Heavy, part_tag::kPod, along(-1.0f), false, 0.2f, false, true},
      {BotKind::Heavy, part_tag::kHull, along(1.0f), false, 2.2f, true, false},
      {BotKind::Heavy, part_tag::kLeftLeg, along(-1.0f), false, 1.5f, false, false},
      {BotKind::Heavy, part_tag::kRightLeg, along(1.0f), false, 1.5f, true, false},
  };
  const World start = valley();
  for (const Case& c : cases) {
    World w = start;
    const std::size_t i = add(w, c.kind);
    w.shield_pierce = c.pierce ? 1 : 0;
    const Mech before = w.mechs[i];
    w.damage_mech(i, c.part, c.dir, 10.0f, false, false);
    const Mech& m = w.mechs[i];
    // part_health has no entry for the hull, so the part with tag t is at index t - 1.
    const float lost = c.part == part_tag::kHull ? before.hull - m.hull
                                                 : before.part_health[c.part - 1u] - m.part_health[c.part - 1u];
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " part " << int(c.part) << " dir "
                                    << c.dir.x << ", " << c.dir.y << ", " << c.dir.z);
    // The hit is 10, so the loss over 10 is the factor. The amount must stay small: a part that
    // ran out of health would lose less than the factor says.
    EXPECT_NEAR(lost / 10.0f, c.factor, 2e-5f);
    EXPECT_EQ(m.hit_timer, c.rear_mark ? 0.5f : 0.0f);
    EXPECT_EQ(count_kind(w, 27), c.deflected ? 1u : 0u);
    EXPECT_EQ(m.hit_event_timer, c.deflected ? 0.5f : 0.0f);
  }
}

TEST(DamageDirection, DeflectionMarksAndSparks) {
  World w = valley();
  const std::size_t i = add(w, BotKind::Heavy);
  const Vec3 dir = along(-1.0f);
  // The point is set back from the hull against the hit. dir is 2 long and is used as it stands,
  // so 1.6 sizes times dir comes to 3.2 sizes.
  const Vec3 d = w.mechs[i].part_point(part_tag::kHull) - 1.6f * w.mechs[i].size * dir;
  const std::size_t glows = w.fx.glow.particles.size();
  w.damage_mech(i, part_tag::kHull, dir, 5.0f, false, false);
  const WorldEvent e = only(w, 27);
  EXPECT_EQ(e.f32_at(4), d.x);
  EXPECT_EQ(e.f32_at(8), d.y);
  EXPECT_EQ(e.f32_at(12), d.z);
  ASSERT_EQ(w.fx.glow.particles.size(), glows + 11);  // ten sparks and the streak
  // The streak is added after the ten sparks, which is why it is the last particle.
  const fx::Particle& streak = w.fx.glow.particles.back();
  EXPECT_EQ(streak.streak, 1.0f);
  EXPECT_NEAR(glm::length(streak.position - d), 3.5f, 1e-4f);
  EXPECT_NEAR(glm::length(streak.velocity), 3.5f, 1e-4f);

  // A second deflection while the mark is above 0.25 is silent but renews the mark.
  w.mechs[i].hit_event_timer = 0.3f;
  w.damage_mech(i, part_tag::kHull, dir, 5.0f, false, false);
  EXPECT_EQ(count_kind(w, 27), 1u);
  EXPECT_EQ(w.mechs[i].hit_event_timer, 0.5f);
  // 0.25 is not above the limit, so this deflection gives an event again.
  w.mechs[i].hit_event_timer = 0.25f;
  w.damage_mech(i, part_tag::kHull, dir, 5.0f, false, false);
  EXPECT_EQ(count_kind(w, 27), 2u);
}

TEST(DamageTutorial, DummiesAndThePlayer) {
  World w = valley();
  const std::size_t i = add(w, BotKind::Standard);
  const float hull = w.mechs[i].hull;
  w.tutorial = TutorialProgress{};
  // Which hits a dummy ignores depends on the stage, and a bot is a dummy when its id is in the
  // list below. total_time is the clock for the hints.
  w.tutorial->stage = TutorialStage::Salvo;
  w.tutorial->dummies = {w.mechs[i].id};
  w.tutorial->total_time = 10.0f;
  w.damage_source = kByPlayer;

  auto hints = [&] { return static_cast<int>(events_of_kind(w, event_kind::kNotice).size()); };
  // In this stage a direct hit by the player ends as a hint: no hull is lost and no shot hit is
  // recorded.
  w.damage_mech(i, part_tag::kHull, along(1.0f), 50.0f, false, true);
  EXPECT_EQ(w.mechs[i].hull, hull);
  ASSERT_EQ(hints(), 1);
  EXPECT_EQ(w.events.back().code(), notice::kTutorialHint);
  EXPECT_EQ(w.events.back().u8_at(5), 3);
  EXPECT_EQ(w.tutorial->dummy_hint_at, 10.0f);
  EXPECT_TRUE(w.shot_hits.empty());

  // At most one hint every 2 s, and none for a hit the player did not deal.
  w.tutorial->total_time = 11.9f;
  // 11.9 is 1.9 s after the hint at 10.0, too soon. 12.0 is exactly 2 s after it and is let
  // through.
  w.damage_mech(i, part_tag::kHull, along(1.0f), 50.0f, false, true);
  EXPECT_EQ(hints(), 1);
  w.tutorial->total_time = 12.0f;
  w.damage_mech(i, part_tag::kHull, along(1.0f), 50.0f, false, true);
  EXPECT_EQ(hints(), 2);
  w.damage_source = {};
  // Late enough for the 2 s wait to be over, so the silence here comes from the missing source.
  w.tutorial->total_time = 20.0f;
  w.damage_mech(i, part_tag::kHull, along(1.0f), 50.0f, false, true);
  EXPECT_EQ(hints(), 2);
  EXPECT_EQ(w.mechs[i].hull, hull);

  // A blast still damages a dummy, and so does a direct hit in another stage.
  w.damage_mech(i, part_tag::kHull, along(-1.0f), 50.0f, true, true);
  // From the front a standard hull has factor 1, so exactly 50 comes off.
  EXPECT_EQ(w.mechs[i].hull, hull - 50.0f);
  w.tutorial->stage = TutorialStage::Fire;
  w.damage_mech(i, part_tag::kHull, along(-1.0f), 50.0f, false, true);
  EXPECT_EQ(w.mechs[i].hull, hull - 100.0f);

  // The player loses nothing, whatever the amount, but is still rocked.
  const Mech before = w.mechs[0];
  // The source is a living bot, so the empty totals at the end are due to the player's protection
  // and not to a hit without a source.
  w.damage_source = {1, w.mechs[i].id};
  for (const std::uint8_t part : {part_tag::kHull, part_tag::kLeftLeg})
    w.damage_mech(0, part, along(1.0f), 100000.0f, false, true);
  const Mech& p = w.mechs[0];
  EXPECT_TRUE(p.alive);
  EXPECT_EQ(p.hull, before.hull);
  EXPECT_EQ(p.part_health, before.part_health);
  EXPECT_NE(p.body_offset_vel, before.body_offset_vel);
  EXPECT_FALSE(w.death_cause);
  EXPECT_TRUE(w.wrecks.empty());
  EXPECT_EQ(w.player_damage_by_kind, (std::array<float, kBotKindCount>{}));
}

TEST(DamageDeath, KillerNamesOfThePlayer) {
  World start = valley();
  const std::size_t heavy = add(start, BotKind::Heavy);
  const std::int32_t heavy_id = start.mechs[heavy].id;
  struct Case {
    std::optional<std::string_view> cause;
    DamageSource source;
    std::string_view name;
    bool counted;  // the hull lost is booked to the heavy
  };
  // A named cause comes first: lightning stays lightning with a heavy as the source, and nothing
  // is booked to the heavy. Without a cause the source's id decides. The player's own id gives
  // self and a bot's gives its kind, while an id that no mech has gives other, as no source does.
  const Case cases[] = {
      {"fall", {}, "fall", false},
      {"lightning", {1, heavy_id}, "lightning", false},
      {{}, kByPlayer, "self", false},
      {{}, {1, heavy_id}, "heavy", true},
      {{}, {1, 9999}, "other", false},
      {{}, {}, "other", false},
  };
  for (const Case& c : cases) {
    World w = start;
    w.damage_cause = c.cause;
    w.damage_source = c.source;
    w.damage_mech(0, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, false, true);
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(w.mechs[0].alive);
    EXPECT_EQ(w.death_cause, c.name);
    // A lethal hit books the hull the player had left, not its overkill.
    EXPECT_EQ(w.player_damage_by_kind[3], c.counted ? start.mechs[0].hull : 0.0f);
    ASSERT_EQ(w.wrecks.size(), 1u);
    EXPECT_EQ(w.wrecks[0].mech_id, static_cast<std::uint32_t>(world::kPlayerId));
    // The player's death ends with a notice but makes no highlight, and it does not count as a
    // destroyed robot.
    EXPECT_EQ(w.events.back().kind(), event_kind::kNotice);
    EXPECT_EQ(w.events.back().code(), notice::kPlayerDestroyed);
    EXPECT_EQ(count_kind(w, event_kind::kHighlight), 0u);
    EXPECT_EQ(w.robots_destroyed, 0u);
  }

  // A killer once named stays named for the run.
  World w = start;
  w.death_cause = "heavy";
  w.damage_cause = "fall";
  w.damage_mech(0, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, false, true);
  EXPECT_EQ(w.death_cause, "heavy");
}

TEST(DamageDeath, KillCausesOfABot) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the other
    // bot's id is handed in instead.
    void (*set)(World&, std::int32_t other);
    bool splash;
    std::uint8_t cause;
    std::uint8_t by_player;
  };
  // A dash or a crush is named as such even with a mech as the source. With a plain source the
  // cause is 0 for a direct hit and 1 for a blast. The kill is the player's unless another mech is
  // the source, so lava, a fall and a blast from nowhere are credited to the player too.
  const Case cases[] = {
      {"dash", [](World& w, std::int32_t) { w.dash_hit = 1, w.damage_source = kByPlayer; }, false, 5, 1},
      {"crush", [](World& w, std::int32_t o) { w.crush_hit = 1, w.damage_source = {1, o}; }, false, 2, 0},
      {"ice", [](World& w, std::int32_t) { w.damage_cause = "ice"; }, false, 4, 1},
      {"lava", [](World& w, std::int32_t) { w.damage_cause = "lava"; }, false, 6, 1},
      {"eruption", [](World& w, std::int32_t) { w.damage_cause = "eruption"; }, true, 6, 1},
      {"fall", [](World& w, std::int32_t) { w.damage_cause = "fall"; }, false, 7, 1},
      {"player shot", [](World& w, std::int32_t) { w.damage_source = kByPlayer; }, false, 0, 1},
      {"player blast", [](World& w, std::int32_t) { w.damage_source = kByPlayer; }, true, 1, 1},
      {"bot shot", [](World& w, std::int32_t o) { w.damage_source = {1, o}; }, false, 0, 0},
      {"debris", [](World& w, std::int32_t) { w.damage_cause = "debris"; }, false, 2, 1},
      {"no source", [](World&, std::int32_t) {}, true, 3, 1},
  };
  World start = valley();
  const std::size_t i = add(start, BotKind::Brawler);
  const std::int32_t other = start.mechs[add(start, BotKind::Standard, 60.0f, 40.0f)].id;
  for (const Case& c : cases) {
    World w = start;
    c.set(w, other);
    w.damage_mech(i, part_tag::kHull, along(1.0f), 10000.0f, c.splash, true);
    SCOPED_TRACE(c.what);
    // Byte 5 holds the cause, 6 the kind, 7 whether the hit came from behind and 8 whether the
    // kill is the player's. The mech's id and its body point follow.
    const WorldEvent e = only(w, event_kind::kHighlight);
    const Vec3 b = w.mechs[i].body_point();
    EXPECT_EQ(e.code(), highlight::kMechDestroyed);
    EXPECT_EQ(e.u8_at(5), c.cause);
    EXPECT_EQ(e.u8_at(6), static_cast<std::uint8_t>(BotKind::Brawler));
    EXPECT_EQ(e.u8_at(7), 1);  // from behind
    EXPECT_EQ(e.u8_at(8), c.by_player);
    EXPECT_EQ(e.i32_at(12), w.mechs[i].id);
    EXPECT_EQ(e.f32_at(16), b.x);
    EXPECT_EQ(e.f32_at(20), b.y);
    EXPECT_EQ(e.f32_at(24), b.z);
  }

  // The farm's hazards come without a source: the turbine's kill is the player's,
  // a direct one cause 2 and a heavy one 3, even while a bot's shot is in force.
  for (const bool heavy : {false, true}) {
    World w = start;
    // A bot's shot is in force around the call. The hazard has to set it aside, or the kill would
    // go to that bot, and put it back afterwards.
    w.damage_source = {1, other};
    farm::hurt_mech(w, i, along(-1.0f), 10000.0f, heavy, "turbine");
    const WorldEvent kill = only(w, event_kind::kHighlight);
    EXPECT_EQ(kill.u8_at(5), heavy ? 3 : 2);
    EXPECT_EQ(kill.u8_at(7), 0);  // from the front
    EXPECT_EQ(kill.u8_at(8), 1);
    EXPECT_EQ(w.damage_source, (DamageSource{1, other}));
    EXPECT_FALSE(w.damage_cause);
  }
}

TEST(DamageDeath, CountersOnlyInCountdownAndWave) {
  const std::pair<RunPhase, bool> phases[] = {{RunPhase::Idle, false}, {RunPhase::Countdown, true},
                                              {RunPhase::Wave, true},  {RunPhase::Won, false},
                                              {RunPhase::Lost, false}, {RunPhase::Tutorial, false}};
  World start = valley();
  const std::size_t kinds[] = {add(start, BotKind::Artillery), add(start, BotKind::Spotter, 40.0f, 40.0f),
                               add(start, BotKind::Tether, 50.0f, 40.0f)};
  for (const auto& [phase, counts] : phases) {
    World w = start;
    w.run_phase = phase;
    for (const std::size_t i : kinds) w.damage_mech(i, part_tag::kHull, along(0.0f), 10000.0f, false, true);
    SCOPED_TRACE(static_cast<int>(phase));
    const std::uint32_t n = counts ? 1 : 0;
    // The three kinds belong to slots 2, 4 and 5, so a kill booked to a wrong kind would show up
    // here even if the sum were right.
    EXPECT_EQ(w.kills_by_kind, (std::array<std::uint32_t, kBotKindCount>{0, 0, n, 0, n, n}));
    EXPECT_EQ(w.run_kills, 3 * n);
    // Destroyed robots and notices are counted in all six phases listed; just the run's own totals
    // depend on the phase.
    EXPECT_EQ(w.robots_destroyed, 3u);
    EXPECT_EQ(events_of_kind(w, event_kind::kNotice).size(), 3u);
  }
}

TEST(DamageShots, PlayerHitsAndTetherWires) {
  World w = valley();
  const std::size_t bot = add(w, BotKind::Standard);
  const std::size_t t = add(w, BotKind::Tether, 34.0f, 40.0f);
  const auto id = static_cast<std::uint32_t>(w.mechs[bot].id);
  const std::int32_t tether_id = w.mechs[t].id;
  // The third value ties the wire to this tether by its id.
  w.tether_wires.push_back(TetherWire{9, 500, tether_id, Vec3{0.0f, -1.3f, 0.0f}, 5.0f, 0.0f, 0.6f});
  // A wind-up is under way, so the reset to 0 checked at the end has something to clear.
  w.mechs[t].role->windup = 0.4f;

  // Another bot's shot cuts nothing and is not the player's hit.
  w.damage_source = {1, w.mechs[bot].id};
  w.damage_mech(t, part_tag::kHull, along(0.0f), 1.0f, false, true);
  EXPECT_EQ(w.tether_wires.size(), 1u);
  EXPECT_TRUE(w.shot_hits.empty());

  w.damage_source = kByPlayer;
  // Three hits on one bot, among them one on a limb and one of amount 0, must leave a single
  // entry. The tether comes second, in the order of the hits.
  w.damage_mech(bot, part_tag::kHull, along(0.0f), 1.0f, false, true);
  w.damage_mech(bot, part_tag::kCannon, along(0.0f), 1.0f, false, true);
  w.damage_mech(bot, part_tag::kHull, along(0.0f), 0.0f, false, true);
  w.damage_mech(t, part_tag::kHull, along(0.0f), 1.0f, false, true);
  EXPECT_EQ(w.shot_hits, (std::vector<std::uint32_t>{id, static_cast<std::uint32_t>(tether_id)}));
  // One hit by the player cuts the wire. The tether also loses its wind-up and has to wait out a
  // cooldown of 6 before the next.
  EXPECT_TRUE(w.tether_wires.empty());
  EXPECT_EQ(count_kind(w, 41), 1u);  // the wire's snap
  const BotRole& role = *w.mechs[t].role;
  EXPECT_EQ(role.windup, 0.0f);
  EXPECT_EQ(role.wire_cooldown, 6.0f);
  EXPECT_FALSE(role.wired);
}

TEST(DamageLimbs, LostPartEventsBySide) {
  struct Case {
    bool player;
    std::uint8_t side;
    std::uint8_t tag;
    std::optional<std::uint8_t> code;
  };
  // The notice depends on who lost the part: the player, a bot of side 1, or a bot of side 0,
  // which loses its cannon without any notice.
  const Case cases[] = {
      {true, 0, part_tag::kPod, notice::kPlayerLostPart},
      {false, 1, part_tag::kLeftLeg, notice::kEnemyLostPart},
      {false, 0, part_tag::kCannon, std::nullopt},
  };
  const World start = valley();
  for (const Case& c : cases) {
    World w = start;
    const std::size_t i = c.player ? 0 : add(w, BotKind::Standard);
    w.mechs[i].side = c.side;
    // next_id is the last id given out, so the loose pieces start at next + 1.
    const std::uint32_t next = w.next_id;
    const std::size_t plates = w.debris_pools[bodies::kPlates].items.size();
    const float hull = w.mechs[i].hull;
    w.damage_mech(i, c.tag, along(1.0f), 10000.0f, false, false);
    SCOPED_TRACE(static_cast<int>(c.tag));
    EXPECT_EQ(w.mechs[i].part_health[c.tag - 1u], 0.0f);
    // Damage beyond what a limb has left does not spill over into the hull.
    EXPECT_EQ(w.mechs[i].hull, hull);

    // The limb's pieces come loose with fresh ids, each tied to the mech.
    const std::size_t n = c.tag >= part_tag::kLeftLeg ? 2 : 1;
    // A leg comes off as two pieces, shin and foot; a pod or a cannon comes off as one.
    ASSERT_EQ(w.mech_bodies.size(), n);
    ASSERT_EQ(w.mech_links.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(w.mech_bodies[k].id, static_cast<std::int32_t>(next + 1 + k));
      EXPECT_EQ(w.mech_links[k], (MechLink{w.mechs[i].id, next + 1 + static_cast<std::uint32_t>(k)}));
    }
    EXPECT_EQ(w.debris_pools[bodies::kPlates].items.size(), plates + 5);

    EXPECT_EQ(only(w, 4).f32_at(16), 0.35f);
    const WorldEvent impact = only(w, event_kind::kImpact);
    EXPECT_EQ(impact.f32_at(16), 0.08f);
    EXPECT_EQ(impact.f32_at(20), 40.0f);
    const auto notices = events_of_kind(w, event_kind::kNotice);
    ASSERT_EQ(notices.size(), c.code ? 1u : 0u);
    if (c.code) {
      EXPECT_EQ(notices[0].code(), *c.code);
      EXPECT_EQ(notices[0].u8_at(5), c.tag);
    }
  }
}

// A fall with every joint of the wreck table, as a knock-down makes one.
Fall fall_of(World& w, std::size_t i) {
  const Mech& m = w.mechs[i];
  Fall f;
  f.mech_id = m.id;
  // The bodies have to be made first, because each joint below takes the handles of its two
  // pieces. Both pieces of a row must be present, so this suits a mech that still has its limbs.
  f.parts = wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics);
  for (const wreck::JointRow& r : wreck::kJoints) {
    const wreck::MadeJoint j = wreck::make_joint(m, r.parent, r.child, r.type, f.parts.pieces[r.parent]->body,
                                                 f.parts.pieces[r.child]->body, w.physics, 70.0f);
    f.joints.push_back(FallJoint{j.joint, r.parent, r.child, static_cast<std::uint8_t>(r.type), 0.0f, j.free_axes, {}});
  }
  return f;
}

TEST(DamageLimbs, ALegCutFromAFall) {
  World w = valley();
  const std::size_t i = add(w, BotKind::Standard);
  w.falls.push_back(fall_of(w, i));
  // Handles and counts are kept from before the cut, to show that the loose pieces are the same
  // bodies and not new ones.
  const BodyHandle shin = w.falls[0].parts.pieces[5]->body;
  const BodyHandle foot = w.falls[0].parts.pieces[6]->body;
  const std::size_t bodies = w.physics.bodies().size();
  const std::size_t joints = w.physics.joints().size();
  w.damage_mech(i, part_tag::kLeftLeg, along(0.0f), 10000.0f, false, false);

  // The knee and the ankle of leg A leave the fall; the cut leg keeps its own ankle.
  const Fall& f = w.falls[0];
  // Ten pieces hang together on nine joints; without the knee and the ankle seven are left.
  ASSERT_EQ(f.joints.size(), 7u);
  for (const FallJoint& j : f.joints) {
    EXPECT_NE(j.part_b, 5u);
    EXPECT_NE(j.part_b, 6u);
  }
  // Two joints leave with the leg and one is added: a new ankle that holds the loose shin and foot
  // together.
  EXPECT_EQ(w.physics.joints().size(), joints - 2 + 1);
  EXPECT_FALSE(f.parts.pieces[5]);
  EXPECT_FALSE(f.parts.pieces[6]);
  ASSERT_EQ(w.mech_bodies.size(), 2u);
  EXPECT_EQ(w.mech_bodies[0].body, shin);
  EXPECT_EQ(w.mech_bodies[1].body, foot);
  EXPECT_EQ(w.physics.bodies().size(), bodies);
}

TEST(DamageDeath, AWreckFromTheBestBodySource) {
  World start = valley();
  const std::size_t i = add(start, BotKind::Standard);
  const std::size_t j = add(start, BotKind::Standard, 50.0f, 40.0f);
  const std::size_t k = add(start, BotKind::Standard, 70.0f, 40.0f);
  const std::int32_t id = start.mechs[i].id;
  auto proxy = [&](World& w, std::size_t n) {
    wreck::MechPieceSet s = wreck::piece_bodies_for_mech(w.mechs[n], w.part_templates[0], w.physics);
    // The id is filled in here so that the kill can tell which set belongs to the destroyed mech.
    s.mech_id = w.mechs[n].id;
    return s;
  };
  auto kill = [&](World& w) { w.damage_mech(i, part_tag::kHull, along(1.0f), 10000.0f, false, true); };

  // Fresh bodies: ten pieces with the next ten ids, then twelve plates.
  {
    World w = start;
    const std::uint32_t next = w.next_id;
    const std::size_t bodies = w.physics.bodies().size();
    const std::size_t plates = w.debris_pools[bodies::kPlates].items.size();
    kill(w);
    const Mech& m = w.mechs[i];
    EXPECT_FALSE(m.alive);
    // A hit of 10000 is far more than the hull has, but the hull stops at 0 and does not go
    // negative.
    EXPECT_EQ(m.hull, 0.0f);
    EXPECT_EQ(m.dead_time, 0.0f);
    EXPECT_EQ(m.fall, MechFall::Standing);
    EXPECT_FALSE(m.dying);
    ASSERT_EQ(w.wrecks.size(), 1u);
    EXPECT_EQ(w.wrecks[0].mech_id, static_cast<std::uint32_t>(id));
    std::vector<std::uint32_t> ids;
    // The counter is raised before each use, so the ids run from next + 1 to next + 10 and the
    // counter ends on the last one given.
    for (std::uint32_t n = 1; n <= 10; ++n) ids.push_back(next + n);
    EXPECT_EQ(w.wrecks[0].ids, ids);
    EXPECT_EQ(w.next_id, next + 10);
    EXPECT_EQ(w.physics.bodies().size(), bodies + 10);
    const auto& pool = w.debris_pools[bodies::kPlates].items;
    // The search starts behind the plates that were there before the kill, so older ones cannot
    // add to the twelve.
    EXPECT_EQ(std::count_if(pool.begin() + static_cast<std::ptrdiff_t>(plates), pool.end(),
                            [](const bodies::Debris& d) { return d.life == 30.0f; }),
              12);
    EXPECT_TRUE(w.mech_links.empty());
    // The highlight, then the death blast, then the notice.
    const auto kind_at = [&](std::uint8_t kind) {
      return std::find_if(w.events.begin(), w.events.end(), [kind](const WorldEvent& e) { return e.kind() == kind; });
    };
    const auto highlight = kind_at(event_kind::kHighlight), blast = kind_at(event_kind::kBlast);
    ASSERT_NE(blast, w.events.end());
    // If the highlight were missing, find_if would give the end of the list and this comparison
    // would fail too.
    EXPECT_LT(highlight, blast);
    EXPECT_EQ(blast->f32_at(16), 1.7f);
    EXPECT_EQ(w.events.back().code(), notice::kBotDestroyed);
  }
  // A proxy set is taken out of its list (the last moves into its place) and its
  // bodies become the wreck.
  {
    World w = start;
    // The set to be used stands in the middle, so the order afterwards shows the removal: j, i, k
    // becomes j, k.
    w.mech_proxies = {proxy(w, j), proxy(w, i), proxy(w, k)};
    const std::size_t bodies = w.physics.bodies().size();
    kill(w);
    ASSERT_EQ(w.mech_proxies.size(), 2u);
    EXPECT_EQ(w.mech_proxies[0].mech_id, start.mechs[j].id);
    EXPECT_EQ(w.mech_proxies[1].mech_id, start.mechs[k].id);
    // The count was taken with the three proxy sets already made, so an unchanged number means
    // that no second set of bodies was built for the wreck.
    EXPECT_EQ(w.physics.bodies().size(), bodies);
    EXPECT_EQ(w.wrecks.size(), 1u);
  }
  // A fall gives up its bodies; its joints go and the wreck's own take their place.
  {
    World w = start;
    // Joints are counted before the fall is built but bodies after it. The joints can then end at
    // this number plus the wreck's own only if the fall's are gone, while an equal body count
    // shows that the fall's bodies were taken over.
    const std::size_t joints = w.physics.joints().size();
    w.falls.push_back(fall_of(w, i));
    const std::size_t bodies = w.physics.bodies().size();
    kill(w);
    EXPECT_TRUE(w.falls.empty());
    EXPECT_EQ(w.physics.bodies().size(), bodies);
    ASSERT_EQ(w.wrecks.size(), 1u);
    EXPECT_EQ(w.physics.joints().size(), joints + w.wrecks[0].joints.size());
  }
}

TEST(DamageDeath, TetherBreaksIntoFourPieces) {
  World w = valley();
  const std::size_t t = add(w, BotKind::Tether);
  const std::int32_t id = w.mechs[t].id;
  w.tether_wires.push_back(TetherWire{9, 500, id, Vec3{0.0f, -1.3f, 0.0f}, 5.0f, 0.0f, 0.6f});
  const std::uint32_t next = w.next_id;
  w.damage_cause = "lava";
  w.damage_mech(t, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, false, true);

  EXPECT_FALSE(w.mechs[t].alive);
  EXPECT_TRUE(w.tether_wires.empty());
  // A tether leaves no wreck. Its pieces are loose bodies linked to its id, and its wire goes with
  // it.
  EXPECT_TRUE(w.wrecks.empty());
  // The masses of the four pieces, 0.2 together. The first is the heaviest and the one that burns.
  const float shares[] = {0.09f, 0.05f, 0.03f, 0.03f};
  ASSERT_EQ(w.mech_bodies.size(), 4u);
  ASSERT_EQ(w.mech_links.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const wreck::WreckPiece& p = w.mech_bodies[k];
    const auto pid = static_cast<std::int32_t>(next + 1 + k);
    SCOPED_TRACE(k);
    EXPECT_EQ(p.id, pid);
    EXPECT_EQ(w.mech_links[k], (MechLink{id, static_cast<std::uint32_t>(pid)}));
    EXPECT_NEAR(p.mass, shares[k], 1e-6f);
    EXPECT_EQ(p.burn, k == 0 ? 3.0f : 0.0f);
    EXPECT_EQ(p.paint, (wreck::PiecePaint{w.mechs[t].colors[0], w.mechs[t].colors[1]}));
    const Body& b = w.physics.body(p.body);
    EXPECT_TRUE(b.is_dynamic());
    EXPECT_EQ(b.linear_damping, 0.25f);
    EXPECT_EQ(b.angular_damping, 1.0f);
    ASSERT_FALSE(b.colliders.empty());
    for (const ColliderHandle h : b.colliders) {
      const Collider& c = w.physics.collider(h);
      EXPECT_EQ(c.user, (UserData{static_cast<std::uint32_t>(pid), 5, 0}));
      EXPECT_EQ(c.friction, 0.8f);
      EXPECT_EQ(c.restitution, 0.05f);
      // 8 is one group bit and 15 the four lowest, which include it, so the masks let such pieces
      // meet each other.
      EXPECT_EQ(c.memberships, 8u);
      EXPECT_EQ(c.filter, 15u);
      EXPECT_TRUE(c.filter_contacts);
      // The threshold is 60 times the mass: 5.4 for the first piece and 1.8 for the lightest two.
      EXPECT_EQ(c.force_threshold, shares[k] * 60.0f);
    }
  }
  EXPECT_EQ(w.next_id, next + 4);

  EXPECT_EQ(count_kind(w, 43), 1u);
  const WorldEvent impact = only(w, event_kind::kImpact);
  EXPECT_EQ(impact.f32_at(16), 0.03f);
  EXPECT_EQ(impact.f32_at(20), 30.0f);
  EXPECT_EQ(only(w, event_kind::kNoise).f32_at(12), 40.0f);
  // 6 stands for lava, taken from the damage_cause set above, so a tether reports its cause as
  // other bots do.
  EXPECT_EQ(only(w, event_kind::kHighlight).u8_at(5), 6);
  EXPECT_EQ(w.events.back().code(), notice::kBotDestroyed);
  EXPECT_EQ(w.robots_destroyed, 1u);
}

TEST(DamageDeath, SpotterFallsFlung) {
  World w = valley();
  const std::size_t s = add(w, BotKind::Spotter);
  // Read before the hit, because the killing blow adds to it: 5 along the hit and 3 upward.
  const Vec3 vel = w.mechs[s].vel;
  const std::size_t bodies = w.physics.bodies().size();
  w.damage_source = kByPlayer;
  w.damage_mech(s, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 10000.0f, false, true);
  const Mech& m = w.mechs[s];
  EXPECT_FALSE(m.alive);
  // The spotter is no longer alive but is still falling as itself, so the kill makes no wreck and
  // no bodies.
  EXPECT_TRUE(m.dying);
  EXPECT_EQ(m.hull, 0.0f);
  EXPECT_EQ(m.vel, (vel + Vec3{5.0f, 3.0f, 0.0f}));
  EXPECT_TRUE(w.wrecks.empty());
  EXPECT_EQ(w.physics.bodies().size(), bodies);
  EXPECT_EQ(only(w, 4).f32_at(16), 0.3f);
  EXPECT_EQ(only(w, event_kind::kImpact).f32_at(16), 0.06f);
  EXPECT_EQ(w.events.back().code(), notice::kBotDestroyed);
  EXPECT_EQ(w.run_kills, 1u);

  // A destroyed mech takes nothing more.
  const World dead = w;
  w.damage_mech(s, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 10000.0f, true, true);
  EXPECT_EQ(w.events.size(), dead.events.size());
  // peek looks at the generator without moving it on. Equal values mean that the second hit drew
  // no random number.
  EXPECT_EQ(w.rng.peek(), dead.rng.peek());
}

TEST(DebrisStrike, SpeedsMassesAndTheCap) {
  struct Case {
    Vec3 vel;
    float mass;
    float damage;  // 0: nothing happens
  };
  // Falling at 3 does nothing, while 4 with a mass of 100 deals 40. A mass of 1000 at 10 is held
  // to 70. In the last row the body moves fast, but a body on its way up does no damage.
  const Case cases[] = {
      {{0.0f, -3.0f, 0.0f}, 100.0f, 0.0f},
      {{0.0f, -4.0f, 0.0f}, 100.0f, 40.0f},
      {{0.0f, -10.0f, 0.0f}, 1000.0f, 70.0f},
      {{0.0f, 1.5f, 20.0f}, 100.0f, 0.0f},  // still rising
  };
  World start = valley();
  const std::size_t i = add(start, BotKind::Standard);
  const Vec3 above = start.mechs[i].body_point() + Vec3{0.0f, 3.0f, 0.0f};
  for (const Case& c : cases) {
    World w = start;
    w.debris_strike(FallingBody{static_cast<std::uint32_t>(w.mechs[i].id), c.mass, above, c.vel});
    SCOPED_TRACE(c.damage);
    // A blow straight down has no part along the facing, so the side factor applies. It comes
    // after the cap: 40 becomes 41.4 and 70 becomes 72.4.
    EXPECT_NEAR(start.mechs[i].hull - w.mechs[i].hull, c.damage * kSideFactor, 1e-3f);
    // The strike must leave no cause behind, or the next damage would be put down to it.
    EXPECT_FALSE(w.damage_cause);
    if (c.damage == 0.0f) {
      EXPECT_TRUE(w.events.empty());
      continue;
    }
    ASSERT_EQ(w.events.size(), 2u);
    EXPECT_EQ(w.events[0].kind(), 6);
    EXPECT_EQ(w.events[0].variant(), 1);
    EXPECT_EQ(w.events[0].f32_at(16), 1.0f);
    EXPECT_EQ(w.events[0].f32_at(20), 0.8f);
    EXPECT_EQ(w.events[1].kind(), event_kind::kImpact);
    // 0.002 x 40 + 0.05 = 0.13, and 0.19 at the cap.
    EXPECT_FLOAT_EQ(w.events[1].f32_at(16), 0.002f * c.damage + 0.05f);
  }

  // Only a living mech with the id is struck.
  World w = start;
  w.mechs[i].alive = false;
  w.debris_strike(FallingBody{static_cast<std::uint32_t>(w.mechs[i].id), 100.0f, above, {0.0f, -9.0f, 0.0f}});
  EXPECT_TRUE(w.events.empty());
}

TEST(KillFirstBot, RebuildsTheFirstLivingBotAndKillsIt) {
  World start = valley();
  const std::size_t dead = add(start, BotKind::Heavy);
  const std::size_t first = add(start, BotKind::Artillery, 40.0f, 50.0f);
  // The dead heavy comes before the artillery in the list, so the search has to pass over it.
  start.mechs[dead].alive = false;
  const BotRole role = *start.mechs[first].role;

  World w = start;
  w.kill_first_bot(10.0f, 60.0f);
  const Mech& m = w.mechs[first];
  // The bot is rebuilt in its own place in the list under its old id and then destroyed, so its
  // new values can still be read here.
  EXPECT_EQ(m.id, start.mechs[first].id);
  EXPECT_EQ(m.kind, BotKind::Standard);
  EXPECT_EQ(m.pos.x, 10.0f);
  EXPECT_EQ(m.pos.z, 60.0f);
  EXPECT_EQ(m.pos.y, w.terrain.height(10.0f, 60.0f));
  EXPECT_EQ(m.hull_max, 210.0f);
  EXPECT_EQ(m.speed, 3.9f);
  EXPECT_EQ(m.colors[0], (Rgb{0.10946172f, 0.119538434f, 0.08021983f}));
  EXPECT_EQ(m.colors[2], (Rgb{1.0f, 0.06847818f, 0.023153365f}));
  // The rebuild changes the kind but carries over what the bot's role had stored.
  EXPECT_EQ(m.role->seen_time, role.seen_time);
  EXPECT_FALSE(m.alive);
  ASSERT_EQ(w.wrecks.size(), 1u);
  EXPECT_EQ(w.wrecks[0].mech_id, static_cast<std::uint32_t>(m.id));
  EXPECT_EQ(only(w, event_kind::kHighlight).u8_at(5), 3);  // an area hit, no source

  // A tether is struck where it stands; with no bot alive nothing happens.
  World t = start;
  const std::size_t tether = add(t, BotKind::Tether, 44.0f, 40.0f);
  // With the heavy and the artillery both dead, the tether is the first living bot.
  t.mechs[first].alive = false;
  const Vec3 at = t.mechs[tether].pos;
  t.kill_first_bot(10.0f, 60.0f);
  EXPECT_EQ(t.mechs[tether].pos, at);
  EXPECT_FALSE(t.mechs[tether].alive);
  EXPECT_EQ(t.mech_bodies.size(), 4u);
  // Copied once no bot is left alive. The next call must then leave the whole world as it is.
  const World quiet = t;
  t.kill_first_bot(10.0f, 60.0f);
  EXPECT_EQ(test::first_difference(quiet, t), "");
}

}  // namespace
}  // namespace kor
