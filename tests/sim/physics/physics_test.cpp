#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sim/common/num.h"
#include "sim/physics/physics.h"
#include "sim/physics/physics_engine.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

std::vector<float> flat_ground(float h = 0.0f) { return std::vector<float>(kHeightfieldSamples, h); }

std::vector<float> hilly_ground(float phase = 0.0f) {
  std::vector<float> g(kHeightfieldSamples);
  for (int iz = 0; iz < kHeightfieldSide; ++iz)
    for (int ix = 0; ix < kHeightfieldSide; ++ix)
      g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)] =
          2.0f * std::sin(0.05f * static_cast<float>(ix) + phase) * std::cos(0.07f * static_cast<float>(iz));
  return g;
}

// The ground shape of a physics new on the samples: one built afresh.
SharedShape fresh_heightfield(std::span<const float> g) {
  Physics p(g);
  return p.collider(p.terrain_collider).shape;
}

Collider moving_collider(SharedShape shape, BodyHandle parent, std::uint32_t kind = 8) {
  Collider c;
  c.shape = std::move(shape);
  c.parent = parent;
  c.memberships = physics::group::kMoving;
  c.filter = 15;
  c.user = UserData{7, kind, 0};
  return c;
}

BodyHandle drop_box(Physics& p, glm::vec3 at, glm::vec3 half = glm::vec3(0.5f), std::uint32_t kind = 8) {
  BodyDesc d;
  d.pose.translation = at;
  BodyHandle b = p.insert_body(d);
  p.insert_collider(moving_collider(physics::cuboid(half), b, kind));
  return b;
}

// A scene with most kinds of things: fixed boxes, a city building, dynamic boxes, balls,
// hulls and a joint to the anchor, on hilly ground.
Physics busy_scene() {
  std::vector<float> g = hilly_ground();
  Physics p(g);
  for (int i = 0; i < 20; ++i)
    p.add_static_box({-20.0f + 2.1f * static_cast<float>(i), 1.0f, 5.0f}, glm::quat(1, 0, 0, 0), {1.6f, 2.0f, 1.6f});
  std::vector<BuildingBox> city = {{{10, -1, -10}, {14, 6, -6}, 0}, {{-14, -1, -10}, {-10, 4, -6}, 1}};
  p.add_city_buildings(city, 2);
  for (int i = 0; i < 30; ++i) {
    float x = -15.0f + static_cast<float>(i % 10) * 3.0f, z = static_cast<float>(i / 10) * 3.0f;
    BodyHandle b = drop_box(p, {x, 6.0f + 0.3f * static_cast<float>(i % 3), z}, glm::vec3(0.4f + 0.05f * static_cast<float>(i % 4)));
    p.body_mut(b)->angvel = {0.1f * static_cast<float>(i % 5), 0.0f, 0.2f};
  }
  std::vector<glm::vec3> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.7f, 0.7f, 0.6f}};
  SharedShape hull = *physics::convex_hull(pts);
  for (int i = 0; i < 6; ++i) {
    BodyDesc d;
    d.pose.translation = {12.0f, 9.0f + static_cast<float>(i), static_cast<float>(i)};
    BodyHandle b = p.insert_body(d);
    p.insert_collider(moving_collider(i % 2 ? physics::ball(0.5f) : hull, b));
  }
  BodyDesc hang;
  hang.pose.translation = {0.0f, 12.0f, -3.0f};
  BodyHandle h = p.insert_body(hang);
  p.insert_collider(moving_collider(physics::cuboid({0.3f, 1.0f, 0.3f}), h));
  Joint j;
  j.body1 = p.anchor_body;
  j.body2 = h;
  j.frame1.translation = {0.0f, 13.0f, -3.0f};
  j.frame2.translation = {0.0f, 1.0f, 0.0f};
  j.locked_axes = 0b000111;
  p.insert_joint(j);
  return p;
}

// Every body word, bit for bit.
std::vector<std::uint32_t> body_words(const Physics& p) {
  std::vector<std::uint32_t> out;
  auto put = [&](float f) { out.push_back(std::bit_cast<std::uint32_t>(f)); };
  const auto& bodies = p.bodies();
  for (std::size_t i = 0; i < bodies.slot_count(); ++i) {
    const auto& s = bodies.slot(i);
    if (!s.value) continue;
    const Body& b = *s.value;
    for (int k = 0; k < 3; ++k) put(b.pose.translation[k]);
    for (int k = 0; k < 3; ++k) put(b.linvel[k]);
    for (int k = 0; k < 3; ++k) put(b.angvel[k]);
    for (int k = 0; k < 4; ++k) put(b.pose.rotation[k]);
    out.push_back(b.sleeping ? 1u : 0u);
  }
  for (const ContactRecord& r : p.contacts) {
    out.push_back(r.collider1.index);
    out.push_back(r.collider2.index);
    put(r.impulse);
  }
  return out;
}

// ---- handles -------------------------------------------------------------------------------

TEST(PhysicsHandles, StaleHandlesPanicWhereRequiredAndAreIgnoredOnRemoval) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  BodyHandle b = drop_box(p, {0, 5, 0});
  ColliderHandle c = p.body(b).colliders[0];
  p.remove_body(b);
  EXPECT_EQ(p.try_body(b), nullptr);
  EXPECT_EQ(p.try_collider(c), nullptr);
  p.remove_body(b);  // ignored
  p.remove_collider(c);
  // The slot comes back with a new generation; the old handle stays dead.
  BodyHandle again = drop_box(p, {0, 5, 0});
  EXPECT_EQ(again.index, b.index);
  EXPECT_NE(again.generation, b.generation);
  p.step(kDt);
  EXPECT_DEATH(p.body_mut(b), "No element at index");
  EXPECT_DEATH(p.body(b), "No element at index");
  bool in_water = true;
  Terrain lake = Terrain::make(Map::Lake);
  EXPECT_FALSE(p.buoyancy(b, 1.0f, 1.0f, lake, in_water).has_value());
  EXPECT_TRUE(in_water);
}

TEST(PhysicsHandles, RemoveBodyTakesItsCollidersJointsAndPairs) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  BodyHandle a = drop_box(p, {0, 5, 0});
  BodyHandle b = drop_box(p, {3, 5, 0});
  BodyHandle c = drop_box(p, {6, 5, 0});
  Joint j;
  j.body1 = a;
  j.body2 = b;
  JointHandle jh = p.insert_joint(j);
  p.exclude_pair(a, b);
  p.exclude_pair(c, a);
  p.copy_excluded_pairs(a, c);
  EXPECT_TRUE(p.is_excluded(b, c));  // (a, b) gave (c, b); excluded in both orders
  EXPECT_TRUE(p.is_excluded(c, c));  // (c, a) gave (c, c)
  p.step(kDt);
  p.remove_body(a);
  EXPECT_EQ(p.try_joint(jh), nullptr);
  EXPECT_FALSE(p.is_excluded(a, b));
  EXPECT_FALSE(p.is_excluded(c, a));
  EXPECT_TRUE(p.is_excluded(c, b));
  EXPECT_EQ(p.colliders().size(), 3u);  // terrain and the two boxes left
  p.step(kDt);
}

// ---- determinism and copies ------------------------------------------------------------------

TEST(PhysicsDeterminism, SameCallsGiveTheSameBits) {
  auto run = [] {
    Physics p = busy_scene();
    for (int t = 0; t < 240; ++t) {
      if (t == 60) p.blast_impulse({0, 0, 0}, 2.0f, 12.0f, {});
      p.step(kDt);
    }
    return body_words(p);
  };
  std::vector<std::uint32_t> a = run(), b = run();
  EXPECT_EQ(a, b);
}

// The live world clears its cache every 150 ticks and copies itself; a copy stepped with the
// same calls must stay equal, whether its engine is fresh or rebuilt in place.
TEST(PhysicsDeterminism, ClearedWorldAndItsCopyStayEqual) {
  Physics live = busy_scene();
  for (int t = 0; t < 90; ++t) live.step(kDt);
  live.clear_pipeline_cache();
  EXPECT_FALSE(live.has_engine());
  Physics copy = live;
  EXPECT_FALSE(copy.has_engine());
  Physics assigned = busy_scene();
  assigned.step(kDt);
  assigned = live;  // keeps its own engine's allocations, but not its content
  EXPECT_FALSE(assigned.has_engine());
  for (int t = 0; t < 600; ++t) {
    if (t == 200) {
      for (Physics* p : {&live, &copy, &assigned}) p->blast_impulse({-5, 0, 0}, 3.0f, 15.0f, {});
    }
    if (t == 100 || t == 170) {  // a building loses a box: one cell changes, a new box stands alone
      std::vector<BuildingBox> city = {{{10, -1, -10}, {14, 3, -6}, 0}, {{-14, -1, -10}, {-10, 4, -6}, 1}};
      for (Physics* p : {&live, &copy, &assigned}) p->rebuild_building_colliders(city, 0);
    }
    if (t % 150 == 149)
      for (Physics* p : {&live, &copy, &assigned}) p->clear_pipeline_cache();
    live.step(kDt);
    copy.step(kDt);
    assigned.step(kDt);
    ASSERT_EQ(body_words(live), body_words(copy)) << "tick " << t;
    ASSERT_EQ(body_words(live), body_words(assigned)) << "tick " << t;
  }
}

