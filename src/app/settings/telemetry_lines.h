#pragma once
// Small pure helpers around the telemetry files and events: map key lists, the lines of the
// telemetry outbox, the audience tier's cut of an event and the per-kind count objects.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/mech/loadout.h"

namespace kor {

namespace map {
// Map ids of a ","-separated key list; pieces that are no key are dropped, repeats kept.
std::vector<std::uint8_t> parse_key_list(std::string_view text);
}  // namespace map

namespace telemetry {

struct TelemetryEvent {
  std::uint64_t t = 0;  // ms since 1970
  std::string n;        // the event's name
  nlohmann::json d = nlohmann::json::object();
  bool operator==(const TelemetryEvent&) const = default;
};

struct PendingBatch {
  std::uint8_t kind = 0;  // 0 audience, 1 full, 2 kept (never built here, never capped)
  std::string body;       // the batch's JSON, unchanged
  std::uint64_t id = 0;   // given when queued, unique in the process
  bool operator==(const PendingBatch&) const = default;
};
inline constexpr std::uint8_t kAudienceBatch = 0, kFullBatch = 1, kKeptBatch = 2;
// The longest body a batch build makes.
inline constexpr std::size_t kMaxBatchBody = 60000;

// One outbox line without its line feed: a kind letter, anything up to the first TAB, the body.
std::optional<PendingBatch> parse_outbox_line(std::string_view line);
// The outbox file read strictly, as the batch build writes it: every line that reads and whose
// body is empty or one compact JSON object (no control character, at most `kMaxBatchBody`
// bytes), in file order, and the numbers (from 1) of the lines dropped.
struct OutboxRead {
  std::vector<PendingBatch> batches;
  std::vector<std::size_t> bad_lines;
};
OutboxRead parse_outbox(std::string_view text);
// What the audience tier keeps of an event: "start", and "beat" and "end" with their "s".
std::optional<TelemetryEvent> audience_event(const TelemetryEvent& event);
// The kind name to count object of `kinds`; zero counts dropped for every kind, or for
// "tether" alone.
nlohmann::json kind_counts(std::span<const BotKind> kinds,
                           const std::array<std::uint32_t, kBotKindCount>& counts,
                           bool drop_every_zero);

}  // namespace telemetry
}  // namespace kor
