#pragma once
// The scripted run driver: environment switches that start and end runs without a player.
// Called by the app frame once a frame, after the match update.
namespace kor::game {
struct Game;
}

namespace kor::capture {

// KOR_START starts the title's run once; KOR_CONTRACT starts a contract once, after the scripted
// progress grants; KOR_END ends a running run as won or lost once;
// KOR_BOT hands the player's mech to the autopilot once a run is active.
void drive(game::Game& g);
// KOR_BOT: once, while a run is active, the autopilot takes the player's mech.
void bot(game::Game& g);

}  // namespace kor::capture
