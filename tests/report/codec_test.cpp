// The reports' byte rules where they differ from a generated codec or are easy to get wrong,
// and every decode error with its exact text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "report/messages.h"
#include "report/support.h"

namespace kor::report {
namespace {

using test::hex;
using test::hex_of;

// Checks Report's wire format from both sides against hand-written hex. One table of cases encodes
// reports and compares the bytes; the decoding tests feed bytes in through hex() and look at the
// fields, or at the exact error text. Good input goes through decoded(), while broken input calls
// Report::decode directly because its error is what matters. The last test builds its bytes in
// code, as the input must outgrow a memory limit.
TEST(ReportCodec, MessagesEncodeToTheirExactBytes) {
  // Starts from a default Report, so a case names just the fields it changes; fields left at zero
  // add no bytes to the expected hex.
  const auto with = [](auto&& change) {
    Report r;
    change(r);
    return r;
  };
  struct Case {
    std::string name;
    Report report;
    std::string bytes;
  };
  // Keys are field number times 8 plus wire type: field 16 with type 2 is 130, which needs two
  // bytes, 82 01. An int32 of -1 is sign-extended to 64 bits and so takes ten varint bytes, which
  // with its key makes the length 0B. The zero player keeps its twelve bytes because a packed list
  // is written by length, while the zero scalars beside it vanish.
  const std::vector<Case> cases = {
      {"schema and kind", with([](Report& r) { r.schema = 1, r.kind = "run"; }), "08 01 2A 03 72 75 6E"},
      {"empty input log", with([](Report& r) { r.inputs.emplace(); }), "6A 00"},
      {"two-byte keys", with([](Report& r) { r.frames.emplace(), r.camera.emplace(), r.signals.emplace(); }),
       "82 01 00 8A 01 00 92 01 00"},
      {"negative zero is zero", with([](Report& r) { r.ms = -0.0f; }), ""},
      {"a NaN is written", with([](Report& r) { r.ms = std::numeric_limits<float>::quiet_NaN(); }),
       "35 00 00 C0 7F"},
      {"zero player still packed", with([](Report& r) { r.inputs.emplace().checks.push_back(Check{0, {0, 0, 0}, 0, 0, 0, 0, 0}); }),
       "6A 10 22 0E 12 0C 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"negative thermal", with([](Report& r) { r.signals.emplace().thermal = -1; }),
       "92 01 0B 08 FF FF FF FF FF FF FF FF FF 01"},
      {"longest stall", with([](Report& r) { r.signals.emplace().load_max_ms = 2.5f; }), "92 01 05 35 00 00 20 40"},
      {"one frame, zero split", with([](Report& r) {
         // 16.5f is 0x41840000, stored low byte first as 00 00 84 41. With its key and length that
         // is 6 bytes, and the eight one-byte zeros below add 10, giving the outer length 10 hex.
         r.frames.emplace().interval_ms = {16.5f};
         r.frames->cpu_split.assign(8, 0);
       }),
       "82 01 10 0A 04 00 00 84 41 32 08 00 00 00 00 00 00 00 00"},
      {"triangles", with([](Report& r) { r.counters.emplace().triangles = 5'000'000'000ull; }),
       "7A 07 B0 01 80 E4 97 D0 12"},
      {"battery only", with([](Report& r) { r.device.emplace().battery = true; }), "4A 02 50 01"},
      {"camera without style", with([](Report& r) { r.camera.emplace().time = 1.0f; }), "8A 01 05 3D 00 00 80 3F"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(c.report.encode_to_vec()), c.bytes) << c.name;
}

// Uses EXPECT, not ASSERT, because a fatal assertion cannot return from a function with a result.
// After a failure the caller gets an empty Report, so its own checks still run and fail normally.
Report decoded(std::string_view bytes) {
  const Result<Report> r = Report::decode(hex(bytes));
  EXPECT_TRUE(r) << bytes << ": " << r.error().message;
  return r.value_or(Report{});
}

TEST(ReportCodec, DecodingMergesRepeatsAndSkipsUnknownFields) {
  // Field 99 of each skippable wire type, around the known ones.
  const Report skipped = decoded("98 06 05 08 01 99 06 01 02 03 04 05 06 07 08 2A 03 72 75 6E 9A 06 02 AA BB 9D 06 01 02 03 04");
  // Key 98 06 is 99 * 8 + 0 = 792; 99, 9A and 9D are the same field as eight bytes,
  // length-delimited and four bytes. A skip of the wrong length would misread the known fields
  // that follow.
  EXPECT_EQ(skipped.schema, 1u);
  EXPECT_EQ(skipped.kind, "run");
  // Unknown fields are dropped, not carried along: encoding again gives the known fields alone.
  EXPECT_EQ(hex_of(skipped.encode_to_vec()), "08 01 2A 03 72 75 6E");
  // A group of an unknown field, nested, skipped whole.
  EXPECT_EQ(decoded("9B 06 9B 06 98 06 01 9C 06 9C 06 08 03").schema, 3u);

  // Three single floats append like one packed run.
  const Report single = decoded("6A 11 1A 0F 1D 00 00 80 3F 1D 00 00 00 40 1D 00 00 40 40");
  // The same three floats under one key with length 0C, where the form above repeats key 1D before
  // each value.
  const Report packed = decoded("6A 10 1A 0E 1A 0C 00 00 80 3F 00 00 00 40 00 00 40 40");
  ASSERT_EQ(single.inputs->stages.size(), 1u);
  EXPECT_EQ(single.inputs->stages[0].args, (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(single, packed);

  // Two origins merge into one; the last scalar wins; 32-bit fields keep the low bits.
  const Report merged = decoded("62 08 0A 06 76 61 6C 6C 65 79 62 02 10 07 08 01 08 85 80 80 80 10");
  ASSERT_TRUE(merged.origin);
  EXPECT_EQ(merged.origin->map, "valley");
  EXPECT_EQ(merged.origin->seed, 7u);
  // The second value is 5 + (0x10 << 28) = 4294967301, and cutting it to 32 bits leaves 5. It also
  // replaces the earlier 1.
  EXPECT_EQ(merged.schema, 5u);

  // Present and empty stays present; nothing at all is the zero report.
  EXPECT_TRUE(decoded("6A 00").inputs.has_value());
  EXPECT_EQ(decoded(""), Report{});
  // A NaN comes back as one; -0.0 never left.
  EXPECT_TRUE(std::isnan(decoded("35 00 00 C0 7F").ms));
}

// Opens field 99 as a group depth times, then closes them all; 9B 06 is 99 * 8 + 3 and 9C 06 is 99
// * 8 + 4.
std::string nested_groups(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "9B 06 ";
  for (int i = 0; i < depth; ++i) s += "9C 06 ";
  return s;
}

TEST(ReportCodec, BrokenBytesFailWithTheirTexts) {
  struct Case {
    std::string name, bytes, error;
  };
  // Paths read from the innermost field outwards, and an error in a top-level key has no path
  // since no field is known yet. In the sub-message overrun the body is the two bytes 08 FF, so
  // the varint's last byte lies outside it. A tenth varint byte has room for bit 63 alone, hence
  // at most 1. The mismatched end group closes field 98 while 99 is open.
  const std::vector<Case> cases = {
      {"truncated string", "2A 03 72 75", "Report.kind: buffer underflow"},
      {"truncated float", "35 00 00", "Report.ms: buffer underflow"},
      {"truncated key", "80", "invalid varint"},
      {"deep underflow", "6A 04 1A 02 1A 05", "Stage.args: InputLog.stages: Report.inputs: buffer underflow"},
      {"sub-message overrun", "6A 02 08 FF 01", "Report.inputs: delimited length exceeded"},
      {"packed overrun", "6A 0C 1A 0A 1A 05 00 00 80 3F 00 00 00 00", "Stage.args: InputLog.stages: Report.inputs: delimited length exceeded"},
      {"tag zero", "00", "invalid tag value: 0"},
      {"overlong varint", "08 FF FF FF FF FF FF FF FF FF FF 01", "Report.schema: invalid varint"},
      {"tenth byte above one", "08 FF FF FF FF FF FF FF FF FF 02", "Report.schema: invalid varint"},
      {"key above 32 bits", "80 80 80 80 10", "invalid key value: 4294967296"},
      {"wire type 6", "0E", "invalid wire type value: 6"},
      {"wrong wire type", "0A 00", "Report.schema: invalid wire type: LengthDelimited (expected Varint)"},
      {"wrong element wire type", "62 02 20 01", "Origin.player: Report.origin: invalid wire type: Varint (expected ThirtyTwoBit)"},
      {"overlong UTF-8", "2A 02 C0 80", "Report.kind: invalid string value: data is not UTF-8 encoded"},
      {"surrogate", "2A 03 ED A0 80", "Report.kind: invalid string value: data is not UTF-8 encoded"},
      {"above U+10FFFF", "2A 04 F4 90 80 80", "Report.kind: invalid string value: data is not UTF-8 encoded"},
      {"cut character", "5A 03 0A 01 E2", "Scene.map: Report.scene: invalid string value: data is not UTF-8 encoded"},
      {"stray end group", "9C 06", "unexpected end group tag"},
      {"mismatched end group", "9B 06 94 06", "unexpected end group tag"},
      {"unclosed group", "9B 06", "invalid varint"},
      {"groups too deep", nested_groups(101), "recursion limit reached"},
  };
  for (const Case& c : cases) {
    const Result<Report> r = Report::decode(hex(c.bytes));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, std::string(kDecodePrefix) + c.error) << c.name;
  }
  // Together with the 101 case above this pins the nesting limit from both sides.
  EXPECT_TRUE(Report::decode(hex(nested_groups(100)))) << "one level less is fine";
}

// Two bytes on the wire become 64 in memory: a crafted report of empty stages stops at the
// decoded-size limit instead of taking gigabytes.
TEST(ReportCodec, ListsCannotOutgrowTheDecodedSizeLimit) {
  // The smallest count whose Stage objects alone exceed 64 MiB: with a 64-byte Stage, 1048576 + 1.
  // Taking sizeof keeps the test at the edge if Stage changes size.
  const std::size_t stages = (std::size_t{64} << 20) / sizeof(Stage) + 1;
  std::vector<std::uint8_t> body;
  body.reserve(2 * stages);
  for (std::size_t i = 0; i < stages; ++i) body.insert(body.end(), {0x1A, 0x00});
  std::vector<std::uint8_t> bytes = {0x6A};
  // Writes the body length as a varint, low seven bits first, with the high bit set while more
  // follow. For 2097154 bytes that is 82 80 80 01.
  for (std::size_t n = body.size(); ; n >>= 7) {
    bytes.push_back(static_cast<std::uint8_t>(n >= 0x80 ? (n & 0x7F) | 0x80 : n));
    if (n < 0x80) break;
  }
  bytes.insert(bytes.end(), body.begin(), body.end());
  const Result<Report> r = Report::decode(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            std::string(kDecodePrefix) + "InputLog.stages: Report.inputs: more than 64 MiB once decoded");
  // Far below it, the same shape decodes.
  bytes = {0x6A, 0x04, 0x1A, 0x00, 0x1A, 0x00};
  EXPECT_EQ(Report::decode(bytes)->inputs->stages.size(), 2u);
}

}  // namespace
}  // namespace kor::report
