#include <benchmark/benchmark.h>

#include <vector>

#include "sim/combat/projectiles.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace {

using kor::Projectile;
using kor::Vec3;
using kor::World;

// The valley after its first tick (the physics engine built), with a wave's worth of
// fire in the air: rounds crossing the field and rockets homing on the player.
World volley_world() {
  World w = *World::create(kor::Map::Valley, false);
  kor::replay::apply_and_step(kor::TickInput{}, w);
  return w;
}

std::vector<Projectile> volley(const World& w, int rounds, int rockets) {
  std::vector<Projectile> shots;
  const Vec3 p = w.player().pos;
  for (int i = 0; i < rounds; ++i) {
    Projectile s;
    s.pos = p + Vec3{-60.0f + 2.0f * static_cast<float>(i), 8.0f, -80.0f};
    s.vel = {0.0f, 0.0f, 105.0f};
    s.shooter = 999;
    s.life = 1.6f;
    s.damage = 2.3f;
    shots.push_back(s);
  }
  for (int i = 0; i < rockets; ++i) {
    Projectile s;
    s.pos = p + Vec3{-40.0f + 7.0f * static_cast<float>(i), 12.0f, 90.0f};
    s.vel = {0.0f, 3.0f, -26.0f};
    s.shooter = 999;
    s.life = 4.0f;
    s.damage = 55.0f;
    s.target = p;
    s.age = 0.5f;
    s.explosive = 1;
    shots.push_back(s);
  }
  return shots;
}

// One projectile stage over a fresh volley; the effect pools are emptied each time so
// that every puff is made rather than dropped.
void BM_ProjectileStage(benchmark::State& state) {
  World w = volley_world();
  const std::vector<Projectile> shots = volley(w, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    w.projectiles = shots;
    w.fx.billow.particles.clear();
    w.fx.glow.particles.clear();
    kor::world::projectile_stage(w);
    benchmark::DoNotOptimize(w.projectiles.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shots.size()));
}
BENCHMARK(BM_ProjectileStage)->Args({60, 0})->Args({0, 12})->Args({60, 12})->Unit(benchmark::kMicrosecond);

// Twelve shells on their arcs towards the player.
void BM_LobStage(benchmark::State& state) {
  World w = volley_world();
  std::vector<kor::Lob> shells;
  const Vec3 p = w.player().pos;
  for (int i = 0; i < 12; ++i) {
    kor::Lob s;
    s.shooter = 999;
    s.pos = p + Vec3{-60.0f + 10.0f * static_cast<float>(i), 30.0f, 70.0f};
    s.vel = {0.0f, 4.0f, -30.0f};
    s.gravity = 9.0f;
    s.landing = p;
    s.elapsed = 0.5f;
    s.flight_time = 2.5f;
    shells.push_back(s);
  }
  for (auto _ : state) {
    w.lobs = shells;
    w.fx.billow.particles.clear();
    w.fx.glow.particles.clear();
    kor::world::lob_stage(w);
    benchmark::DoNotOptimize(w.lobs.data());
  }
}
BENCHMARK(BM_LobStage)->Unit(benchmark::kMicrosecond);

}  // namespace
