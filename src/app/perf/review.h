#pragma once
// The store-review prompt: a small record of use in review.ron (the day of first use, the runs
// started, the build last asked for) and, after a won run, whether a committed player would be
// asked to rate the game. This platform has no store prompt: a due prompt is only logged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/state_records.h"

namespace kor::review {

inline constexpr std::string_view kTarget = "kor_app::review";
inline constexpr std::uint64_t kBuild = settings::kBuildNumber;

// The record as review.ron keeps it, in the compact form.
using Record = settings::Record;

std::optional<Record> load();
void save(const Record& r);

// At start-up: the record loaded or made, and the session day logged.
void start();
// A run started that no autopilot drives.
void count_run();
// After a won run: whether to ask, by the channel, the day, the runs and the build asked for.
void update(std::string_view channel);
// The rule itself: forced by KOR_REVIEW=ask, else a store channel, a later day, 3 runs, not
// asked for this build.
bool due(const Record& r, std::int64_t day, std::string_view channel, bool forced);

}  // namespace kor::review
