/*
 * Turns comma-separated key lists and outbox text into values, and cuts events and counters down
 * to small JSON objects. parse_outbox has parse_outbox_line split each line and then judges the
 * body itself, so a batch from parse_outbox_line alone may still hold a body that is not JSON. The
 * functions keep no state between calls.
 */
#include "app/settings/telemetry_lines.h"

#include <algorithm>
#include <map>

#include "app/net/outbox.h"
#include "sim/common/map.h"

namespace kor {

std::vector<std::uint8_t> map::parse_key_list(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;
  for (;;) {
    const std::size_t comma = text.find(',');
    // With no comma left, substr(0, npos) takes the whole rest; 255 marks a piece that is no key.
    const std::uint8_t id = map::from_name(text.substr(0, comma));
    if (id != 255) out.push_back(id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

namespace telemetry {

std::optional<PendingBatch> parse_outbox_line(std::string_view line) {
  const std::size_t tab = line.find('\t');
  // Past this check the line has a first character, so front() is valid. That letter alone decides
  // the kind: "abc", a TAB and "{}" give kind 0 with body "{}".
  if (tab == std::string_view::npos || tab == 0) return std::nullopt;
  PendingBatch b;
  switch (line.front()) {
    case 'a': b.kind = 0; break;
    case 'f': b.kind = 1; break;
    case 'x': b.kind = 2; break;
    default: return std::nullopt;
  }
  b.body = std::string(line.substr(tab + 1));
  return b;
}

OutboxRead parse_outbox(std::string_view text) {
  OutboxRead out;
  std::size_t number = 0;
  for (const std::string_view line : outbox::lines(text)) {
    ++number;
    std::optional<PendingBatch> b = parse_outbox_line(line);
    // A body is what a batch build wrote: one JSON object on one line, with every control
    // character escaped (a raw NUL would end the parser's reading early).
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
    // An empty body is kept untested, which also keeps front() off an empty string; the length
    // test comes first, so an overlong body is never parsed.
    if (b && !b->body.empty() &&
        (b->body.size() > kMaxBatchBody || b->body.front() != '{' ||
         std::any_of(b->body.begin(), b->body.end(), control) || !nlohmann::json::accept(b->body)))
      b.reset();
    if (b) out.batches.push_back(std::move(*b));
    else out.bad_lines.push_back(number);
  }
  return out;
}

std::optional<TelemetryEvent> audience_event(const TelemetryEvent& e) {
  TelemetryEvent out{e.t, e.n, nlohmann::json::object()};
  if (e.n == "start") return out;
  if (e.n != "beat" && e.n != "end") return std::nullopt;
  // An "s" that is missing or not a number is left out, and the event is still kept.
  if (e.d.is_object()) {
    const auto s = e.d.find("s");
    if (s != e.d.end() && s->is_number()) out.d["s"] = *s;
  }
  return out;
}

nlohmann::json kind_counts(std::span<const BotKind> kinds,
                           const std::array<std::uint32_t, kBotKindCount>& counts,
                           bool drop_every_zero) {
  // nlohmann's object keeps its keys sorted by byte order, as the events want.
  nlohmann::json out = nlohmann::json::object();
  for (BotKind k : kinds) {
    const auto i = static_cast<std::size_t>(k);
    if (i >= counts.size()) continue;
    const bool zero = counts[i] == 0;
    // With drop_every_zero false, a zero Tether is left out while another kind's zero is written
    // as 0.
    if (zero && (drop_every_zero || k == BotKind::Tether)) continue;
    out[std::string(kBotKindNames[i])] = counts[i];
  }
  return out;
}

}  // namespace telemetry
}  // namespace kor
