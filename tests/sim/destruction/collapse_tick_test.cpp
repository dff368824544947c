#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/fixtures/city_world.h"
#include "sim/destruction/collapse.h"

namespace kor {
namespace {

using collapse::CollapseChunk;
using test::town;

std::vector<WorldEvent> of_kind(const World& w, std::uint8_t kind) {
  std::vector<WorldEvent> out;
  for (const WorldEvent& e : w.events)
    if (e.kind() == kind) out.push_back(e);
  return out;
}

const fracture::Piece kWall{{100.0f, 2.0f, 100.0f}, {106.8f, 5.2f, 100.3f}, 2, 3};  // 11.1 mass units

std::size_t chunk(World& w, const fracture::Piece& p, Vec3 v, std::optional<collapse::CellXZ> cell = std::nullopt) {
  return *collapse::spawn_chunk(w, 0, {p}, std::nullopt, v, Vec3{0.0f}, 0, cell);
}

ContactRecord contact(std::uint32_t kind1, std::uint32_t tag1, std::uint32_t kind2, std::uint32_t tag2, float impulse,
                      Vec3 point) {
  return ContactRecord{kind1, tag1, kind2, tag2, {}, {}, impulse, point, {0.0f, 1.0f, 0.0f}};
}

TEST(CollapseTick, MemberHash) {
  EXPECT_FLOAT_EQ(collapse::member_hash(5, collapse::kSeedSalt), 40838.0f / 65535.0f);
  EXPECT_FLOAT_EQ(collapse::member_hash(42, collapse::kSeedSalt), 24414.0f / 65535.0f);
  EXPECT_FLOAT_EQ(collapse::member_hash(1222621274u, collapse::kWobbleSalt), 34844.0f / 65535.0f);
}

// A ground column of the west wall carries twice what it can: it waits to fail, creaks and
// cracks its wall; when it goes the building comes down and stops being watched.
TEST(CollapseTick, AnOverloadedColumnCreaksAndCracksItsWall) {
  World w = town();
  frame::Frame& f = w.terrain.city->frames[0];
  const std::uint32_t j = f.node_index(0, 1, 0);
  f.column_capacity[j] *= 0.5f;
  f.dirty = true;
  collapse::update(w);

  EXPECT_EQ(collapse::active_buildings(*w.terrain.city), std::vector<std::uint32_t>{0});
  ASSERT_EQ(w.chunks.stressed_buildings.size(), 1u);
  EXPECT_EQ(w.chunks.stressed_buildings[0].building, 0u);
  EXPECT_FLOAT_EQ(w.chunks.stressed_buildings[0].creak_timer, 0.2f - kDt);
  ASSERT_EQ(f.pending.size(), 1u);
  const frame::PendingFailure p = f.pending[0];
  EXPECT_EQ(w.chunks.failed_members, (std::vector<collapse::FailedMember>{{0, 0, j}}));
  // Four cracks fan out from mid-storey; the fifth, down to a storey bottom of 0, is gone at once.
  ASSERT_EQ(w.chunks.wall_cracks.size(), 4u);
  const float speed = 1.1f / (0.85f * p.delay);
  const std::uint32_t h = 0u ^ (j * 31u);
  for (std::uint32_t k = 0; k < 4; ++k) {
    const collapse::WallCrack& c = w.chunks.wall_cracks[k];
    EXPECT_EQ(c.side, 0);
    EXPECT_FLOAT_EQ(c.speed, speed);
    EXPECT_FLOAT_EQ(c.remaining, 1.1f - speed / 60.0f);
    EXPECT_FLOAT_EQ(c.width, 0.6f + 0.08f * (p.util - 1.0f));
    EXPECT_EQ(c.seed, (h + 101u * k) * 1103515245u + 12345u);
    EXPECT_EQ(c.since_mark, 0.0f);  // the first growth broke a panel
  }
  const collapse::WallCrack& up = w.chunks.wall_cracks[0];
  EXPECT_NEAR(up.pos.x, 6.8f + 0.75f / std::hypot(0.75f, 0.65f) * speed / 60.0f, 1e-5f);
  EXPECT_NEAR(up.pos.y, 1.6f + 0.65f / std::hypot(0.75f, 0.65f) * speed / 60.0f, 1e-5f);
  const WallPanels& walls = w.terrain.city->walls;
  EXPECT_NE(walls.panel_slot[walls::panel_index(walls, 0, 0, static_cast<std::uint16_t>(6.8f / (13.6f / walls.cols_z[0])), 0)], 0);

  // The first creak 0.2 s on, at the middle of the column's span on the west wall.
  int first = -1;
  for (int t = 1; t < 30 && first < 0; ++t) {
    w.events.clear();
    collapse::update(w);
    if (!of_kind(w, 22).empty()) first = t;
  }
  EXPECT_GE(first, 11);
  EXPECT_LE(first, 12);
  const WorldEvent creak = of_kind(w, 22).at(0);
  EXPECT_FLOAT_EQ(creak.f32_at(4), 100.0f);
  EXPECT_FLOAT_EQ(creak.f32_at(8), 3.6f);
  EXPECT_FLOAT_EQ(creak.f32_at(12), 106.8f);
  EXPECT_FLOAT_EQ(creak.f32_at(16), (p.util - 1.0f) * 0.5f);
  const float next = w.chunks.stressed_buildings[0].creak_timer;
  EXPECT_GE(next, 0.5f);
  EXPECT_LT(next, 1.1f);

  for (int t = 0; t < 200; ++t) collapse::update(w);
  EXPECT_FALSE(w.chunks.collapse_chunks.empty());
  EXPECT_TRUE(w.chunks.stressed_buildings.empty());
  EXPECT_TRUE(w.chunks.failed_members.empty());
}

// The ground column in the middle goes: the four ground slabs bridge it and wait to fail, and
// the four wall columns next to it pass 0.7 of their capacity.
TEST(CollapseTick, SlabsBridgingALostColumnCrackFromOneEnd) {
  World w = town();
  frame::Frame& f = w.terrain.city->frames[0];
  f.column_health[f.node_index(1, 1, 0)] = 0.0f;
  f.dirty = true;
  collapse::update(w);
  const std::vector<collapse::FailedMember> failed = {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 1, 3},
                                                      {0, 0, 1}, {0, 0, 3}, {0, 0, 5}, {0, 0, 7}};
  EXPECT_EQ(w.chunks.failed_members, failed);
  // Two walls per corner bay, two cracks per wall; four per wall column.
  ASSERT_EQ(w.chunks.wall_cracks.size(), 4u * 4u + 4u * 4u);
  const float util = f.pending[0].util;
  const float speed = 4.0f / (0.85f * f.pending[0].delay);
  // Bay 0's missing corner is on no wall: its cracks run from the end the hash picks.
  ASSERT_GE(collapse::member_hash(5, collapse::kSeedSalt), 0.5f);  // u1 = 6.8 of the west wall
  const collapse::WallCrack& down = w.chunks.wall_cracks[0];
  EXPECT_EQ(down.side, 0);
  EXPECT_FLOAT_EQ(down.speed, speed);
  EXPECT_FLOAT_EQ(down.remaining, 4.0f - speed / 60.0f);
  EXPECT_FLOAT_EQ(down.width, 0.6f + 0.08f * std::min(util - 1.0f, 1.0f));
  EXPECT_NEAR(down.pos.x, 0.816f + 0.8f / std::hypot(0.8f, 1.0f) * speed / 60.0f, 1e-5f);
  EXPECT_NEAR(down.pos.y, 2.9f - 1.0f / std::hypot(0.8f, 1.0f) * speed / 60.0f, 1e-5f);
  EXPECT_NEAR(w.chunks.wall_cracks[1].remaining, 0.55f * 6.8f - w.chunks.wall_cracks[1].speed / 60.0f, 1e-5f);
  EXPECT_EQ(w.chunks.wall_cracks[1].seed, (5u + 101u) * 1103515245u + 12345u);
  // The wall columns' cracks: a third of the reach at 2.5 m/s.
  const collapse::WallCrack& col = w.chunks.wall_cracks[16];
  EXPECT_FLOAT_EQ(col.speed, 2.5f);
  EXPECT_FLOAT_EQ(col.width, 0.4f);
  EXPECT_FLOAT_EQ(col.remaining, 1.1f * 0.35f - 2.5f / 60.0f);
}

TEST(CollapseTick, AnUnsettledBuildingIsWatchedButNeitherCreaksNorSheds) {
  World w = town();
  w.terrain.city->frames[1].unrest = 0.3f;
  const Pcg32 fx_rng = w.fx.rng;
  int watched = 0;
  for (int t = 0; t < 30; ++t) {
    collapse::update(w);
    watched += w.chunks.stressed_buildings.empty() ? 0 : 1;
  }
  EXPECT_GE(watched, 9);  // 0.3 of unrest lasts 10 ticks, give or take the rounding
  EXPECT_LE(watched, 10);
  EXPECT_TRUE(w.events.empty());
  EXPECT_EQ(w.fx.rng, fx_rng);
  EXPECT_TRUE(w.chunks.wall_cracks.empty());
}

// A whole wall panel falling at 5 m/s meets the ground, a mech and the ground again.
TEST(CollapseTick, ContactsSoundStrikeAndShatter) {
  World w = town();
  w.detail = 0;
  const std::size_t i = chunk(w, kWall, {0.0f, -5.0f, 0.0f});
  CollapseChunk& c = w.chunks.collapse_chunks[i];
  const float m = c.mass;
  const Vec3 at{103.0f, 2.0f, 100.0f};
  w.physics.contacts = {contact(0, 0, 7, c.id, 2.0f * m, at), contact(7, c.id, 4, 9, 10.0f, at),
                        contact(4, 9, 7, c.id, 10.0f, at), contact(7, c.id, 0, 0, 2.0f * m, at)};
  const std::size_t bricks = w.debris_pools[bodies::kBricks].items.size();
  collapse::step_chunks(w);
  const CollapseChunk& after = w.chunks.collapse_chunks[0];
  EXPECT_EQ(after.crushed, std::vector<std::uint32_t>{9});
  // Two ground hits, one sound: the second meets the fresh cooldown.
  const std::vector<WorldEvent> sounds = of_kind(w, 6);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].variant(), 1);
  EXPECT_FLOAT_EQ(sounds[0].f32_at(16), 0.3f);
  EXPECT_FLOAT_EQ(sounds[0].f32_at(20), std::min(m / 20.0f, 1.0f));
  const std::vector<WorldEvent> shakes = of_kind(w, 47);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_FLOAT_EQ(shakes[0].f32_at(16), std::min(0.0015f * m + 0.04f, 0.2f));
  EXPECT_FLOAT_EQ(shakes[0].f32_at(20), 50.0f);
  EXPECT_TRUE(after.landed);
  EXPECT_FLOAT_EQ(after.impact_cooldown, 0.35f - kDt);
  const Vec3 h = after.half_extents;
  const float e = std::max(std::sqrt(2.0f * h.x * 2.0f * h.z), h.y);
  EXPECT_EQ(w.debris_pools[bodies::kBricks].items.size() - bricks, static_cast<std::size_t>(std::floor(0.25f * (e + 3.0f))));

  // A chunk falling on the player books the hull it takes.
  World pw = town();
  const float hull = pw.player().hull;
  const std::size_t on = chunk(pw, kWall, {0.0f, -6.0f, 0.0f});
  const std::uint32_t player = static_cast<std::uint32_t>(pw.player().id);
  pw.physics.contacts = {contact(7, pw.chunks.collapse_chunks[on].id, 4, player, 10.0f, pw.player().body_point() + Vec3{0.0f, 2.0f, 0.0f})};
  collapse::step_chunks(pw);
  EXPECT_LT(pw.player().hull, hull);
  EXPECT_FLOAT_EQ(pw.chunks.player_collapse_damage, hull - pw.player().hull);
  EXPECT_EQ(pw.chunks.player_collapse_deaths, 0u);

  // A slow chunk strikes nobody and the contact is no impact either; a hard hit shatters it.
  World s = town();
  const std::size_t k = chunk(s, kWall, {0.0f, -2.0f, 0.0f});
  const std::uint32_t id = s.chunks.collapse_chunks[k].id;
  s.physics.contacts = {contact(7, id, 4, 9, 1000.0f, at), contact(0, 0, 7, id, 3.6f * m, at)};
  collapse::step_chunks(s);
  EXPECT_FALSE(of_kind(s, 6).empty());
  EXPECT_GE(s.chunks.size(), 2u);
  for (const CollapseChunk& ch : s.chunks.collapse_chunks) {
    EXPECT_TRUE(ch.crushed.empty());
    EXPECT_EQ(ch.generation, 1);
  }
  // A hinged chunk never shatters from a contact.
  World g = town();
  const std::size_t n = chunk(g, kWall, {0.0f, -2.0f, 0.0f});
  g.chunks.collapse_chunks[n].hinge = collapse::Hinge{JointHandle{}, 1.0f};
  g.physics.contacts = {contact(0, 0, 7, g.chunks.collapse_chunks[n].id, 10.0f * m, at)};
  collapse::step_chunks(g);
  EXPECT_EQ(g.chunks.size(), 1u);
}

