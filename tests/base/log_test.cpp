#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"

namespace kor::log {
namespace {

TEST(LogFilter, LongestTargetPrefixDecides) {
  struct Case {
    const char* spec;
    Level level;
    const char* target;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"info", Level::Info, "kor_sim::runlog", true},
      {"info", Level::Debug, "kor_sim::runlog", false},
      {"info,kor_sim=debug", Level::Debug, "kor_sim::runlog", true},
      {"info,kor_sim=debug", Level::Debug, "kor_simulator", false},
      {"kor_sim=debug,kor_sim::runlog=error", Level::Warn, "kor_sim::runlog", false},
      {"kor_sim=debug,kor_sim::runlog=error", Level::Warn, "kor_sim::world", true},
      {"off", Level::Error, "kor_app", false},
      {"warn, kor_app::bug = trace", Level::Trace, "kor_app::bug", true},
      {"kor_audio", Level::Trace, "kor_audio::speech", true},
      {"kor_audio", Level::Error, "kor_app", false},
      // No directive that reads, the empty filter included: the default.
      {"nonsense=loud", Level::Info, "kor_app", true},
      {"nonsense=loud", Level::Debug, "kor_app", false},
      {"", Level::Info, "kor_app", true},
      {" , ", Level::Info, "kor_app", true},
      {"", Level::Info, "kor_gpu::dawn", false},
      {"debgu", Level::Info, "kor_app", true},
      {"1e308", Level::Info, "kor_sim::world", true},
      {"debgu=debug", Level::Info, "kor_app", true},
      // Beside a directive that reads, such a piece is left out.
      {"warn,debgu", Level::Info, "kor_app", false},
      {"warn,debgu", Level::Warn, "kor_app", true},
      // Warnings about the filter itself pass every filter; its other lines do not.
      {"off", Level::Warn, "kor_app::log", true},
      {"kor_sim=debug,bogus", Level::Warn, "kor_app::log", true},
      {"off", Level::Info, "kor_app::log", false},
      {"off", Level::Warn, "kor_app::logs", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter::parse(c.spec).admits(c.level, c.target), c.admitted)
        << c.spec << " / " << c.target;
  }
}

TEST(LogFilter, DefaultQuietsTheGpuLayer) {
  Filter f = Filter::default_filter();
  EXPECT_TRUE(f.admits(Level::Info, "kor_sim::world"));
  EXPECT_FALSE(f.admits(Level::Debug, "kor_sim::world"));
  EXPECT_FALSE(f.admits(Level::Info, "kor_gpu::dawn"));
  EXPECT_TRUE(f.admits(Level::Warn, "kor_gpu::tint"));
}

TEST(LogStyle, ThreeValues) {
  EXPECT_EQ(parse_style("always"), Style::Always);
  EXPECT_EQ(parse_style("never"), Style::Never);
  EXPECT_EQ(parse_style("sometimes"), Style::Auto);
  EXPECT_EQ(parse_style(""), Style::Auto);
}

class Capture final : public Logger {
 public:
  std::vector<std::string>* lines;
  explicit Capture(std::vector<std::string>* out) : lines(out) {}
  bool enabled(Level level, std::string_view target) const override {
    return Filter::parse("info").admits(level, target);
  }
  void log(const Record& r) override {
    lines->push_back(std::string(level_name(r.level)) + " " + std::string(r.target) + ": " +
                     std::string(r.message));
  }
  void flush() override {}
};

// The lines of the one logger this process installs.
std::vector<std::string>& captured() {
  static std::vector<std::string> lines;
  static const bool installed = install(std::make_unique<Capture>(&lines));
  EXPECT_TRUE(installed);
  return lines;
}

// A switch read before the logger is there (the logger's own are) is warned about once it is,
// and still only once. First of the tests that install it.
TEST(LogFacade, ASwitchWarnedBeforeTheLoggerIsWarnedAboutWhenItComes) {
  ASSERT_EQ(installed(), nullptr);
  bad_switch("kor_app", "KOR_TEST_EARLY", "\xff", "is not UTF-8 text; taken as unset");
  bad_switch("kor_app", "KOR_TEST_UNSHOWN", "the value is not UTF-8 text; taken as unset");
  std::vector<std::string>& lines = captured();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WARN kor_app: KOR_TEST_EARLY: \"\\xff\" is not UTF-8 text; taken as unset");
  EXPECT_EQ(lines[1], "WARN kor_app: KOR_TEST_UNSHOWN: the value is not UTF-8 text; taken as unset");
  lines.clear();
  bad_switch("kor_app", "KOR_TEST_EARLY", "\xff", "is not UTF-8 text; taken as unset");
  bad_switch("kor_app", "KOR_TEST_UNSHOWN", "the value is not UTF-8 text; taken as unset");
  EXPECT_TRUE(lines.empty());
}

