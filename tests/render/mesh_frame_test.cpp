// Instance lists on the device and whole frames of meshes through Renderer::render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render_env.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

using scenery::mesh;

// One scale for all three axes and a fixed rotation and colour, so the instances below differ only
// in place, mesh, material and size.
DrawInstance at(float x, float y, float z, MeshKey key, std::uint8_t material, float s = 1.0f) {
  return scenery::instance(Quat{1, 0, 0, 0}, {x, y, z}, {s, s, s}, {0.4f, 0.2f, 0.1f}, key, material);
}

TEST(MeshInstances, RangesGroupByFlagsThenKeyAndTheBufferGrowsByPowersOfTwo) {
  const gpu::Gpu& gpu = test::shared_gpu();
  // The device is shared, so the error count is compared with its value at the start rather than
  // with zero.
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  MeshInstances list(gpu, "dynamic instances");
  list.upload(gpu, std::span<const DrawInstance>{});
  EXPECT_TRUE(list.ranges().empty());

  const MeshKey rock = mesh(MeshTag::Rock), ball = mesh(MeshTag::Sphere, 8, 1000);
  // Sorted, these four become ball, ball, rock, then the ball of material 5: ranges 0 to 2, 2 to 3
  // and one from 3, with end exclusive. The last ball has the same key as the first two but is
  // kept apart, because transparency outranks the key.
  const std::vector<DrawInstance> mixed = {at(0, 0, 0, ball, 5), at(0, 0, 0, ball, 0), at(1, 0, 0, rock, 0),
                                           at(2, 0, 0, ball, 0)};
  list.upload(gpu, mixed);
  ASSERT_EQ(list.ranges().size(), 3u);
  // Opaque first, sorted by key (the sphere's tag is lower), the two opaque spheres in one range.
  EXPECT_TRUE(list.ranges()[0].key == ball);
  EXPECT_EQ(list.ranges()[0].first, 0u);
  EXPECT_EQ(list.ranges()[0].end, 2u);
  EXPECT_TRUE(list.ranges()[1].key == rock);
  EXPECT_TRUE(list.ranges()[2].transparent);
  EXPECT_EQ(list.ranges()[2].first, 3u);

  struct Case {
    std::size_t count;
    std::uint32_t capacity;
  };
  // The list is reused and the counts rise, so each upload meets the buffer left by the one
  // before. A count equal to the capacity still fits; one more doubles it, as 1025 gives 2048.
  for (const Case c : {Case{1024, 1024}, Case{1025, 2048}, Case{2048, 2048}, Case{2049, 4096}}) {
    const std::vector<DrawInstance> many(c.count, at(0, 0, 0, rock, 0));
    list.upload(gpu, many);
    EXPECT_EQ(list.capacity(), c.capacity) << c.count;
    ASSERT_EQ(list.ranges().size(), 1u);
    EXPECT_EQ(list.ranges()[0].end, c.count);
  }
  EXPECT_EQ(list.label(), "instances");
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

TEST(MeshStore, BuildsOnceAndSettingsDropWhatTheyChange) {
  const gpu::Gpu& gpu = test::shared_gpu();
  MeshStore store(0);
  const MeshKey tree = mesh(MeshTag::Tree, 2), rock = mesh(MeshTag::Rock);
  const Mesh& first = Mesh::upload(store, gpu, rock);
  // Equal addresses show that the second upload returns the stored mesh instead of building
  // another.
  EXPECT_EQ(&Mesh::upload(store, gpu, rock), &first);
  EXPECT_EQ(first.index_count, 240u);
  Mesh::upload(store, gpu, tree);
  // Setting the detail the store already has drops nothing. The change to 2 below removes the tree
  // and leaves the rock.
  store.set_tree_detail(0);
  EXPECT_EQ(store.size(), 2u);
  store.set_tree_detail(2);
  EXPECT_EQ(store.size(), 1u);
  // The tree is put back so that both meshes are present when the low-poly setting changes, which
  // empties the store.
  Mesh::upload(store, gpu, tree);
  store.set_low_poly(false);
  EXPECT_EQ(store.size(), 0u);
}



TEST(MeshFrame, EveryDrawListReachesTheScene) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  // The camera aims at height 1, where the boxes are centred, and its aspect must match the 160 by
  // 90 output.
  const Camera cam = test::looking_at({0, 3, 9}, {0, 1, 0}, 160.0f / 90.0f);
  Look look;
  look.debug_skip = 128 | 4;  // no ground: only the instances cover the frame
  struct Case {
    const char* name;
    DrawInstance d;
    double least;
  };
  // The same box as the opaque case, changed only by its material and the extra and place values;
  // its bound is half the whole box's.
  DrawInstance torn = at(0, 1, 0, mesh(MeshTag::RoundedBox, 0, 3000, 2000, 3000, 100), 2);
  torn.extra[1] = -120;
  torn.extra[3] = 1000;
  torn.place[2] = 1;
  const Case cases[] = {
      {"opaque box", at(0, 1, 0, mesh(MeshTag::RoundedBox, 0, 3000, 2000, 3000, 100), 0), 0.03},
      {"unit box", at(0, 1, 0, mesh(MeshTag::UnitBox), 19, 3), 0.03},
      {"glass", at(0, 1, 0, mesh(MeshTag::RoundedBox, 0, 3000, 2000, 3000, 100), 5), 0.03},
      {"torn wreck", torn, 0.015},
      {"tree", at(0, 0, 0, mesh(MeshTag::Tree, 3), 12, 6), 0.01},
      {"car", at(0, 0, 0, mesh(MeshTag::Car, 1), 22), 0.01},
  };
  // The frame without instances is the baseline: it must stay under 0.001, a tenth of the smallest
  // bound above, so that what a case covers comes from its mesh.
  const gpu::Image empty = test::draw(r, out, look, "mesh_empty", cam);
  EXPECT_LT(test::covered(empty), 0.001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DrawInstance> list = {c.d};
    FrameScene scene;
    scene.instances = list;
    const gpu::Image image = test::draw(r, out, look, std::string("mesh_") + c.name, cam, scene);
    EXPECT_GT(test::covered(image), c.least);
    // The renderer is reused for every case, so a single range also shows that the previous
    // frame's instance was replaced and not added to.
    EXPECT_EQ(r.dynamic_list().ranges().size(), 1u);
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
