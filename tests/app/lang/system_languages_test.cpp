#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/lang/choice.h"
#include "app/lang/preferred.h"
#include "platform/languages.h"

namespace {

constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four locale variables for one case and puts the old values back.
class LocaleEnv {
 public:
  LocaleEnv() {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
  }
  ~LocaleEnv() {
    for (std::size_t i = 0; i < saved_.size(); ++i) set(kVars[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value) setenv(name, value, 1); else unsetenv(name);
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST(SystemLanguages, FromTheLocaleVariables) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"fr:de_DE", nullptr, nullptr, "ja_JP.UTF-8", {"fr", "de_DE", "ja_JP.UTF-8"}},
      {nullptr, "", "ko_KR.UTF-8", "en_US", {"ko_KR.UTF-8"}},
      {nullptr, "zh_TW", "ko_KR", "en_US", {"zh_TW"}},
      {"::zh_TW::zh", nullptr, nullptr, nullptr, {"zh_TW", "zh"}},
      {nullptr, nullptr, nullptr, nullptr, {}},
  };
  LocaleEnv env;
  for (const auto& c : cases) {
    LocaleEnv::set("LANGUAGE", c.language);
    LocaleEnv::set("LC_ALL", c.lc_all);
    LocaleEnv::set("LC_MESSAGES", c.lc_messages);
    LocaleEnv::set("LANG", c.lang);
    const auto got = kor::platform::preferred_ui_languages();
    EXPECT_EQ(got, c.want);
  }
  // A Traditional Chinese system never gets the Simplified table, the bare "zh" after it included.
  LocaleEnv::set("LANGUAGE", "zh_TW:zh");
  EXPECT_EQ(kor::lang::system_language(kor::platform::preferred_ui_languages()), kor::lang::Lang::En);
}

// The choice reads the preferred languages' cell itself, whose tags come normalised ("de-DE");
// LANGUAGE's list stands alone when it names anything, the locale variables only when it names
// nothing, and "C" names nothing.
TEST(SystemLanguages, TheChoiceReadsTheLanguagesCell) {
  struct Case {
    const char *language, *lang;
    std::vector<std::string> tags;
    kor::lang::Lang picked;
  };
  using kor::lang::Lang;
  const Case cases[] = {
      {"fr:de_DE", "ja_JP.UTF-8", {"fr", "de-DE"}, Lang::Fr},
      {"pt:nl", "de_DE.UTF-8", {"pt", "nl"}, Lang::En},
      {nullptr, "ja_JP.UTF-8", {"ja-JP"}, Lang::Ja},
      {"", "C", {}, Lang::En},
      {"zh_TW:zh", nullptr, {"zh-TW", "zh"}, Lang::En},
  };
  LocaleEnv env;
  for (const Case& c : cases) {
    LocaleEnv::set("LANGUAGE", c.language);
    LocaleEnv::set("LC_ALL", nullptr);
    LocaleEnv::set("LC_MESSAGES", nullptr);
    LocaleEnv::set("LANG", c.lang);
    kor::env::forget_preferred_languages();
    const std::span<const std::string> list = kor::lang::system_list();
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.tags) << (c.language ? c.language : "-");
    EXPECT_EQ(list.data(), kor::env::preferred_languages().data()) << "a copy of the cell";
    EXPECT_EQ(kor::lang::system_language(), c.picked) << (c.language ? c.language : "-");
  }
  kor::env::forget_preferred_languages();
}

}  // namespace
