// Run uploads: the gates, the meta text, the last upload's record and the "repro" thread with
// its outbox.
#include "app/telemetry/repro.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/net/base64url.h"
#include "app/net/outbox.h"
#include "app/net/text.h"
#include "app/settings/store.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "report/pack.h"
#include "sim/core/runlog.h"

namespace kor::telemetry::repro {
namespace {

// A sliding day, counted back from the present moment, not a calendar day.
constexpr std::uint64_t kDayMs = 86'400'000;
constexpr std::uint64_t kAlertGapMs = 60'000;
constexpr std::uint32_t kMaxSessionReports = 8;
constexpr std::size_t kMaxDayReports = 20, kMaxDayRuns = 10;
// Each job's line: its id, its meta (a few hundred bytes), its body in base64url, three marks.
static_assert(kMaxOutboxBytes > kMaxQueueBytes / 3 * 4 + kMaxJobs * 4096);
// Only the longest sleep with an empty queue; a new request or a stop wakes the thread earlier.
constexpr std::uint64_t kIdleWaitMs = 3'600'000;
constexpr std::size_t kShownReply = 64;  // what the log shows of the server's id

bool save_folder_set() { return repro_save_dir().has_value(); }

platform::ShortThreads& encoders() {
  static platform::ShortThreads* t = new platform::ShortThreads();  // outlives any writer at exit
  return *t;
}

// Writes the packed report and then its meta under a common stem, such as "5000-hitch.bin" and
// "5000-hitch.json". If the first write fails the second is not tried. An error in making the
// folder is ignored, because the write after it then fails and is logged.
void encode_to_folder(const std::filesystem::path& folder, const report::Report& report, std::string_view meta_text) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string stem = fmt::format("{}-{}", report.t, report.kind);
  const std::optional<report::Bytes> packed = report::pack_report(report);
  if (!packed) {
    log::info(kTarget, "repro: the run is too long to send whole: not sent");
    return;
  }
  // The meta arrives in the base64url form used for the upload header and is decoded to leave
  // readable JSON; text that does not decode gives an empty file.
  const std::optional<std::vector<std::uint8_t>> json = base64url::decode(meta_text);
  // The meta is the JSON text of meta_json, already UTF-8.
  const std::string text = json ? std::string(reinterpret_cast<const char*>(json->data()), json->size()) : "";
  const std::filesystem::path bin = folder / (stem + ".bin");
  Result<void> written =
      platform::replace_file(bin, std::span(reinterpret_cast<const char*>(packed->data()), packed->size()));
  if (written) written = platform::replace_file(folder / (stem + ".json"), std::span(text.data(), text.size()));
  if (!written) {
    log::warn(kTarget, "repro: {}: {}", bin.string(), written.error().message);
    return;
  }
  log::info(kTarget, "repro: {} ({:.1f} kB)", bin.string(), static_cast<float>(packed->size()) / 1000.0f);
}

// now - t, a time in the future counting as 0.
std::uint64_t age(std::uint64_t now, std::uint64_t t) { return now > t ? now - t : 0; }
// A time exactly a day old no longer counts, while one in the future does, so setting the clock
// back does not free any of the allowance.
std::size_t within_day(const std::vector<std::uint64_t>& times, std::uint64_t now) {
  return static_cast<std::size_t>(std::count_if(times.begin(), times.end(), [&](std::uint64_t t) { return age(now, t) < kDayMs; }));
}
// Uses the same limit as within_day, so the stored list holds just the times that still count, and
// cannot grow without end.
void prune_and_add(std::vector<std::uint64_t>& times, std::uint64_t now) {
  std::erase_if(times, [&](std::uint64_t t) { return age(now, t) >= kDayMs; });
  times.push_back(now);
}

// share() is Off until the player has answered, so that case is covered. The iid is required
// because each upload carries it in a header. Lock held by the caller.
bool may_upload(const Telemetry& t) {
  return t.enabled && !t.url.empty() && t.share() == Share::Full && t.saved.iid.has_value();
}
// All three limits must hold: the session's count, the day's count and the gap. After a report at
// 100,000 ms, the next may come from 160,000 ms on.
bool alert_allowed(const Telemetry& t, std::uint64_t now) {
  const auto& r = t.saved.reports;
  return t.session_reports < kMaxSessionReports && within_day(r, now) < kMaxDayReports &&
         std::none_of(r.begin(), r.end(), [&](std::uint64_t x) { return age(now, x) < kAlertGapMs; });
}

// Shared by submit and by the uploader thread, which adds the server's answer; it has a lock of
// its own, so neither needs the telemetry lock for it.
struct LastSlot {
  std::mutex mutex;
  std::optional<LastRepro> record;
};
LastSlot& last_slot() {
  static LastSlot s;
  return s;
}

// The channel to the thread, and the thread; behind one lock, held only to hand over or to
// start and stop.
struct Channel {
  std::mutex mutex;
  // The _any variant is needed to wait with a stop token, which lets a stop request wake the
  // thread.
  std::condition_variable_any ready;
  std::deque<Request> requests;
  bool closed = false;
};
// Where both locks are needed, this mutex is taken before the channel's. The thread holds its own
// share of the channel, so the channel stays valid while the thread runs.
struct Sending {
  std::mutex mutex;
  std::shared_ptr<Channel> channel;
  std::jthread thread;
  // Marks the channel closed and releases its lock before the members go. The thread member is
  // destroyed first, and its destructor requests the stop and joins; holding the lock until then
  // would block the thread for good.
  ~Sending() {
    if (channel) {
      std::lock_guard lock(channel->mutex);
      channel->closed = true;
    }
  }
};
Sending& sending() {
  static Sending s;
  return s;
}

// The uploader lives on this thread alone and so needs no lock. Each turn waits for a request, a
// stop or the time of the next attempt, takes at most one request, and then sends what is due.
void uploader_thread(std::stop_token stop, std::shared_ptr<Channel> channel, std::string url) {
  platform::name_this_thread("repro");
  Uploader up(std::move(url), [] { return now_ms(); });
  up.restore();
  for (;;) {
    std::optional<Request> got;
    {
      // Held only to wait and to take a request; packing and sending happen after its release, so
      // notify does not have to wait for the network.
      std::unique_lock lock(channel->mutex);
      channel->ready.wait_for(lock, stop, std::chrono::milliseconds(up.wait_ms()),
                              [&] { return channel->closed || !channel->requests.empty(); });
      if (stop.stop_requested() || channel->closed) return;  // what is queued stays in the outbox
      if (!channel->requests.empty()) {
        got = std::move(channel->requests.front());
        channel->requests.pop_front();
      }
    }
    if (got) up.take(std::move(*got));
    // Also runs when the wait merely timed out, which is how a failed upload gets its next
    // attempt.
    up.send_step(stop);
  }
}

void notify(report::Report report, std::string meta, std::string iid) {
  Sending& s = sending();
  std::lock_guard lock(s.mutex);
  if (!s.channel) return;  // no thread: dropped
  std::lock_guard channel_lock(s.channel->mutex);
  if (s.channel->closed) return;
  s.channel->requests.push_back(Request{std::move(meta), std::move(iid), std::move(report)});
  s.channel->ready.notify_one();
}

// Stamps the session id and makes the meta; none before telemetry started.
struct Stamped {
  std::optional<std::string> iid;
  std::string meta;
};
// The session id must be set before meta is called, because the meta includes it. The lock is
// released first, so the encoding does not hold up others.
std::optional<Stamped> stamp(report::Report& report) {
  std::optional<std::string> iid;
  {
    Locked t;
    if (!t) return std::nullopt;
    iid = t->saved.iid;
    report.sid = t->sid;
  }
  return Stamped{std::move(iid), meta(report)};
}

}  // namespace

