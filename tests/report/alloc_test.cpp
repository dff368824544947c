// An encoding takes one allocation of its exact size, however large the record, and a hostile
// report is refused before it takes more memory than the reader allows: counted with this
// binary's own allocation functions (every non-aligned form, so that each pair matches).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "report/messages.h"
#include "report/pack.h"
#include "support/counted_allocation.h"

using kor::test::g_allocations;
using kor::test::g_counting;

namespace kor::report {
namespace {

template <class F>
int allocations_of(F&& f) {
  g_allocations = 0;
  g_counting = true;
  f();
  g_counting = false;
  return g_allocations.load();
}

TEST(ReportEncode, OneAllocationOfTheExactSizePerEncode) {
  BugReport b;
  b.text = "x";
  b.app = "korvale";
  b.screenshot.assign(6 << 20, 0x5A);
  b.log.assign(2 << 20, 'l');
  b.repro.assign(1000, 1);
  std::size_t size = 0;
  EXPECT_EQ(allocations_of([&] { size = b.encode_raw().size(); }), 1);
  EXPECT_GT(size, std::size_t{8} << 20);

  Report r;
  r.kind = "run";
  r.inputs.emplace().columns.assign(17, Bytes(5000, 7));
  r.inputs->checks.resize(500, Check{60, {1, 2, 3}, 4, 5, 6, 7, 8});
  r.inputs->stages.resize(20, Stage{3, "topple", {1, 2, 3, 4}});
  r.frames.emplace().cpu_split.assign(2048, 300);
  EXPECT_EQ(allocations_of([&] { size = r.encode_to_vec().size(); }), 1);
  EXPECT_GT(size, 17u * 5000u);
}

// A few kilobytes packed, millions of empty checks plain: two bytes each on the wire, 56 in
// memory and twice that while their list doubles. The reader stops within its 64 MiB of decoded
// memory, beside the plain bytes themselves.
TEST(ReportRead, AHostileReportIsRefusedWithinTheMemoryItMayTake) {
  constexpr std::size_t kChecks = 3'000'000;
  Bytes packed;
  {
    Bytes plain = {0x6A};  // Report.inputs
    for (std::size_t n = 2 * kChecks;; n >>= 7) {
      plain.push_back(static_cast<std::uint8_t>(n >= 0x80 ? (n & 0x7F) | 0x80 : n));
      if (n < 0x80) break;
    }
    for (std::size_t i = 0; i < kChecks; ++i) plain.insert(plain.end(), {0x22, 0x00});  // InputLog.checks
    packed = zstd_compress(plain);
  }
  EXPECT_LT(packed.size(), std::size_t{64} << 10);
  const std::size_t before = kor::test::reset_peak();
  const Result<Report> r = read_report(packed);
  const std::size_t peak = kor::test::g_peak_bytes.load() - before;
  RecordProperty("peak_bytes", std::to_string(peak));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("more than 64 MiB once decoded"), std::string::npos) << r.error().message;
  EXPECT_LT(peak, (std::size_t{64} << 20) + 2 * 2 * kChecks + (std::size_t{4} << 20)) << peak;
}

}  // namespace
}  // namespace kor::report
