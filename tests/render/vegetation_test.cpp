// The vegetation's cells, levels and lists on the device.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render_env.h"
#include "sim/core/world.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

// Checks which plants land in which instance list for a given eye, by summing the lengths of each
// list's draw ranges. Every test fills a Vegetation with rebuild, culls it once and then counts;
// the cases grow from no plants, through one plant at chosen distances, to the whole valley.
std::size_t count(const MeshInstances& list) {
  std::size_t n = 0;
  for (const DrawRange& r : list.ranges()) n += r.end - r.first;
  return n;
}

// The plant stands at the origin, so the eye's z in the level cases is its horizontal distance.
DrawInstance plant(MeshKey key, std::uint8_t material) {
  return scenery::instance(Quat{1, 0, 0, 0}, {0, 0, 0}, {10, 10, 10}, {1, 1, 1}, key, material);
}

TEST(Vegetation, EmptyHasOneEmptyCellAndDrawsNothing) {
  const gpu::Gpu& gpu = test::shared_gpu();
  Vegetation v(gpu);
  v.rebuild({});
  ASSERT_EQ(v.cells(), 1u);
  // The empty cell's fourth sphere value is -1, which sets it apart from a point of radius 0.
  EXPECT_EQ(v.cell_sphere(0)[3], -1.0f);
  v.cull(gpu, {0, 0, 0}, {}, Cascade{}, {0, 1, 0}, 0, Cascade{true, kIdentity, 240}, VegetationLod{});
  for (std::size_t k = 0; k < Vegetation::kLists; ++k) EXPECT_EQ(count(v.list(k)), 0u) << k;
}

TEST(Vegetation, LevelsCrossFadeInTheirBands) {
  const gpu::Gpu& gpu = test::shared_gpu();
  struct Case {
    const char* name;
    bool tree;
    float dist;
    bool no_near;
    std::array<std::size_t, 6> lists;  // in view near, light, far; casters near, light, far
  };
  // Trees: near 100 m, light 190 m; shrubs: 80 and 320 m. The near cascade spans 100 m round the origin.
  const Cascade near{true, {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1}, 75};
  // Inside a band a plant is in two view lists but casts from one: the tree at 91 m is drawn near
  // and light, while only its near level casts. The shrub at 340 m is still drawn but casts
  // nothing, and no_near leaves shrubs alone.
  const Case cases[] = {
      {"tree, near", true, 50, false, {1, 0, 0, 1, 0, 0}},
      {"tree, into the near band", true, 91, false, {1, 1, 0, 1, 0, 0}},
      {"tree, past the near band", true, 111, false, {0, 1, 0, 0, 1, 0}},
      {"tree, no near level", true, 50, true, {0, 1, 0, 0, 1, 0}},
      {"tree, far", true, 300, false, {0, 0, 1, 0, 0, 1}},
      {"shrub, near", false, 50, true, {1, 0, 0, 1, 0, 0}},
      {"shrub, fading out", false, 340, false, {0, 1, 0, 0, 0, 0}},
      {"shrub, gone", false, 400, false, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vegetation v(gpu);
    v.rebuild({c.tree ? plant(scenery::mesh(MeshTag::Tree, 2), 12) : plant(scenery::mesh(MeshTag::Prop, 1), 13)});
    VegetationLod lod;
    lod.no_near = c.no_near ? 1 : 0;
    // No side planes are given, so distance alone decides the view lists.
    v.cull(gpu, {0, 5, c.dist}, {}, near, {0, 1, 0}, 0, Cascade{false, kIdentity, 240}, lod);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(count(v.list(k)), c.lists[k]) << "list " << k;
    EXPECT_EQ(count(v.list(6)), 0u);
  }
}

TEST(Vegetation, ValleyListsForAKnownCamera) {
  const gpu::Gpu& gpu = test::shared_gpu();
  auto world = World::create(Map::Valley, false);
  ASSERT_TRUE(world);
  Vegetation v(gpu);
  v.rebuild(vegetation::tree_instances(world->trees, 1.0f));
  ASSERT_EQ(v.size(), world->trees.trees.size() + world->trees.shrubs.size());
  const glm::vec3 eye{0, 70, 150}, target{0, 0, 20};
  const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  // Starts from all zeros because only four entries are set. Clip w is the distance ahead and clip
  // z is fixed at 0.1, so depth is 1 at 0.1 m and falls towards 0 without a far plane. That is why
  // four side planes are enough.
  glm::mat4 proj(0.0f);
  proj[0][0] = f / (640.0f / 360.0f);
  proj[1][1] = f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  Mat4 view_proj;
  std::copy_n(glm::value_ptr(proj * view), 16, view_proj.begin());
  const auto planes = frame::side_planes(view_proj);
  ASSERT_EQ(planes.size(), 4u);
  v.cull(gpu, {eye.x, eye.y, eye.z}, planes, Cascade{}, {0, 1, 0}, -50, Cascade{false, kIdentity, 240},
         VegetationLod{});
  // Exact counts for this camera: a change to the valley's planting, the level distances or the
  // culling shows up here. A plant in a cross-fade band counts in two lists, so the sum is not a
  // number of plants.
  EXPECT_EQ(count(v.list(0)), 73u);
  EXPECT_EQ(count(v.list(1)), 1052u);
  EXPECT_EQ(count(v.list(2)), 1201u);
  EXPECT_GE(v.list(1).capacity(), 1052u);
  EXPECT_EQ(v.list(1).label(), "instances");
  EXPECT_EQ(v.list(0).label(), "vegetation in view, near");
}

}  // namespace
}  // namespace kor::render
