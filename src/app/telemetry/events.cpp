// Events through the consent filter, batch bodies of at most 60,000 bytes, the queue capped at
// 200,000 bytes of outbox lines, and the outbox file written and read back.
#include <cmath>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/net/outbox.h"
#include "app/settings/store.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "platform/os.h"

namespace kor::telemetry {
namespace {

// Supplies the comma that joins the array to the header, and leaves the array and the object open;
// build_batches closes both with "]}".
constexpr std::string_view kEventsOpen = ",\"events\":[";

char kind_letter(std::uint8_t kind) { return kind == kFullBatch ? 'f' : kind == kKeptBatch ? 'x' : 'a'; }

}  // namespace

// Off falls through to false. Probes are recorded under the name "probe", so they pass at Full
// only, whatever their "k" says.
bool allowed(Share level, std::string_view name) {
  if (level == Share::Full) return true;
  if (level == Share::Audience) return name == "start" || name == "beat" || name == "end";
  return false;
}

bool batch_allowed(Share level, std::uint8_t kind) {
  // A kept batch was not built by this program, so its tier is unknown: it needs Full.
  if (level == Share::Full) return true;
  return level == Share::Audience && kind == kAudienceBatch;
}

Json number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json round_to(double v, int decimals) {
  const double k = decimals == 1 ? 10.0 : decimals == 2 ? 100.0 : 1.0;
  return number(std::round(v * k) / k);
}

void write_event(std::string& out, const TelemetryEvent& e) {
  out += "{\"d\":";
  out += e.d.dump();
  out += ",\"n\":";
  out += Json(e.n).dump();
  out += ",\"t\":";
  fmt::format_to(std::back_inserter(out), "{}", e.t);
  out += '}';
}

std::string batch_prefix(const Telemetry& t) {
  const bool full = t.share() == Share::Full;
  Json header = Json::object();
  header["schema"] = 1;
  header["tier"] = full ? "full" : "audience";
  header["aid"] = t.saved.aid;
  // The iid goes out in full-tier batches only; an audience batch carries the aid alone.
  if (full && t.saved.iid) header["iid"] = *t.saved.iid;
  header["app"] = "1.0.0";
  header["platform"] = platform::kOsName;
  header["lang"] = std::string(lang::table(lang::current()).code);
  header["sid"] = t.sid;
  std::string out = header.dump();
  // The header always holds some keys, so what remains ends in a value and the comma of
  // kEventsOpen fits.
  out.pop_back();  // the closing brace
  out += kEventsOpen;
  return out;
}

// The level is checked when the event is recorded; apply_share checks again when the level
// changes. A refused "start" leaves start_sent false.
void Telemetry::event(std::string_view name, Json data) {
  if (!enabled || !allowed(share(), name)) return;
  if (name == "start") start_sent = true;
  events.push_back(TelemetryEvent{now_ms(), std::string(name), std::move(data)});
}

// Data that is not an object is dropped, since it has no place for "k"; a "k" already in the data
// is overwritten.
void Telemetry::probe(std::string_view kind, Json data) {
  if (!data.is_object()) return;
  data["k"] = kind;
  event("probe", std::move(data));
}

void Telemetry::build_batches() {
  // Taken before the checks, so events still waiting when the level is Off are discarded rather
  // than kept for later.
  std::vector<TelemetryEvent> taken = std::exchange(events, {});
  const Share level = share();
  if (level == Share::Off || !enabled || taken.empty()) return;
  const std::string prefix = batch_prefix(*this);
  const std::uint8_t kind = level == Share::Full ? kFullBatch : kAudienceBatch;
  std::vector<std::string> bodies;
  std::string open, one;
  for (TelemetryEvent& e : taken) {
    if (level == Share::Audience) {
      // Events recorded at Full may still wait here after a change to Audience, so each is cut
      // down now; one with no audience form is left out.
      std::optional<TelemetryEvent> cut = audience_event(e);
      if (!cut) continue;
      e = std::move(*cut);
    }
    one.clear();
    write_event(one, e);
    // A body holding this event alone would pass 60,000 bytes.
    if (prefix.size() + one.size() > kMaxBody - 2) continue;
    // An empty `open` means that no body is begun. Adding an event costs its text, a comma and the
    // closing "]}", hence the 3: a body of 59,000 bytes takes an event of up to 997.
    if (open.empty()) {
      open = prefix + one;
    } else if (open.size() + one.size() <= kMaxBody - 3) {
      open += ',';
      open += one;
    } else {
      open += "]}";
      bodies.push_back(std::exchange(open, prefix + one));
    }
  }
  if (!open.empty()) bodies.push_back(open + "]}");
  for (std::string& body : bodies) queue_batch(kind, std::move(body));
}

// Appends the batch, then drops the oldest droppable ones until the weight fits. Four bodies of
// 60,000 bytes weigh 240,012, so the first goes and 180,009 remain. The new batch stands last and
// goes too if the others do not free enough.
void Telemetry::queue_batch(std::uint8_t kind, std::string body) {
  pending.push_back(PendingBatch{kind, std::move(body), next_batch_id++});
  std::size_t weight = 0;
  // The 3 bytes are the kind letter, the TAB and the line end, so the weight equals the size of
  // the outbox text.
  for (const PendingBatch& b : pending) weight += b.body.size() + 3;
  for (auto it = pending.begin(); weight > kMaxQueueWeight && it != pending.end();) {
    // The batch in flight and kept batches are passed over, so the weight can stay above the cap.
    if ((in_flight && it->id == *in_flight) || it->kind == kKeptBatch) {
      ++it;
      continue;
    }
    weight -= it->body.size() + 3;
    it = pending.erase(it);
  }
  outbox_dirty = true;
}

void Telemetry::save_outbox() {
  if (!enabled || !outbox_dirty) return;
  outbox_dirty = false;
  (void)store::write(kOutboxFile, outbox::telemetry_lines(pending));
}

void Telemetry::restore_outbox() {
  const std::optional<std::string> text = store::read_bytes(kOutboxFile, kMaxOutboxBytes);
  if (!text) return;

  const OutboxRead read = parse_outbox(*text);
  for (const std::size_t line : read.bad_lines)
    log::warn(kTarget, "telemetry: line {} of the outbox does not read, dropped", line);
  std::size_t below = 0;
  for (const PendingBatch& b : read.batches) {
    // queue_batch gives a new id, applies the cap and marks the outbox dirty. The comparison below
    // replaces that mark, so a file that reads back unchanged is not written again.
    if (batch_allowed(share(), b.kind)) queue_batch(b.kind, b.body);
    else ++below;
  }
  if (below > 0) log::info(kTarget, "telemetry: {} batches above the sharing level, dropped", below);
  // What was dropped is gone from the file too, so that the next start finds nothing to say.
  outbox_dirty = outbox::telemetry_lines(pending) != *text;
  save_outbox();
}

// Going from Full to Audience drops full and kept batches, but recorded "start", "beat" and "end"
// events stay and are cut down in build_batches. At Off everything goes.
void Telemetry::apply_share() {
  const Share level = share();
  std::erase_if(events, [&](const TelemetryEvent& e) { return !allowed(level, e.n); });
  const std::size_t before = pending.size();
  std::erase_if(pending, [&](const PendingBatch& b) { return !batch_allowed(level, b.kind); });
  if (pending.size() != before) {
    log::info(kTarget, "telemetry: {} queued batches above the sharing level, dropped", before - pending.size());
    outbox_dirty = true;
  }
  save_outbox();
}

}  // namespace kor::telemetry

namespace kor::outbox {

std::string telemetry_lines(const std::deque<telemetry::PendingBatch>& queue) {
  std::string text;
  for (const telemetry::PendingBatch& b : queue) {
    const char letter[2] = {telemetry::kind_letter(b.kind), 0};
    // A batch that append_line refuses is missing from the text only; it stays in the queue and
    // can still be sent.
    if (!append_line(text, {letter, b.body}))
      log::warn(telemetry::kTarget, "telemetry: a batch with a line break, left out of the outbox");
  }
  return text;
}

}  // namespace kor::outbox

namespace kor::telemetry {

// Brings the value to an object: null becomes {}, an object stays as it is, and a plain 3 becomes
// {"v": 3}. It takes the lock itself, so the caller must not hold it.
void record(std::string_view name, const Json& value) {
  Locked t;
  if (!t) return;
  if (value.is_null()) t->event(name, Json::object());
  else if (value.is_object()) t->event(name, value);
  else t->event(name, Json{{"v", value}});
}

}  // namespace kor::telemetry
