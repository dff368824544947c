#pragma once
// Bug reports: what one holds and how it becomes bytes (the picture reduced to at most 1600
// pixels on its longer side and encoded as JPEG, the whole packed with zstd), the outcome shown
// as a toast, and the "bug" thread that posts reports and keeps those not yet accepted in
// bug-outbox.txt. The ids go with a report only as far as the player's consent goes: none at
// Off, the install id at Full only; the log travels with the home folder and user name taken out.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/net/agent.h"
#include "report/messages.h"

namespace kor::bug {

inline constexpr std::string_view kTarget = "kor_app::bug";
inline constexpr std::string_view kOutTarget = "kor_app::bug::out";
inline constexpr std::string_view kOutboxFile = "bug-outbox.txt";
inline constexpr std::uint32_t kMaxSide = 1600;
inline constexpr std::size_t kMaxText = 8000;
inline constexpr std::size_t kMaxLog = 524'288;
inline constexpr std::size_t kMaxQueueBytes = 25'165'824;
// The outbox's lines hold the queue's bytes in base64url (4/3 of them) and each report's id.
inline constexpr std::size_t kMaxOutboxBytes = kMaxQueueBytes * 3 / 2;
inline constexpr std::uint64_t kFirstDelayMs = 30'000, kMaxDelayMs = 1'800'000;

// Tightly packed RGB.
struct Picture {
  std::vector<std::uint8_t> rgb;
  std::uint32_t width = 0, height = 0;
};
// The box-filtered reduction to at most `side` pixels on the longer side; as it is when smaller.
Picture reduce(const Picture& in, std::uint32_t side = kMaxSide);
// Baseline JPEG at quality 80; empty on failure.
std::vector<std::uint8_t> jpeg(const Picture& picture);

struct PendingBugReport {
  std::string text, email;
  std::string device_json, state_json, log, lang, trigger;
  std::string aid, iid, sid;
  report::Bytes repro;
  std::uint64_t t_ms = 0;
  std::optional<Picture> picture;
};

// Fills the ids, device record and language as far as consent allows, the time and the log
// (its last 512 KiB, scrubbed).
void stamp(PendingBugReport& report, std::string_view log_text);
// The log with the user's home folder and name replaced by "~" and "<user>".
std::string scrub(std::string_view log_text);

struct Encoded {
  report::BugReport message;
  report::Bytes bytes;
};
Encoded encode(PendingBugReport report);

// KOR_BUG_SAVE: the report written into a folder as "<t>-bug.bin", ".jpg", ".log" and ".json"
// instead of sent, on a thread of its own (`spawn_save`, whose body `save_thread` is); the
// outcome as for a sent one.
void save_thread(PendingBugReport report, const std::filesystem::path& folder);
void spawn_save(std::string folder, PendingBugReport report);

// ---- The outcome, for the toast.
enum class Status : std::uint8_t { Sent = 0, SentNumbered, Later, Failed, Empty };
void set_status(Status status, std::optional<std::uint64_t> number = std::nullopt);
// Takes the outcome: its toast text in the current language.
std::optional<std::string> sent_toast();

// ---- The "bug" thread.
// The endpoint: KOR_BUG_URL, else the bug sibling of KOR_TELEMETRY_URL, else the default.
std::string endpoint();
void spawn_sender();
// At start: the thread runs when the outbox holds reports.
void resume_outbox();
// Hands a report to the thread (started when needed); dropped when it cannot run.
void send(PendingBugReport report);

struct Entry {
  std::string iid;
  report::Bytes body;
};
std::string bug_lines(const std::deque<Entry>& queue);
std::deque<Entry> read_bug_lines(std::string_view text);
// At most 3 entries, and 2 or 3 only within 24 MiB together; the newest always stays.
void push_entry(std::deque<Entry>& queue, Entry entry);

// The thread's queue and back-off (30 s doubling to 30 min) on an injected wall clock.
class Sender {
 public:
  Sender(std::string url, std::function<std::uint64_t()> now);
  void restore();
  void take(PendingBugReport report);
  // One attempt when due. The newest report taken is owed its outcome: sent, refused, or kept for
  // later when the server cannot be reached, whether it goes first or waits behind older ones.
  void attempt(std::stop_token stop = {});
  std::uint64_t wait_ms() const;
  const std::deque<Entry>& queue() const { return queue_; }
  std::uint64_t next_attempt() const { return next_attempt_; }

 private:
  void save() const;
  std::string url_;
  std::function<std::uint64_t()> now_;
  net::Agent agent_;
  std::deque<Entry> queue_;
  std::uint64_t next_attempt_ = 0, delay_ = 0;
  bool owed_ = false;  // the newest entry's outcome is still to be shown
};

}  // namespace kor::bug