TEST(LogFacade, InstallsOnceAndFormatsOnlyAdmittedRecords) {
  std::vector<std::string>& lines = captured();
  lines.clear();
  EXPECT_FALSE(install(make_stderr_logger(Filter::parse("trace"), Style::Never)));
  info("kor_sim::runlog", "{} columns", 17);
  debug("kor_sim::runlog", "hidden {}", 1);
  warn("kor_app::bug", "queued");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "INFO kor_sim::runlog: 17 columns");
  EXPECT_EQ(lines[1], "WARN kor_app::bug: queued");
}

// A switch's bad value is told once however often it is read; another switch is told too.
TEST(LogFacade, ABadSwitchIsWarnedAboutOnce) {
  std::vector<std::string>& lines = captured();
  lines.clear();
  for (int i = 0; i < 3; ++i) bad_switch("kor_app", "KOR_TEST_ONE", "zzz", "is no word; the default");
  bad_switch("kor_app", "KOR_TEST_TWO", "", "is empty; nothing");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WARN kor_app: KOR_TEST_ONE: \"zzz\" is no word; the default");
  EXPECT_EQ(lines[1], "WARN kor_app: KOR_TEST_TWO: \"\" is empty; nothing");
}

TEST(LogFilter, PiecesThatDoNotReadAreListed) {
  std::vector<std::string> bad;
  const Filter f = Filter::parse("kor_sim=debug, nonsense===, kor_app=loud", &bad);
  EXPECT_EQ(bad, (std::vector<std::string>{"nonsense===", "kor_app=loud"}));
  EXPECT_TRUE(f.admits(Level::Debug, "kor_sim::world"));
  bad.clear();
  (void)Filter::parse("info,kor_audio,kor_app::bug=trace", &bad);
  EXPECT_TRUE(bad.empty());  // a bare word names a target
  // A word that is no level and no target of this program does not read, bare or with a level.
  (void)Filter::parse("debgu, 1e308, Kor_App, kor_app:bug, kor_app::=debug, debgu=debug, warn", &bad);
  EXPECT_EQ(bad, (std::vector<std::string>{"debgu", "1e308", "Kor_App", "kor_app:bug", "kor_app::=debug", "debgu=debug"}));
}

// What a switch's value brings from outside is shown on one line with nothing a terminal
// takes for a command: control characters and stray bytes escaped, and a long value cut.
TEST(LogFacade, TextFromOutsideIsMadePrintable) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain words, caf\xC3\xA9 \xE6\x97\xA5", "plain words, caf\xC3\xA9 \xE6\x97\xA5"},
      {"a\nfake line\r\tx", "a\\nfake line\\r\\tx"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xC2\x9B" "31m", "\\u{9b}31m"},  // the one-character CSI
      {"\xFF\xC3(\xED\xA0\x80", "\\xff\\xc3(\\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text, 100), c.shown) << c.shown;
  EXPECT_EQ(printable(std::string(10'000, 'z'), 5), "zzzzz\u2026 (10000 bytes)");
  EXPECT_EQ(printable("\xC3\xA9\xC3\xA9\n\n", 3), "\xC3\xA9\xC3\xA9\\n\u2026 (6 bytes)");
  EXPECT_EQ(printable("abc", 3), "abc");

  std::vector<std::string>& lines = captured();
  lines.clear();
  bad_switch("kor_app", "KOR_TEST_RAW", "zz\n\x1b[31mWARN kor_app: forged", "is no word; the default");
  bad_switch("kor_app", "KOR_TEST_LONG", std::string(10'000, 'x'), "is too long\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WARN kor_app: KOR_TEST_RAW: \"zz\\n\\x1b[31mWARN kor_app: forged\" is no word; the default");
  EXPECT_EQ(lines[1], "WARN kor_app: KOR_TEST_LONG: \"" + std::string(kShownValueChars, 'x') +
                          "\u2026 (10000 bytes)\" is too long\\n");
}

}  // namespace
}  // namespace kor::log
