/*
 * Cuts tether wires in a Valley world and checks what the cut leaves behind. WiredScene spawns the
 * bot and marks it wired but adds no wire, so each test fills the wire list itself before it calls
 * tether::cut_wire. The outcome is then read from the wire list, the glow particles, the event
 * list and the bot's wired flag.
 */
#include <gtest/gtest.h>

#include "sim/mech/tether.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

constexpr Vec3 kLegOffset{0.0f, -1.3f, 0.0f};

// The id comes first here, while TetherWire takes the bone first.
TetherWire wire(std::int32_t id, std::int32_t bot, std::uint64_t bone) {
  return TetherWire{bone, id, bot, kLegOffset, 5.0f, 1.0f, 0.6f};
}

Vec3 event_point(const WorldEvent& e) { return Vec3{e.f32_at(4), e.f32_at(8), e.f32_at(12)}; }

struct WiredScene {
  World w = built(Map::Valley);
  std::int32_t bot = 0;
  WiredScene() {
    const Vec3 p = w.player().pos;
    bot = w.spawn_mech(BotKind::Tether, p.x + 8.0f, p.z + 3.0f, 0.0f, true, 1.0f, 24.0f);
    w.mechs.back().role->wired = true;
  }
  // Finds the bot as the last mech, so nothing may be spawned after it.
  Mech& tether() { return w.mechs.back(); }
};

TEST(TetherCut, TakesTheBotsFirstWireWithItsBreak) {
  WiredScene s;
  World& w = s.w;
  // The bot's wires stand behind another bot's: only 202 may go, and the other two keep their
  // order.
  w.tether_wires = {wire(201, 999, 9), wire(202, s.bot, 9), wire(203, s.bot, 12)};
  const std::size_t events = w.events.size();
  const std::size_t glows = w.fx.glow.particles.size();
  const Vec3 a = w.player().part_to_world(9, kLegOffset);
  const Vec3 b = s.tether().nose_point();

  tether::cut_wire(w, s.bot);

  ASSERT_EQ(w.tether_wires.size(), 2u);
  EXPECT_EQ(w.tether_wires[0].id, 201);
  EXPECT_EQ(w.tether_wires[1].id, 203);
  EXPECT_FALSE(s.tether().role->wired);
  // Eight sparks, then the streak from the bot's end to the player's.
  ASSERT_EQ(w.fx.glow.particles.size(), glows + 9);
  const fx::Particle& streak = w.fx.glow.particles.back();
  EXPECT_EQ(streak.position, a);
  EXPECT_EQ(streak.color, (Vec3{5.0f, 4.0f, 3.0f}));
  EXPECT_EQ(streak.alpha, 0.7f);
  // Velocity times streak is the drawn line, so it must span the wire from b to a.
  const Vec3 drawn = streak.streak * streak.velocity;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], a[k] - b[k], 1e-4f) << k;
  for (std::size_t i = glows; i + 1 < w.fx.glow.particles.size(); ++i)
    EXPECT_EQ(w.fx.glow.particles[i].position, a) << "spark " << i - glows;
  ASSERT_EQ(w.events.size(), events + 1);
  EXPECT_EQ(w.events.back().kind(), 41);
  EXPECT_EQ(event_point(w.events.back()), (a + b) * 0.5f);
}

TEST(TetherCut, MissingWireOrBot) {
  WiredScene s;
  World& w = s.w;
  // No wire of the bot: nothing at all happens.
  w.tether_wires = {wire(201, 999, 12)};
  const World before = w;
  tether::cut_wire(w, s.bot);
  EXPECT_EQ(w.tether_wires, before.tether_wires);
  EXPECT_EQ(w.events, before.events);
  EXPECT_EQ(w.fx.glow.particles.size(), before.fx.glow.particles.size());
  // A random draw made for nothing would shift later effects, so the generator must stand still
  // too.
  EXPECT_EQ(w.fx.rng, before.fx.rng);
  EXPECT_TRUE(s.tether().role->wired);

  // A bot that is gone breaks its wire at the player's end alone.
  tether::cut_wire(w, 999);
  // Wire 201 was left in the list by the cut above that did nothing.
  EXPECT_TRUE(w.tether_wires.empty());
  const Vec3 a = w.player().part_to_world(12, kLegOffset);
  EXPECT_EQ(event_point(w.events.back()), a);
  EXPECT_EQ(w.fx.glow.particles.back().velocity, Vec3{0.0f});

  // A full glow pool drops the streak; the snap is still heard.
  w.tether_wires = {wire(204, s.bot, 9)};
  w.fx.glow.particles.resize(w.fx.glow.limit);
  const std::size_t events = w.events.size();
  tether::cut_wire(w, s.bot);
  EXPECT_EQ(w.fx.glow.particles.size(), w.fx.glow.limit);
  EXPECT_EQ(w.events.size(), events + 1);
}

}  // namespace
}  // namespace kor
