/*
 * Keeps one cached record of use behind a mutex, filled from the store on first need, and decides
 * from it whether a won run would bring up a rating prompt. Start-up and each counted run go
 * through loaded, so whichever comes first creates the record. Environment switches can force the
 * prompt or silence it.
 */
#include "app/perf/review.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::review {
namespace {

constexpr std::string_view kFile = settings::kReviewFile;
constexpr std::array<std::string_view, 3> kStoreChannels{"macos-appstore", "ios-appstore", "android-play"};

struct State {
  std::mutex mutex;
  std::optional<Record> record;
};
State& state() {
  static State s;
  return s;
}

// Under the lock: the record loaded, or a new one made and written at once.
Record& loaded(State& s) {
  // The mutex is not recursive, so load and save take no lock themselves and can be called from
  // here while the caller holds it.
  if (!s.record) {
    const std::int64_t day = env::day_number();
    s.record = load();
    if (!s.record) {
      s.record = Record{day, 0, std::nullopt};
      save(*s.record);
    }
  }
  return *s.record;
}

bool env_text(const char* name) { return platform::env_text(name).has_value(); }

}  // namespace

std::optional<Record> load() {
  // A damaged record is kept aside before a new one replaces it.
  return store::load(kFile, settings::kMaxReviewBytes, Record::from_text, "a review record");
}

// A record that cannot be turned into text leaves the file untouched, and a failed write is not
// reported; the cached record keeps its values either way.
void save(const Record& r) {
  const auto text = r.to_text();
  if (!text) return;
  (void)store::write(kFile, *text);
}

void start() {
  State& s = state();
  std::int64_t day = 0;
  {
    std::lock_guard lock(s.mutex);
    loaded(s);
    day = env::day_number();
  }
  log::info(kTarget, "review: session day {}", day);
  if (const auto ask = platform::env_text("KOR_REVIEW"); ask && *ask != "ask")
    log::bad_switch(kTarget, "KOR_REVIEW", *ask, "is not ask; the prompt only when it is due");
  else if (ask)
    log::info(kTarget, "review: KOR_REVIEW asks for the prompt; this platform has no store prompt, so the end "
                       "of a won run logs where it would show");
}

void count_run() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Record& r = loaded(s);
  // Stops at the maximum, since wrapping to 0 would undo the run count that due asks for.
  if (r.runs < std::numeric_limits<std::uint32_t>::max()) ++r.runs;
  save(r);
}

bool due(const Record& r, std::int64_t day, std::string_view channel, bool forced) {
  if (forced) return true;
  const bool store = std::find(kStoreChannels.begin(), kStoreChannels.end(), channel) != kStoreChannels.end();
  // The day must be strictly later: first used on day 100, the prompt can come from day 101. An
  // empty asked_build differs from any build number, so a player never asked passes.
  return store && day > r.first_day && r.runs >= 3 && r.asked_build != kBuild;
}

void update(std::string_view channel) {
  const auto ask = platform::env_text("KOR_REVIEW");
  const bool forced = ask && *ask == "ask";
  // Returns before the record is touched, so these switches neither load nor create one;
  // KOR_REVIEW=ask overrides them.
  if (!forced && (env_text("KOR_CAPTURE") || env_text("KOR_START") || env_text("KOR_END"))) return;
  State& s = state();
  bool prompt = false;
  {
    std::lock_guard lock(s.mutex);
    prompt = due(loaded(s), env::day_number(), channel, forced);
  }
  if (prompt) log::info(kTarget, "review: no store prompt on {}", channel);
}

}  // namespace kor::review
