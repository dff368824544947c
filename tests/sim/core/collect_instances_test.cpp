/*
 * Gathers the draw records of fixture worlds and checks which pieces appear, where they stand and
 * what ids they carry. The tests get a world from built(), move its camera or edit its state in
 * place, then call gather() again to see the effect. Records are told apart by id range, or by
 * mesh tag and material where the id is 0. The turbine and ice tests skip the full gather and call
 * the narrower emitters directly, so their lists hold nothing else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "sim/core/collect_instances.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// Fills a new vector on each call, so a test can change the world and gather again without records
// left over from the last call.
std::vector<DrawInstance> gather(const World& w) {
  std::vector<DrawInstance> out;
  world::collect_instances(w, out);
  return out;
}

// The cast turns std::count_if's signed result into std::size_t, so it compares cleanly with list
// sizes and unsigned literals.
std::size_t count_if(const std::vector<DrawInstance>& list, auto pred) {
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), pred));
}

// The range is half open: the base of one id block can serve as the end of the block before it,
// and kBirdBase itself counts as a bird.
bool in_range(const DrawInstance& d, std::int64_t lo, std::int64_t hi) { return d.id >= lo && d.id < hi; }

Vec3 pos_of(const DrawInstance& d) { return {d.pos[0], d.pos[1], d.pos[2]}; }

// Field by field, to the bit: the record's padding bytes carry nothing.
bool same(const DrawInstance& a, const DrawInstance& b) {
  // The first memcmp takes the fields ahead of mesh as one block. Being bitwise, it tells 0.0 from
  // -0.0 and accepts equal NaNs, unlike ==. A field added after mesh needs its own term here, as
  // material has.
  return std::memcmp(&a, &b, offsetof(DrawInstance, mesh)) == 0 && std::memcmp(&a.mesh, &b.mesh, sizeof a.mesh) == 0 &&
         a.material == b.material;
}

TEST(CollectInstances, EveryMapGathersItsOwnKinds) {
  const auto mech_parts = [](const DrawInstance& d) { return in_range(d, 1, draw_id::kBirdBase); };
  const auto birds = [](const DrawInstance& d) { return in_range(d, draw_id::kBirdBase, draw_id::kBirdBase + 100000); };
  const auto buildings = [](const DrawInstance& d) { return d.mesh.tag == 10 && d.material == 18 && d.id == 0; };
  const auto cars = [](const DrawInstance& d) { return in_range(d, draw_id::kCarBase, draw_id::kCarBase + 1000); };
  // There is no upper bound, so any id from this base upward counts. Desert derelicts are numbered
  // from the same base, and that map is not among the cases below.
  const auto turbines = [](const DrawInstance& d) { return d.id >= draw_id::kTurbineBase; };
  struct Case {
    Map map;
    bool buildings, cars, high_ids;
  };
  for (const Case c : {Case{Map::Valley, false, false, false}, Case{Map::City, true, true, false},
                       Case{Map::Wind, false, false, true}, Case{Map::Lake, false, false, false},
                       Case{Map::Volcano, false, false, false}}) {
    World w = built(c.map);
    // Cars are drawn near the camera only: look from the middle of the map.
    w.camera_pos = {0.0f, 40.0f, 0.0f};
    const std::vector<DrawInstance> list = gather(w);
    SCOPED_TRACE(std::string(map_key(c.map)));
    EXPECT_GT(count_if(list, mech_parts), 20u);
    EXPECT_GT(count_if(list, birds), 0u);
    // Comparing presence with a flag checks both directions: buildings must show up in the city
    // and must be absent from the other maps.
    EXPECT_EQ(count_if(list, buildings) > 0, c.buildings);
    EXPECT_EQ(count_if(list, cars) > 0, c.cars);
    EXPECT_EQ(count_if(list, turbines) > 0, c.high_ids);
    EXPECT_GE(list.size(), w.boulders.size());
    // Boulders lead the list unchanged and in their stored order, so emitting anything ahead of
    // them breaks this check.
    EXPECT_TRUE(std::equal(w.boulders.begin(), w.boulders.end(), list.begin(),
                           same));
  }
}

TEST(CollectInstances, IdsStayAcrossTicksAndEqualWorldsGatherEqualBytes) {
  for (const Map m : {Map::Valley, Map::City, Map::Wind}) {
    World a = built(m);
    // The copy is taken before any tick, so both worlds start equal and get the same 30 empty
    // inputs.
    World b = a;
    const std::vector<DrawInstance> before = gather(a);
    for (int i = 0; i < 30; ++i) {
      a.step(TickInput{}, 0.0f);
      b.step(TickInput{}, 0.0f);
    }
    const std::vector<DrawInstance> after = gather(a), twin = gather(b);
    // This must stop the test on a mismatch, because the three-iterator std::equal below reads as
    // many records from twin as after holds.
    ASSERT_EQ(after.size(), twin.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), twin.begin(), same)) << map_key(m);
    // A turbine's warning light blinks in and out by itself.
    const auto tracked = [](const DrawInstance& d) {
      // Id 0 is shared by pieces without an identity, so it cannot be tracked. Turbines take 16
      // ids each and the light is part 5: offset 21 is the light of the second turbine, since 21 %
      // 16 = 5.
      return d.id != 0 && !(d.id >= draw_id::kTurbineBase && (d.id - draw_id::kTurbineBase) % 16 == 5);
    };
    // A multiset keeps repeats, so an id drawn twice before and once after still shows up as gone.
    // It also iterates in sorted order, which set_difference requires.
    std::multiset<std::int32_t> ids0, ids1;
    for (const DrawInstance& d : before)
      if (tracked(d)) ids0.insert(d.id);
    for (const DrawInstance& d : after)
      if (tracked(d)) ids1.insert(d.id);
    std::vector<std::int32_t> gone, came;
    std::set_difference(ids0.begin(), ids0.end(), ids1.begin(), ids1.end(), std::back_inserter(gone));
    std::set_difference(ids1.begin(), ids1.end(), ids0.begin(), ids0.end(), std::back_inserter(came));
    EXPECT_TRUE(gone.empty()) << map_key(m) << " " << gone.size() << " first " << (gone.empty() ? 0 : gone[0]);
    EXPECT_TRUE(came.empty()) << map_key(m) << " " << came.size() << " first " << (came.empty() ? 0 : came[0]);
  }
}

TEST(CollectInstances, CarsAndDerelictsAreCulledByDistanceKeepingIds) {
  World w = built(Map::City);
  ASSERT_GE(w.cars.list.size(), 2u);
  const Car& first = w.cars.list[0];
  const auto car_ids = [](const std::vector<DrawInstance>& l) {
    std::vector<std::int32_t> ids;
    for (const DrawInstance& d : l)
      if (in_range(d, draw_id::kCarBase, draw_id::kCarBase + 1000)) ids.push_back(d.id);
    return ids;
  };
  w.camera_pos = first.pos + Vec3{170.0f, 0.0f, 0.0f};
  std::vector<std::int32_t> ids = car_ids(gather(w));
  // Records follow the order of the car list, so if car 0 is drawn its id comes first.
  EXPECT_EQ(ids.front(), draw_id::kCarBase);  // exactly 170 m away is drawn
  w.camera_pos = first.pos + Vec3{170.1f, 0.0f, 0.0f};
  ids = car_ids(gather(w));
  EXPECT_TRUE(ids.empty() || ids.front() != draw_id::kCarBase);
  // The skip renumbers nothing: every id still names the car at its index.
  for (const std::int32_t id : ids) {
    const Car& c = w.cars.list[static_cast<std::size_t>(id - draw_id::kCarBase)];
    // Just x and z enter the distance, so a car on higher or lower ground is judged by its
    // distance along the ground.
    EXPECT_LE(std::hypot(c.pos.x - w.camera_pos.x, c.pos.z - w.camera_pos.z), 170.0f);
  }

  World d = built(Map::Desert);
  ASSERT_FALSE(d.desert->props.empty());
  const DesertProp& p = d.desert->props[0];
  const auto derelict = [](const DrawInstance& r) { return in_range(r, draw_id::kTurbineBase, draw_id::kTurbineBase + 256); };
  // The camera rises straight above the derelict, so the 150 m limit is shown to count height: 0.1
  // m more and its pieces are gone.
  d.camera_pos = {p.x, p.y + 150.0f, p.z};
  EXPECT_GT(count_if(gather(d), derelict), 10u);
  d.camera_pos = {p.x, p.y + 150.1f, p.z};
  EXPECT_EQ(count_if(gather(d), derelict), 0u);
}

TEST(CollectInstances, ADerelictShowsItsSalvageOnlyWhenDugFreeAndNotTaken) {
  World d = built(Map::Desert);
  // p refers into d, so the edits below are seen by the next gather without a step.
  DesertProp& p = d.desert->props[0];
  d.camera_pos = {p.x, p.y, p.z};
  const std::int32_t box = draw_id::kTurbineBase + 250;
  // Asking for exactly one record also catches a box that is emitted twice.
  const auto has_box = [&] { return count_if(gather(d), [&](const DrawInstance& r) { return r.id == box; }) == 1; };
  // Returns the height of the first body piece. The range stops short of slot 250 so the box is
  // never taken for the body. If no piece is found the NAN makes the EXPECT_NEAR below fail, as no
  // comparison with NaN holds.
  const auto body_y = [&] {
    for (const DrawInstance& r : gather(d))
      if (in_range(r, draw_id::kTurbineBase, draw_id::kTurbineBase + 250)) return r.pos[1];
    return NAN;
  };
  p.progress = 0.0f;
  const float buried = body_y();
  EXPECT_FALSE(has_box());
  p.progress = 0.99f;
  EXPECT_FALSE(has_box());
  p.progress = 1.0f;
  EXPECT_NEAR(body_y() - buried, 1.1f, 1e-3f);  // the sand offset goes from -0.75 to +0.35
  EXPECT_TRUE(has_box());
  p.collected = 1;
  EXPECT_FALSE(has_box());
}

TEST(CollectInstances, TurbinePartsBlinkTipAndLieDown) {
  const World& w = built(Map::Wind);
  ASSERT_TRUE(w.farm && !w.farm->turbines.empty());
  // This is a copy, so zeroing its rotor and yaw gives blade 0 a known direction and leaves w as
  // it was for the fallen case.
  Turbine t = w.farm->turbines[0];
  t.rotor_angle = 0.0f;
  t.yaw = 0.0f;
  const auto indices = [](const std::vector<world::TurbinePart>& parts) {
    std::vector<std::uint32_t> out;
    for (const auto& p : parts) out.push_back(p.index);
    return out;
  };
  EXPECT_EQ(indices(world::turbine_instances(t, true, 10.2f)), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const std::vector<world::TurbinePart> dark = world::turbine_instances(t, true, 10.5f);
  EXPECT_EQ(indices(dark), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 6, 7, 8}));
  // With the light out, list positions and part indices part ways: dark[4] is still part 4, the
  // hub, but dark[5] is part 6, blade 0.
  const Vec3 hub = dark[4].pos;
  EXPECT_NEAR(dark[5].pos.x - hub.x, 0.0f, 1e-4f);
  EXPECT_NEAR(dark[5].pos.y - hub.y, 11.4f, 1e-4f);  // blade 0 points straight up

  World fallen = w;
  Turbine& f = fallen.farm->turbines[0];
  f.state.kind = TurbineState::Kind::Fallen;
  f.state.angle = kPi / 2.0f;
  f.state.dir_x = 0.0f;
  f.state.dir_z = 0.0f;  // no direction: tips about x
  // A standing turbine shows its light at this time, as checked above, so part 5 missing from the
  // ids below comes from the fall and not from the blink.
  fallen.time = 10.2;
  std::vector<DrawInstance> list;
  world::emit_turbines(fallen, list);
  std::vector<std::int32_t> ids;
  for (const DrawInstance& d : list)
    if (d.id < draw_id::kTurbineBase + 16) ids.push_back(d.id - draw_id::kTurbineBase);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_NEAR(list[0].pos[1] - (f.y + 1.575f), 0.0f, 1e-3f);  // the tower's centre lies at base + drop
  EXPECT_NEAR(list[0].pos[2] - f.z, 23.0f, 1e-3f);            // tipped about +x, its top falls to +z
  EXPECT_NEAR(list[3].color[0], 0.78f * 0.35f, 1e-6f);       // the nacelle is shaded down
  // Positions 5 to 7 hold parts 6 to 8, as the light is missing. Each rests 0.45 above the terrain
  // under its own x and z, not under the turbine's base.
  for (std::size_t k = 5; k < 8; ++k) EXPECT_NEAR(list[k].pos[1], fallen.terrain.height(list[k].pos[0], list[k].pos[2]) + 0.45f, 1e-4f);
}

TEST(CollectInstances, ShellsWiresAndDomes) {
  World w = built(Map::Valley);
  Lob shell;
  shell.id = 77;
  shell.pos = {3.0f, 20.0f, 4.0f};
  w.lobs.push_back(shell);  // zero velocity: drawn upright
  ASSERT_GE(w.mechs.size(), 2u);
  Mech& bot = w.mechs[1];
  TetherWire wire;
  wire.id = 5;
  wire.bot = bot.id;
  wire.length = 1000.0f;  // slack
  w.tether_wires.push_back(wire);
  air::add_blast_source(w.air, 10.0f, 10.0f, 1.0f);
  const std::vector<DrawInstance> list = gather(w);

  const auto find = [&](std::int32_t id) {
    return std::find_if(list.begin(), list.end(), [id](const DrawInstance& d) { return d.id == id; });
  };
  const auto lob = find(77);
  ASSERT_NE(lob, list.end());
  // For a unit quaternion w = 1 means no rotation at all.
  EXPECT_EQ(lob->rot[3], 1.0f);
  EXPECT_EQ(lob->extra[1], 20.0f);

  const std::optional<tether::WireEnds> e = tether::wire_ends(w, wire);
  ASSERT_TRUE(e);
  const float span = length(e->player - e->bot);
  // The sag shrinks with the square of the remaining slack. At stretch 0 a 10 m span sags 0.05 +
  // 0.072 * 10 = 0.77 m; at stretch 1 just 0.05 m is left.
  const float sag = 0.05f + 0.9f * 0.08f * (1.0f - e->stretch) * (1.0f - e->stretch) * span;
  const auto mid = find(draw_id::tether(5, 2));  // the middle segment holds the wire's lowest point
  ASSERT_NE(mid, list.end());
  const Vec3 straight = (e->bot + e->player) / 2.0f;
  // Segment 2 of five runs from t = 0.4 to 0.6. A parabola 4t(1 - t) is 0.96 at both ends, so the
  // middle of that chord hangs at 0.96 of the full sag, which is the 1 - 0.04 here.
  EXPECT_NEAR(straight.y - mid->pos[1], sag * (1.0f - 0.04f), 1e-3f);  // P(0.5) less the flat chord of the segment
  const auto clamp = find(draw_id::tether(5, 5));
  ASSERT_NE(clamp, list.end());
  EXPECT_EQ(pos_of(*clamp), e->player);

  w.mechs[1].alive = false;
  // The wire is still in tether_wires, but with its bot dead it draws nothing. Negative ids are
  // left out because their high bits are set and could match the tether bit by chance.
  EXPECT_EQ(count_if(gather(w), [](const DrawInstance& d) { return (d.id & draw_id::kTetherBit) != 0 && d.id > 0; }), 0u);

  const auto domes = [](const std::vector<DrawInstance>& l) {
    return count_if(l, [](const DrawInstance& d) { return d.material == 17 && d.mesh.tag == 3; });
  };
  const float start = w.air.recent_blasts()[0][2];
  // The time is set directly, without a step, so the blast's age is the one thing that changes
  // between the two gathers.
  w.time = start + 0.1;
  EXPECT_EQ(domes(gather(w)), 1u);
  w.time = start + 0.3;
  EXPECT_EQ(domes(gather(w)), 0u);
}

TEST(CollectInstances, AHoledFacadeShowsTheRoomsBehindIt) {
  World w = built(Map::City);
  City& c = *w.terrain.city;
  ASSERT_TRUE(c.wall_instances.empty());
  const BuildingShape s = c.shapes[0];
  // A point on the building's -x face, 3.6 m up and halfway along z, which is why the pieces below
  // must face -x.
  const Vec3 p{s.min.x, 2.0f + 1.6f, (s.min.z + s.max.z) * 0.5f};
  const CityBlastResult hit = city::blast(c, p, 3.0f, 2.6f, 7, true);
  ASSERT_TRUE(hit.hit);
  ASSERT_FALSE(c.walls.opened_panels.empty());
  w.step(TickInput{}, 0.0f);  // city::update rebuilds the damage list in its slot
  const auto rooms = [](const DrawInstance& d) { return d.material == 20 && d.mesh.tag == 10; };
  // Read through w.terrain.city rather than c, so the check looks at the city the world holds
  // after the step.
  const std::size_t pieces = count_if(w.terrain.city->wall_instances, rooms);
  EXPECT_GE(pieces, 4u);  // at least a floor, a back wall and two side walls
  EXPECT_EQ(count_if(gather(w), rooms), pieces);
  for (const DrawInstance& d : w.terrain.city->wall_instances) {
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.extra[0], -1.0f);  // the face's normal is -x
    EXPECT_GT(d.pos[0], s.min.x);  // behind the facade, inside the building
  }
}

TEST(CollectInstances, IcePiecesBobUnlessFrozen) {
  Ice ice;
  IcePiece q;
  q.id = 3;
  q.position = {1.0f, 0.5f, 2.0f};
  q.length = 2.0f;
  q.height = 0.4f;
  q.width = 1.5f;
  ice.pieces = {q};
  // Two copies of one piece that differ in the frozen flag alone, so any difference between the
  // records comes from it.
  ice.pieces.push_back(q);
  ice.pieces.back().frozen = 1;
  std::vector<DrawInstance> out;
  ice::piece_instances(ice, 0.0f, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].id, draw_id::ice_piece(3));
  EXPECT_EQ(out[0].pos[1], 0.5f);  // at t = 0, spin 0: no lift
  // Tilted about x by 0 and about z by 0.03 rad.
  EXPECT_NEAR(out[0].rot[0], 0.0f, 1e-7f);
  // A quaternion holds the sine of half the angle, hence 0.015 for a tilt of 0.03 rad.
  EXPECT_NEAR(out[0].rot[2], std::sin(0.015f), 1e-6f);
  EXPECT_EQ(out[1].rot[3], 1.0f);
  EXPECT_EQ(out[0].scale[2], 1.5f);
  EXPECT_EQ(out[0].material, 24);
}

}  // namespace
}  // namespace kor