// A chunk that carries a frame column bursts into rubble on a hard hit and throws off at
// most two chunks toward open ground.
TEST(CollapseTick, BurstLeavesRubbleAndThrowsPiecesOff) {
  World w = town();
  const std::size_t i = chunk(w, kWall, {0.0f, -3.0f, 0.0f}, collapse::CellXZ{0, 0});
  CollapseChunk& c = w.chunks.collapse_chunks[i];
  const float m = c.mass;
  const BodyHandle body = *c.body;
  w.physics.contacts = {contact(7, c.id, 0, 0, 2.5f * m, {103.0f, 2.0f, 100.0f})};
  collapse::step_chunks(w);
  EXPECT_EQ(w.physics.try_body(body), nullptr);
  ASSERT_EQ(w.chunks.rubble_piles.size(), 1u);
  EXPECT_EQ(w.chunks.rubble_piles[0].count, 1);
  ASSERT_EQ(w.chunks.rubble_footprints.size(), 1u);
  EXPECT_FLOAT_EQ(w.chunks.rubble_footprints[0].top, 3.2f);
  EXPECT_LE(w.chunks.size(), 2u);
  EXPECT_GE(w.chunks.size(), 1u);
  std::size_t pieces = 0;
  for (const CollapseChunk& ch : w.chunks.collapse_chunks) {
    EXPECT_EQ(ch.generation, 1);
    EXPECT_FALSE(ch.source_cell);
    EXPECT_LE(ch.pieces.size(), 4u);
    pieces += ch.pieces.size();
  }
  EXPECT_LE(pieces, fracture::piece_count(kWall));
  const std::vector<WorldEvent> sounds = of_kind(w, 6);
  ASSERT_FALSE(sounds.empty());
  EXPECT_FLOAT_EQ(sounds.back().f32_at(16), 1.0f);
  EXPECT_FLOAT_EQ(sounds.back().f32_at(20), 1.0f);
  EXPECT_FLOAT_EQ(of_kind(w, 47).back().f32_at(16), std::min(0.0015f * m + 0.05f, 0.2f));
}

