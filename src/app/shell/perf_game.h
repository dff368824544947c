#pragma once
// What the performance monitor reads of the game each frame: the scene the frame shows, and the
// KOR_HITCH stall made on purpose once a run has recorded that far.
#include <optional>

#include "app/perf/perfmon.h"

namespace kor::game {
struct Game;
}

namespace kor::perfmon {

// None while paused; a replay with the map it shows; the title outside a run; the debrief once
// the run has its summary; in play a collapse, a storm front or plain play.
std::optional<Scene> frame_context(const game::Game& g);
// KOR_HITCH ("seconds,ms"): once a process, when an unended run has recorded that many seconds,
// the event-loop thread sleeps for the stall.
void hitch_env(const game::Game& g);

}  // namespace kor::perfmon
