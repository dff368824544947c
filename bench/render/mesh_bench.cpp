// The mesh store's builders and the per-frame instance upload.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "bench_gpu.h"
#include "gpu/gpu.h"
#include "platform/headless.h"
#include "render/mesh/geometry.h"
#include "render/mesh/mesh_store.h"
#include "render/ground/footprint.h"
#include "render/mesh/vegetation.h"
#include "sim/core/world.h"
#include "sim/draw/scenery.h"
#include "sim/features/cars.h"

namespace {

using namespace kor;


// Lists 23 keys: nine written out here, then three props, four trees, four cars and one piece for
// each of three axes. A new kind of mesh is measured only once it is added here.
std::vector<MeshKey> every_key() {
  using scenery::mesh;
  std::vector<MeshKey> keys = {mesh(MeshTag::RoundedBox, 0, 2000, 1000, 500, 100), mesh(MeshTag::Box, 0, 1000, 1000, 1000),
                               mesh(MeshTag::Frustum, 12, 400, 700, 1800), mesh(MeshTag::Sphere, 16, 900),
                               mesh(MeshTag::Torus, 0, 800, 250), mesh(MeshTag::Rock), mesh(MeshTag::Lump),
                               mesh(MeshTag::Bird), mesh(MeshTag::UnitBox)};
  for (std::uint8_t v = 0; v < 3; ++v) keys.push_back(mesh(MeshTag::Prop, v));
  for (std::uint8_t k = 0; k < 4; ++k) keys.push_back(mesh(MeshTag::Tree, k));
  for (std::uint8_t k = 0; k < 4; ++k) keys.push_back(mesh(MeshTag::Car, k));
  for (std::uint8_t axis = 0; axis < 3; ++axis) {
    MeshKey k = mesh(MeshTag::Piece, axis);
    // The call above sets only the tag and the axis of a piece, so c is filled in by hand before
    // the key is stored.
    k.c = 255;
    keys.push_back(k);
  }
  return keys;
}

// Every mesh key's triangles and weld at full detail, as a store's first frame builds them.
void BM_BuildEveryMesh(benchmark::State& state) {
  const std::vector<MeshKey> keys = every_key();
  std::size_t vertices = 0;
  for (auto _ : state) {
    // Reset each round so that the counter reports the vertices of one pass over the keys, not a
    // sum that grows with the number of iterations.
    vertices = 0;
    for (const MeshKey& k : keys) {
      // The unwelded triangles are a temporary, so each key pays for building, welding and freeing
      // its mesh, with nothing reused between keys or rounds.
      const render::geom::Welded w = render::geom::weld(render::geom::build(k, 2, false));
      vertices += w.vertices.size();
      benchmark::DoNotOptimize(w.indices.data());
    }
  }
  state.counters["keys"] = static_cast<double>(keys.size());
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildEveryMesh)->Unit(benchmark::kMillisecond);

// The city's parked cars and scenery with sixteen bots beside the player: the conversion, sort,
// grouping and one queue write of a frame.
void BM_InstanceUploadCity16Bots(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  // World creation can fail; the benchmark then reports the message and returns before its loop,
  // since the code below needs the world.
  auto world = World::create(Map::City, false);
  if (!world) {
    state.SkipWithError(world.error().message.c_str());
    return;
  }
  std::vector<DrawInstance> frame;
  cars::emit_instances(world->cars.list, {0, 0, 0}, 1.0e6f, frame);
  frame.insert(frame.end(), world->boulders.begin(), world->boulders.end());
  const Mech& player = world->player();
  // Seventeen bodies are the player and sixteen bots. All are emitted from the one player mech,
  // then set 8 m apart along x, from 0 for the first to 128 for the last.
  for (int b = 0; b < 17; ++b) {
    // A separate list per body lets the shift touch that body's parts alone. Emitting straight
    // into the frame and shifting it would move the cars, boulders and earlier bodies again.
    std::vector<DrawInstance> one;
    player.emit_parts(world->part_templates[static_cast<std::size_t>(player.kind)], one, false);
    for (DrawInstance& d : one) d.pos[0] += 8.0f * static_cast<float>(b);
    frame.insert(frame.end(), one.begin(), one.end());
  }
  render::MeshInstances list(gpu, "dynamic instances");
  for (auto _ : state) {
    // The same unsorted frame goes in each round, so the upload repeats its whole conversion and
    // sort rather than meeting its own earlier output.
    list.upload(gpu, frame);
    benchmark::DoNotOptimize(list.ranges().data());
  }
  state.counters["instances"] = static_cast<double>(frame.size());
  state.counters["ranges"] = static_cast<double>(list.ranges().size());
}
BENCHMARK(BM_InstanceUploadCity16Bots)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The valley's trees and shrubs culled for an overview camera: cells, levels and seven uploads.
void BM_VegetationCull(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  auto world = World::create(Map::Valley, false);
  if (!world) {
    state.SkipWithError(world.error().message.c_str());
    return;
  }
  render::Vegetation veg(gpu);
  // The instances are sorted into the vegetation once, before the loop; only the culling that
  // follows it is the per-frame cost.
  veg.rebuild(render::vegetation::tree_instances(world->trees, 1.0f));
  // The shot tool's overview of the valley at 16:9.
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 70, 150), glm::vec3(0, 0, 20), glm::vec3(0, 1, 0));
  glm::mat4 proj(0.0f);
  // 1.7320508 is 1 / tan(30 degrees), which gives a 60 degree vertical field of view, and the
  // width is divided by 16:9. The two entries further down give reversed depth with no far plane,
  // 0.1 divided by the distance.
  proj[0][0] = 1.7320508f / 1.7777778f;
  proj[1][1] = 1.7320508f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  render::Mat4 view_proj;
  std::copy_n(glm::value_ptr(proj * view), 16, view_proj.begin());
  const auto planes = render::frame::side_planes(view_proj);
  // Read by columns like view_proj, this looks straight down: world x goes to clip x, world z to
  // clip y and height to depth, with height 0 at 0.5. The scale 0.0133 is about 1 / 75, so the box
  // reaches 75 m from the origin each way, matching the last value.
  const render::Cascade near{true, {0.0133f, 0, 0, 0, 0, 0, 0.0133f, 0, 0, 0.0133f, 0, 0, 0, 0, 0.5f, 1}, 75.0f};
  for (auto _ : state) {
    // The second cascade is passed with its flag false and an empty matrix, so the near one is the
    // only cascade with a usable box here.
    veg.cull(gpu, {0, 70, 150}, planes, near, {0.4f, 0.43f, 0.8f}, -50.0f, render::Cascade{false, {}, 240.0f},
             render::VegetationLod{});
    benchmark::DoNotOptimize(veg.list(0).ranges().data());
  }
  std::size_t seen = 0;
  // Only lists 0 to 2 are summed, so in_view leaves out what the cull put in the other lists. A
  // range is half open: first 5 and end 9 count as 4 instances.
  for (std::size_t k = 0; k < 3; ++k)
    for (const render::DrawRange& r : veg.list(k).ranges()) seen += r.end - r.first;
  state.counters["items"] = static_cast<double>(veg.size());
  state.counters["in_view"] = static_cast<double>(seen);
}
BENCHMARK(BM_VegetationCull)->Unit(benchmark::kMicrosecond);

}  // namespace