TEST(CollapseTick, ChunksRestReleaseAndAreCapped) {
  // Still for more than 0.6 s: settled into a fixed body with a footprint.
  World w = town();
  chunk(w, kWall, Vec3{0.0f});
  int settled = -1;
  for (int t = 0; t < 60 && settled < 0; ++t) {
    collapse::step_chunks(w);
    if (!w.chunks.collapse_chunks[0].body) settled = t;
  }
  EXPECT_GE(settled, 35);
  EXPECT_LE(settled, 37);
  EXPECT_EQ(w.physics.body(*w.chunks.collapse_chunks[0].rest_body).type, BodyType::Fixed);
  EXPECT_EQ(w.chunks.rubble_footprints.size(), 1u);

  // A hinged slab swinging on: let go after 3 s with a sound at its centre.
  World g = town();
  const std::size_t i = chunk(g, kWall, {0.0f, 0.0f, 3.0f});
  Joint j;
  j.body1 = g.physics.anchor_body;
  j.body2 = *g.chunks.collapse_chunks[i].body;
  const JointHandle joint = g.physics.insert_joint(j);
  g.chunks.collapse_chunks[i].hinge = collapse::Hinge{joint, 3.0f};
  for (int t = 0; t < 185; ++t) {
    g.events.clear();
    collapse::step_chunks(g);
    if (!g.chunks.collapse_chunks[0].hinge) break;
  }
  EXPECT_FALSE(g.chunks.collapse_chunks[0].hinge);
  EXPECT_EQ(g.physics.try_joint(joint), nullptr);
  const WorldEvent let_go = of_kind(g, 6).at(0);
  EXPECT_FLOAT_EQ(let_go.f32_at(16), 0.7f);
  EXPECT_FLOAT_EQ(let_go.f32_at(20), 0.8f);
  EXPECT_GE(g.chunks.size(), 2u);  // shattered on release

  // Beyond 360 chunks the oldest resting ones go; 360 stay.
  for (const std::size_t count : {360u, 362u}) {
    World c = town();
    c.chunks.collapse_chunks.resize(count);
    for (std::size_t k = 0; k < count; ++k) c.chunks.collapse_chunks[k].id = static_cast<std::uint32_t>(k);
    collapse::step_chunks(c);
    EXPECT_EQ(c.chunks.size(), 360u);
    EXPECT_EQ(c.chunks.collapse_chunks[0].id, count - 360u);
  }
}

