// The ground's costs: the snapshot's rebuild after a crater, the per-frame world upload with its
// texture writes, a whole map's preparation and the terrain footprints of the views.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "bench_gpu.h"
#include "gpu/gpu.h"
#include "platform/headless.h"
#include "render/ground/cascades.h"
#include "render/ground/events.h"
#include "render/ground/footprint.h"
#include "render/ground/ground.h"
#include "render/ground/grid_spans.h"
#include "render/renderer.h"
#include "sim/maps/sand.h"
#include "sim/terrain/terrain.h"

namespace {

using namespace kor;


// The valley is generated once on first use and shared by the benchmarks that call this, and a
// failed generation aborts since there is nothing to time. It is handed out const, so a benchmark
// that digs must take its own copy.
const Terrain& valley() {
  static const Terrain t = [] {
    auto made = Terrain::generate(Map::Valley);
    if (!made) std::abort();
    return std::move(*made);
  }();
  return t;
}

// A crater of radius 6 m dug on a fresh copy each round; the rebuild of the snapshot is timed.
void BM_GroundRebuildAfterCrater(benchmark::State& state) {
  // Prepared once outside the loop and copied each round, so every timed rebuild starts from the
  // same undamaged snapshot and terrain. Without the copies the second round would dig into the
  // first one's crater.
  const render::ground::GroundSnapshot fresh = render::ground::prepare(valley());
  std::size_t rebuilt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Terrain t = valley();
    render::ground::GroundSnapshot s = fresh;
    t.blast_crater(40.0f, 60.0f, 6.0f, 1.5f);
    // The blast leaves its bounds in dirty_rect. They are read while the clock is stopped and
    // passed to the upload as the cells to look at, so digging and bounds stay out of the figure.
    const terrain::Rect d = *t.dirty_rect;
    state.ResumeTiming();
    const render::ground::Tiles tiles = render::ground::upload(s, t, {d.min_i, d.min_j, d.max_i, d.max_j}, &rebuilt);
    benchmark::DoNotOptimize(tiles.ground.data());
  }
  state.counters["cells"] = static_cast<double>(rebuilt);
}
BENCHMARK(BM_GroundRebuildAfterCrater)->Unit(benchmark::kMillisecond);

void BM_GroundPrepare(benchmark::State& state) {
  // The snapshot is a temporary that dies at the end of the statement, so freeing it is timed
  // along with building it.
  for (auto _ : state) benchmark::DoNotOptimize(render::ground::prepare(valley()).ground.data());
}
BENCHMARK(BM_GroundPrepare)->Unit(benchmark::kMillisecond)->Iterations(3);