// A rebuild keeps the last build's fixed objects while no collider and no fixed body changed;
// every such change must reach it, whether made while the engine was dropped or while it was
// live: the rebuilt world then goes on exactly as a copy that builds afresh.
TEST(PhysicsDeterminism, RebuildsSeeEveryFixedChange) {
  struct Scene {
    Physics p = busy_scene();
    BodyHandle post;  // a fixed body with a collider, under a falling box
    BodyHandle box;   // a falling box
    ColliderHandle wall;  // a fixed box with falling boxes beside it
  };
  auto scene = [] {
    Scene s;
    BodyDesc d;
    d.type = BodyType::Fixed;
    d.pose.translation = {-3.0f, 1.0f, 0.0f};
    s.post = s.p.insert_body(d);
    Collider c;
    c.shape = physics::cuboid({0.6f, 1.0f, 0.6f});
    c.parent = s.post;
    c.memberships = physics::group::kFixed;
    c.filter = physics::group::kMoving;
    s.p.insert_collider(c);
    s.box = BodyHandle{5, 0};
    s.wall = ColliderHandle{4, 0};
    EXPECT_TRUE(s.p.bodies().contains(s.box));
    EXPECT_FALSE(s.p.collider(s.wall).parent);
    return s;
  };
  using Edit = void (*)(Scene&);
  const std::vector<std::pair<const char*, Edit>> edits = {
      {"nothing", [](Scene&) {}},
      {"a fixed body moves", [](Scene& s) { s.p.body_mut(s.post)->set_translation({-3.0f, 1.4f, 0.3f}); }},
      {"a fixed body turns dynamic", [](Scene& s) { s.p.body_mut(s.post)->set_body_type(BodyType::Dynamic); }},
      {"a moving body turns fixed", [](Scene& s) { s.p.body_mut(s.box)->set_body_type(BodyType::Fixed); }},
      {"a fixed body goes", [](Scene& s) { s.p.remove_body(s.post); }},
      {"a fixed body gains a collider",
       [](Scene& s) {
         Collider c;
         c.shape = physics::cuboid({1.2f, 0.2f, 1.2f});
         c.parent = s.post;
         c.local.translation = {0.0f, 1.2f, 0.0f};
         c.memberships = physics::group::kFixed;
         c.filter = physics::group::kMoving;
         s.p.insert_collider(c);
       }},
      {"a fixed collider goes", [](Scene& s) { s.p.remove_collider(s.wall); }},
      {"a fixed collider comes", [](Scene& s) { s.p.add_static_box({-9.0f, 1.0f, 0.0f}, glm::quat(1, 0, 0, 0), {3, 2, 3}); }},
      {"a fixed collider moves", [](Scene& s) { s.p.collider_mut(s.wall)->local.translation.z -= 0.6f; }},
      {"a building is rebuilt",
       [](Scene& s) {
         std::vector<BuildingBox> city = {{{-16, -1, -2}, {-12, 5, 2}, 1}};
         s.p.rebuild_building_colliders(city, 1);
       }},
      {"the ground changes", [](Scene& s) { s.p.replace_heightfield(s.p.terrain_heightfield(hilly_ground(0.8f))); }},
  };
  std::vector<std::uint32_t> unchanged;
  for (const auto& [name, edit] : edits) {
    for (bool while_live : {false, true}) {
      Scene s = scene();
      for (int t = 0; t < 30; ++t) s.p.step(kDt);
      if (while_live) edit(s);
      s.p.clear_pipeline_cache();
      if (!while_live) edit(s);
      Physics fresh = s.p;
      for (int t = 0; t < 90; ++t) {
        s.p.step(kDt);
        fresh.step(kDt);
        ASSERT_EQ(body_words(s.p), body_words(fresh)) << name << (while_live ? ", live" : ", dropped") << ", tick " << t;
      }
      // Every edit shows in the motion, so a rebuild that missed it would be caught above.
      std::vector<std::uint32_t> words = body_words(s.p);
      if (std::string(name) == "nothing") {
        unchanged = words;
      } else {
        EXPECT_NE(words, unchanged) << name;
      }
    }
  }
}

// One random edit of any kind; returns a query answer or 2.
std::uint32_t random_edit(Physics& p, Pcg32& rng) {
  auto pick = [&](std::uint32_t n) { return rng.next_u32() % n; };
  auto some_body = [&]() -> std::optional<BodyHandle> {
    const auto& bodies = p.bodies();
    for (int tries = 0; tries < 8; ++tries) {
      std::size_t i = pick(static_cast<std::uint32_t>(bodies.slot_count()));
      if (bodies.slot(i).value && bodies.handle_at(i) != p.anchor_body) return bodies.handle_at(i);
    }
    return std::nullopt;
  };
  std::uint32_t op = pick(12);
  float x = -20.0f + 40.0f * rng.next_f32();
  float z = -10.0f + 20.0f * rng.next_f32();
  float f = rng.next_f32();
  std::optional<BodyHandle> b = some_body();
  std::optional<BodyHandle> c = some_body();
  switch (op) {
    case 0: drop_box(p, {x, 8.0f, z}, glm::vec3(0.3f + 0.4f * f)); break;
    case 1: if (b) p.remove_body(*b); break;
    case 2:
      if (b) {
        Collider extra = moving_collider(physics::ball(0.3f), *b);
        extra.local.translation = {0.5f, 0.0f, 0.0f};
        p.insert_collider(extra);
      }
      break;
    case 3: if (b && !p.body(*b).colliders.empty()) p.remove_collider(p.body(*b).colliders[0]); break;
    case 4: if (b) p.body_mut(*b)->set_body_type(static_cast<BodyType>(pick(4))); break;
    case 5: if (b) p.body_mut(*b)->set_translation({x, 6.0f, z}); break;
    case 6:
      if (b && c && *b != *c) {
        Joint j;
        j.body1 = *b;
        j.body2 = *c;
        j.locked_axes = 0b111;
        j.axes[3].motor = true;
        j.axes[3].stiffness = 50.0f;
        j.axes[3].damping = 2.0f;
        p.insert_joint(j);
        p.exclude_pair(*b, *c);
      }
      break;
    case 7: p.blast_impulse({x, 1.0f, z}, 2.0f, 8.0f, {}); break;
    case 8: {
      std::vector<BuildingBox> city = {{{10, -1, -10}, {14, 2.0f + 4.0f * f, -6}, 0}};
      p.rebuild_building_colliders(city, pick(2));
      break;
    }
    case 9: {
      const auto& joints = p.joints();
      for (std::size_t i = 0; i < joints.slot_count(); ++i) {
        if (joints.slot(i).value) {
          p.remove_joint(joints.handle_at(i));
          break;
        }
      }
      break;
    }
    case 10: if (b && !p.body(*b).colliders.empty()) p.collider_mut(p.body(*b).colliders[0])->friction = f; break;
    default: return p.sphere_clear({x, 2.0f, z}, 1.0f, 0.6f) ? 1u : 0u;
  }
  return 2u;
}

// Every kind of edit, at random, between steps: two runs agree bit for bit, and so does a
// copy taken after a clear (run under ASan to check the engine's bookkeeping).
std::vector<std::uint32_t> random_edits(bool with_copy) {
  Pcg32 rng = Pcg32::from_seed(7);
  std::vector<float> g = hilly_ground();
  Physics p = busy_scene();
  std::optional<Physics> copy;
  std::vector<std::uint32_t> out;
  for (int t = 0; t < 300; ++t) {
    for (int k = 0; k < 3; ++k) {
      Pcg32 same = rng;
      out.push_back(random_edit(p, rng));
      if (copy) {
        EXPECT_EQ(random_edit(*copy, same), out.back());
      }
    }
    if (t % 50 == 25) {
      for (float& h : g) h += 0.01f;
      p.replace_heightfield(p.terrain_heightfield(g));
      if (copy) copy->replace_heightfield(copy->terrain_heightfield(g));
    }
    if (t == 90) {
      p.clear_pipeline_cache();
      if (with_copy) copy = p;
    }
    if (t % 77 == 76) {
      p.clear_pipeline_cache();
      if (copy) copy->clear_pipeline_cache();
    }
    p.step(kDt);
    if (copy) {
      copy->step(kDt);
      EXPECT_EQ(body_words(p), body_words(*copy)) << "tick " << t;
      if (body_words(p) != body_words(*copy)) break;
    }
  }
  std::vector<std::uint32_t> words = body_words(p);
  out.insert(out.end(), words.begin(), words.end());
  return out;
}

// The body words and every contact's point and normal, after a step.
void append_step_words(const Physics& p, std::vector<std::uint32_t>& out) {
  const std::vector<std::uint32_t> words = body_words(p);
  out.insert(out.end(), words.begin(), words.end());
  for (const ContactRecord& r : p.contacts)
    for (int k = 0; k < 3; ++k) {
      out.push_back(std::bit_cast<std::uint32_t>(r.point[k]));
      out.push_back(std::bit_cast<std::uint32_t>(r.normal[k]));
    }
}

// Touching a position-driven body between steps without moving it (as a pose follower does
// each tick before it sets the next target) changes nothing: bodies riding and sliding on a
// tilted platform and on a moving one play as in a world that leaves them alone.
TEST(PhysicsDeterminism, UnmovedKinematicTouchesChangeNothing) {
  auto run = [](bool touch) {
    Physics p = busy_scene();
    BodyDesc d;
    d.type = BodyType::KinematicPosition;
    d.pose = Pose{{-4.0f, 2.5f, -3.0f}, glm::angleAxis(0.25f, glm::normalize(glm::vec3(0.3f, 0.0f, 1.0f)))};
    const BodyHandle tilted = p.insert_body(d);
    p.insert_collider(moving_collider(physics::cuboid({3.0f, 0.3f, 3.0f}), tilted));
    d.pose = Pose{{4.0f, 2.0f, -3.0f}};
    const BodyHandle mover = p.insert_body(d);
    p.insert_collider(moving_collider(physics::cuboid({2.0f, 0.3f, 2.0f}), mover));
    for (int i = 0; i < 4; ++i) {
      drop_box(p, {-4.5f + 0.8f * static_cast<float>(i), 4.0f + 0.7f * static_cast<float>(i), -3.0f}, glm::vec3(0.3f));
      drop_box(p, {3.5f + 0.4f * static_cast<float>(i), 3.5f + 0.6f * static_cast<float>(i), -3.0f}, glm::vec3(0.3f));
    }
    std::vector<std::uint32_t> out;
    for (int t = 0; t < 300; ++t) {
      if (touch) (void)p.body_mut(tilted);
      const float a = 0.01f * static_cast<float>(t + 1);
      p.body_mut(mover)->set_next_kinematic_pose(
          Pose{{4.0f + 1.5f * std::sin(a), 2.0f, -3.0f}, glm::angleAxis(0.3f * a, glm::vec3(0.0f, 1.0f, 0.0f))});
      p.step(kDt);
      if (touch) (void)p.body_mut(mover);
      append_step_words(p, out);
    }
    return out;
  };
  const std::vector<std::uint32_t> alone = run(false), touched = run(true);
  ASSERT_EQ(alone.size(), touched.size());
  EXPECT_TRUE(alone == touched);
}

