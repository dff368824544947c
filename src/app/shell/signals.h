#pragma once
// The device's health sampler: a thread of its own, started once, whose latest reading the
// performance monitor and the reports take. This platform has nothing to sample.
#include "app/perf/perfmon.h"

namespace kor::signals {

// Starts the "signals" thread on the first call; every call gives the latest reading.
perfmon::Signals start();

}  // namespace kor::signals
