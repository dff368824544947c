#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
#include "../data_folder.h"
#include "sim/core/contract.h"

namespace kor::progress {
namespace {

const bench::DataFolder& folder() {
  static const bench::DataFolder f("kor-bench-progress-");
  f.use();
  return f;
}

// A player some way in: most contracts played, a few items and medals.
Progress seasoned() {
  Progress p;
  p.salvage = 1840;
  for (std::size_t i = 0; i < 5; ++i) set_stars(p, contract::kIds[i], static_cast<std::uint8_t>(1 + i % 7));
  p.owns = {Legs::Strider, Legs::Stompers};
  p.owns_gun = {Gun::Mortar};
  p.medals = {Medal::Untouchable, Medal::CoolHead, Medal::Timber};
  p.legs = Legs::Stompers;
  p.gun = Gun::Mortar;
  p.paint = Paint::Forest;
  return p;
}

// The first load of a process: the file read and parsed, then the tutorial's reward moved over
// and saved at once.
void BM_ProgressLoadWithMigration(benchmark::State& state) {
  const bench::DataFolder& f = folder();
  Progress p = seasoned();
  const std::string text = serialize(p);
  f.write("tutorial.ron", "done\n");
  for (auto _ : state) {
    state.PauseTiming();
    f.write("progress.ron", text);
    reset_for_tests();
    state.ResumeTiming();
    benchmark::DoNotOptimize(load());
  }
}
BENCHMARK(BM_ProgressLoadWithMigration);

// One saving writer: the record changed, written through a temporary file and swapped in.
void BM_ProgressSave(benchmark::State& state) {
  const bench::DataFolder& f = folder();
  f.write("progress.ron", serialize(seasoned()));
  reset_for_tests();
  (void)load();
  for (auto _ : state) commit(true, [](Progress& p) { p.salvage = (p.salvage + 1) % 5000; });
}
BENCHMARK(BM_ProgressSave);

// A won contract's end: stars, pay, medals, the save, the lines and the closest miss.
void BM_ContractEnd(benchmark::State& state) {
  const bench::DataFolder& f = folder();
  f.write("progress.ron", serialize(seasoned()));
  reset_for_tests();
  dev_switch(true);
  ContractState s = contract::new_state(2);
  s.won = 1;
  s.measure = 4;
  s.hull_left = 0.7f;
  s.clock = 100.0f;
  s.storm_kills = 1;
  s.medals = 0x41;
  for (auto _ : state) benchmark::DoNotOptimize(contract_end(s, 2, true));
  dev_switch(false);
}
BENCHMARK(BM_ContractEnd);

}  // namespace
}  // namespace kor::progress
