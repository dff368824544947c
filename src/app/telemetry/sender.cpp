// The sender: one batch at a time on the "telemetry" thread, oldest first, with the back-off
// 30, 60 ... 1800 s after failures; and the last short send at exit and on a panic.
#include <algorithm>

#include "app/telemetry/record.h"
#include "app/telemetry/repro.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/thread.h"

namespace kor::telemetry {
namespace {

void note_retry(Telemetry& t) {
  t.next_try = t.uptime() + t.backoff;
  log::info(kTarget, "telemetry: not sent, again in {} s", t.backoff);
  t.backoff = std::min(t.backoff * 2.0, kMaxBackoff);
}

void remove_batch(Telemetry& t, std::uint64_t id) {
  std::erase_if(t.pending, [id](const PendingBatch& b) { return b.id == id; });
  t.outbox_dirty = true;
}

}  // namespace

net::Delivery post_json(net::Agent& agent, const std::string& url, const std::string& body, std::stop_token stop) {
  platform::http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  request.keep_body = false;
  auto answer = agent.send(std::move(request), std::move(stop));
  if (!answer) {
    log::info(kNetTarget, "telemetry: {}", answer.error().message);
    return net::Delivery::Retry;
  }
  if (answer->status < 200 || answer->status > 299) log::info(kNetTarget, "telemetry: the server says {}", answer->status);
  return net::delivery_of(answer->status);
}

void sender_thread(std::stop_token stop, std::shared_ptr<SenderLink> link) {
  platform::name_this_thread("telemetry");
  net::Agent agent(net::agent_config(net::kTelemetryLimit));
  for (;;) {
    Job job;
    {
      std::unique_lock lock(link->mutex);
      link->ready.wait(lock, stop, [&] { return link->closed || !link->jobs.empty(); });
      if (link->closed || stop.stop_requested()) break;
      job = std::move(link->jobs.front());
      link->jobs.pop_front();
    }
    const net::Delivery delivery = post_json(agent, job.url, job.body, stop);
    if (stop.stop_requested()) break;  // a stopped call has no answer to give
    std::lock_guard lock(link->mutex);
    if (link->closed) break;
    link->replies.push_back({job.id, delivery});
  }
  std::lock_guard lock(link->mutex);
  link->gone = true;
}

void Telemetry::stop_sender() {
  if (link) {
    std::lock_guard lock(link->mutex);
    link->closed = true;
    link->ready.notify_all();
  }
  if (sender.joinable()) {
    sender.request_stop();
    sender.join();
  }
  link.reset();
}

void Telemetry::pump() {
  // 1. Answers.
  bool thread_gone = false;
  if (link) {
    std::deque<Reply> replies;
    {
      std::lock_guard lock(link->mutex);
      replies.swap(link->replies);
      thread_gone = link->gone;
    }
    for (const Reply& r : replies) {
      if (in_flight == r.id) in_flight.reset();
      switch (r.delivery) {
        case net::Delivery::Refused:
          log::warn(kTarget, "telemetry: a batch refused, dropped");
          [[fallthrough]];
        case net::Delivery::Sent:
          remove_batch(*this, r.id);
          backoff = kFirstBackoff;
          save_outbox();
          break;
        case net::Delivery::Retry:
          note_retry(*this);
          break;
      }
    }
  }
  // 2. A thread found gone: its ends go, and a batch it held is tried again later.
  if (thread_gone) {
    stop_sender();
    if (in_flight) {
      in_flight.reset();
      note_retry(*this);
    }
  }
  // 3. Nothing to hand over.
  if (!enabled || url.empty() || in_flight || share() == Share::Off) return;
  if (uptime() < next_try || pending.empty()) return;
  // 4. The oldest batch stays queued (and in the outbox) until its answer comes.
  const PendingBatch& oldest = pending.front();
  Job job{url, oldest.id, oldest.body};
  in_flight = oldest.id;
  // 5. The thread, started at the first hand-over and after it was found gone.
  if (!link) {
    auto made = std::make_shared<SenderLink>();
    try {
      sender = std::jthread(sender_thread, made);
    } catch (const std::system_error& e) {
      log::warn(kTarget, "telemetry: no sender thread ({}): off until the next start", e.what());
      enabled = false;
      in_flight.reset();
      return;
    }
    link = std::move(made);
  }
  // 6. A job handed to a thread that has just ended is lost; the next pump retries it.
  std::lock_guard lock(link->mutex);
  link->jobs.push_back(std::move(job));
  link->ready.notify_one();
}

void Telemetry::flush_now() {
  build_batches();
  save_outbox();
  if (!enabled || url.empty() || share() == Share::Off) return;
  net::Agent agent(net::agent_config(net::kFlushLimit));
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::pair<std::uint64_t, std::string>> oldest;
  for (const PendingBatch& b : pending) {
    if (oldest.size() == 2) break;
    if (in_flight == b.id) continue;
    oldest.emplace_back(b.id, b.body);
  }
  for (const auto& [id, body] : oldest) {
    if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(1500)) break;
    const net::Delivery d = post_json(agent, url, body);
    if (d != net::Delivery::Retry) remove_batch(*this, id);
  }
  save_outbox();
}

void on_exit(std::optional<std::pair<std::uint32_t, std::uint32_t>> open_run) {
  repro::wait_encoders();  // a report being written to KOR_REPRO_SAVE's folder is kept whole
  {
    Locked t;
    if (!t) return;
    if (open_run) run_end_fields(*t.get(), open_run->first, open_run->second);
    if (!t->hidden) t->session_mark("end");
    t->hidden = true;
    t->flush_now();
    t->stop_sender();
  }
  repro::stop_uploader(false);  // what it has not sent waits in its outbox
}

}  // namespace kor::telemetry
