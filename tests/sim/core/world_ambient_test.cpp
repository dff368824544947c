/*
 * Checks the stages that turn the state of the mechs and the terrain into data for effects: foot
 * and body contact records, flow bodies, startled birds, fading ground marks and drifting smoke.
 * The first tests call ground_contacts or track_flows directly on a world with the player alone
 * and the camera target at the origin. The later ones go through step, since they depend on events
 * queued before the tick or on clocks that run over many ticks. The last steps two equal worlds
 * side by side and expects equal results.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/core/world.h"
#include "sim/core/world_ambient.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using Rec = std::array<float, 4>;

// The valley with the player alone, at `at`, and the camera on the origin.
World lone_player(Vec3 at) {
  // clear_enemies leaves only the player, so tests can add mechs from index 1 on. With the camera
  // target at the origin, a mech's distance to it follows from its coordinates.
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player().pos = at;
  w.camera_target = Vec3{0.0f};
  return w;
}

std::size_t count_kind(const std::vector<WorldEvent>& events, std::uint8_t kind) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [&](const WorldEvent& e) { return e.kind() == kind; }));
}

TEST(GroundContacts, NoWalkerLeavesTheEmptyRecords) {
  World w = lone_player(Vec3{0.0f});
  w.player().alive = false;
  // Marks one old record so that the move into feet_prev can be told from a plain reset. An empty
  // foot record keeps 1 in its third component and has strength 0 in the fourth, while an empty
  // body record is zero throughout.
  w.fx.feet[3] = {1.0f, 2.0f, 3.0f, 4.0f};
  const fx::Vec4s8 before = w.fx.feet;
  world::ground_contacts(w);
  EXPECT_EQ(w.fx.feet_prev, before);
  for (const Rec& r : w.fx.feet) EXPECT_EQ(r, (Rec{0.0f, 0.0f, 1.0f, 0.0f}));
  for (const Rec& r : w.fx.bodies) EXPECT_EQ(r, (Rec{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(GroundContacts, FootStrengthFromItsHeight) {
  struct Case {
    bool lifted;
    float above;
    float strength;
  };
  // A planted foot presses fully whatever its height; a lifted one less the higher it is.
  for (const Case c : {Case{false, 2.0f, 0.9f}, Case{true, 0.0f, 0.9f}, Case{true, 0.4f, 0.45f},
                       Case{true, 0.8f, 0.0f}, Case{true, 3.0f, 0.0f}}) {
    World w = lone_player(Vec3{10.0f, 0.0f, 20.0f});
    // The player is the only walker here and takes the first pair of records, so its foot 1 lands
    // in feet[1].
    Foot& f = w.player().feet[1];
    const float x = 11.0f, z = 19.0f;
    f.drawn = Vec3{x, w.terrain.height(x, z) + c.above, z};
    f.swinging = c.lifted;
    world::ground_contacts(w);
    EXPECT_NEAR(w.fx.feet[1][3], c.strength, 1e-6f) << c.lifted << " " << c.above;
    EXPECT_EQ(w.fx.feet[1][0], x);
    EXPECT_EQ(w.fx.feet[1][1], z);
    EXPECT_EQ(w.fx.feet[1][2], 2.4f);
  }
}

TEST(GroundContacts, FourNearestWalkers) {
  World w = lone_player(Vec3{24.0f, 0.0f, 58.0f});
  const std::pair<BotKind, float> bots[] = {{BotKind::Standard, 10.0f}, {BotKind::Spotter, 1.0f},
                                            {BotKind::Tether, 2.0f},    {BotKind::Heavy, 5.0f},
                                            {BotKind::Brawler, -20.0f}, {BotKind::Artillery, 30.0f},
                                            {BotKind::Standard, 3.0f}};
  // These take indices 1 to 7 in list order. The spotter at 1 m and the tether at 2 m are nearer
  // than any walker chosen, yet get no record. The player, about 63 m from the origin, would be
  // the fifth walker and drops out.
  for (const auto& [kind, x] : bots) w.spawn_mech(kind, x, 0.0f, 0.0f, true, 1.0f, 100.0f);
  w.mechs.back().alive = false;  // the nearest walker, but dead
  w.mechs[4].vel = Vec3{1.5f, 0.0f, -2.0f};  // the heavy
  world::ground_contacts(w);
  const std::size_t order[] = {4, 1, 5, 6};  // heavy, standard, brawler, artillery
  for (std::size_t k = 0; k < 4; ++k) {
    const Mech& m = w.mechs[order[k]];
    const Vec3 p = m.body_point();
    // Each walker k owns two body records. The first holds x, z, a radius of 1.3 sizes and a top
    // 0.9 sizes above the body point; the second holds the velocity, the ground height raised to
    // at least 0, and a 1 that tells it from an empty record.
    EXPECT_EQ(w.fx.bodies[2 * k], (Rec{p.x, p.z, 1.3f * m.size, p.y + 0.9f * m.size})) << k;
    EXPECT_EQ(w.fx.bodies[2 * k + 1][0], m.vel.x);
    EXPECT_EQ(w.fx.bodies[2 * k + 1][1], m.vel.z);
    EXPECT_EQ(w.fx.bodies[2 * k + 1][2], std::max(w.terrain.height(m.pos.x, m.pos.z), 0.0f));
    EXPECT_EQ(w.fx.bodies[2 * k + 1][3], 1.0f);
    EXPECT_EQ(w.fx.feet[2 * k][0], m.feet[0].drawn.x);
  }
}

TEST(TrackFlows, EveryLivingMechButTethers) {
  World w = lone_player(Vec3{24.0f, 0.0f, 58.0f});
  w.spawn_mech(BotKind::Spotter, 10.0f, 0.0f, 0.0f, true, 1.0f, 30.0f);
  w.spawn_mech(BotKind::Tether, 12.0f, 0.0f, 0.0f, true, 1.0f, 30.0f);
  w.spawn_mech(BotKind::Heavy, 14.0f, 0.0f, 0.0f, true, 1.0f, 30.0f);
  w.mechs[1].vel = Vec3{3.0f, 0.0f, 0.0f};
  // A body left from a mech that is gone: untracked and emptied.
  flow::FlowBody old;
  old.id = 999;
  old.tracked = 1;
  old.segments.resize(2);
  w.fx.flows.push_back(old);
  world::track_flows(w);
  ASSERT_EQ(w.fx.flows.size(), 4u);
  EXPECT_EQ(w.fx.flows[0].tracked, 0);
  EXPECT_TRUE(w.fx.flows[0].segments.empty());
  // The leftover body keeps its place at the front, so the living mechs start at flow index 1.
  // Mech 2 is the tether and gets no flow, which makes four entries in all.
  const std::int32_t ids[] = {w.mechs[0].id, w.mechs[1].id, w.mechs[3].id};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w.fx.flows[i + 1].id, ids[i]);
    EXPECT_EQ(w.fx.flows[i + 1].tracked, 1);
  }
  // The moving spotter: one column at its body height, no legs.
  const flow::FlowBody& spotter = w.fx.flows[2];
  ASSERT_EQ(spotter.segments.size(), 1u);
  const Vec3 p = w.mechs[1].body_point();
  EXPECT_EQ(spotter.segments[0].start, p);
  EXPECT_EQ(spotter.segments[0].end, p);
  EXPECT_EQ(spotter.segments[0].radius, 1.5f);
  EXPECT_EQ(spotter.first.present, 0u);
  // A walker's feet are sampled for the next tick.
  EXPECT_EQ(w.fx.flows[1].first.present, 1u);
  const Vec3 raised = w.mechs[0].feet[0].drawn + Vec3{0.0f, 0.3f * w.mechs[0].size, 0.0f};
  // The stored sample is the drawn foot raised by 0.3 of the mech's size, so code that changes the
  // offset must expect this comparison to change too.
  EXPECT_EQ(w.fx.flows[1].first.last, raised);
}

TEST(AmbientStage, NoisesOfTheTickStartleTheBirds) {
  World w = built(Map::Valley);
  ASSERT_GE(w.birds.flocks.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    // Placing each noise on a member of the flock makes sure that flock is in reach, even at the
    // low strength of 1.
    const Vec3 p = w.birds.birds[w.birds.flocks[k].members.front()].position;
    w.events.push_back(WorldEvent::noise(p.x, p.z, 1.0f));
  }
  w.events.push_back(WorldEvent::shake(0.5f));
  w.step(TickInput{}, 0.0f);
  // The tick consumes the noises and adds one event of kind 11 for each startled flock. The shake
  // queued behind the noises must survive and move to the front.
  EXPECT_EQ(count_kind(w.events, event_kind::kNoise), 0u);
  EXPECT_EQ(count_kind(w.events, 11), 5u);
  EXPECT_EQ(w.events.front(), WorldEvent::shake(0.5f));
  for (std::size_t k = 0; k < 5; ++k) EXPECT_TRUE(w.birds.flocks[k].active) << k;
}

TEST(AmbientStage, MarksFadeOnceASecond) {
  World w = built(Map::Valley);
  // Marks are stored in pairs, trample at the even index and burn at the odd one. Trample fades by
  // 3, from 9 to 6. Burn fades by 5 and is set relative to burn_floor, so the test does not depend
  // on the map's own scorching.
  w.terrain.marks[2 * 1000] = 9;  // trample
  w.terrain.marks[2 * 1001 + 1] = static_cast<std::uint8_t>(w.terrain.burn_floor[1001] + 100);  // burn
  w.terrain.marks_dirty = false;
  // Sixty f32 steps of 1/60 s fall just short of 1, so the fade comes with the 61st tick.
  for (int t = 0; t < 60; ++t) w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.terrain.marks[2 * 1000], 9);
  EXPECT_FALSE(w.terrain.marks_dirty);
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.terrain.marks[2 * 1000], 6);
  EXPECT_EQ(w.terrain.marks[2 * 1001 + 1], w.terrain.burn_floor[1001] + 95);
  EXPECT_TRUE(w.terrain.marks_dirty);
  // The clock restarts from zero and does not carry over what it had run past the second.
  EXPECT_EQ(w.terrain.mark_clock, 0.0f);
}

TEST(AmbientStage, CopiesSwayFlyAndDriftAlike) {
  World a = built(Map::Valley);
  const Vec3 p = a.birds.birds[a.birds.flocks[0].members.front()].position;
  a.events.push_back(WorldEvent::noise(p.x, p.z, 30.0f));
  fx::Particle puff;
  puff.position = Vec3{24.0f, 1.0f, 58.0f};
  // A life of 20 s outlasts the four seconds of stepping, so the puff still exists at the end and
  // can be compared as particle 0.
  puff.life = 20.0f;
  puff.wind_coupling = 1.0f;
  puff.size = 1.0f;
  fx::push_billow(a.fx, puff);
  // Copied after the noise is queued and the puff pushed, so both worlds start with the same
  // pending event, particle and generator states.
  World b = a;
  const auto sway0 = a.trees.sway;
  for (int t = 0; t < 240; ++t) {
    a.step(TickInput{}, 0.0f);
    b.step(TickInput{}, 0.0f);
  }
  EXPECT_NE(a.trees.sway, sway0);
  EXPECT_EQ(a.trees.sway, b.trees.sway);
  EXPECT_EQ(a.trees.sway_state, b.trees.sway_state);
  EXPECT_EQ(a.rng, b.rng);
  EXPECT_EQ(a.fx.rng, b.fx.rng);
  ASSERT_EQ(a.birds.birds.size(), b.birds.birds.size());
  for (std::size_t i = 0; i < a.birds.birds.size(); ++i) {
    EXPECT_EQ(a.birds.birds[i].position, b.birds.birds[i].position) << i;
    EXPECT_EQ(a.birds.birds[i].rotation, b.birds.birds[i].rotation) << i;
  }
  EXPECT_EQ(a.birds.birds[a.birds.flocks[0].members.front()].state, 2);
  // The mechs' own exhaust and dust follow the puff, which stays the oldest.
  ASSERT_EQ(a.fx.billow.particles.size(), b.fx.billow.particles.size());
  ASSERT_GE(a.fx.billow.particles.size(), 1u);
  EXPECT_EQ(a.fx.billow.particles[0].life, b.fx.billow.particles[0].life);
  EXPECT_EQ(a.fx.billow.particles[0].position, b.fx.billow.particles[0].position);
  EXPECT_GT(glm::distance(a.fx.billow.particles[0].position, puff.position), 1.0f);  // carried by the wind
  EXPECT_EQ(a.fx.flows, b.fx.flows);
  EXPECT_EQ(a.fx.feet, b.fx.feet);
  EXPECT_EQ(a.fx.bodies, b.fx.bodies);
}

}  // namespace
}  // namespace kor
