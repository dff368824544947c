/*
 * Checks the port map from its generated layout up to a running world: block and shade queries,
 * toppling stacks, crane drops, lamps, sight and draw instances. The layout tests read one shared
 * const layout, while the world tests mostly take their own World from built(Map::Port), change
 * its state directly, and then step it or call a single port function. One event often shows in
 * several places, so a broken stack or dropped load is looked for in the port's lists, the City's
 * boxes and the physics world. Several sight tests first darken the lamps or park the bots, so
 * that one cause at a time decides the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/combat/weapons.h"
#include "sim/common/math.h"
#include "sim/common/rng.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"
#include "sim/maps/port_live.h"
#include "sim/city/blast_structures.h"

namespace kor {
namespace {

// The layout is generated on the first call and kept for the whole run. It is const, so no test
// can alter what another reads.
const PortLayout& layout() {
  static const PortLayout l = port::generate();
  return l;
}

// Steps with empty input. Sixty ticks make a second, so 60 * 14 ticks are the 14 s the topple test
// waits.
void step(World& w, int ticks) {
  for (int t = 0; t < ticks; ++t) w.step(TickInput{}, 0.0f);
}

// The first yard stack of at least `levels` levels whose neighbours along z leave it open on its +z side.
std::size_t tall_yard_stack(const Port& p, std::uint8_t levels) {
  // The scan goes in stack order and takes the first match, so the pick is the same on each run of
  // the same layout. The length test leaves out stacks of 12 m or less, and a higher `levels` may
  // give a different stack.
  for (std::size_t i = 0; i < p.stacks.size(); ++i) {
    const Stack& s = p.stacks[i];
    if (s.block && !s.fixed && s.levels >= levels && s.length > 12.0f) return i;
  }
  // ADD_FAILURE marks the test as failed but does not end it, so the caller goes on with stack 0.
  ADD_FAILURE() << "no stack of " << int(levels) << " levels";
  return 0;
}

// Pins the generated layout by its counts, the order of its lists and the links between them.
// Other tests here rely on that order when they name a crane or a lamp by index.
TEST(PortLayout, CountsOrderAndSeeding) {
  const Port& p = layout().port;
  const City& c = layout().city;
  // Compares the generator's whole state right after seeding, before any number is drawn.
  EXPECT_EQ(Pcg32::from_seed(2424798737u), (Pcg32{0xd397606447aa3d8cULL, 0x1210efc23ULL}));
  ASSERT_EQ(p.cranes.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(p.cranes[i].kind, i < 6 ? 0 : 1) << i;
  EXPECT_NEAR(p.cranes[0].cable, -0.19f, 1e-4f);
  EXPECT_NEAR(p.cranes[6].cable, 22.21f, 1e-4f);
  EXPECT_EQ(p.lamps.size(), 39u);
  // Fixed stacks come in two sorts told apart by box_index: a negative one means the stack has no
  // box in the City, and 0 or more is the index of its box.
  const auto fixed_without_box = std::count_if(p.stacks.begin(), p.stacks.end(),
                                               [](const Stack& s) { return s.fixed && s.box_index < 0; });
  const auto west = std::count_if(p.stacks.begin(), p.stacks.end(), [](const Stack& s) { return s.fixed && s.box_index >= 0; });
  EXPECT_EQ(fixed_without_box, 21 * 15);
  EXPECT_EQ(west, 450);
  // box_owners runs parallel to the City's shapes, so one index serves both. The boxes are one
  // more than the shapes.
  EXPECT_EQ(p.box_owners.size(), c.shapes.size());
  EXPECT_EQ(c.boxes.size(), c.shapes.size() + 1);
  for (const Stack& s : p.stacks)
    if (s.box_index >= 0) {
      // Follows the link both ways, from stack to box to owner and back. The addresses are
      // compared, so another stack with equal fields would not pass, and at() throws on a box
      // index beyond the owners.
      const BoxOwner& o = p.box_owners.at(static_cast<std::size_t>(s.box_index));
      ASSERT_EQ(o.kind, OwnerKind::Stack);
      EXPECT_EQ(&p.stacks[o.index], &s);
    }
  for (const auto& [b, top] : {std::pair{48, 13.0f}, {54, 13.0f}, {58, 14.0f}, {64, 14.0f}, {19, 15.5f}, {25, 15.5f}})
    EXPECT_EQ(p.block_tops[b], top) << b;
  // Pads: the yard's, 16 apron pads, 72 lane pads, 6 gantry hooks, 2 plaza centres.
  const std::size_t n = c.pads.size();
  // The pads after the yard's number 16 + 72 + 6 + 2 = 96. This has to hold before the subtraction
  // below, since n is unsigned and would wrap around.
  ASSERT_GT(n, 96u);
  const std::size_t apron = n - 96;
  EXPECT_EQ(c.pads[apron], glm::vec2(-195.0f, -131.0f));
  EXPECT_EQ(c.pads[apron + 16], glm::vec2(-165.0f, -108.0f));
  // Six hooks and two plaza centres close the list, so n - 8 is the first crane's hook and n - 1
  // the last plaza centre.
  EXPECT_EQ(c.pads[n - 8], glm::vec2(p.cranes[0].hook.x, p.cranes[0].hook.z));
  EXPECT_EQ(c.pads[n - 1].x, 33.0f);
  const std::size_t bollards = std::count_if(p.props.begin(), p.props.end(),
                                             [](const DrawInstance& d) { return d.mesh.tag == std::uint8_t(MeshTag::Frustum); });
  EXPECT_EQ(bollards, 31u);
}

TEST(PortQueries, BlocksShadeAndCrushedBoxes) {
  struct Case {
    float x, z;
    std::optional<std::uint64_t> block;
  };
  // Blocks lie in cells of 66 m by 27 m starting at (-198, -108), numbered along x first with six
  // to a row. One cell on in both directions from block 0 is therefore 1 * 6 + 1 = 7.
  const Case cases[] = {
      {-198.0f, -100.0f, std::nullopt},  // the outer edge
      {-195.0f, -100.0f, std::nullopt},  // on a lane
      {-190.0f, -100.0f, 0},
      {-190.0f + 66.0f, -100.0f + 27.0f, 7},
      {198.0f, -100.0f, std::nullopt},
      {-190.0f, 189.0f, std::nullopt},
      {-198.0f + 59.0f, -100.0f, std::nullopt},  // the block's border is outside
  };
  for (const Case& c : cases) EXPECT_EQ(port::block_at(c.x, c.z), c.block) << c.x << " " << c.z;

  // Only block 0 has any height here, so in the first two shade checks its 10 m top alone decides
  // the result.
  std::array<float, port::kBlocks> tops{};
  tops[0] = 10.0f;
  const Vec3 lamp{-190.0f, 0.0f, -100.0f};
  // Both ends are the same point inside block 0: 0.6 m above the top it is fully lit, 0.6 m below
  // it fully shaded. The last line runs at z = -140, before the first row at -108, so it meets no
  // block even at height 0.
  EXPECT_EQ(port::shade(tops, {-190.0f, 10.6f, -100.0f}, {-190.0f, 10.6f, -100.0f}), 1.0f);
  EXPECT_EQ(port::shade(tops, {-190.0f, 9.4f, -100.0f}, {-190.0f, 9.4f, -100.0f}), 0.0f);
  EXPECT_EQ(port::shade(tops, {0.0f, 0.0f, -140.0f}, {10.0f, 0.0f, -140.0f}), 1.0f);
  (void)lamp;

  // Crushing lowers the top and leaves the underside where it was. At full crush the half height
  // is 0.55 of 1.285 and the centre sinks by 0.45 of it, so the bottom stays at 3.285 - 1.285 =
  // 2.0.
  PortObject o;
  o.half = {6.0f, 1.285f, 1.19f};
  o.pos = {0.0f, 3.285f, 0.0f};
  o.crush = 1.0f;
  const port::Box3 b = port::object_box(o);
  EXPECT_FLOAT_EQ(b.half.y, 0.55f * 1.285f);
  EXPECT_FLOAT_EQ(b.centre.y, 3.285f - 0.45f * 1.285f);
  EXPECT_FLOAT_EQ(port::object_bounds(o).first.y, 2.0f);
}

TEST(PortQueries, YardLinesAndSettledObjects) {
  // Both ends of the range are included, so 0 to 6 gives seven edges, and a range whose end comes
  // before its start gives none.
  EXPECT_EQ(port::column_edges(0, 6), (std::vector<float>{-198, -132, -66, 0, 66, 132, 198}));
  EXPECT_EQ(port::row_edges(0, 2), (std::vector<float>{-108, -81, -54}));
  EXPECT_TRUE(port::column_edges(4, 3).empty());
  EXPECT_TRUE(port::row_edges(1, 0).empty());

  // At rest; 1.2 m off its place; 1.3 m off; tipped 20 degrees (up still at 0.94); upright
  // within 18 degrees (0.951).
  std::vector<PortObject> objects(5);
  // All five start exactly at their rest place, so each change below is the only reason for its
  // object's result.
  for (PortObject& o : objects) o.pos = o.rest_pos = Vec3{10.0f, 2.0f, -4.0f};
  objects[1].pos.y += 1.2f;
  objects[2].pos.x += 1.3f;
  objects[3].rotation = pitch_quat(0.349f);
  objects[4].rotation = roll_quat(0.314f);
  const std::vector<std::uint64_t> ids{0, 1, 2, 3, 4};
  using Entry = std::pair<bool, std::size_t>;
  // The range is half open over positions in the id list, and each entry pairs the settled flag
  // with the object's id. Five ids asked for as 0 to 7 still give seven entries, the two beyond
  // the list being {false, 0}.
  EXPECT_EQ(port::settled_objects(ids, 0, 7, objects),
            (std::vector<Entry>{{true, 0}, {true, 1}, {false, 2}, {false, 3}, {true, 4}, {false, 0}, {false, 0}}));
  EXPECT_EQ(port::settled_objects(ids, 2, 3, objects), (std::vector<Entry>{{false, 2}}));
  EXPECT_TRUE(port::settled_objects(ids, 3, 3, objects).empty());
  // Entries follow the order of the id list, not the order of the objects.
  EXPECT_EQ(port::settled_objects(std::vector<std::uint64_t>{4, 0}, 0, 2, objects),
            (std::vector<Entry>{{true, 4}, {true, 0}}));
  // An id beyond the objects ends the process with this message, so it needs a death test.
  EXPECT_DEATH(port::settled_objects(std::vector<std::uint64_t>{9}, 0, 1, objects), "port: object 9 of 5");
}

TEST(PortWorld, BuildsOnItsMapOnly) {
  const World& w = built(Map::Port);
  ASSERT_TRUE(w.port);
  EXPECT_EQ(w.port->stacks.size(), layout().port.stacks.size());
  // Standing stacks and held crane loads are not in the object list. They enter it when they
  // topple or drop, which is why later tests can index it from 0.
  EXPECT_TRUE(w.port->objects.empty());
  EXPECT_EQ(w.terrain.height(0.0f, 0.0f), 2.0f);
  EXPECT_EQ(w.terrain.height(0.0f, -200.0f), -7.0f);
  EXPECT_FALSE(built(Map::City).port);
}

TEST(PortWorld, BlastToppleStackAndTheContainersComeToRest) {
  World w = built(Map::Port);
  const std::size_t s = tall_yard_stack(*w.port, 4);
  // A copy, taken before the blast changes the stack, so the level count and box index checked
  // later are those of the standing stack.
  const Stack st = w.port->stacks[s];
  // (x, z) is the stack's low corner, so this point is halfway along its length and 0.6 m outside
  // its -z face.
  const Vec3 side{st.x + st.length / 2.0f, 4.0f, st.z - 0.6f};
  weapons::explode(w, side, 2.0f, {});
  EXPECT_FALSE(w.port->stacks[s].standing);
  // The blast may count the stack as toppled or as broken; either will do.
  EXPECT_GE(w.port->topples + w.port->stacks_broken, 1u);
  const std::vector<std::uint64_t> ids = w.port->stacks[s].object_ids;
  // A fallen stack becomes one object per level.
  ASSERT_EQ(ids.size(), st.levels);
  EXPECT_GT(port::loose_objects(*w.port), 0u);
  EXPECT_LE(port::loose_objects(*w.port), port::kMaxLoose);
  step(w, 60 * 14);
  EXPECT_EQ(port::loose_objects(*w.port), 0u) << "all settled after 14 s";
  for (const std::uint64_t i : ids) {
    const PortObject& o = w.port->objects[i];
    EXPECT_TRUE(o.was_loose);
    // The ground is at 2 m, so the lowest point may sink in by up to 0.5 m. The upper limit of six
    // tiers catches a container left hanging in the air or thrown upwards.
    EXPECT_GT(port::object_bounds(o).first.y, 1.5f) << "rests on the ground, not in it";
    EXPECT_LT(port::object_bounds(o).first.y, 2.0f + 6.0f * port::kTier);
  }
  // The broken stack's box left the City and the physics world.
  const City& c = *w.terrain.city;
  // The same box index names the stack in both places: as `building` on the City's boxes and as
  // the slot in the physics world's collider lists.
  EXPECT_TRUE(std::none_of(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) { return b.building == st.box_index; }));
  EXPECT_TRUE(w.physics.building_colliders[static_cast<std::size_t>(st.box_index)].empty());
}

TEST(PortWorld, ToppleAcrossGivesTheTopLevelItsTipVelocity) {
  World w = built(Map::Port);
  const std::size_t s = tall_yard_stack(*w.port, 4);
  const Stack st = w.port->stacks[s];
  for (const float dz : {1.0f, -1.0f}) {
    // Each direction gets a fresh copy, so the second topple starts from a standing stack and the
    // topple count is 1 both times.
    World t = w;
    port::topple_stack(t, s, {0.0f, 0.0f, dz}, 1.0f, false, 0);
    // The ids run from the bottom level up, so the last one is the top container.
    const std::size_t top = static_cast<std::size_t>(t.port->stacks[s].object_ids.at(st.levels - 1));
    const Body& b = t.physics.body(t.port->objects[top].body);
    // Height of the top container's centre above the ground, 3.5 tiers for four levels. The stack
    // turns at 0.7 rad/s about its lower edge on the side it falls to: the centre is half a width
    // from that edge, giving 0.7 * width / 2 = 0.35 * width upwards in both directions, and 0.7 *
    // H sideways.
    const float H = (static_cast<float>(st.levels - 1) + 0.5f) * port::kTier;
    EXPECT_NEAR(b.linvel.y, 0.35f * st.width, 1e-4f);
    EXPECT_NEAR(b.linvel.z, dz * 0.7f * H, 1e-4f);
    EXPECT_NEAR(b.angvel.x, dz * 0.7f, 1e-5f);
    EXPECT_EQ(t.port->topples, 1u);
  }
}

// A hanging container sits (cable + 1.295) m from its pivot along the swing, tilted with it:
// its own down axis points along the swing for a swing about either axis alone.
TEST(PortQueries, HangingPoseFollowsTheSwing) {
  // With a 5 m cable the container's centre is 5 + 1.295 = 6.295 m from this pivot, the figure
  // used throughout the cases.
  const Vec3 pivot{10.0f, 30.0f, -4.0f};
  struct Case {
    const char* name;
    float a, b, cable;
    Vec3 centre;
  };
  const float sa = std::sin(0.4f), ca = std::cos(0.4f), sb = std::sin(0.25f), cb = std::cos(0.25f);
  const Case cases[] = {
      {"at rest", 0.0f, 0.0f, 5.0f, {10.0f, 30.0f - 6.295f, -4.0f}},
      {"about z", 0.4f, 0.0f, 5.0f, {10.0f + sa * 6.295f, 30.0f - ca * 6.295f, -4.0f}},
      {"about x", 0.0f, 0.25f, 5.0f, {10.0f, 30.0f - cb * 6.295f, -4.0f + sb * 6.295f}},
      {"both", 0.4f, 0.25f, 5.0f, {10.0f + sa * 6.295f, 30.0f - ca * cb * 6.295f, -4.0f + sb * 6.295f}},
      {"no cable: the container's half height", 0.0f, 0.0f, 0.0f, {10.0f, 30.0f - 1.295f, -4.0f}},
  };
  for (const Case& c : cases) {
    const port::HangingPose pose = port::hanging_pose(pivot, c.a, c.b, c.cable);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pose.centre[k], c.centre[k], 1e-5f) << c.name << " " << k;
    EXPECT_NEAR(glm::length(pose.rotation), 1.0f, 1e-6f) << c.name;
    // With both swings at once the centre is not exactly cable + 1.295 away: for 0.4 and 0.25 the
    // direction (sa, -ca * cb, sb) has a length of about 1.005. The match with the container's
    // down axis is therefore asked only when one swing is zero.
    if (c.a == 0.0f || c.b == 0.0f) {
      const Vec3 down = pose.rotation * Vec3{0.0f, -1.0f, 0.0f};
      const Vec3 along = (pose.centre - pivot) / (c.cable + 1.295f);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(down[k], along[k], 1e-5f) << c.name << " " << k;
    }
  }
  // A crane's load is the pose of its hook, swing and cable.
  Crane crane;
  crane.hook = pivot;
  // The first part of the swing is the angle about z, the second the one about x.
  crane.swing = {0.4f, 0.25f};
  crane.cable = 5.0f;
  EXPECT_EQ(port::load_pose(crane).centre, port::hanging_pose(pivot, 0.4f, 0.25f, 5.0f).centre);
}

TEST(PortWorld, CraneDropsItsLoadAfterItsFall) {
  World w = built(Map::Port);
  const std::size_t c = 0;
  // Setting the health to zero is enough to start the fall; the following steps carry it out.
  w.port->cranes[c].health = 0.0f;
  // 108 ticks are 1.8 s. The load has to be held through all of them and let go on the next, which
  // pins the length of the fall to the tick.
  step(w, 108);
  EXPECT_TRUE(w.port->cranes[c].holding) << "still falling on tick 108";
  step(w, 1);
  ASSERT_FALSE(w.port->cranes[c].holding);
  EXPECT_EQ(w.port->crane_drops, 1u);
  // The port had no objects before, so the dropped load is object 0.
  ASSERT_EQ(w.port->objects.size(), 1u);
  const PortObject& load = w.port->objects[0];
  EXPECT_TRUE(load.loose);
  EXPECT_EQ(load.mass_scale, 2.6f);
  const City& city = *w.terrain.city;
  EXPECT_TRUE(std::none_of(city.boxes.begin(), city.boxes.end(),
                           [&](const CityBox& b) { return b.building == w.port->cranes[c].load_box; }));
  step(w, 60 * 4);
  EXPECT_LT(w.port->objects[0].pos.y, 6.0f) << "the load fell to the yard";

  // A recorded crane drop acts within the tick.
  World r = built(Map::Port);
  TickInput in;
  in.event.kind = tick_event::kCraneDrop;
  // The event names its crane by place rather than by index. This one is of the second kind, and
  // its load goes in the same tick, without the fall the first crane went through.
  in.event.args = {r.port->cranes[7].x, r.port->cranes[7].z, 0.0f, 0.0f};
  replay::apply_and_step(in, r);
  EXPECT_FALSE(r.port->cranes[7].holding);
  EXPECT_EQ(r.port->crane_drops, 1u);
}

TEST(PortWorld, LampKnockedDownFlickersOut) {
  World w = built(Map::Port);
  const std::size_t lamp = 0;
  const Vec3 at = w.port->lamps[lamp].pos;
  // The search starts from the lamp's own place, so that lamp is the nearest.
  const auto [found, index] = port::knock_down_nearest_lamp(w, at.x, at.z);
  ASSERT_TRUE(found);
  EXPECT_EQ(index, lamp);
  // The lamp counts as off at once, but its level fades over the 0.6 s of flicker. That is 36
  // ticks, after which the level must be exactly zero.
  EXPECT_FALSE(w.port->lamps[lamp].on);
  EXPECT_EQ(w.port->lamps[lamp].flicker, 0.6f);
  step(w, 36);
  EXPECT_EQ(w.port->lamps[lamp].level, 0.0f);
  EXPECT_LT(w.port->lamps[lamp].afterglow, 1.0f);
  EXPECT_TRUE(w.port->lamps[1].on);
  // A blast at a lamp head puts it out; a floodlight never goes out.
  World b = built(Map::Port);
  port::blast_structures(b, b.port->lamps[2].pos + Vec3{0.0f, 0.8f, 0.0f}, {0.0f, 1.0f, 0.0f}, 6.0f);
  EXPECT_FALSE(b.port->lamps[2].on);
  port::damage_lamp(b, 36, 1000.0f);
  EXPECT_TRUE(b.port->lamps[36].on);
}

TEST(PortSight, StacksHideBotsInTheDark) {
  World w = built(Map::Port);
  // Keeps only the first mech, the player, so the bots spawned below have indices from 1 and match
  // cases[i - 1].
  w.mechs.resize(1);
  Mech& player = w.player();
  // Put every lamp out so that only signature and distance count.
  for (Lamp& l : w.port->lamps) {
    l.on = false;
    l.level = 0.0f;
  }
  const std::size_t s = tall_yard_stack(*w.port, 5);
  const Stack st = w.port->stacks[s];
  const float cx = st.x + st.length / 2.0f;
  // 20 m out from the stack's -z face, level with its middle, so the stack lies straight between
  // the player and the first bot.
  player.pos = {cx, 2.0f, st.z - 20.0f};
  struct Case {
    BotKind kind;
    Vec3 at;
    bool revealed;
  };
  const Case cases[] = {
      {BotKind::Standard, {cx, 2.0f, st.z + st.width + 10.0f}, false},  // behind the stack, 32 m away
      {BotKind::Standard, {cx + 8.0f, 2.0f, st.z - 10.0f}, true},       // in the open within 16 m
      {BotKind::Spotter, {cx, 2.0f, st.z + 120.0f}, true},              // spotters always show
  };
  for (const Case& c : cases) w.spawn_mech(c.kind, c.at.x, c.at.z, 0.0f, false, 1.0f, 200.0f);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    // Spawning takes only x and z, so the full position is set here. Heat and speed are zeroed to
    // keep them from adding to a bot's signature.
    w.mechs[i].pos = cases[i - 1].at;
    w.mechs[i].heat = 0.0f;
    w.mechs[i].vel = Vec3{0.0f};
  }
  player.heat = 0.0f;
  // Called directly rather than through a step, so no bot moves between being placed and being
  // judged.
  port::update_sight(w);
  for (std::size_t i = 1; i < w.mechs.size(); ++i)
    EXPECT_EQ(port::is_revealed(*w.port, static_cast<std::uint32_t>(w.mechs[i].id)), cases[i - 1].revealed) << i;
  // The hidden bot at 32 m shows as a blip; once out of sight a revealed bot leaves a last-seen record.
  EXPECT_TRUE(std::any_of(w.port->blips.begin(), w.port->blips.end(),
                          [&](const PortBlip& b) { return b.id == static_cast<std::uint32_t>(w.mechs[1].id); }));
  const Vec3 gone{cx, 2.0f, st.z + st.width + 60.0f};
  w.mechs[2].pos = gone;
  port::update_sight(w);
  const auto seen = port::last_seen_in(*w.port, static_cast<std::uint32_t>(w.mechs[2].id), static_cast<float>(w.time));
  ASSERT_TRUE(seen);
  // The record holds the place the bot had in the update that lost it, not the last place where it
  // was revealed.
  EXPECT_EQ(seen->first, gone);
  EXPECT_FALSE(port::is_revealed(*w.port, static_cast<std::uint32_t>(w.mechs[2].id)));
}

// Where a hidden bot was last seen, asked by id: known only while the bot is out of sight, and
// never off the port.
TEST(PortSight, LastSeenOnlyWhileHidden) {
  World w = built(Map::Port);
  w.mechs.resize(1);
  for (Lamp& l : w.port->lamps) {
    l.on = false;
    l.level = 0.0f;
  }
  Mech& player = w.player();
  player.heat = 0.0f;
  const Vec3 near = player.pos + Vec3{8.0f, 0.0f, 0.0f};
  w.spawn_mech(BotKind::Standard, near.x, near.z, 0.0f, false, 1.0f, 200.0f);
  w.mechs[1].heat = 0.0f;
  w.mechs[1].vel = Vec3{0.0f};
  // Sets the last shot far in the past, as the bot's heat and speed are set to zero, so that only
  // its nearness reveals it.
  w.mechs[1].since_shot = 100.0f;
  const std::int32_t id = w.mechs[1].id;
  port::update_sight(w);
  EXPECT_FALSE(port::last_seen(w, id)) << "seen";
  const Vec3 gone = w.player().pos + Vec3{0.0f, 0.0f, 95.0f};
  w.mechs[1].pos = gone;
  port::update_sight(w);
  // Only the clock moves, without a step, so the record's age is exactly these 2 s.
  w.time += 2.0;
  const auto seen = port::last_seen(w, id);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->first, gone);
  EXPECT_NEAR(seen->second, 2.0f, 1e-4f);
  EXPECT_FALSE(port::last_seen(w, w.player().id));
  EXPECT_FALSE(port::last_seen(built(Map::Valley), id)) << "no sight record off the port";
}

// The light on a mech, lamp by lamp, every lamp's distance worked out.
float light_lamp_by_lamp(const Port& p, Vec3 B) {
  // The result is the strongest single lamp after shading, not a sum over the lamps.
  float light = 0.0f;
  for (const Lamp& l : p.lamps) {
    const float d = math::hypot(l.pos.x - B.x, l.pos.z - B.z);
    // Both tests are written as negations so that a NaN level or distance fails the comparison and
    // the lamp is passed over.
    if (!(l.level > 0.05f) || !(d <= 32.0f)) continue;
    // Full strength up to 9.6 m, then a smooth fall to zero at 32 m. At 20.8 m, s is 11.2 / 22.4 =
    // 0.5 and the lamp gives half its level.
    const float s = std::clamp((d - 9.6f) / 22.4f, 0.0f, 1.0f);
    float v = l.level * (1.0f - s * s * (3.0f - 2.0f * s));
    // The shade is worked out only for a lamp that would beat the best so far. The second
    // comparison is needed because shading may bring it below that again.
    if (v > light) {
      v *= port::shade(p.block_tops, B, l.pos);
      if (v > light) light = v;
    }
  }
  return light;
}

// The sight update passes over dim lamps and lamps far off along one side without their distance,
// four at a time: the light it gives each mech is the lamp-by-lamp one to the bit, for one lamp
// just inside or outside 32 m along either side or the diagonal, at the least level that counts,
// and for the whole lit yard with bots strewn over it.
TEST(PortSight, LampLightAsLampByLamp) {
  World w = built(Map::Port);
  // Kept so that the real lamps can be put back after the single-lamp cases have darkened and
  // moved them.
  const std::vector<Lamp> yard = w.port->lamps;
  const auto check = [&](const char* name) {
    port::update_sight(w);
    for (const PortSighting& s : w.port->sightings) {
      // Each sighting is matched to its mech by id, so the order of the sightings does not matter.
      const auto m = std::find_if(w.mechs.begin(), w.mechs.end(),
                                  [&](const Mech& x) { return static_cast<std::uint32_t>(x.id) == s.id; });
      ASSERT_NE(m, w.mechs.end());
      // Compares the bits, so even a difference in the last place of rounding fails.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(s.light),
                std::bit_cast<std::uint32_t>(light_lamp_by_lamp(*w.port, m->body_point())))
          << name << " mech " << s.id;
    }
  };
  const Vec3 B = w.player().body_point();
  // The floats next to 32 on either side, so the cut-off is tried as closely as the type allows.
  const float inside = std::nextafter(32.0f, 0.0f), outside = std::nextafter(32.0f, 64.0f);
  const struct {
    const char* name;
    float dx, dz;
  } cases[] = {
      {"31.99 m along x", 31.99f, 0.0f},   {"31.99 m along -z", 0.0f, -31.99f}, {"32 m along x", 32.0f, 0.0f},
      {"just inside 32 m", inside, 0.0f},   {"just outside 32 m", outside, 0.0f}, {"32.01 m along z", 0.0f, 32.01f},
      {"diagonal 31.99 m", 22.62f, 22.62f}, {"diagonal 32.01 m", 22.636f, -22.636f},
      {"31.99 m and a hair", 31.99f, 0.4f}, {"12 m", -8.0f, 9.0f},
  };
  for (const auto& c : cases) {
    // All other lamps are dark, so lamp 0 alone can light the player.
    for (Lamp& l : w.port->lamps) l.level = 0.0f;
    w.port->lamps[0].pos = {B.x + c.dx, B.y + 6.0f, B.z + c.dz};
    w.port->lamps[0].level = 1.0f;
    check(c.name);
  }
  w.port->lamps[0].pos = {B.x - 8.0f, B.y + 6.0f, B.z + 9.0f};
  // A level must be above 0.05 to count: 0.05 itself does not, the next float up does, and NaN
  // compares false and so does not.
  for (const float level : {0.05f, std::nextafter(0.05f, 1.0f), NAN}) {
    w.port->lamps[0].level = level;
    check("a lamp at the least level that counts, or just below it, or at a NaN one");
  }
  w.port->lamps[0].level = 1.0f;
  w.port->lamps[0].pos.x = NAN;
  check("a lamp at a NaN place");
  w.port->lamps = yard;
  // A fixed seed strews the bots the same way on every run.
  Pcg32 rng = Pcg32::from_seed(7);
  for (int i = 0; i < 24; ++i) {
    const Lamp& l = yard[static_cast<std::size_t>(i) % yard.size()];
    // The radius goes up to 40 m, beyond the 32 m reach, so bots can land on both sides of the
    // limit. The angle is drawn before the radius, and swapping the two would move every bot.
    const float a = 6.2831855f * rng.next_f32(), r = 40.0f * rng.next_f32();
    w.spawn_mech(BotKind::Standard, l.pos.x + r * std::cos(a), l.pos.z + r * std::sin(a), 0.0f, false, 1.0f, 200.0f);
  }
  check("the lit yard");
  std::size_t lit = 0;
  for (const PortSighting& s : w.port->sightings) lit += s.light > 0.0f ? 1 : 0;
  // Makes sure the comparison above was not merely between zeros.
  EXPECT_GT(lit, 8u);
}

TEST(PortSight, LineOfSightThroughTheYard) {
  World w = built(Map::Port);
  const std::size_t s = tall_yard_stack(*w.port, 5);
  const Stack st = w.port->stacks[s];
  const float cx = st.x + st.length / 2.0f;
  // The line runs at 3 m, only 1 m above the ground, so it meets the lowest level of the stack.
  const Vec3 front{cx, 3.0f, st.z - 8.0f}, behind{cx, 3.0f, st.z + st.width + 6.0f};
  EXPECT_EQ(port::line_of_sight(w, front, behind, {}), 0.0f) << "the stack stands between";
  const Vec3 u = normalize_or(behind - front, Vec3{0.0f, 0.0f, 1.0f});
  // The ray finds the building index of the stack's box, which is then passed as the target. A
  // stack that is itself looked at must not hide itself.
  const auto stack = city::raycast(*w.terrain.city, front, u, length(behind - front));
  ASSERT_TRUE(stack);
  EXPECT_EQ(port::line_of_sight(w, front, behind, {stack->building, std::nullopt}), 1.0f) << "it is the target";
  EXPECT_EQ(port::line_of_sight(w, front, behind, {stack->building + 1, std::nullopt}), 0.0f) << "another target";
  // What lies just before the end of a line is not counted: a face 0.2 m short of it leaves the
  // line clear, one 0.5 m short blocks it.
  EXPECT_EQ(port::line_of_sight(w, front, {cx, 3.0f, st.z + 0.2f}, {}), 1.0f) << "the stack 0.2 m before the end";
  EXPECT_EQ(port::line_of_sight(w, front, {cx, 3.0f, st.z + 0.5f}, {}), 0.0f) << "the stack 0.5 m before the end";
  // This line is only 0.35 m long and crosses the stack's face, yet it counts as clear.
  EXPECT_EQ(port::line_of_sight(w, {cx, 3.0f, st.z - 0.2f}, {cx, 3.0f, st.z + 0.15f}, {}), 1.0f) << "under 0.4 m";
}

// The physics ray: dynamic bodies and the loose kinds of fixed things block, kinematic bodies
// and the buildings' own colliders do not, nor the port object the line looks at.
TEST(PortSight, LineOfSightAcrossBodies) {
  const World& yard = built(Map::Port);
  const Stack st = yard.port->stacks[tall_yard_stack(*yard.port, 5)];
  const float cx = st.x + st.length / 2.0f;
  // The line stops 1.5 m short of the stack, so the stack never blocks it. The blocker fills z
  // from 4.5 to 3.5 m before the stack, well inside the line.
  const Vec3 lane{cx, 3.0f, st.z - 4.0f}, before{cx, 3.0f, st.z - 7.0f}, past{cx, 3.0f, st.z - 1.5f};
  const Vec3 half{1.2f, 1.3f, 0.5f};
  // The blocker in the lane: a port container (its body turned to `type` when given, its owner
  // tag changed to `kind`), or a collider of its own on a body of `type`, or with none.
  enum class Made : std::uint8_t { Container, Collider };
  struct Case {
    const char* name;
    Made made;
    std::optional<BodyType> type;
    std::optional<std::uint32_t> kind;
    bool targeted;  // the line looks at the container
    float want;
  };
  const Case cases[] = {
      {"a loose container", Made::Container, std::nullopt, std::nullopt, false, 0.0f},
      {"the container looked at", Made::Container, std::nullopt, std::nullopt, true, 1.0f},
      {"a kinematic container", Made::Container, BodyType::KinematicPosition, std::nullopt, false, 1.0f},
      {"a fixed container", Made::Container, BodyType::Fixed, std::nullopt, false, 0.0f},
      {"a fixed container looked at", Made::Container, BodyType::Fixed, std::nullopt, true, 1.0f},
      {"another kind with the container's id", Made::Container, BodyType::Fixed, 8u, true, 0.0f},
      {"a dynamic wreck piece", Made::Collider, BodyType::Dynamic, 5u, false, 0.0f},
      {"a kinematic car", Made::Collider, BodyType::KinematicPosition, 8u, false, 1.0f},
      {"a fixed wreck piece", Made::Collider, BodyType::Fixed, 5u, false, 1.0f},
      {"fixed debris", Made::Collider, BodyType::Fixed, 7u, false, 0.0f},
      {"a building's own collider", Made::Collider, std::nullopt, 6u, false, 1.0f},
      {"a turbine's, without a body", Made::Collider, std::nullopt, 10u, false, 0.0f},
      {"a car's, without a body", Made::Collider, std::nullopt, 8u, false, 0.0f},
      {"a terrain-like kind, without a body", Made::Collider, std::nullopt, 1u, false, 1.0f},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so no earlier blocker is left in the lane.
    World w = yard;
    port::SightTarget target;
    if (c.made == Made::Container) {
      const std::size_t i = port::spawn_object(w, lane, Quat{1.0f, 0.0f, 0.0f, 0.0f}, half, 0.3f, 0, Vec3{0.0f},
                                               1.0f, false);
      const PortObject& o = w.port->objects[i];
      if (c.type) w.physics.body_mut(o.body)->set_body_type(*c.type);
      // Only the kind changes and the id stays. The case that still aims at this id expects to be
      // blocked, so a target has to match in kind as well as id.
      if (c.kind) w.physics.collider_mut(o.collider)->user.kind = *c.kind;
      if (c.targeted) target.object = o.id;
    } else if (c.type) {
      BodyDesc d;
      d.type = *c.type;
      d.pose.translation = lane;
      Collider col;
      col.shape = physics::cuboid(half);
      col.parent = w.physics.insert_body(d);
      col.user = UserData{77, *c.kind, 0};
      w.physics.insert_collider(std::move(col));
    } else {
      // Static colliders have no body, so here the kind alone decides whether the line is blocked.
      w.physics.add_static_collider(physics::cuboid(half), Pose{lane}, *c.kind, 77, false);
    }
    EXPECT_EQ(port::line_of_sight(w, before, past, target), c.want) << c.name;
  }
}

// A stack pushed over by the run's staging event: its containers tumble, and the run's counters
// count them moving until they settle.
TEST(PortWorld, ToppledContainersCountAsMovingBoxes) {
  World w = built(Map::Port);
  EXPECT_EQ(w.stats().boxes_moving, 0u);
  const std::size_t s = tall_yard_stack(*w.port, 3);
  const Stack st = w.port->stacks[s];
  TickInput in;
  // The event is given the middle of the stack's footprint, not its corner.
  in.event = {tick_event::kTopple, {st.x + st.length / 2.0f, st.z + st.width / 2.0f, 0.0f, 1.0f}};
  replay::apply_and_step(in, w);
  // A third of a second on, the containers are still tumbling, so the count compared below is not
  // zero.
  for (int k = 0; k < 20; ++k) replay::apply_and_step(TickInput{}, w);
  const auto loose = static_cast<std::uint32_t>(
      std::count_if(w.port->objects.begin(), w.port->objects.end(), [](const PortObject& o) { return o.loose; }));
  EXPECT_GT(loose, 0u);
  EXPECT_EQ(w.stats().boxes_moving, loose);
}

TEST(PortWorld, SameInputsStayBitIdentical) {
  World a = built(Map::Port);
  const std::size_t s = tall_yard_stack(*a.port, 3);
  const Stack st = a.port->stacks[s];
  // The blast comes before the copy, so both worlds start with the same containers already in
  // motion, not from a yard at rest.
  weapons::explode(a, {st.x + 2.0f, 3.0f, st.z - 0.5f}, 1.5f, {});
  World b = a;
  for (int t = 0; t < 90; ++t) {
    a.step(TickInput{}, 0.0f);
    b.step(TickInput{}, 0.0f);
    // Checking the hash on each tick stops at the first tick where the two worlds part.
    ASSERT_EQ(world::state_hash(a), world::state_hash(b)) << "tick " << t;
  }
  EXPECT_EQ(test::first_difference(a, b), "");
}

TEST(PortStacks, PushesBeyondTheLooseCapAreDropped) {
  World w = built(Map::Port);
  // The boxes are 2 m high and 3 m apart, so they do not touch. They are all spawned in the same
  // tick, which makes their loose times equal.
  for (int i = 0; i < 49; ++i)
    port::spawn_object(w, {0.0f, 40.0f + 3.0f * static_cast<float>(i), 0.0f}, Quat(1, 0, 0, 0), {1, 1, 1}, 0.0f, 0,
                       Vec3{0.0f}, 1.0f, true);
  EXPECT_EQ(port::loose_objects(*w.port), port::kMaxLoose);
  EXPECT_FALSE(w.port->objects[47].loose) << "on a tie of loose times the later one is settled";
  EXPECT_TRUE(w.port->objects[48].loose);
  const std::size_t fixed = port::spawn_object(w, {20.0f, 3.0f, 0.0f}, Quat(1, 0, 0, 0), {1, 1, 1}, 0.0f, 0,
                                               Vec3{0.0f}, 1.0f, false);
  // The cap is already full here. A new loose spawn settles an older object to make room, but a
  // push does not: its object stays fixed.
  port::release_all(w, {{PushRequest::Object, fixed, 0, 5.0f, {90.0f, 0.0f, 0.0f}, {20.0f, 3.0f, 0.0f}, 0.0f}});
  EXPECT_FALSE(w.port->objects[fixed].loose);
}

// The pile on an object, walked with objects_on as it stands, each neighbour's box made afresh.
std::size_t pile_by_objects_on(const World& w, std::size_t a) {
  // The starting object is not put in `found`, so the count is of the boxes above it. A box
  // reached by two ways counts once, and nothing is added beyond kMaxConnected.
  std::vector<std::size_t> work{a}, found;
  while (!work.empty()) {
    const std::size_t j = work.back();
    work.pop_back();
    for (const std::size_t c : port::objects_on(w, j)) {
      if (std::find(found.begin(), found.end(), c) != found.end() || found.size() >= port::kMaxConnected) continue;
      found.push_back(c);
      work.push_back(c);
    }
  }
  return found.size();
}

// The pile count makes each box once for its walk: it is the walk through objects_on, for every
// object of a tower past the cap, a pyramid whose upper boxes rest on two below, turned and crushed
// boxes, a loose one among them and the yard's own objects.
TEST(PortStacks, ConnectedStackAsObjectsOnWalks) {
  World w = built(Map::Port);
  // These boxes are 2.57 m high and are set 2.6 m apart in height, so objects_on has to bridge a
  // gap of 0.03 m.
  const auto put = [&](Vec3 at, Quat q, bool loose) {
    return port::spawn_object(w, at, q, {1.2f, 1.285f, 3.0f}, 0.0f, 0, Vec3{0.0f}, 1.0f, loose);
  };
  const Quat still(1.0f, 0.0f, 0.0f, 0.0f);
  // The lowest box has 14 above it, the next 13 and so on, so the walk is tried both past the cap
  // and below it.
  for (int i = 0; i < 15; ++i) put({40.0f, 3.3f + 2.6f * static_cast<float>(i), 0.0f}, still, false);
  // A pyramid of 4 + 3 + 2 + 1 boxes. Each row is shifted by half the 2.3 m spacing, so an upper
  // box rests on two and can be reached twice in one walk. The third row is turned, and one box of
  // the second row is loose.
  for (int row = 0; row < 4; ++row)
    for (int i = 0; i < 4 - row; ++i)
      put({60.0f + 2.3f * static_cast<float>(i) + 1.15f * static_cast<float>(row), 3.3f + 2.6f * static_cast<float>(row), 0.0f},
          row == 2 ? glm::angleAxis(0.2f, Vec3{0.0f, 1.0f, 0.0f}) : still, row == 1 && i == 1);
  // The last object is the tip of the pyramid, half crushed; the third from the end is the first
  // box of the turned row, fully crushed.
  w.port->objects.back().crush = 0.5f;
  w.port->objects[w.port->objects.size() - 3].crush = 1.0f;
  std::size_t capped = 0, piled = 0;
  for (std::size_t i = 0; i < w.port->objects.size(); ++i) {
    const std::size_t n = port::connected_stack(w, i);
    ASSERT_EQ(n, pile_by_objects_on(w, i)) << i;
    capped += n == port::kMaxConnected ? 1 : 0;
    piled += n > 1 && n < port::kMaxConnected ? 1 : 0;
  }
  // These two counts make sure that the walk reached the cap for some objects and ended by itself
  // for others.
  EXPECT_GE(capped, 3u);
  EXPECT_GE(piled, 4u);
}

TEST(PortDraw, InstancesFollowTheYard) {
  World w = built(Map::Port);
  // A reference to the live port, so after the changes below it shows the port as it then stands.
  const Port& p = *w.port;
  std::vector<DrawInstance> out;
  port::emit_instances(p, out);
  const std::size_t standing = std::count_if(p.stacks.begin(), p.stacks.end(), [](const Stack& s) { return s.standing; });
  // Props, stacks, five parts per holding crane and four heads per lamp.
  EXPECT_EQ(out.size(), p.props.size() + standing + 9 * 7 + 4 * p.lamps.size());
  for (const DrawInstance& d : out) EXPECT_EQ(d.material, 23);

  port::drop_nearest(w, p.cranes[0].x, p.cranes[0].z);
  const std::size_t s = tall_yard_stack(*w.port, 3);
  const Stack st = w.port->stacks[s];
  port::impact(w, {st.x + 1.0f, 3.5f, st.z - 0.4f}, 2.0f);
  port::damage_lamp(w, 0, 100.0f);
  // Emptied so that the counts below are of the second drawing alone.
  out.clear();
  port::emit_instances(*w.port, out);
  const auto ids_in = [&](std::int32_t lo, std::int32_t hi) {
    // The upper end is left out, so neighbouring id ranges do not overlap.
    return std::count_if(out.begin(), out.end(), [&](const DrawInstance& d) { return d.id >= lo && d.id < hi; });
  };
  EXPECT_EQ(ids_in(920000000, 920000008), 0) << "a crane without its load draws only its trolley";
  EXPECT_GT(ids_in(930000000, 940000000), 0) << "torn containers are cut into pieces";
  EXPECT_GT(ids_in(910500000, 910600000), 0) << "burst containers show their doors";
  EXPECT_FALSE(w.port->debris.empty());
  // Each piece of debris is drawn exactly once, in its own id range.
  EXPECT_EQ(ids_in(940000000, 950000000), static_cast<long>(w.port->debris.size()));
  int broken_heads = 0;
  // The lamp heads end the list, four to a lamp in lamp order, so lamp 0's four begin 4 * lamps
  // before the end. The damage marks three of them as broken.
  for (std::size_t k = 0; k < 4; ++k) broken_heads += out[out.size() - 4 * p.lamps.size() + k].extra[1] == 1.0f;
  EXPECT_EQ(broken_heads, 3);
}

}  // namespace
}  // namespace kor
