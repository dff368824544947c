// The director's job: the worker thread, the inline fallback, the slot list and the cancel flag.
#include "app/replay/director.h"

#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/replay/director_edit.h"
#include "base/log.h"
#include "platform/thread.h"

namespace kor::replay {

HighlightJob::HighlightJob() = default;
HighlightJob::~HighlightJob() = default;
HighlightJob::HighlightJob(HighlightJob&&) noexcept = default;
HighlightJob& HighlightJob::operator=(HighlightJob&&) noexcept = default;

std::string_view shot_name(Shot shot) {
  static constexpr std::array<std::string_view, kShotCount> kNames{"Wide", "Track", "Reverse", "Low",   "Long",
                                                                   "Hero", "Crane", "Orbit",   "Behind"};
  const auto i = static_cast<std::size_t>(shot);
  return i < kNames.size() ? kNames[i] : "Wide";
}

namespace {
// A float as a debug print writes it: always with a decimal point.
std::string debug_float(float v) {
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string cand_debug(const Cand& c) {
  return fmt::format("Cand {{ shot: {}, side: {}, scale: {}, turn: {}, lift: {} }}", shot_name(c.shot),
                     debug_float(c.side), debug_float(c.scale), debug_float(c.turn), debug_float(c.lift));
}

}  // namespace kor::replay

namespace kor::replay_director {
namespace {

constexpr auto kSlice = std::chrono::milliseconds(20);

// The workers still running. Nobody waits for one, but the process, at its end, gives them a
// slice or two to notice their cancel flag, so that none runs on into the teardown of what it
// uses (the log). Never freed: a worker may count itself out after that.
struct Running {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t count = 0;
};

Running& running() {
  static Running* r = [] {
    auto* made = new Running;
    std::atexit([] {
      Running& w = running();
      std::unique_lock lock(w.mutex);
      w.idle.wait_for(lock, std::chrono::seconds(2), [&] { return w.count == 0; });
    });
    return made;
  }();
  return *r;
}

// Counts a worker in for as long as it lives.
struct CountedIn {
  CountedIn() {
    const std::lock_guard lock(running().mutex);
    ++running().count;
  }
  ~CountedIn() {
    Running& r = running();
    const std::lock_guard lock(r.mutex);
    if (--r.count == 0) r.idle.notify_all();
  }
  CountedIn(const CountedIn&) = delete;
  CountedIn& operator=(const CountedIn&) = delete;
};

void append_shots(std::vector<Shot>& history, const HighlightEdit& e) {
  for (const replay::Cut& c : e.cuts[0])
    if (c.cand < e.cands.size()) history.push_back(e.cands[static_cast<std::size_t>(c.cand)].shot);
}

void publish(Slots& s, std::uint64_t index, HighlightEdit e) {
  auto shared = std::make_shared<const HighlightEdit>(std::move(e));
  const std::lock_guard lock(s.mutex);
  if (index < s.slots.size() && !s.slots[static_cast<std::size_t>(index)])
    s.slots[static_cast<std::size_t>(index)] = std::move(shared);
}

bool slot_filled(Slots& s, std::uint64_t index) {
  const std::lock_guard lock(s.mutex);
  return index < s.slots.size() && s.slots[static_cast<std::size_t>(index)] != nullptr;
}

}  // namespace

bool nan_low_less(float a, float b) {
  if (std::isnan(b)) return false;
  if (std::isnan(a)) return true;
  auto key = [](float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? bits ^ 0x7fffffff : bits;
  };
  return key(a) < key(b);
}

Director::Director(std::vector<HighlightClip> list, const std::vector<SharedEdit>& prior)
    : highlights(std::move(list)), edits(std::make_shared<Slots>()), cancel(std::make_shared<std::atomic<bool>>(false)) {
  edits->slots.resize(highlights.size());
  for (std::size_t i = 0; i < highlights.size() && i < prior.size(); ++i) edits->slots[i] = prior[i];
  for (const SharedEdit& e : edits->slots)
    if (e) append_shots(history_, *e);
  if (refuse_threads.load()) return;
  try {
    // Detached: the worker ends by itself, at the end of its list or at the first cancelled slice.
    auto counted = std::make_shared<CountedIn>();
    std::thread([counted, list = highlights, shots = history_, slots = edits, flag = cancel]() mutable {
      worker(std::move(list), std::move(shots), std::move(slots), std::move(flag));
    }).detach();
    threaded_ = true;
  } catch (const std::exception&) {
    threaded_ = false;  // the work happens in the step
  }
}

// The worker notices the flag after its slice; the frame never waits for it.
Director::~Director() { cancel->store(true); }

void Director::fall_back() {
  cancel->store(true);
  threaded_ = false;
  history_.clear();
  const std::lock_guard lock(edits->mutex);
  for (const SharedEdit& e : edits->slots)
    if (e) append_shots(history_, *e);
  log::warn("kor_app::replay::director", "director: the worker stopped on an error; directing in the frame");
}

void Director::step(std::chrono::nanoseconds budget) {
  if (threaded_) {
    {
      const std::lock_guard lock(edits->mutex);
      if (!edits->failed) return;
    }
    fall_back();
  }
  const Clock::time_point deadline = Clock::now() + budget;
  for (;;) {
    if (!job) {
      std::optional<std::uint64_t> empty;
      for (std::uint64_t j = 0; j < highlights.size() && !empty; ++j)
        if (!cut_at(*this, j)) empty = j;
      if (!empty) return;
      job.emplace(*empty, prepare(highlights[static_cast<std::size_t>(*empty)], history_));
    }
    HighlightJob& current = job->second;
    if (!evaluate(current, deadline)) return;
    if (!edit(current, deadline)) return;
    const std::uint64_t j = job->first;
    HighlightJob done = std::move(job->second);
    job.reset();
    HighlightEdit e = finish(std::move(done));
    log_summary(j, highlights[static_cast<std::size_t>(j)], e);
    append_shots(history_, e);
    publish(*edits, j, std::move(e));
    if (Clock::now() >= deadline) return;
  }
}

SharedEdit cut_at(const Director& director, std::uint64_t index) {
  const std::lock_guard lock(director.edits->mutex);
  const std::vector<SharedEdit>& s = director.edits->slots;
  return index < s.size() ? s[static_cast<std::size_t>(index)] : nullptr;
}

std::vector<SharedEdit> results(const Director& director) {
  const std::lock_guard lock(director.edits->mutex);
  return director.edits->slots;
}

void worker(std::vector<HighlightClip> highlights, std::vector<Shot> history, std::shared_ptr<Slots> edits,
            std::shared_ptr<std::atomic<bool>> cancel) {
  platform::name_this_thread("reel-director");
  try {
    for (std::uint64_t k = 0; k < highlights.size(); ++k) {
      if (slot_filled(*edits, k)) continue;
      if (cancel->load()) return;
      HighlightJob job = prepare(highlights[static_cast<std::size_t>(k)], history);
      while (!evaluate(job, Clock::now() + kSlice))
        if (cancel->load()) return;
      // The edit in slices too, so that a dropped director is joined without waiting for it.
      while (!edit(job, Clock::now() + kSlice))
        if (cancel->load()) return;
      HighlightEdit e = finish(std::move(job));
      log_summary(k, highlights[static_cast<std::size_t>(k)], e);
      append_shots(history, e);
      publish(*edits, k, std::move(e));
    }
  } catch (...) {
    const std::lock_guard lock(edits->mutex);
    edits->failed = true;
  }
}

}  // namespace kor::replay_director
