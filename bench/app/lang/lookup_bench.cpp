/*
 * Times translation lookups in German and a plural choice with its number filled in, in French.
 * The current language is shared state, so each benchmark sets its own before the loop and puts
 * English back after it.
 */
#include <benchmark/benchmark.h>

#include "app/lang/lang.h"

namespace {

using namespace kor::lang;

void BM_LangLookupHit(benchmark::State& state) {
  set_current(Lang::De);
  for (auto _ : state) benchmark::DoNotOptimize(t("Hull's critical. Find cover."));
  set_current(Lang::En);
}
BENCHMARK(BM_LangLookupHit);

void BM_LangLookupMiss(benchmark::State& state) {
  set_current(Lang::De);
  for (auto _ : state) benchmark::DoNotOptimize(t("Low among the fight"));
  set_current(Lang::En);
}
BENCHMARK(BM_LangLookupMiss);

void BM_LangPluralFill(benchmark::State& state) {
  set_current(Lang::Fr);
  std::uint64_t n = 0;
  for (auto _ : state) {
    // Cycles through 0 to 7, so singular and plural both occur.
    const std::uint64_t count = n++ & 7;
    benchmark::DoNotOptimize(fill(tn("{n} target", "{n} targets", count), {{"n", count}}));
  }
  set_current(Lang::En);
}
BENCHMARK(BM_LangPluralFill);

}  // namespace
