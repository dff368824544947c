// An encoding takes one allocation of its exact size, however large the record: counted with
// this binary's own allocation functions (every non-aligned form, so that each pair matches).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "report/messages.h"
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

}  // namespace
}  // namespace kor::report