// A push that would write back what a kinematic body holds is skipped: bodies left alone, given
// new targets, turned, moved by hand, driven by velocity, touched once or twice a tick play as
// when every push writes.
TEST(PhysicsDeterminism, SkippedKinematicPushesPlayAsWrittenOnes) {
  auto run = [](bool skip) {
    PhysicsEngine::skip_unchanged_pushes = skip;
    Physics p = busy_scene();
    std::vector<BodyHandle> kin;
    const glm::vec3 spots[] = {{-4.0f, 2.5f, -3.0f}, {4.0f, 2.0f, -3.0f}, {0.0f, 2.2f, -8.0f}, {-8.0f, 2.0f, 2.0f}};
    for (int i = 0; i < 4; ++i) {
      BodyDesc d;
      d.type = i == 3 ? BodyType::KinematicVelocity : BodyType::KinematicPosition;
      d.pose = Pose{spots[i], glm::angleAxis(0.2f * static_cast<float>(i), glm::normalize(glm::vec3(0.3f, 1.0f, 0.5f)))};
      kin.push_back(p.insert_body(d));
      p.insert_collider(moving_collider(physics::cuboid({2.0f, 0.3f, 2.0f}), kin.back()));
      for (int k = 0; k < 3; ++k)
        drop_box(p, spots[i] + glm::vec3(0.7f * static_cast<float>(k) - 0.7f, 1.0f + 0.6f * static_cast<float>(k), 0.0f),
                 glm::vec3(0.3f));
    }
    p.body_mut(kin[3])->set_linvel({0.5f, 0.0f, 0.2f});
    p.body_mut(kin[3])->set_angvel({0.0f, 0.3f, 0.0f});
    std::vector<std::uint32_t> out;
    for (int t = 0; t < 240; ++t) {
      const float a = 0.01f * static_cast<float>(t + 1);
      for (BodyHandle h : kin) (void)p.body_mut(h);  // pushed with their own pose
      // Slides only for a while, then stands; turns in bursts.
      if (t < 120) p.body_mut(kin[1])->set_next_kinematic_pose(Pose{{4.0f + std::sin(a), 2.0f, -3.0f}});
      if (t % 40 < 20)
        p.body_mut(kin[2])->set_next_kinematic_pose(
            Pose{spots[2], glm::angleAxis(0.5f * a, glm::vec3(0.0f, 1.0f, 0.0f))});
      if (t % 50 == 25) {
        // Moved by hand, touched again and seen by a ray there, then put back where it was.
        const Pose was = p.body(kin[0]).pose;
        p.body_mut(kin[0])->pose = Pose{{-4.0f, 2.5f, -14.0f}, was.rotation};
        (void)p.body_mut(kin[0]);
        out.push_back(p.cast_ray({-4.0f, 10.0f, -14.0f}, {0.0f, -1.0f, 0.0f}, 7.6f, false) ? 1u : 0u);
        p.body_mut(kin[0])->pose = was;
      }
      p.step(kDt);
      for (BodyHandle h : kin) (void)p.body_mut(h);
      if (t % 3 == 0) (void)p.body_mut(kin[1]);
      append_step_words(p, out);
    }
    PhysicsEngine::skip_unchanged_pushes = true;
    return out;
  };
  const std::vector<std::uint32_t> written = run(false), skipped = run(true);
  ASSERT_EQ(written.size(), skipped.size());
  EXPECT_TRUE(written == skipped);
}

TEST(PhysicsDeterminism, RandomEditsStayDeterministic) {
  EXPECT_EQ(random_edits(false), random_edits(true));
}

// The broadphase's scan takes eight boxes at a time where it can: the four-lane scan must give
// the same bits, with the groups' count a whole eight and with a last four.
TEST(PhysicsDeterminism, BroadphaseScanLanesGiveTheSameBits) {
  for (const int extra : {0, 20, 40}) {
    SCOPED_TRACE(extra);
    auto run = [extra](bool eight) {
      physics_engine::box_eight_lanes(eight);
      Physics p = busy_scene();
      for (int i = 0; i < extra; ++i)
        drop_box(p, {-6.0f + 1.1f * static_cast<float>(i % 10), 3.0f + 1.2f * static_cast<float>(i / 10), -2.0f},
                 glm::vec3(0.45f));
      for (int t = 0; t < 240; ++t) {
        if (t == 60) p.blast_impulse({0, 0, 0}, 2.0f, 12.0f, {});
        p.step(kDt);
      }
      return body_words(p);
    };
    const std::vector<std::uint32_t> four = run(false);
    const bool eight = physics_engine::box_eight_lanes(true);
    if (eight) {
      EXPECT_TRUE(run(true) == four);
    }
  }
  physics_engine::box_eight_lanes(true);
}

TEST(PhysicsDeterminism, ACopyThatNeverStepsBuildsNoEngine) {
  Physics live = busy_scene();
  EXPECT_FALSE(live.has_engine());
  live.step(kDt);
  EXPECT_TRUE(live.has_engine());
  Physics copy = live;
  EXPECT_FALSE(copy.has_engine());
  // Queries and edits work on the plain state.
  EXPECT_FALSE(copy.sphere_clear({-20.0f, 1.0f, 5.0f}, 0.5f, 0.0f));
  EXPECT_TRUE(copy.cast_ray({-20.0f, 10.0f, 5.0f}, {0, -1, 0}, 20.0f, false));
  copy.blast_impulse({0, 0, 0}, 1.0f, 10.0f, {});
  EXPECT_FALSE(copy.has_engine());
}

// ---- contacts --------------------------------------------------------------------------------

TEST(PhysicsContacts, RecordsCarryKindsTagsHandlesImpulseAndGeometry) {
  std::vector<float> g = flat_ground(1.0f);
  Physics p(g);
  BodyHandle b = drop_box(p, {0.0f, 1.6f, 0.0f}, glm::vec3(1.0f), 9);  // 8 kg, about to land
  {
    ColliderMut c = p.collider_mut(p.body(b).colliders[0]);
    c->force_events = true;
    c->force_threshold = 0.5f;
    c->user.tag = 42;
  }
  for (int t = 0; t < 120; ++t) p.step(kDt);
  ASSERT_EQ(p.contacts.size(), 1u);
  const ContactRecord& r = p.contacts[0];
  bool terrain_first = r.collider1 == p.terrain_collider;
  ColliderHandle box = p.body(b).colliders[0];
  EXPECT_EQ(terrain_first ? r.collider2 : r.collider1, box);
  EXPECT_EQ(terrain_first ? r.kind1 : r.kind2, 0u);
  EXPECT_EQ(terrain_first ? r.kind2 : r.kind1, 9u);
  EXPECT_EQ(terrain_first ? r.tag2 : r.tag1, 42u);
  // At rest the pair carries the weight: m g dt.
  EXPECT_NEAR(r.impulse, 8.0f * 9.8f * kDt, 0.05f);
  EXPECT_NEAR(r.point.y, 1.0f, 0.06f);
  EXPECT_LT(std::abs(r.point.x), 1.0f);  // inside the footprint
  // Out of collider 1: up out of the terrain, down out of the box.
  EXPECT_NEAR(r.normal.y, terrain_first ? 1.0f : -1.0f, 1e-4f);
  // The record is 15 plain words in this order.
  EXPECT_EQ(offsetof(ContactRecord, collider1), 16u);
  EXPECT_EQ(offsetof(ContactRecord, impulse), 32u);
  EXPECT_EQ(offsetof(ContactRecord, point), 36u);
  EXPECT_EQ(offsetof(ContactRecord, normal), 48u);
}

TEST(PhysicsContacts, ThresholdsDecideAndPairsComeOnceInOrder) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  std::vector<BodyHandle> boxes;
  for (int i = 0; i < 3; ++i) {
    BodyHandle b = drop_box(p, {4.0f * static_cast<float>(i), 0.55f, 0.0f});  // 1 kg each
    ColliderMut c = p.collider_mut(p.body(b).colliders[0]);
    c->force_events = i != 1;
    c->force_threshold = i == 0 ? 9.0f : 10.5f;  // a force: the weight is 9.8 N
    c->user.kind = 12;                           // unknown kinds read as 5
    boxes.push_back(b);
  }
  for (int t = 0; t < 60; ++t) p.step(kDt);
  ASSERT_EQ(p.contacts.size(), 1u);
  ColliderHandle first = p.body(boxes[0]).colliders[0];
  const ContactRecord& r = p.contacts[0];
  ASSERT_TRUE(r.collider1 == first || r.collider2 == first);
  EXPECT_EQ(r.collider1 == first ? r.kind1 : r.kind2, 5u);
  EXPECT_NEAR(p.contacts[0].impulse, 9.8f * kDt, 0.02f);
}

// ---- gaps filled by the wrapper --------------------------------------------------------------

