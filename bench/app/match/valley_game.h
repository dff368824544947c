#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "app/match/game.h"

namespace kor::game::bench {

// A new game on the valley, or none once the benchmark is marked skipped with the reason.
inline std::unique_ptr<Game> valley_game(benchmark::State& state) {
  auto made = make_game(Map::Valley);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return nullptr;
  }
  return std::move(*made);
}

}  // namespace kor::game::bench
