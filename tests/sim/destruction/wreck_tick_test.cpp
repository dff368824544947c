/*
 * Exercises a mech's wreck from its spawn through joint release, cutting and tearing to the
 * closing show and its drawing. The break-up is a variant that moves from its start to a torso
 * cut, a limb cut and back to empty, so the tests either step it tick by tick or put it by hand
 * into the state they need. One fixture spawns a full wreck on flat ground; the other sets bare
 * pieces on valley terrain for the show. Pieces, physics, the id counter and the generator change
 * from call to call, so cases start from a fresh fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/fixtures/mech_ground.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/destruction/tear.h"
#include "sim/terrain/terrain.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::flat_physics;

// A standing mech's wreck on flat ground.
struct WreckOnGround {
  Physics physics = flat_physics();
  Mech mech = test::standing(0.0f, 0.0f, 0.4f);
  std::vector<MechPart> parts = mech::parts_for_kind(0);
  std::vector<wreck::WreckPiece> pieces;
  // Piece ids come from this counter. Starting at 100 leaves small numbers such as 7 free to stand
  // for a piece that does not exist.
  std::uint32_t next_id = 100;
  Pcg32 rng = rng_start::kWorld;
  wreck::Wreck wreck;

  explicit WreckOnGround(bool blast = false, std::uint64_t seed = 0) {
    // Seeded before the spawn, so that one seed repeats the same wreck and the same draws in the
    // updates after it.
    rng = Pcg32::from_seed(seed);
    wreck = wreck::spawn_from_mech(wreck::piece_bodies_for_mech(mech, parts, physics), mech, physics, pieces,
                                   next_id, rng, Vec3{0.0f, 0.0f, 1.0f}, blast);
  }
  void update() { wreck::update(wreck, physics, pieces, next_id, rng); }
  // Null when no piece has the id. The pointer leads into the pieces vector, so look the piece up
  // again after an update or a tear that may add or remove pieces.
  const wreck::WreckPiece* piece(std::uint32_t id) const {
    const auto i = bodies::piece_index(pieces, static_cast<std::int32_t>(id));
    return i ? &pieces[*i] : nullptr;
  }
};

// Asks which state the break-up is in; std::monostate means that none is running.
template <class T>
bool is(const wreck::BreakUp& b) {
  return std::holds_alternative<T>(b);
}

TEST(WreckJoints, MotorsHoldThenLetGoAndTheFuseBurnsOnce) {
  WreckOnGround s;
  wreck::WreckJoint& j = s.wreck.joints[0];
  // The first number is how long the motors hold at full stiffness, the second the time constant
  // of the release: here 1 s of hold, then a fall by exp(-(age - 1) / 0.5).
  j.hold = {1.0f, 0.5f};
  s.wreck.fuse = 1.2f;
  auto axis = [&]() -> const JointAxis& { return s.physics.joint(j.joint).axes[j.free_axes[0]]; };
  auto set_stiffness = [&](float k) { s.physics.joint_mut(j.joint)->axes[j.free_axes[0]].stiffness = k; };
  int cooked = 0;
  // Half a tick of slack keeps rounding in the summed age from adding or losing a tick. The age is
  // advanced by update_joints itself, and its true results are counted as cook-offs.
  auto run_to = [&](float age) {
    while (s.wreck.age + 0.5f * kDt < age) cooked += wreck::update_joints(s.wreck, kDt, s.physics, s.pieces) ? 1 : 0;
  };
  run_to(0.9f);
  EXPECT_FLOAT_EQ(axis().stiffness, 320.0f);
  EXPECT_FLOAT_EQ(axis().damping, 2.0f * std::sqrt(320.0f) + 4.0f);
  EXPECT_TRUE(axis().motor);
  run_to(1.5f);
  // Age 1.5 is 0.5 s into the release, one time constant, so the stiffness is 320 / e, about
  // 117.7.
  EXPECT_NEAR(axis().stiffness, 320.0f * std::exp(-1.0f), 0.05f);
  // Eight time constants on, 320 x exp(-8) is about 0.11, under the cut-off, so it is set to
  // exactly zero.
  run_to(5.0f);  // below 0.5: no stiffness, damping 4
  EXPECT_EQ(axis().stiffness, 0.0f);
  EXPECT_EQ(axis().damping, 4.0f);
  // Until hold + 8 x release + 1 = 6 s the motors are set every tick, then left alone.
  set_stiffness(123.0f);
  // The planted 123 must be gone here, which shows that the motors are still written although
  // their stiffness has long been zero.
  run_to(5.95f);
  EXPECT_EQ(axis().stiffness, 0.0f);
  run_to(6.05f);
  set_stiffness(123.0f);
  run_to(9.0f);
  EXPECT_EQ(axis().stiffness, 123.0f);
  // The fuse of 1.2 s runs out once, and the ticks up to 9 s do not report it again.
  EXPECT_EQ(cooked, 1);
  EXPECT_TRUE(s.wreck.cooked_off);
}

TEST(WreckJoints, OverloadedJointsBreak) {
  struct Case {
    float load;       // in multiples of the mount's break load (9)
    bool child_slot;  // the arm's entry is present: its mass counts, else 1
    bool breaks;
  };
  // Loads of 0.99 and 1.01 bracket the limit from both sides. With the child entry marked absent
  // the limit is 1 x 9, so an impulse of 8.91 holds and 9.09 breaks.
  for (const Case c : {Case{0.99f, true, false}, Case{1.01f, true, true}, Case{0.99f, false, false},
                       Case{1.01f, false, true}}) {
    WreckOnGround s;
    wreck::WreckJoint& j = s.wreck.joints[1];  // torso to cannon arm
    ASSERT_EQ(j.kind, wreck::JointType::Mount);
    // The mass is read before the entry is marked absent, since the impulse has to be scaled by
    // the mass that update_joints will use.
    const float mass = c.child_slot ? s.piece(s.wreck.pieces[j.child].id)->mass : 1.0f;
    if (!c.child_slot) s.wreck.pieces[j.child].present = 0;
    s.physics.joint_mut(j.joint)->impulse = {0.0f, c.load * mass * 9.0f, 0.0f};
    wreck::update_joints(s.wreck, kDt, s.physics, s.pieces);
    EXPECT_EQ(j.broken, c.breaks);
    // Breaking also takes the joint out of the physics, so the flag and the failed lookup must
    // agree.
    EXPECT_EQ(s.physics.try_joint(j.joint) == nullptr, c.breaks);
  }
  // A joint that left the engine with its child's body is found broken.
  WreckOnGround s;
  wreck::WreckJoint& j = s.wreck.joints[1];
  // The joint handle is stale after this, so update_joints has to look the joint up without
  // assuming that it exists.
  bodies::remove_pieces(s.pieces, static_cast<std::int32_t>(s.wreck.pieces[j.child].id), s.physics);
  wreck::update_joints(s.wreck, kDt, s.physics, s.pieces);
  EXPECT_TRUE(j.broken);
}

// Without a blast: the torso is cut in two or three, one tick a cell and one to tear; then
// the limb chooser; then the show.
TEST(WreckBreakUp, TorsoCutTearAndShow) {
  WreckOnGround s;
  wreck::start_break_up(s.wreck, false);
  s.update();
  ASSERT_TRUE(is<wreck::CutTorso>(s.wreck.break_up));
  // Copied, because later updates replace the variant's state and the plan is still needed to
  // check the result of the tear.
  const wreck::CutTorso cut = std::get<wreck::CutTorso>(s.wreck.break_up);
  const std::size_t cells = cut.plan.cells.size();
  EXPECT_TRUE(cells == 2 || cells == 3);
  EXPECT_FLOAT_EQ(cut.plan.spread, cells == 2 ? 0.12f : 0.07f);
  // Only the three-way cut carries a fallback, to be used if the tear refuses it.
  EXPECT_EQ(cut.fallback.has_value(), cells == 3);
  EXPECT_EQ(cut.plan.piece_id, static_cast<std::int32_t>(s.wreck.pieces[0].id));
  const BodyHandle torso = s.piece(s.wreck.pieces[0].id)->body;
  // Gathered before the tear. The anchors are in the torso's own frame, the same frame as the
  // cells' half-spaces, so they can be tested against the plan directly.
  std::vector<std::pair<JointHandle, Vec3>> on_torso;  // joints at the torso and their anchor there
  for (std::size_t i = 0; i < s.physics.joints().slot_count(); ++i) {
    // Slots of removed joints stay in the table with no value, hence the check before reading one.
    const auto& slot = s.physics.joints().slot(i);
    if (!slot.value) continue;
    if (slot.value->body1 == torso) on_torso.emplace_back(s.physics.joints().handle_at(i), slot.value->frame1.translation);
    if (slot.value->body2 == torso) on_torso.emplace_back(s.physics.joints().handle_at(i), slot.value->frame2.translation);
  }
  const std::size_t before = s.pieces.size();
  // Each of these ticks cuts one cell into the plan and leaves the pieces alone; the tick after
  // the loop replaces the torso in a single step.
  for (std::size_t k = 0; k < cells; ++k) {
    s.update();
    EXPECT_EQ(s.pieces.size(), before);  // cutting only
  }
  s.update();  // the tear
  ASSERT_TRUE(is<wreck::CutLimb>(s.wreck.break_up));
  EXPECT_FALSE(std::get<wreck::CutLimb>(s.wreck.break_up).plan);
  // One fragment keeps the torso's id and body, so a cut into three cells adds two pieces and a
  // cut into two adds one.
  const std::size_t made = s.pieces.size() - before;
  EXPECT_TRUE(made == cells - 1 || made == 1) << made;  // a refused three-way cut falls back to two
  // The wreck spawns with ten ids and the new fragments are appended, which is why fragment k is
  // found at ids[10 + k - 1] below.
  EXPECT_EQ(s.wreck.ids.size(), 10u + made);
  for (const wreck::SplitRecord& r : s.wreck.pending) EXPECT_TRUE(s.piece(static_cast<std::uint32_t>(r.piece_id)));
  // Every joint of the torso went to the fragment whose cell holds its anchor.
  if (made == cells - 1) {
    for (const auto& [h, anchor] : on_torso) {
      std::size_t cell = 0;
      // Takes the first cell whose half-spaces all hold the anchor, with 0.02 of slack for anchors
      // lying on a cut face. If none does, cell ends equal to cells and the joint is expected to
      // stay with the torso.
      while (cell < cells && !std::all_of(cut.plan.cells[cell].begin(), cut.plan.cells[cell].end(),
                                          [&](const wreck::HalfSpace& hs) { return dot(hs.normal, anchor) - hs.offset <= 0.02f; }))
        ++cell;
      const BodyHandle want = cell == 0 || cell == cells ? torso : s.piece(s.wreck.ids[10 + cell - 1])->body;
      const Joint& j = s.physics.joint(h);
      EXPECT_TRUE(j.body1 == want || j.body2 == want);
    }
  }
  // A shape the cut did not cross is drawn by one fragment only.
  std::vector<const wreck::WreckPiece*> torn = {s.piece(s.wreck.pieces[0].id)};
  for (std::size_t i = 10; i < s.wreck.ids.size(); ++i) torn.push_back(s.piece(s.wreck.ids[i]));
  // Fragments keep the torso's shape indices, with shapes they lack marked absent, so index i
  // means the same shape in all of them. Two uncut copies would draw it twice.
  for (std::size_t i = 0; i < torn[0]->shapes.size(); ++i) {
    int whole = 0;
    for (const wreck::WreckPiece* p : torn) {
      EXPECT_FLOAT_EQ(p->heat, 1.0f);
      whole += p->shapes[i].present && !p->shapes[i].is_cut() ? 1 : 0;
    }
    EXPECT_LE(whole, 1) << i;
  }

  while (!is<std::monostate>(s.wreck.break_up)) s.update();
  ASSERT_TRUE(s.wreck.tear);
  EXPECT_TRUE(s.wreck.pending.empty());
  EXPECT_TRUE(s.wreck.break_up_started);
  // The started flag outlives the break-up, so a second request, even with a blast, changes
  // nothing.
  wreck::start_break_up(s.wreck, true);
  EXPECT_TRUE(is<std::monostate>(s.wreck.break_up));  // never again
}

TEST(WreckBreakUp, TheLimbChooser) {
  for (const bool blast : {false, true}) {
    int split = 0, thighs = 0, arms = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      // The wreck itself is always spawned from seed 1. Replacing the generator afterwards lets
      // the 200 runs differ only in the chooser's draws.
      WreckOnGround s(false, 1);
      s.rng = Pcg32::from_seed(seed + 1000);
      // Enters the limb stage directly, with no plan yet, so that the next update has to choose.
      s.wreck.break_up = wreck::CutLimb{std::nullopt, 0, false, blast};
      s.update();
      if (is<wreck::BreakSplit>(s.wreck.break_up)) {
        ++split;
        continue;
      }
      const wreck::CutLimb& l = std::get<wreck::CutLimb>(s.wreck.break_up);
      ASSERT_TRUE(l.plan);
      EXPECT_FLOAT_EQ(l.plan->spread, 0.15f);
      EXPECT_EQ(l.plan->cells.size(), 2u);
      // Compares with the wreck's piece slots: 1 and 2 are the arms, 4 and 7 the thighs.
      const auto is_piece = [&](std::size_t n) { return l.piece_id == static_cast<std::int32_t>(s.wreck.pieces[n].id); };
      if (is_piece(4) || is_piece(7)) ++thighs;
      else if (is_piece(1) || is_piece(2)) ++arms;
    }
    // A choice of some other piece would go uncounted and leave the sum short of 200.
    EXPECT_EQ(split + thighs + arms, 200);
    if (!blast) {
      EXPECT_EQ(thighs, 0);
      // About 70 % of the runs split without cutting a limb. With a blast it is about 30 %, thighs
      // take about 25 %, and the arms get the rest.
      EXPECT_NEAR(split, 140, 20);
    } else {
      EXPECT_NEAR(split, 60, 20);
      EXPECT_NEAR(thighs, 50, 20);
    }
  }
  // Without a torso the break-up goes straight to the limbs.
  WreckOnGround s;
  bodies::remove_pieces(s.pieces, static_cast<std::int32_t>(s.wreck.pieces[0].id), s.physics);
  s.wreck.break_up = wreck::BreakStart{false};
  s.update();
  EXPECT_TRUE(is<wreck::CutLimb>(s.wreck.break_up));
}

TEST(WreckBreakUp, TearRefusesALopsidedPlan) {
  WreckOnGround s;
  wreck::start_break_up(s.wreck, false);
  s.update();
  wreck::CutPlan plan = std::get<wreck::CutTorso>(s.wreck.break_up).plan;
  // Returns false while cells remain to be cut. tear_body needs the finished fragments, so the
  // plan is completed here without going through the update.
  while (!wreck::debris_from_parts(plan, s.pieces)) {
  }
  // Taken after the cutting, so that the comparisons below cover the refused tears alone.
  const std::vector<wreck::WreckPiece> pieces = s.pieces;
  const std::size_t bodies = s.physics.bodies().size();
  const std::uint32_t next = s.next_id;
  wreck::CutPlan greedy = plan;
  greedy.spread = 0.6f;  // no fragment of two or three can hold 60 % each
  EXPECT_FALSE(tear::tear_body(greedy, s.pieces, s.physics, s.next_id));
  // One fragment fewer than cells, as if the tear came before the cutting was done.
  wreck::CutPlan early = plan;
  early.fragments.pop_back();
  EXPECT_FALSE(tear::tear_body(early, s.pieces, s.physics, s.next_id));
  wreck::CutPlan orphan = plan;
  orphan.piece_id = 7;
  EXPECT_FALSE(tear::tear_body(orphan, s.pieces, s.physics, s.next_id));
  // A refusal must leave no trace: the same pieces, no extra body and no id used up.
  EXPECT_EQ(s.pieces, pieces);
  EXPECT_EQ(s.physics.bodies().size(), bodies);
  EXPECT_EQ(s.next_id, next);
  // A torn body's mass is shared by weight; its fragments fly on with its motion.
  const Body split = s.physics.body(s.pieces[0].body);
  const std::optional<wreck::TornResult> torn = tear::tear_body(plan, s.pieces, s.physics, s.next_id);
  ASSERT_TRUE(torn);
  EXPECT_EQ(torn->pieces.size(), plan.cells.size());
  EXPECT_EQ(torn->pieces[0].body, s.pieces[0].body);
  float mass = 0.0f;
  for (const wreck::TornPiece& p : torn->pieces) {
    const Body& b = s.physics.body(p.body);
    mass += b.mass();
    EXPECT_EQ(b.pose, split.pose);
    EXPECT_EQ(b.linvel, split.linvel);
  }
  EXPECT_NEAR(mass, split.mass(), 1e-3f);
  // The second fragment is the first one to need a new id, and that id is one above the counter's
  // value before the tear.
  EXPECT_EQ(torn->pieces[1].id, static_cast<std::int32_t>(next + 1));
}

// ---- The show.

struct Stage {
  Physics physics = flat_physics();
  Terrain terrain = Terrain::make(Map::Valley);
  fx::Fx fx;
  std::vector<WorldEvent> events;
  std::vector<wreck::WreckPiece> pieces;
  // Must stay below terrain, since members are initialised in the order of declaration.
  float ground = terrain.height(10.0f, 10.0f);

  // A massless piece with its point at (x, ground + h, 10).
  void piece(std::int32_t id, float x, float h) {
    BodyDesc d;
    d.pose.translation = {x, ground + h, 10.0f};
    pieces.push_back(wreck::WreckPiece::create(id, {}, physics.insert_body(d), physics, {}));
  }
  // Arcs, jets and bursts stay empty for the test to fill in; they refer to the anchors by index.
  tear::Tear show(std::vector<tear::TearAnchor> anchors) {
    tear::Tear t;
    t.anchors = std::move(anchors);
    return t;
  }
  void play(tear::Tear& t, std::uint8_t detail, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) tear::play_show(t, kDt, pieces, physics, terrain, fx, events, detail);
  }
  // Arc segments are drawn as frozen glow particles, so a count of zero means no arc was drawn.
  std::size_t frozen_glows() const {
    return static_cast<std::size_t>(std::count_if(fx.glow.particles.begin(), fx.glow.particles.end(),
                                                  [](const fx::Particle& p) { return p.frozen == 1; }));
  }
};

// A generator whose next draw is below 0.1: a dark arc lights on its first tick.
Pcg32 lighting_rng() {
  for (std::uint64_t k = 0;; ++k) {
    Pcg32 g = Pcg32::from_seed(k);
    // The draw's top 24 bits are scaled to a fraction from 0 up to 1. Peeking does not advance the
    // generator, so the caller's first draw is the one tested here.
    if ((g.peek() >> 8) * 5.9604645e-8f < 0.1f) return g;
  }
}

TEST(TearShow, PlansAlikeFromOneSeed) {
  std::vector<wreck::SplitRecord> splits;
  // Six splits over three pieces, two each, so that an arc can find a partner on another piece.
  for (int i = 0; i < 6; ++i)
    splits.push_back({100 + i % 3, wreck::CutFace{0, 0, Vec3{0.3f * static_cast<float>(i), 0.0f, 0.0f}, Vec3{1.0f},
                                                  Vec3{0.0f, 0.0f, 1.0f}}});
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    for (const bool big : {false, true}) {
      const tear::Tear a = tear::plan_show(seed, splits, big);
      EXPECT_EQ(a, tear::plan_show(seed, splits, big));
      EXPECT_EQ(a.anchors.size(), 6u);
      EXPECT_GE(a.arcs.size(), big ? 2u : 1u);
      EXPECT_LE(a.arcs.size(), big ? 3u : 2u);
      EXPECT_LE(a.jets.size(), big ? 3u : 2u);
      EXPECT_GE(a.bursts.size(), 2u);
      EXPECT_LE(a.bursts.size(), big ? 4u : 3u);
      // With two or more arcs the last has no partner, so at least one goes for the ground.
      if (a.arcs.size() >= 2) {
        EXPECT_FALSE(a.arcs.back().paired);
      }
      // The third jet starts out marked as stained, so at most two jets leave a stain.
      for (std::size_t k = 0; k < a.jets.size(); ++k) EXPECT_EQ(a.jets[k].stained, k > 1);
      for (const tear::TearArc& arc : a.arcs) {
        if (!arc.paired) continue;
        EXPECT_NE(a.anchors[arc.partner].piece, a.anchors[arc.anchor].piece);
      }
      EXPECT_EQ(a.age, 0.0f);
    }
  }
}

TEST(TearShow, ArcsReachTheirPartnerOrTheGround) {
  struct Case {
    float partner_x;   // the partner piece's x; the anchor's is 10
    float height;      // of the anchor above the ground
    std::uint8_t detail;
    bool drawn;
    bool to_partner;
  };
  // The partner is 1 away, then 7, which is out of reach, so the arc drops to the ground 1 below.
  // At a height of 5 the ground is out of reach too. The last case differs from the first in
  // detail alone.
  for (const Case c : {Case{11.0f, 1.0f, 3, true, true}, Case{17.0f, 1.0f, 3, true, false},
                       Case{17.0f, 5.0f, 3, false, false}, Case{11.0f, 1.0f, 1, false, false}}) {
    Stage s;
    s.piece(1, 10.0f, c.height);
    s.piece(2, c.partner_x, c.height);
    tear::Tear t = s.show({{1, Vec3{0.0f}, Vec3{1.0f, 0.0f, 0.0f}}, {2, Vec3{0.0f}, Vec3{-1.0f, 0.0f, 0.0f}}});
    t.arcs = {tear::TearArc{true, 1, 0, 0.0f, 5.0f, 0.0f, false}};
    t.rng = lighting_rng();
    s.play(t, c.detail);
    // The arc lights even when nothing is drawn, so its state does not depend on the detail level.
    EXPECT_TRUE(t.arcs[0].lit);
    const std::size_t sounds = static_cast<std::size_t>(
        std::count_if(s.events.begin(), s.events.end(), [](const WorldEvent& e) { return e.kind() == 31; }));
    EXPECT_EQ(sounds, c.detail >= 2 && c.drawn ? 1u : 0u);
    if (!c.drawn) {
      EXPECT_EQ(s.frozen_glows(), 0u);
      continue;
    }
    EXPECT_GE(s.frozen_glows(), 2u * 16u);  // four halvings: 16 segments, core and halo each
    // An arc to the ground ends 0.6 out along the anchor's normal, from x = 10 to 10.6, and never
    // below height 0.
    const Vec3 end = c.to_partner ? Vec3{c.partner_x, s.ground + c.height, 10.0f}
                                  : Vec3{10.6f, std::max(s.terrain.height(10.6f, 10.0f), 0.0f), 10.0f};
    EXPECT_TRUE(std::any_of(s.fx.glow.particles.begin(), s.fx.glow.particles.end(), [&](const fx::Particle& p) {
      return p.frozen == 1 && length(p.position - end) < 1e-4f;
    }));
  }
}

TEST(TearShow, JetsSpurtAndStainBurstsSpark) {
  Stage s;
  s.piece(1, 10.0f, 1.0f);
  tear::Tear t = s.show({{1, Vec3{0.0f}, Vec3{1.0f, 0.0f, 0.0f}}});
  t.jets = {tear::TearJet{0, Vec3{1.0f, 0.0f, 0.0f}, 0.0f, 3.0f, 10.0f, false}};
  t.bursts = {tear::TearBurst{0, 0.01f}};
  const std::size_t billows = s.fx.billow.particles.size();
  s.play(t, 0, 6);
  // Detail 0: one drop on every third tick; the burst on the first tick, with its sound.
  EXPECT_EQ(s.fx.billow.particles.size() - billows, 2u + 1u);  // and the burst's smoke
  const auto burst = std::find_if(s.events.begin(), s.events.end(), [](const WorldEvent& e) { return e.kind() == 4; });
  ASSERT_NE(burst, s.events.end());
  EXPECT_FLOAT_EQ(burst->f32_at(16), 0.12f);
  // The burst sits 0.15 out from the anchor along its normal: 10 + 0.15.
  EXPECT_FLOAT_EQ(burst->f32_at(4), 10.15f);
  EXPECT_EQ(std::count_if(s.events.begin(), s.events.end(), [](const WorldEvent& e) { return e.kind() == 4; }), 1);
  EXPECT_FALSE(t.jets[0].stained);
  // The index the next stain will be written to. The ring holds 20 entries, so the index wraps
  // from 19 to 0.
  const std::uint64_t ring = s.fx.scorch.next;
  s.play(t, 0, 20);  // past 0.4 s: the one stain where the spurt lands
  EXPECT_TRUE(t.jets[0].stained);
  EXPECT_EQ(s.fx.scorch.next, (ring + 1) % 20);
  const auto& stain = s.fx.scorch.entries[ring];
  EXPECT_GT(stain[0], 10.0f);
  EXPECT_FLOAT_EQ(stain[3], 0.6f);

  // The show is dropped on the first tick past six seconds.
  wreck::Wreck w;
  w.tear = s.show({});
  // The first step brings the age to half a tick under six seconds and the second to half a tick
  // over, so rounding cannot decide the outcome.
  w.tear->age = 6.0f - 1.5f * kDt;
  tear::step(w, kDt, s.pieces, s.physics, s.terrain, s.fx, s.events, 3);
  EXPECT_TRUE(w.tear);
  tear::step(w, kDt, s.pieces, s.physics, s.terrain, s.fx, s.events, 3);
  EXPECT_FALSE(w.tear);
}

// In the world: a wreck cooks off once, breaks up and plays its show, and a copy of the
// world keeps step.
TEST(WreckStage, AWreckInTheWorld) {
  World w = built(Map::Valley);
  Mech& m = w.mechs[1];
  m.alive = false;
  w.wrecks.push_back(wreck::spawn_from_mech(
      wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics), m, w.physics,
      w.mech_bodies, w.next_id, w.rng, Vec3{0.0f, 0.0f, 1.0f}, false));
  const float fuse = w.wrecks[0].fuse;
  // Copied after the spawn, so both worlds hold the same wreck, id counter and generator and
  // should make the same draws.
  World copy = w;
  bool showed = false;
  int cooked_at = -1;
  for (int t = 0; t < 540; ++t) {
    w.step(TickInput{}, 0.0f);
    copy.step(TickInput{}, 0.0f);
    if (cooked_at < 0 && w.wrecks[0].cooked_off) cooked_at = t;
    showed |= w.wrecks[0].tear.has_value();
  }
  // cooked_at counts from zero, so the age at the end of that tick is (cooked_at + 1) ticks.
  EXPECT_NEAR(static_cast<float>(cooked_at + 1) * kDt, fuse, 1.5f * kDt);
  EXPECT_TRUE(showed);
  EXPECT_FALSE(w.wrecks[0].tear);
  // More than the ten pieces of the spawn, so the break-up did tear something.
  EXPECT_GT(w.mech_bodies.size(), 10u);
  EXPECT_EQ(world::state_hash(w), world::state_hash(copy));
  EXPECT_EQ(w.wrecks, copy.wrecks);
}

TEST(DestructionDraw, WreckShapes) {
  struct Case {
    Vec3 n;
    float packed;
  };
  // Two components of 11 bits are packed as first x 2048 + second, with 1024 for zero, 0 for -1
  // and 2047 for +1. Straight down is folded out to the corner, so both read 2047. The largest
  // value is below 2^24, so a float holds it exactly.
  for (const Case c : {Case{{0.0f, 0.0f, 1.0f}, 2048.0f * 1024.0f + 1024.0f}, Case{{0.0f, 0.0f, -1.0f}, 2048.0f * 2047.0f + 2047.0f},
                       Case{{1.0f, 0.0f, 0.0f}, 2048.0f * 2047.0f + 1024.0f}, Case{{0.0f, -1.0f, 0.0f}, 1024.0f * 2048.0f + 0.0f}})
    EXPECT_EQ(wreck::pack_normal(c.n), c.packed) << c.n.x << c.n.y << c.n.z;

  wreck::WreckPiece w;
  w.id = 7;
  w.rot = yaw_quat(1.0f);
  w.pos = {1.0f, 2.0f, 3.0f};
  w.paint = {Rgb{0.1f, 0.2f, 0.3f}, Rgb{0.4f, 0.5f, 0.6f}};
  w.wear = 0.8f;
  w.heat = 0.5f;
  w.shapes.resize(3);
  w.shapes[0].present = false;
  w.shapes[1].pos = {0.5f, 0.0f, 0.0f};
  w.shapes[1].shape.tag = 1;
  w.shapes[1].shape.d0 = 300;
  w.shapes[2].part_type = 3;
  // The first plane travels in place, normal and offset; the second in extra[2] as a packed normal
  // and extra[3] as its offset.
  w.shapes[2].cuts = {wreck::CutPlane{{1.0f, 0.0f, 0.0f}, 0.25f}, wreck::CutPlane{{0.0f, 0.0f, 1.0f}, -0.5f}};
  std::vector<DrawInstance> out;
  wreck::draw_instances({w}, out);
  ASSERT_EQ(out.size(), 2u);
  const DrawInstance& whole = out[0];
  EXPECT_EQ(whole.id, 100000000 + 128 * 7 + 1);  // the absent shape still counts
  EXPECT_EQ(whole.mesh, w.shapes[1].shape);
  EXPECT_FLOAT_EQ(whole.extra[0], 0.8f);
  EXPECT_EQ(whole.extra[1], -100.0f);
  EXPECT_EQ(whole.extra[2], 0.0f);
  EXPECT_EQ(whole.place[3], 0.0f);
  EXPECT_FLOAT_EQ(whole.color[0], 0.1f);
  const Vec3 at = w.pos + rotate(w.rot, w.shapes[1].pos);
  EXPECT_FLOAT_EQ(whole.pos[0], at.x);
  EXPECT_FLOAT_EQ(whole.pos[2], at.z);
  const DrawInstance& cut = out[1];
  EXPECT_EQ(cut.id, 100000000 + 128 * 7 + 2);
  EXPECT_FLOAT_EQ(cut.color[0], 0.4f);
  EXPECT_EQ(cut.material, 3);
  // Both shapes belong to a piece with heat 0.5, yet only the cut one moves away from -100.
  EXPECT_FLOAT_EQ(cut.extra[1], -105.0f);
  EXPECT_EQ(cut.extra[2], 2048.0f * 1024.0f + 1024.0f);
  EXPECT_EQ(cut.extra[3], -0.5f);
  EXPECT_EQ(cut.place[0], 1.0f);
  EXPECT_EQ(cut.place[3], 0.25f);

  // Charred by the fire point as the burn spreads from it.
  w.fire_point = Vec3{0.0f};
  w.fire_age = 0.0f;
  w.shapes[1].pos = Vec3{0.0f};
  // Cleared so that out[0] is the record of the next call.
  out.clear();
  wreck::draw_instances({w}, out);
  EXPECT_NEAR(out[0].extra[0], 0.29049563f, 1e-6f);
  w.fire_age = 1.0f;
  w.shapes[1].pos = {3.0f, 0.0f, 0.0f};
  out.clear();
  wreck::draw_instances({w}, out);
  // Wear of 0.8 falls to 0.29 at the fire point at once, while a shape 3 units off still has 0.60
  // after a second.
  EXPECT_NEAR(out[0].extra[0], 0.60062358f, 1e-6f);
}

}  // namespace
}  // namespace kor
