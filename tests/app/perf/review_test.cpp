// The store-review record and its rule.
#include <gtest/gtest.h>

#include "app/perf/review.h"
#include "app/settings/store.h"

namespace kor::review {
namespace {

TEST(StoreReview, APromptIsDueOnAStoreAfterTheFirstDayAndThreeRuns) {
  const Record r{100, 3, std::nullopt};
  const struct {
    Record record;
    std::int64_t day;
    std::string_view channel;
    bool forced, due;
  } cases[] = {
      {r, 101, "android-play", false, true},
      {r, 100, "android-play", false, false},  // never on the first day
      {{100, 2, std::nullopt}, 101, "ios-appstore", false, false},
      {{100, 3, kBuild}, 101, "macos-appstore", false, false},
      {{100, 3, 680}, 101, "macos-appstore", false, true},
      {r, 101, "windows", false, false},
      {r, 100, "windows", true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(due(c.record, c.day, c.channel, c.forced), c.due) << c.channel << " " << c.day;
}

TEST(StoreReview, TheFirstStartMakesTheRecordAndRunsAreCounted) {
  start();
  const auto made = load();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->first_day, today());
  EXPECT_EQ(made->runs, 0u);
  EXPECT_FALSE(made->asked_build);
  count_run();
  count_run();
  EXPECT_EQ(load()->runs, 2u);
  EXPECT_GT(today(), 20000);  // past 2024
}

}  // namespace
}  // namespace kor::review
