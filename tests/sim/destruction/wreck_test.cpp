/*
 * Tests the life of a mech's pieces: kinematic bodies that follow the bones, limbs cut loose, a
 * whole mech turned into a jointed wreck, torso plates blown off, shapes cut into fragments, and
 * the impacts, splashes and smoke read from contacts. Most tests build a small yard or scene, call
 * one wreck function and compare the physics world with the records it returns. Random values are
 * checked by replaying the same generator, so the number and order of draws is part of what is
 * tested. Ids come from a shared counter that is raised before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>

#include "sim/fixtures/mech_ground.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"
#include "sim/destruction/wreck.h"

namespace kor {
namespace {

using wreck::kPieces;

using test::flat_physics;

// A mech standing on flat ground with the state that the wreck functions change: physics, piece
// records, id counter and generator. Tests build a new one for each case, so ids and draws start
// from known values.
struct WreckYard {
  Physics physics = flat_physics();
  Mech mech = test::standing(0.0f, 0.0f, 0.4f);
  std::vector<MechPart> parts = mech::parts_for_kind(0);
  std::vector<wreck::WreckPiece> pieces;
  // The counter is raised before an id is taken, so the first piece gets 101.
  std::uint32_t next_id = 100;
  Pcg32 rng = rng_start::kWorld;

  // Replays the yard's generator from its start and discards `draws` values. Comparing the result
  // with `rng` proves how many numbers a call used.
  Pcg32 rng_after(int draws) const {
    Pcg32 r = rng_start::kWorld;
    for (int i = 0; i < draws; ++i) r.next_u32();
    return r;
  }
  // The lookup result is dereferenced unchecked, so the id must belong to a piece in `pieces`.
  const wreck::WreckPiece& piece(std::uint32_t id) const {
    return pieces[*bodies::piece_index(pieces, static_cast<std::int32_t>(id))];
  }
  // A body may carry several colliders, so its mass is summed over them and can be compared with
  // the piece table.
  float collider_mass(BodyHandle b) const {
    float m = 0.0f;
    for (ColliderHandle c : physics.body(b).colliders) m += physics.collider(c).mass_properties().mass;
    return m;
  }
};

// Carries a frame given relative to a body into world space, so that the two ends of a joint can
// be compared.
Pose world_frame(const Physics& p, BodyHandle b, const Pose& local) { return p.body(b).pose * local; }

void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) { test::expect_vec_near(a, b, eps); }

TEST(WreckShapes, EngineShapesAndVolumes) {
  struct Case {
    MeshKey key;
    Vec3 scale;
    std::optional<ShapeKind> kind;
    float volume;
  };
  auto key = [](std::uint8_t tag, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
    MeshKey k;
    k.tag = tag;
    k.d0 = d0, k.d1 = d1, k.d2 = d2, k.d3 = d3;
    return k;
  };
  // Sizes are in thousandths: 1000, 2000, 500 is a box of 1 x 2 x 0.5 with volume 1. The cylinder
  // takes the larger of its radii 0.3 and 0.5. The ball takes the largest scale, so radius 0.5 x 2
  // = 1 gives 4/3 pi. The last two tags have no engine shape and must return nothing.
  const Case cases[] = {
      {key(0, 1000, 2000, 500, 100), Vec3{1.0f}, ShapeKind::RoundCuboid, 1.0f},
      {key(1, 1000, 2000, 500, 0), Vec3{2.0f, 1.0f, 1.0f}, ShapeKind::Cuboid, 2.0f},
      {key(2, 300, 500, 2000, 0), Vec3{1.0f}, ShapeKind::Cylinder, 3.1415927f * 0.25f * 2.0f},
      {key(3, 500, 0, 0, 0), Vec3{1.0f, 2.0f, 1.0f}, ShapeKind::Ball, 4.1887903f},
      {key(4, 500, 100, 0, 0), Vec3{1.0f}, std::nullopt, 0.0f},
      {key(12, 1, 1, 1, 0), Vec3{1.0f}, std::nullopt, 0.0f},
  };
  for (const Case& c : cases) {
    const std::optional<wreck::EngineShape> e = wreck::part_shape(c.key, c.scale);
    ASSERT_EQ(e.has_value(), c.kind.has_value()) << int(c.key.tag);
    if (!e) continue;
    EXPECT_EQ(e->shape->kind, *c.kind);
    EXPECT_FLOAT_EQ(e->volume, c.volume) << int(c.key.tag);
  }
  // The bevel is capped at 0.45 of the smallest extent; the core shrinks by it.
  const auto box = wreck::part_shape(key(0, 1000, 2000, 500, 400), Vec3{1.0f});
  // The asked bevel is 0.4, but 0.45 x 0.5 = 0.225 is the cap. The half extents 0.5, 1 and 0.25
  // each lose 0.225, which leaves the thinnest at 0.025 instead of below zero.
  EXPECT_FLOAT_EQ(box->shape->radius, 0.225f);
  expect_near(box->shape->half_extents, Vec3{0.275f, 0.775f, 0.025f});
}

TEST(WreckShapes, PieceRecordRadiusAndDensity) {
  Physics physics = flat_physics();
  BodyDesc d;
  d.pose.translation = Vec3{1.0f, 2.0f, 3.0f};
  const BodyHandle body = physics.insert_body(d);
  Collider c;
  c.shape = physics::cuboid(Vec3{0.5f});
  c.parent = body;
  c.mass = 2.0f;
  physics.insert_collider(c);

  const wreck::PiecePaint paint{Rgb{1.0f, 0.0f, 0.0f}, Rgb{0.0f, 1.0f, 0.0f}};
  const wreck::WreckPiece bare = wreck::WreckPiece::create(9, {}, body, physics, paint);
  EXPECT_FLOAT_EQ(bare.mass, 2.0f);
  // Without shapes there is no reach to measure, so the radius falls back to 0.3. The density
  // would be 40 and is held at 8.
  EXPECT_FLOAT_EQ(bare.radius, 0.3f);
  EXPECT_FLOAT_EQ(bare.density, 8.0f);  // 2 / 0.05 clamped
  EXPECT_EQ(bare.pos, d.pose.translation);
  EXPECT_EQ(bare.paint, paint);
  EXPECT_FLOAT_EQ(bare.wear, 1.0f);
  EXPECT_FALSE(bare.fire_point);

  // A 2 x 2 x 2 m box at 1 m from the origin: reach 1 + 0.7 sqrt(3), volume 8 x 0.6.
  wreck::WreckShape s;
  s.pos = Vec3{1.0f, 0.0f, 0.0f};
  s.shape.tag = 1;
  s.shape.d0 = s.shape.d1 = s.shape.d2 = 2000;
  const wreck::WreckPiece boxed = wreck::WreckPiece::create(9, {s}, body, physics, paint);
  EXPECT_FLOAT_EQ(boxed.radius, 1.0f + 0.7f * std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(boxed.density, 2.0f / 4.8f);
  // A handle to a body that does not exist must end the process, not yield a record with made-up
  // mass and position.
  EXPECT_DEATH(wreck::WreckPiece::create(9, {}, BodyHandle{77, 0}, physics, paint), "No element at index");
}

TEST(WreckBodies, PieceBodiesFollowTheBonesAndSkipLostLimbs) {
  WreckYard s;
  s.mech.part_health[0] = 0.0f;  // cannon
  s.mech.part_health[2] = 0.0f;  // leg A
  const wreck::MechPieceSet set = wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics);
  EXPECT_EQ(set.mech_id, s.mech.id);
  // The cannon is piece 1, and a lost leg leaves out pieces 5 and 6. The upper leg, piece 4, stays
  // with the mech.
  const std::set<std::size_t> empty = {1, 5, 6};
  for (std::size_t n = 0; n < wreck::kPieceCount; ++n) {
    ASSERT_EQ(!set.pieces[n], empty.contains(n)) << n;
    if (!set.pieces[n]) continue;
    const wreck::PieceBody& pb = *set.pieces[n];
    const Transform& anchor = s.mech.bones[kPieces[n].bones[0]];
    EXPECT_EQ(s.physics.body(pb.body).pose.translation, anchor.pos);
    EXPECT_NEAR(s.collider_mass(pb.body), kPieces[n].mass, 1e-4f) << n;
    ASSERT_EQ(pb.colliders.size(), pb.shapes.size());
    for (std::size_t i = 0; i < pb.colliders.size(); ++i) {
      // `colliders` runs parallel to `shapes`: a shape without an engine shape keeps an empty
      // slot, so index i means the same shape in both.
      if (!pb.colliders[i]) continue;
      const Collider& c = s.physics.collider(*pb.colliders[i]);
      EXPECT_EQ(c.user, (UserData{7, 4, 0}));
      // Read as bit masks, membership 4 and filter 8 do not overlap, so proxies do not select each
      // other. Loose pieces have membership 8 and filter 15, so they and the proxies select each
      // other.
      EXPECT_EQ(c.memberships, 4u);
      EXPECT_EQ(c.filter, 8u);
      EXPECT_FLOAT_EQ(c.friction, 0.7f);
      EXPECT_FLOAT_EQ(c.restitution, 0.05f);
    }
  }
  // The torso's groups: both shoulder plates and their trims, and the brow plate.
  std::array<int, 4> per_group{};
  // Group numbers index four counters, so they must stay within 0 to 3.
  for (std::uint8_t g : set.pieces[0]->groups) ++per_group[g];
  EXPECT_EQ(per_group[1], 2);
  EXPECT_EQ(per_group[2], 2);
  EXPECT_EQ(per_group[3], 1);
}

// The proxy set built in a world already stepped, with a box dropped onto the torso. `plain`
// builds the same bodies the slow way: each collider inserted on its own, as copies of the
// records the set made. Returns the handles, then every body's pose and motion after a second.
std::vector<std::uint32_t> proxy_set_run(bool plain) {
  WreckYard s;
  s.mech.part_health[2] = 0.0f;  // leg A lost: its pieces are left out
  BodyDesc d;
  // The box starts 3 m above the bone and slightly off centre, so it falls onto the parts and
  // lands unevenly.
  d.pose.translation = s.mech.bones[1].pos + Vec3{0.3f, 3.0f, 0.2f};
  const BodyHandle box = s.physics.insert_body(d);
  Collider c;
  c.shape = physics::cuboid(Vec3{0.5f});
  c.parent = box;
  c.memberships = physics::group::kMoving;
  c.filter = wreck::kLooseFilter;
  s.physics.insert_collider(c);
  // One step before the set is built gives the world live state, so the set is added to a running
  // simulation and not to an empty one.
  s.physics.step(kDt);

  std::vector<std::uint32_t> out;
  wreck::MechPieceSet set = wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics);
  if (plain) {
    // The second world repeats the box and the first step in the same order. Handles depend on
    // insertion order, so any change here would shift the ones compared below.
    Physics fresh = flat_physics();
    fresh.insert_body(d);
    fresh.insert_collider(c);
    fresh.step(kDt);
    for (const std::optional<wreck::PieceBody>& pb : set.pieces) {
      if (!pb) continue;
      BodyDesc kd;
      kd.type = BodyType::KinematicPosition;
      kd.pose = s.physics.body(pb->body).pose;
      const BodyHandle b = fresh.insert_body(kd);
      // Handles must match exactly, because the rest of the run uses those in `set` on the second
      // world too.
      EXPECT_EQ(b, pb->body);
      for (const std::optional<ColliderHandle>& h : pb->colliders) {
        if (!h) continue;
        Collider copy = s.physics.collider(*h);
        // The copied record still names its old parent, so it is pointed at the new body before
        // insertion.
        copy.parent = b;
        EXPECT_EQ(fresh.insert_collider(std::move(copy)), *h);
      }
    }
    // From here on the run steps the rebuilt world; `set` stays usable because its handles were
    // matched one by one.
    s.physics = std::move(fresh);
  }
  for (const std::optional<wreck::PieceBody>& pb : set.pieces) {
    if (!pb) continue;
    out.push_back(pb->body.index);
    // An empty slot is recorded as 0xffffffff, so a collider missing in one run shifts nothing and
    // shows up as a difference.
    for (const std::optional<ColliderHandle>& h : pb->colliders) out.push_back(h ? h->index : 0xffffffffu);
  }
  for (int t = 0; t < 60; ++t) s.physics.step(kDt);
  EXPECT_GT(s.physics.body(box).pose.translation.y, 2.0f);  // it rests on the mech's parts
  // Floats are stored as their bits, so the two runs must agree exactly; a tolerance would hide
  // small drift in the solver.
  auto put = [&](float f) { out.push_back(std::bit_cast<std::uint32_t>(f)); };
  const auto& bodies = s.physics.bodies();
  for (std::size_t i = 0; i < bodies.slot_count(); ++i) {
    // Slots are walked in index order and free ones are skipped, which gives both runs the same
    // order of values.
    if (!bodies.slot(i).value) continue;
    const Body& b = *bodies.slot(i).value;
    for (int k = 0; k < 3; ++k) put(b.pose.translation[k]);
    for (int k = 0; k < 4; ++k) put(b.pose.rotation[k]);
    for (int k = 0; k < 3; ++k) put(b.linvel[k]);
    for (int k = 0; k < 3; ++k) put(b.angvel[k]);
    put(b.mass_props.inv_mass);
  }
  return out;
}

TEST(WreckBodies, ProxySetInALiveWorldMatchesCollidersInsertedOneByOne) {
  // The batch insert is valid only if it leaves the same handles and the same motion after 60
  // steps as single inserts.
  EXPECT_EQ(proxy_set_run(false), proxy_set_run(true));
}

TEST(WreckDetach, PiecesOfEachTag) {
  struct Case {
    std::uint8_t tag;
    std::vector<std::uint64_t> pieces;
  };
  // Tags 1 and 2 free one piece each, and a leg frees two. Tags 0 and 9 name no limb and must
  // leave ids, records and the generator untouched.
  const Case cases[] = {{1, {1}}, {2, {2}}, {3, {5, 6}}, {4, {8, 9}}, {0, {}}, {9, {}}};
  for (const Case& c : cases) {
    WreckYard s;
    const Vec3 hit{0.0f, 0.0f, 1.0f};
    const wreck::Detached d =
        wreck::detach_part(nullptr, s.mech, s.parts, c.tag, s.physics, s.pieces, s.next_id, s.rng, hit);
    ASSERT_EQ(d.pieces.size(), c.pieces.size()) << int(c.tag);
    EXPECT_EQ(s.pieces.size(), c.pieces.size());
    EXPECT_EQ(s.next_id, 100 + c.pieces.size());
    // Each piece uses five draws, so a leg takes ten. The first two set the push checked below;
    // dropping or adding a draw would change every later random result.
    EXPECT_EQ(s.rng, s.rng_after(5 * static_cast<int>(c.pieces.size())));
    if (c.pieces.empty()) {
      // With no piece to place it at, the reported point falls back to the mech's body point.
      EXPECT_EQ(d.point, s.mech.body_point());
      continue;
    }
    EXPECT_EQ(d.point, s.mech.bones[kPieces[c.pieces[0]].bones[0]].pos);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const wreck::DetachedPiece& p = d.pieces[i];
      EXPECT_EQ(p.piece, c.pieces[i]);
      EXPECT_EQ(p.id, 101 + i);
      const wreck::WreckPiece& w = s.piece(p.id);
      EXPECT_EQ(w.body, p.body);
      EXPECT_NEAR(w.mass, kPieces[p.piece].mass, 1e-4f);
      EXPECT_FLOAT_EQ(w.burn, 6.0f);
      EXPECT_EQ(w.fire_point, Vec3{0.0f});
      const Body& b = s.physics.body(p.body);
      EXPECT_TRUE(b.is_dynamic());
      EXPECT_FLOAT_EQ(b.linear_damping, 0.05f);
      EXPECT_FLOAT_EQ(b.angular_damping, 0.4f);
      // Thrown out from the body point and up, and along the hit three times over.
      Pcg32 r = s.rng_after(5 * static_cast<int>(i));
      const float a = 2.0f + 2.0f * r.next_f32();
      const float up = 1.5f + 2.0f * r.next_f32();
      // The hit direction stands in when the piece lies exactly on the body point and has no
      // outward direction.
      const Vec3 out = normalize_or(w.pos - s.mech.body_point(), hit);
      expect_near(b.linvel, a * out + 3.0f * hit + Vec3{0.0f, up, 0.0f}, 1e-4f);
      for (ColliderHandle ch : b.colliders) {
        const Collider& col = s.physics.collider(ch);
        EXPECT_EQ(col.user, (UserData{p.id, 5, 0}));
        EXPECT_EQ(col.memberships, 8u);
        EXPECT_EQ(col.filter, 15u);
        // Both flags are needed for what follows: pair filtering for the excluded neighbours, and
        // force events for heavy knocks.
        EXPECT_TRUE(col.filter_contacts);
        EXPECT_TRUE(col.force_events);
        // The threshold grows with mass: a piece of mass 2 reports from a force of 120, so heavy
        // pieces do not report their own resting weight as easily as a fixed limit would make
        // them.
        EXPECT_FLOAT_EQ(col.force_threshold, w.mass * 60.0f);
      }
    }
    // A cut leg is shin and foot held by a limp ankle.
    EXPECT_EQ(s.physics.joints().size(), c.pieces.size() == 2 ? 1u : 0u);
    if (c.pieces.size() == 2) {
      // The two pieces meet at the ankle, so their contacts are turned off; otherwise they would
      // push against the joint.
      EXPECT_TRUE(s.physics.is_excluded(d.pieces[0].body, d.pieces[1].body));
      const Joint& j = s.physics.joint(s.physics.joints().handle_at(0));
      // Bits 0, 1, 2 and 4 are locked, which leaves axes 3 and 5 free. Axis 3 has damping but no
      // spring, so the foot swings and slows without being pulled back to an angle.
      EXPECT_EQ(j.locked_axes, 0b010111);
      EXPECT_FLOAT_EQ(j.axes[3].stiffness, 0.0f);
      EXPECT_FLOAT_EQ(j.axes[3].damping, 4.0f);
      EXPECT_FLOAT_EQ(j.axes[5].min, -0.35f);
    }
  }
}

TEST(WreckDetach, TakesTheProxyBodyAndItsMotion) {
  WreckYard s;
  wreck::MechPieceSet set = wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics);
  const BodyHandle proxy = set.pieces[1]->body;
  // The proxy must start as a kinematic body, so that the later check for a dynamic one shows that
  // the cut changed its type.
  s.physics.body_mut(proxy)->set_body_type(BodyType::KinematicPosition);
  const std::size_t bodies = s.physics.bodies().size();
  // The arm swung 0.1 m along x during the last tick.
  for (std::size_t b = 3; b <= 5; ++b) s.mech.prev_bones[b].pos.x -= 0.1f;
  const wreck::Detached d =
      wreck::detach_part(&set, s.mech, s.parts, 1, s.physics, s.pieces, s.next_id, s.rng, Vec3{0.0f});
  // The slot is emptied because the body now belongs to the loose piece. A set that still held it
  // would keep moving it to the bones, or remove it with the proxies.
  EXPECT_FALSE(set.pieces[1]);
  EXPECT_EQ(d.pieces[0].body, proxy);
  // The count is unchanged: the proxy itself became the loose piece, and no second body was made
  // at the same place.
  EXPECT_EQ(s.physics.bodies().size(), bodies);
  EXPECT_TRUE(s.physics.body(proxy).is_dynamic());
  // Bone speed 0.1 / (1/60) plus the push: a d + (0, b, 0), a in 2..4, b in 1.5..3.5.
  Pcg32 r = rng_start::kWorld;
  const float a = 2.0f + 2.0f * r.next_f32();
  const float b = 1.5f + 2.0f * r.next_f32();
  const Vec3 dir = normalize_or(s.piece(d.pieces[0].id).pos - s.mech.body_point(), Vec3{0.0f});
  // The bone moved 0.1 m in 1/60 s, which is 6 m/s. The hit is zero here, so the push along it
  // drops out.
  expect_near(s.physics.body(proxy).linvel, Vec3{0.1f / kDt, 0.0f, 0.0f} + a * dir + Vec3{0.0f, b, 0.0f}, 1e-3f);
}

TEST(WreckSpawn, WholeMechJointsAndFields) {
  WreckYard s;
  // The knee starts bent so that limits relative to the spawn pose differ from absolute ones.
  s.mech.bones[9].rot = qmul(pitch_quat(0.6f), s.mech.bones[9].rot);  // a bent knee
  const Vec3 hit{0.0f, 0.0f, 1.0f};
  wreck::Wreck w = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics), s.mech,
                                          s.physics, s.pieces, s.next_id, s.rng, hit, false);
  EXPECT_EQ(w.mech_id, 7u);
  EXPECT_EQ(s.pieces.size(), 10u);
  EXPECT_EQ(s.next_id, 110u);
  for (std::size_t n = 0; n < wreck::kPieceCount; ++n) {
    // Piece n gets id 101 + n, so ids follow the order of the piece table when no limb is lost.
    EXPECT_EQ(w.pieces[n], (wreck::PieceSlot{1, static_cast<std::uint32_t>(101 + n)}));
    EXPECT_EQ(w.ids[n], 101 + n);
    EXPECT_FLOAT_EQ(s.piece(w.ids[n]).burn, kPieces[n].burn);
  }
  ASSERT_EQ(w.torso_groups.size(), 3u);
  EXPECT_EQ(w.torso_groups[0].group, 1);
  EXPECT_EQ(w.torso_groups[0].colliders.size(), 2u);
  EXPECT_FALSE(w.break_up_started);
  // A death without blast leaves the break-up state empty; it is started later by its own call.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w.break_up));

  // Nine joints with their hold draws; each at zero relative angle.
  Pcg32 r = rng_start::kWorld;
  ASSERT_EQ(w.joints.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    const wreck::JointRow& row = wreck::kJoints[i];
    const wreck::WreckJoint& j = w.joints[i];
    EXPECT_EQ(j.child, row.child);
    EXPECT_EQ(j.kind, row.type);
    // The two declarators are evaluated in order, so `u1` is the first draw of the pair. The
    // joints must be walked in table order to stay in step with the generator.
    const float u1 = r.next_f32(), u2 = r.next_f32();
    // Relies on the order of the enum: types from `Hip` on are leg joints and get shorter holds.
    const bool leg = row.type >= wreck::JointType::Hip;
    EXPECT_FLOAT_EQ(j.hold[0], leg ? 0.05f + 0.4f * u1 : 0.3f + 0.5f * u1);
    EXPECT_FLOAT_EQ(j.hold[1], leg ? 0.25f + 0.35f * u2 : 0.4f + 0.5f * u2);
    const Joint& e = s.physics.joint(j.joint);
    // Joined pieces overlap at the joint, so contacts between them are excluded.
    EXPECT_TRUE(s.physics.is_excluded(e.body1, e.body2));
    const Pose f1 = world_frame(s.physics, e.body1, e.frame1), f2 = world_frame(s.physics, e.body2, e.frame2);
    expect_near(f1.translation, f2.translation);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_NEAR(std::abs(glm::dot(f1.rotation, f2.rotation)), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(e.axes[3].stiffness, 320.0f);
    // 2 sqrt(k) is critical damping for a unit inertia. With k = 320 this gives 35.8 + 4 = 39.8,
    // so the joint holds its pose without swinging.
    EXPECT_FLOAT_EQ(e.axes[3].damping, 2.0f * std::sqrt(320.0f) + 4.0f);
  }
  EXPECT_FLOAT_EQ(w.fuse, 1.1f + 1.3f * r.next_f32());
  // Nine joints with two draws each plus the fuse make 19; equal generators show that a death
  // without blast draws nothing else.
  EXPECT_EQ(s.rng, r);
  // The knee of leg A is limited to absolute bends of 0.03 .. 2.4 rad.
  const Joint& knee = s.physics.joint(w.joints[4].joint);
  // The bend is the signed angle from the upper bone's down axis to the lower bone's, measured
  // about the upper bone's x axis.
  const Vec3 xa = rotate(s.mech.bones[8].rot, Vec3{1, 0, 0}), da = rotate(s.mech.bones[8].rot, Vec3{0, -1, 0}),
             db = rotate(s.mech.bones[9].rot, Vec3{0, -1, 0});
  const float bend = std::atan2(dot(xa, cross(da, db)), dot(da, db));
  // The joint counts its angle from the spawn pose, so the limits are shifted by the bend. At a
  // bend of 0.6 they would be -0.57 and 1.8.
  EXPECT_NEAR(knee.axes[3].min + bend, 0.03f, 1e-5f);
  EXPECT_NEAR(knee.axes[3].max + bend, 2.4f, 1e-5f);
  // Every axis but 3 is locked, so the knee is a plain hinge.
  EXPECT_EQ(knee.locked_axes, 0b110111);

  // The killing hit pushes the torso by 18; every fire point is one world point.
  const Body& torso = s.physics.body(s.piece(101).body);
  // Speed times mass gives the impulse, so the push is the same whatever the torso weighs.
  EXPECT_NEAR(glm::length(torso.linvel) * torso.mass(), 18.0f, 1e-3f);
  const Vec3 fire = s.mech.body_point() - 1.5f * hit + Vec3{0.0f, 0.4f, 0.0f};
  for (const std::uint32_t id : w.ids) {
    const wreck::WreckPiece& p = s.piece(id);
    // Each record stores the fire point in its own frame. Taken back through position and
    // rotation, all of them must meet at one place.
    expect_near(p.pos + rotate(p.rot, *p.fire_point), fire, 1e-3f);
  }
}

TEST(WreckSpawn, LostLimbsAndBlast) {
  WreckYard s;
  s.mech.part_health[0] = 0.0f;  // cannon
  s.mech.part_health[2] = 0.0f;  // leg A
  wreck::Wreck w = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics), s.mech,
                                          s.physics, s.pieces, s.next_id, s.rng, Vec3{1.0f, 0.0f, 0.0f}, true);
  // Pieces 1, 5 and 6 went with the lost limbs, so their slots must be marked absent while the
  // others keep their index.
  const std::vector<std::uint32_t> present = {0, 2, 3, 4, 7, 8, 9};
  for (std::size_t n = 0; n < wreck::kPieceCount; ++n)
    EXPECT_EQ(w.pieces[n].present, std::count(present.begin(), present.end(), n) ? 1u : 0u) << n;
  std::vector<std::uint64_t> children;
  for (const wreck::WreckJoint& j : w.joints) children.push_back(j.child);
  // Joints whose child is lost are left out. Piece 3 is present but is nobody's child, so six
  // joints tie the seven pieces together.
  EXPECT_EQ(children, (std::vector<std::uint64_t>{0, 2, 4, 7, 8, 9}));
  for (const wreck::WreckJoint& j : w.joints) {
    if (j.kind >= wreck::JointType::Hip) {
      // A blast shortens the holds: the first value is scaled by 0.4 and a leg's second by 0.6.
      // The leg range 0.05 to 0.45 becomes 0.02 to 0.18.
      EXPECT_GE(j.hold[0], 0.4f * 0.05f);
      EXPECT_LT(j.hold[0], 0.4f * 0.45f);
      EXPECT_GE(j.hold[1], 0.6f * 0.25f);
      EXPECT_LT(j.hold[1], 0.6f * 0.6f);
    } else {
      EXPECT_GE(j.hold[0], 0.4f * 0.3f);
      EXPECT_LT(j.hold[0], 0.4f * 0.8f);
    }
  }
  EXPECT_TRUE(w.break_up_started);
  EXPECT_EQ(w.break_up, wreck::BreakUp{wreck::BreakStart{true}});
  // Ids run on from the pieces to a blown-off group, never reused.
  std::set<std::uint32_t> ids(w.ids.begin(), w.ids.end());
  EXPECT_EQ(ids.size(), w.ids.size());
  // The highest id equals the counter, so no id was taken without being listed in the wreck.
  EXPECT_EQ(*ids.rbegin(), s.next_id);
  EXPECT_EQ(s.pieces.size(), w.ids.size());
}

TEST(WreckSpawn, BlowOffGroup) {
  WreckYard s;
  wreck::Wreck w = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics), s.mech,
                                          s.physics, s.pieces, s.next_id, s.rng, Vec3{0.0f}, false);
  const std::uint32_t torso_id = w.pieces[0].id;
  // Copied before the call, because the group is erased from the wreck and its shape list goes
  // with it.
  const std::vector<std::uint32_t> shapes = w.torso_groups[0].shapes;
  const std::size_t torso_colliders = s.physics.body(s.piece(torso_id).body).colliders.size();
  // A copy of the generator replays the two draws that set the plate's speed.
  Pcg32 r = s.rng;
  wreck::blow_off_group(w, 1, s.physics, s.pieces, s.next_id, s.rng);

  ASSERT_EQ(w.torso_groups.size(), 2u);
  EXPECT_EQ(w.torso_groups[0].group, 3);  // the last group took the place
  EXPECT_EQ(s.physics.body(s.piece(torso_id).body).colliders.size(), torso_colliders - 2);
  // Removed shapes stay in the list and are marked absent, so the indices held by the other groups
  // remain right.
  for (std::uint32_t i : shapes) EXPECT_FALSE(s.piece(torso_id).shapes[i].present);
  // The ten pieces took 101 to 110, so the plate gets 111 and is listed both as blown off and
  // among the wreck's ids.
  EXPECT_EQ(w.blown_ids, (std::vector<std::uint32_t>{111}));
  EXPECT_EQ(w.ids.back(), 111u);

  const wreck::WreckPiece& off = s.piece(111);
  EXPECT_FLOAT_EQ(off.burn, 3.0f);
  EXPECT_FLOAT_EQ(off.fire_age, 0.3f);
  EXPECT_EQ(off.shapes.size(), 2u);
  expect_near(off.shapes[0].pos, Vec3{0.0f});  // the frame of the group's first shape
  const Body& b = s.physics.body(off.body);
  EXPECT_FLOAT_EQ(b.mass(), 0.5f);
  // The torso was at rest: at least 6 m/s outward and 5 m/s up.
  const wreck::WreckPiece& torso = s.piece(torso_id);
  // The push direction is fixed in the torso's frame and turned with it, so a fallen torso throws
  // its plate sideways or down accordingly.
  const Vec3 out = normalize_or(rotate(torso.rot, Vec3{1.62f, 0.0f, 0.02f}), Vec3{0.0f});
  const float speed = 6.0f + 5.0f * r.next_f32();
  const float up = 5.0f + 4.0f * r.next_f32();
  expect_near(b.linvel, speed * out + Vec3{0.0f, up, 0.0f}, 1e-4f);
  // Blowing off a group that is gone does nothing.
  const Pcg32 before = s.rng;
  wreck::blow_off_group(w, 1, s.physics, s.pieces, s.next_id, s.rng);
  // The unknown group must return before drawing, or a repeated call would shift every later
  // random value.
  EXPECT_EQ(s.rng, before);
  EXPECT_EQ(s.pieces.size(), 11u);
  // Break-up starts once.
  wreck::start_break_up(w, false);
  wreck::start_break_up(w, true);
  // The second call is ignored, so the flag from the first, false, stays.
  EXPECT_EQ(w.break_up, wreck::BreakUp{wreck::BreakStart{false}});
}

TEST(WreckSpawn, CookOffThrowsLimbsAndLetsJointsGo) {
  int broken = 0;
  // Which groups and limbs go is random, so several seeds are run. The rules inside the loop must
  // hold for each of them.
  for (std::uint64_t seed = 0; seed < 12; ++seed) {
    WreckYard s;
    s.rng = Pcg32::from_seed(seed);
    wreck::Wreck w = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics), s.mech,
                                            s.physics, s.pieces, s.next_id, s.rng, Vec3{0.0f}, false);
    w.age = 0.2f;
    wreck::cook_off(w, s.physics, s.pieces, s.next_id, s.rng);
    EXPECT_EQ(w.break_up, wreck::BreakUp{wreck::BreakStart{false}});
    // A torso group is either still attached or blown off, so the two counts add up to the three
    // at the start.
    EXPECT_EQ(w.torso_groups.size() + w.blown_ids.size(), 3u);
    for (const wreck::WreckJoint& j : w.joints) {
      // Holds start at up to 0.8 and 0.9; whatever the draw, they are cut to at most 0.2 and 0.1,
      // so the joints let go soon after.
      EXPECT_LE(j.hold[0], 0.2f);
      EXPECT_LE(j.hold[1], 0.1f);
      // Only arms, the pod and shins are thrown; each thrown piece burns and flies up.
      const bool thrown = j.child == 1 || j.child == 2 || j.child == 5 || j.child == 8;
      EXPECT_TRUE(thrown || !j.broken) << j.child;
      // The flag and the physics world must agree: a broken joint is gone from it, and an unbroken
      // one is still there to be looked up.
      EXPECT_EQ(s.physics.try_joint(j.joint) == nullptr, j.broken);
      if (!j.broken) continue;
      ++broken;
      const wreck::WreckPiece& p = s.piece(w.pieces[j.child].id);
      EXPECT_FLOAT_EQ(p.burn, 10.0f);
      EXPECT_GE(s.physics.body(p.body).linvel.y, 4.0f);
    }
  }
  // Four joints can break in each of 12 wrecks, 48 in all. The low bound shows that throws happen
  // without depending on exact draws.
  EXPECT_GT(broken, 6);
  // A break-up already under way is not restarted.
  WreckYard s;
  wreck::Wreck w = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics), s.mech,
                                          s.physics, s.pieces, s.next_id, s.rng, Vec3{0.0f}, true);
  // Puts the wreck in a later stage by hand; going back to the start stage would repeat the
  // break-up.
  w.break_up = wreck::BreakSplit{true};
  wreck::cook_off(w, s.physics, s.pieces, s.next_id, s.rng);
  EXPECT_EQ(w.break_up, wreck::BreakUp{wreck::BreakSplit{true}});
}

TEST(WreckBodies, ProxySetFollowsThePoseAndIsRemoved) {
  WreckYard s;
  wreck::MechPieceSet set = wreck::piece_bodies_for_mech(s.mech, s.parts, s.physics);
  for (auto& p : set.pieces) s.physics.body_mut(p->body)->set_body_type(BodyType::KinematicPosition);
  const Vec3 bone0 = s.mech.bones[kPieces[0].bones[0]].pos;
  const Vec3 bone3 = s.mech.bones[kPieces[3].bones[0]].pos;
  // One piece is put 7 m from its bone and another 5 m, so the two lie on either side of the
  // distance at which a proxy is placed directly.
  s.physics.body_mut(set.pieces[0]->body)->set_translation(bone0 + Vec3{7.0f, 0.0f, 0.0f});
  s.physics.body_mut(set.pieces[3]->body)->set_translation(bone3 + Vec3{5.0f, 0.0f, 0.0f});
  wreck::follow_pose(set, s.mech, s.physics);
  EXPECT_EQ(s.physics.body(set.pieces[0]->body).pose.translation, bone0);
  // The nearer piece has not moved yet: its target is stored in `next_pose`, so the next step
  // carries it there as motion. The 7 m gap was closed at once, which avoids a huge sweep speed.
  EXPECT_EQ(s.physics.body(set.pieces[3]->body).pose.translation, (bone3 + Vec3{5.0f, 0.0f, 0.0f}));
  EXPECT_EQ(s.physics.body(set.pieces[3]->body).next_pose.translation, bone3);

  const std::size_t before = s.physics.bodies().size();
  bodies::remove_queued(std::move(set), s.physics);
  // Ten pieces were built, so ten bodies go; the set is moved in and must not be used afterwards.
  EXPECT_EQ(s.physics.bodies().size(), before - 10);
}


// ---- Fragment cutting.

wreck::WreckShape box_shape(Vec3 pos, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Sizes are in thousandths of a metre, so 300 gives a side of 0.3 m centred on `pos`.
  wreck::WreckShape s;
  s.pos = pos;
  s.shape.tag = 1;
  s.shape.d0 = x, s.shape.d1 = y, s.shape.d2 = z;
  return s;
}

TEST(WreckCut, SamplePointsAndClipping) {
  struct Case {
    std::uint8_t tag, variant;
    std::size_t count;
    Vec3 first;
  };
  // All rows share the sizes 1, 2 and 3 m. The box starts at its lowest corner. The ball's 26
  // points are two poles and three rings of eight. Tag 4 gives the corners of a box: 1 + 2 = 3 m
  // in x and y, 2 m in z.
  const Case cases[] = {
      {1, 0, 8, Vec3{-0.5f, -1.0f, -1.5f}},    // (1, 2, 3) m box
      {2, 0, 20, Vec3{1.0f, 1.5f, 0.0f}},      // top rim first
      {3, 0, 26, Vec3{0.0f, 1.0f, 0.0f}},      // poles, then three rings
      {4, 0, 8, Vec3{-3.0f, -3.0f, -2.0f}},
      {11, 5, 8, Vec3{-0.86f, -0.75f, -1.975f}},
      {6, 0, 8, Vec3{-0.5f}},
  };
  for (const Case& c : cases) {
    wreck::WreckShape s = box_shape(Vec3{0.0f}, 1000, 2000, 3000);
    s.shape.tag = c.tag;
    s.shape.a = c.variant;
    const std::vector<Vec3> pts = wreck::shape_points(s);
    ASSERT_EQ(pts.size(), c.count) << int(c.tag);
    expect_near(pts[0], c.first);
  }
  // Scale, rotation and position carry the points into the body frame.
  wreck::WreckShape moved = box_shape(Vec3{0.0f, 5.0f, 0.0f}, 1000, 1000, 1000);
  moved.scale = Vec3{2.0f, 1.0f, 1.0f};
  moved.rot = yaw_quat(kPi / 2.0f);
  // The order is scale, rotation, position. Corner (-0.5, -0.5, -0.5) is stretched to x = -1, the
  // quarter turn makes it (-0.5, -0.5, 1), and the offset lifts y to 4.5.
  expect_near(wreck::shape_points(moved)[0], Vec3{-0.5f, 4.5f, 1.0f});

  // A cube cut through its middle: four corners kept, the section's four corners added.
  const std::vector<Vec3> cube = wreck::shape_points(box_shape(Vec3{0.0f}, 1000, 1000, 1000));
  // A half space keeps the points whose dot product with the normal is at most the limit, so here
  // x <= 0 stays.
  const wreck::HalfSpace left{0, Vec3{1.0f, 0.0f, 0.0f}, 0.0f};
  const std::vector<Vec3> half = wreck::clip_points(cube, std::span(&left, 1));
  ASSERT_EQ(half.size(), 8u);
  // Kept corners come first and section points after them, and both loops rely on that order.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(half[i].x, -0.5f);
  for (std::size_t i = 4; i < 8; ++i) {
    EXPECT_FLOAT_EQ(half[i].x, 0.0f);
    EXPECT_FLOAT_EQ(std::abs(half[i].y), 0.5f);
    EXPECT_FLOAT_EQ(std::abs(half[i].z), 0.5f);
  }
}

TEST(WreckCut, CellsCutOnePerCall) {
  wreck::WreckPiece piece;
  piece.id = 42;
  piece.shapes = {
      box_shape(Vec3{0.0f}, 1000, 1000, 1000),           // crossed by the plane
      box_shape(Vec3{0.0f}, 1000, 1000, 30),             // crossed, too thin for a collider
      box_shape(Vec3{0.3f, 0.0f, 0.0f}, 300, 300, 300),  // on the positive side
      box_shape(Vec3{-0.5f, 0.0f, 0.0f}, 1000, 1000, 1000),  // touches the plane from below
      box_shape(Vec3{0.0f}, 1000, 1000, 1000),
  };
  // Shape 4 equals shape 0 but is absent, so any code that counts it would give visibly wrong
  // results.
  piece.shapes[4].present = false;
  const std::vector<wreck::WreckPiece> pieces = {piece};
  wreck::CutPlan plan;
  plan.piece_id = 42;
  // The cells share the plane x = 0 with opposite normals: cell 0 keeps the negative side and cell
  // 1 the positive side.
  plan.cells = {{wreck::HalfSpace{0, Vec3{1.0f, 0.0f, 0.0f}, 0.0f}},
                {wreck::HalfSpace{0, Vec3{-1.0f, 0.0f, 0.0f}, -0.0f}}};

  // One call cuts one cell, which spreads the work. The second call cuts the last cell and reports
  // true; a further call adds no fragments.
  EXPECT_FALSE(wreck::debris_from_parts(plan, pieces));
  EXPECT_TRUE(wreck::debris_from_parts(plan, pieces));
  EXPECT_TRUE(wreck::debris_from_parts(plan, pieces));
  ASSERT_EQ(plan.fragments.size(), 2u);

  using S = wreck::FragmentState;
  // Shape 3 spans x from -1 to 0 and merely touches the plane. It counts as whole in cell 0 and
  // outside cell 1, so no empty sliver is made.
  const std::vector<S> want0 = {S::Clipped, S::Clipped, S::Outside, S::Whole, S::Absent};
  const std::vector<S> want1 = {S::Clipped, S::Clipped, S::Whole, S::Outside, S::Absent};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(plan.fragments[0][i].state, want0[i]) << i;
    EXPECT_EQ(plan.fragments[1][i].state, want1[i]) << i;
  }
  const wreck::FragmentShape& cut = plan.fragments[0][0];
  EXPECT_TRUE(cut.shape.is_cut());
  EXPECT_EQ(cut.shape.cuts[0], (wreck::CutPlane{Vec3{1.0f, 0.0f, 0.0f}, 0.0f}));
  // Unused cut slots keep their default value, so a shape cut once differs from the original in
  // one plane.
  EXPECT_EQ(cut.shape.cuts[1], wreck::CutPlane{});
  // The plate is 0.03 m thick, too thin for a hull, yet its fragment still carries the cut shape.
  EXPECT_FALSE(plan.fragments[0][1].collider);
  EXPECT_TRUE(plan.fragments[0][1].shape.is_cut());
  ASSERT_TRUE(plan.fragments[1][2].collider);
  // An uncut shape keeps its full collider and place: 0.3 cubed is 0.027.
  EXPECT_FLOAT_EQ(plan.fragments[1][2].collider->volume, 0.027f);
  EXPECT_EQ(plan.fragments[1][2].collider->pose.translation, (Vec3{0.3f, 0.0f, 0.0f}));

  // Each hull stops 0.03 m short of the plane: the two halves' colliders are 0.06 m apart.
  ASSERT_TRUE(cut.collider);
  ASSERT_TRUE(plan.fragments[1][0].collider);
  float max0 = -1.0f, min1 = 1.0f;
  for (const Vec3 p : cut.collider->shape->points) max0 = std::max(max0, p.x);
  for (const Vec3 p : plan.fragments[1][0].collider->shape->points) min1 = std::min(min1, p.x);
  EXPECT_NEAR(max0, -0.03f, 1e-4f);
  EXPECT_NEAR(min1, 0.03f, 1e-4f);
  // The half cube is 0.5 m wide and loses 0.03 m at the cut: 0.47 x 1 x 1.
  EXPECT_NEAR(cut.collider->volume, 0.47f, 1e-4f);

  // One face per crossed shape and cell, at the section's centre.
  ASSERT_EQ(plan.faces.size(), 4u);
  EXPECT_EQ(plan.faces[0].cell, 0u);
  EXPECT_EQ(plan.faces[3].cell, 1u);
  for (const wreck::CutFace& f : plan.faces) expect_near(f.centre, Vec3{0.0f});

  // A plan whose piece is gone has nothing left to cut.
  wreck::CutPlan orphan = plan;
  orphan.fragments.clear();
  orphan.piece_id = 7;
  // A missing piece reports done, so a caller that repeats until true will stop.
  EXPECT_TRUE(wreck::debris_from_parts(orphan, pieces));
  EXPECT_TRUE(orphan.fragments.empty());

  // The extent counts only shapes above 0.05 m^3.
  const wreck::Extent e = wreck::piece_extent(piece.shapes);
  // Shapes 1 and 2 have volumes 0.03 and 0.027 and are skipped. Shapes 0 and 3 weigh the same, so
  // the centroid is (0 - 0.5) / 2 = -0.25; counting the absent shape would give about -0.17.
  expect_near(e.min, Vec3{-1.0f, -0.5f, -0.5f});
  expect_near(e.max, Vec3{0.5f, 0.5f, 0.5f});
  expect_near(e.centroid, Vec3{-0.25f, 0.0f, 0.0f});
  const wreck::Extent none = wreck::piece_extent({piece.shapes[1], piece.shapes[2]});
  // When no shape is large enough, the result is zero and not the infinite bounds of an empty
  // search.
  EXPECT_EQ(none.min, Vec3{0.0f});
  EXPECT_EQ(none.centroid, Vec3{0.0f});
}

// ---- Contacts after the step.

struct ContactScene {
  Physics physics = flat_physics();
  Terrain terrain;
  fx::Fx fx;
  std::vector<WorldEvent> events;
  std::vector<wreck::WreckPiece> pieces;

  // Makes one loose piece with id 105 from a 1 m box with the given mass. Its record is created
  // while the body is at rest, so it begins with zero velocity.
  explicit ContactScene(float mass, Vec3 at = Vec3{0.0f, 5.0f, 0.0f}) : terrain(flat_terrain()) {
    BodyDesc d;
    d.pose.translation = at;
    const BodyHandle body = physics.insert_body(d);
    Collider c;
    c.shape = physics::cuboid(Vec3{0.5f});
    c.parent = body;
    c.mass = mass;
    physics.insert_collider(c);
    pieces.push_back(wreck::WreckPiece::create(105, {}, body, physics, {}));
  }
  static Terrain flat_terrain();
  // The cast is legal because `physics` itself is not const. It lets a test set a velocity
  // directly.
  Body& body() { return const_cast<Body&>(physics.body(pieces[0].body)); }
  std::vector<physics::Splash> run() {
    // Contacts are processed without a step, so the code sees exactly the velocities and contact
    // records a test has set.
    return physics::process_contacts(pieces, kDt, physics, terrain, fx, events);
  }
};

ContactRecord contact(std::uint32_t kind1, std::uint32_t tag1, std::uint32_t kind2, std::uint32_t tag2,
                      float impulse) {
  return ContactRecord{kind1, tag1, kind2, tag2, {}, {}, impulse, Vec3{0.0f, 5.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}};
}

TEST(WreckContacts, ImpactsFromContacts) {
  struct Case {
    const char* name;
    float mass, speed;
    std::vector<ContactRecord> contacts;
    int events;
    std::uint8_t flag;
    float loud, weight;
  };
  const std::uint32_t none = 0xffffffffu;
  // An impact needs a first side with an owner, a jolt above 2.5 and a contact that names piece
  // 105 on either side. The torso row has two contacts but one event, since the cooldown blocks
  // the second. The light piece strikes a building, which sets the flag.
  const Case cases[] = {
      {"first side has no owner", 14.0f, 20.0f, {contact(none, 0, 5, 105, 1e4f)}, 0, 0, 0, 0},
      {"jolt of exactly 2.5", 14.0f, 2.5f, {contact(5, 105, 0, 0, 1e4f)}, 0, 0, 0, 0},
      {"torso on the ground", 14.0f, 8.5f, {contact(5, 105, 0, 0, 1e4f), contact(5, 105, 0, 0, 1e4f)}, 1, 0, 1.0f, 1.0f},
      {"light piece on a building", 1.0f, 20.0f, {contact(6, 3, 5, 105, 3.0f)}, 1, 1, 0.3f, 0.0f},
      {"another piece", 14.0f, 20.0f, {contact(5, 999, 0, 0, 1e4f)}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ContactScene s(c.mass);
    // The record still holds zero velocity, so this speed is the whole jolt.
    s.body().linvel = Vec3{0.0f, c.speed, 0.0f};
    s.physics.contacts = c.contacts;
    s.run();
    ASSERT_EQ(static_cast<int>(s.events.size()), c.events) << c.name;
    // An impact sets the cooldown to 0.25 and the same call takes one tick off. Without an impact
    // it runs on below zero.
    EXPECT_FLOAT_EQ(s.pieces[0].impact_cooldown, c.events ? 0.25f - kDt : -kDt) << c.name;
    EXPECT_EQ(s.pieces[0].vel, s.body().linvel);
    if (!c.events) continue;
    const WorldEvent& e = s.events[0];
    EXPECT_EQ(e.kind(), 6);
    EXPECT_EQ(e.variant(), c.flag) << c.name;
    // Loudness and weight are read from the event at byte offsets 16 and 20, so its layout must
    // not shift.
    EXPECT_FLOAT_EQ(e.f32_at(16), c.loud) << c.name;
    EXPECT_FLOAT_EQ(e.f32_at(20), c.weight) << c.name;
  }
}

TEST(WreckContacts, RecordsFollowTheirBodiesAndSmoke) {
  ContactScene s(6.0f, Vec3{0.0f, -1.0f, 0.0f});
  // The ground is lowered to -5 so that the piece at y = -1 is in water above the bed, not buried
  // in land.
  s.terrain.write_layer(terrain::kHeight).fill(-5.0f);
  wreck::WreckPiece& p = s.pieces[0];
  p.burn = 10.0f;
  p.heat = 1.0f;
  p.vel = Vec3{1.0f, 0.0f, 0.0f};
  p.fire_point = Vec3{0.0f};
  s.body().linvel = Vec3{0.0f, -3.0f, 4.0f};
  const std::size_t billows = s.fx.billow.particles.size();

  // Entering the water: a splash at the entry speed, and no smoke under water.
  const std::vector<physics::Splash> splashes = s.run();
  ASSERT_EQ(splashes.size(), 1u);
  // The length of (0, -3, 4) is 5: the splash uses the body's current velocity, not the older one
  // in the record.
  EXPECT_FLOAT_EQ(splashes[0].speed, 5.0f);
  EXPECT_EQ(splashes[0].pos, (Vec3{0.0f, -1.0f, 0.0f}));
  EXPECT_TRUE(p.in_water);
  EXPECT_FLOAT_EQ(p.burn, 10.0f - kDt);
  EXPECT_EQ(s.fx.billow.particles.size(), billows);
  // The old velocity moves to `prev_vel` before the new one is stored; the other order would lose
  // the jolt between ticks.
  EXPECT_EQ(p.prev_vel, (Vec3{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(p.vel, (Vec3{0.0f, -3.0f, 4.0f}));
  EXPECT_FLOAT_EQ(p.fire_age, kDt);
  // Heat falls exponentially with a time constant of 2.4 s, so one tick leaves about 99.3 percent.
  EXPECT_FLOAT_EQ(p.heat, std::exp(-kDt / 2.4f));
  // `in_water` was set by the first call, so a piece that stays under makes no second splash.
  EXPECT_TRUE(s.run().empty());  // already in

  // On land the same piece smokes.
  ContactScene dry(6.0f);
  dry.pieces[0].burn = 10.0f;
  dry.run();
  // `billows` comes from the other scene's unused effects, which begin the same as these, so it
  // serves as the starting count.
  EXPECT_GT(dry.fx.billow.particles.size(), billows);
  EXPECT_GT(dry.pieces[0].smoke_timer, 0.08f);
}

Terrain ContactScene::flat_terrain() { return Terrain::make(Map::Valley); }

}  // namespace
}  // namespace kor
