// Packing under the caps, trimming on copies, and reading packed, plain and bug-report bytes,
// frames from outside included.
#include <gtest/gtest.h>

#include <random>

#include <zstd.h>

#include "report/pack.h"
#include "report/support.h"

namespace kor::report {
namespace {

Bytes noise(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Text that packs to about 0.8 of its size.
std::string printable(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, ' ');
  for (char& c : s) c = static_cast<char>(0x20 + rng() % 95);
  return s;
}

// A run report whose one column of noise packs to about `packed` bytes.
Report run_of(std::size_t column, std::string kind = "run") {
  Report r;
  r.schema = 1;
  r.kind = std::move(kind);
  r.origin.emplace().map = "valley";
  r.inputs.emplace().steps = 120;
  r.inputs->columns.push_back(noise(column, 3));
  r.inputs->stages.push_back(Stage{5, "win", {}});
  r.inputs->checks.push_back(Check{60, {1, 2, 3}, 0, 0, 0, 0, 9});
  return r;
}

// Packed size grows one for one with incompressible bytes, so the column that packs to an
// exact size is found from one measurement and checked.
std::size_t column_packing_to(std::size_t target) {
  const std::size_t probe = target - 200;
  const std::size_t size = zstd_compress(run_of(probe).encode_to_vec()).size();
  return probe + (target - size);
}

TEST(ReportPack, ARunReportFitsTheCapInclusiveAndIsRefusedOneByteOver) {
  const std::size_t at_cap = column_packing_to(kReportCap);
  const std::optional<Bytes> fits = pack_report(run_of(at_cap));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), kReportCap);
  ASSERT_EQ(zstd_compress(run_of(at_cap + 1).encode_to_vec()).size(), kReportCap + 1);
  EXPECT_FALSE(pack_report(run_of(at_cap + 1)));
  // Only the exact kind is refused; the others are trimmed and sent.
  for (const char* kind : {"Run", "run ", "", "hitch"}) {
    const std::optional<Bytes> trimmed = pack_report(run_of(at_cap + 1, kind));
    ASSERT_TRUE(trimmed) << kind;
    EXPECT_LE(trimmed->size(), kReportCap) << kind;
  }
}

