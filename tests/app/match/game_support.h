#pragma once
// A game on the valley for the match tests.
#include <gtest/gtest.h>

#include <memory>

#include "app/match/game.h"

namespace kor::game::test {

inline std::unique_ptr<Game> valley() {
  auto g = make_game(Map::Valley);
  EXPECT_TRUE(g.has_value()) << g.error().message;
  return std::move(*g);
}

}  // namespace kor::game::test
