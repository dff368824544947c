// The replay cameras' view queries on the busiest map: every building, tree and parked car of the
// city standing, a dozen smoke puffs in the air, eyes ringed around a street crossing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../../sim/world_cache.h"
#include "app/replay/lift_points.h"
#include "app/replay/shot_geometry.h"
#include "app/replay/visibility.h"

namespace {

using kor::Vec3;
namespace replay = kor::replay;
namespace director = kor::replay_director;

// A replay world has stepped, so its physics queries go through the engine's broadphase.
kor::World stepped_city() {
  kor::World w = kor::bench::map_world<kor::Map::City>();
  w.step(kor::TickInput{}, 0.0f);
  return w;
}

struct Scene {
  const kor::World world = stepped_city();
  director::TreeGrid grid = director::tree_grid(world);
  std::vector<replay::SmokePuff> smoke;
  std::vector<Vec3> eyes;
  Vec3 subject{0.0f};

  Scene() {
    const kor::City& c = *world.terrain.city;
    subject = {c.streets_x[c.streets_x.size() / 2], 4.0f, c.streets_z[c.streets_z.size() / 2]};
    for (int i = 0; i < 12; ++i)
      smoke.push_back({subject.x + 3.0f * static_cast<float>(i % 4) - 4.0f, 5.0f + static_cast<float>(i / 4),
                       subject.z + 2.0f * static_cast<float>(i / 4), 2.5f, 0.4f, 0.1f});
    // 138 eyes, as many as the director tries a sample: rings of bearings at three distances and heights.
    for (int i = 0; i < 138; ++i) {
      const float b = static_cast<float>(i) * 0.7f;
      const float d = 12.0f + 10.0f * static_cast<float>(i % 3);
      eyes.push_back(subject + Vec3{d * std::cos(b), 3.0f + 4.0f * static_cast<float>(i % 3), d * std::sin(b)});
    }
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

// One candidate's visibility: may the camera stand there, and what hides the subject.
void BM_ReplayVisibility_CityCandidate(benchmark::State& state) {
  const Scene& s = scene();
  std::size_t i = 0;
  for (auto _ : state) {
    const Vec3 eye = s.eyes[i++ % s.eyes.size()];
    bool ok = director::camera_spot_clear(s.world, s.grid, eye);
    auto hidden = director::occluder(s.world, s.grid, s.smoke, eye, s.subject, std::nullopt);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(hidden);
  }
}
BENCHMARK(BM_ReplayVisibility_CityCandidate);

// The sight line and smoke of one reel-camera eye, the placement search's unit.
void BM_ReplayShotGeometry_CityEye(benchmark::State& state) {
  const Scene& s = scene();
  std::size_t i = 0;
  for (auto _ : state) {
    const Vec3 eye = s.eyes[i++ % s.eyes.size()];
    bool ok = replay::eye_clear(s.world, s.grid, eye, s.subject, std::nullopt, 3.0f, std::nullopt);
    float smoke = replay::smoke_opacity(s.smoke, eye, s.subject);
    float sides = replay::side_blockage_near(s.world, eye, s.subject, std::nullopt);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(smoke);
    benchmark::DoNotOptimize(sides);
  }
}
BENCHMARK(BM_ReplayShotGeometry_CityEye);

// The nine frame rays of a candidate: open sky and the foreground.
void BM_ReplayVisibility_CityFrameRays(benchmark::State& state) {
  const Scene& s = scene();
  std::size_t i = 0;
  for (auto _ : state) {
    const Vec3 eye = s.eyes[i++ % s.eyes.size()];
    auto open = director::open_rays(s.world, eye, s.subject, 0.7f, 16.0f / 9.0f, 300.0f);
    auto hits = director::foreground_hits(s.world, eye, s.subject, 0.7f, 16.0f / 9.0f, 15.0f);
    benchmark::DoNotOptimize(open);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_ReplayVisibility_CityFrameRays);

// The lift points of a collapse-heavy highlight: each collapse looks up its building.
void BM_ReplayLiftPoints_CityCollapses(benchmark::State& state) {
  const Scene& s = scene();
  const kor::City& c = *s.world.terrain.city;
  std::vector<kor::HighlightMoment> moments;
  for (std::size_t i = 0; i < 8; ++i) {
    kor::HighlightMoment m;
    m.tick = 100 + 10 * i;
    m.kind = i % 4 == 3 ? kor::HighlightKind::Topple : kor::HighlightKind::Collapse;
    const kor::BuildingShape& b = c.shapes[(i * 37) % c.shapes.size()];
    m.position = (b.min + b.max) * 0.5f;
    moments.push_back(m);
  }
  for (auto _ : state) {
    auto points = director::lift_points(moments, s.world);
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["buildings"] = static_cast<double>(c.shapes.size());
}
BENCHMARK(BM_ReplayLiftPoints_CityCollapses);

// The clear-spot walk of the rig from inside a building toward the street.
void BM_ReplayShotGeometry_CityNearestClearSpot(benchmark::State& state) {
  const Scene& s = scene();
  const kor::BuildingShape& b = s.world.terrain.city->shapes.front();
  const Vec3 inside = (b.min + b.max) * 0.5f;
  for (auto _ : state) {
    auto p = replay::nearest_clear_spot(s.world, inside, s.subject, 0.5f);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ReplayShotGeometry_CityNearestClearSpot);

}  // namespace
