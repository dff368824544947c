/*
 * Checks the path from an English text, with an optional context, to the text shown in the current
 * language, and the filling of its placeholders. Every lookup depends on two process-wide
 * settings, the current language and the language whose fonts are installed, and on a per-thread
 * switch that forces English. A text without an entry comes back as written, so misses show
 * English rather than failing. The fixture resets both settings after each test, and most cases
 * set them together with use().
 */
#include <string>
#include <thread>
#include <vector>

#include "app/lang/lang.h"
#include "lang_fixture.h"

namespace {

using namespace kor::lang;

TEST_F(LangTest, KnownKeyInEachLanguage) {
  struct Case {
    Lang lang;
    std::string_view context, english, want;
  };
  const Case cases[] = {
      {Lang::En, "", "Back", "Back"},
      {Lang::De, "", "Back", "Zurück"},
      {Lang::Es, "", "Back", "Volver"},
      {Lang::Fr, "", "Back", "Retour"},
      {Lang::Ja, "", "Back", "戻る"},
      {Lang::Ko, "", "Back", "뒤로"},
      {Lang::Zh, "", "Back", "返回"},
      {Lang::Fr, "keyboard", "WASD", "ZQSD"},
      {Lang::Fr, "keyboard", "Q", "A"},
      {Lang::De, "keyboard", "WASD", "WASD"},
  };
  for (const auto& c : cases) {
    use(c.lang);
    EXPECT_EQ(tc(c.context, c.english), c.want) << table(c.lang).code << " " << c.english;
  }
}

// The result is compared by address: in English the returned view points into the caller's own
// buffer, so it lives no longer than that string. lookup finds nothing in English, as the text is
// its own key.
TEST_F(LangTest, EnglishReturnsTheLiteralItself) {
  const std::string literal = "Back";
  EXPECT_EQ(t(literal).data(), literal.data());
  EXPECT_TRUE(lookup("", "Back").empty());
}

// Every key of every table is found by the search, so the generated order is the search order.
TEST_F(LangTest, EveryEntryIsFoundInItsOwnTable) {
  const auto& keys = tables()[1].entries;
  // Starts at 1 because index 0 is English, which lookup answers with nothing.
  for (std::size_t i = 1; i < tables().size(); ++i) {
    const auto& tab = tables()[i];
    // The count is fixed here, so adding or removing a key means changing both numbers.
    ASSERT_EQ(tab.count, 808u) << tab.code;
    ASSERT_EQ(tab.entries.size(), 808u) << tab.code;
    use(static_cast<Lang>(i));
    for (std::size_t k = 0; k < tab.entries.size(); ++k) {
      const LangEntry& e = tab.entries[k];
      // All tables must hold the same keys in the same order as the first translated one.
      ASSERT_EQ(e.context, keys[k].context) << tab.code;
      ASSERT_EQ(e.english, keys[k].english) << tab.code;
      const auto forms = lookup(e.context, e.english);
      // Comparing addresses proves that this very entry was found, not another with equal wording.
      ASSERT_EQ(forms.data(), e.forms.data()) << tab.code << " " << e.english;
    }
  }
}

TEST_F(LangTest, MissesFallBackToTheLiteral) {
  use(Lang::De);
  EXPECT_EQ(t("Low among the fight"), "Low among the fight");
  // The context is part of the key: a text known under one context is a miss under another.
  EXPECT_EQ(tc("camera", "Action"), "Action");
  EXPECT_EQ(tc("aim", "Cinema"), "Cinema");
  EXPECT_EQ(t("back"), "back");  // case counts
  EXPECT_EQ(t("From your mech's cockpit"), "From your mech's cockpit");  // so does the apostrophe
  // The typographic apostrophe is the one in the key, so this spelling is found.
  EXPECT_NE(t("From your mech’s cockpit"), "From your mech’s cockpit");
  // One English text, two contexts, two entries.
  EXPECT_NE(lookup("", "Lock-on").data(), lookup("aim", "Lock-on").data());
  EXPECT_FALSE(lookup("aim", "Lock-on").empty());
}

// Fonts of another CJK language don't count: Japanese with Korean fonts still falls back to the
// English table, and the switch to Japanese shows as soon as its own fonts are set.
TEST_F(LangTest, CjkWithoutItsFontsShowsEnglish) {
  set_current(Lang::Ja);
  set_fonts_language(static_cast<std::uint8_t>(Lang::Ko));
  EXPECT_EQ(t("Back"), "Back");
  EXPECT_EQ(&active_table(), &table(Lang::En));
  set_fonts_language(kNoFonts);
  EXPECT_EQ(t("Back"), "Back");
  set_fonts_language(static_cast<std::uint8_t>(Lang::Ja));
  EXPECT_EQ(t("Back"), "戻る");
  // Latin-script languages need no font of their own.
  set_current(Lang::De);
  set_fonts_language(kNoFonts);
  EXPECT_EQ(t("Back"), "Zurück");
}

// The lookup shows a language's own texts exactly when the fonts' rule says they are ready: every
// language against every installed font set, and none.
TEST_F(LangTest, TheLookupShowsALanguageOnceTheFontsSayItIsReady) {
  // No fonts at all is tried along with each language's set.
  std::vector<std::uint8_t> installed{kNoFonts};
  for (std::uint8_t i = 0; i < kLangCount; ++i) installed.push_back(i);
  for (std::uint8_t i = 0; i < kLangCount; ++i)
    for (const std::uint8_t fonts : installed) {
      const auto l = static_cast<Lang>(i);
      set_current(l);
      set_fonts_language(fonts);
      const bool cjk = l == Lang::Ja || l == Lang::Ko || l == Lang::Zh;
      EXPECT_EQ(kor::fonts::is_cjk(l), cjk) << table(l).code;
      EXPECT_EQ(kor::fonts::text_ready(l), !cjk || fonts == i) << table(l).code << " with fonts " << int{fonts};
      // Table addresses are compared, so the fallback must be the English table itself.
      EXPECT_EQ(&active_table(), kor::fonts::text_ready(l) ? &table(l) : &table(Lang::En))
          << table(l).code << " with fonts " << int{fonts};
    }
}

// French uses the singular for 0 as well as 1, while English, German and Spanish use it for 1
// only. Japanese, Korean and Chinese have one form for every count.
TEST_F(LangTest, PluralFormsFollowEachLanguagesRule) {
  struct Case {
    Lang lang;
    std::uint64_t n;
    std::string_view want;
  };
  const Case cases[] = {
      {Lang::En, 0, "{n} targets"}, {Lang::En, 1, "{n} target"},  {Lang::En, 2, "{n} targets"},
      {Lang::De, 0, "{n} Ziele"},   {Lang::De, 1, "{n} Ziel"},    {Lang::De, 5, "{n} Ziele"},
      {Lang::Es, 0, "{n} objetivos"}, {Lang::Es, 1, "{n} objetivo"},
      {Lang::Fr, 0, "{n} cible"},   {Lang::Fr, 1, "{n} cible"},   {Lang::Fr, 2, "{n} cibles"},
      {Lang::Ja, 0, "目標 {n}"},    {Lang::Ja, 1, "目標 {n}"},    {Lang::Ja, 1000000, "目標 {n}"},
      {Lang::Ko, 7, "목표 {n}개"},  {Lang::Zh, 7, "{n} 个目标"},
  };
  for (const auto& c : cases) {
    use(c.lang);
    EXPECT_EQ(tn("{n} target", "{n} targets", c.n), c.want) << table(c.lang).code << " n=" << c.n;
  }
  // Not a key: the English rule for every language.
  use(Lang::Fr);
  // Zero tells the two rules apart: French would take the singular here, English takes the plural.
  EXPECT_EQ(tn("{n} widget", "{n} widgets", 0), "{n} widgets");
}

// Only a closed name with a matching pair is replaced; unknown names, "{}" and unclosed braces
// stay as written. In "{{a}" the first brace is copied and the second opens the name, which gives
// "{x".
TEST(Fill, Placeholders) {
  struct Case {
    std::string_view tmpl, want;
  };
  const Case cases[] = {
      {"{a} and {a}", "x and x"},
      {"{b} stays", "{b} stays"},
      {"open { brace", "open { brace"},
      {"{{a}", "{x"},
      {"{a}{c}", "x{c}"},
      {"{}", "{}"},
      {"plain", "plain"},
      {"tail {a", "tail {a"},
  };
  for (const auto& c : cases) EXPECT_EQ(kor::lang::fill(c.tmpl, {{"a", "x"}}), c.want) << c.tmpl;
  // Inserted values are never scanned again.
  EXPECT_EQ(kor::lang::fill("{a} {b}", {{"a", "{b}"}, {"b", "y"}}), "{b} y");
  // No pairs at all: the template as written.
  EXPECT_EQ(kor::lang::fill("{a}", std::span<const kor::lang::Arg>{}), "{a}");
  // The first pair of a name wins.
  EXPECT_EQ(kor::lang::fill("{a}", {{"a", "1"}, {"a", "2"}}), "1");
}

TEST(Fill, ValuesWriteThemselves) {
  // The unsigned value is the largest 64-bit one, which would come out wrong if it passed through
  // a signed type. A char32_t is written as a UTF-8 character, not as a number.
  EXPECT_EQ(kor::lang::fill("{i} {u} {c} {s}", {{"i", -42}, {"u", 18446744073709551615ull}, {"c", U'\uE109'},
                                                  {"s", std::string("text")}}),
            "-42 18446744073709551615 \uE109 text");
  EXPECT_EQ(kor::lang::fill("{c}", {{"c", U'\U0001F600'}}), "\U0001F600");
}

// The switch must restore its previous value rather than simply clear it. If the inner call
// cleared it, the second "Back" of the outer function would come out as "Zurück".
TEST_F(LangTest, InEnglishForcesEnglishAndRestores) {
  use(Lang::De);
  const std::string outer = in_english([] {
    EXPECT_TRUE(forced_english());
    const std::string inner = in_english([] { return std::string(t("Back")); });
    EXPECT_TRUE(forced_english());  // the nested call put the switch back on, not off
    return inner + std::string(t("Back"));
  });
  EXPECT_EQ(outer, "BackBack");
  EXPECT_FALSE(forced_english());
  EXPECT_EQ(t("Back"), "Zurück");
}

TEST_F(LangTest, InEnglishRestoresWhenTheFunctionThrows) {
  use(Lang::De);
  // The return type is spelled out because a lambda that only throws would deduce void.
  EXPECT_THROW(in_english([]() -> int { throw 1; }), int);
  EXPECT_FALSE(forced_english());
}

TEST_F(LangTest, ForcedEnglishIsPerThread) {
  use(Lang::De);
  in_english([] {
    std::string other;
    // The new thread runs while this one is forced to English, and still sees German. join() makes
    // other safe to read afterwards.
    std::thread([&] { other = t("Back"); }).join();
    EXPECT_EQ(other, "Zurück");
    EXPECT_EQ(t("Back"), "Back");
    return 0;
  });
}

}  // namespace

namespace {

// One case mapping for every language's words: full mappings, accents kept, scripts without case
// untouched.
TEST(LangCase, CapitalsOfEveryLanguage) {
  // Full mapping can change the number of letters: "Straße" has six and "STRASSE" seven, so upper
  // can't work in place letter by letter.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"Baum fällt", "BAUM FÄLLT"},          {"Kühler Kopf", "KÜHLER KOPF"},
      {"Straße", "STRASSE"},                 {"Último segundo", "ÚLTIMO SEGUNDO"},
      {"Dernière seconde", "DERNIÈRE SECONDE"}, {"ça tombe", "ÇA TOMBE"},
      {"アンタッチャブル", "アンタッチャブル"}, {"무적", "무적"},
      {"earn cool head", "EARN COOL HEAD"},  {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(kor::lang::upper(in), out) << in;
  EXPECT_EQ(kor::lang::lower("ÉCRAN ÜBER"), "écran über");
}

}  // namespace
