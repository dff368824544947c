#pragma once
// The process-wide telemetry record behind its one lock, and the operations that run with the
// lock held. Callers outside the telemetry module use telemetry.h, whose functions take the lock
// themselves.
//
// Consent: the stored answer governs everything. Before the player has answered (`asked` false)
// the level in force is Off, whatever `share` says, so nothing is recorded, queued or sent; a
// level is applied the moment it is answered, and what is queued always obeys the level in
// force, not the level it was built at.
//
// Names met elsewhere for the same things: the audience tier is the sharing level Audience, a
// repro is a run upload, a pending batch is an outbox line.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/net/agent.h"
#include "app/settings/state_records.h"
#include "app/telemetry/telemetry.h"
#include "app/settings/telemetry_lines.h"

namespace kor::telemetry {

using settings::Saved;
using settings::Share;
using Json = nlohmann::json;

inline constexpr std::string_view kTarget = "kor_app::telemetry";
inline constexpr std::string_view kNetTarget = "kor_app::telemetry::net";
inline constexpr std::string_view kOutboxFile = "telemetry-outbox.txt";
inline constexpr std::string_view kReproOutboxFile = "repro-outbox.txt";
inline constexpr std::size_t kMaxBody = kMaxBatchBody;
inline constexpr std::size_t kMaxQueueWeight = 200000;
// The outbox's lines are the queue's weight: at most its cap and the batch in flight past it.
inline constexpr std::size_t kMaxOutboxBytes = 512 * 1024;
static_assert(kMaxOutboxBytes > kMaxQueueWeight + kMaxBody + 3);
inline constexpr double kFirstBackoff = 30.0, kMaxBackoff = 1800.0;
inline constexpr std::uint32_t kMaxErrors = 20, kMaxInputProbes = 8;

// One batch handed to the "telemetry" thread, and its answer.
struct Job {
  std::string url;
  std::uint64_t id = 0;
  std::string body;
};
struct Reply {
  std::uint64_t id = 0;
  net::Delivery delivery = net::Delivery::Retry;
};

// The two queues between the event loop and the "telemetry" thread. Each side notices when the
// other is gone: `closed` when the record dropped its ends, `gone` once the thread ended.
struct SenderLink {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<Job> jobs;
  std::deque<Reply> replies;
  bool closed = false;
  bool gone = false;
};

// A run or contract in progress: its key and its start on the session clock.
struct Open {
  std::string key;
  double since = 0;
};

struct Telemetry {
  Saved saved;
  std::string url;  // empty: telemetry is off
  std::string sid;
  bool enabled = false;
  std::chrono::steady_clock::time_point started_at;
  double beat_every = 60.0;
  std::vector<TelemetryEvent> events;
  std::deque<PendingBatch> pending;
  std::uint64_t next_batch_id = 1;
  bool outbox_dirty = false;
  std::optional<std::uint64_t> in_flight;
  std::shared_ptr<SenderLink> link;  // the thread's queues, from the first hand-over
  std::jthread sender;
  double next_try = 0.0;
  double backoff = kFirstBackoff;
  double last_build = 0.0;
  double active_s = 0.0;
  bool hidden = false;
  std::optional<Json> device;
  bool device_sent = false;
  bool load_sent = false;
  bool start_sent = false;  // the session's "start" was kept
  std::optional<std::string> last_input;
  std::uint32_t input_probes = 0;
  std::uint32_t errors = 0;
  // Runs and contracts.
  std::optional<Open> open_run, open_contract;
  double last_run_end_s = 0.0;
  Json run_extra = Json::object();
  std::uint32_t runs_started = 0, contracts_started = 0;
  bool progress_sent = false;
  std::optional<char> share_grade;
  std::uint32_t session_reports = 0;
  SessionContext context;  // the frame's settings, written by each frame
  // The session clock, seconds since start; tests stand in a clock of their own.
  std::function<double()> clock;

  Telemetry() = default;
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;
  ~Telemetry();

  // The level in force: Off until the player has answered.
  Share share() const { return saved.asked ? saved.share : Share::Off; }
  double uptime() const;

  void event(std::string_view name, Json data);
  void probe(std::string_view kind, Json data);
  void build_batches();
  void queue_batch(std::uint8_t kind, std::string body);
  void save_outbox();
  // Queues the outbox file's lines that the level in force allows (start only).
  void restore_outbox();
  // Drops what the level in force no longer allows: recorded events, queued batches.
  void apply_share();
  void pump();
  void flush_now();
  void session_mark(std::string_view name);
  // Ends the sender thread, if any, without waiting for its call to finish by itself.
  void stop_sender();
};

// The record under its lock. The lock's owner is known, so that the panic hook never tries a
// lock its own thread holds.
class Locked {
 public:
  Locked();
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // None before start.
  Telemetry* get() const;
  Telemetry* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

  struct Adopt;
  // For try_lock, which holds the mutex already.
  explicit Locked(const Adopt*);
};
// The lock when no thread holds it, for the panic hook.
std::optional<Locked> try_lock();
// Replaces the process-wide record (start, tests); the old one goes.
void install(std::unique_ptr<Telemetry> record);
// Chains the telemetry hook after the panic hook in place (once a process).
void install_panic_hook();

// Whether the level allows an event of that name: "start", "beat" and "end" from Audience up,
// everything else at Full only.
bool allowed(Share level, std::string_view name);
// Whether a queued batch of that kind may stay at the level.
bool batch_allowed(Share level, std::uint8_t kind);

// Numbers for the events: rounding halves away from zero, and null for what is not finite.
Json number(double v);
Json round_to(double v, int decimals);
// The JSON text of one event object {"d", "n", "t"}.
void write_event(std::string& out, const TelemetryEvent& e);
// The batch prefix: the sorted header without its closing brace, then `,"events":[`.
std::string batch_prefix(const Telemetry& t);

// Closes an open run ("run_end" with "quit") and an open contract, lock held.
void run_end_fields(Telemetry& t, std::uint32_t kills, std::uint32_t wave);

// The "telemetry" thread: posts each job and answers with its delivery.
void sender_thread(std::stop_token stop, std::shared_ptr<SenderLink> link);
net::Delivery post_json(net::Agent& agent, const std::string& url, const std::string& body, std::stop_token stop = {});

}  // namespace kor::telemetry

namespace kor::outbox {

// The outbox text of the telemetry queue, oldest batch first, the one in flight included: its
// kind letter, a TAB and its body a line.
std::string telemetry_lines(const std::deque<telemetry::PendingBatch>& queue);

}  // namespace kor::outbox
