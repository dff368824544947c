// The "bug" thread: reports posted oldest first, at most three kept in bug-outbox.txt while the
// server cannot be reached, and the outcome of a fresh report left for the toast.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/net/base64url.h"
#include "app/net/json.h"
#include "app/net/outbox.h"
#include "app/net/text.h"
#include "app/settings/store.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/env.h"
#include "platform/http.h"
#include "platform/thread.h"

namespace kor::bug {
namespace {

constexpr std::size_t kMaxEntries = 3;
// Each report's line: its id (32 digits), a TAB, its body in base64url and a line feed.
static_assert(kMaxOutboxBytes > kMaxQueueBytes / 3 * 4 + kMaxEntries * 64);
constexpr std::uint64_t kIdleWaitMs = 3'600'000;
// The reply's bound. Only its number is taken from it, nothing else of it built, so that a
// wide one costs no more than its text.
constexpr std::size_t kMaxReply = 10'485'760;
constexpr std::size_t kMaxNumberText = 20;  // 18446744073709551615

struct Channel {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<PendingBugReport> reports;
};
struct Slot {
  std::mutex mutex;
  std::shared_ptr<Channel> channel;
  std::jthread thread;  // stopped and joined at exit
};
Slot& slot() {
  static Slot s;
  return s;
}

float kb(std::size_t n) { return static_cast<float>(n) / 1000.0f; }

void sender_thread(std::stop_token stop, std::shared_ptr<Channel> channel) {
  platform::name_this_thread("bug");
  Sender sender(endpoint(), [] { return telemetry::now_ms(); });
  sender.restore();
  for (;;) {
    std::optional<PendingBugReport> got;
    {
      std::unique_lock lock(channel->mutex);
      channel->ready.wait_for(lock, stop, std::chrono::milliseconds(sender.wait_ms()),
                              [&] { return !channel->reports.empty(); });
      if (stop.stop_requested()) return;
      if (!channel->reports.empty()) {
        got = std::move(channel->reports.front());
        channel->reports.pop_front();
      }
    }
    if (got) sender.take(std::move(*got));
    sender.attempt(stop);
  }
}

}  // namespace

std::string endpoint() {
  // A switch set to a value that does not read sends nothing rather than go to the built-in host.
  const platform::AddressSwitch bug = platform::env_address("KOR_BUG_URL");
  if (bug.set) {
    const std::string url = bug.text.value_or("");
    const auto parts = platform::http::url_parts(url);
    if (bug.text && (!parts || (parts->scheme != "http" && parts->scheme != "https")))
      log::bad_switch("kor_app::bug", "KOR_BUG_URL", platform::http::origin(url), "is not an http or https address; no bug report reaches it");
    return url;
  }
  const platform::AddressSwitch statistics = platform::env_address("KOR_TELEMETRY_URL");
  if (statistics.set && !statistics.text) return {};
  if (statistics.text)
    if (auto sibling = telemetry::sibling_url(*statistics.text, 2)) return *sibling;
  return telemetry::default_url(2);
}

void spawn_sender() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.channel) return;
  auto channel = std::make_shared<Channel>();
  try {
    s.thread = std::jthread(sender_thread, channel);
  } catch (const std::system_error&) {
    return;  // reports are dropped
  }
  s.channel = std::move(channel);
}

void resume_outbox() {
  // Only whether it holds a line: the thread reads it whole, away from the start. Its writer
  // begins every line with the id and a TAB, or a TAB alone.
  const std::optional<std::string> start = store::head(kOutboxFile, 4096);
  if (!start || net::trim(*start).empty()) return;
  spawn_sender();
}

void send(PendingBugReport report) {
  spawn_sender();
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.channel) return;
  std::lock_guard channel_lock(s.channel->mutex);
  s.channel->reports.push_back(std::move(report));
  s.channel->ready.notify_one();
}

