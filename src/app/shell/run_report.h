#pragma once
// The run report of a finished run, built at the frame's report stage for the run uploads.
#include <cstdint>

#include "report/messages.h"

namespace kor {
struct RunLog;
}

namespace kor::app {

// A report of kind "run" carrying the log's set-up and inputs, stamped `t_ms`.
report::Report run_report(const RunLog& log, std::uint64_t t_ms);

}  // namespace kor::app