// With a save folder the report is written there and not uploaded, so neither the sharing level
// nor the limits apply.
bool may_save() {
  if (save_folder_set()) return true;
  Locked t;
  return t && may_upload(*t.get()) && alert_allowed(*t.get(), now_ms());
}

// Runs that are too short or have a name are refused even with a save folder. Only uploads are
// further held to the level and to the number of runs in the last day.
bool may_save_run(const RunLog& log) {
  if (log.steps < kMinRunTicks || log.name) return false;
  if (save_folder_set()) return true;
  Locked t;
  return t && may_upload(*t.get()) && within_day(t->saved.runs, now_ms()) < kMaxDayRuns;
}

// Sends an alert or similar report, either to the save folder or to the uploader thread, and
// counts it against the limits in the second case only.
void submit_on_event(report::Report report) {
  std::optional<Stamped> s = stamp(report);
  if (!s) return;
  if (const std::optional<std::string> folder = repro_save_dir())
    return spawn_encoder(*folder, std::move(report), std::move(s->meta));
  if (!s->iid) return;
  bool recorded = false;
  {
    Locked t;
    const std::uint64_t now = now_ms();
    // Checked again under the same lock that records the report: the level or the counts may have
    // changed since may_save let go of it.
    if (t && t->enabled && t->share() == Share::Full && alert_allowed(*t.get(), now)) {
      prune_and_add(t->saved.reports, now);
      // Not part of `saved`, so this count starts anew with each process, unlike the times in
      // saved.reports.
      ++t->session_reports;
      save_consent(t->saved);
      recorded = true;
    }
  }
  // Called after the telemetry lock is released, so that lock is never held while waiting for the
  // channel's.
  if (recorded) notify(std::move(report), std::move(s->meta), std::move(*s->iid));
}

