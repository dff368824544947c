// The wind farm's lightning: what a strike is drawn to, when it comes, and what it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/features/farm_live.h"
#include "sim/core/world.h"
#include "sim/fixtures/farm_fixtures.h"

namespace kor {
namespace {

using test::add_bot;
using test::events_of_kind;
using test::wind_world;
using StrikeKind = StrikeTarget::Kind;

// A ground point of the open country, well away from the turbines and the player.
constexpr float kOpenX = 24.0f, kOpenZ = 100.0f;

std::size_t streaked_glows(const World& w) {
  return static_cast<std::size_t>(std::count_if(w.fx.glow.particles.begin(), w.fx.glow.particles.end(),
                                                [](const fx::Particle& p) { return p.streak == 1.0f; }));
}

// One farm tick of lightning as the world step runs it.
void tick(World& w) {
  fx::drop_frozen(w.fx);
  farm::lightning(w);
  w.time += kDt64;
}

TEST(LightningTarget, TallestNearTheAimDrawsIt) {
  World w = wind_world();
  w.terrain.write_layer(terrain::kHeight).fill(0.0f);
  Turbine& t0 = w.farm->turbines[0];
  t0.y = 0.0f;

  const StrikeTarget open = farm::pick_target(w, kOpenX, kOpenZ);
  EXPECT_EQ(open, StrikeTarget::at_ground({kOpenX, 0.0f, kOpenZ}));
  EXPECT_EQ(farm::target_point(w, open), (Vec3{kOpenX, 0.0f, kOpenZ}));
  EXPECT_EQ(farm::pick_target(w, t0.x + 20.0f, t0.z), StrikeTarget::at_turbine(0));
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_turbine(0)), (Vec3{t0.x, 49.2f, t0.z}));

  // A bot at the aim point draws it when its top beats the turbine's 49.2 m less
  // twice the turbine's distance: a margin of half a metre either way.
  const std::size_t b = add_bot(w, 201, BotKind::Standard, t0.x, t0.z + 30.0f);
  const float top = w.mechs[b].body_point().y + 4.0f;
  const float even = (49.2f - top) / 2.0f;
  for (const float margin : {0.25f, -0.25f}) {
    const float x = t0.x + even + margin;
    w.mechs[b] = Mech::new_bot(201, 0, x, t0.z, 0.0f, 200.0f, world::WorldGround(w.terrain));
    const StrikeTarget picked = farm::pick_target(w, x, t0.z);
    EXPECT_EQ(picked, margin > 0.0f ? StrikeTarget::at_mech(201) : StrikeTarget::at_turbine(0)) << margin;
  }
  const Mech& bot = w.mechs[b];
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_mech(201)), bot.body_point() + Vec3(0.0f, 3.2f, 0.0f));

  // A spotter is struck at its body; a dead mech or a fallen turbine not at all.
  const std::size_t s = add_bot(w, 202, BotKind::Spotter, kOpenX, kOpenZ);
  EXPECT_EQ(farm::pick_target(w, kOpenX, kOpenZ), StrikeTarget::at_mech(202));
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_mech(202)), w.mechs[s].body_point());
  w.mechs[s].alive = false;
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_mech(202)), std::nullopt);
  EXPECT_EQ(farm::pick_target(w, kOpenX, kOpenZ), open);
  t0.state.kind = TurbineState::Kind::Falling;
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_turbine(0)), std::nullopt);
  EXPECT_EQ(farm::target_point(w, StrikeTarget::at_turbine(99)), std::nullopt);
}