std::string bug_lines(const std::deque<Entry>& queue) {
  std::string text;
  for (const Entry& e : queue)
    if (!outbox::append_line(text, {e.iid, base64url::encode(e.body)}))
      log::warn(kOutTarget, "bug: a report with a line break in its id, left out of the outbox");
  return text;
}

std::deque<Entry> read_bug_lines(std::string_view text) {
  std::deque<Entry> queue;
  std::size_t number = 0;
  for (const std::string_view line : outbox::lines(text)) {
    ++number;
    // What `bug_lines` writes: the install id as a header can carry it, a TAB, the body.
    const std::vector<std::string_view> f = outbox::fields(line);
    std::optional<std::vector<std::uint8_t>> body;
    if (f.size() == 2 && outbox::header_field(f[0])) body = base64url::decode(f[1]);
    if (!body) {
      log::warn(kOutTarget, "bug: line {} of the outbox does not read, dropped", number);
      continue;
    }
    push_entry(queue, Entry{std::string(f[0]), std::move(*body)});
  }
  return queue;
}

void push_entry(std::deque<Entry>& queue, Entry entry) {
  queue.push_back(std::move(entry));
  while (queue.size() > kMaxEntries) queue.pop_front();
  const auto total = [&] {
    std::size_t n = 0;
    for (const Entry& e : queue) n += e.body.size();
    return n;
  };
  while (queue.size() >= 2 && total() > kMaxQueueBytes) queue.pop_front();
}

Sender::Sender(std::string url, std::function<std::uint64_t()> now)
    : url_(std::move(url)), now_(std::move(now)), agent_(net::agent_config(net::kBugLimit)) {}

void Sender::restore() {
  // Read line by line: a damaged line goes alone, the others stay, and the file follows.
  const std::optional<std::string> text = store::read_bytes(kOutboxFile, kMaxOutboxBytes);
  if (!text) return;
  queue_ = read_bug_lines(*text);
  if (bug_lines(queue_) != *text) save();
}

void Sender::take(PendingBugReport report) {
  const std::size_t log_size = report.log.size(), run_size = report.repro.size();
  Encoded e = encode(std::move(report));
  log::info(kOutTarget, "bug: a report of {:.1f} kB (picture {:.1f} kB, log {:.1f} kB, run {:.1f} kB)",
            kb(e.bytes.size()), kb(e.message.screenshot.size()), kb(log_size), kb(run_size));
  push_entry(queue_, Entry{e.message.iid, std::move(e.bytes)});
  next_attempt_ = 0;
  owed_ = true;
  save();
}

namespace {

// The report number of a whole reply: its status has decided already, so a reply cut short (past
// the bound, or broken off) or that does not read only goes without a number, and says so.
std::optional<std::uint64_t> report_number(const platform::http::Response& answer) {
  if (!answer.whole()) {
    log::info(kOutTarget, "bug: the server's reply does not read ({})", answer.cut);
    return std::nullopt;
  }
  if (answer.body.empty()) return std::nullopt;
  const Result<std::optional<std::string_view>> id = net::top_level_member_text(answer.body, "id");
  if (!id) {
    log::info(kOutTarget, "bug: the server's reply does not read ({})", id.error().message);
    return std::nullopt;
  }
  // A report number has at most 20 digits: a longer member is no number, and is never parsed.
  if (!*id || (*id)->size() > kMaxNumberText) return std::nullopt;
  const Result<nlohmann::json> number = net::parse_json(**id);
  if (!number) return std::nullopt;
  // Compared with 0 as JSON, a number past the signed range counts as negative.
  if (number->is_number_unsigned()) return number->get<std::uint64_t>();
  if (number->is_number_integer() && number->get<std::int64_t>() >= 0) return number->get<std::uint64_t>();
  return std::nullopt;
}

// False when the report cannot be read to take out what the level no longer allows.
bool fit_to_consent(Entry& e, telemetry::Share level) {
  if (level == telemetry::Share::Full) return true;
  Result<report::BugReport> r = report::BugReport::from_bytes(e.body);
  if (!r) {
    log::warn(kOutTarget, "bug: a queued report does not read ({}), dropped", r.error().message);
    return false;
  }
  const bool off = level == telemetry::Share::Off;
  if (e.iid.empty() && r->iid.empty() && (!off || (r->aid.empty() && r->sid.empty() && r->device_json.empty())))
    return true;
  e.iid.clear();
  r->iid.clear();
  if (off) {
    r->aid.clear();
    r->sid.clear();
    r->device_json.clear();
  }
  e.body = r->to_bytes();
  log::info(kOutTarget, "bug: a queued report sent without the ids the sharing level no longer allows");
  return true;
}

}  // namespace