TEST(PhysicsMotion, LinearSpeedIsCappedAndStrongDampingWorks) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  BodyDesc d;
  d.gravity_scale = 0.0f;
  d.pose.translation = {0, 20, 0};
  d.linvel = {100.0f, 0.0f, 0.0f};
  BodyHandle fast = p.insert_body(d);
  p.insert_collider(moving_collider(physics::ball(0.5f), fast));
  d.pose.translation = {0, 20, 30};
  d.linvel = {10.0f, 0.0f, 0.0f};
  d.angvel = {0.0f, 4.0f, 0.0f};
  d.linear_damping = 2.5f;
  d.angular_damping = 2.0f;
  BodyHandle damped = p.insert_body(d);
  p.insert_collider(moving_collider(physics::ball(0.5f), damped));
  p.step(kDt);
  EXPECT_NEAR(glm::length(p.body(fast).linvel), 30.0f, 1e-4f);
  EXPECT_NEAR(p.body(damped).linvel.x, 10.0f / (1.0f + kDt * 2.5f), 1e-4f);
  EXPECT_NEAR(p.body(damped).angvel.y, 4.0f / (1.0f + kDt * 2.0f), 1e-4f);
  for (int t = 0; t < 59; ++t) p.step(kDt);
  EXPECT_NEAR(p.body(damped).linvel.x, 10.0f * std::pow(1.0f + kDt * 2.5f, -60.0f), 1e-3f);
}

TEST(PhysicsMotion, DeepOverlapsArePushedOutSlowly) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  p.add_static_collider(physics::cuboid(glm::vec3(2.0f)), Pose{{0, 0, 0}}, 1, 0, false);
  BodyDesc d;
  d.gravity_scale = 0.0f;
  d.pose.translation = {0.0f, 2.0f, 0.0f};  // half of it inside the fixed box
  BodyHandle b = p.insert_body(d);
  p.insert_collider(moving_collider(physics::cuboid(glm::vec3(0.5f)), b));
  float last = 2.0f;
  for (int t = 0; t < 5; ++t) {
    p.step(kDt);
    float y = p.body(b).pose.translation.y;
    EXPECT_GT(y, last);
    EXPECT_LE(y - last, 3.0f * kDt + 1e-4f);
    last = y;
  }
}

TEST(PhysicsMotion, PersistentForceHoldsABodyAgainstGravity) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  BodyHandle b = drop_box(p, {0, 10, 0});
  p.body_mut(b)->add_force({0.0f, 9.8f * p.body(b).mass(), 0.0f});
  for (int t = 0; t < 120; ++t) p.step(kDt);
  EXPECT_NEAR(p.body(b).pose.translation.y, 10.0f, 1e-3f);
}

TEST(PhysicsMotion, JointsHoldAndKinematicBodiesFollowTheirTargets) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  BodyDesc d;
  d.pose.translation = {0.0f, 9.0f, 0.0f};
  BodyHandle hanging = p.insert_body(d);
  p.insert_collider(moving_collider(physics::cuboid({0.2f, 1.0f, 0.2f}), hanging));
  Joint j;
  j.body1 = p.anchor_body;
  j.body2 = hanging;
  j.frame1.translation = {0.0f, 10.0f, 0.0f};
  j.frame2.translation = {0.0f, 1.0f, 0.0f};
  j.locked_axes = 0b111111;
  p.insert_joint(j);
  d.type = BodyType::KinematicPosition;
  d.pose.translation = {5.0f, 0.0f, 0.0f};
  BodyHandle mover = p.insert_body(d);
  p.insert_collider(moving_collider(physics::cuboid(glm::vec3(0.5f)), mover));
  for (int t = 0; t < 120; ++t) {
    p.body_mut(mover)->set_next_kinematic_pose(Pose{{5.0f + 0.05f * static_cast<float>(t + 1), 0.0f, 0.0f}});
    p.step(kDt);
  }
  EXPECT_NEAR(p.body(hanging).pose.translation.y, 9.0f, 0.02f);
  EXPECT_NEAR(p.body(hanging).pose.translation.x, 0.0f, 0.02f);
  EXPECT_FLOAT_EQ(p.body(mover).pose.translation.x, 11.0f);
  EXPECT_NEAR(p.body(mover).linvel.x, 3.0f, 1e-3f);
}

// A body of many hull pieces built at once ends where one built piece by piece does, engine
// live or not; a changed collider refreshes its share of the body's mass.
// A body that moves into one long at rest (asleep, its box settled into the broadphase's fixed
// set) or into a fixed box added after the build meets it rather than passing through.
TEST(PhysicsMotion, MovingBodiesMeetBodiesAtRest) {
  struct Case {
    const char* what;
    glm::vec3 start, vel;
    bool fixed_box;  // the obstacle is a fixed collider inserted after the first step
  };
  for (const Case& c : {Case{"dropped on a sleeper", {0.2f, 4.0f, 0.1f}, {0, 0, 0}, false},
                        Case{"slid into a sleeper", {-4.0f, 0.5f, 0.0f}, {6, 0, 0}, false},
                        Case{"slid into a late fixed box", {-4.0f, 0.5f, 0.0f}, {6, 0, 0}, true}}) {
    SCOPED_TRACE(c.what);
    std::vector<float> g = flat_ground();
    Physics p(g);
    BodyHandle rest = drop_box(p, {0.0f, 0.5f, 0.0f});
    for (int t = 0; t < 240; ++t) p.step(kDt);
    ASSERT_TRUE(p.body(rest).sleeping);
    if (c.fixed_box) {
      p.remove_body(rest);
      p.add_static_collider(physics::cuboid(glm::vec3(0.5f)), Pose{{0.0f, 0.5f, 0.0f}}, 1, 0, false);
      p.step(kDt);
    }
    BodyHandle mover = drop_box(p, c.start);
    p.body_mut(mover)->set_linvel(c.vel);
    for (int t = 0; t < 120; ++t) p.step(kDt);
    const glm::vec3 at = p.body(mover).pose.translation;
    if (c.vel.x > 0.0f) EXPECT_LT(at.x, -0.9f);  // stopped at the obstacle's side
    else EXPECT_GT(at.y, 1.3f);                 // on top of it
  }
}

TEST(PhysicsBodies, BatchInsertMatchesOneByOne) {
  auto run = [](bool batch, bool live) {
    Physics p = busy_scene();
    if (live) p.step(kDt);
    BodyDesc d;
    d.pose.translation = {3.0f, 8.0f, -2.0f};
    d.angvel = {0.4f, 0.1f, -0.2f};
    const BodyHandle b = p.insert_body(d);
    std::vector<Collider> cs;
    for (int i = 0; i < 12; ++i) {
      const float x = 0.3f * static_cast<float>(i % 4), y = 0.25f * static_cast<float>(i / 4);
      std::vector<glm::vec3> pts = {{x, y, 0}, {x + 0.3f, y, 0}, {x, y + 0.3f, 0}, {x, y, 0.4f}, {x + 0.2f, y + 0.2f, 0.3f}};
      Collider c = moving_collider(*physics::convex_hull(pts), b);
      c.density = 1.0f + 0.1f * static_cast<float>(i);
      cs.push_back(c);
    }
    std::vector<ColliderHandle> handles;
    if (batch) {
      handles = p.insert_colliders(cs);
    } else {
      for (const Collider& c : cs) handles.push_back(p.insert_collider(c));
    }
    for (int t = 0; t < 90; ++t) p.step(kDt);
    std::vector<std::uint32_t> words = body_words(p);
    for (ColliderHandle h : handles) words.push_back(h.index);
    return words;
  };
  EXPECT_EQ(run(true, true), run(false, true));
  EXPECT_EQ(run(true, false), run(false, false));

  Physics p(flat_ground());
  const BodyHandle b = p.insert_body(BodyDesc{});
  const ColliderHandle c = p.insert_collider(moving_collider(physics::cuboid(glm::vec3(0.5f)), b));
  EXPECT_FLOAT_EQ(p.body(b).mass(), 1.0f);
  p.collider_mut(c)->density = 3.0f;
  EXPECT_FLOAT_EQ(p.body(b).mass(), 3.0f);
  EXPECT_FLOAT_EQ(p.collider(c).mass_cache.mass, 3.0f);
}

// A box hanging from the anchor: the joint carries its weight, one tick of it per step;
// motor settings changed on a live joint take effect without a new joint.
TEST(PhysicsMotion, JointImpulseCarriesTheWeight) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  BodyDesc d;
  d.pose.translation = {0.0f, 9.0f, 0.0f};
  const BodyHandle hanging = p.insert_body(d);
  Collider c = moving_collider(physics::cuboid({0.5f, 1.0f, 0.5f}), hanging);
  c.mass = 6.0f;
  p.insert_collider(c);
  Joint j;
  j.body1 = p.anchor_body;
  j.body2 = hanging;
  j.frame1.translation = {0.0f, 10.0f, 0.0f};
  j.frame2.translation = {0.0f, 1.0f, 0.0f};
  j.locked_axes = 0b000111;
  const JointHandle h = p.insert_joint(j);
  EXPECT_EQ(p.joint(h).impulse, glm::vec3(0.0f));
  for (int t = 0; t < 120; ++t) p.step(kDt);
  EXPECT_NEAR(glm::length(p.joint(h).impulse), 6.0f * 9.8f * kDt, 0.02f);

  // A swing about z, then a stiff motor back to 0 about that axis.
  p.body_mut(hanging)->set_angvel({0.0f, 0.0f, 2.0f});
  for (int t = 0; t < 10; ++t) p.step(kDt);
  {
    JointMut m = p.joint_mut(h);
    m->axes[5].motor = true;
    m->axes[5].stiffness = 4000.0f;
    m->axes[5].damping = 200.0f;
  }
  for (int t = 0; t < 240; ++t) p.step(kDt);
  EXPECT_NEAR(p.body(hanging).pose.translation.x, 0.0f, 0.05f);
  EXPECT_EQ(p.joints().size(), 1u);
}

