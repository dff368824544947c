// The store-review record and its rule.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/perf/review.h"
#include "app/settings/store.h"
#include "app/settings/switches.h"
#include "app/settings/text_codec.h"

namespace kor::review {
namespace {

std::optional<std::string> file_text() { return store::read("review.ron", settings::kMaxReviewBytes); }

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

// The record is written in the compact form, at the first start and at each run counted.
TEST(StoreReview, TheFirstStartMakesTheRecordAndRunsAreCounted) {
  start();
  const auto made = load();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->first_day, env::day_number());
  EXPECT_EQ(made->runs, 0u);
  EXPECT_FALSE(made->asked_build);
  EXPECT_EQ(file_text(), fmt::format("(first_day:{},runs:0,asked_build:None)", env::day_number()));
  count_run();
  count_run();
  EXPECT_EQ(load()->runs, 2u);
  EXPECT_EQ(file_text(), fmt::format("(first_day:{},runs:2,asked_build:None)", env::day_number()));
  EXPECT_GT(env::day_number(), 20000);  // past 2024
}

// A record written in the spread-out form by an earlier build still reads, and is written back
// compact.
TEST(StoreReview, AnEarlierSpreadOutRecordStillReads) {
  const Record kept{20437, 7, 680};
  const auto spread = text::to_text(kept, true);
  ASSERT_TRUE(spread);
  ASSERT_NE(spread->find('\n'), std::string::npos);
  ASSERT_TRUE(store::write("review.ron", *spread));
  EXPECT_EQ(load(), kept);
  save(kept);
  EXPECT_EQ(file_text(), "(first_day:20437,runs:7,asked_build:Some(680))");
  EXPECT_EQ(load(), kept);
}

}  // namespace
}  // namespace kor::review
