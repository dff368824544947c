#include <benchmark/benchmark.h>

#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

#include "../world_cache.h"

namespace {

constexpr auto& port_world = kor::bench::map_world<kor::Map::Port>;

void BM_PortWorldCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::World::create(kor::Map::Port, false));
}
BENCHMARK(BM_PortWorldCreate)->Unit(benchmark::kMillisecond);

// One tick while a blasted stack's containers tumble (the copy is outside the timing).
void BM_PortTickToppling(benchmark::State& state) {
  kor::World base = port_world();
  for (std::size_t i = 0; i < base.port->stacks.size(); ++i) {
    const kor::Stack& s = base.port->stacks[i];
    if (!s.block || s.levels < 4) continue;
    kor::weapons::explode(base, {s.x + s.length / 2.0f, 4.0f, s.z - 0.6f}, 2.0f, {});
    break;
  }
  for (int t = 0; t < 5; ++t) base.step(kor::TickInput{}, 0.0f);
  kor::bench::time_one_tick(state, base);
}
BENCHMARK(BM_PortTickToppling)->Unit(benchmark::kMillisecond);

void BM_PortDrawInstances(benchmark::State& state) {
  kor::World w = port_world();
  const kor::Stack& s = w.port->stacks[0];
  kor::port::impact(w, {s.x + 1.0f, 3.5f, s.z - 0.4f}, 2.0f);
  std::vector<kor::DrawInstance> out;
  for (auto _ : state) {
    out.clear();
    kor::port::emit_instances(*w.port, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["instances"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PortDrawInstances)->Unit(benchmark::kMicrosecond);

}  // namespace
