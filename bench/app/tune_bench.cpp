/*
 * Times loading, saving, parsing and printing one filled-in Tune. The load and save benchmarks
 * select the bench folder first, and the load one also saves the sample before its loop so that
 * there is something to read. The two text benchmarks build the same sample and work on it in
 * memory.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/settings/tune.h"
#include "data_folder.h"

namespace kor::tune {
namespace {

void in_bench_folder() {
  // Being static, the folder object is made on the first call and kept until the program ends,
  // while use() runs on every call.
  static const bench::DataFolder folder("kor-bench-");
  folder.use();
}

Tune sample() {
  Tune t = load_from(std::nullopt);
  t.calib = Calib{3, "llvmpipe (LLVM 15.0.7, 256 bits)", {1, 2, 3, 4, 5, 6, 7, 8}, {640, 360},
                  true, {3, 16.5f}, {2, 8.25f}, false, true, "0.1"};
  t.start_gpu = "llvmpipe (LLVM 15.0.7, 256 bits)";
  return t;
}

void BM_TuneLoad(benchmark::State& state) {
  in_bench_folder();
  (void)save(sample());
  for (auto _ : state) benchmark::DoNotOptimize(load());
}
BENCHMARK(BM_TuneLoad);

void BM_TuneSave(benchmark::State& state) {
  in_bench_folder();
  const Tune t = sample();
  for (auto _ : state) benchmark::DoNotOptimize(save(t));
}
BENCHMARK(BM_TuneSave);

void BM_TuneFromText(benchmark::State& state) {
  // The text is made once before the loop, so only from_text is timed, and its length gives the
  // bytes per pass.
  const std::string text = sample().to_text_pretty().value();
  for (auto _ : state) benchmark::DoNotOptimize(Tune::from_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TuneFromText);

void BM_TuneToText(benchmark::State& state) {
  const Tune t = sample();
  for (auto _ : state) benchmark::DoNotOptimize(t.to_text_pretty());
}
BENCHMARK(BM_TuneToText);

}  // namespace
}  // namespace kor::tune
