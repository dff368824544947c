/*
 * Pins the small text forms telemetry works with: map keys, outbox lines with their batches,
 * events cut down for an audience, and counts by bot kind. The outbox is checked at two levels,
 * since a line can split well and still be refused by the whole-text reader for its body. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/telemetry_lines.h"
#include "sim/common/map.h"

namespace kor::telemetry {
namespace {

using nlohmann::json;

TEST(MapKeys, NamesAndLists) {
  EXPECT_EQ(map::from_name("wind"), 5);
  // Names match exactly: a capital letter, a leading blank and an empty name all give 255.
  for (const char* other : {"Valley", " city", "storm", ""}) EXPECT_EQ(map::from_name(other), 255);
  // The empty item and the unknown "moon" are skipped, while a repeated key stays: five items give
  // {0, 2, 2}.
  EXPECT_EQ(map::parse_key_list("valley,city,,moon,city"), (std::vector<std::uint8_t>{0, 2, 2}));
  EXPECT_EQ(map::parse_key_list("valley,"), (std::vector<std::uint8_t>{0}));
  // Items are not trimmed, so " port" is unknown and canyon alone remains.
  EXPECT_EQ(map::parse_key_list("canyon, port"), (std::vector<std::uint8_t>{7}));
  EXPECT_TRUE(map::parse_key_list("").empty());
}

TEST(Outbox, Lines) {
  struct Case {
    std::string line;
    std::optional<PendingBatch> batch;
  };
  // The first letter before the first tab picks the number: a gives 0, f gives 1, x gives 2, and
  // "abc" counts as a. The rest is the body, later tabs included. It is not checked at this level,
  // so an empty one passes.
  const std::vector<Case> cases = {
      {"f\t[1]", PendingBatch{1, "[1]"}},
      {"abc\t{}", PendingBatch{0, "{}"}},
      {"a\t", PendingBatch{0, ""}},
      {"x\ta\tb", PendingBatch{2, "a\tb"}},
      {"\tf", std::nullopt},
      {"f[1]", std::nullopt},
      {"q\t[1]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_outbox_line(c.line), c.batch) << c.line;
  // Read strictly: CR LF ends a line, a body must be one JSON object, a bad line goes alone.
  const OutboxRead read = parse_outbox("f\t{\"a\":1}\r\nbad\nf\t[1]\na\t{}\nx\t{\"b\":");
  EXPECT_EQ(read.batches, (std::vector<PendingBatch>{{1, R"({"a":1})"}, {0, "{}"}}));
  EXPECT_EQ(read.bad_lines, (std::vector<std::size_t>{2, 3, 5}));
}

// A body that no batch build writes is dropped with its line, whatever the JSON reader says of it.
TEST(Outbox, BodiesTheBatchBuildNeverWrites) {
  // The characters around the filler take 8 bytes, so this body is exactly kMaxBatchBody long; the
  // case with one more x is refused.
  const std::string at_cap = "{\"a\":\"" + std::string(kMaxBatchBody - 8, 'x') + "\"}";
  struct Case {
    std::string body;
    bool kept;
  };
  // The explicit length 12 (7 for the object, 1 for the NUL, 4 for the tail) carries the NUL into
  // the string; without it the body would end early and be a good one.
  const std::vector<Case> cases = {
      {"{\"a\":1}", true},
      {at_cap, true},
      {"{\"a\":\"" + std::string(kMaxBatchBody - 7, 'x') + "\"}", false},
      {std::string("{\"a\":1}\0tail", 12), false},  // the parser stops reading at a NUL
      {"{\"a\":\r1}", false},                        // a CR inside the line, blank to JSON
      {"{\"a\":\"\x01\"}", false},
      {"{\"a\":\"\xff\"}", false},
  };
  for (const Case& c : cases) {
    const OutboxRead read = parse_outbox("f\t" + c.body + "\n");
    EXPECT_EQ(read.batches.size(), c.kept ? 1u : 0u) << c.body.substr(0, 40);
    EXPECT_EQ(read.bad_lines.size(), c.kept ? 0u : 1u);
  }
}

TEST(Audience, EventsCutDown) {
  const TelemetryEvent beat{5, "beat", json{{"s", 12.5}, {"map", "lake"}}};
  EXPECT_EQ(audience_event(beat), (TelemetryEvent{5, "beat", json{{"s", 12.5}}}));
  // A text under "s" is dropped although the number above is kept, and the event itself survives
  // with an empty object. A "menu" event is dropped whole.
  EXPECT_EQ(audience_event({6, "end", json{{"s", "long"}}}), (TelemetryEvent{6, "end", json::object()}));
  EXPECT_EQ(audience_event({7, "start", json{{"os", "x"}}}), (TelemetryEvent{7, "start", json::object()}));
  EXPECT_EQ(audience_event({8, "menu", json::object()}), std::nullopt);
}

TEST(KindCounts, KeysInByteOrder) {
  const std::vector<BotKind> all = {BotKind::Tether, BotKind::Standard, BotKind::Brawler,
                                    BotKind::Artillery, BotKind::Heavy, BotKind::Spotter};
  const std::array<std::uint32_t, kBotKindCount> zero{};
  // Without the flag, kinds with a count of zero are written too, except tether, which appears
  // below once it has a count.
  EXPECT_EQ(kind_counts(all, zero, false).dump(),
            R"({"artillery":0,"brawler":0,"heavy":0,"spotter":0,"standard":0})");
  EXPECT_EQ(kind_counts(all, zero, true).dump(), "{}");
  // Counts are indexed by the enum's value, not by the order of the list passed in: slot 0 is
  // standard, 3 heavy and 5 tether.
  const std::array<std::uint32_t, kBotKindCount> some{3, 0, 0, 1, 0, 2};
  EXPECT_EQ(kind_counts(all, some, true).dump(), R"({"heavy":1,"standard":3,"tether":2})");
}

}  // namespace
}  // namespace kor::telemetry
