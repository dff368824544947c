#pragma once
// A contract's run from the match's side: starting one, the loadout that progress fits at a run's
// start, the objective line that opens it, and the pay at its end.
#include <cstdint>

namespace kor {
struct RunSetup;
}

namespace kor::game {

struct Game;

// Starts contract 0-5 on its map, building the map here when it is not the current one.
void start_contract(Game& g, std::uint8_t index);
// Leaves the run and starts the contract progress offers after the current one.
void next_contract(Game& g);
// The legs, gun and paint of a new run from progress; the factory loadout in the tutorial.
void fit_run_loadout(RunSetup& setup, bool tutorial);
// At a contract run's start: the way to its first objective replaces the map's introduction.
void say_objective_start(Game& g);
// At the run's end, once: the contract's stars, salvage and medals, and its result for the
// debrief. A forced end (the developer finish, KOR_END) pays nothing into the file.
void pay_contract(Game& g);

}  // namespace kor::game

namespace kor::capture {

// KOR_CONTRACT ("hold", "brawlers" or a contract id): once, with no run active, the scripted
// grants (KOR_PAINT, KOR_EARNED, KOR_GUN, KOR_LEGS), then the contract (seeded by KOR_BOT).
void contract(game::Game& g);

}  // namespace kor::capture