// The path of finished runs. It does not test the daily limit, which is may_save_run's part, but
// it does record the run's time for that test.
void submit(report::Report report) {
  std::optional<Stamped> s = stamp(report);
  if (!s) return;
  {
    // Noted before it is decided where the report goes, so flow_probe can name the run even if it
    // is only saved to a folder or not sent at all. The reply stays empty until note_reply fills
    // it.
    std::lock_guard lock(last_slot().mutex);
    last_slot().record = LastRepro{s->meta, report.t, std::nullopt};
  }
  if (const std::optional<std::string> folder = repro_save_dir())
    return spawn_encoder(*folder, std::move(report), std::move(s->meta));
  if (!s->iid) return;
  bool recorded = false;
  {
    Locked t;
    if (t && t->enabled && t->share() == Share::Full) {
      prune_and_add(t->saved.runs, now_ms());
      save_consent(t->saved);
      recorded = true;
    }
  }
  if (recorded) notify(std::move(report), std::move(s->meta), std::move(*s->iid));
}

// The task owns the folder, report and meta by move, so the caller need not outlive it.
// wait_encoders joins these tasks.
void spawn_encoder(std::string folder, report::Report report, std::string meta_text) {
  encoders().start([folder = std::filesystem::path(std::move(folder)), report = std::move(report),
                    meta_text = std::move(meta_text)] { encode_to_folder(folder, report, meta_text); });
}

void wait_encoders() { encoders().join(); }

// base64url keeps the text to plain ASCII without line breaks, as both a header and an outbox
// field need.
std::string meta(const report::Report& r) { return base64url::encode(meta_json(r)); }