TEST(PhysicsMotion, SpeedCapAfterPartContacts) {
  struct Case {
    float box_speed, want_speed, spin_scale;
  };
  for (Case c : {Case{9.0f, 3.5f, 3.5f / 9.0f}, Case{20.0f, 3.5f, 0.3f}, Case{3.0f, 3.0f, 1.0f}}) {
    std::vector<float> g = flat_ground(-50.0f);
    Physics p(g);
    BodyHandle part = drop_box(p, {0, 10, 0}, glm::vec3(0.5f), 4);
    BodyHandle box = drop_box(p, {0, 10, 5});
    p.body_mut(part)->linvel = {1.0f, 0.0f, 0.0f};
    p.body_mut(box)->linvel = {0.0f, 0.0f, c.box_speed};
    p.body_mut(box)->angvel = {1.0f, 2.0f, 3.0f};
    ContactRecord r{};
    r.kind1 = 8;
    r.collider1 = p.body(box).colliders[0];
    r.kind2 = 4;
    r.collider2 = p.body(part).colliders[0];
    p.contacts = {r};
    p.speed_cap();
    EXPECT_NEAR(glm::length(p.body(box).linvel), c.want_speed, 1e-5f);
    EXPECT_NEAR(p.body(box).angvel.z, 3.0f * c.spin_scale, 1e-5f);
    EXPECT_NEAR(glm::length(p.body(part).linvel), 1.0f, 1e-6f);
  }
}

TEST(PhysicsQueries, SolidRaysStartingInsideHitAtZero) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  p.add_static_box({0, 2, 0}, glm::quat(1, 0, 0, 0), {3, 3, 3});  // rounded box, 1.86 m half size
  BodyHandle dyn = drop_box(p, {10, 5, 0});
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    auto hit = p.cast_ray_filtered({0, 2, 0}, {1, 0, 0}, 10.0f, {});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->distance, 0.0f);
    EXPECT_TRUE(p.cast_ray({0, 2, 0}, {0, 1, 0}, 1.0f, false));
    // From outside: the face at x = -1.86.
    hit = p.cast_ray_filtered({-6, 2, 0}, {1, 0, 0}, 10.0f, {});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 6.0f - 1.86f, 0.02f);
    // Filters: fixed colliders excluded, or the one collider, or by groups.
    EXPECT_FALSE(p.cast_ray_filtered({-6, 2, 0}, {1, 0, 0}, 10.0f, {.flags = QueryFilter::kExcludeFixed}));
    EXPECT_FALSE(p.cast_ray_filtered({-6, 2, 0}, {1, 0, 0}, 10.0f, {.exclude_collider = hit->collider}));
    EXPECT_FALSE(p.cast_ray_filtered({-6, 2, 0}, {1, 0, 0}, 10.0f, {.memberships = physics::group::kMoving, .filter = physics::group::kMoving}));
    EXPECT_TRUE(p.cast_ray_filtered({10, 30, 0}, {0, -1, 0}, 40.0f, {.flags = QueryFilter::kExcludeFixed}));
    EXPECT_FALSE(p.cast_ray_filtered({10, 30, 0}, {0, -1, 0}, 40.0f, {.flags = QueryFilter::kExcludeFixed, .exclude_body = dyn}));
    // Awake dynamic bodies are skipped by cast_ray, found by cast_ray_kind.
    EXPECT_FALSE(p.cast_ray({10, 30, 0}, {0, -1, 0}, 27.0f, false));
    KindHit k = p.cast_ray_kind({10, 30, 0}, {0, -1, 0}, 40.0f);
    EXPECT_EQ(k.kind, 8);
    EXPECT_EQ(k.tag, 7u);
    EXPECT_EQ(p.cast_ray_kind({40, 30, 0}, {0, -1, 0}, 40.0f).kind, -1);
  };
  check("without engine");
  p.step(kDt);
  ASSERT_FALSE(p.body(dyn).sleeping);
  check("with engine");
}

// Rays that start on or just off the surfaces of packed fixed colliders of every kind, turned
// and overlapping: the engine's answer is the plain state's, collider for collider.
TEST(PhysicsQueries, RaysStartingAtFixedSurfacesAgreeWithAndWithoutEngine) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  Pcg32 rng = rng_start::kWorld;
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  const std::vector<glm::vec3> shard = {{0, 0, 0}, {1.2f, 0, 0}, {0, 1.0f, 0}, {0, 0, 0.8f}, {0.8f, 0.8f, 0.6f}};
  std::vector<SharedShape> shapes = {physics::cuboid({1.0f, 0.6f, 1.4f}), physics::round_cuboid({0.8f, 0.5f, 0.7f}, 0.3f),
                                     physics::cylinder(1.2f, 0.5f), physics::ball(0.9f), physics::capsule(0.8f, 0.4f),
                                     *physics::convex_hull(shard)};
  BodyDesc fixed_body;
  fixed_body.type = BodyType::Fixed;
  fixed_body.pose = Pose{{3.0f, 1.0f, -2.0f}, glm::angleAxis(0.4f, glm::normalize(glm::vec3(1, 2, 0)))};
  const BodyHandle fb = p.insert_body(fixed_body);
  std::vector<ColliderHandle> all;
  for (int i = 0; i < 36; ++i) {
    Collider c;
    c.shape = shapes[static_cast<std::size_t>(i) % shapes.size()];
    c.local = Pose{{u(-4, 4), u(0.5f, 3), u(-4, 4)}, glm::normalize(glm::quat(u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)))};
    c.memberships = physics::group::kFixed;
    c.filter = physics::group::kMoving;
    c.user = UserData{0, i % 3 == 0 ? 7u : 1u, 0};
    if (i % 4 == 0) c.parent = fb;
    all.push_back(p.insert_collider(c));
  }
  p.step(kDt);
  ASSERT_TRUE(p.has_engine());
  const Physics plain = p;
  ASSERT_FALSE(plain.has_engine());
  int inside = 0;
  for (ColliderHandle h : all) {
    const Collider& c = p.collider(h);
    const Pose pose = p.collider_pose(h);
    glm::vec3 lo, hi;
    c.shape->world_aabb(pose, lo, hi);
    for (int k = 0; k < 60; ++k) {
      // Points on the box's sides and corners, and points inside near them.
      glm::vec3 t{u(0, 1), u(0, 1), u(0, 1)};
      t[k % 3] = static_cast<float>((k / 3) % 2);
      glm::vec3 at = lo + t * (hi - lo);
      const float step = k < 30 ? 0.0f : u(-0.02f, 0.02f);
      at += step * glm::normalize(pose.translation - at + glm::vec3(1e-3f));
      for (const QueryFilter& f : {QueryFilter{}, QueryFilter{.predicate = [](ColliderHandle, const Collider& x) {
                                                   return x.kind() == 7;
                                                 }}}) {
        const std::optional<RayHit> a = p.cast_ray_filtered(at, {0, 1, 0}, 0.0f, f);
        const std::optional<RayHit> b = plain.cast_ray_filtered(at, {0, 1, 0}, 0.0f, f);
        ASSERT_EQ(a.has_value(), b.has_value()) << at.x << " " << at.y << " " << at.z;
        if (a) {
          EXPECT_EQ(a->collider, b->collider);
          ++inside;
        }
      }
    }
  }
  EXPECT_GT(inside, 200);
}

