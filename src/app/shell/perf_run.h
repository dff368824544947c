#pragma once
// The performance run's drive of the game, a frame at a time: the recorded run set up on its
// first call, its inputs fed until the seconds asked for, every step or a stall, its closing line,
// and the reel after it when asked for.
#include "app/perf/perfrun.h"
#include "base/error.h"

namespace kor::game {
struct Game;
}

namespace kor::perfrun {

// True once the run (and its reel) is over and its lines are out; an error when the run's world
// cannot be made.
Result<bool> start(PerfRun& run, game::Game& g);

}  // namespace kor::perfrun
