/*
 * Times the physics on one large scene: steps, cache rebuilds, copies, ray casts and a heightfield
 * swap. big_scene() lays fixed and loose bodies on the ground from hills(), and settled() keeps
 * the result after 60 steps. The benchmarks work on copies of it, so they share one starting state
 * and leave the original alone. A copy has no engine until its first step, so those that need one
 * step once before timing.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/common/num.h"
#include "sim/physics/physics.h"
#include "sim/common/rng.h"

namespace {

using namespace kor;

// Heights stay within 3 of zero and are stored row by row, ix running fastest; ground_at() relies
// on the same index order.
std::vector<float> hills(float phase) {
  std::vector<float> g(kHeightfieldSamples);
  for (int iz = 0; iz < kHeightfieldSide; ++iz)
    for (int ix = 0; ix < kHeightfieldSide; ++ix)
      g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)] =
          3.0f * std::sin(0.04f * static_cast<float>(ix) + phase) * std::cos(0.03f * static_cast<float>(iz));
  return g;
}

float ground_at(const std::vector<float>& g, float x, float z) {
  // Samples lie 1.25 apart from -260 on, so x = 0 gives index 208. The cast drops the fraction
  // instead of blending neighbours, and points beyond the edge take the edge sample.
  int ix = std::clamp(static_cast<int>((x + 260.0f) / 1.25f), 0, 416);
  int iz = std::clamp(static_cast<int>((z + 260.0f) / 1.25f), 0, 416);
  return g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)];
}

// A map's worth of fixed things (half trees as fixed bodies, half rocks and building boxes as
// parentless colliders) and 600 loose bodies dropped in clusters.
Physics big_scene() {
  std::vector<float> g = hills(0.0f);
  Physics p(g);
  Pcg32 rng = rng_start::kWorld;
  // All random values come from this one generator, so adding, removing or moving a call changes
  // everything placed after it.
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  for (int i = 0; i < 1500; ++i) {
    float x = u(-250, 250), z = u(-250, 250);
    BodyDesc d;
    d.type = BodyType::Fixed;
    d.pose.translation = {x, ground_at(g, x, z) + 3.0f, z};
    BodyHandle b = p.insert_body(d);
    Collider c;
    c.shape = physics::cylinder(3.0f, 0.3f);
    c.parent = b;
    c.friction = 0.8f;
    c.memberships = physics::group::kFixed;
    c.filter = physics::group::kMoving;
    c.user = UserData{static_cast<std::uint32_t>(i), 2, 0};
    p.insert_collider(c);
  }
  for (int i = 0; i < 1500; ++i) {
    float x = u(-250, 250), z = u(-250, 250);
    if (i % 2) {
      p.add_static_box({x, ground_at(g, x, z), z}, glm::quat(1, 0, 0, 0), {u(1, 3), u(1, 3), u(1, 3)});
    } else {
      glm::vec3 half{u(2, 6), u(3, 10), u(2, 6)};
      // The centre is set so that the underside lies 1 below the sampled ground: with ground 2 and
      // half.y 5 the centre is at 6 and the underside at 1. This keeps a wide box from hovering on
      // a slope.
      p.add_static_collider(physics::cuboid(half), Pose{{x, ground_at(g, x, z) + half.y - 1.0f, z}}, 6,
                            static_cast<std::uint32_t>(i), false);
    }
  }
  std::vector<glm::vec3> shard = {{0, 0, 0}, {0.6f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.4f}, {0.4f, 0.4f, 0.3f}};
  // One hull is built here and shared by all the loose bodies that use it. The five points don't
  // lie in one plane, so they enclose a volume.
  SharedShape hull = *physics::convex_hull(shard);
  for (int i = 0; i < 600; ++i) {
    // Thirty bodies a cluster make 20 clusters in two rows of ten. Body 370 is in cluster 12,
    // column 2 of row 1, centred on (-100, 0). The spread of 6 either way crowds them enough to
    // pile up.
    int cluster = i / 30;
    float cx = -180.0f + 40.0f * static_cast<float>(cluster % 10), cz = -60.0f + 60.0f * static_cast<float>(cluster / 10);
    float x = cx + u(-6, 6), z = cz + u(-6, 6);
    BodyDesc d;
    d.pose.translation = {x, ground_at(g, x, z) + u(1, 4), z};
    d.angvel = {u(-1, 1), u(-1, 1), u(-1, 1)};
    d.linear_damping = 0.05f;
    d.angular_damping = 0.4f;
    BodyHandle b = p.insert_body(d);
    Collider c;
    // The ball test comes first, so i = 60 is a ball although it also divides by three. That makes
    // 30 balls, 190 hulls and 380 boxes.
    c.shape = i % 20 == 0 ? physics::ball(u(0.2f, 0.6f)) : i % 3 == 0 ? hull : physics::cuboid({u(0.3f, 1.2f), u(0.3f, 0.8f), u(0.3f, 1.2f)});
    c.parent = b;
    c.memberships = physics::group::kMoving;
    c.filter = 15;
    c.force_events = i % 4 == 0;
    c.force_threshold = 0.3f;
    c.user = UserData{static_cast<std::uint32_t>(i), 7, 0};
    p.insert_collider(c);
  }
  return p;
}

const Physics& settled() {
  static const Physics s = [] {
    Physics p = big_scene();
    for (int t = 0; t < 60; ++t) p.step(kDt);
    return p;
  }();
  return s;
}

// Arg: ticks run before timing. One second after the drop most loose bodies still move;
// after ten most rest.
void BM_PhysicsStep(benchmark::State& state) {
  Physics p = settled();
  for (int t = 0; t < state.range(0); ++t) p.step(kDt);
  for (auto _ : state) p.step(kDt);
  std::size_t awake = 0;
  for (std::size_t i = 0; i < p.bodies().slot_count(); ++i) {
    // A slot may hold no body, so its value is tested before it is read. Fixed bodies are left out
    // of the count.
    const auto& s = p.bodies().slot(i);
    awake += s.value && s.value->is_dynamic() && !s.value->sleeping;
  }
  state.counters["awake"] = static_cast<double>(awake);
}
// The scene changes as it runs, so the iteration count is fixed: each run then times the same 240
// ticks.
BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(600)->Iterations(240)->Unit(benchmark::kMillisecond);

// The cache dropped and rebuilt in place, as the live world does every 150 ticks.
void BM_PhysicsRebuildAndFirstStep(benchmark::State& state) {
  Physics p = settled();
  p.step(kDt);
  for (auto _ : state) {
    p.clear_pipeline_cache();
    p.step(kDt);
  }
}
BENCHMARK(BM_PhysicsRebuildAndFirstStep)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_PhysicsRebuildAndFirstStepSettled(benchmark::State& state) {
  Physics p = settled();
  // Ten more seconds let most bodies come to rest, so this rebuild can be compared with the one
  // above, where many still move.
  for (int t = 0; t < 600; ++t) p.step(kDt);
  for (auto _ : state) {
    p.clear_pipeline_cache();
    p.step(kDt);
  }
}
BENCHMARK(BM_PhysicsRebuildAndFirstStepSettled)->Iterations(1000)->Unit(benchmark::kMillisecond);

// A copy's first step builds a fresh engine.
void BM_PhysicsCopyFreshBuildAndFirstStep(benchmark::State& state) {
  for (auto _ : state) {
    // The copy is inside the timing; BM_PhysicsCopy measures that share alone.
    Physics p = settled();
    p.step(kDt);
    benchmark::DoNotOptimize(p.contacts.data());
  }
}
BENCHMARK(BM_PhysicsCopyFreshBuildAndFirstStep)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PhysicsCopy(benchmark::State& state) {
  const Physics& s = settled();
  for (auto _ : state) {
    Physics p = s;
    benchmark::DoNotOptimize(&p);
  }
}
BENCHMARK(BM_PhysicsCopy)->Unit(benchmark::kMillisecond);

// A 320 m shot across the map, as the projectile traces ask it.
void BM_PhysicsRayKind(benchmark::State& state) {
  Physics p = settled();
  // This step builds the engine that the ray then uses; without it the cast would take the
  // slower-to-set-up path of the next benchmark's plain state.
  p.step(kDt);
  float z = -200.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.cast_ray_kind({-160.0f, 4.0f, z}, glm::normalize(glm::vec3(1.0f, -0.01f, 0.2f)), 320.0f));
    z = z > 200.0f ? -200.0f : z + 7.0f;
  }
}
BENCHMARK(BM_PhysicsRayKind)->Unit(benchmark::kMicrosecond);

// The same on a copy that has not stepped yet: the plain state is walked.
void BM_PhysicsRayKindNoEngine(benchmark::State& state) {
  Physics p = settled();
  float z = -200.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.cast_ray_kind({-160.0f, 4.0f, z}, glm::normalize(glm::vec3(1.0f, -0.01f, 0.2f)), 320.0f));
    z = z > 200.0f ? -200.0f : z + 7.0f;
  }
}
BENCHMARK(BM_PhysicsRayKindNoEngine)->Unit(benchmark::kMicrosecond);

// A crater's worth of change (16 x 16 samples), as a blast leaves it.
void BM_HeightfieldReplace(benchmark::State& state) {
  Physics p = settled();
  p.step(kDt);
  std::vector<float> g = hills(0.0f);
  float sign = -1.0f;
  for (auto _ : state) {
    for (int iz = 200; iz < 216; ++iz)
      for (int ix = 100; ix < 116; ++ix) g[static_cast<std::size_t>(iz * kHeightfieldSide + ix)] += sign;
    // The block sinks by 1 on one pass and rises by 1 on the next, so each swap brings a real
    // change while the ground never drifts away.
    sign = -sign;
    p.replace_heightfield(p.terrain_heightfield(g));
  }
}
BENCHMARK(BM_HeightfieldReplace)->Unit(benchmark::kMillisecond);

}  // namespace