TEST(LightningTiming, IntervalsAimAndWarnings) {
  World w = wind_world();
  w.player_control = 1;
  Farm& f = *w.farm;
  const Vec3 p = w.mechs[0].pos;
  add_bot(w, 201, BotKind::Standard, p.x + 40.0f, p.z);
  add_bot(w, 202, BotKind::Standard, p.x - 130.0f, p.z);  // beyond 110 m: never a centre

  // Idle until the world is live and the timer has run out.
  w.player_control = 0;
  f.next_strike = 0.01f;
  farm::lightning(w);
  EXPECT_FALSE(f.pending);
  w.player_control = 1;

  int near_bot = 0;
  for (int n = 0; n < 300; ++n) {
    w.run_phase = n % 2 ? RunPhase::Wave : RunPhase::Countdown;
    f.pending.reset();
    f.next_strike = kDt;
    w.events.clear();
    Pcg32 ahead = f.strike_rng;
    const float interval = (6.5f + 4.5f * ahead.next_f32()) * (n % 2 ? 1.6f : 1.0f);
    farm::lightning(w);
    ASSERT_TRUE(f.pending);
    EXPECT_EQ(f.next_strike, interval);
    EXPECT_GE(f.next_strike, n % 2 ? 10.4f : 6.5f);
    EXPECT_LT(f.next_strike, n % 2 ? 17.6f : 11.0f);
    EXPECT_EQ(f.charge, 1.7f);
    EXPECT_EQ(*f.pending, farm::pick_target(w, f.aim_x, f.aim_z));

    // Aimed on a ring 10 to 75 m out, or within 3 m (per axis) of the player or a near bot.
    const float dp = std::hypot(f.aim_x - p.x, f.aim_z - p.z);
    const bool by_player = std::fabs(f.aim_x - p.x) <= 3.0f && std::fabs(f.aim_z - p.z) <= 3.0f;
    const bool by_bot = std::fabs(f.aim_x - (p.x + 40.0f)) <= 3.0f && std::fabs(f.aim_z - p.z) <= 3.0f;
    near_bot += by_bot;
    EXPECT_TRUE((dp >= 9.999f && dp <= 75.001f) || by_player || by_bot) << f.aim_x << ", " << f.aim_z;

    const StrikeTarget& t = *f.pending;
    const bool warn = (t.kind == StrikeKind::Mech && t.mech_id == w.mechs[0].id) ||
                      (t.kind == StrikeKind::Ground && glm::length(t.point - p) < 13.0f) ||
                      (t.kind == StrikeKind::Turbine && glm::length(f.turbines[t.turbine].base() - p) < 13.0f);
    const auto cues = events_of_kind(w, event_kind::kNotice);
    ASSERT_EQ(cues.size(), warn ? 1u : 0u);
    if (warn) {
      EXPECT_EQ(cues[0].code(), notice::kFarmFirst);
    }
    EXPECT_EQ(events_of_kind(w, 31).size(), 1u);
  }
  EXPECT_GT(near_bot, 0);
}

TEST(LightningStrike, GroundStrikeChargesThenLands) {
  World w = wind_world();
  Farm& f = *w.farm;
  w.fx.glow.particles.clear();
  f.pending = StrikeTarget::at_ground({kOpenX, w.terrain.height(kOpenX, kOpenZ), kOpenZ});
  f.aim_x = kOpenX;
  f.aim_z = kOpenZ;
  f.charge = 1.7f;
  const Vec3 q = f.pending->point;
  const std::uint64_t ring = w.fx.scorch.next;

  tick(w);  // first charging tick: two sparks of glow and the core
  EXPECT_EQ(w.fx.glow.particles.size(), 3u);
  int ticks = 1;
  float struck_at = 0.0f;
  while (f.strikes.empty() && ticks < 200) {
    w.events.clear();
    struck_at = static_cast<float>(w.time);
    tick(w);
    ++ticks;
  }
  EXPECT_EQ(ticks, 103);  // 1.7 s, less 102 f32 steps of 1/60, is still a hair above 0
  EXPECT_FALSE(f.pending);
  EXPECT_EQ(f.strike_counts, (std::array<std::uint32_t, 3>{0, 0, 1}));
  ASSERT_EQ(f.strikes.size(), 1u);
  const Strike& s = f.strikes[0];
  EXPECT_EQ(s.time, struck_at);
  ASSERT_EQ(s.segments.size(), farm::kBoltSegments);
  EXPECT_EQ(s.segments[63].b, q);
  EXPECT_EQ(streaked_glows(w), 2 * farm::kBoltSegments);

  ASSERT_GE(w.events.size(), 3u);
  EXPECT_EQ(w.events[0].kind(), 32);
  EXPECT_EQ(w.events[0].f32_at(16), 1.0f);
  EXPECT_EQ(w.events[1].kind(), event_kind::kBlast);
  EXPECT_EQ(w.events[1].f32_at(16), 0.6f);
  EXPECT_EQ(w.events[2].kind(), event_kind::kNoise);
  EXPECT_EQ(w.events[2].f32_at(12), 150.0f);

  EXPECT_EQ(w.fx.scorch.entries[ring], (std::array<float, 4>{q.x, q.z, 3.2f, 0.9f}));
  EXPECT_LT(w.terrain.height(q.x, q.z), q.y - 0.1f);
  const auto light = std::find_if(w.fx.lights.begin(), w.fx.lights.end(),
                                  [](const fx::LightSlot& l) { return l.intensity == 9000.0f; });
  ASSERT_NE(light, w.fx.lights.end());
  EXPECT_EQ(light->position, q + Vec3(0.0f, 14.0f, 0.0f));
  EXPECT_EQ(light->flash_time, 0.1f);

  // The bolt glows while its flash lasts (0.11 s time constant, cut at 0.05) and
  // the record goes after 0.42 s.
  std::vector<int> lit;
  for (int n = 1; n <= 26; ++n) {
    tick(w);
    if (streaked_glows(w) > 0) lit.push_back(n);
    if (n == 25) {
      EXPECT_EQ(f.strikes.size(), 1u);
    }
  }
  EXPECT_EQ(lit.size(), 19u);
  EXPECT_EQ(lit.back(), 19);
  EXPECT_TRUE(f.strikes.empty());
}

