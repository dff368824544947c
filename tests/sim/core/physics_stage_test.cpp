/*
 * Checks single stages of the world's physics tick on cached maps. A test writes by hand the state
 * a stage reads, such as contact records, fall speeds, timers and mech flags, then calls that
 * stage directly and compares what it left behind; only the last test runs whole ticks. Contact
 * records name a wreck piece by its id, so the tag in a record has to match the piece made by
 * add_body. Values that a stage changes, such as terrain height or list sizes, are read before the
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/fixtures/mech_ground.h"
#include "sim/common/num.h"
#include "sim/core/physics_stage.h"
#include "sim/core/sight.h"
#include "sim/combat/weapons.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// A loose body of a mech on the world's list: a ball of the given mass.
wreck::WreckPiece& add_body(World& w, Vec3 at, float mass) {
  // The body goes in first because the collider needs its handle as parent. The collider's user
  // data and the list entry carry the same id, which ties a contact back to its piece. The
  // returned reference points into mech_bodies, so adding another body can invalidate it.
  const auto id = static_cast<std::int32_t>(++w.next_id);
  BodyDesc d;
  d.pose.translation = at;
  const BodyHandle b = w.physics.insert_body(d);
  Collider c;
  c.shape = physics::ball(0.4f);
  c.parent = b;
  c.mass = mass;
  c.user = UserData{static_cast<std::uint32_t>(id), wreck::kWreckPieceKind, 0};
  w.physics.insert_collider(std::move(c));
  w.mech_bodies.push_back(wreck::WreckPiece::create(id, {}, b, w.physics, {}));
  return w.mech_bodies.back();
}

// The second tag stays zero. A test that puts the piece on the second side has to set tag2 itself.
ContactRecord contact(std::uint32_t kind1, std::uint32_t tag1, std::uint32_t kind2, float impulse, Vec3 point) {
  ContactRecord c{};
  c.kind1 = kind1;
  c.tag1 = tag1;
  c.kind2 = kind2;
  c.impulse = impulse;
  c.point = point;
  return c;
}

Vec3 ground_point(const World& w, float x, float z) { return Vec3{x, w.terrain.height(x, z), z}; }

// A street crossing of the city, clear of buildings.
Vec3 street(const World& w) {
  const City& c = *w.terrain.city;
  return ground_point(w, c.streets_x[c.streets_x.size() / 2], c.streets_z[c.streets_z.size() / 2]);
}

// The tallest building box of the city that stands on the ground.
const CityBox& tall_box(const World& w) {
  // Boxes that start at 8 m or higher are skipped, so an upper part of a building is not picked.
  // Of equal heights the first wins. The map must be a city with at least one such box.
  const CityBox* best = nullptr;
  for (const CityBox& b : w.terrain.city->boxes)
    if (b.building >= 0 && b.min.y < 8.0f && (!best || b.max.y > best->max.y)) best = &b;
  return *best;
}

// The tag in extra[3] lets a test tell which insert wrote a slot.
DrawInstance marker(float tag) {
  DrawInstance d;
  d.extra[3] = tag;
  return d;
}

TEST(Heap, RingOnceFullAtTheDetailCapacity) {
  World w = built(Map::Valley);
  // Detail 0 holds 120 instances, so this list is already full: the insert overwrites slot 5 and
  // moves the cursor on instead of growing the list.
  w.detail = 0;
  w.heap.assign(120, DrawInstance{});
  w.heap_cursor = 5;
  world::heap_insert(w, marker(1.0f));
  EXPECT_EQ(w.heap.size(), 120u);
  EXPECT_EQ(w.heap[5].extra[3], 1.0f);
  EXPECT_EQ(w.heap_cursor, 6u);

  // A lower detail cuts the list first and wraps the cursor into it.
  w.heap.assign(350, DrawInstance{});
  // The cursor lies beyond the 120 slots that remain after the cut: 130 - 120 = 10, so the marker
  // lands in slot 10 and the cursor ends at 11.
  w.heap_cursor = 130;
  world::heap_insert(w, marker(2.0f));
  EXPECT_EQ(w.heap.size(), 120u);
  EXPECT_EQ(w.heap[10].extra[3], 2.0f);
  EXPECT_EQ(w.heap_cursor, 11u);

  w.detail = 9;  // counts as 4
  w.heap.clear();
  // One insert more than the 800 slots of detail 4, to show that the list stops growing there.
  for (int i = 0; i < 801; ++i) world::heap_insert(w, marker(3.0f));
  EXPECT_EQ(w.heap.size(), 800u);
}

TEST(SettledRubble, OnlyLargeBricksOnOpenGroundStay) {
  struct Case {
    Map map;
    float size;
    bool in_building, in_crater, kept;
  };
  const Case cases[] = {
      {Map::Valley, 1.19f, false, false, false},
      {Map::Valley, 1.2f, false, false, true},
      {Map::Valley, 1.2f, false, true, false},
      {Map::City, 1.2f, true, false, false},
      {Map::City, 1.2f, false, false, true},
  };
  for (const Case& c : cases) {
    World w = built(c.map);
    Vec3 at = w.map() == Map::City ? street(w) : ground_point(w, 30.0f, 40.0f);
    if (c.in_building) {
      const CityBox& b = tall_box(w);
      at = Vec3{0.5f * (b.min.x + b.max.x), 2.0f, 0.5f * (b.min.z + b.max.z)};
    }
    // The circle's centre is 1 m away and its radius is 3 m, so the brick lies inside it.
    if (c.in_crater) w.terrain.towers.push_back(Circle{at.x + 1.0f, at.z, 3.0f});
    bodies::DebrisPool& bricks = w.debris_pools[bodies::kBricks];
    Pcg32 gen;
    bodies::spawn_debris(bricks, gen, at, Vec3{0.0f}, c.size, 100.0f, 0);
    // Marks the brick as already settled, so a single step decides what becomes of it.
    bricks.items.back().resting = true;
    // A copy, because a large brick is gone from the pool after the step and its rotation is still
    // needed for the comparison.
    const bodies::Debris piece = bricks.items.back();
    const std::size_t heap = w.heap.size();

    world::step_debris_pools(w);
    SCOPED_TRACE(c.size);
    // Size alone decides whether the brick leaves the pool, and 1.2 itself counts as large. A
    // large one in a building or crater leaves the pool too, but without an instance on the heap.
    EXPECT_EQ(bricks.items.size(), c.size < 1.2f ? 1u : 0u);
    ASSERT_EQ(w.heap.size(), heap + (c.kept ? 1u : 0u));
    if (!c.kept) continue;
    const DrawInstance& d = w.heap.back();
    EXPECT_EQ(d.rot[3], piece.rot.w);
    EXPECT_EQ(d.extra[1], -100.0f);
    EXPECT_EQ(d.extra[2], 1.0f);
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.pos[1], at.y);
    EXPECT_EQ(d.scale[2], 1.2f);
    EXPECT_EQ(d.mesh.tag, 1);
    EXPECT_EQ(d.mesh.d0, 240u);
    EXPECT_EQ(d.mesh.d2, 170u);
    EXPECT_EQ(d.material, 21);
  }
}

TEST(GroundStrikes, ThresholdsOfMassSpeedImpulseAndCount) {
  struct Case {
    float mass, fall_speed, impulse_per_mass;
    std::uint8_t strikes;
    float cooldown;
    bool strikes_ground;
  };
  const Case cases[] = {
      {1.39f, 8.0f, 3.0f, 0, 0.0f, false},  // too light, whatever its speed
      {2.0f, 2.5f, 3.0f, 0, 0.0f, false},
      {2.0f, 2.6f, 3.0f, 0, 0.0f, true},
      {2.0f, 2.6f, 1.0f, 0, 0.0f, false},  // the impulse must exceed the mass
      {2.0f, 8.0f, 3.0f, 2, 0.0f, true},
      {2.0f, 8.0f, 3.0f, 3, 0.0f, false},  // three strikes in a life at most
      {2.0f, 8.0f, 3.0f, 0, 0.1f, false},
  };
  for (const Case& c : cases) {
    World w = built(Map::Desert);
    const Vec3 at = ground_point(w, 30.0f, 40.0f);
    wreck::WreckPiece& p = add_body(w, at + Vec3{0.0f, 0.4f, 0.0f}, c.mass);
    p.vel = Vec3{0.0f, -c.fall_speed, 0.0f};  // as the last tick's contact pass left it
    p.ground_strikes = c.strikes;
    p.strike_cooldown = c.cooldown;
    // Differs on purpose from the stored p.vel: the strike is judged by the 8 or 2.6 m/s of p.vel,
    // while the damping checked below acts on this velocity of the body.
    w.physics.body_mut(p.body)->set_linvel(Vec3{1.0f, 2.0f, 0.0f});
    w.physics.contacts = {
        contact(wreck::kWreckPieceKind, static_cast<std::uint32_t>(p.id), 0, c.impulse_per_mass * c.mass, at)};
    const float before = w.terrain.height(at.x, at.z);
    const std::size_t dirt = w.debris_pools[bodies::kChunks].items.size();
    // Softness and height are read before the stage, since a strike lowers the ground at this very
    // point.
    const float g = w.ground_softness(at.x, at.z, at.y);

    world::contact_stage(w);
    const wreck::WreckPiece& q = w.mech_bodies.back();
    SCOPED_TRACE(testing::Message() << c.mass << " " << c.fall_speed << " " << int{c.strikes});
    EXPECT_EQ(q.ground_strikes, c.strikes + (c.strikes_ground ? 1 : 0));
    if (!c.strikes_ground) {
      EXPECT_EQ(w.terrain.height(at.x, at.z), before);
      continue;
    }
    ASSERT_GT(g, 0.0f);
    EXPECT_EQ(q.strike_cooldown, 0.35f);
    // Exactly 0.4, although the stage also counts this timer down: a landing sets it after the
    // countdown of the same tick.
    EXPECT_EQ(q.landing_timer, 0.4f);
    EXPECT_EQ(q.landing_softness, g);
    EXPECT_LT(w.terrain.height(at.x, at.z), before);
    // With 2 kg at 8 m/s, e = cbrt(64) = 4, so 2 + 6 g pieces of dirt fly, cut to a whole number
    // and to 10 at most. At 2.6 m/s e is about 1.89 and the count 2 + 2.84 g.
    const float e = std::cbrt(0.5f * c.mass * c.fall_speed * c.fall_speed);
    EXPECT_EQ(w.debris_pools[bodies::kChunks].items.size() - dirt,
              static_cast<std::size_t>(std::min(10.0f, 2.0f + 1.5f * e * g)));
    // Softer ground takes more speed, and far more of it vertically than sideways. For g = 0.5, k
    // is 0.65: the 1 m/s sideways drops to 0.87 and the 2 m/s upwards to 0.7.
    const float k = 0.6f * g + 0.35f;
    const Body& b = w.physics.body(q.body);
    EXPECT_FLOAT_EQ(b.linvel.x, 1.0f - 0.2f * k);
    EXPECT_FLOAT_EQ(b.linvel.y, (1.0f - k) * 2.0f);
  }
}

TEST(GroundStrikes, CityPitsNeedEnergyAndRoom) {
  struct Case {
    float fall_speed;
    bool by_building, carves;
  };
  // E = cbrt(0.5 m v^2) with m = 2: 6 m/s gives 3.30, 5.6 m/s 3.15.
  const Case cases[] = {{6.0f, false, true}, {5.6f, false, false}, {6.0f, true, false}};
  for (const Case& c : cases) {
    World w = built(Map::City);
    Vec3 at = street(w);
    if (c.by_building) {
      const CityBox& b = tall_box(w);
      // Only 0.3 m west of the wall at half its depth, so there is no room for a pit however hard
      // the strike.
      at = Vec3{b.min.x - 0.3f, 2.0f, 0.5f * (b.min.z + b.max.z)};
    }
    wreck::WreckPiece& p = add_body(w, at + Vec3{0.0f, 0.4f, 0.0f}, 2.0f);
    p.vel = Vec3{0.0f, -c.fall_speed, 0.0f};
    w.physics.contacts = {contact(wreck::kWreckPieceKind, static_cast<std::uint32_t>(p.id), 0, 10.0f, at)};
    const std::vector<std::uint8_t> pits = w.terrain.pits->cells;
    world::contact_stage(w);
    EXPECT_EQ(w.terrain.pits->cells != pits, c.carves) << c.fall_speed;
    // The strike counts towards the limit of three even when no pit is carved.
    EXPECT_EQ(w.mech_bodies.back().ground_strikes, 1);
    EXPECT_EQ(w.mech_bodies.back().landing_timer, -kDt);  // paved ground: no damping
  }
}

TEST(GroundStrikes, BounceLimitAfterALanding) {
  World w = built(Map::Desert);
  wreck::WreckPiece& p = add_body(w, ground_point(w, 30.0f, 40.0f) + Vec3{0.0f, 2.0f, 0.0f}, 3.0f);
  // A running timer stands for a recent landing on soft ground. The piece hangs 2 m up, so the
  // change in speed comes from the timer and not from a new strike.
  p.landing_timer = 0.3f;
  p.landing_softness = 0.5f;
  w.physics.body_mut(p.body)->set_linvel(Vec3{0.5f, 2.0f, 0.0f});
  world::contact_stage(w);
  const Vec3 v = w.physics.body(w.mech_bodies.back().body).linvel;
  // The first 0.4 m/s of the upward speed is kept and the 1.6 above it is cut by 40 %, which
  // leaves 1.36 m/s. Sideways speed is untouched.
  EXPECT_FLOAT_EQ(v.y, 0.4f + 1.6f * (1.0f - 0.4f));
  EXPECT_EQ(v.x, 0.5f);
}

TEST(Splashes, SizeRingAndSound) {
  World w = built(Map::Lake);
  w.time = 12.5;
  // The cursor is the slot that the next ripple will take. It has to stay put after the weak
  // splash and serves as the index of the entry written by the strong one.
  const std::uint64_t ring = w.fx.ripples.next;
  world::splash_stage(w, {physics::Splash{Vec3{1.0f, 0.0f, 2.0f}, 1.5f}});
  EXPECT_TRUE(w.events.empty());
  EXPECT_EQ(w.fx.ripples.next, ring);

  world::splash_stage(w, {physics::Splash{Vec3{1.0f, 0.0f, 2.0f}, 20.0f}});
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_EQ(w.events[0].kind(), 10);
  EXPECT_EQ(w.events[0].f32_at(8), 0.0f);
  // Size does not grow in proportion to strength: 4 gives 0.5 further down, but 20 gives 1.4 and
  // not 2.5. The ripple's last value follows from the size as 0.2 + 0.35 x size.
  EXPECT_EQ(w.events[0].f32_at(16), 1.4f);
  EXPECT_EQ(w.fx.ripples.entries[ring], (std::array<float, 4>{1.0f, 2.0f, 12.5f, 0.2f + 0.35f * 1.4f}));
  EXPECT_FLOAT_EQ(0.2f + 0.35f * 1.4f, 0.69f);

  // Eleven in one tick: the eleventh takes the first one's slot.
  std::vector<physics::Splash> many;
  for (int i = 0; i < 11; ++i) many.push_back(physics::Splash{Vec3{static_cast<float>(i), 0.0f, 0.0f}, 4.0f});
  const std::uint64_t first = w.fx.ripples.next;
  world::splash_stage(w, many);
  // Each splash has its index as x, so 10 in this slot means the eleventh replaced splash 0.
  EXPECT_EQ(w.fx.ripples.entries[first][0], 10.0f);
  EXPECT_EQ(w.fx.ripples.entries[first][3], 0.2f + 0.35f * 0.5f);
}

TEST(BuildingStrikes, HardEnoughAndOnceInHalfASecond) {
  World valley = built(Map::Valley);
  // An entry far out of date shows that the stage leaves the list alone on a map without a city:
  // nothing is added and not even old strikers are dropped.
  valley.recent_strikers = {RecentStriker{7, -50.0f}};
  const wreck::WreckPiece& v = add_body(valley, Vec3{0.0f, 5.0f, 0.0f}, 2.0f);
  valley.physics.contacts = {contact(wreck::kWreckPieceKind, static_cast<std::uint32_t>(v.id), 6, 60.0f, {})};
  world::building_strikes(valley);
  EXPECT_EQ(valley.recent_strikers, (std::vector<RecentStriker>{{7, -50.0f}}));

  World w = built(Map::City);
  w.time = 3.0;
  const wreck::WreckPiece& p = add_body(w, street(w) + Vec3{0.0f, 1.0f, 0.0f}, 2.0f);
  const auto tag = static_cast<std::uint32_t>(p.id);
  // Strength m (J / m - 3) / 30: 0.3 at J = 3 m + 9 does nothing.
  w.physics.contacts = {contact(6, 0, wreck::kWreckPieceKind, 15.0f, {})};
  // The piece is on the second side of this record, so its id goes into tag2.
  w.physics.contacts[0].tag2 = tag;
  world::building_strikes(w);
  EXPECT_TRUE(w.recent_strikers.empty());

  // For m = 2 this gives 2 x (8 - 3) / 30 = 0.33, just over the 0.3 that 15 gave. The record stays
  // in the list, so the later calls see the same hit again.
  w.physics.contacts[0].impulse = 16.0f;
  world::building_strikes(w);
  EXPECT_EQ(w.recent_strikers, (std::vector<RecentStriker>{{p.id, 3.0f}}));
  // After 0.45 s the entry from 3.0 still holds the piece back. At exactly 0.5 s the hit counts
  // again, and the new time replaces the old entry instead of adding a second one.
  w.time = 3.45;
  world::building_strikes(w);
  EXPECT_EQ(w.recent_strikers.size(), 1u);
  w.time = 3.5;
  world::building_strikes(w);
  EXPECT_EQ(w.recent_strikers, (std::vector<RecentStriker>{{p.id, 3.5f}}));
}

// A spotter that sees the player, and mech 1 charging a salvo.
World spotted() {
  World w = built(Map::Valley);
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Spotter, p.x + 30.0f, p.z, 0.0f, true, 1.0f, 32.0f);
  w.mechs.back().role->sees = true;
  // A running attack timer is what makes mech 1 a target for the link beam.
  w.mechs[1].role->attack_timer = 0.5f;
  return w;
}

TEST(SpotterBeams, SightLinkAndBlink) {
  struct Case {
    double time;
    bool sees, player_alive;
    std::size_t glows;
  };
  const Case cases[] = {
      {0.0, true, true, 3},      // sight beam, link beam and flare
      {0.33660, true, true, 1},  // sin(14 t) = -1: the link blinks off
      {0.0, false, true, 0},
      {0.0, true, false, 0},
  };
  for (const Case& c : cases) {
    World w = spotted();
    w.time = c.time;
    w.mechs.back().role->sees = c.sees;
    w.player().alive = c.player_alive;
    const std::size_t before = w.fx.glow.particles.size();
    world::spotter_beams(w);
    ASSERT_EQ(w.fx.glow.particles.size() - before, c.glows) << c.time;
    // With the player dead or out of sight the link goes dark as well, although mech 1 is still
    // charging.
    if (c.glows == 0) continue;
    // New particles come in a fixed order: sight beam, link beam, flare. The sight beam is there
    // even when the link blinks off.
    const fx::Particle& sight = w.fx.glow.particles[before];
    const Vec3 body = w.player().body_point();
    EXPECT_EQ(sight.position, body);
    // For a beam, velocity is a span and not a motion: it reaches from the spotter to the player,
    // where the particle is placed, and the particle is frozen.
    EXPECT_EQ(sight.velocity, body - w.mechs.back().body_point());
    EXPECT_EQ(sight.color, (Vec3{1.4f, 4.5f, 7.0f}));
    EXPECT_EQ(sight.size, 0.1f);
    EXPECT_EQ(sight.frozen, 1);
    EXPECT_EQ(sight.streak, 1.0f);
    if (c.glows < 3) continue;
    const fx::Particle& link = w.fx.glow.particles[before + 1];
    EXPECT_EQ(link.position, w.mechs[1].bones[7].pos);
    EXPECT_EQ(link.size, 0.24f);
    const fx::Particle& flare = w.fx.glow.particles[before + 2];
    EXPECT_EQ(flare.position, w.mechs.back().body_point());
    EXPECT_EQ(flare.size, 1.4f);
    EXPECT_EQ(flare.streak, 0.0f);
  }
}

TEST(Sight, AshCloudsAndFronts) {
  const volcano::AshCloud cloud{0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 60.0f, 10.0f};
  const roles::CloudShape s = roles::cloud_at(cloud, 4.5f);
  EXPECT_FLOAT_EQ(s.density, 0.5f);
  EXPECT_FLOAT_EQ(s.radius, 7.27f);
  // Both densities fit a smoothstep over the first 9 s: t = 4.5 / 9 gives 0.5, and t = 1 / 9 gives
  // 3/81 - 2/729 = 0.0343.
  EXPECT_NEAR(roles::cloud_at(cloud, 1.0f).density, 0.0343f, 1e-4f);
  EXPECT_LE(roles::cloud_at(cloud, 52.5f).density, 0.5f);

  World w = built(Map::Volcano);
  // Replaces the map's own clouds, so that no other cloud can block the lines tested below.
  w.volcano->clouds = {cloud};
  w.time = 20.0;
  // Must use the same time as the world, or the centre and radius would not be those of the cloud
  // the sight test sees.
  const roles::CloudShape now = roles::cloud_at(cloud, 20.0f);
  const Vec3 c = now.centre;
  const float r = now.radius;
  EXPECT_TRUE(roles::cloud_blocks_sight(w, c - Vec3{2.0f * r, 0.0f, 0.0f}, c + Vec3{2.0f * r, 0.0f, 0.0f}));
  // Grazing at 0.85 of the radius is not blocked; at 0.75 it is.
  const Vec3 off{0.0f, 0.0f, 0.85f * r};
  EXPECT_FALSE(
      roles::cloud_blocks_sight(w, c + off - Vec3{2.0f * r, 0.0f, 0.0f}, c + off + Vec3{2.0f * r, 0.0f, 0.0f}));
  const Vec3 in{0.0f, 0.0f, 0.75f * r};
  EXPECT_TRUE(roles::cloud_blocks_sight(w, c + in - Vec3{2.0f * r, 0.0f, 0.0f}, c + in + Vec3{2.0f * r, 0.0f, 0.0f}));

  // Through a front the spotter's sight shortens from 90 m.
  EXPECT_NEAR(storm::sight_range(0.05f, 90.0f), 350.1f, 0.01f);
  // The values fit range x (1 - 0.55 x): 90 x 0.89 = 80.1 here and 90 x 0.45 = 40.5 at full
  // strength. At 0.05 the range that fits is 360 and not 90, as 360 x 0.9725 = 350.1.
  EXPECT_NEAR(storm::sight_range(0.2f, 90.0f), 80.1f, 0.01f);
  EXPECT_NEAR(storm::sight_range(1.0f, 90.0f), 40.5f, 0.01f);
}

TEST(KilledMechs, FlightLandingAndRemains) {
  World w = built(Map::Valley);
  Mech& m = w.mechs[1];
  m.alive = false;
  m.dying = true;
  m.vel += Vec3{5.0f, 3.0f, 0.0f};
  const float yaw = m.legs_yaw;
  // Kept so that the landing blast can be replayed later from the same terrain and random state.
  const World before = w;
  const std::size_t plates = w.debris_pools[bodies::kPlates].items.size();

  world::killed_mechs_falling(w);
  // Standing on the ground when it died, it lands on the first tick.
  EXPECT_FALSE(m.dying);
  // One tick of turning and tilting is still applied, even though the mech lands in that tick.
  EXPECT_EQ(m.legs_yaw, yaw + 5.0f * kDt);
  EXPECT_EQ(m.hover_tilt[0], 1.2f * kDt);
  EXPECT_EQ(m.bones[0], m.bones[13]);
  // Its blast on landing (the ground as it was) comes before the eight plates.
  const float g = std::max(before.terrain.height(m.pos.x, m.pos.z), 0.0f);
  World blown = before;
  blown.mechs[1] = m;
  weapons::explode(blown, {m.pos.x, g + 0.3f, m.pos.z}, 0.5f, {.owner = m.id, .style = 7});
  const auto& pool = w.debris_pools[bodies::kPlates].items;
  EXPECT_EQ(std::count_if(pool.begin() + static_cast<std::ptrdiff_t>(plates), pool.end(),
                          [](const bodies::Debris& d) { return d.burn == 0.0f; }),
            8);
  // The replayed blast leaves the generator where the plates begin to draw. Eight plates take ten
  // numbers each, so 80 further draws must lead to the world's own state; one draw more or less,
  // or another order, would break the match.
  Pcg32 drawn = blown.rng;
  for (int i = 0; i < 8 * (4 + 6); ++i) drawn.next_u32();
  EXPECT_EQ(w.rng, drawn);

  ASSERT_EQ(w.heap.size(), 2u);
  const Quat q = qmul(yaw_quat(m.legs_yaw), roll_quat(0.25f));
  const DrawInstance& hull = w.heap[0];
  EXPECT_EQ((std::array{hull.rot[0], hull.rot[1], hull.rot[2], hull.rot[3]}), (std::array{q.x, q.y, q.z, q.w}));
  EXPECT_EQ((std::array{hull.pos[0], hull.pos[1], hull.pos[2]}), (std::array{m.pos.x, g + 0.35f, m.pos.z}));
  EXPECT_EQ((std::array{hull.extra[0], hull.extra[1], hull.extra[2]}), (std::array{0.9f, g + 0.3f, 1.0f}));
  EXPECT_EQ((std::array{hull.scale[0], hull.scale[1], hull.scale[2]}), (std::array{1.0f, 0.7f, 1.0f}));
  EXPECT_EQ(hull.color[1], 0.12f);
  EXPECT_EQ(hull.mesh.tag, 0);
  EXPECT_EQ((std::array{hull.mesh.d0, hull.mesh.d1, hull.mesh.d2, hull.mesh.d3}), (std::array{1400u, 500u, 1800u, 160u}));
  const DrawInstance& torn = w.heap[1];
  // The torn part's offset is given in the frame of the tilted hull, so it turns with q. It is
  // measured from 0.3 m above the ground, while the hull itself sits at 0.35 m.
  const Vec3 at = Vec3{m.pos.x, g + 0.3f, m.pos.z} + rotate(q, Vec3{0.3f, 0.1f, 0.4f});
  EXPECT_EQ((std::array{torn.pos[0], torn.pos[1], torn.pos[2]}), (std::array{at.x, at.y, at.z}));
  EXPECT_EQ(torn.scale[1], 1.0f);
  EXPECT_EQ(torn.mesh.d0, 3600u);
}

TEST(KilledMechs, HighFallsRoofsAndTheHeapRing) {
  struct Case {
    Map map;
    float above;  // m over the landing height
    float dead_time;
    std::uint8_t detail;
    bool lands;
  };
  const Case cases[] = {
      {Map::Valley, 30.0f, 1.0f, 3, false},
      {Map::Valley, 30.0f, 8.0f, 3, true},  // lands where it is after 8 s
      {Map::City, 0.3f, 1.0f, 3, true},     // on the roof, not the street below
      {Map::Valley, 0.0f, 1.0f, 0, true},   // a full heap at detail 0 recycles
  };
  for (const Case& c : cases) {
    World w = built(c.map);
    w.detail = c.detail;
    if (c.detail == 0) {
      w.heap.assign(120, DrawInstance{});
      // The cursor starts on the last slot so that the two pieces of one wreck straddle the wrap:
      // the hull goes into 119, the torn part into 0, and the cursor ends at 1.
      w.heap_cursor = 119;
    }
    Mech& m = w.mechs[1];
    float g = std::max(w.terrain.height(m.pos.x, m.pos.z), 0.0f);
    if (c.map == Map::City) {
      const CityBox& b = tall_box(w);
      m.pos.x = 0.5f * (b.min.x + b.max.x);
      m.pos.z = 0.5f * (b.min.z + b.max.z);
      // The landing height is the highest roof within 0.6 m of the mech, which has just been moved
      // to the middle of the tall box.
      g = city::max_roof_near(*w.terrain.city, m.pos.x, m.pos.z, 0.6f);
    }
    m.pos.y = g + c.above;
    m.vel = Vec3{0.0f};
    m.alive = false;
    m.dying = true;
    m.dead_time = c.dead_time;
    world::killed_mechs_falling(w);
    SCOPED_TRACE(testing::Message() << map_key(c.map) << " " << c.above << " " << c.dead_time);
    EXPECT_EQ(m.dying, !c.lands);
    if (!c.lands) {
      // A mech still in the air leaves no remains yet.
      EXPECT_TRUE(w.heap.empty());
      continue;
    }
    if (c.detail == 0) {
      ASSERT_EQ(w.heap.size(), 120u);
      EXPECT_EQ(w.heap[119].mesh.d0, 1400u);
      EXPECT_EQ(w.heap[0].mesh.d0, 3600u);
      EXPECT_EQ(w.heap_cursor, 1u);
      continue;
    }
    ASSERT_EQ(w.heap.size(), 2u);
    // Read from a fresh map, because the landing blast can change this world's ground. The mech
    // that runs out of time 30 m up has its remains on the ground too, not at the height it had
    // reached.
    const float ground = std::max(built(c.map).terrain.height(m.pos.x, m.pos.z), 0.0f);
    EXPECT_EQ(w.heap[0].pos[1], (c.map == Map::City ? g : ground) + 0.35f);
  }
}

TEST(KilledMechs, AShotSpotterFallsOutOfTheSkyInTheTick) {
  World w = built(Map::Valley);
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Spotter, p.x + 30.0f, p.z, 0.0f, true, 1.0f, 32.0f);
  const std::size_t i = w.mechs.size() - 1;
  w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 100.0f, false, false);
  ASSERT_TRUE(w.mechs[i].dying);
  const float start_x = w.mechs[i].pos.x;
  int ticks = 0;
  // The cap keeps a mech that never lands from hanging the test; the tick count checked below then
  // fails instead.
  while (w.mechs[i].dying && ticks < 600) {
    w.step(TickInput{}, 0.0f);
    ++ticks;
  }
  // 13 m down at 13 m/s^2 after a 3 m/s fling: well within the 8 s limit.
  EXPECT_LT(ticks, 120);
  EXPECT_GT(w.mechs[i].pos.x, start_x);
  EXPECT_EQ(w.heap.size(), 2u);
}

}  // namespace
}  // namespace kor
