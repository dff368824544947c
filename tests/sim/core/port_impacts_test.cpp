/*
 * Checks how port containers react to blows and what they do to mechs. Impacts are queued by hand
 * in the city's impact list and worked off by the next tick, after which the tests look at the
 * stacks, the loose objects and the events. Events are judged only from the list size noted before
 * stepping.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace {

void step(World& w, int ticks) {
  for (int t = 0; t < ticks; ++t) w.step(TickInput{}, 0.0f);
}

std::size_t yard_stack(const Port& p, std::uint8_t levels) {
  for (std::size_t i = 0; i < p.stacks.size(); ++i) {
    const Stack& s = p.stacks[i];
    // Takes the first stack that fits. If there is none, the failure is recorded and the caller
    // goes on with stack 0.
    if (s.block && !s.fixed && s.standing && s.levels >= levels && s.box_index >= 0) return i;
  }
  ADD_FAILURE() << "no yard stack of " << int(levels) << " levels";
  return 0;
}

bool knocked(const World& w, std::size_t from) {
  // The list must not have been cleared since the start index was noted, or the range would begin
  // past its end.
  return std::any_of(w.events.begin() + static_cast<std::ptrdiff_t>(from), w.events.end(),
                     [](const WorldEvent& e) { return e.kind() == 6 && e.variant() == 1; });
}

// One impact against the -z face of a standing yard stack, at a given level.
TEST(PortImpacts, StackLevelsGiveWayByTheWeightAboveThem) {
  struct Case {
    const char* what;
    float strength;
    float level;  // in containers from the bottom; above the top misses
    bool breaks;
  };
  const Case cases[] = {
      {"strong knock on the top container", 5.0f, -1.0f, true},
      {"strong knock under three containers", 5.0f, 0.0f, false},
      {"weak knock on the top container", 2.0f, -1.0f, false},
      {"strong knock far above the top", 5.0f, 8.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w = built(Map::Port);
    const std::size_t s = yard_stack(*w.port, 4);
    // A copy, since the step may knock the stack down.
    const Stack st = w.port->stacks[s];
    // A negative level stands for the top container: in a stack of four it becomes 3, and the half
    // added below aims at the middle of that container's height.
    const float level = c.level < 0.0f ? static_cast<float>(st.levels) - 1.0f : c.level;
    const Vec3 p{st.x + st.length / 2.0f, st.y + (level + 0.5f) * port::kTier, st.z - 0.3f};
    // The normal points out of the -z face towards the striker, so a container that gives way must
    // move towards +z.
    w.terrain.city->impacts.push_back(CityImpact{p, {0.0f, 0.0f, -1.0f}, c.strength, 0.0f, 0.0f});
    const std::size_t before = w.events.size();
    const std::size_t bricks = w.debris_pools[bodies::kBricks].counter;
    step(w, 1);
    EXPECT_EQ(!w.port->stacks[s].standing, c.breaks);
    EXPECT_EQ(knocked(w, before), c.breaks);
    EXPECT_EQ(port::loose_objects(*w.port) > 0, c.breaks);
    // The impact is used up even when it missed or was too weak.
    EXPECT_TRUE(w.terrain.city->impacts.empty());
    EXPECT_EQ(w.debris_pools[bodies::kBricks].counter, bricks) << "the yard's fabric throws no bricks";
    if (c.breaks) {
      const PortObject& top = w.port->objects.at(w.port->stacks[s].object_ids.back());
      EXPECT_TRUE(top.loose);
      EXPECT_GT(w.physics.body(top.body).linvel.z, 0.0f) << "pushed away from the striker";
    }
  }
}

// A lone container on the quay: one that still stands where it was put gives way to a
// light knock, one that has settled after a fall needs a hard one.
TEST(PortImpacts, LoneContainersByHowTheyCameToRest) {
  struct Case {
    const char* what;
    bool settled;
    float strength;
    bool released;
  };
  const Case cases[] = {
      {"standing, light knock", false, 2.0f, true},
      {"settled, light knock", true, 2.0f, false},
      {"settled, hard knock", true, 5.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w = built(Map::Port);
    const Vec3 half{3.0f, 1.285f, 1.19f};
    const Vec3 at{0.0f, 2.0f + half.y, -40.0f};
    // The last argument spawns the container loose. A settled one starts that way and is then
    // brought to rest, so both kinds begin at rest and differ only in how they got there.
    const std::size_t i =
        port::spawn_object(w, at, Quat{1.0f, 0.0f, 0.0f, 0.0f}, half, 10.0f, 0, Vec3{0.0f}, 1.0f, c.settled);
    if (c.settled) port::settle_object(w, i);
    ASSERT_FALSE(w.port->objects[i].loose);
    // The hit lies 0.4 m in front of the -z face. Strength 2 is too weak for the top of a yard
    // stack but enough for a container that was never loose.
    w.terrain.city->impacts.push_back(
        CityImpact{at + Vec3{0.0f, 0.0f, -half.z - 0.4f}, {0.0f, 0.0f, -1.0f}, c.strength, 0.0f, 0.0f});
    step(w, 1);
    EXPECT_EQ(w.port->objects[i].loose, c.released);
  }
}

TEST(PortImpacts, LooseContainersGiveNearbyMechsPartBodies) {
  World w = built(Map::Port);
  const Mech& m = w.player();
  ASSERT_TRUE(w.mech_proxies.empty());
  // Loose and 12 m away, so the player gets part bodies before anything touches it; one tick is
  // enough.
  port::spawn_object(w, m.pos + Vec3{12.0f, 6.0f, 0.0f}, Quat{1.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 1.285f, 1.19f}, 10.0f,
                     0, Vec3{0.0f}, 1.0f, true);
  step(w, 1);
  EXPECT_TRUE(std::any_of(w.mech_proxies.begin(), w.mech_proxies.end(),
                          [&](const wreck::MechPieceSet& s) { return s.mech_id == w.player().id; }));
}

TEST(PortCrush, AFallingContainerCrushesTheMechUnderIt) {
  World w = built(Map::Port);
  const float hull = w.player().hull;
  const Vec3 b = w.player().body_point();
  // The underside starts 5 - 1.285 = 3.7 m above the body point, so at 9 m/s it arrives after
  // about 0.4 s.
  port::spawn_object(w, b + Vec3{0.0f, 5.0f, 0.0f}, Quat{1.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 1.285f, 1.19f}, 10.0f, 0,
                     Vec3{0.0f, -9.0f, 0.0f}, 1.0f, true);
  // Noted after the spawn, so only events from the fall are counted. The filter below must find
  // one, even if the container rests on the mech for many ticks.
  const std::size_t before = w.events.size();
  step(w, 40);
  EXPECT_LT(w.player().hull, hull);
  EXPECT_GT(w.port->crush_total, 0.0f);
  // One fall crushes a mech once.
  EXPECT_EQ(std::count_if(w.events.begin() + static_cast<std::ptrdiff_t>(before), w.events.end(),
                          [](const WorldEvent& e) { return e.kind() == 6 && e.f32_at(16) == 1.0f && e.f32_at(20) == 1.0f; }),
            1);
}

}  // namespace
}  // namespace kor
