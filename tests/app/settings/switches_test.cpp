#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/settings/setting.h"
#include "app/settings/switches.h"
#include "platform/env.h"
#include "platform/http.h"
#include "support.h"

namespace kor::env {
namespace {

using testing::ScopedEnv;

class Switches : public ::testing::Test {
 protected:
  void SetUp() override { reset_for_tests(); }
  void TearDown() override { reset_for_tests(); }
};

TEST_F(Switches, NumberLists) {
  EXPECT_EQ(collect_numbers(" 1, 2 ,3,4 "), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(collect_numbers("1,x,2.5,-3"), (std::vector<float>{1, 2.5f, -3}));
  EXPECT_TRUE(collect_numbers("").empty());

  struct Case {
    const char* text;
    std::vector<double> times;
  };
  const std::vector<Case> cases = {
      {"1..2@4", {1, 1.25, 1.5, 1.75}},
      {"2..1@4", {3}},
      {"r5, 7", {5, 7}},
      {"rr1..r2@2", {1, 1.5}},
      {"1..x@4,9", {9}},
      {"0..1@2.5", {0, 0.4, 0.8}},  // 2.5 times round away from zero to 3
      {"0..1e12@1e12", {3}},        // too many to hold: the range adds nothing
      {"", {3}},
      {"nope", {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(capture_times(c.text), c.times) << c.text;
}

// Each range is bounded, and so is the whole list: a short text of ranges stops at a million
// times, with one warning.
TEST_F(Switches, CaptureListIsBoundedAsAWhole) {
  std::string text = "0.5";
  for (int i = 0; i < 40; ++i) text += ",0..999999@1";
  testing::log_lines().clear();
  const std::vector<double> times = capture_times(text);
  ASSERT_EQ(times.size(), 1'000'000u);
  EXPECT_EQ(times[0], 0.5);
  EXPECT_EQ(times[1], 0.0);
  EXPECT_EQ(times.back(), 999998.0);
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_EQ(testing::log_lines()[0], "WARN kor_app::tune: KOR_CAPTURE_AT: more than 1000000 times; the rest are dropped");
  testing::log_lines().clear();
  EXPECT_EQ(capture_times("0..999999@1,7").size(), 1'000'000u);
  EXPECT_TRUE(testing::log_lines().empty());
}

TEST_F(Switches, ReadOnceAndKept) {
  {
    ScopedEnv safe("KOR_SAFE", "1, 2,3 , 4");
    ScopedEnv dt_env("KOR_DT", "0");
    ScopedEnv dt_pre_env("KOR_DT_PRE", "-1");
    ScopedEnv channel("KOR_UPDATE_CHANNEL", "");
    ScopedEnv clean_env("KOR_CLEAN", "0");
    ScopedEnv reel("KOR_REEL_DEBUG", "\xFF");
    ScopedEnv bloom("KOR_BLOOM_FLOOR", "+7");
    ScopedEnv aim("KOR_AIM", "x");
    ScopedEnv touch("KOR_TOUCH_UI", "1");
    ScopedEnv tutorial("KOR_TUTORIAL", std::nullopt);
    ScopedEnv capture("KOR_CAPTURE_AT", "1..2@4");
    EXPECT_EQ(safe_insets(), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(dt(), std::nullopt);
    EXPECT_EQ(dt_pre(), -1.0);
    EXPECT_EQ(update_channel(), "");
    EXPECT_TRUE(clean());
    EXPECT_TRUE(reel_debug());
    EXPECT_EQ(bloom_floor(), 7u);
    EXPECT_TRUE(touch_aim());
    EXPECT_FALSE(touch_tutorial());
    EXPECT_EQ(capture_at(), (std::vector<double>{1, 1.25, 1.5, 1.75}));
  }
  // The environment changed (here: everything unset), the values did not.
  EXPECT_EQ(safe_insets(), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(dt_pre(), -1.0);
  EXPECT_EQ(update_channel(), "");
  EXPECT_TRUE(clean());
  EXPECT_EQ(bloom_floor(), 7u);
  EXPECT_TRUE(touch_aim());
  const std::int64_t day = day_number();
  const auto instant = reference_instant();
  EXPECT_EQ(reference_instant(), instant);
  EXPECT_GT(day, 20000);
}

TEST_F(Switches, AbsentOrUnusableValues) {
  struct Case {
    const char* safe;
    const char* dt;
    const char* bloom;
    bool safe_set;
    bool dt_set;
    std::size_t floor;
  };
  const std::vector<Case> cases = {
      {"1,2,3", "0.5", "-7", false, true, 3},
      {"1,2,3,4,5", "-1", "7.5", false, false, 3},
      {"1,a,2,3,4", "nan", "", true, false, 3},
      {"\xFF", "x", "99999999999999999999999", false, false, 3},
  };
  for (const Case& c : cases) {
    reset_for_tests();
    ScopedEnv safe("KOR_SAFE", c.safe);
    ScopedEnv dt_env("KOR_DT", c.dt);
    ScopedEnv bloom("KOR_BLOOM_FLOOR", c.bloom);
    ScopedEnv channel("KOR_UPDATE_CHANNEL", std::nullopt);
    ScopedEnv aim("KOR_AIM", "x");
    ScopedEnv touch("KOR_TOUCH_UI", std::nullopt);
    EXPECT_EQ(safe_insets().has_value(), c.safe_set) << c.safe;
    EXPECT_EQ(dt().has_value(), c.dt_set) << c.dt;
    EXPECT_EQ(bloom_floor(), c.floor) << c.bloom;
    EXPECT_EQ(update_channel(), "windows");
    EXPECT_FALSE(touch_aim());
    EXPECT_EQ(capture_at(), std::vector<double>{3});
    EXPECT_FALSE(reel_debug());
  }
}

// A value that is not UTF-8 counts as unset, and the switch it was given to is named in one
// warning however often it is read.
TEST_F(Switches, AValueThatIsNotUtf8IsUnsetWithOneWarning) {
  const std::vector<std::pair<const char*, std::function<bool()>>> readers = {
      {"KOR_PAD", [] { return pad().has_value(); }},
      {"KOR_CLEAN", [] { return clean(); }},
      {"KOR_UPDATE_CHANNEL", [] { return update_channel() != "windows"; }},
      {"KOR_DT_PRE", [] { return dt_pre().has_value(); }},
      {"KOR_BENCH_PRESET", [] { return tune::setting("korBenchPreset", {}).has_value(); }},
  };
  for (const auto& [name, set] : readers) {
    ScopedEnv value(name, "\xff\xfe");
    for (int read = 0; read < 2; ++read) {
      reset_for_tests();
      EXPECT_FALSE(set()) << name;
    }
    EXPECT_EQ(testing::count_logged(fmt::format("WARN kor_app::env: {}: the value is not UTF-8 text; taken as unset", name)),
              1u)
        << name;
  }
}

// A value that is not UTF-8 is never written, not even escaped: an address in it is named by its
// scheme and host, so that a user and a password stay out of the log and the bug reports that
// carry its tail. A switch that names where something is sent is set all the same, with no text.
TEST_F(Switches, AValueThatIsNotUtf8IsNeverShown) {
  const std::string address = "http://juno:secret@127.0.0.1:8125/api/telemetry\xff";
  struct Case {
    const char* name;
    std::string value;
    std::function<bool()> unset;
    const char* said;
  };
  const Case cases[] = {
      {"KOR_TEST_PATH", "/home/juno/secret\xff", [] { return !platform::env_text("KOR_TEST_PATH"); },
       "KOR_TEST_PATH: the value is not UTF-8 text; taken as unset"},
      {"KOR_TEST_TEXT", address, [] { return !platform::env_text("KOR_TEST_TEXT"); },
       "KOR_TEST_TEXT: the value, an address at http://127.0.0.1, is not UTF-8 text; taken as unset"},
      {"KOR_TEST_ADDRESS", address,
       [] {
         const platform::AddressSwitch a = platform::env_address("KOR_TEST_ADDRESS");
         return a.set && !a.text;
       },
       "KOR_TEST_ADDRESS: the value, an address at http://127.0.0.1, is not UTF-8 text; nothing is sent"},
      {"KOR_TEST_HOST", "http://juno:secret@127.0.0.1\xff:8125/", [] { return !platform::env_text("KOR_TEST_HOST"); },
       "KOR_TEST_HOST: the value is not UTF-8 text; taken as unset"},
  };
  testing::log_lines().clear();
  for (const Case& c : cases) {
    ScopedEnv value(c.name, c.value);
    reset_for_tests();
    EXPECT_TRUE(c.unset()) << c.name;
    EXPECT_EQ(testing::count_logged(fmt::format("WARN kor_app::env: {}", c.said)), 1u) << c.name;
  }
  for (const std::string& line : testing::log_lines())
    for (const char* hidden : {"juno", "secret", "\\xff", "\xff", "8125"}) EXPECT_EQ(line.find(hidden), std::string::npos) << line;
}

// An address is named by its scheme and host only where each is one: a secret before the scheme,
// in the user part, where the host stands, or past the host stays out of the name, and out of
// the warning about a value that is not UTF-8.
TEST_F(Switches, AnAddressIsNamedOnlyByASchemeAndAHostThatAreOnes) {
  struct Case {
    const char* what;
    std::string value;
    const char* origin;  // as `origin` names it
  };
  const Case cases[] = {
      {"a plain address", "https://example.com/api/t", "https://example.com"},
      {"a scheme in capitals, a port", "HTTP://127.0.0.1:8125/api/t", "http://127.0.0.1"},
      {"an IPv6 literal", "http://[::1]:8125/api/t", "http://[::1]"},
      {"a secret before the scheme", "token=s3cr3t https://example.com/api/t", "(bad url)"},
      {"a secret and a blank before the scheme", "s3cr3t https://example.com/api/t", "(bad url)"},
      {"a secret before a scheme with a digit first", "9s3cr3t://example.com/api/t", "(bad url)"},
      {"a secret in the user part", "https://juno:s3cr3t@example.com/api/t", "https://example.com"},
      {"a secret with a slash in the user part", "https://juno:s3/cr3t@example.com/api/t", "(bad url)"},
      {"a secret with a hash in the user part", "https://juno:s3#cr3t@example.com/api/t", "(bad url)"},
      {"a secret where the host stands", "https://key=s3cr3t/api/t", "(bad url)"},
      {"a secret with a blank where the host stands", "https://juno s3cr3t/api/t", "(bad url)"},
      {"a secret in brackets where the host stands", "https://[s3cr3t]/api/t", "(bad url)"},
      {"a secret where the port stands", "https://example.com:s3cr3t/api/t", "(bad url)"},
      {"a secret in the path", "https://example.com/api/s3cr3t", "https://example.com"},
      {"a secret in the query", "https://example.com/api/t?key=s3cr3t", "https://example.com"},
      {"a secret in the fragment", "https://example.com#s3cr3t", "https://example.com"},
      {"a secret and no scheme", "s3cr3t", "(bad url)"},
      {"no host", "file:///home/juno/s3cr3t", "(bad url)"},
  };
  // Each switch is warned about once a process: a name of its own for each value.
  int n = 0;
  const auto warned = [&n](const std::string& value) {
    const std::string name = fmt::format("KOR_TEST_ORIGIN_{}", n++);
    testing::log_lines().clear();
    ScopedEnv set(name.c_str(), value);
    reset_for_tests();
    (void)platform::env_address(name.c_str());
    return name;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::http::origin(c.value), c.origin) << c.what;
    const std::string name = warned(c.value + "\xff");
    const std::string said = std::string_view(c.origin) == "(bad url)"
                                 ? name + ": the value is not UTF-8 text; nothing is sent"
                                 : fmt::format("{}: the value, an address at {}, is not UTF-8 text; nothing is sent", name, c.origin);
    EXPECT_EQ(testing::count_logged(said), 1u) << c.what;
    for (const std::string& line : testing::log_lines())
      for (const char* hidden : {"s3", "cr3t", "juno"}) EXPECT_EQ(line.find(hidden), std::string::npos) << c.what << ": " << line;
  }
  // Bytes that are not UTF-8 where the host stands leave it unnamed.
  const std::string name = warned("https://s3cr3t\xff.example.com/api/t");
  EXPECT_EQ(testing::count_logged(name + ": the value is not UTF-8 text; nothing is sent"), 1u);
}

TEST_F(Switches, PreferredLanguagesFromTheLocale) {
  ScopedEnv language("LANGUAGE", "de_DE:fr");
  EXPECT_EQ(preferred_languages(), (std::vector<std::string>{"de-DE", "fr"}));
  reset_for_tests();
  ScopedEnv no_language("LANGUAGE", std::nullopt);
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", "pt_BR.UTF-8");
  EXPECT_EQ(preferred_languages(), (std::vector<std::string>{"pt-BR"}));
}

// KOR_OPTIONS and KOR_PAUSE_OPTIONS each take their own words: the start's switch names the
// language page "language" and may open the developer page, the pause's names it "languages"
// and has no word for the developer page.
TEST_F(Switches, OptionsPagesByEachSwitchsWords) {
  const struct {
    const char* word;
    std::uint8_t at_start, in_pause;
  } cases[] = {{"language", 1, 0}, {"languages", 0, 1}, {"graphics", 2, 2}, {"developer", 3, 0}, {"sound", 4, 4},
               {"camera", 5, 5},   {"aim", 6, 6},       {"", 0, 0},         {"Sound", 0, 0}};
  testing::log_lines().clear();
  for (const auto& c : cases) {
    EXPECT_EQ(options_page("KOR_OPTIONS", c.word), c.at_start) << c.word;
    EXPECT_EQ(options_page("KOR_PAUSE_OPTIONS", c.word), c.in_pause) << c.word;
  }
  // Each switch warned about once, at its first unknown word, with its own words.
  EXPECT_EQ(testing::log_lines(),
            (std::vector<std::string>{
                "WARN kor_app::tune: KOR_PAUSE_OPTIONS: \"language\" is no options page (languages, graphics, sound, "
                "camera, aim); the main page",
                "WARN kor_app::tune: KOR_OPTIONS: \"languages\" is no options page (language, graphics, developer, "
                "sound, camera, aim); the main page"}));
}

TEST_F(Switches, TheWindowSizeReadsOrFallsBackWithAWarning) {
  {
    ScopedEnv huge("KOR_SIZE", "huge");
    EXPECT_EQ(app::env_size(), std::make_pair(1440.0, 810.0));
    EXPECT_EQ(app::env_size(), std::make_pair(1440.0, 810.0));
  }
  ScopedEnv given("KOR_SIZE", "800x600");
  EXPECT_EQ(app::env_size(), std::make_pair(800.0, 600.0));
  const std::vector<std::string>& lines = testing::log_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("KOR_SIZE: \"huge\" is not a size") != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace kor::env
