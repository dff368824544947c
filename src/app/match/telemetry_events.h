#pragma once
// The match's reports to telemetry: a run's start, its statistics, and a run left before its end.
#include <cstdint>
#include <span>
#include <utility>

#include "sim/mech/mech.h"

namespace kor::game {
struct Game;

// Whether the mech is alive and its id is among `ids`, with that id.
std::pair<bool, std::int32_t> alive_and_listed(std::span<const std::int32_t> ids, const Mech& m);

// Right after a run begins: "run_start", and "contract_start" for a contract run. A new run has
// no review mark yet.
void run_start_event(Game& g);
// Just before a won or lost run's "run_end": the run's statistics, kept for that event.
void run_end_event(const Game& g);
// A run left mid-way (to the title, or by the game's exit): its statistics and context, kept for
// the "run_end" (or "contract_end") ended "quit" that its caller then has telemetry send. False,
// and nothing kept, for a run already ended or the tutorial: no run to close.
bool exit_run_end_event(const Game& g);
}  // namespace kor::game
