#pragma once
// The scripted run driver: environment switches that start and end runs without a player.
// Called by the app frame once a frame, after the match update.
namespace kor::game {
struct Game;
}

namespace kor::capture {

// KOR_START starts the title's run once; KOR_END ends a running run as won or lost once.
void drive(game::Game& g);

}  // namespace kor::capture
