#include "app/perf/review.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <mutex>

#include "app/settings/store.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::review {
namespace {

constexpr std::string_view kFile = settings::kReviewFile;
constexpr std::array<std::string_view, 3> kStoreChannels{"macos-appstore", "ios-appstore", "android-play"};

struct State {
  std::mutex mutex;
  std::optional<Record> record;
  std::optional<std::int64_t> day;
};
State& state() {
  static State s;
  return s;
}

std::int64_t session_day(State& s) {
  if (!s.day) s.day = today();
  return *s.day;
}

// Under the lock: the record loaded, or a new one made and written at once.
Record& loaded(State& s) {
  if (!s.record) {
    const std::int64_t day = session_day(s);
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

std::int64_t today() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto days = std::chrono::duration_cast<std::chrono::days>(since).count();
  return since.count() < 0 ? 0 : static_cast<std::int64_t>(days);
}

std::optional<Record> load() {
  // A damaged record is kept aside before a new one replaces it.
  return store::load(kFile, settings::kMaxReviewBytes, Record::from_text, "a review record");
}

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
    day = session_day(s);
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
  if (r.runs < std::numeric_limits<std::uint32_t>::max()) ++r.runs;
  save(r);
}

bool due(const Record& r, std::int64_t day, std::string_view channel, bool forced) {
  if (forced) return true;
  const bool store = std::find(kStoreChannels.begin(), kStoreChannels.end(), channel) != kStoreChannels.end();
  return store && day > r.first_day && r.runs >= 3 && r.asked_build != kBuild;
}

void update(std::string_view channel) {
  const auto ask = platform::env_text("KOR_REVIEW");
  const bool forced = ask && *ask == "ask";
  if (!forced && (env_text("KOR_CAPTURE") || env_text("KOR_START") || env_text("KOR_END"))) return;
  State& s = state();
  bool prompt = false;
  {
    std::lock_guard lock(s.mutex);
    prompt = due(loaded(s), session_day(s), channel, forced);
  }
  if (prompt) log::info(kTarget, "review: no store prompt on {}", channel);
}

}  // namespace kor::review