// Rays through bodies of several colliders (kinematic ones of untaken kinds with one taken
// collider last, dynamic ones, lone ones) and packed fixed colliders, from outside and from
// inside: the engine's answer is the plain state's, under each query's filter.
TEST(PhysicsQueries, RaysThroughBodiesAgreeWithAndWithoutEngine) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  Pcg32 rng = rng_start::kWorld;
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  auto at = [&] { return glm::vec3{u(-12, 12), u(0.5f, 5), u(-12, 12)}; };
  for (int i = 0; i < 10; ++i) {
    BodyDesc d;
    d.type = i % 3 == 2 ? BodyType::Dynamic : BodyType::KinematicPosition;
    d.pose = Pose{at(), glm::normalize(glm::quat(u(-1, 1), u(-1, 1), u(-1, 1), u(-1, 1)))};
    const BodyHandle b = p.insert_body(d);
    const int parts = i % 4 == 3 ? 1 : 5;
    for (int k = 0; k < parts; ++k) {
      // Kind 3 is taken by no query below but the last; some bodies have one kind 8 part, last.
      Collider c = moving_collider(k % 2 ? physics::ball(u(0.3f, 0.8f)) : physics::cuboid(glm::vec3(u(0.3f, 0.9f))), b,
                                   k == parts - 1 && i % 2 ? 8u : 3u);
      c.local = Pose{{u(-1.5f, 1.5f), u(-1, 1), u(-1.5f, 1.5f)}, glm::quat(1, 0, 0, 0)};
      p.insert_collider(c);
    }
  }
  for (int i = 0; i < 24; ++i) {
    Collider c;
    c.shape = i % 2 ? physics::cuboid({u(0.4f, 1.2f), u(0.4f, 1.5f), u(0.4f, 1.2f)}) : physics::cylinder(u(0.5f, 1.5f), 0.6f);
    c.local = Pose{at(), glm::normalize(glm::quat(u(-1, 1), 0, u(-1, 1), 0))};
    c.memberships = physics::group::kFixed;
    c.filter = physics::group::kMoving;
    c.user = UserData{0, i % 3 == 0 ? 7u : (i % 3 == 1 ? 1u : 3u), 0};
    p.insert_collider(c);
  }
  p.step(kDt);
  ASSERT_TRUE(p.has_engine());
  const Physics plain = p;
  std::vector<ColliderHandle> things;
  for (std::size_t i = 0; i < p.colliders().slot_count(); ++i)
    if (p.colliders().slot(i).value && i != p.terrain_collider.index) things.push_back(p.colliders().handle_at(i));
  auto taken3 = [](ColliderHandle, const Collider& c) { return c.kind() == 3; };
  const std::array<glm::vec3, 6> axes = {glm::vec3{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  int hits = 0, grazing = 0;
  const bool can_eight = physics_engine::box_eight_lanes(true);
  for (int r = 0; r < 900; ++r) {
    // Random segments, some from inside; then segments along an axis at points of a collider's
    // box, ending short of it, on it or in it.
    const ColliderHandle thing = things[static_cast<std::size_t>(r) % things.size()];
    glm::vec3 from = r % 3 == 0 ? p.collider_pose(thing).translation : at();
    glm::vec3 to = at();
    if (r >= 600) {
      glm::vec3 lo, hi;
      p.collider(thing).shape->world_aabb(p.collider_pose(thing), lo, hi);
      const std::size_t k = static_cast<std::size_t>(r) % 3;
      const float forwards = r % 2 ? 1.0f : -1.0f;
      to = lo + glm::vec3{u(0, 1), u(0, 1), u(0, 1)} * (hi - lo);
      to[k] = (forwards > 0.0f ? lo[k] : hi[k]) + forwards * u(-0.08f, 0.08f);
      from = to - forwards * u(1, 6) * axes[2 * k];
    }
    const float len = glm::length(to - from);
    const glm::vec3 dir = (to - from) / len;
    SCOPED_TRACE(r);
    // Where the two differ, Bullet's shapes with their margins against the same shapes placed
    // alone, the segment only grazes the collider named: it never goes inside.
    auto grazes = [&](const std::optional<RayHit>& h) {
      if (!h) return true;
      const Collider& c = p.collider(h->collider);
      const Pose inv = inverse(p.collider_pose(h->collider));
      for (float t = 0.0f; t <= len; t += 0.01f)
        if (c.shape->contains_local(transform_point(inv, from + dir * t))) return false;
      return true;
    };
    auto agree = [&](const std::optional<RayHit>& x, const std::optional<RayHit>& y) {
      if (x.has_value() != y.has_value() || (x && x->collider != y->collider)) {
        EXPECT_TRUE(grazes(x) && grazes(y));
        ++grazing;
        return;
      }
      if (!x) return;
      EXPECT_NEAR(x->distance, y->distance, 0.05f);  // Bullet's margins
      ++hits;
    };
    auto kind_hit = [](const KindHit& k) { return k.kind < 0 ? std::nullopt : std::optional<RayHit>(RayHit{k.collider, k.distance}); };
    agree(kind_hit(p.cast_ray_kind(from, dir, len)), kind_hit(plain.cast_ray_kind(from, dir, len)));
    for (const QueryFilter& f : {QueryFilter{.predicate = taken3}, QueryFilter{.flags = QueryFilter::kExcludeKinematic}})
      agree(p.cast_ray_filtered(from, dir, len, f), plain.cast_ray_filtered(from, dir, len, f));
    // The broadphase's copy scanned four boxes at a time answers as eight, bit for bit.
    const KindHit eight = p.cast_ray_kind(from, dir, len);
    const std::optional<RayHit> eight_filtered = p.cast_ray_filtered(from, dir, len, QueryFilter{.predicate = taken3});
    if (can_eight) {
      physics_engine::box_eight_lanes(false);
      const KindHit four = p.cast_ray_kind(from, dir, len);
      const std::optional<RayHit> four_filtered = p.cast_ray_filtered(from, dir, len, QueryFilter{.predicate = taken3});
      physics_engine::box_eight_lanes(true);
      EXPECT_EQ(four.kind, eight.kind);
      EXPECT_EQ(four.collider, eight.collider);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(four.distance), std::bit_cast<std::uint32_t>(eight.distance));
      ASSERT_EQ(four_filtered.has_value(), eight_filtered.has_value());
      if (four_filtered) {
        EXPECT_EQ(four_filtered->collider, eight_filtered->collider);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(four_filtered->distance), std::bit_cast<std::uint32_t>(eight_filtered->distance));
      }
    }
  }
  EXPECT_LT(grazing, 20);
  EXPECT_GT(hits, 800);
}

TEST(PhysicsQueries, SphereClearSkipsTerrainAndSmallLooseThings) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  BodyHandle pebble = drop_box(p, {5, 3, 0}, glm::vec3(0.25f));  // 0.5 m across
  Collider tiny;
  tiny.shape = physics::cuboid(glm::vec3(0.1f));
  tiny.local.translation = {-5, 3, 0};
  ColliderHandle fixed = p.insert_collider(tiny);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_TRUE(p.sphere_clear({0, 0, 0}, 2.0f, 0.0f));  // on the terrain only
    EXPECT_TRUE(p.sphere_clear(p.body(pebble).pose.translation, 0.3f, 0.6f));
    EXPECT_FALSE(p.sphere_clear(p.body(pebble).pose.translation, 0.3f, 0.4f));
    EXPECT_FALSE(p.sphere_clear({-5, 3, 0}, 0.3f, 100.0f));
    EXPECT_TRUE(p.sphere_clear({-5, 3.5f, 0}, 0.3f, 0.0f));
    p.step(kDt);
  }
  p.remove_collider(fixed);
  EXPECT_TRUE(p.sphere_clear({-5, 3, 0}, 0.3f, 0.0f));
}

TEST(PhysicsQueries, ExcludedPairsGetNoContact) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  BodyDesc d;
  d.type = BodyType::Fixed;
  d.pose.translation = {0, 2, 0};
  BodyHandle shelf = p.insert_body(d);
  Collider c = moving_collider(physics::cuboid({2, 0.2f, 2}), shelf);
  c.memberships = physics::group::kFixed;
  c.filter = physics::group::kMoving;
  p.insert_collider(c);
  BodyHandle kept = drop_box(p, {-1, 3, 0});
  BodyHandle through = drop_box(p, {1, 3, 0});
  p.collider_mut(p.body(through).colliders[0])->filter_contacts = true;
  p.exclude_pair(shelf, through);
  for (int t = 0; t < 90; ++t) p.step(kDt);
  EXPECT_NEAR(p.body(kept).pose.translation.y, 2.7f, 0.05f);
  EXPECT_NEAR(p.body(through).pose.translation.y, 0.5f, 0.05f);
}

// ---- game operations -------------------------------------------------------------------------

TEST(PhysicsGame, BlastPushesByTheRule) {
  std::vector<float> g = flat_ground(-50.0f);
  Physics p(g);
  BodyHandle at_centre = drop_box(p, {0, 10, 0});
  BodyHandle on_edge = drop_box(p, {0, 10, 5});
  BodyHandle inside = drop_box(p, {4, 10, 0});
  BodyHandle skipped = drop_box(p, {0, 12, 0});
  std::vector<BodyHandle> exclude = {skipped};
  std::vector<BlastPush> out = p.blast_impulse({0, 10, 0}, 1.0f, 5.0f, exclude);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].body, at_centre);
  EXPECT_EQ(out[1].body, inside);
  // Straight up, magnitude 40 / 4 = 10 for a 1 kg box; no spin.
  EXPECT_NEAR(out[0].impulse.y, 10.0f, 1e-5f);
  EXPECT_EQ(out[0].impulse.x, 0.0f);
  EXPECT_EQ(p.body(at_centre).angvel, glm::vec3(0.0f));
  // At 4 of 5 m: (1/5) x 40 / 20 = 0.4 along normalise((1, 0.4, 0)).
  EXPECT_NEAR(glm::length(out[1].impulse), 0.4f, 1e-5f);
  EXPECT_NEAR(out[1].impulse.y / out[1].impulse.x, 0.4f, 1e-5f);
  EXPECT_NE(p.body(inside).angvel.z, 0.0f);
  EXPECT_EQ(p.body(on_edge).linvel, glm::vec3(0.0f));
}