TEST(CollapseTick, FootprintsBecomeMoundsLumpsAndObstacles) {
  World w = town();
  w.detail = 4;
  const std::size_t obstacles = w.terrain.city->obstacles.size();
  // A low footprint of 20 x 20 m (70 lumps) and the third burst into one cell (top 5.6).
  w.chunks.rubble_footprints = {{0.0f, 0.0f, 20.0f, 20.0f, 3.2f, 0}, {40.0f, 0.0f, 44.0f, 3.0f, 5.6f, 1}};
  collapse::step_rubble(w);
  EXPECT_TRUE(w.chunks.rubble_footprints.empty());
  EXPECT_NEAR(w.terrain.height(10.0f, 10.0f), 0.7f * 1.2f + 2.0f, 1e-4f);
  EXPECT_NEAR(w.terrain.height(42.0f, 1.5f), 3.32f, 1e-4f);
  ASSERT_EQ(w.heap.size(), 70u + 3u);  // floor(0.3 x 12) = 3
  for (const DrawInstance& d : w.heap) {
    EXPECT_EQ(d.extra[1], -100.0f);
    EXPECT_EQ(d.mesh.tag, 1);
    EXPECT_EQ(d.mesh.d0, 240u);
    EXPECT_TRUE(d.material == 19 || d.material == 21);
    EXPECT_NEAR(d.pos[1], w.terrain.height(d.pos[0], d.pos[2]) + 0.25f * d.scale[0], 1e-4f);
  }
  ASSERT_EQ(w.terrain.city->obstacles.size(), obstacles + 1);
  const Footprint& o = w.terrain.city->obstacles.back();
  EXPECT_FLOAT_EQ(o.x0, 40.6f);
  EXPECT_FLOAT_EQ(o.z1, 2.4f);
  EXPECT_FLOAT_EQ(w.terrain.city->boxes.back().max.y, 5.6f);

  // Near a moving chunk a footprint waits; the City gets one box per chunk.
  World p = town();
  const std::size_t i = chunk(p, kWall, Vec3{0.0f});
  p.chunks.rubble_footprints = {{104.0f, 104.0f, 106.0f, 106.0f, 3.2f, 0}};
  collapse::step_rubble(p);
  EXPECT_EQ(p.chunks.rubble_footprints.size(), 1u);
  ASSERT_EQ(p.terrain.city->occluders.size(), 1u);
  const CollapseChunk& c = p.chunks.collapse_chunks[i];
  EXPECT_EQ(p.terrain.city->occluders[0].half, c.half_extents);
  EXPECT_EQ(p.terrain.city->occluders[0].rotation, conjugate(c.rotation));

  // A full heap recycles its slots in a ring.
  World r = town();
  r.detail = 0;
  r.heap.assign(120, DrawInstance{});
  r.heap_cursor = 118;
  r.chunks.rubble_footprints = {{0.0f, 0.0f, 20.0f, 20.0f, 3.2f, 0}};  // 70 x 0.25 = 17 lumps
  collapse::step_rubble(r);
  EXPECT_EQ(r.heap.size(), 120u);
  EXPECT_EQ(r.heap_cursor, 15u);  // slots 118, 119, then 0 to 14
  EXPECT_EQ(r.heap[117].mesh.d0, 0u);
  EXPECT_EQ(r.heap[14].mesh.d0, 240u);
  EXPECT_EQ(r.heap[15].mesh.d0, 0u);
}

