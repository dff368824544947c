// The shot cameras' costs on the city map: one placement grid of the cut camera, one orbit
// search of the baseline shot, and a chase camera step that re-plans.
#include <benchmark/benchmark.h>

#include "app/replay/chase.h"
#include "app/replay/cut.h"
#include "app/replay/reel_camera.h"
#include "sim/core/world.h"

namespace {

using namespace kor;
using namespace kor::replay;

// The world is built on the first call and then shared by the benchmarks here; it is const, so
// none of them can alter it for the next.
const World& city() {
  static const World w = *World::create(Map::City, false);
  return w;
}

// The single moment at tick 300 lies inside the clip's 200 to 500, and the benchmarks ask for
// their shots at that tick or the one after.
HighlightClip clip_of(HighlightKind kind, Vec3 at) {
  HighlightClip c;
  c.kind = kind;
  HighlightMoment m;
  m.tick = 300;
  m.kind = kind;
  m.position = at;
  m.weight = 1.0f;
  c.moments.push_back(m);
  c.start = 200;
  c.end = 500;
  return c;
}

// No smoke, now or ahead. The contexts keep the addresses of these two, which live as long as the
// process.
const std::vector<SmokePuff> kSmoke;
const std::vector<std::pair<std::uint64_t, std::vector<SmokePuff>>> kAhead;

// The result holds a pointer to the subjects, not a copy, so the caller's vector must outlive it;
// the benchmarks keep theirs in a local.
ShotFrame frame(const World& w, Vec3 subject, const std::vector<Vec3>& subjects, std::uint64_t tick, float dt) {
  const Vec3 p = w.player().body_point();
  return ShotFrame{replay::Pose{w.player().pos, p}, p, subject, &subjects, tick, dt, 0.0f, 16.0f / 9.0f};
}

void BM_CutPlacementGrid(benchmark::State& state) {
  const World& w = city();
  const Vec3 subject = w.player().pos + Vec3{22.0f, 2.0f, 6.0f};
  CutCamera cam(clip_of(HighlightKind::Kill, subject), w, CutTune::standard());
  const std::vector<Vec3> subjects{subject};
  const ShotContext context{&kSmoke, &kAhead, 300};
  // One untimed update with no time passed comes first, so the timed searches run on a camera that
  // has already been placed in the world once.
  cam.update(w, context, frame(w, subject, subjects, 300, 0.0f));
  for (auto _ : state) cam.search_placement(w, context, w.player().body_point(), subject, 300, false);
  state.counters["scored"] = cam.scored;
}
BENCHMARK(BM_CutPlacementGrid)->Unit(benchmark::kMillisecond);

void BM_OrbitSearch(benchmark::State& state) {
  const World& w = city();
  const Vec3 subject = w.player().pos + Vec3{30.0f, 0.0f, 10.0f};
  const ShotContext context{&kSmoke, &kAhead, 300};
  ReelCamera cam = baseline_shot(clip_of(HighlightKind::Collapse, subject), w, context);
  // Kept so that each search starts from the bearing and lift of the baseline shot, whatever the
  // previous search left in the camera.
  const float bearing = cam.bearing, lift = cam.lift;
  for (auto _ : state) {
    cam.bearing = bearing;
    cam.lift = lift;
    benchmark::DoNotOptimize(orbit_search(cam, w, context, 300, 0.0f, subject));
  }
}
BENCHMARK(BM_OrbitSearch)->Unit(benchmark::kMillisecond);

void BM_ChaseStep(benchmark::State& state) {
  const World& w = city();
  const Vec3 subject = w.player().pos + Vec3{22.0f, 2.0f, 6.0f};
  ChaseCamera cam(clip_of(HighlightKind::Kill, subject), w);
  const std::vector<Vec3> subjects{subject};
  const ShotContext context{&kSmoke, &kAhead, 300};
  cam.update(w, context, frame(w, subject, subjects, 300, 0.0f));
  for (auto _ : state) {
    cam.search_timer = 0.0f;  // every step re-plans: the worst frame
    // The tick stays at 301 and the world stands still, so between iterations only the camera's
    // own state can change.
    cam.update(w, context, frame(w, subject, subjects, 301, 1.0f / 60.0f));
  }
}
BENCHMARK(BM_ChaseStep)->Unit(benchmark::kMillisecond);

}  // namespace
