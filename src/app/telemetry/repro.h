#pragma once
// Run uploads, with the player's full consent only: recorded runs (kind "run") and the
// performance monitor's alert reports, packed and posted to the run-upload endpoint by the
// "repro" thread, which keeps what it has not sent in repro-outbox.txt. The gates here decide
// whether a report may be taken at all; the thread starts with telemetry at Full and stops, its
// outbox emptied, when the player leaves Full.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/net/agent.h"
#include "report/messages.h"

namespace kor {
struct RunLog;
}

namespace kor::telemetry::repro {

inline constexpr std::string_view kTarget = "kor_app::telemetry::repro";
inline constexpr std::uint64_t kMinRunTicks = 1200;  // 20 s at 60 ticks a second
inline constexpr std::uint64_t kFirstBackoffMs = 60'000, kMaxBackoffMs = 1'800'000;
// The outbox keeps at most this much, the oldest dropped first (the newest always stays).
inline constexpr std::size_t kMaxJobs = 32;
inline constexpr std::size_t kMaxQueueBytes = std::size_t{8} << 20;
// The outbox's lines hold the queue's bytes in base64url (4/3 of them) and each job's ids.
inline constexpr std::size_t kMaxOutboxBytes = kMaxQueueBytes * 3 / 2;

// ---- The gates and the hand-over, on the event-loop thread.
// Alert reports: KOR_REPRO_SAVE, or uploads allowed with at most 8 a process, fewer than 20 in
// 24 hours and none in the last minute.
bool may_save();
// Run uploads: 1,200 ticks and a whole recording; then KOR_REPRO_SAVE, or uploads allowed and
// fewer than 10 in 24 hours.
bool may_save_run(const RunLog& log);
// Both stamp the session id and make the meta; KOR_REPRO_SAVE then writes the report to its
// folder (`spawn_encoder`) in place of an upload, with no counter touched. Before telemetry
// started the report is dropped.
void submit_on_event(report::Report report);
void submit(report::Report report);
// KOR_REPRO_SAVE: packs the report and writes "<t>-<kind>.bin" and, beside it, the meta's JSON
// as "<t>-<kind>.json" into the folder, on a thread of its own; a "run" too long to pack whole is
// not written.
void spawn_encoder(std::string folder, report::Report report, std::string meta);
// Waits for the writes `spawn_encoder` started (at exit, in tests).
void wait_encoders();
// The sorted compact JSON that describes a report beside its upload (and beside a saved copy);
// `meta` is its base64url.
std::string meta_json(const report::Report& report);
std::string meta(const report::Report& report);

// The last run upload of the process, for the reel vote: its meta, its time and the server's id.
struct LastRepro {
  std::string meta;
  std::uint64_t t = 0;
  std::optional<std::string> reply;
};
std::optional<LastRepro> last();
// The server's id for an upload; kept (32 characters at most) when it is the last run's.
void note_reply(std::string_view meta, std::string_view reply);

// ---- The "repro" thread.
// Starts it once (again only after `stop_uploader`), posting to the run-upload URL of the
// telemetry endpoint. Nothing happens for an empty endpoint.
void spawn_uploader(std::string_view endpoint);
// Ends the thread; with `clear`, what it had queued goes unsent and the outbox is emptied.
void stop_uploader(bool clear);
bool uploader_running();

struct Job {
  std::string iid, meta;
  report::Bytes body;  // the packed report
};
struct Request {
  std::string meta, iid;
  report::Report report;
};

// The outbox text of a queue, and a queue read back from it (bad lines dropped and logged).
std::string repro_lines(const std::deque<Job>& queue);
std::deque<Job> read_repro_lines(std::string_view text);
// At most `kMaxJobs` jobs of at most `kMaxQueueBytes` together, the oldest dropped first; the
// newest stays whatever its size. How many were dropped.
std::size_t cap_queue(std::deque<Job>& queue);

// The thread's state: its queue, kept in the outbox, and the back-off of 60 s doubling to 30 min
// on the wall clock (ms since 1970, injected for tests).
class Uploader {
 public:
  Uploader(std::string url, std::function<std::uint64_t()> now);
  void restore();
  void take(Request request);
  // Posts the oldest jobs while they are due; the first failure waits out the back-off.
  void send_step(std::stop_token stop = {});
  // How long the thread may sleep before its next send step.
  std::uint64_t wait_ms() const;
  const std::deque<Job>& queue() const { return queue_; }
  std::uint64_t next_attempt() const { return next_attempt_; }

 private:
  void retry();
  void save() const;
  std::string url_;
  std::function<std::uint64_t()> now_;
  net::Agent agent_;
  std::deque<Job> queue_;
  std::uint64_t next_attempt_ = 0, backoff_ = 0;
};

}  // namespace kor::telemetry::repro
