/*
 * Times the camera drone as it follows a walking subject through a generated city. A scene owns
 * the drone and moves subject, enemies and clock on by one 60 Hz step per frame, then updates the
 * drone against the shared city. Creating a scene already runs two seconds of this, so the loops
 * start from a drone in motion. One benchmark lets searches fall due naturally, another forces
 * them each frame, and the last calls the view search directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/camera/drone.h"
#include "sim/terrain/terrain.h"

namespace {

using kor::CameraStyle;
using kor::Drone;
using kor::Vec3;

// Generated on first use and shared by all scenes, so its cost falls before the timed loops.
const kor::Terrain& city() {
  static const kor::Terrain t = *kor::Terrain::generate(kor::Map::City);
  return t;
}

// The subject walks a square of streets; three enemies keep pace 40 to 70 m ahead.
struct Scene {
  Drone drone;
  Vec3 subject{0.0f};
  float heading = 0.0f;
  double time = 0.0;
  int step = 0;

  // The style must be set before the warm-up, since each frame acts on it. The 120 frames at 1/60
  // s make two seconds.
  explicit Scene(CameraStyle style) : drone(Drone::with_default_tune(start())) {
    drone.style = style;
    subject = start();
    for (int i = 0; i < 120; ++i) frame();
  }
  // The crossing of the middle streets in x and z, 2 m up. The walk also reads the x street two
  // further on, so the city needs at least five x streets.
  static Vec3 start() {
    const kor::City& c = *city().city;
    return {c.streets_x[c.streets_x.size() / 2], 2.0f, c.streets_z[c.streets_z.size() / 2]};
  }
  void frame() {
    constexpr float dt = 1.0f / 60.0f;
    const kor::City& c = *city().city;
    const float side = c.streets_x[c.streets_x.size() / 2 + 2] - start().x;
    // The place follows from the step count at 6.4 m/s, so no error builds up. After 600 steps s
    // is 64 m; with a side of 50 m that is leg 1, 14 m along it. The remainder keeps leg within 0
    // to 3.
    const float s = std::fmod(static_cast<float>(step) * 6.4f * dt, 4.0f * side);
    const int leg = static_cast<int>(s / side);
    const float f = s - static_cast<float>(leg) * side;
    const Vec3 o = start();
    const Vec3 dirs[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    const Vec3 corners[4] = {o, o + dirs[0] * side, o + dirs[0] * side + dirs[1] * side, o + dirs[1] * side};
    subject = corners[leg] + dirs[leg] * f;
    // Heading 0 looks along +z and a quarter turn looks along +x, hence x before z.
    heading = std::atan2(dirs[leg].x, dirs[leg].z);
    // The marks are rebuilt each frame but keep the ids 10 to 12, so they remain the same three
    // enemies from one frame to the next. They lie 40, 55 and 70 m along the leg, with an added
    // shift along world x.
    drone.marks.clear();
    for (std::uint32_t k = 0; k < 3; ++k)
      drone.marks.push_back({k + 10,
                             subject + dirs[leg] * (40.0f + 15.0f * static_cast<float>(k)) +
                                 Vec3{static_cast<float>(k) * 6.0f, 0.0f, 0.0f},
                             1.0f});
    time += dt;
    ++step;
    // First person needs the pose of this very frame, so it is set before the update.
    if (drone.style == CameraStyle::FirstPerson) drone.cockpit = kor::CockpitPose{heading, -0.1f, subject, heading};
    drone.update(city(), subject, heading, dirs[leg] * 6.4f, time, dt, time, dt);
  }
};

// Frames as they come: the searches run at their own intervals.
void BM_DroneUpdate(benchmark::State& state) {
  Scene scene(static_cast<CameraStyle>(state.range(0)));
  for (auto _ : state) scene.frame();
  state.SetLabel(std::string(kor::camera_style::key(scene.drone.style)));
}
BENCHMARK(BM_DroneUpdate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The worst frame of each style: its search or shot choice runs every time.
void BM_DroneUpdateSearch(benchmark::State& state) {
  Scene scene(static_cast<CameraStyle>(state.range(0)));
  // The warm-up has already counted shots and rays, so the totals so far are subtracted at the
  // end.
  const std::uint32_t shots = scene.drone.shots_scored, rays = scene.drone.rays_cast;
  for (auto _ : state) {
    // Moves the timers on so that a search is due, and drops any running transition. The shot and
    // action are optional, hence the checks.
    scene.drone.probe_timer = 1.0f;
    if (scene.drone.shot) scene.drone.shot->since_choice = 1.0f;
    if (scene.drone.action) scene.drone.action->transition.reset();
    scene.frame();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["full_costs"] = static_cast<double>(scene.drone.shots_scored - shots) / n;
  state.counters["rays"] = static_cast<double>(scene.drone.rays_cast - rays) / n;
  state.SetLabel(std::string(kor::camera_style::key(scene.drone.style)));
}
BENCHMARK(BM_DroneUpdateSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_BestView(benchmark::State& state) {
  Scene scene(CameraStyle::Agile);
  std::vector<kor::FramePoint> points;
  // The points are gathered once from the warmed-up marks, leaving only the view search in the
  // loop.
  kor::drone::mark_points(scene.drone, kor::drone::unclaimed_marks(scene.drone), scene.subject.x, scene.subject.z,
                          120.0f, points);
  for (auto _ : state)
    benchmark::DoNotOptimize(scene.drone.best_view(city(), scene.subject, points, scene.heading + 3.14159f, 0.61f));
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_BestView)->Unit(benchmark::kMicrosecond);

}  // namespace