TEST(PhysicsGame, BuoyancyEntersFloatsAndLeaves) {
  Terrain water = Terrain::make(Map::Lake);
  water.write_layer(terrain::kHeight).fill(-5.0f);
  Physics p(water);
  BodyDesc d;
  d.pose.translation = {0, 0.5f, 0};
  d.linvel = {0, -2, 0};
  BodyHandle b = p.insert_body(d);
  p.insert_collider(moving_collider(physics::ball(1.0f), b));
  bool in_water = false;
  std::optional<float> entry = p.buoyancy(b, 1.0f, 1.0f, water, in_water);
  ASSERT_TRUE(entry.has_value());
  EXPECT_FLOAT_EQ(*entry, 2.0f);
  EXPECT_TRUE(in_water);
  EXPECT_FLOAT_EQ(p.body(b).linear_damping, 0.05f + 2.5f * 0.25f);
  EXPECT_FLOAT_EQ(p.body(b).force.y, 9.8f * p.body(b).mass() * 0.25f);
  EXPECT_FALSE(p.buoyancy(b, 1.0f, 1.0f, water, in_water).has_value());
  p.body_mut(b)->set_translation({0, 5, 0});
  EXPECT_FALSE(p.buoyancy(b, 1.0f, 1.0f, water, in_water).has_value());
  EXPECT_FALSE(in_water);
  EXPECT_EQ(p.body(b).force, glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(p.body(b).linear_damping, 0.05f);
  EXPECT_FLOAT_EQ(p.body(b).angular_damping, 0.4f);
  // Over dry ground nothing lifts, however low.
  Terrain dry = Terrain::make(Map::Valley);
  p.body_mut(b)->set_translation({0, -3, 0});
  EXPECT_FALSE(p.buoyancy(b, 1.0f, 1.0f, dry, in_water).has_value());
  EXPECT_EQ(p.body(b).force, glm::vec3(0.0f));
}

TEST(PhysicsGame, BuildingCollidersArePerBuilding) {
  std::vector<float> g = flat_ground();
  Physics p(g);
  std::vector<BuildingBox> boxes = {{{0, 0, 0}, {2, 4, 2}, 1}, {{5, 0, 0}, {7, 2, 2}, 0}, {{0, 4, 0}, {2, 6, 2}, 1}};
  p.add_city_buildings(boxes, 2);
  ASSERT_EQ(p.building_colliders.size(), 2u);
  ASSERT_EQ(p.building_colliders[1].size(), 2u);
  const Collider& c = p.collider(p.building_colliders[1][1]);
  EXPECT_EQ(c.kind(), 6u);
  EXPECT_EQ(c.tag(), 1u);
  EXPECT_EQ(c.local.translation, glm::vec3(1, 5, 1));
  p.step(kDt);
  boxes.pop_back();
  std::optional<ColliderHandle> last = p.rebuild_building_colliders(boxes, 1);
  ASSERT_EQ(p.building_colliders[1].size(), 1u);
  EXPECT_EQ(last, p.building_colliders[1][0]);
  EXPECT_TRUE(p.sphere_clear({1, 5, 1}, 0.5f, 0.0f));
  EXPECT_FALSE(p.sphere_clear({1, 3, 1}, 0.5f, 0.0f));
  p.remove_colliders_of(0);
  EXPECT_TRUE(p.sphere_clear({6, 1, 1}, 0.5f, 0.0f));
  EXPECT_DEATH(p.remove_colliders_of(2), "out of bounds");
}

// ---- shapes and the heightfield --------------------------------------------------------------

TEST(PhysicsShapes, MassAndHulls) {
  std::vector<glm::vec3> cube;
  for (int i = 0; i < 8; ++i) cube.push_back({(i & 1) ? 2.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, (i & 4) ? 1.0f : 0.0f});
  cube.push_back({1.0f, 0.5f, 0.5f});  // inside, dropped
  std::optional<SharedShape> hull = physics::convex_hull(cube);
  ASSERT_TRUE(hull.has_value());
  EXPECT_EQ((*hull)->points.size(), 8u);
  MassProperties m = (*hull)->mass_properties(3.0f);
  MassProperties box = physics::cuboid({1.0f, 0.5f, 0.5f})->mass_properties(3.0f);
  EXPECT_NEAR(m.mass, 6.0f, 1e-4f);
  EXPECT_NEAR(m.mass, box.mass, 1e-4f);
  EXPECT_NEAR(m.local_com.x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.inertia[0][0], box.inertia[0][0], 1e-4f);
  EXPECT_NEAR(m.inertia[2][2], box.inertia[2][2], 1e-4f);
  std::vector<glm::vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  EXPECT_FALSE(physics::convex_hull(flat).has_value());
  std::vector<glm::vec3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(physics::convex_hull(three).has_value());
  // Off-centre colliders move the centre of mass.
  Physics p(flat_ground());
  BodyDesc d;
  BodyHandle b = p.insert_body(d);
  Collider c = moving_collider(physics::cuboid(glm::vec3(0.5f)), b);
  c.local.translation = {2, 0, 0};
  p.insert_collider(c);
  EXPECT_NEAR(p.body(b).mass_props.local_com.x, 2.0f, 1e-6f);
  EXPECT_TRUE(physics::shapes_intersect(*physics::cuboid(glm::vec3(1)), Pose{}, *physics::ball(0.5f), Pose{{1.4f, 0, 0}}));
  EXPECT_FALSE(physics::shapes_intersect(*physics::cuboid(glm::vec3(1)), Pose{}, *physics::ball(0.5f), Pose{{1.6f, 0, 0}}));
}

TEST(PhysicsTerrain, HeightfieldMatchesTheLayerAndIsReplacedInPlace) {
  Terrain ground = Terrain::make(Map::Valley);
  std::vector<float> g = hilly_ground();
  std::copy(g.begin(), g.end(), ground.write_layer(terrain::kHeight).begin());
  Physics p(ground);
  ColliderHandle terrain_handle = p.terrain_collider;
  auto only_ground = [](ColliderHandle, const Collider& c) { return c.kind() == 0; };
  auto height_under = [&](int ix, int iz) {
    glm::vec3 at{-260.0f + 1.25f * static_cast<float>(ix), 50.0f, -260.0f + 1.25f * static_cast<float>(iz)};
    auto hit = p.cast_ray_filtered(at, {0, -1, 0}, 100.0f, {.predicate = only_ground});
    return hit ? 50.0f - hit->distance : -1000.0f;
  };
  BodyHandle box = drop_box(p, {3, 4, 3});
  for (int round = 0; round < 40; ++round) {
    g = hilly_ground(0.1f * static_cast<float>(round));
    std::copy(g.begin(), g.end(), ground.write_layer(terrain::kHeight).begin());
    ground.heightfield_dirty = true;
    p.step(kDt, ground);
    EXPECT_FALSE(ground.heightfield_dirty);
    EXPECT_EQ(p.terrain_collider, terrain_handle);
    if (round % 13 == 0) {
      for (auto [ix, iz] : {std::pair{0, 0}, std::pair{17, 301}, std::pair{415, 416 - 1}, std::pair{208, 100}}) {
        EXPECT_NEAR(height_under(ix, iz), g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)], 2e-3f);
      }
    }
    EXPECT_TRUE(p.sphere_clear({100, g[0], 100}, 1.0f, 0.0f));
  }
  for (int t = 0; t < 300; ++t) p.step(kDt);
  ASSERT_TRUE(p.body(box).sleeping);
  // A crater under a sleeping box: it wakes and drops in.
  glm::vec3 at = p.body(box).pose.translation;
  float before = at.y;
  auto& layer = ground.write_layer(terrain::kHeight);
  int cx = static_cast<int>((at.x + 260.0f) / 1.25f), cz = static_cast<int>((at.z + 260.0f) / 1.25f);
  for (int dz = -3; dz <= 3; ++dz)
    for (int dx = -3; dx <= 3; ++dx) layer[static_cast<std::size_t>((cz + dz) * kHeightfieldSide + cx + dx)] -= 2.0f;
  ground.heightfield_dirty = true;
  for (int t = 0; t < 60; ++t) p.step(kDt, ground);
  EXPECT_LT(p.body(box).pose.translation.y, before - 1.0f);
  std::vector<float> short_layer(100, 0.0f);
  EXPECT_DEATH(p.terrain_heightfield(short_layer), "out of bounds");
}

// A heightfield's lowest and highest samples, wherever they lie (the last sample is past the
// last whole group of four) and with the sign of a zero as the first of them has it.
TEST(PhysicsTerrain, HeightfieldBoundsAreItsExtremeSamples) {
  struct Case {
    std::vector<std::pair<std::size_t, float>> set;
    float lo, hi;
  };
  const std::size_t last = kHeightfieldSamples - 1;
  const Case cases[] = {
      {{{5, 9.0f}, {last, -4.0f}}, -4.0f, 9.0f},
      {{{0, -7.0f}, {last - 1, 12.5f}}, -7.0f, 12.5f},
      {{{last, 30.0f}, {7, -0.5f}}, -0.5f, 30.0f},
  };
  for (const Case& c : cases) {
    std::vector<float> g(kHeightfieldSamples, 1.0f);
    for (const auto& [i, v] : c.set) g[i] = v;
    const SharedShape s = fresh_heightfield(g);
    EXPECT_EQ(s->min_height, c.lo);
    EXPECT_EQ(s->max_height, c.hi);
  }
  // All zeros but the first -0: both bounds are that -0, as a walk in order finds them.
  std::vector<float> zeros(kHeightfieldSamples, 0.0f);
  zeros[0] = -0.0f;
  const SharedShape z = fresh_heightfield(zeros);
  EXPECT_TRUE(std::signbit(z->min_height));
  EXPECT_TRUE(std::signbit(z->max_height));
  // A -0 at 5 comes before a +0 at 8 among ones: the first of them is the lowest.
  std::vector<float> g(kHeightfieldSamples, 1.0f);
  g[5] = -0.0f;
  g[8] = 0.0f;
  EXPECT_TRUE(std::signbit(fresh_heightfield(g)->min_height));
  g[5] = 0.0f;
  g[8] = -0.0f;
  EXPECT_FALSE(std::signbit(fresh_heightfield(g)->min_height));
}

