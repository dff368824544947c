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

enum class Outcome {
  Playing,
  Finished,  // the run (and its reel) is over and its lines are out
  Stuck,     // no step fed for 20 s: its closing line is out, and it measured nothing to trust
};
// An error when the run's world cannot be made.
Result<Outcome> start(PerfRun& run, game::Game& g);

}  // namespace kor::perfrun
