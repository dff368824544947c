#include <benchmark/benchmark.h>

#include <optional>

#include "sim/destruction/collapse.h"
#include "sim/core/world.h"

#include "../world_cache.h"

namespace {

constexpr auto& city_world = kor::bench::map_world<kor::Map::City>;

// The building with the most storey cells.
std::uint32_t largest_building(const kor::City& c) {
  std::uint32_t best = 0;
  std::size_t cells = 0;
  for (std::uint32_t i = 0; i < c.frames.size(); ++i) {
    if (c.frames[i].slab_present.size() > cells) {
      best = i;
      cells = c.frames[i].slab_present.size();
    }
  }
  return best;
}

// A strong blast at the foot of the largest building's middle column: the hit, the
// frame settle and the break-up it starts.
void BM_BlastBuilding(benchmark::State& state) {
  const kor::World& base = city_world();
  const std::uint32_t b = largest_building(*base.terrain.city);
  const kor::frame::Frame& f = base.terrain.city->frames[b];
  const glm::vec3 p{f.xs[f.nx / 2], 3.0f, f.zs[f.nz / 2]};
  std::size_t chunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kor::World w = base;
    state.ResumeTiming();
    kor::collapse::blast_building(w, p, 3.0f);
    chunks = w.chunks.size();
  }
  state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_BlastBuilding)->Unit(benchmark::kMillisecond);

// Every cell of the largest building lost in one break: the worst break-up of a tick.
void BM_BreakWholeBuilding(benchmark::State& state) {
  const kor::World& base = city_world();
  const std::uint32_t b = largest_building(*base.terrain.city);
  const kor::frame::Frame& f = base.terrain.city->frames[b];
  kor::frame::FrameBreak brk;
  for (std::uint32_t i = 0; i < f.slab_present.size(); ++i) brk.slabs.push_back(f.slab_cell(i));
  std::size_t chunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kor::World w = base;
    state.ResumeTiming();
    kor::collapse::break_building(w, b, brk);
    chunks = w.chunks.size();
  }
  state.counters["cells"] = static_cast<double>(brk.slabs.size());
  state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_BreakWholeBuilding)->Unit(benchmark::kMillisecond);

// The same with the physics engine built, as in a running game: every new collider
// reaches the engine's copy of its body.
void BM_BreakWholeBuildingLive(benchmark::State& state) {
  const kor::World& base = city_world();
  const std::uint32_t b = largest_building(*base.terrain.city);
  const kor::frame::Frame& f = base.terrain.city->frames[b];
  kor::frame::FrameBreak brk;
  for (std::uint32_t i = 0; i < f.slab_present.size(); ++i) brk.slabs.push_back(f.slab_cell(i));
  for (auto _ : state) {
    state.PauseTiming();
    kor::World w = base;
    w.physics.step(kor::kDt);
    state.ResumeTiming();
    kor::collapse::break_building(w, b, brk);
  }
}
BENCHMARK(BM_BreakWholeBuildingLive)->Unit(benchmark::kMillisecond);

// The collapse stage of one tick half a second into the fall of the whole largest
// building: contacts, strikes, impacts, dust, rests and the rubble hand-over, with the
// billow pool full. The physics step before it is not timed.
void BM_CollapseUpdate(benchmark::State& state) {
  static const kor::World falling = [] {
    kor::World w = city_world();
    const std::uint32_t b = largest_building(*w.terrain.city);
    const kor::frame::Frame& f = w.terrain.city->frames[b];
    kor::frame::FrameBreak brk;
    for (std::uint32_t i = 0; i < f.slab_present.size(); ++i) brk.slabs.push_back(f.slab_cell(i));
    kor::collapse::break_building(w, b, brk);
    for (int t = 0; t < 30; ++t) {
      w.physics.step(kor::kDt, w.terrain);
      kor::collapse::update(w);
    }
    while (!w.fx.billow.full()) w.fx.billow.particles.push_back(kor::fx::Particle{.size = 1.0f, .life = 3.0f});
    return w;
  }();
  std::optional<kor::World> copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy.reset();
    copy.emplace(falling);
    copy->physics.step(kor::kDt, copy->terrain);
    state.ResumeTiming();
    kor::collapse::update(*copy);
  }
  state.counters["chunks"] = static_cast<double>(falling.chunks.size());
  state.counters["moving"] = static_cast<double>(falling.chunks.live());
}
BENCHMARK(BM_CollapseUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