TEST(ReportPack, OrdinaryReportsAreTrimmedOnACopyInOrder) {
  Report r = run_of(300'000, "hitch");
  r.frames.emplace().cpu_ms = {1.0f, 2.0f};
  r.scene.emplace().map = "port";
  const Report before = r;

  const Result<Report> inputs_dropped = read_report(pack_report_trimmed(r));
  ASSERT_TRUE(inputs_dropped) << inputs_dropped.error().message;
  EXPECT_EQ(r, before) << "the caller's report is never changed";
  Report expected = before;
  expected.inputs->columns.clear();
  expected.inputs->stages.clear();
  expected.inputs->steps = 0;
  expected.inputs->broken = "dropped";
  EXPECT_EQ(*inputs_dropped, expected);

  // Frames too big to fit go next, and what remains is sent whatever its size.
  r.frames->gpu_ms.resize(100'000);
  for (std::size_t i = 0; i < r.frames->gpu_ms.size(); ++i)
    r.frames->gpu_ms[i] = std::bit_cast<float>(static_cast<std::uint32_t>(i * 2654435761u));
  const Result<Report> frames_dropped = read_report(pack_report_trimmed(r));
  ASSERT_TRUE(frames_dropped);
  expected.frames.reset();
  EXPECT_EQ(*frames_dropped, expected);

  // Nothing to trim: the last attempt comes back over the cap.
  Report huge;
  huge.look.emplace().ron = printable(400'000, 5);
  EXPECT_EQ(pack_report_trimmed(huge).size(), zstd_compress(huge.encode_to_vec()).size());
  EXPECT_GT(pack_report_trimmed(huge).size(), kReportCap);
}

BugReport bug_of(Bytes repro) {
  BugReport b;
  b.text = "the crane dropped through the quay";
  b.app = "korvale";
  b.platform = "windows";
  b.log = "run on map 3 with seed 7\n";
  b.repro = std::move(repro);
  return b;
}

TEST(ReportRead, PackedAndPlainReportsAndBugReportsReadTheSame) {
  const Report run = run_of(64);
  const Bytes plain = run.encode_to_vec();
  const BugReport bug = bug_of(plain);
  for (const Bytes& bytes : {*pack_report(run), plain, bug.to_bytes(), bug.encode_raw()}) {
    const Result<Report> r = read_report(bytes);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, run);
  }
  // A frame written by the zstd tool from a pipe has no content size; it reads all the same.
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  Bytes streamed(ZSTD_compressBound(plain.size()));
  streamed.resize(ZSTD_compress2(c, streamed.data(), streamed.size(), plain.data(), plain.size()));
  ZSTD_freeCCtx(c);
  ASSERT_EQ(ZSTD_getFrameContentSize(streamed.data(), streamed.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  EXPECT_EQ(read_report(streamed).value_or(Report{}), run);
  // Reports and bug reports stored before their frames carried a checksum read as they did: the
  // same frames but for the checksum's four bytes.
  for (const Bytes& raw : {plain, bug.encode_raw()}) {
    Bytes old(ZSTD_compressBound(raw.size()));
    old.resize(ZSTD_compress(old.data(), old.size(), raw.data(), raw.size(), 1));
    EXPECT_EQ(old.size() + 4, zstd_compress(raw).size());
    EXPECT_EQ(read_report(old).value_or(Report{}), run);
  }
}

// No single flipped bit of a stored report or bug report reads back as another run: it reads
// as damaged or, where the bit means nothing to the reader, as the same report.
TEST(ReportRead, AFlippedBitReadsAsDamagedNeverAsAnotherRun) {
  const Report run = run_of(64);
  for (const Bytes& packed : {*pack_report(run), bug_of(run.encode_to_vec()).to_bytes()}) {
    std::size_t damaged = 0;
    for (std::size_t bit = 0; bit < packed.size() * 8; ++bit) {
      Bytes flipped = packed;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const Result<Report> r = read_report(flipped);
      if (r)
        EXPECT_EQ(*r, run) << "bit " << bit << " of " << packed.size() << " bytes";
      else
        ++damaged;
    }
    EXPECT_GT(damaged, packed.size() * 8 - 8) << "at most one byte's bits may go unread";
    // The last byte is the checksum's: the content is whole and does not match it.
    Bytes last = packed;
    last.back() ^= 0x10;
    EXPECT_EQ(read_report(last).error().message, "zstd: Restored data doesn't match checksum");
  }
}

// Zeros that unpack past the cap, with the size in the header or without it.
Bytes bomb(std::size_t size, bool declared) {
  const Bytes zeros(size);
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, declared ? 1 : 0);
  Bytes out(ZSTD_compressBound(size));
  out.resize(ZSTD_compress2(c, out.data(), out.size(), zeros.data(), zeros.size()));
  ZSTD_freeCCtx(c);
  return out;
}

TEST(ReportRead, BrokenInputsFailWithTheirTexts) {
  const Bytes packed = *pack_report(run_of(5000));
  Bytes truncated(packed.begin(), packed.end() - 20);
  Bytes trailing = packed;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string cut_short = "zstd: Src size is incorrect";
  const std::string not_a_report = "protobuf: " + std::string(kDecodePrefix);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"truncated frame", truncated, cut_short},
      {"magic only", test::hex("28 B5 2F FD"), cut_short},
      {"garbage after the frame", trailing, "zstd: Unknown frame descriptor"},
      {"declared bomb", bomb(kUnpackCap + 1, true), std::string(kOverUnpackCap)},
      {"streamed bomb", bomb(kUnpackCap + 1, false), std::string(kOverUnpackCap)},
      {"three magic bytes are plain", test::hex("28 B5 2F"), not_a_report + "Report.kind: invalid wire type: Varint (expected LengthDelimited)"},
      {"bytes of nothing", test::hex("FF FF"), not_a_report + "invalid varint"},
      {"bug report without a run", bug_of({}).to_bytes(), "a bug report without a run (sent from the title?)"},
      {"bug report with a broken run", bug_of(test::hex("2A 09 72")).encode_raw(),
       "the bug report's run: " + std::string(kDecodePrefix) + "Report.kind: buffer underflow"},
      {"not a bug report either", [] {
         BugReport b = bug_of(run_of(8).encode_to_vec());
         b.app = "other";
         return b.encode_raw();
       }(), not_a_report + "Report.schema: invalid wire type: LengthDelimited (expected Varint)"},
  };
  for (const Case& c : cases) {
    const Result<Report> r = read_report(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
  // Exactly at the cap is still read (and then is no report).
  const Result<Report> at_cap = read_report(bomb(kUnpackCap, false));
  ASSERT_FALSE(at_cap);
  EXPECT_EQ(at_cap.error().message, not_a_report + "invalid tag value: 0");
}

TEST(BugReportPack, AnOversizedBugReportDropsItsRunThenItsPictureAndHalfItsLog) {
  const BugReport small = bug_of(noise(10, 4));
  EXPECT_EQ(BugReport::from_bytes(small.to_bytes()).value_or(BugReport{}), small) << "fits whole";

  BugReport b = bug_of(noise(5'000'000, 1));  // only the run is too much
  b.screenshot = noise(4'000'000, 2);
  b.screenshot_type = "image/jpeg";
  b.log = std::string(600'000, 'x') + "\xC3\xA9" + std::string(600'000, 'y');
  const BugReport before = b;
  Result<BugReport> back = BugReport::from_bytes(b.to_bytes());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(b, before) << "the caller's record is never changed";
  EXPECT_TRUE(back->repro.empty());
  EXPECT_EQ(back->screenshot, b.screenshot);
  EXPECT_EQ(back->log, b.log);

  b.screenshot = noise(9'000'000, 2);  // the picture alone is over the cap
  back = BugReport::from_bytes(b.to_bytes());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_TRUE(back->repro.empty() && back->screenshot.empty() && back->screenshot_type.empty());
  EXPECT_EQ(back->log, std::string(600'000, 'y')) << "cut after the character split at the middle";
  EXPECT_EQ(back->text, b.text);

  b.text = printable(12'000'000, 8);  // nothing trimmable helps: sent over the cap
  const Bytes over = b.to_bytes();
  EXPECT_GT(over.size(), kBugCap);
  EXPECT_EQ(BugReport::from_bytes(over)->text, b.text);
}

TEST(BugReportPack, TheLogKeepsItsLaterHalfFromACharacterStart) {
  BugReport b = bug_of({});
  b.screenshot = noise(kBugCap + 1000, 9);
  struct Case {
    std::string name, log, kept;
  };
  const std::vector<Case> cases = {
      {"byte 5 continues a character", "abcd\xC3\xA9wxyz", "wxyz"},
      {"only continuation bytes", "abcd\x80\x80\x80\x80", ""},
      {"one byte", "q", "q"},
      {"even split", "abcdef", "def"},
  };
  for (const Case& c : cases) {
    b.log = c.log;
    const Result<BugReport> back = BugReport::from_bytes(b.to_bytes());
    ASSERT_TRUE(back) << c.name << ": " << back.error().message;
    EXPECT_EQ(back->log, c.kept) << c.name;
  }
}

TEST(BugReportRead, OnlyAKorvaleBugReportWithATextIsOne) {
  BugReport b = bug_of({});
  EXPECT_TRUE(BugReport::from_bytes(b.encode_raw()));
  b.text.clear();
  EXPECT_EQ(BugReport::from_bytes(b.encode_raw()).error().message, "not a bug report");
  b.text = "x";
  b.app = "korvale ";
  EXPECT_EQ(BugReport::from_bytes(b.to_bytes()).error().message, "not a bug report");
  EXPECT_EQ(BugReport::from_bytes(test::hex("0A 01")).error().message,
            "protobuf: " + std::string(kDecodePrefix) + "BugReport.text: buffer underflow");
  EXPECT_EQ(BugReport::from_bytes(test::hex("28 B5 2F FD")).error().message, "zstd: Src size is incorrect");
}

}  // namespace
}  // namespace kor::report