TEST(DestructionDraw, ChunkAndHangingPieces) {
  std::vector<DrawInstance> out;
  World valley = built(Map::Valley);
  collapse::spawn_chunk(valley, 0, {kWall}, std::nullopt, Vec3{0.0f}, Vec3{0.0f}, 0, std::nullopt);
  collapse::draw_instances(valley, out);
  EXPECT_TRUE(out.empty());

  World w = town();
  w.chunks.chunk_ids = 3;
  fracture::Piece a = kWall, b = kWall;
  a.piece = 0;
  b.piece = 1;
  const std::size_t i = *collapse::spawn_chunk(w, 0, {a, b}, std::nullopt, Vec3{0.0f}, Vec3{0.0f}, 0, std::nullopt);
  CollapseChunk& c = w.chunks.collapse_chunks[i];
  c.rotation = yaw_quat(0.5f);
  c.position += Vec3{1.0f, 2.0f, 3.0f};
  collapse::HangingPiece h;
  h.piece = kWall;
  h.building = 2;
  h.marks = {collapse::CrackMark{pitch_quat(0.2f), Vec3{1.0f, 2.0f, 3.0f}, 0.7f}};
  w.chunks.hanging_pieces.push_back(h);
  collapse::draw_instances(w, out);
  ASSERT_EQ(out.size(), 4u);
  const BuildingShape& s0 = w.terrain.city->shapes[0];
  for (std::size_t k = 0; k < 2; ++k) {
    const DrawInstance& d = out[k];
    const fracture::Piece& p = k == 0 ? a : b;
    EXPECT_EQ(d.id, 200000000 + 64 * 3 + static_cast<std::int32_t>(k));
    EXPECT_EQ(d.mesh.tag, 12);
    EXPECT_EQ(d.mesh.a, p.axis);
    EXPECT_EQ(d.mesh.b, p.kind);
    EXPECT_EQ(d.mesh.c, p.piece);
    EXPECT_EQ(d.material, 18);
    EXPECT_FLOAT_EQ(d.rot[3], c.rotation.w);
    const Vec3 at = c.position + rotate(c.rotation, (p.min + p.max) * 0.5f - c.centre);
    EXPECT_FLOAT_EQ(d.pos[0], at.x);
    EXPECT_FLOAT_EQ(d.pos[2], at.z);
    EXPECT_FLOAT_EQ(d.extra[0], s0.variation);
    EXPECT_FLOAT_EQ(d.extra[1], 13.6f);
    EXPECT_FLOAT_EQ(d.extra[2], 3.0f);
    EXPECT_FLOAT_EQ(d.extra[3], static_cast<float>(w.terrain.city->walls.first_panel[0]));
    EXPECT_FLOAT_EQ(d.place[3], 13.6f);
    EXPECT_FLOAT_EQ(d.place[1], p.min.y - s0.min.y);
  }
  const DrawInstance& hung = out[2];
  EXPECT_EQ(hung.id, 0);
  EXPECT_EQ(hung.rot[3], 1.0f);
  EXPECT_FLOAT_EQ(hung.pos[0], 103.4f);
  EXPECT_FLOAT_EQ(hung.extra[3], static_cast<float>(w.terrain.city->walls.first_panel[2]));
  const DrawInstance& mark = out[3];
  EXPECT_EQ(mark.mesh.tag, 10);
  EXPECT_EQ(mark.material, 19);
  EXPECT_EQ(mark.id, 0);
  EXPECT_FLOAT_EQ(mark.scale[2], 0.7f);
  EXPECT_FLOAT_EQ(mark.color[0], 0.09f);
  EXPECT_EQ(mark.extra[1], 0.0f);

  // Beyond 64 pieces a chunk's ids repeat.
  out.clear();
  std::vector<fracture::Piece> many(65, a);
  w.chunks.collapse_chunks = {c};
  w.chunks.collapse_chunks[0].pieces = many;
  w.chunks.hanging_pieces.clear();
  collapse::draw_instances(w, out);
  ASSERT_EQ(out.size(), 65u);
  EXPECT_EQ(out[64].id, out[0].id);
}

}  // namespace
}  // namespace kor