void Sender::attempt(std::stop_token stop) {
  if (queue_.empty() || now_() < next_attempt_ || stop.stop_requested()) return;
  // The owed report is the newest: this attempt is its own when nothing waits before it.
  const bool lone = owed_ && queue_.size() == 1;
  if (lone) owed_ = false;
  // A report waits in the outbox with the ids of the level it was made under; what leaves
  // follows the level in force now.
  const telemetry::Share level = [] {
    telemetry::Locked t;
    return t ? t->share() : telemetry::Share::Off;
  }();
  if (!fit_to_consent(queue_.front(), level)) {
    queue_.pop_front();
    save();
    if (lone) set_status(Status::Failed);
    return;
  }
  const Entry& e = queue_.front();
  platform::http::Request request;
  request.method = "POST";
  request.url = url_;
  request.headers = {{"Content-Type", "application/octet-stream"}, {"X-Kor-Schema", "1"}};
  if (!e.iid.empty()) request.headers.push_back({"X-Kor-Iid", e.iid});
  request.body.assign(e.body.begin(), e.body.end());
  request.max_body = kMaxReply;
  // A request the client refuses for what the report holds would be refused at every try: the
  // report goes. An address it refuses is this start's: the send below fails as with no server,
  // and the report waits for a start whose address works.
  if (Result<void> ok = platform::http::check_message(request); !ok) {
    log::warn(kOutTarget, "bug: a queued report cannot be sent ({}), dropped", ok.error().message);
    queue_.pop_front();
    save();
    if (lone) set_status(Status::Failed);
    return;
  }
  auto answer = agent_.send(std::move(request), stop);
  net::Delivery delivery = net::Delivery::Retry;
  std::optional<std::uint64_t> number;
  if (!answer) {
    log::info(kOutTarget, "bug: {}", answer.error().message);
  } else {
    number = report_number(*answer);
    log::info(kOutTarget, "bug: the server says {}{}", answer->status, number ? fmt::format(" (report {})", *number) : "");
    delivery = net::delivery_of(answer->status);
  }
  if (delivery == net::Delivery::Retry) {
    delay_ = std::clamp(delay_ * 2, kFirstDelayMs, kMaxDelayMs);
    next_attempt_ = now_() + delay_;
  } else {
    queue_.pop_front();
    delay_ = 0;
  }
  save();
  if (!lone) {
    // An older report could not go: the owed one waits behind it for the connection.
    if (owed_ && delivery == net::Delivery::Retry) {
      owed_ = false;
      set_status(Status::Later);
    }
    return;
  }
  switch (delivery) {
    case net::Delivery::Sent: set_status(number ? Status::SentNumbered : Status::Sent, number); break;
    case net::Delivery::Retry: set_status(Status::Later); break;
    case net::Delivery::Refused: set_status(Status::Failed); break;
  }
}

std::uint64_t Sender::wait_ms() const {
  if (queue_.empty()) return kIdleWaitMs;
  const std::uint64_t now = now_();
  return next_attempt_ > now ? next_attempt_ - now : 1;
}

void Sender::save() const { (void)store::write(kOutboxFile, bug_lines(queue_)); }

}  // namespace kor::bug
