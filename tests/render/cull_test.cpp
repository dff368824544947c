// Which instances a frame keeps, in what order, and which stand in the billows' reach; the port's
// floodlights in the frame's uniforms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/cull.h"
#include "render_env.h"
#include "sim/draw/scenery.h"
#include "sim/maps/port.h"

namespace kor::render {
namespace {

// A rock: cull radius 1 x scale + 1.5, so 2.5 at scale 1.
DrawInstance rock(float x, float y, float z) {
  // The identity rotation and unit scale give each rock the same 2.5 radius, and the exact-edge
  // cases below rest on that number.
  return scenery::instance(Quat{1, 0, 0, 0}, {x, y, z}, {1, 1, 1}, {0.4f, 0.4f, 0.4f}, scenery::mesh(MeshTag::Rock),
                           0);
}

// Scales x and y only: z and w stay as in the identity. With s = 0.01 a point at x = 50 lands at
// 0.5, inside a box that ends at 1.
Mat4 scaled(float s) {
  Mat4 m = kIdentity;
  m[0] = s;
  m[5] = s;
  return m;
}

// An instance is kept when it passes the planes or touches the near box; the far box counts only
// while far_refit is set. Comparisons are strict: at x = -7.5 the plane gives 7.5 - 10 = -2.5,
// exactly minus the radius, so the rock is out, while -7.51 gives -2.49 and is in. The y of 500 in
// those two rows holds the rock clear of the near box, so the plane alone decides.
TEST(Cull, InstanceVisibleByViewNearBoxAndFarBox) {
  // Inside where x < -10; the near box is |x|, |y| below 1 + r / 75; the far box spans 100 m.
  const frame::Plane side{-1, 0, 0, -10};
  // About 1.0333. A rock exactly here is rejected and one at 0.999 of it is kept, so the value
  // needs the same float arithmetic as the box test.
  const float edge = 1.0f + 2.5f / 75.0f;
  struct Case {
    std::string name;
    std::array<float, 3> at;
    bool planes, far_refit, visible;
  };
  const std::vector<Case> cases = {
      {"in view", {-20, 0, 0}, true, false, true},
      {"behind the side plane, in the near box", {0.5f, 0.5f, 0}, true, false, true},
      {"in the far box only, no refit", {50, 0, 0}, true, false, false},
      {"in the far box only, refit", {50, 0, 0}, true, true, true},
      {"exactly minus the radius from the plane", {-7.5f, 500, 0}, true, false, false},
      {"just inside minus the radius", {-7.51f, 500, 0}, true, false, true},
      {"x exactly at the near box's edge", {edge, 0, 0}, true, false, false},
      {"y exactly at the near box's edge", {0, edge, 0}, true, false, false},
      {"just inside the near box's edge", {0.999f * edge, 0, 0}, true, false, true},
      {"no planes reject nothing", {500, 500, 0}, false, false, true},
  };
  for (const Case& c : cases) {
    frame::Visibility v;
    // Without this the plane list stays empty, and an empty list passes every instance, even one
    // at 500, 500.
    if (c.planes) v.planes = std::span(&side, 1);
    v.near = kIdentity;
    v.far = scaled(0.01f);
    v.far_refit = c.far_refit;
    EXPECT_EQ(frame::instance_visible(v, rock(c.at[0], c.at[1], c.at[2])), c.visible) << c.name;
  }
}

// by_distance filters and measures but leaves the list order alone; sorting is a separate step.
// Seen from x = -20 the squared distances of the kept rocks are 900, 25, 25 and 900.
TEST(Cull, ByDistanceKeepsTheVisibleInOrderAndTheFrameSortsThemNearestFirst) {
  const frame::Plane side{-1, 0, 0, -10};
  frame::Visibility v;
  v.planes = std::span(&side, 1);
  v.near = scaled(0.0f);  // everything at the box's centre: kept
  // Element 12 is the x translation. With the scale at zero every rock lands at x = 5, well past
  // the edge of about 1.03, so the near box keeps none and the side plane alone decides.
  v.near[12] = 5.0f;      // moved out of reach
  Camera cam;
  cam.pos = {-20, 0, 0};
  const std::vector<DrawInstance> list = {rock(-50, 0, 0), rock(-25, 0, 0), rock(40, 0, 0), rock(-15, 0, 0),
                                          rock(-20, 0, 30)};
  // The entries point into the list rather than copy from it, so the list must outlive them and
  // must not grow meanwhile.
  std::vector<frame::Ranked> ranked;
  frame::by_distance(list, v, cam, ranked);
  ASSERT_EQ(ranked.size(), 4u);  // the rock at x = 40 is out
  EXPECT_EQ(ranked[0].instance, &list[0]);
  EXPECT_EQ(ranked[0].distance2, 900.0f);
  EXPECT_EQ(ranked[3].instance, &list[4]);
  // Equal distances must keep their list order, so the sort has to be stable: list[1] stays ahead
  // of list[3], and list[0] ahead of list[4].
  frame::sort_nearest_first(ranked);
  // 25, 25 (list order kept), 900, 900.
  const std::vector<const DrawInstance*> order = {&list[1], &list[3], &list[0], &list[4]};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(ranked[i].instance, order[i]) << i;
}

// An instance passes only if it is within reach of a billow and also inside the planes. The plane
// test is as strict as in the frame's culling: at x = -2.5 the rock stands exactly minus its
// radius from the plane and fails, though the same rock passes once there are no planes.
TEST(Cull, NearBillowsNeedsTheReachAndTheView) {
  BillowGrid grid;
  grid.spheres = {{{0.0f, 5.0f, 0.0f}, 3.0f}};
  // The grid is built from the spheres, so they have to be filled in first.
  particles::build_grid(grid);
  const frame::Plane side{1, 0, 0, 0};  // inside where x > 0
  struct Case {
    std::string name;
    std::array<float, 3> at;
    bool planes, near;
  };
  const std::vector<Case> cases = {
      {"in the reach and the view", {1, 5, 0}, true, true},
      {"in the reach, exactly minus the radius", {-2.5f, 5, 0}, true, false},
      {"in the reach, no planes", {-2.5f, 5, 0}, false, true},
      {"in the view, far from the reach", {40, 5, 0}, true, false},
  };
  for (const Case& c : cases) {
    const std::span<const frame::Plane> planes = c.planes ? std::span(&side, 1) : std::span<const frame::Plane>{};
    EXPECT_EQ(frame::instance_near_billows(grid, planes, rock(c.at[0], c.at[1], c.at[2])), c.near) << c.name;
  }
  // Index 0 is out of reach and index 1 is outside the plane, so just 2 and 3 pass.
  const std::vector<DrawInstance> list = {rock(40, 5, 0), rock(-2.5f, 5, 0), rock(1, 5, 0), rock(0.5f, 4, 0)};
  const std::vector<const DrawInstance*> refs = {&list[0], &list[1], &list[2], &list[3]};
  EXPECT_EQ(frame::first_near_billows(grid, std::span(&side, 1), refs), 2u);
  // The last argument is the index to start from: the search skips the match at 2 and finds the
  // one at 3. When nothing passes, the result is the list's size.
  EXPECT_EQ(frame::first_near_billows(grid, std::span(&side, 1), refs, 3), 3u);
  EXPECT_EQ(frame::first_near_billows(BillowGrid{}, {}, refs), refs.size());  // an empty grid passes none

  // The smoke's solids are the list's instances that pass, nothing else.
  MeshInstances solids(test::shared_gpu(), "smoke's solids");
  solids.upload_smoke_solids(test::shared_gpu(), refs, grid, std::span(&side, 1));
  // Both passing rocks share one mesh, so they make a single range of two instances.
  ASSERT_EQ(solids.ranges().size(), 1u);
  EXPECT_EQ(solids.ranges()[0].end - solids.ranges()[0].first, 2u);
}

// Ranges are half open, so end - first is a range's instance count; a list with no ranges gives 0.
std::uint32_t instances_in(const MeshInstances& list) {
  std::uint32_t n = 0;
  for (const DrawRange& r : list.ranges()) n += r.end - r.first;
  return n;
}

// The camera stands at z = 60 and looks towards the origin, so the rock at z = 1500 is 1440 m
// behind it. That is also beyond the shadow boxes, which would otherwise keep it as a caster.
TEST(CullFrame, AnInstanceFarBehindTheCameraIsNotDrawn) {
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  const Camera cam = test::looking_at({0, 20, 60}, {0, 0, 0}, 160.0f / 90.0f);
  const std::vector<DrawInstance> list = {rock(0, 1, 1500), rock(0, 1, 0), rock(5, 1, 2)};
  FrameScene scene;
  scene.instances = list;
  test::draw(r, out, Look{}, "cull_behind", cam, scene);
  EXPECT_EQ(instances_in(r.dynamic_list()), 2u);
  // The span now covers the far rock alone. The count must fall to 0, so a frame with nothing
  // visible may not leave the previous frame's ranges in place.
  scene.instances = std::span(list).first(1);
  test::draw(r, out, Look{}, "cull_behind_alone", cam, scene);
  EXPECT_EQ(instances_in(r.dynamic_list()), 0u);
}

TEST(CullFrame, TheFrameMarksItsStepsInOrder) {
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  // The renderer marks its steps only into a record that exists, so the test creates one before
  // the draw.
  r.stage_times.emplace();
  // A mark made by the caller stays first: the frame appends its own marks and does not clear the
  // record.
  r.stage_times->mark("s.events");
  const std::vector<DrawInstance> list = {rock(0, 1, 0)};
  FrameScene scene;
  scene.instances = list;
  test::draw(r, out, Look{}, "cull_marks", test::looking_at({0, 20, 60}, {0, 0, 0}, 160.0f / 90.0f), scene);
  std::vector<std::string> got;
  for (const StageTimes::Entry& e : r.stage_times->entries()) got.push_back(e.label);
  EXPECT_EQ(got, (std::vector<std::string>{"s.events", "r.particles", "r.cull", "r.meshes", "r.veg", "r.prep",
                                           "r.shadow", "r.far+depth", "r.hdr", "r.post"}));
}

Lamp lamp(float x, float level) {
  Lamp l;
  l.pos = {x, 10.0f, 0.0f};
  l.colour = {0.9f, 0.8f, 0.7f};
  l.level = level;
  return l;
}

// Dark lamps take no slot, however near they are. In the first case lamps 0 to 9 are dark, so the
// 16 slots hold lamps 10 to 25, at x = 30 to 75. Listing the lamps from the far end shows that the
// order comes from distance and not from the list.
TEST(CullFrame, TheNearestLitFloodlightsReachTheGlobalsInOrder) {
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  struct Case {
    std::string name;
    std::size_t lamps, dark, lit;
  };
  for (const Case& c : std::vector<Case>{{"40 lamps, 10 dark", 40, 10, 16}, {"5 lit lamps", 5, 0, 5}}) {
    // A new port for each case, so that the second case has its 5 lamps and not 45.
    Port port;
    // Lamp i stands 3 i m from the camera along x, listed from the far end; the dark ones nearest.
    for (std::size_t i = c.lamps; i-- > 0;) port.lamps.push_back(lamp(3.0f * static_cast<float>(i), i < c.dark ? 0.01f : 0.5f));
    // The heights repeat every five blocks but are packed four to a vector, so a mixed-up row or
    // lane shows. Block 7 is 2.59 x 2 = 5.18 and belongs in tops[1][3].
    for (std::size_t b = 0; b < port.block_tops.size(); ++b) port.block_tops[b] = 2.59f * static_cast<float>(b % 5);
    r.set_floodlights(&port, {0, 10.8f, 0});
    test::draw(r, out, Look{}, "cull_floods", Camera{}, FrameScene{});
    const Globals& g = r.last_globals();
    for (std::size_t k = 0; k < 16; ++k) {
      // Unused slots must be zero. The second case relies on this: slots 5 to 15 were filled by
      // the first case on the same renderer.
      if (k >= c.lit) {
        EXPECT_EQ(g.floods[2 * k], (Vec4{})) << c.name << " " << k;
        EXPECT_EQ(g.floods[2 * k + 1], (Vec4{})) << c.name << " " << k;
        continue;
      }
      const float x = 3.0f * static_cast<float>(c.dark + k);
      EXPECT_EQ(g.floods[2 * k], (Vec4{x, 9.2f, 0, 0})) << c.name << " " << k;
      // The colour is multiplied by the level and by 800, here giving 360, 320 and 280; the fourth
      // component is 1 for a lit slot.
      EXPECT_EQ(g.floods[2 * k + 1], (Vec4{0.9f * 0.5f * 800.0f, 0.8f * 0.5f * 800.0f, 0.7f * 0.5f * 800.0f, 1}))
          << c.name << " " << k;
    }
    // The 17 vectors hold 68 heights, and those past the port's last block read 0.
    for (std::size_t b = 0; b < 68; ++b)
      EXPECT_EQ(g.tops[b / 4][b % 4], b < port.block_tops.size() ? port.block_tops[b] : 0.0f) << b;
  }
  // Off the port the lights go out and the tops stay.
  const Vec4 tops0 = r.last_globals().tops[0];
  // tops0 is a copy, as the globals change with the next frame. Its values of 0, 2.59, 5.18 and
  // 7.77 tell kept tops from cleared ones.
  r.set_floodlights(nullptr, {0, 0, 0});
  test::draw(r, out, Look{}, "cull_floods_off", Camera{}, FrameScene{});
  for (const Vec4& f : r.last_globals().floods) EXPECT_EQ(f, (Vec4{}));
  EXPECT_EQ(r.last_globals().tops[0], tops0);
}

}  // namespace
}  // namespace kor::render