// The frame's world upload: nothing changed, and after a crater (rebuild and texture writes).
void BM_UploadWorld(benchmark::State& state) {
  const bool crater = state.range(0) != 0;
  Terrain t = valley();
  render::Renderer r =
      render::Renderer::create(bench::headless_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, t, 1, false, {}, {});
  // One upload before the loop keeps first-time work out of the timing, so that argument 0
  // measures a world that has already been uploaded.
  r.upload_world(t);
  for (auto _ : state) {
    if (crater) {
      state.PauseTiming();
      // The terrain is not restored between rounds: the same spot is dug again each time, with the
      // clock stopped, so that every timed upload has a fresh change to carry.
      t.blast_crater(-30.0f, 80.0f, 6.0f, 0.3f);
      state.ResumeTiming();
    }
    r.upload_world(t);
  }
}
BENCHMARK(BM_UploadWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sand window's upload after a 2 m dent.
void BM_UploadSandDent(benchmark::State& state) {
  Terrain t = valley();
  render::Renderer r =
      render::Renderer::create(bench::headless_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, t, 1, false, {}, {});
  Sand sand = Sand::make(0.0f, 0.0f, 0.62f);
  // As with the world, the first upload of the window happens before timing starts, leaving only
  // the dents to the loop.
  r.upload_sand(&sand);
  for (auto _ : state) {
    state.PauseTiming();
    sand.crater(sand.origin_x + 48.0f, sand.origin_z + 48.0f, 2.0f, 0.2f);
    state.ResumeTiming();
    r.upload_sand(&sand);
  }
}
BENCHMARK(BM_UploadSandDent)->Unit(benchmark::kMicrosecond);

// Declared ahead of its definition because the events benchmark below already needs it.
render::Mat4 perspective_at(glm::vec3 eye, glm::vec3 target);

// The frame's events: the staging filled from the effects, then the burns cut to a view.
void BM_EventsFillAndCut(benchmark::State& state) {
  render::events::Ticks t;
  for (std::size_t k = 0; k < 8; ++k) {
    // Each foot has a previous place 0.3 behind along the first component: foot 2 is at 2.0 now
    // and was at 1.7, so the fill at 0.5 has two different positions to work from.
    t.feet[k] = {float(k), 1.0f, 0.6f, 1.0f};
    t.feet_prev[k] = {float(k) - 0.3f, 1.0f, 0.6f, 1.0f};
  }
  // The burns stand in a row 12 apart starting at -120, so number 0 is at -120 and number 10 at 0.
  for (std::size_t k = 0; k < render::events::kBurns; ++k) t.scorch[k] = {12.0f * float(k) - 120.0f, 40.0f, 3.0f, 1.0f};
  render::events::Block b = render::initial_events();
  const std::array<render::frame::Plane, 4> planes = render::frame::side_planes(perspective_at({0, 6, 120}, {0, 3, 60}));
  for (auto _ : state) {
    render::events::fill(b, t, 0.5f);
    // The cut works on a copy, so b keeps its full set of burns for the next round. The copy is
    // part of the timed work.
    render::events::Block drawn = b;
    render::events::cut_burns(drawn, planes, -12.0f, 60.0f, false);
    benchmark::DoNotOptimize(drawn.data());
  }
}
BENCHMARK(BM_EventsFillAndCut)->Unit(benchmark::kMicrosecond);

// Builds a column-major view-projection for a 60 degree vertical field of view at 16:9. The depth
// is reversed with no far plane: clip z is the constant 0.1 and w is the distance ahead, so depth
// is 1 at 0.1 m, 0.01 at 10 m and tends to 0 far away.
render::Mat4 perspective_at(glm::vec3 eye, glm::vec3 target) {
  const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
  // With half the angle at 30 degrees, f is about 1.732, and the horizontal scale below becomes
  // 1.732 * 9 / 16, about 0.974.
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  glm::mat4 proj(0.0f);
  proj[0][0] = f * 9.0f / 16.0f;
  proj[1][1] = f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  render::Mat4 out{};
  const glm::mat4 vp = proj * view;
  std::copy_n(glm::value_ptr(vp), 16, out.begin());
  return out;
}

void BM_ViewFootprint(benchmark::State& state) {
  const render::Mat4 vp = perspective_at({0, 6, 120}, {0, 3, 60});
  for (auto _ : state) benchmark::DoNotOptimize(render::frame::view_footprint(vp, -12.0f, 60.0f));
}
BENCHMARK(BM_ViewFootprint)->Unit(benchmark::kMicrosecond);

void BM_BoxFootprint(benchmark::State& state) {
  render::Camera cam;
  cam.focus = {10, 2, 30};
  // The cascade is worked out once, so only the footprint of its box is timed. The direction
  // passed in is very nearly of unit length.
  const render::Mat4 near = render::cascades::near_cascade(cam, {0.3f, 0.8f, 0.52f}, 2048);
  for (auto _ : state) benchmark::DoNotOptimize(render::frame::box_footprint(near, -12.0f, 60.0f));
}
BENCHMARK(BM_BoxFootprint)->Unit(benchmark::kMicrosecond);

// The scene pass's index ranges for a view along the ground, nearest first.
void BM_GroundRanges(benchmark::State& state) {
  const std::vector<render::frame::CellRow> rows =
      render::frame::view_footprint(perspective_at({0, 6, 120}, {0, 3, 60}), -12.0f, 60.0f);
  for (auto _ : state) {
    // The ranges are made anew each round because the sort reorders them in place; a kept list
    // would arrive already sorted from the second round on. The 120 given to the sort is the eye's
    // z in the view above.
    std::vector<render::grid::IndexRange> ranges = render::grid::span_ranges(rows);
    render::grid::nearest_first(ranges, 120.0f, render::grid::kRowIndices);
    benchmark::DoNotOptimize(ranges.data());
  }
}
BENCHMARK(BM_GroundRanges)->Unit(benchmark::kMicrosecond);

}  // namespace
