#pragma once
// The run report of a finished run: built at the frame's report stage and, with
// KOR_REPRO_SAVE naming a folder, packed and written there as "<t>-run.bin".
#include <cstdint>
#include <filesystem>

#include "report/messages.h"

namespace kor {
struct RunLog;
}

namespace kor::app {

// A run is worth keeping for re-play when it lasted 20 s and its recording is whole.
bool run_worth_saving(const RunLog& log);

// A report of kind "run" carrying the log's set-up and inputs, stamped `t_ms`.
report::Report run_report(const RunLog& log, std::uint64_t t_ms);

// Packs the report and writes it into the folder (made when missing); logs the outcome. A run
// too long for the report cap is not written.
void save_run_report(const std::filesystem::path& folder, const report::Report& r);

}  // namespace kor::app