// The terrain shape is patched from the grid before it where only a few samples change: each
// replacement gives the samples, bounds and wake-ups of a shape built afresh, zeros of either
// sign and NaNs included, and a copy of the physics keeps the ground it was copied with.
TEST(PhysicsTerrain, PatchedHeightfieldsMatchFreshOnes) {
  std::vector<float> g = hilly_ground();
  for (float& h : g) h += 5.0f;  // all above zero, so that single zeros become the lowest
  auto at = [](int ix, int iz) { return static_cast<std::size_t>(iz * kHeightfieldSide + ix); };
  const std::size_t last = kHeightfieldSamples - 1;
  // `fresh_path` keeps every shape it had alive, so none of its grids is ever free to patch.
  Physics patched(g), fresh_path(g);
  std::vector<SharedShape> kept;
  std::vector<BodyHandle> boxes;
  for (Physics* p : {&patched, &fresh_path})
    for (int i = 0; i < 4; ++i) boxes.push_back(drop_box(*p, {-30.0f + 20.0f * static_cast<float>(i), 9.0f, 12.0f}));
  for (int t = 0; t < 300; ++t) {
    patched.step(kDt);
    fresh_path.step(kDt);
  }
  ASSERT_TRUE(patched.body(boxes[0]).sleeping);
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  const float nan = std::numeric_limits<float>::quiet_NaN();

  struct Edit {
    const char* name;
    std::vector<std::pair<std::size_t, float>> set;
    std::optional<float> lo, hi;  // compared bit for bit
    bool sink = false;            // first the whole ground goes below zero
  };
  const int bx = static_cast<int>((patched.body(boxes[0]).pose.translation.x + 260.0f) / 1.25f);
  const int bz = static_cast<int>((patched.body(boxes[0]).pose.translation.z + 260.0f) / 1.25f);
  std::vector<std::pair<std::size_t, float>> dent;
  for (int dz = -2; dz <= 2; ++dz)
    for (int dx = -2; dx <= 2; ++dx) dent.push_back({at(bx + dx, bz + dz), 2.0f});
  const std::optional<float> any;
  const Edit edits[] = {
      {"a dent under a sleeping box", dent, 2.0f, any},
      {"a -0 rows before a +0: the lowest is the first zero", {{at(10, 300), 0.0f}, {at(7, 40), -0.0f}}, -0.0f, any},
      {"the -0 rises: now the +0 is first", {{at(7, 40), 1.0f}}, 0.0f, any},
      {"a -0 before the +0 in its row", {{at(3, 300), -0.0f}}, -0.0f, any},
      {"nothing changes", {}, -0.0f, any},
      {"zeros gone, the last sample lowest", {{at(3, 300), 2.0f}, {at(10, 300), 2.0f}, {last, -1.0f}}, -1.0f, any},
      {"the first sample highest", {{0, 50.0f}}, -1.0f, 50.0f},
      {"a NaN first: both bounds are it", {{0, nan}}, nan, nan},
      {"a NaN further on is passed over", {{0, 4.0f}, {at(200, 1), nan}}, -1.0f, any},
      {"a zero in the last row", {{at(5, 416), 0.0f}, {last, 3.0f}, {at(200, 1), 4.0f}}, 0.0f, any},
      {"a ground below zero, its highest samples zeros", {{at(200, 200), -0.0f}, {at(1, 250), 0.0f}}, any, -0.0f,
       true},
      {"the first of its zeros goes", {{at(200, 200), -3.0f}}, any, 0.0f},
  };
  std::optional<Physics> copy;
  std::vector<float> copied_heights;
  std::vector<const std::vector<float>*> grids;
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    if (e.sink)
      for (float& h : g) h = -std::fabs(h) - 1.0f;
    for (const auto& [i, v] : e.set) g[i] = v;
    kept.push_back(fresh_path.collider(fresh_path.terrain_collider).shape);
    patched.replace_heightfield(patched.terrain_heightfield(g));
    fresh_path.replace_heightfield(fresh_path.terrain_heightfield(g));
    const SharedShape fresh = fresh_heightfield(g);
    for (const Physics* p : {&patched, &fresh_path}) {
      const Shape& s = *p->collider(p->terrain_collider).shape;
      ASSERT_EQ(std::memcmp(s.heights->data(), fresh->heights->data(), kHeightfieldSamples * sizeof(float)), 0);
      EXPECT_EQ(bits(s.min_height), bits(fresh->min_height));
      EXPECT_EQ(bits(s.max_height), bits(fresh->max_height));
    }
    if (e.lo) {
      EXPECT_EQ(bits(fresh->min_height), bits(*e.lo));
    }
    if (e.hi) {
      EXPECT_EQ(bits(fresh->max_height), bits(*e.hi));
    }
    grids.push_back(patched.collider(patched.terrain_collider).shape->heights.get());
    for (int t = 0; t < 20; ++t) {
      patched.step(kDt);
      fresh_path.step(kDt);
      ASSERT_EQ(body_words(patched), body_words(fresh_path)) << "tick " << t;
    }
    if (!copy) {
      copy = patched;
      copied_heights = *copy->collider(copy->terrain_collider).shape->heights;
    }
  }
  EXPECT_FALSE(patched.body(boxes[0]).sleeping);
  EXPECT_EQ(std::memcmp(copy->collider(copy->terrain_collider).shape->heights->data(), copied_heights.data(),
                        kHeightfieldSamples * sizeof(float)),
            0);
  // The two grids were taken in turn whenever the older one was free.
  int patches = 0;
  for (std::size_t k = 2; k < grids.size(); ++k) patches += grids[k] == grids[k - 2] ? 1 : 0;
  EXPECT_GE(patches, 6);
}

// Every shape settles on hills with its lowest point on the ground, neither sunk nor floating;
// a wide plate lying over a spike rests on the spike.
TEST(PhysicsTerrain, ShapesRestOnTheGround) {
  std::vector<float> g = hilly_ground();
  std::vector<glm::vec3> pts = {{0, 0, 0}, {0.8f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.7f}, {0.5f, 0.5f, 0.4f}};
  struct Case {
    const char* name;
    SharedShape shape;
  };
  std::vector<Case> cases = {{"box", physics::cuboid({0.6f, 0.3f, 0.4f})},
                             {"rounded box", physics::round_cuboid({0.4f, 0.2f, 0.3f}, 0.1f)},
                             {"hull", *physics::convex_hull(pts)},
                             {"cylinder", physics::cylinder(0.8f, 0.3f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics p(g);
    BodyDesc d;
    d.pose = Pose{{37.3f, 3.0f, -21.6f}, glm::normalize(glm::quat(0.9f, 0.3f, 0.1f, 0.4f))};
    BodyHandle b = p.insert_body(d);
    p.insert_collider(moving_collider(c.shape, b));
    for (int t = 0; t < 300; ++t) p.step(kDt);
    EXPECT_LT(glm::length(p.body(b).linvel), 0.2f);
    // The lowest point of the shape against the ground under it.
    const Collider& col = p.collider(p.body(b).colliders[0]);
    Pose pose = p.collider_pose(p.body(b).colliders[0]);
    float gap = std::numeric_limits<float>::max();
    for (int i = 0; i < 2000; ++i) {  // surface samples: dense enough for 2 cm
      float u = static_cast<float>(i % 40) / 39.0f, v = static_cast<float>(i / 40) / 49.0f;
      glm::vec3 dir{std::cos(6.2831853f * u) * std::sin(3.1415927f * v), std::cos(3.1415927f * v),
                    std::sin(6.2831853f * u) * std::sin(3.1415927f * v)};
      glm::vec3 local = glm::vec3(0.0f);
      float best = -1e9f;
      auto consider = [&](glm::vec3 q) {
        if (glm::dot(q, dir) > best) {
          best = glm::dot(q, dir);
          local = q;
        }
      };
      if (col.shape->kind == ShapeKind::Cylinder) {
        for (int k = 0; k < 64; ++k) {
          float a = 6.2831853f * static_cast<float>(k) / 64.0f;
          for (float y : {-0.8f, 0.8f}) consider({0.3f * std::cos(a), y, 0.3f * std::sin(a)});
        }
      } else {
        for (glm::vec3 q : col.shape->points.empty() ? std::vector<glm::vec3>{} : col.shape->points) consider(q);
        if (col.shape->kind == ShapeKind::Cuboid)
          for (int k = 0; k < 8; ++k) {
            glm::vec3 e = col.shape->half_extents;
            consider({(k & 1) ? e.x : -e.x, (k & 2) ? e.y : -e.y, (k & 4) ? e.z : -e.z});
          }
        if (col.shape->kind == ShapeKind::RoundCuboid) local += dir * col.shape->radius;
      }
      glm::vec3 w = transform_point(pose, local);
      auto hit = p.cast_ray_filtered({w.x, 50.0f, w.z}, {0, -1, 0}, 100.0f,
                                     {.predicate = [](ColliderHandle, const Collider& k) { return k.kind() == 0; }});
      ASSERT_TRUE(hit.has_value());
      gap = std::min(gap, w.y - (50.0f - hit->distance));
    }
    EXPECT_GT(gap, -0.03f);
    EXPECT_LT(gap, 0.06f);
  }

  std::vector<float> spike = flat_ground();
  spike[static_cast<std::size_t>(200 * kHeightfieldSide + 200)] = 1.0f;  // at (-10, -10)
  Physics p(spike);
  BodyHandle plate = drop_box(p, {-10.0f, 1.5f, -10.0f}, {1.5f, 0.1f, 1.5f});
  for (int t = 0; t < 120; ++t) p.step(kDt);
  EXPECT_GT(p.body(plate).pose.translation.y, 0.5f);  // held up by the spike, not lying flat
}

// Friction 0.7 on the ground (the pair's average) holds a box on a 20 degree slope, not on 45.
TEST(PhysicsTerrain, BoxesSlideOnlyOnSteepSlopes) {
  for (auto [slope, slides] : {std::pair{0.364f, false}, std::pair{1.0f, true}}) {
    std::vector<float> g(kHeightfieldSamples);
    for (int iz = 0; iz < kHeightfieldSide; ++iz)
      for (int ix = 0; ix < kHeightfieldSide; ++ix)
        g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)] = slope * (-260.0f + 1.25f * static_cast<float>(ix));
    Physics p(g);
    float angle = std::atan(slope);
    BodyDesc d;
    d.pose = Pose{{0.0f, 0.5f / std::cos(angle) + 0.01f, 0.0f}, glm::angleAxis(angle, glm::vec3(0, 0, 1))};
    BodyHandle b = p.insert_body(d);
    p.insert_collider(moving_collider(physics::cuboid(glm::vec3(0.5f)), b));
    for (int t = 0; t < 90; ++t) p.step(kDt);
    float moved = -p.body(b).pose.translation.x;
    if (slides) {
      EXPECT_GT(moved, 1.0f) << slope;
    } else {
      EXPECT_LT(std::abs(moved), 0.05f) << slope;
    }
  }
}

}  // namespace
}  // namespace kor