// Each key is written even when its part of the report is missing, with an empty string or 0 in
// its place, so a reader finds the same set of keys every time.
std::string meta_json(const report::Report& r) {
  const report::Device* d = r.device ? &*r.device : nullptr;
  Json m = Json::object();
  m["app"] = r.app;
  m["backend"] = d ? d->backend : "";
  m["commit"] = r.commit;
  m["drone"] = r.camera ? r.camera->drone : "";
  m["gpu"] = d ? net::first_chars(d->gpu, 120) : "";
  m["h"] = d ? d->h : 0;
  m["kind"] = r.kind;
  m["map"] = r.scene ? r.scene->map : "";
  m["ms"] = round_to(static_cast<double>(r.ms), 1);
  m["platform"] = r.platform;
  std::string preset = r.look ? r.look->preset : "";
  // A preset "very high" becomes "very-high".
  std::replace(preset.begin(), preset.end(), ' ', '-');
  m["preset"] = preset;
  m["scale"] = r.look ? round_to(static_cast<double>(r.look->render_scale), 2) : Json(0);
  m["sid"] = r.sid;
  m["t"] = r.t;
  m["w"] = d ? d->w : 0;
  // Compact output. Bytes that are not valid UTF-8 are replaced, where the default handling would
  // throw.
  return m.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<LastRepro> last() {
  std::lock_guard lock(last_slot().mutex);
  return last_slot().record;
}

void note_reply(std::string_view meta_text, std::string_view reply) {
  std::lock_guard lock(last_slot().mutex);
  auto& record = last_slot().record;
  // The meta identifies the upload: an answer to an older job from the queue must not be credited
  // to the latest run. If no run was noted, the answer is ignored.
  if (record && record->meta == meta_text) record->reply = net::first_chars(reply, 32);
}

// ---- The thread.
void spawn_uploader(std::string_view endpoint) {
  // With no endpoint no thread is started, and notify then drops what it is given.
  if (endpoint.empty()) return;
  Sending& s = sending();
  std::lock_guard lock(s.mutex);
  if (s.channel) return;
  std::string url = sibling_url(endpoint, 1).value_or(default_url(1));
  auto channel = std::make_shared<Channel>();
  try {
    s.thread = std::jthread(uploader_thread, channel, std::move(url));
  } catch (const std::system_error&) {
    return;  // later reports are dropped by notify
  }
  // Set only once the thread has started, so a channel present here means there is a thread to
  // serve it. That is what notify, uploader_running and the check above rely on.
  s.channel = std::move(channel);
}

void stop_uploader(bool clear) {
  Sending& s = sending();
  std::jthread thread;
  {
    std::lock_guard lock(s.mutex);
    if (s.channel) {
      std::lock_guard channel_lock(s.channel->mutex);
      s.channel->closed = true;
      s.channel->ready.notify_all();
    }
    s.channel.reset();
    // Moved out so that the join below happens without the lock; otherwise notify and
    // uploader_running would block until the thread ended.
    thread = std::move(s.thread);
  }
  if (thread.joinable()) {
    // The stop request reaches the wait, the loop in send_step and the agent's send, which all
    // hold this token.
    thread.request_stop();
    thread.join();
  }
  // Only after the join, because the thread writes this file too and could put its queue back. The
  // existence check avoids creating an empty file.
  if (clear && store::exists(kReproOutboxFile)) (void)store::write(kReproOutboxFile, "");
}

bool uploader_running() {
  Sending& s = sending();
  std::lock_guard lock(s.mutex);
  return s.channel != nullptr;
}

std::string repro_lines(const std::deque<Job>& queue) {
  std::string text;
  for (const Job& j : queue)
    if (!outbox::append_line(text, {j.iid, j.meta, base64url::encode(j.body)}))
      log::warn(kTarget, "repro: an upload with a line break, left out of the outbox");
  return text;
}

std::deque<Job> read_repro_lines(std::string_view text) {
  std::deque<Job> queue;
  std::size_t number = 0, capped = 0;
  for (const std::string_view line : outbox::lines(text)) {
    ++number;
    // What `repro_lines` writes: the install id, the meta (base64url) and the packed report;
    // both texts go out as headers. Fields past the third (an edited or older file) are left.
    const std::vector<std::string_view> f = outbox::fields(line);
    std::optional<std::vector<std::uint8_t>> body;
    // The meta is decoded only to prove that it can be; the job keeps the encoded text, which goes
    // out as the header unchanged.
    if (f.size() >= 3 && !f[0].empty() && outbox::header_field(f[0]) && base64url::decode(f[1]))
      body = base64url::decode(f[2]);
    if (!body) {
      log::warn(kTarget, "repro: line {} of the outbox does not read, dropped", number);
      continue;
    }
    queue.push_back(Job{std::string(f[0]), std::string(f[1]), std::move(*body)});
    // Capped after each line, so the queue never holds more than one job past the limits while a
    // long file is read.
    capped += cap_queue(queue);
  }
  if (capped > 0) log::info(kTarget, "repro: the outbox holds more than it keeps: the {} oldest dropped", capped);
  return queue;
}

// Drops from the front until both the count and the bytes fit, and returns how many went. The
// newest job always stays, even if it alone is over the byte limit.
std::size_t cap_queue(std::deque<Job>& queue) {
  // Offline for days, the oldest reports go first.
  std::size_t bytes = 0, dropped = 0;
  for (const Job& j : queue) bytes += j.body.size();
  while (queue.size() > 1 && (queue.size() > kMaxJobs || bytes > kMaxQueueBytes)) {
    bytes -= queue.front().body.size();
    queue.pop_front();
    ++dropped;
  }
  return dropped;
}

Uploader::Uploader(std::string url, std::function<std::uint64_t()> now)
    : url_(std::move(url)), now_(std::move(now)), agent_(net::agent_config(net::kReproLimit)) {}

void Uploader::restore() {
  next_attempt_ = 0;
  backoff_ = 0;
  // Read line by line: a damaged line goes alone, the others stay, and the file follows.
  const std::optional<std::string> text = store::read_bytes(kReproOutboxFile, kMaxOutboxBytes);
  if (!text) return;
  queue_ = read_repro_lines(*text);
  // Rewritten only if the kept jobs give a different text, as when a line was damaged or the cap
  // dropped some.
  if (repro_lines(queue_) != *text) save();
}

// Packs the report here, on the uploader's thread, so the code that submitted it does not bear
// that cost.
void Uploader::take(Request request) {
  std::optional<report::Bytes> packed = report::pack_report(request.report);
  if (!packed) {
    log::info(kTarget, "repro: the {} is too long to send whole: not sent", request.report.kind);
    return;
  }
  log::info(kTarget, "repro: a {} report, {:.1f} kB", request.report.kind, static_cast<float>(packed->size()) / 1000.0f);
  queue_.push_back(Job{std::move(request.iid), std::move(request.meta), std::move(*packed)});
  for (std::size_t n = cap_queue(queue_); n > 0; --n) log::info(kTarget, "repro: the outbox is full: the oldest report dropped");
  // A new report ends any pause in force, and the whole queue is tried at once. The backoff itself
  // stays, so another failure goes on from the longer wait.
  next_attempt_ = 0;
  save();
}

// Sends the oldest job first and goes on until the queue is empty, a stop is requested or an
// attempt must be repeated. A job leaves the queue only after its outcome is known, so one cut
// short is still in the outbox at the next start.
void Uploader::send_step(std::stop_token stop) {
  while (!queue_.empty() && now_() >= next_attempt_ && !stop.stop_requested()) {
    const Job& job = queue_.front();
    platform::http::Request request;
    request.method = "POST";
    request.url = url_;
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"X-Kor-Schema", "1"},
                       {"X-Kor-Iid", job.iid},
                       {"X-Kor-Meta", job.meta}};
    // Copied, not moved: the job must stay whole for another attempt.
    request.body.assign(job.body.begin(), job.body.end());
    request.max_body = 64 * 1024;
    // A request the client refuses for what the job holds would be refused at every try: the job
    // goes. An address it refuses is this start's: the send below fails as with no server, and the
    // job waits for a start whose address works.
    if (Result<void> ok = platform::http::check_message(request); !ok) {
      log::warn(kTarget, "repro: a queued report cannot be sent ({}), dropped", ok.error().message);
      queue_.pop_front();
      save();
      continue;
    }
    const std::string job_meta = job.meta;
    auto answer = agent_.send(std::move(request), stop);
    if (!answer) {
      log::info(kTarget, "repro: {}", answer.error().message);
      retry();
      return;
    }
    std::optional<std::string_view> id = answer->header("X-Kor-Report");
    // Printable ASCII and TAB only; anything else counts as no header at all.
    if (id && !net::printable_ascii(*id, true)) id.reset();
    log::info(kTarget, "repro: the server says {}{}", answer->status,
              id ? fmt::format(" (report {})", net::excerpt(*id, kShownReply)) : "");
    // Noted before the status is judged, so an id that comes with a request to retry is kept as
    // well.
    if (id) note_reply(job_meta, *id);
    if (net::delivery_of(answer->status) == net::Delivery::Retry) {
      retry();
      return;
    }
    // Any outcome but Retry ends the job. The file is saved after each one, so a restart does not
    // send it again.
    queue_.pop_front();
    backoff_ = 0;
    save();
  }
}

// Time until the next attempt: with one set for 5,000 and the clock at 2,000 it is 3,000. A job
// already due gives 1, so the thread looks for requests and a stop before it sends.
std::uint64_t Uploader::wait_ms() const {
  if (queue_.empty()) return kIdleWaitMs;
  const std::uint64_t now = now_();
  return next_attempt_ > now ? next_attempt_ - now : 1;
}

void Uploader::retry() {
  // Starting from 0 the clamp gives kFirstBackoffMs; each further failure doubles the wait until
  // kMaxBackoffMs. A finished job sets it back to 0.
  backoff_ = std::clamp(backoff_ * 2, kFirstBackoffMs, kMaxBackoffMs);
  next_attempt_ = now_() + backoff_;
  save();
}

// Writes the whole queue each time. A failed write is ignored, since the queue in memory still
// serves this session.
void Uploader::save() const { (void)store::write(kReproOutboxFile, repro_lines(queue_)); }

}  // namespace kor::telemetry::repro
