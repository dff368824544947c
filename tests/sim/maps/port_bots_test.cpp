#include <gtest/gtest.h>

#include <cmath>

#include "sim/control/bots.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace {

float flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Yard {
  World w;
  std::size_t hidden = 0, near = 0;
};

// A dark yard, a cold player standing still, one bot behind a tall stack 32 m away
// and one in the open 12 m away.
Yard dark_yard() {
  Yard y{built(Map::Port)};
  World& w = y.w;
  w.clear_enemies();
  w.mechs.resize(1);
  for (Lamp& l : w.port->lamps) {
    l.on = false;
    l.level = 0.0f;
  }
  const Port& p = *w.port;
  std::size_t s = 0;
  while (s < p.stacks.size() && !(p.stacks[s].block && !p.stacks[s].fixed && p.stacks[s].levels >= 5 &&
                                  p.stacks[s].length > 12.0f))
    ++s;
  EXPECT_LT(s, p.stacks.size());
  const Stack st = p.stacks[s];
  const float cx = st.x + st.length / 2.0f;
  w.place_player(cx, st.z - 20.0f, 0.0f);
  w.player().heat = 0.0f;
  w.spawn_mech(BotKind::Standard, cx, st.z + st.width + 10.0f, kPi, false, 1.0f, 1.0e6f);
  y.hidden = w.mechs.size() - 1;
  w.spawn_mech(BotKind::Standard, cx + 9.0f, st.z - 12.0f, kPi, false, 1.0f, 1.0e6f);
  y.near = w.mechs.size() - 1;
  return y;
}

TEST(PortBots, AHiddenBotIsNotSeenAndSearchesWhileANearOneIsSeen) {
  Yard y = dark_yard();
  World& w = y.w;
  for (int t = 0; t < 30; ++t) w.step(TickInput{}, 0.0f);
  const Mech& hidden = w.mechs[y.hidden];
  const Mech& near = w.mechs[y.near];
  EXPECT_FALSE(port::mech_visible(w, hidden.id));
  EXPECT_TRUE(port::mech_visible(w, near.id));
  // The player's aim finds the bot it sees, never the one behind the stack.
  EXPECT_FALSE(w.aim_assist_target(hidden.pos).has_value());
  EXPECT_EQ(w.aim_assist_target(near.pos), std::optional<std::size_t>{y.near});

  // The hidden bot has not found the player: it searches a ring of up to 42 m around
  // it, moved onto a street where the ring crosses a building.
  EXPECT_FALSE(port::engage_params(w, y.hidden).alerted);
  const Vec3 goal = port::bot_goal(w, y.hidden);
  const float r = flat(goal, w.player().pos);
  EXPECT_GT(r, 4.0f);
  EXPECT_LT(r, 42.5f);
  // Within 16 m the player is seen: that bot heads straight for it.
  EXPECT_TRUE(port::engage_params(w, y.near).alerted);
  EXPECT_LT(flat(port::bot_goal(w, y.near), w.player().pos), 0.01f);
}

TEST(PortBots, ASpotterThatSeesThePlayerAlertsEveryBot) {
  Yard y = dark_yard();
  World& w = y.w;
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Spotter, p.x + 60.0f, p.z + 60.0f, 0.0f, false, 1.0f, 1.0e6f);
  for (int t = 0; t < 3; ++t) w.step(TickInput{}, 0.0f);
  ASSERT_TRUE(roles::spotter_seeing_player(w).has_value());
  const port::Engage e = port::engage_params(w, y.hidden);
  EXPECT_TRUE(e.alerted);
  EXPECT_EQ(e.range, 85.0f);
  for (const IdTimer& t : w.port->alerts) EXPECT_EQ(t.value, 3.5f) << t.id;
}

TEST(PortBots, OffThePortEveryLivingMechIsVisible) {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.mechs.resize(1);
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Standard, p.x + 20.0f, p.z, 0.0f, false, 1.0f, 200.0f);
  w.step(TickInput{}, 0.0f);
  EXPECT_TRUE(port::mech_visible(w, w.mechs.back().id));
  EXPECT_LT(flat(port::bot_goal(w, 1), w.player().pos), 0.01f);
}

}  // namespace
}  // namespace kor
