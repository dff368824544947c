// The recent-lines ring that bug reports attach.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/logger.h"

namespace kor::app {
namespace {

TEST(AppLogger, LineFormat) {
  const log::Record r{log::Level::Warn, "kor_app::pipecache", "hello"};
  // Seconds are rounded to three decimals and right-aligned in nine columns; the level is padded
  // to five, hence two spaces after WARN.
  EXPECT_EQ(AppLogger::format_line(12.3456, r), "   12.346 WARN  kor_app::pipecache: hello");
}

TEST(AppLogger, LongLinesAreCutOnACharacterBoundary) {
  // The prefix is odd-sized, so the 2000-byte cut would fall inside a two-byte character.
  const std::string prefix = "    0.000 INFO  t: ";
  std::string accents;
  for (int i = 0; i < 1500; ++i) accents += "\xc3\xa9";
  for (const std::string& body : {std::string(3000, 'a'), accents}) {
    // The prefix takes 19 bytes, leaving 1981 for the body: the ASCII line keeps all 2000, while
    // the accents fit 990 whole characters and stop at 1999.
    const std::string line = AppLogger::format_line(0, {log::Level::Info, "t", body});
    ASSERT_TRUE(line.ends_with("\u2026"));
    // The ellipsis is three bytes in UTF-8 and comes on top of the 2000.
    const std::string kept = line.substr(0, line.size() - 3);
    EXPECT_LE(kept.size(), 2000u);
    EXPECT_GE(kept.size(), 1999u);
    EXPECT_EQ(kept, (prefix + body).substr(0, kept.size()));
    EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xc3u) << "split character";
  }
  EXPECT_EQ(AppLogger::format_line(0, {log::Level::Info, "t", "short"}).find("\u2026"), std::string::npos);
}

TEST(AppLogger, RingKeepsTheLastLinesWithinItsBudget) {
  // The ring is shared by the whole process, so lines left by earlier code would upset the counts.
  logbuf::clear();
  for (int i = 0; i <= 2000; ++i) logbuf::push("line " + std::to_string(i));
  auto lines = logbuf::snapshot();
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 2000");

  logbuf::clear();
  // Each line is charged one byte beyond its 1999 characters.
  for (int i = 0; i < 300; ++i) logbuf::push(std::string(1999, char('a' + i % 26)));
  lines = logbuf::snapshot();
  EXPECT_EQ(lines.size(), 256u);  // 256 x 2000 bytes = 512,000
  EXPECT_EQ(logbuf::bytes(), 512000u);
  EXPECT_EQ(lines.back()[0], char('a' + 299 % 26));

  // One line larger than the byte budget stays, as the newest.
  logbuf::clear();
  logbuf::push(std::string(600000, 'x'));
  EXPECT_EQ(logbuf::snapshot().size(), 1u);
  // Both lines together exceed the budget, so the older, oversized one goes.
  logbuf::push("next");
  ASSERT_EQ(logbuf::snapshot().size(), 1u);
  EXPECT_EQ(logbuf::snapshot()[0], "next");
  logbuf::clear();
}

}  // namespace
}  // namespace kor::app
