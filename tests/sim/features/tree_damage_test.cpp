/*
 * Follows a tree from a shake through felling to its pieces falling, striking, splitting, floating
 * and freezing. A Grove bundles the terrain, physics, trees, effects and event list that the tree
 * functions write to. Tests of single rules write contacts, ages or cached velocities by hand and
 * call update alone, while the topple and water tests run tick, which steps the physics first.
 * Exact thresholds are bracketed by values just below and just above them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "sim/fixtures/scatter_fixtures.h"
#include "sim/weather/air.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"

namespace kor {
namespace {

// Flat ground at a given height with trees on it, and everything the tree code
// writes to.
struct Grove {
  // Declared before physics, which is constructed from it; members are initialised in order of
  // declaration.
  Terrain ground;
  Physics physics;
  Trees trees;
  fx::Fx fx;
  air::Air air = air::Air::create({0.0f, 0.0f});
  std::vector<WorldEvent> events;

  explicit Grove(float height = 0.0f)
      : ground(test::uniform_terrain(Map::Valley, {{terrain::kHeight, height}})), physics(ground) {
    trees.grid.resize(Trees::kGridCells);
  }

  // Adds a standing tree the way a built map would hold it. The shake and sway lists run parallel
  // to the tree list and share its index, so each needs an entry too, and the grid needs the index
  // in the cell of the base. The base lies 0.2 m below the ground, so on flat ground at 0 a tree
  // has y = -0.2.
  std::size_t add(std::uint8_t kind, float x, float z, float height = 12.0f, float girth = 10.0f) {
    TreeRecord r;
    r.kind = kind;
    r.x = x;
    r.z = z;
    r.y = ground.height(x, z) - 0.2f;
    r.height = height;
    r.girth = girth;
    r.crown = 0.17f * girth;
    r.yaw = 0.3f;
    r.few_leaves = kind <= 1 ? 1 : 0;
    const std::size_t i = trees.trees.size();
    trees.trees.push_back(r);
    trees.grid[trees::grid_cell(x, z)].push_back(static_cast<std::uint32_t>(i));
    trees.shake_prev.push_back({0.0f, 0.0f});
    trees.sway.push_back({});
    trees.sway_prev.push_back({});
    trees.sway_state.push_back({});
    trees.trees[i].collider =
        trees::spawn_body(trees, i, 1.0f, [&](const FixedCollider& c) { return insert_fixed(physics, c); });
    return i;
  }

  // Takes the height of the hit above the tree's base and turns it into the world height that
  // smash expects. The push defaults to +x.
  bool smash(std::size_t i, float above_base, Felling f, float px = 1.0f, float pz = 0.0f) {
    return trees::smash(trees, i, trees.trees[i].y + above_base, px, pz, f, physics, fx, events);
  }

  std::vector<TreeCrush> update() {
    return trees::update(trees, kDt, physics, ground, fx, events, air, 0.0f);
  }

  // The physics step has to come first, since update reads the contacts that the step leaves
  // behind. Crushes are collected over all ticks because each update returns just its own.
  void tick() {
    physics.step(kDt, ground);
    for (const TreeCrush& c : update()) crushes.push_back(c);
  }
  std::vector<TreeCrush> crushes;

  std::size_t count_events(std::uint8_t kind) const {
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const WorldEvent& e) { return e.kind() == kind; }));
  }
};

// The generation goes along with the index, so a handle to a removed collider does not match a
// later one in the same slot.
ColliderHandle handle(ColliderId c) { return {c.index, c.generation}; }

// A contact of this step between a piece and something else.
ContactRecord touch(std::uint32_t piece, std::uint32_t other_kind, std::uint32_t other_id, float force, Vec3 point) {
  // The 3 marks the first party as a tree piece; as the other party, 2 is a trunk and 4 a mech.
  // The record holds an impulse, so the force is multiplied by the step and a test can state its
  // limits as forces.
  return ContactRecord{3, piece, other_kind, other_id, {}, {}, force * kDt, point, {0.0f, 1.0f, 0.0f}};
}

TEST(TreeShake, HitsAddUpAndSettle) {
  Grove g;
  g.add(0, 0.0f, 0.0f);
  g.add(0, 20.0f, 0.0f);
  // The amount a blast 5 m away gives inside 0.8 of its 9 m radius.
  const float amount = (1.0f - 5.0f / 7.2f) * 0.08f;
  trees::hit(g.trees, 0, 3.0f, 4.0f, amount);
  // The axis lies across the push: a push (x, z) gives (z, 0, -x) at unit length, so (3, 4)
  // becomes (0.8, 0, -0.6).
  EXPECT_EQ(g.trees.trees[0].axis, Vec3(0.8f, 0.0f, -0.6f));
  trees::hit(g.trees, 0, 2.0f, 0.0f, 0.01f);
  // A second hit adds to the rate and replaces the axis but must not list the tree twice, or it
  // would be stepped twice per tick.
  EXPECT_EQ(g.trees.shaking, std::vector<std::uint32_t>{0});
  EXPECT_EQ(g.trees.trees[0].shake_rate, amount + 0.01f);
  EXPECT_EQ(g.trees.trees[0].axis, Vec3(0.0f, 0.0f, -1.0f));

  const std::uint64_t rev = g.trees.revision;
  trees::shake_step(g.trees, kDt);
  // The shake is still zero, so damping of 3.2 per second is all that acts. The new rate then
  // moves the shake: about 0.0344 falls to 0.0326 rad/s, and the shake becomes about 0.00054 rad.
  const float rate = (amount + 0.01f) + (-3.2f * (amount + 0.01f)) * kDt;
  EXPECT_FLOAT_EQ(g.trees.trees[0].shake_rate, rate);
  EXPECT_FLOAT_EQ(g.trees.trees[0].shake, rate * kDt);
  EXPECT_EQ(g.trees.shake_prev[0][1], 0.0f);

  int ticks = 1;
  while (!g.trees.shaking.empty() && ticks < 600) {
    trees::shake_step(g.trees, kDt);
    EXPECT_EQ(g.trees.moved, std::vector<std::uint32_t>{0});  // the shaken tree moves alone
    ++ticks;
  }
  EXPECT_LT(ticks, 5 * 60);
  // The end is an exact zero, not a small remainder, which is what lets the tree leave the shaking
  // list.
  EXPECT_EQ(g.trees.trees[0].shake, 0.0f);
  EXPECT_EQ(g.trees.trees[0].shake_rate, 0.0f);
  EXPECT_NE(g.trees.shake_prev[0][1], 0.0f);  // the last value stays until the next hit
  // A shake moves a tree in place: nothing the renderer rebuilds its vegetation for.
  EXPECT_EQ(g.trees.revision, rev);
  trees::shake_step(g.trees, kDt);
  EXPECT_TRUE(g.trees.moved.empty());
  EXPECT_EQ(g.trees.revision, rev);

  // A fallen tree takes no hit, and one felled while shaking leaves the list.
  trees::hit(g.trees, 1, 1.0f, 0.0f, 0.08f);
  ASSERT_TRUE(g.smash(1, 3.0f, Felling::hinge(0.1f)));
  trees::hit(g.trees, 1, 1.0f, 0.0f, 0.08f);
  EXPECT_EQ(g.trees.trees[1].shake_rate, 0.0f);
  trees::shake_step(g.trees, kDt);
  EXPECT_TRUE(g.trees.shaking.empty());
}

TEST(TreeSmash, BreakFractionAndStump) {
  struct Case {
    std::uint8_t kind;
    float above_base;  // of the hit
    float e;
  };
  // Height 10 m: the break is capped at 0.55 (kind 2 at its break cap 0.28); under
  // 0.25 m of stump, or a hit below the base, uproots.
  for (const Case c : {Case{0, 3.0f, 0.3f}, {0, 8.0f, 0.55f}, {2, 8.0f, 0.28f}, {0, 0.2f, 0.0f}, {0, -1.0f, 0.0f}}) {
    Grove g;
    g.add(c.kind, 10.0f, -4.0f, 10.0f, 5.0f);
    // Copied before the hit, because smash replaces the tree's collider with the stump's or clears
    // it. The old id must then lead to nothing.
    const ColliderId trunk = *g.trees.trees[0].collider;
    ASSERT_TRUE(g.smash(0, c.above_base, Felling::hinge(0.2f)));
    const TreeRecord& t = g.trees.trees[0];
    EXPECT_EQ(t.fallen, 1);
    // The fraction is the height of the hit over the tree's height: 3 m of 10 gives 0.3, while 8 m
    // would give 0.8 and is cut to the cap. At 0.2 m the stump would be too short, so the fraction
    // drops to 0.
    EXPECT_FLOAT_EQ(t.standing, c.e) << int(c.kind) << " " << c.above_base;
    EXPECT_EQ(g.physics.try_collider(handle(trunk)), nullptr);
    EXPECT_EQ(t.collider.has_value(), c.e > 0.0f);
    if (t.collider) {
      const Collider& stump = g.physics.collider(handle(*t.collider));
      // The stump keeps the tree's index and the trunk's kind, so contacts still treat it as tree
      // 0.
      EXPECT_EQ(stump.user, (UserData{0, 2, 0}));
      EXPECT_EQ(stump.shape->kind, ShapeKind::Capsule);
      EXPECT_LT(stump.local.translation.y, t.y + c.e * 10.0f / 2.0f);
    }
    ASSERT_EQ(g.trees.falling.size(), 1u);
    // The piece starts where the stump ends, so the two make up the whole tree without overlap.
    EXPECT_FLOAT_EQ(g.trees.falling[0].lo, c.e);
    // Leaves, then chips or earth clods and a burst of clods.
    EXPECT_EQ(g.fx.billow.particles.size(), c.e > 0.0f ? 4u + 6u : 4u + 10u + 6u);
    // The first four particles are the leaves, so index 4 is the first chip or clod, and its
    // colour tells a break from an uprooting.
    const Vec3 bit = g.fx.billow.particles[4].color;
    EXPECT_EQ(bit, c.e > 0.0f ? Vec3(0.55f, 0.42f, 0.26f) : Vec3(0.24f, 0.17f, 0.1f));

    // A fallen tree refuses a second hit and adds no further piece.
    EXPECT_FALSE(g.smash(0, 3.0f, Felling::hinge(0.2f)));
    EXPECT_EQ(g.trees.falling.size(), 1u);
  }
}

TEST(TreeSmash, HingeAndThrow) {
  Grove g;
  g.add(0, 0.0f, 0.0f, 10.0f, 5.0f);
  g.add(1, 30.0f, 0.0f, 10.0f, 5.0f);
  // A blast 2 m away inside 0.3 of its 9 m radius: closeness 0.259, push 0.254.
  const float k = 1.0f - 2.0f / 2.7f;
  const float speed = 0.4f * k + 0.15f;
  const std::uint64_t rev = g.trees.revision;
  ASSERT_TRUE(g.smash(0, 3.0f, Felling::hinge(speed), 0.0f, 2.0f));
  const TreeRecord& t = g.trees.trees[0];
  // Refers into the falling list, so it is used only up to the second smash, which adds a piece
  // and may move the list's storage.
  const TreePiece& p = g.trees.falling[0];
  EXPECT_EQ(p.id, 0u);
  EXPECT_EQ(g.trees.next_piece_id, 1u);
  EXPECT_EQ(g.trees.revision, rev + 1);
  EXPECT_EQ(p.hi, 1.0f);
  EXPECT_EQ(p.cooldown, 0.3f);
  EXPECT_EQ(p.linvel, Vec3(0.0f));
  EXPECT_FALSE(p.landed);
  EXPECT_EQ(p.position, Vec3(t.x, t.y, t.z));
  ASSERT_TRUE(p.body && p.joint);

  const Body& b = g.physics.body(*p.body);
  EXPECT_TRUE(b.is_dynamic());
  EXPECT_EQ(b.linear_damping, 0.1f);
  EXPECT_EQ(b.angular_damping, 0.5f);
  EXPECT_EQ(b.pose.rotation, yaw_quat(0.3f));
  EXPECT_FLOAT_EQ(b.mass(), p.mass);
  // Pushed along +z, it turns about +x and its hinge point starts at rest.
  EXPECT_EQ(b.angvel, Vec3(speed, 0.0f, 0.0f));
  const Vec3 pivot{t.x, t.y + 0.3f * 10.0f, t.z};
  // The velocity at a point is the body's own plus its spin crossed with the offset from the
  // centre of mass. It has to vanish at the pivot, or the hinge would jerk the trunk on the first
  // step.
  const Vec3 at_pivot = b.linvel + cross(b.angvel, pivot - b.world_com());
  EXPECT_NEAR(length(at_pivot), 0.0f, 1e-6f);
  EXPECT_GT(b.linvel.z, 0.0f);
  const Joint& j = g.physics.joint(*p.joint);
  EXPECT_EQ(j.body1, g.physics.anchor_body);
  // Of the six bits just bit 3 is clear, which leaves one motion free: turning about the joint
  // frame's x axis. The checks below lay that axis along the hinge on both bodies.
  EXPECT_EQ(j.locked_axes, 0b110111);
  EXPECT_EQ(j.frame1.translation, pivot);
  const Vec3 axis = rotate(j.frame1.rotation, {1.0f, 0.0f, 0.0f});
  EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
  EXPECT_NEAR(length(transform_point(b.pose * j.frame2, {}) - pivot), 0.0f, 1e-5f);
  const Vec3 axis2 = rotate((b.pose * j.frame2).rotation, {1.0f, 0.0f, 0.0f});
  EXPECT_NEAR(axis2.x, 1.0f, 1e-6f);

  ASSERT_EQ(g.events.size(), 2u);
  // The sound comes from 1 m above the break: with the base at -0.2 m and a break 3 m up, at 3.8
  // m.
  EXPECT_EQ(g.events[0], WorldEvent::sound(8, t.x, t.y + 0.3f * 10.0f + 1.0f, t.z));
  EXPECT_EQ(g.events[1], WorldEvent::noise(t.x, t.z, 40.0f));
  for (std::size_t i = 4; i < g.fx.billow.particles.size(); ++i) {
    const fx::Particle& c = g.fx.billow.particles[i];
    EXPECT_EQ(c.position, Vec3(t.x, t.y + 0.3f * 10.0f + 0.3f, t.z));
    EXPECT_GE(c.velocity.z, 0.0f);  // 3 n.z +- 3
    EXPECT_LE(c.velocity.z, 6.0f);
    EXPECT_EQ(c.life, 1.8f);
    EXPECT_EQ(c.gravity, 9.8f);
    EXPECT_EQ(c.bounce, 0.1f);
    EXPECT_EQ(c.ground_mode, 1);
    EXPECT_EQ(c.erosion_end, 0.3f);
  }

  // Thrown: no hinge, the spin about the axis across the push.
  ASSERT_TRUE(g.smash(1, 3.0f, Felling::thrown({5.0f, 2.0f, 0.0f}, 1.2f), 1.0f, 0.0f));
  const TreePiece& q = g.trees.falling[1];
  EXPECT_EQ(q.id, 1u);
  EXPECT_FALSE(q.joint);
  EXPECT_EQ(g.physics.body(*q.body).linvel, Vec3(5.0f, 2.0f, 0.0f));
  // The rule for the axis is the same as for a shake: a push along +x turns the tree about -z.
  EXPECT_EQ(g.physics.body(*q.body).angvel, Vec3(0.0f, 0.0f, -1.2f));
}

TEST(TreeSlices, CollidersAndMass) {
  struct Case {
    std::uint8_t kind;
    float from, to;
    std::size_t capsules, blocks;
  };
  // Kind 0 whole: trunk and three crown blocks. Kind 2 above its trunk end: the
  // crown block alone; its top tenth holds neither.
  for (const Case c : {Case{0, 0.0f, 1.0f, 1, 3}, {2, 0.4f, 1.0f, 0, 1}, {2, 0.9f, 1.0f, 0, 0}, {0, 0.3f, 0.55f, 1, 1}}) {
    Grove g;
    g.add(c.kind, 0.0f, 0.0f, 10.0f, 5.0f);
    const BodyHandle body = g.physics.insert_body(BodyDesc{});
    const float mass = trees::attach_pieces(g.trees.trees, 0, c.from, c.to, 9, body, g.physics);
    const TreeKind& k = trees::kind_of(c.kind);
    float expect = 0.0f;
    std::size_t capsules = 0, blocks = 0;
    for (const ColliderHandle h : g.physics.body(body).colliders) {
      const Collider& col = g.physics.collider(h);
      EXPECT_EQ(col.user, (UserData{9, 3, 0}));
      EXPECT_EQ(col.memberships, 8u);
      EXPECT_EQ(col.filter, 15u);
      EXPECT_TRUE(col.force_events && col.filter_contacts);
      // With a step of 1/60 s the factor of 60 cancels, so the threshold is in effect the
      // collider's mass, but at least 0.3.
      EXPECT_FLOAT_EQ(col.force_threshold, 60.0f * std::max(*col.mass, 0.3f) * kDt);
      if (col.shape->kind == ShapeKind::Capsule) {
        ++capsules;
        // The trunk ends below the treetop, so a slice that reaches past the trunk's end gets a
        // capsule just up to there.
        const float g_end = std::min(c.to, k.trunk_end);
        const float len = 10.0f * (g_end - c.from);
        // The radius is interpolated from base to top at the middle of the slice's trunk part,
        // then scaled by the girth of 5.
        const float r = (std::clamp((g_end + c.from) / 2.0f / k.trunk_end, 0.0f, 1.0f) * (k.top_radius - k.base_radius) +
                         k.base_radius) * 5.0f;
        EXPECT_FLOAT_EQ(col.shape->radius, r);
        // The round caps count towards the length. A slice shorter than it is thick would get a
        // negative half height, so 0.02 is the floor.
        EXPECT_FLOAT_EQ(col.shape->half_height, std::max(len / 2.0f - r, 0.02f));
        EXPECT_FLOAT_EQ(col.local.translation.y, 10.0f * (c.from + g_end) / 2.0f);
        // The factor is 0.8 pi, so the mass is that of a plain cylinder of this length at a
        // density of 0.8.
        EXPECT_FLOAT_EQ(*col.mass, 2.5132742f * r * r * len);
        EXPECT_EQ(col.friction, 0.9f);
      } else {
        ASSERT_EQ(col.shape->kind, ShapeKind::RoundCuboid);
        // Blocks are matched in order from the kind's first one, which fits because no case here
        // skips the first block and still includes a later one.
        const TreeKind::Block& b = k.blocks[blocks++];
        const float s = b.size * 5.0f;
        EXPECT_FLOAT_EQ(col.shape->half_extents.x, 0.42f * s);
        EXPECT_FLOAT_EQ(col.shape->half_extents.y, 0.3f * s);
        EXPECT_FLOAT_EQ(col.shape->radius, 0.2f * s);
        EXPECT_FLOAT_EQ(col.local.translation.y, 10.0f * b.at);
        EXPECT_FLOAT_EQ(*col.mass, 0.050265487f * s * s * s);
        EXPECT_EQ(col.friction, 1.2f);
      }
      expect += *col.mass;
    }
    EXPECT_EQ(capsules, c.capsules);
    EXPECT_EQ(blocks, c.blocks);
    // The floor matters for the slice that holds neither trunk nor crown: its sum is 0, and the
    // mass returned is 0.05.
    EXPECT_FLOAT_EQ(mass, std::max(expect, 0.05f));
  }
}

TEST(TreePieces, ContactRules) {
  Grove g;
  g.add(0, 0.0f, 0.0f, 12.0f, 10.0f);
  g.add(0, 4.0f, 0.0f, 12.0f, 10.0f);
  ASSERT_TRUE(g.smash(0, 2.0f, Felling::hinge(0.3f)));
  // A fresh piece has a cooldown of 0.3 s, during which its contacts would not count.
  g.trees.falling[0].cooldown = 0.0f;
  const float r = trees::trunk_radius(g.trees, 1, 0.1f);
  // The force needed to knock a tree down grows with the square of its trunk radius and is never
  // below 2. The tests use 0.99 and 1.01 times this value.
  const float knock = 30.0f * r * r + 2.0f;

  // Own trunk, another trunk just under the knock-down force, a mech under 2.
  g.physics.contacts = {touch(0, 2, 0, 1e4f, {0, 3, 0}), touch(0, 2, 1, 0.99f * knock, {3, 4, 0}),
                        touch(0, 4, 77, 1.9f, {1, 1, 1})};
  EXPECT_TRUE(g.update().empty());
  EXPECT_EQ(g.trees.falling.size(), 1u);
  EXPECT_EQ(g.trees.trees[1].fallen, 0);

  // A mech crush, once per cooldown; a trunk knocked down at the contact height.
  g.trees.falling[0].cooldown = 0.0f;
  g.trees.falling[0].linvel = {1.0f, 0.0f, 0.0f};
  g.trees.falling[0].angvel = {0.0f, 0.0f, 0.0f};
  // Both mechs are hit hard enough, but the first crush starts the cooldown, so 78 is spared in
  // the same update.
  g.physics.contacts = {touch(0, 4, 77, 2.5f, {1, 1, 1}), touch(0, 4, 78, 50.0f, {1, 1, 1}),
                        touch(0, 2, 1, 1.01f * knock, {3, 4, 0})};
  const std::vector<TreeCrush> crushes = g.update();
  ASSERT_EQ(crushes.size(), 1u);
  EXPECT_EQ(crushes[0].mech_id, 77u);
  EXPECT_NEAR(crushes[0].force, 2.5f, 1e-4f);
  EXPECT_EQ(crushes[0].point, Vec3(1.0f));
  // The crush reports the velocity cached on the piece, set by hand above, and not the body's
  // present one.
  EXPECT_EQ(crushes[0].velocity, Vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(crushes[0].mass, g.trees.falling[0].mass);
  // The cooldown starts at 0.5 s and already loses one step in the same update.
  EXPECT_FLOAT_EQ(g.trees.falling[0].cooldown, 0.5f - kDt);
  ASSERT_EQ(g.trees.falling.size(), 2u);
  EXPECT_EQ(g.trees.trees[1].fallen, 1);
  // The stump is cut at the contact height, 4 m, less the base; the push speed is
  // the floor 0.1 rad/s.
  EXPECT_FLOAT_EQ(g.trees.trees[1].standing, (4.0f - g.trees.trees[1].y) / 12.0f);
  EXPECT_FLOAT_EQ(length(g.physics.body(*g.trees.falling[1].body).angvel), 0.1f);

  // A mech it already crushed is spared.
  g.trees.falling[0].cooldown = 0.0f;
  g.trees.falling[0].last_crushed = 77;
  g.physics.contacts = {touch(0, 4, 77, 50.0f, {1, 1, 1})};
  EXPECT_TRUE(g.update().empty());
}

TEST(TreePieces, ImpactsAndSplits) {
  Grove g;
  g.add(0, 0.0f, 0.0f, 12.0f, 10.0f);
  ASSERT_TRUE(g.smash(0, 2.0f, Felling::hinge(0.3f)));
  const std::uint64_t rev = g.trees.revision;
  TreePiece& p = g.trees.falling[0];
  p.cooldown = 0.0f;
  const float mass = p.mass;
  const Body& b = g.physics.body(*p.body);
  // Cached velocity as the body has it now: no change at the point, so no impact sound.
  p.linvel = b.linvel;
  p.angvel = b.angvel;
  g.events.clear();
  // The limit scales with the piece's mass and lies between these two forces. The noise at x = 0.5
  // shows that the second contact is the one that counts.
  g.physics.contacts = {touch(0, 0, 0, 1.4f * mass, {0, 0, 0}), touch(0, 0, 0, 1.51f * mass, {0.5f, 0.0f, 0.0f})};
  g.update();
  ASSERT_EQ(g.events.size(), 1u);
  EXPECT_EQ(g.events[0], WorldEvent::noise(0.5f, 0.0f, 30.0f));
  EXPECT_TRUE(g.trees.falling[0].landed);
  EXPECT_FLOAT_EQ(g.trees.falling[0].cooldown, 0.4f - kDt);
  // Landing raises the damping from 0.1 and 0.5 to these values, so a piece on the ground comes to
  // rest sooner.
  EXPECT_EQ(g.physics.body(*p.body).linear_damping, 0.8f);
  EXPECT_EQ(g.physics.body(*p.body).angular_damping, 2.5f);
  // The low samples marked the ground.
  EXPECT_GT(std::accumulate(g.ground.marks.begin(), g.ground.marks.end(), 0u), 0u);

  // A fast hit high on the trunk: impact sounds, and the piece splits at 0.45.
  p.cooldown = 0.0f;
  // The cached velocity stands for the one before the impact. The body itself moves slowly, so the
  // difference at the contact reads as a hard stop from 8 m/s.
  p.linvel = {0.0f, -8.0f, 0.0f};
  p.angvel = {0.0f, 0.0f, 0.0f};
  g.events.clear();
  const Vec3 high{0.0f, g.trees.trees[0].y + 0.8f * 12.0f, 0.0f};
  g.physics.contacts = {touch(0, 1, 0, 20.0f * mass, high)};
  g.update();
  EXPECT_EQ(g.count_events(9), 1u);
  EXPECT_EQ(g.count_events(47), 1u);
  EXPECT_EQ(g.count_events(46), 1u);
  ASSERT_EQ(g.count_events(8), 1u);
  const WorldEvent& split = *std::find_if(g.events.begin(), g.events.end(), [](const WorldEvent& e) { return e.kind() == 8; });
  EXPECT_FLOAT_EQ(split.f32_at(8), g.trees.trees[0].y + 0.45f * 12.0f);
  ASSERT_EQ(g.trees.falling.size(), 2u);
  // Fetched anew, since the split has added to the list. The lower half keeps the old slot and id,
  // and the upper half is appended.
  const TreePiece& lower = g.trees.falling[0];
  const TreePiece& upper = g.trees.falling[1];
  EXPECT_EQ(lower.hi, 0.45f);
  EXPECT_EQ(upper.lo, 0.45f);
  EXPECT_EQ(upper.hi, 1.0f);
  EXPECT_EQ(upper.id, 1u);
  EXPECT_TRUE(upper.landed);
  EXPECT_EQ(upper.cooldown, 0.4f);
  // A piece's position is the base of the whole tree, not its own lower end, so both halves share
  // it right after the split.
  EXPECT_EQ(upper.position, lower.position);
  EXPECT_EQ(g.trees.revision, rev + 1);
  // The halves touch at the cut, so contact between them is switched off; otherwise they would
  // push each other apart.
  EXPECT_TRUE(g.physics.is_excluded(*lower.body, *upper.body));
  EXPECT_EQ(g.physics.body(*upper.body).angular_damping, 0.6f);
  for (const ColliderHandle h : g.physics.body(*upper.body).colliders)
    EXPECT_EQ(g.physics.collider(h).user, (UserData{1, 3, 0}));
  const Vec3 jitter = g.physics.body(*upper.body).angvel - g.physics.body(*lower.body).angvel;
  for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(jitter[k]), 0.8f);
  // The cached spin is taken without the random part, which goes to the body alone.
  EXPECT_EQ(upper.angvel, g.physics.body(*lower.body).angvel);
  // The same slice is attached to a scratch body to get its mass. This adds a body to the world,
  // so it comes last.
  EXPECT_FLOAT_EQ(upper.mass, trees::attach_pieces(g.trees.trees, 0, 0.45f, 1.0f, 2, g.physics.insert_body({}), g.physics));
}

TEST(TreePieces, FreezingBudget) {
  Grove g;
  for (int i = 0; i < 123; ++i) g.add(2, -200.0f + 3.0f * static_cast<float>(i), 0.0f, 8.0f, 6.0f);
  // Thrown with no speed, so each piece has one body and no hinge. The test never steps the
  // physics, so nothing moves or wakes.
  for (std::size_t i = 0; i < 91; ++i) ASSERT_TRUE(g.smash(i, 1.0f, Felling::thrown({}, 0.0f)));
  for (TreePiece& p : g.trees.falling) p.age = 10.0f;
  g.trees.falling[90].age = 4.0f;  // too young
  g.update();
  EXPECT_TRUE(g.trees.falling[90].body);  // 91 awake bodies: none asleep, none frozen
  // Put to sleep by hand: between 91 and 120 bodies, sleeping pieces are the ones that may be
  // frozen.
  for (const std::size_t i : {3, 7}) g.physics.body_mut(*g.trees.falling[i].body)->sleeping = true;
  g.update();
  // The later of two equally old sleepers goes; then 90 bodies are within budget.
  EXPECT_FALSE(g.trees.falling[7].body);
  EXPECT_TRUE(g.trees.falling[3].body);
  EXPECT_EQ(g.trees.falling[7].rustle, 0.0f);
  g.update();
  EXPECT_TRUE(g.trees.falling[3].body);

  for (std::size_t i = 91; i < 121; ++i) ASSERT_TRUE(g.smash(i, 1.0f, Felling::thrown({}, 0.0f)));
  for (std::size_t i = 91; i < g.trees.falling.size(); ++i) g.trees.falling[i].age = 6.0f;
  g.trees.falling[100].age = 9.0f;
  // Of the 91 pieces one is frozen and 30 more were felled, which leaves 120 bodies; the extra one
  // is the anchor that hinges hold on to.
  EXPECT_EQ(g.physics.bodies().size(), 1u + 120u);
  g.update();
  // 120 bodies: awake ones are spared again, the sleeper 3 is the oldest left.
  EXPECT_TRUE(g.trees.falling[100].body);
  EXPECT_FALSE(g.trees.falling[3].body);
  // Past 120 the oldest goes awake or not: the later of the equally old first ones.
  for (const std::size_t i : {121, 122}) ASSERT_TRUE(g.smash(i, 1.0f, Felling::thrown({}, 0.0f)));
  // The two new pieces follow the freezing of piece 3, so 119 + 2 = 121 bodies exceed the limit by
  // one. Piece 89 goes, and with 120 left piece 88 keeps its body.
  g.update();
  EXPECT_FALSE(g.trees.falling[89].body);
  EXPECT_TRUE(g.trees.falling[88].body);
}

// Two trees felled on flat ground: one towards a standing tree, one towards a
// mech's collider.
struct Topple {
  Grove g;
  Topple() {
    g.add(0, 0.0f, 0.0f, 14.0f, 12.0f);
    // Stands 7 m along the push and 0.4 m to the side, within reach of the 14 m tree.
    g.add(3, 7.0f, 0.4f, 12.0f, 9.0f);
    g.add(0, 40.0f, 0.0f, 14.0f, 12.0f);
    Collider mech;
    mech.shape = physics::cuboid({1.0f, 1.0f, 1.0f});
    mech.local.translation = {32.0f, 1.0f, 0.0f};
    mech.memberships = physics::group::kFixed;
    mech.filter = physics::group::kMoving;
    // Id 5 and kind 4 make this plain box count as a mech in the contact rules. It stands 8 m from
    // the third tree, which is pushed towards it.
    mech.user = UserData{5, 4, 0};
    g.physics.insert_collider(mech);
    EXPECT_TRUE(g.smash(0, 1.5f, Felling::hinge(0.3f)));
    EXPECT_TRUE(g.smash(2, 1.5f, Felling::hinge(0.3f), -1.0f, 0.0f));
  }
};

TEST(TreePieces, ToppleKnocksDownAndCrushes) {
  Topple a;
  Grove& g = a.g;
  const float stump = g.trees.trees[0].standing * 14.0f;
  const Vec3 pivot{0.0f, g.trees.trees[0].y + stump, 0.0f};
  bool hinged_held = true;
  for (int tick = 0; tick < 480; ++tick) {
    g.tick();
    // Fetched anew on each tick, because trees knocked down and splits can add to the list.
    const TreePiece& p = g.trees.falling[0];
    // The position is the tree's base, so turning the stump's height by the piece's rotation gives
    // the point that should stay on the pivot. It may drift by less than 0.1 m while the hinge
    // lasts.
    if (p.joint) hinged_held &= length(p.position + rotate(p.rotation, {0.0f, stump, 0.0f}) - pivot) < 0.1f;
  }
  const TreePiece& p = g.trees.falling[0];
  EXPECT_TRUE(hinged_held);
  EXPECT_FALSE(p.joint);
  EXPECT_TRUE(p.landed);
  const Vec3 up = rotate(p.rotation, {0.0f, 1.0f, 0.0f});
  EXPECT_GT(up.x, 0.8f);  // down along the push
  EXPECT_GT(g.count_events(46), 0u);
  EXPECT_EQ(g.trees.trees[1].fallen, 1);
  ASSERT_FALSE(g.crushes.empty());
  EXPECT_EQ(g.crushes[0].mech_id, 5u);

  // The same fall again gives the same world.
  Topple b;
  for (int tick = 0; tick < 480; ++tick) b.g.tick();
  ASSERT_EQ(b.g.trees.falling.size(), g.trees.falling.size());
  for (std::size_t i = 0; i < g.trees.falling.size(); ++i) {
    EXPECT_EQ(b.g.trees.falling[i].position, g.trees.falling[i].position);
    EXPECT_EQ(b.g.trees.falling[i].rotation, g.trees.falling[i].rotation);
  }
  // Exact equality is asked for throughout. The effects' generator is included because a differing
  // number of particle draws would show there first.
  EXPECT_EQ(b.g.fx.rng, g.fx.rng);
  EXPECT_EQ(b.g.events, g.events);
}

TEST(TreePieces, FloatsAndSplashesOnce) {
  // The ground lies at -2 m, deep enough for the piece to end up in water.
  Grove g(-2.0f);
  g.add(2, 0.0f, 0.0f, 8.0f, 6.0f);
  ASSERT_TRUE(g.smash(0, 1.0f, Felling::thrown({0.0f, 3.0f, 0.0f}, 0.5f)));
  for (int tick = 0; tick < 240; ++tick) g.tick();
  EXPECT_TRUE(g.trees.falling[0].in_water);
  // Four seconds give the piece time to bob, yet entering the water must make one splash and one
  // ripple.
  EXPECT_EQ(g.count_events(10), 1u);
  EXPECT_EQ(g.fx.ripples.next, 1u);
  EXPECT_GT(g.physics.body(*g.trees.falling[0].body).linear_damping, 0.05f);
}

}  // namespace
}  // namespace kor
