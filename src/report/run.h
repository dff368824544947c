#pragma once
// A run carried by a report, and a stored report turned back into a run log that re-plays.
// Maps, contracts, loadout items and camera styles travel as names; a name this build does not
// know is an error.
#include <span>
#include <vector>

#include "base/error.h"
#include "report/messages.h"
#include "sim/core/runlog.h"

namespace kor::report {

std::vector<Stage> stages_from_run(std::span<const LoggedEvent> events);
std::vector<Check> checks_from_run(std::span<const Checkpoint> samples);
std::vector<Bytes> clone_columns(const InputLog& inputs);

// The report's run as a read-only log; its inputs still decode through the log's bounded
// decoder (`RunLog::decode_inputs`).
Result<RunLog> repro(const Report& report);

// The text between double quotes with quotes, backslashes and control characters escaped,
// as error texts show a name they could not map.
std::string quoted(std::string_view text);

}  // namespace kor::report
