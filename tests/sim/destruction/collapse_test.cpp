/*
 * These tests pin down how buildings take damage, break and turn into rubble, with exact numbers
 * for each stage. A blast, impact or topple lowers the health of frame members; a break turns lost
 * cells into chunks with physics bodies, bursts, events and collapse counts; chunks then split or
 * settle into fixed rubble with footprints. Each test builds its own small world, changes it
 * through the collapse functions and reads the frames, chunk lists, physics bodies and events
 * afterwards. The expected figures rest on the layout of that world: building 0 starts at (100,
 * 100) on ground at height 2.0, with bays of 6.8 m and storeys of 3.2 m.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/fixtures/city_world.h"
#include "sim/destruction/collapse.h"
#include "sim/fixtures/events.h"

namespace kor {
namespace {

using test::count_kind;

using collapse::Chunks;
using test::town;

// Hands out a reference into the world's own city, so the world must have one and must outlive the
// reference. Called on a temporary town() the result lasts until the end of that comparison;
// binding it to a name would leave it dangling.
const frame::Frame& frame_of(const World& w, std::size_t b) { return w.terrain.city->frames[b]; }

TEST(BuildingHits, BlastDamagesColumnsAndSlabsAndRecordsTheCause) {
  World w = town();
  w.damage_source = {1, 7};
  collapse::blast_building(w, {106.8f, 3.0f, 106.8f}, 0.5f);
  const frame::Frame& f = frame_of(w, 0);
  // The point lies beside the middle ground column, which takes the full 0.7 that strength 0.5
  // deals.
  EXPECT_FLOAT_EQ(f.column_health[f.node_index(1, 1, 0)], 1.0f - 0.7f);                     // at the point
  // Distance runs to the nearest part of the column. This one begins at 2.0 + 3.2 = 5.2, which is
  // 2.2 m above the point, so with a reach of 4.0 it loses 0.7 x 0.45 = 0.315.
  EXPECT_FLOAT_EQ(f.column_health[f.node_index(1, 1, 1)], 1.0f - 0.7f * (1.0f - 2.2f / 4.0f));  // a storey up
  EXPECT_EQ(f.column_health[f.node_index(0, 1, 0)], 1.0f);                                  // 6.8 m away
  EXPECT_FLOAT_EQ(f.slab_health[f.slab_index(0, 0, 0)], 1.6f - 0.6f);
  EXPECT_EQ(f.hit_recorded, 1);
  EXPECT_EQ(f.hit_cause, 7);
  EXPECT_EQ(w.chunks.size(), 0u);

  // Strength 0 still records who hit; nothing breaks.
  World z = town();
  z.damage_source = {1, 9};
  collapse::blast_building(z, {106.8f, 3.0f, 106.8f}, 0.0f);
  EXPECT_EQ(frame_of(z, 0).hit_cause, 9);
  EXPECT_EQ(frame_of(z, 0).column_health, frame_of(town(), 0).column_health);
  EXPECT_TRUE(z.events.empty());

  // A static city and a point off every building take nothing, not even the cause.
  for (const bool is_static : {true, false}) {
    World s = town();
    s.terrain.city->is_static = is_static;
    s.damage_source = {1, 7};
    collapse::blast_building(s, is_static ? glm::vec3{106.8f, 3.0f, 106.8f} : glm::vec3{90.0f, 3.0f, 90.0f}, 5.0f);
    // Comparing the whole frame also catches a cause that was recorded without any damage.
    EXPECT_EQ(frame_of(s, 0), frame_of(town(), 0)) << is_static;
  }
}

// Base damage grows with speed, 0.8 at speed 2 and 4.0 at speed 10, and fades linearly with
// distance. A hit on the wall face itself is halved. The cases sit just either side of each limit:
// the face, the roof line at 2.0 + 3 x 3.2 = 11.6, and the largest reach of 2.8 m.
TEST(BuildingHits, ImpactsOnAWallFaceUseTheEdgeFactor) {
  struct Case {
    glm::vec3 p;
    float speed;
    frame::Cell column;
    float health;
  };
  const float on_face = 1.0f - 0.8f * 0.5f;
  const Case cases[] = {
      {{100.0f, 3.0f, 106.8f}, 2.0f, {0, 1, 0}, on_face},                             // on the face
      {{99.93f, 3.0f, 106.8f}, 2.0f, {0, 1, 0}, 1.0f - 0.8f * (1.0f - 0.07f / 2.4f)},  // 0.07 m out: no flag
      {{100.0f, 11.5f, 106.8f}, 2.0f, {0, 1, 2}, on_face},                            // 0.1 m below the roof
      {{100.0f, 11.6f, 106.8f}, 2.0f, {0, 1, 2}, 1.0f - 0.8f},                        // on the roof: no flag
      {{100.0f, 3.0f, 109.5f}, 10.0f, {0, 1, 0}, 1.0f - 4.0f * 0.5f * (1.0f - 2.7f / 2.8f)},  // radius stops at 2.8
      {{100.0f, 3.0f, 109.7f}, 10.0f, {0, 1, 0}, 1.0f},                                      // 2.9 m: out of reach
  };
  for (const Case& k : cases) {
    World w = town();
    collapse::impact_building(w, k.p, k.speed, 0.5f);
    const frame::Frame& f = frame_of(w, 0);
    // Coordinates near 100 are held in steps of about 8e-6, so a difference such as 100 - 99.93 is
    // slightly off 0.07 and needs a tolerance.
    EXPECT_NEAR(f.column_health[f.node_index(k.column.x, k.column.z, k.column.level)], k.health, 1e-5f)
        << k.p.x << " " << k.p.y << " " << k.p.z;
  }
}

TEST(BuildingHits, ToppleTakesTheNearestStandingTallBuilding) {
  // Building 3 stands as far west of (96, 106.8) as building 0 stands east of it.
  World w = test::city_world({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3), test::storeys(97.0f, 120.0f, 6.8f, 6.8f, 1),
                              test::storeys(120.0f, 100.0f, 6.8f, 13.6f, 3), test::storeys(85.2f, 100.0f, 6.8f, 13.6f, 3)});
  w.damage_source = {1, world::kPlayerId};
  const auto [broke, b] = collapse::topple_nearest(w, 96.0f, 106.8f);  // the one-storey building 1 is skipped
  EXPECT_TRUE(broke);
  EXPECT_EQ(b, 0u);
  const frame::Frame& f = frame_of(w, 0);
  EXPECT_FALSE(f.intact);
  // The column lost is the ground one on the west wall at z = 106.8, straight across from the
  // point.
  EXPECT_FALSE(f.column_present[f.node_index(0, 1, 0)]);
  EXPECT_EQ(f.hit_cause, world::kPlayerId);
  EXPECT_TRUE(frame_of(w, 3).intact);
  // Building 0 has lost a member: the next topple takes 3.
  EXPECT_EQ(collapse::topple_nearest(w, 96.0f, 106.8f), std::make_pair(true, std::size_t{3}));

  World none = test::city_world({test::storeys(130.0f, 100.0f, 6.8f, 6.8f, 1)});
  // On failure the second value is no building: here it is 1, one past the only index. A static
  // city gives 0, which looks like a valid index, so the first value has to be tested before the
  // second is used.
  EXPECT_EQ(collapse::topple_nearest(none, 0.0f, 0.0f), std::make_pair(false, std::size_t{1}));
  none.terrain.city->is_static = true;
  EXPECT_EQ(collapse::topple_nearest(none, 0.0f, 0.0f), std::make_pair(false, std::size_t{0}));
}

TEST(BuildingBreak, ABlastThatFailsColumnsStartsACollapse) {
  World w = town();
  w.damage_source = {1, world::kPlayerId};
  // Copied after the cause is set and before the blast, so both worlds start with the same random
  // state and the comparisons at the end test repeatability.
  World twin = w;
  collapse::blast_building(w, {106.8f, 3.0f, 106.8f}, 2.0f);
  collapse::blast_building(twin, {106.8f, 3.0f, 106.8f}, 2.0f);

  const City& c = *w.terrain.city;
  const frame::Frame& f = c.frames[0];
  EXPECT_FALSE(f.column_present[f.node_index(1, 1, 0)]);
  EXPECT_FALSE(f.slab_present[f.slab_index(0, 0, 0)]);
  const Chunks& st = w.chunks;
  EXPECT_GT(st.live(), 0u);
  // The size counts chunks that have come to rest as well, while live() counts those that still
  // have a moving body.
  EXPECT_EQ(w.stats().chunks, st.size());
  EXPECT_EQ(w.stats().chunks_moving, st.live());
  EXPECT_EQ(st.collapse_count, 1u);
  EXPECT_EQ(st.collapses_by_player, 1u);
  EXPECT_EQ(st.collapses_unattributed + st.collapses_by_other, 0u);
  ASSERT_EQ(st.recent_collapses.size(), 1u);
  EXPECT_EQ(st.recent_collapses[0].building, 0u);
  // Each lost ground cell leaves a pile of rubble.
  EXPECT_EQ(st.rubble_piles.size(), 4u);
  // A further burst into the same cell raises the count of its pile but adds another footprint, so
  // there can be more footprints than piles.
  EXPECT_GE(st.rubble_footprints.size(), 4u);
  EXPECT_FALSE(w.debris_pools[bodies::kBricks].items.empty());

  // The building's static colliders follow its remaining boxes.
  EXPECT_TRUE(c.demolished.empty());
  // One collider is expected for each box still standing; a collider left behind by a removed box
  // would make the numbers differ.
  const auto own = std::count_if(c.boxes.begin(), c.boxes.end(), [](const CityBox& b) { return b.building == 0; });
  EXPECT_EQ(w.physics.building_colliders[0].size(), static_cast<std::size_t>(own));

  const auto h = std::find_if(w.events.begin(), w.events.end(), [](const WorldEvent& e) { return e.kind() == 51; });
  // Stops the test here if there is no such event, because the lines below dereference the
  // iterator.
  ASSERT_NE(h, w.events.end());
  EXPECT_EQ(h->code(), highlight::kBuildingCollapse);
  EXPECT_EQ(h->u8_at(5), 1);  // the player's
  EXPECT_EQ(h->u32_at(24), 0u);
  EXPECT_EQ(count_kind(w, 46), 1u);
  for (const collapse::CollapseChunk& ch : st.collapse_chunks) {
    ASSERT_TRUE(ch.body);
    EXPECT_EQ(w.physics.body(*ch.body).type, BodyType::Dynamic);
    EXPECT_GE(ch.mass, 0.05f);
  }
  // The same world breaks the same way.
  EXPECT_EQ(w.chunks, twin.chunks);
  EXPECT_EQ(w.rng, twin.rng);
  EXPECT_EQ(w.fx.rng, twin.fx.rng);
}

// The gaps of 2.4 s and 2.6 s lie either side of the 2.5 s window: a second break inside it
// belongs to the same collapse, a later one counts anew.
TEST(BuildingBreak, OneCountPerBuildingInTwoAndAHalfSeconds) {
  struct Case {
    double gap;
    std::uint32_t count;
  };
  for (const Case k : {Case{2.4, 1}, Case{2.6, 2}}) {
    World w = town();
    // The first list holds lost cells as x, z and level, the second lost columns. This is one cell
    // on the upper storey and no columns.
    const frame::FrameBreak brk{{{0, 0, 1}}, {}};
    w.time = 10.0;
    collapse::break_building(w, 0, brk);
    // Drops the events of the first break, so the counts below are those of the second alone.
    w.events.clear();
    w.time = 10.0 + k.gap;
    collapse::break_building(w, 0, brk);
    EXPECT_EQ(w.chunks.collapse_count, k.count) << k.gap;
    EXPECT_EQ(w.chunks.collapses_unattributed, k.count);
    // The first highlight was cleared above, which leaves 0 for the gap of 2.4 s and 1 for 2.6 s.
    EXPECT_EQ(count_kind(w, 51), k.count - 1);
    EXPECT_EQ(count_kind(w, 47), 1u);  // the smaller rumble or the collapse's
    // The last entry carries the time of the second break, 12.4 in the first case, even though
    // that break was not counted.
    EXPECT_FLOAT_EQ(w.chunks.recent_collapses.back().time, static_cast<float>(10.0 + k.gap));
  }

  // Credit by the recorded cause.
  struct Credit {
    std::int32_t recorded, cause;
    std::uint32_t player, other, nobody;
  };
  // The player's id credits the player, another id counts as other, and with hit_recorded at 0 the
  // collapse is credited to nobody.
  for (const Credit k : {Credit{1, world::kPlayerId, 1, 0, 0}, Credit{1, 55, 0, 1, 0}, Credit{0, 0, 0, 0, 1}}) {
    World w = town();
    w.terrain.city->frames[0].hit_recorded = k.recorded;
    w.terrain.city->frames[0].hit_cause = k.cause;
    collapse::break_building(w, 0, {{{1, 1, 2}}, {}});
    EXPECT_EQ(w.chunks.collapses_by_player, k.player);
    EXPECT_EQ(w.chunks.collapses_by_other, k.other);
    EXPECT_EQ(w.chunks.collapses_unattributed, k.nobody);
  }
}

TEST(BuildingBreak, LostColumnsOnlyBurstFromTheirWalls) {
  World w = town();
  w.detail = 3;
  collapse::break_building(w, 0, {{}, {{0, 0, 0}}});  // a corner column: two walls
  EXPECT_EQ(w.chunks.size(), 0u);
  // Without a lost cell the break is no collapse: nothing is counted and no chunk is made.
  EXPECT_EQ(w.chunks.collapse_count, 0u);
  ASSERT_EQ(w.events.size(), 2u);
  // Both bursts share one point because the two wall spans meet at the corner. The height is the
  // middle of the ground storey, 2.0 + 3.2 / 2 = 3.6.
  const glm::vec3 at[2] = {{100.0f, 3.6f, 100.0f}, {100.0f, 3.6f, 100.0f}};
  for (std::size_t i = 0; i < 2; ++i) {
    const WorldEvent& e = w.events[i];
    EXPECT_EQ(e.kind(), 6);
    EXPECT_EQ(e.variant(), 1);
    EXPECT_EQ(glm::vec3(e.f32_at(4), e.f32_at(8), e.f32_at(12)), at[i]);
    EXPECT_EQ(e.f32_at(16), 0.8f);
    EXPECT_EQ(e.f32_at(20), 0.6f);
  }
  EXPECT_EQ(w.debris_pools[bodies::kBricks].items.size(), 16u);  // eight a wall at detail 3
}

TEST(BuildingBreak, FullRoomStacksUpperStoreysAndDropsLooseWalls) {
  World w = town();
  // 45 live chunks: released pieces and ground walls vanish, upper cells still fall.
  for (int i = 0; i < 45; ++i) {
    const fracture::Piece p{{0.0f, 50.0f + 2.0f * static_cast<float>(i), 0.0f}, {0.2f, 50.2f + 2.0f * static_cast<float>(i), 0.2f}, 0, 0};
    collapse::spawn_chunk(w, 1, {p}, std::nullopt, glm::vec3(0.0f), glm::vec3(0.0f), 0, std::nullopt);
  }
  collapse::break_building(w, 0, {{{0, 0, 0}, {0, 0, 1}}, {}});
  EXPECT_GE(w.chunks.live(), 45u);
  std::size_t from_building = 0;
  // The fillers belong to building 1, so the building number separates them from what this break
  // released.
  for (const collapse::CollapseChunk& c : w.chunks.collapse_chunks) from_building += c.building == 0 && c.body;
  EXPECT_EQ(from_building, 1u);  // the upper cell; the ground walls were dropped
}

TEST(Chunks, SpawnBuildsABodyOfItsPieces) {
  World w = town();
  // An empty list of pieces gives no chunk and uses up no id.
  EXPECT_FALSE(collapse::spawn_chunk(w, 0, {}, std::nullopt, glm::vec3(0.0f), glm::vec3(0.0f), 0, std::nullopt));
  EXPECT_EQ(w.chunks.chunk_ids, 0u);

  // The third number is the axis the panel is thin along: 2 for this wall, which is 0.3 m thick in
  // z, and 1 for floor slabs.
  const fracture::Piece wall{{100.0f, 2.0f, 100.0f}, {106.8f, 5.2f, 100.3f}, 2, 3};
  const auto i = collapse::spawn_chunk(w, 0, {wall}, std::nullopt, {1.0f, 0.0f, 0.0f}, glm::vec3(0.0f), 0, collapse::CellXZ{0, 0});
  ASSERT_TRUE(i);
  const collapse::CollapseChunk& c = w.chunks.collapse_chunks[*i];
  EXPECT_EQ(c.id, 0u);
  EXPECT_EQ(w.chunks.chunk_ids, 1u);
  // Mass is the volume of the box times 1.7: 6.528 x 1.7 is about 11.1.
  EXPECT_NEAR(c.mass, 6.8f * 3.2f * 0.3f * 1.7f, 1e-3f);
  EXPECT_NEAR(c.centre.x, 103.4f, 1e-4f);
  const Body& body = w.physics.body(*c.body);
  EXPECT_EQ(body.linvel, glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(body.linear_damping, 0.05f);
  EXPECT_EQ(body.angular_damping, 0.4f);
  ASSERT_EQ(body.colliders.size(), 1u);
  const Collider& col = w.physics.collider(body.colliders[0]);
  EXPECT_EQ(col.shape->kind, ShapeKind::Cuboid);
  // The collider is 0.04 m smaller than the piece on every side, 3.36 instead of 3.4 here, while
  // the mass comes from the full size.
  EXPECT_NEAR(col.shape->half_extents.x, 3.4f - 0.04f, 1e-5f);
  EXPECT_NEAR(col.shape->half_extents.z, 0.15f - 0.04f, 1e-5f);
  // The 7 marks a chunk; contact records use it together with the chunk's id to name what was hit.
  EXPECT_EQ(col.user, (UserData{0, 7, 0}));
  // The threshold scales with mass, about 666 for this wall, so heavy and light chunks report
  // contacts at the same force per unit of mass.
  EXPECT_NEAR(col.force_threshold, 60.0f * c.mass, 1e-3f);
  EXPECT_EQ(col.memberships, 8u);
  EXPECT_EQ(col.filter, 15u);

  const fracture::Piece crumb{{0.0f, 60.0f, 0.0f}, {0.1f, 60.1f, 0.1f}, 1, 0};
  const auto j = collapse::spawn_chunk(w, 0, {crumb}, std::nullopt, glm::vec3(0.0f), glm::vec3(0.0f), 1, std::nullopt);
  // The volume of 0.001 would give a mass of 0.0017, which is raised to the floor of 0.05.
  EXPECT_EQ(w.chunks.collapse_chunks[*j].mass, 0.05f);
  EXPECT_EQ(w.chunks.collapse_chunks[*j].id, 1u);
}

TEST(Chunks, PanelsCrackAlikeWhateverTheRandomState) {
  World a = town();
  World b = town();
  // One extra draw from both generators sets b apart from a. Had the crack pattern drawn from
  // either of them, the results below would differ.
  b.rng.next_u32();
  b.fx.rng.next_u32();
  const frame::Frame& f = frame_of(a, 0);
  const frame::Cell cell{0, 0, 1};
  for (const frame::Panel& p : frame::cell_panels(f, cell, {103.4f, 5.2f, 103.4f}, 0)) {
    // Two things are compared: the pieces returned, which fall, and the pieces each world keeps
    // hanging. Both worlds are given the frame of a, which is only read here.
    EXPECT_EQ(collapse::shatter_panel(a, 0, f, cell, p.piece()), collapse::shatter_panel(b, 0, f, cell, p.piece()));
  }
  EXPECT_FALSE(a.chunks.hanging_pieces.empty());
  EXPECT_EQ(a.chunks.hanging_pieces, b.chunks.hanging_pieces);
  for (const collapse::HangingPiece& h : a.chunks.hanging_pieces) {
    EXPECT_EQ(h.building, 0u);
    // Floor slabs that stay hanging carry at least two crack marks, wall pieces none.
    if (h.piece.axis == 1) EXPECT_GE(h.marks.size(), 2u);
    else EXPECT_TRUE(h.marks.empty());
  }

  // Nothing to hang from, or a full list: the panel falls whole.
  World s = town();
  const frame::Frame& single = frame_of(s, 1);
  const frame::Panel floor = frame::cell_panels(single, {0, 0, 0}, {133.4f, 2.0f, 103.4f}, 0)[0];
  // The whole panel comes back as the single piece, so the caller can drop it without treating
  // this as a special case.
  EXPECT_EQ(collapse::shatter_panel(s, 1, single, {0, 0, 0}, floor.piece()), std::vector{floor.piece()});
  World full = town();
  // Fills the list to its limit with blank entries; the size checked at the end shows that nothing
  // was added beyond it.
  full.chunks.hanging_pieces.resize(collapse::kMaxHanging);
  const frame::Panel slab = frame::cell_panels(f, cell, {103.4f, 5.2f, 103.4f}, 0)[0];
  EXPECT_EQ(collapse::shatter_panel(full, 0, f, cell, slab.piece()), std::vector{slab.piece()});
  EXPECT_EQ(full.chunks.hanging_pieces.size(), collapse::kMaxHanging);
}

TEST(Chunks, ShatterSplitsWholePanelsUnderTheCap) {
  const fracture::Piece slab{{100.0f, 8.0f, 100.0f}, {106.8f, 8.26f, 106.8f}, 1, 2};
  struct Case {
    std::size_t others;  // live chunks besides the one split
    bool split;
  };
  // The chunk being split counts too: 57 others make 58 live and it still splits, 60 others make
  // 61 and it is refused.
  for (const Case k : {Case{0, true}, Case{57, true}, Case{60, false}}) {  // 61 live and two or more groups: refused
    World w = town();
    for (std::size_t i = 0; i < k.others; ++i) {
      const float y = 40.0f + 0.5f * static_cast<float>(i);
      collapse::spawn_chunk(w, 1, {fracture::Piece{{0.0f, y, 0.0f}, {0.2f, y + 0.2f, 0.2f}, 0, 0}}, std::nullopt,
                            glm::vec3(0.0f), glm::vec3(0.0f), 0, std::nullopt);
    }
    const std::size_t i = *collapse::spawn_chunk(w, 0, {slab}, std::nullopt, glm::vec3(0.0f), glm::vec3(0.0f), 0, std::nullopt);
    // A copy, because a split replaces the chunk while its old state and body handle are needed
    // for the checks below.
    const collapse::CollapseChunk before = w.chunks.collapse_chunks[i];
    collapse::shatter_chunk(w, i);
    // The fillers are spawned first and stay whole, so what lies beyond them comes from the slab.
    const std::size_t made = w.chunks.size() - k.others;
    if (!k.split) {
      EXPECT_EQ(w.chunks.collapse_chunks[i], before);
      continue;
    }
    // More than three pieces: two or three groups, one generation on, all the pattern's pieces.
    EXPECT_TRUE(made == 2 || made == 3) << made;
    std::size_t pieces = 0;
    for (std::size_t j = k.others; j < w.chunks.size(); ++j) {
      EXPECT_EQ(w.chunks.collapse_chunks[j].generation, 1);
      pieces += w.chunks.collapse_chunks[j].pieces.size();
    }
    // Splitting shares out the pieces of the pattern among the groups without losing or doubling
    // one.
    EXPECT_EQ(pieces, fracture::piece_count(slab));
    // The old body has to go with the old chunk, or it would stay in the physics world with no
    // chunk owning it.
    EXPECT_EQ(w.physics.try_body(*before.body), nullptr);
  }
  // A single fragment stays as it is.
  World w = town();
  fracture::Piece bit = slab;
  // Setting a piece number turns the whole panel into one fragment of its pattern, which cannot be
  // divided again.
  bit.piece = 0;
  collapse::spawn_chunk(w, 0, {bit}, std::nullopt, glm::vec3(0.0f), glm::vec3(0.0f), 0, std::nullopt);
  const Chunks before = w.chunks;
  collapse::shatter_chunk(w, 0);
  EXPECT_EQ(w.chunks, before);
}

TEST(CollapseEffects, HeadroomFollowsTheBillowLoad) {
  World w = town();
  w.detail = 3;  // budget 110000
  w.fx.billow.particles.clear();
  EXPECT_EQ(collapse::effects_headroom(w).h, 1.0f);
  struct Case {
    float load, h;
  };
  for (const Case k : {Case{82500.0f, 0.5f}, Case{110000.0f, 0.0f}, Case{200000.0f, 0.0f}}) {
    w.fx.billow.particles.assign(1, fx::Particle{});
    // A particle's load is its size squared, so one particle with the square root as its size
    // gives exactly the wanted load. At 82500 of 110000, three quarters of the budget, half the
    // headroom is left.
    w.fx.billow.particles[0].size = std::sqrt(k.load);
    EXPECT_NEAR(collapse::effects_headroom(w).h, k.h, 1e-3f) << k.load;
  }
  // The quality factor stays within 0.25 to 1.0, whatever the detail level.
  w.detail = 200;
  EXPECT_EQ(collapse::effects_headroom(w).q, 1.0f);
  w.detail = 0;
  EXPECT_EQ(collapse::effects_headroom(w).q, 0.25f);
}

TEST(CollapseEffects, DustBurstCounts) {
  struct Case {
    std::uint8_t detail;
    bool full;  // billow pool loaded past its budget
    std::size_t billows, bricks;
  };
  // Bricks follow the detail level alone, 12 at full quality and 12 x 0.25 = 3 at detail 0.
  // Billows also depend on headroom: 14 at full quality, 14 x 0.25 = 3.5 rounded up to 4 at detail
  // 0, and none once the pool is over budget.
  const Case cases[] = {{0, true, 0, 3}, {3, true, 0, 12}, {4, false, 14, 12}, {0, false, 4, 3}, {200, false, 14, 12}};
  for (const Case& k : cases) {
    World w = town();
    w.detail = k.detail;
    w.fx.billow.particles.clear();
    if (k.full) {
      fx::Particle big;
      // The load is 1000 squared, a million, against a budget of 110000 at detail 3.
      big.size = 1000.0f;
      w.fx.billow.particles.push_back(big);
    }
    const std::size_t had = w.fx.billow.particles.size();
    collapse::dust_burst(w, {103.0f, 3.0f, 103.0f}, 6.8f, 6.8f, {0.0f, 0.0f});
    EXPECT_EQ(w.fx.billow.particles.size() - had, k.billows) << int(k.detail);
    EXPECT_EQ(w.debris_pools[bodies::kBricks].items.size(), k.bricks) << int(k.detail);
  }
}

// Compares spans in order, so the order in which the walls are listed is part of what is tested.
// Positions get a tolerance because they come from subtracting world coordinates.
void expect_spans(const std::vector<collapse::WallSpan>& got, const std::vector<collapse::WallSpan>& want) {
  // Leaves this helper on a mismatch, which keeps the loop from reading past the shorter list; the
  // calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].side, want[i].side);
    EXPECT_NEAR(got[i].u0, want[i].u0, 1e-5f);
    EXPECT_NEAR(got[i].u1, want[i].u1, 1e-5f);
    EXPECT_NEAR(got[i].bottom, want[i].bottom, 1e-5f);
    EXPECT_NEAR(got[i].top, want[i].top, 1e-5f);
  }
}

TEST(CollapseEffects, WallSpansOfFrameMembers) {
  const World w = town();
  // Spans are measured from the building's own corner and base, not in world coordinates: start
  // and end along the wall, bottom, top, then the side. A column is a line, so its start and end
  // are equal.
  const frame::Frame& f = frame_of(w, 0);
  using collapse::kMemberColumn;
  using collapse::kMemberSlab;
  // A corner column has a span on each of its two walls, a wall column one, an inner one none.
  expect_spans(collapse::wall_spans(w, 0, kMemberColumn, f.node_index(0, 0, 0)),
               {{0.0f, 0.0f, 0.0f, 3.2f, 0}, {0.0f, 0.0f, 0.0f, 3.2f, 2}});
  // Level 2 runs from 2 x 3.2 = 6.4 to 9.6, and the middle node lies 6.8 m along the east wall.
  expect_spans(collapse::wall_spans(w, 0, kMemberColumn, f.node_index(2, 1, 2)), {{6.8f, 6.8f, 6.4f, 9.6f, 1}});
  expect_spans(collapse::wall_spans(w, 0, kMemberColumn, f.node_index(1, 1, 0)), {});
  // The bay at the end of x and the start of z touches two walls: the first half of side 1 and the
  // second half of side 2.
  expect_spans(collapse::wall_spans(w, 0, kMemberSlab, f.slab_index(1, 0, 1)),
               {{0.0f, 6.8f, 3.2f, 6.4f, 1}, {6.8f, 13.6f, 3.2f, 6.4f, 2}});
}

TEST(Rubble, PilesGrowAndChunksSettle) {
  World w = town();
  // Three bursts into the same cell of the same building share one pile, whose count sets how high
  // the next burst heaps up.
  for (int i = 0; i < 3; ++i) collapse::add_rubble(w, 0, 1, 1, 0.0f, 0.0f, 4.0f, 2.0f, {1.0f, 0.0f});
  ASSERT_EQ(w.chunks.rubble_piles.size(), 1u);
  EXPECT_EQ(w.chunks.rubble_piles[0].count, 3);
  // The third burst: height 3.6, stretched 2.8 m along the fall.
  const collapse::RubbleFootprint& third = w.chunks.rubble_footprints[2];
  // The stretch is half the height plus one metre, 1.8 + 1.0 = 2.8, so the far edge moves from 4.0
  // to 6.8. The fall points along +x, which leaves the near edge where it was.
  EXPECT_FLOAT_EQ(third.x1, 4.0f + (0.5f * 3.6f + 1.0f));
  EXPECT_EQ(third.x0, 0.0f);
  // The pile's 3.6 m stand on the ground at 2.0.
  EXPECT_FLOAT_EQ(third.top, 5.6f);

  // A heavy chunk becomes a fixed body with a footprint at 70 % of its box; a light one leaves none.
  World s = town();
  const fracture::Piece slab{{100.0f, 8.0f, 100.0f}, {106.8f, 8.26f, 106.8f}, 1, 2};
  const fracture::Piece crumb{{0.0f, 60.0f, 0.0f}, {0.1f, 60.1f, 0.1f}, 1, 0};
  for (const fracture::Piece& p : {slab, crumb})
    collapse::spawn_chunk(s, 0, {p}, std::nullopt, {0.0f, -1.0f, 0.0f}, glm::vec3(0.0f), 0, std::nullopt);
  collapse::settle_chunk(s, 0);
  // Index 1 still names the crumb because settling keeps the chunk in the list and only swaps its
  // moving body for a resting one.
  collapse::settle_chunk(s, 1);
  const collapse::CollapseChunk& c = s.chunks.collapse_chunks[0];
  EXPECT_FALSE(c.body);
  ASSERT_TRUE(c.rest_body);
  EXPECT_EQ(s.physics.body(*c.rest_body).type, BodyType::Fixed);
  EXPECT_EQ(c.velocity, glm::vec3(0.0f));
  // Two chunks have settled, but the crumb is too light to leave a footprint.
  ASSERT_EQ(s.chunks.rubble_footprints.size(), 1u);
  const collapse::RubbleFootprint& fp = s.chunks.rubble_footprints[0];
  EXPECT_NEAR(fp.x1 - fp.x0, 0.7f * 2.0f * c.half_extents.x, 1e-4f);
  // The footprint is centred on the chunk's box, which may be offset from the chunk's position.
  EXPECT_NEAR((fp.x0 + fp.x1) / 2.0f, c.position.x + c.box_centre.x, 1e-4f);
  EXPECT_EQ(s.chunks.live(), 0u);
}

TEST(Rubble, OpenDirectionPointsAwayFromBuildings) {
  const World w = town();
  // This is the corner bay of building 0. The two free sides add up to (-1, -1), which is scaled
  // to length 1.
  const glm::vec2 corner = collapse::open_direction(w, 100.0f, 100.0f, 106.8f, 106.8f);  // free west and south
  EXPECT_NEAR(corner.x, -0.70710677f, 1e-6f);
  EXPECT_NEAR(corner.y, -0.70710677f, 1e-6f);
  // Between buildings 0 and 2 the sides cancel along x; free both ways along z.
  EXPECT_EQ(collapse::open_direction(w, 113.6f, 100.0f, 120.0f, 106.8f), glm::vec2(0.0f, 0.0f));
  EXPECT_EQ(collapse::open_direction(built(Map::Valley), 0.0f, 0.0f, 4.0f, 4.0f), glm::vec2(0.0f, 0.0f));
}

}  // namespace
}  // namespace kor