TEST(LightningStrike, MechsAndTurbines) {
  World w = wind_world();
  Farm& f = *w.farm;
  const std::size_t a = add_bot(w, 201, BotKind::Standard, kOpenX, kOpenZ);
  const std::size_t c = add_bot(w, 202, BotKind::Standard, kOpenX + 4.5f, kOpenZ);
  const std::size_t s = add_bot(w, 203, BotKind::Spotter, kOpenX, kOpenZ + 3.0f);
  auto land_on = [&](StrikeTarget t, float x, float z) {
    w.events.clear();
    f.pending = t;
    f.aim_x = x;
    f.aim_z = z;
    f.charge = kDt;
    farm::lightning(w);
  };

  land_on(StrikeTarget::at_mech(201), kOpenX, kOpenZ);
  EXPECT_EQ(f.strike_counts, (std::array<std::uint32_t, 3>{0, 1, 0}));
  EXPECT_EQ(w.mechs[a].overheat_timer, 3.0f);
  EXPECT_EQ(w.mechs[a].shock_timer, 3.0f);
  const Vec3 q = f.strikes.back().segments[63].b;  // the channel's end, where it struck
  const float near = 1.0f - std::hypot(w.mechs[c].pos.x - q.x, w.mechs[c].pos.z - q.z) / 9.0f;
  EXPECT_NEAR(near, 0.5f, 0.05f);  // splash at about 4.5 m
  EXPECT_FLOAT_EQ(w.mechs[c].overheat_timer, near * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(w.mechs[c].shock_timer, near * 0.5f + 0.5f);
  EXPECT_EQ(w.mechs[s].shock_timer, 0.0f);      // spotters take no splash
  EXPECT_EQ(w.mechs[0].shock_timer, 0.0f);
  const auto kill = events_of_kind(w, event_kind::kHighlight);
  ASSERT_EQ(kill.size(), 1u);
  EXPECT_EQ(kill[0].code(), highlight::kFarmLast);
  EXPECT_EQ(kill[0].i32_at(20), 201);
  EXPECT_EQ(kill[0].f32_at(8), w.mechs[a].pos.x);

  Mech& player = w.mechs[0];
  land_on(StrikeTarget::at_mech(player.id), player.pos.x, player.pos.z);
  EXPECT_EQ(player.heat, 1.0f);
  EXPECT_EQ(player.overheat_timer, 2.4f);
  EXPECT_EQ(player.shock_timer, 1.6f);
  const auto struck = events_of_kind(w, event_kind::kNotice);
  ASSERT_EQ(struck.size(), 1u);
  EXPECT_EQ(struck[0].code(), notice::kFarmLast);
  const auto shake = events_of_kind(w, event_kind::kShake);
  ASSERT_EQ(shake.size(), 1u);
  EXPECT_EQ(shake[0].f32_at(4), 0.5f);

  // A strike on a turbine counts as one even when it fells it, and leaves it smoking.
  Turbine& t0 = f.turbines[0];
  t0.health = 20.0f;
  land_on(StrikeTarget::at_turbine(0), t0.x, t0.z);
  EXPECT_EQ(f.strike_counts, (std::array<std::uint32_t, 3>{1, 2, 0}));
  EXPECT_EQ(t0.health, -5.0f);
  EXPECT_EQ(t0.state.kind, TurbineState::Kind::Falling);
  EXPECT_EQ(t0.state.dir_x, 1.0f);
  EXPECT_EQ(t0.smoke_timer, 14.0f);

  // A turbine that fell during the charge leaves the strike to whatever stands at
  // the aim point at its end.
  land_on(StrikeTarget::at_turbine(0), t0.x, t0.z);
  EXPECT_EQ(f.strike_counts[0], 1u);
  EXPECT_EQ(f.strike_counts[2], 1u);  // the ground under it took it
}

}  // namespace
}  // namespace kor
