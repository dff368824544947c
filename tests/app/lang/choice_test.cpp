/*
 * Checks how the interface language is picked from a stored choice, an override and the system's
 * preferred list, in falling order of priority. Tags are parsed one at a time, then walked as a
 * list, and the result lands in process-wide state that init and set_choice write and current and
 * choice read. Because that state outlives a test, the fixture clears it after each one. Log lines
 * are checked through a recorder that must be installed before the call whose line is wanted.
 */
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/lang/choice.h"
#include "base/log.h"
#include "lang_fixture.h"

namespace {

using namespace kor::lang;

// Keeps the lines logged under the language's target.
class Recorder : public kor::log::Logger {
 public:
  bool enabled(kor::log::Level, std::string_view) const override { return true; }
  void log(const kor::log::Record& r) override {
    std::lock_guard lock(mu);
    // Lines from other targets are dropped, so last_line can't return an unrelated message.
    if (r.target == "kor_app::lang") lines.emplace_back(r.message);
  }
  void flush() override {}
  std::mutex mu;
  std::vector<std::string> lines;
};

// Installs the recorder on the first call and returns the same one afterwards. The logger takes
// ownership through the unique_ptr, so the raw pointer is taken before the move. Tests call this
// before init or set_choice, or the line would be logged with nobody keeping it.
Recorder& recorder() {
  static Recorder* r = [] {
    auto owned = std::make_unique<Recorder>();
    Recorder* raw = owned.get();
    EXPECT_TRUE(kor::log::install(std::move(owned)));
    return raw;
  }();
  return *r;
}

// Returns a copy made under the lock, or an empty string when nothing has been logged.
std::string last_line() {
  auto& r = recorder();
  std::lock_guard lock(r.mu);
  return r.lines.empty() ? "" : r.lines.back();
}

// Matching ignores case, takes "-" or "_" and drops encoding and modifier. The whole first part
// must match, so "esp" is not Spanish. Chinese is taken unless the script or region marks it as
// Traditional.
TEST(LangChoice, ParseTag) {
  struct Case {
    std::string_view tag;
    std::optional<Lang> want;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", Lang::Zh}, {"zh-Hans-CN", Lang::Zh}, {"zh-hans", Lang::Zh}, {"zh-SG", Lang::Zh},
      {"zh", Lang::Zh},          {"zh-TW", std::nullopt},  {"zh-Hant", std::nullopt},
      {"zh-Hant-HK", std::nullopt}, {"zh_HK", std::nullopt}, {"zh-MO", std::nullopt},
      {"en-GB", Lang::En},       {"pt-BR", std::nullopt},  {"de-AT", Lang::De},  {"DE", Lang::De},
      {"fr_FR@euro", Lang::Fr},  {"ja_JP.UTF-8", Lang::Ja}, {"ko-KR", Lang::Ko}, {"es-419", Lang::Es},
      {"esp", std::nullopt},     {"", std::nullopt},       {"C", std::nullopt},  {"zhx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tag(c.tag), c.want) << c.tag;
}

// A Traditional tag spoils only a later bare "zh": "zh-CN" after "zh-TW" still picks Chinese, and
// so does "zh" placed before it. A list with no supported tag gives English.
TEST(LangChoice, SystemListSkipsABareZhAfterTraditional) {
  struct Case {
    std::vector<std::string> tags;
    Lang want;
  };
  const Case cases[] = {
      {{"zh-TW", "zh", "en-US"}, Lang::En},
      {{"zh", "zh-TW"}, Lang::Zh},
      {{"zh-Hant", "zh", "ja"}, Lang::Ja},
      {{"zh-TW", "zh-CN"}, Lang::Zh},
      {{"pt-BR", "it"}, Lang::En},
      {{}, Lang::En},
      {{"pt-PT", "de-CH", "fr"}, Lang::De},
  };
  for (const auto& c : cases) EXPECT_EQ(system_language(c.tags), c.want) << testing::PrintToString(c.tags);
}

// next and traditional carry the walk between calls. "it" is passed over and "fr-CA" at index 1
// leaves next at 2; then "zh-TW" sets the flag, the bare "zh" is skipped because of it, and "ko"
// is returned.
TEST(LangChoice, FirstSupportedWalksTheList) {
  const std::vector<std::string> tags = {"it", "fr-CA", "zh-TW", "zh", "ko"};
  std::size_t next = 0;
  bool traditional = false;
  EXPECT_EQ(first_supported(tags, next, traditional), Lang::Fr);
  EXPECT_EQ(next, 2u);
  EXPECT_FALSE(traditional);
  EXPECT_EQ(first_supported(tags, next, traditional), Lang::Ko);
  EXPECT_TRUE(traditional);
  EXPECT_EQ(first_supported(tags, next, traditional), std::nullopt);
}

class LangInit : public LangTest {
 protected:
  void TearDown() override {
    // Drops the choice first; the base class then resets only the current language and the fonts.
    set_choice(false, Lang::En, {});
    LangTest::TearDown();
  }
};

// The override beats the stored choice, which beats the system list. An override changes current()
// but not choice(): stored "de" with "ja_JP.UTF-8" shows Japanese and keeps 1. Stored text is
// trimmed but must then be the exact lower-case code, and an unsupported override such as "pt-BR"
// is ignored.
TEST_F(LangInit, StoredChoiceOverrideAndSystem) {
  recorder();
  const std::vector<std::string> korean = {"ko-KR", "en"};
  struct Case {
    std::optional<std::string_view> stored, env;
    Lang current;
    std::uint8_t choice;
  };
  const Case cases[] = {
      {"fr\n", std::nullopt, Lang::Fr, 3},
      {"  fr  ", std::nullopt, Lang::Fr, 3},
      {"FR", std::nullopt, Lang::Ko, kNoChoice},
      {"fra", std::nullopt, Lang::Ko, kNoChoice},
      {"", std::nullopt, Lang::Ko, kNoChoice},
      {std::nullopt, std::nullopt, Lang::Ko, kNoChoice},
      {"de", "ja_JP.UTF-8", Lang::Ja, 1},
      {"de", "pt-BR", Lang::De, 1},
      {std::nullopt, "zh-Hans", Lang::Zh, kNoChoice},
      {"en", std::nullopt, Lang::En, 0},
  };
  for (const auto& c : cases) {
    init(c.stored, c.env, korean);
    EXPECT_EQ(current(), c.current) << c.stored.value_or("(none)");
    EXPECT_EQ(choice(), c.choice) << c.stored.value_or("(none)");
  }
}

TEST_F(LangInit, NothingSupportedGivesEnglishAndSaysSo) {
  recorder();
  init(std::nullopt, std::nullopt, std::vector<std::string>{"pt-BR"});
  EXPECT_EQ(current(), Lang::En);
  EXPECT_FALSE(has_choice());
  EXPECT_EQ(last_line(), "language: English (en)");
  init("de", std::nullopt, std::vector<std::string>{});
  EXPECT_EQ(last_line(), "language: Deutsch (de)");
}

TEST_F(LangInit, EnvironmentOverrideMustBeValidText) {
  const char* old = std::getenv("KOR_LANG");
  // Copied at once, since setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("KOR_LANG", "fr-FR", 1);
  init("de");
  EXPECT_EQ(current(), Lang::Fr);
  EXPECT_EQ(choice(), 1);
  setenv("KOR_LANG", "fr-\xff", 1);  // would select French if it were taken
  init("de");
  EXPECT_EQ(current(), Lang::De);
  if (saved) setenv("KOR_LANG", saved->c_str(), 1); else unsetenv("KOR_LANG");
}

TEST_F(LangInit, SetChoice) {
  recorder();
  const std::vector<std::string> korean = {"ko", "de"};
  EXPECT_EQ(set_choice(true, Lang::Es, korean), "es");
  EXPECT_EQ(current(), Lang::Es);
  EXPECT_EQ(choice(), 2);
  EXPECT_EQ(last_line(), "language picked: Español (es)");
  EXPECT_EQ(set_choice(true, Lang::En, korean), "en");
  EXPECT_TRUE(has_choice());
  // With false the language argument is ignored: German is passed, yet Korean comes from the list.
  // The empty return value stands for no choice.
  EXPECT_EQ(set_choice(false, Lang::De, korean), "");
  EXPECT_EQ(current(), Lang::Ko);
  EXPECT_FALSE(has_choice());
  EXPECT_EQ(last_line(), "language picked: 한국어 (ko)");
}

// Supported system languages come first, once each and in system order, then the rest in a fixed
// order. The bare "zh" after "zh-TW" is skipped here too, so Chinese falls back to its fixed
// place.
TEST(LangChoice, MenuOrder) {
  using L = Lang;
  struct Case {
    std::vector<std::string> system;
    std::vector<Lang> want;
  };
  const Case cases[] = {
      {{"fr-FR", "en"}, {L::Fr, L::En, L::De, L::Es, L::Ja, L::Zh, L::Ko}},
      {{"pt-BR"}, {L::De, L::En, L::Es, L::Fr, L::Ja, L::Zh, L::Ko}},
      {{"ko", "zh-TW", "zh", "de", "ko-KR"}, {L::Ko, L::De, L::En, L::Es, L::Fr, L::Ja, L::Zh}},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_entries(c.system), c.want) << testing::PrintToString(c.system);
}

}  // namespace
