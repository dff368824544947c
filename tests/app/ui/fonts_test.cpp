// The embedded fonts installed per language: every translated text finds its glyphs, the CJK
// pair follows the language, the native names are always there, and the CJK spacing rule.
#include <gtest/gtest.h>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/font_library.h"
#include "app/ui/fonts.h"
#include "app/ui/text_layout.h"

namespace kor::ui {
namespace {

using lang::Lang;

// Lays real text out with the embedded fonts and checks which face supplies each character under
// each language. The chosen language and the record of which language the fonts were installed for
// are global, while the faces live in the fixture's context, so a test sets the language first and
// then installs into that context. One test walks the translation tables through the layout, one
// switches languages on a single context and watches the family lists change, and the last checks
// the letter spacing rule without a context.
class FontsTest : public ::testing::Test {
 protected:
  // Both values outlive the context, so without this reset the next test would start in the last
  // language, with fonts recorded that its new context does not have.
  void TearDown() override {
    lang::set_current(Lang::En);
    lang::set_fonts_language(lang::kNoFonts);
  }
  Context ctx;
};

TEST_F(FontsTest, EveryTextOfTheSevenTablesHasItsGlyphs) {
  for (std::size_t li = 0; li < lang::kLangCount; ++li) {
    const auto l = static_cast<Lang>(li);
    lang::set_current(l);
    fonts::install(ctx);
    const lang::LangTable& table = lang::table(l);
    std::size_t texts = 0;
    auto walk = [&](std::string_view key, std::string_view text) {
      for (const Family f : {Family::Proportional, Family::Bold, Family::Display}) {
        const Galley g = ctx.text().layout_uncached(TextJob::single(std::string(text), {f, 14}, {255, 255, 255, 255}));
        EXPECT_EQ(g.missing, 0u) << table.code << " \"" << key << "\": " << text;
        for (const PlacedGlyph& pg : g.glyphs) {
          // Glyph 0 is the font's own "not defined" glyph, so this catches a character that has a
          // face but no real glyph in it.
          EXPECT_NE(pg.glyph, 0u) << table.code << " U+" << std::hex << static_cast<unsigned>(pg.code);
        }
      }
      ++texts;
    };
    for (const lang::LangEntry& e : table.entries) {
      if (l == Lang::En) walk(e.english, e.english);
      for (const std::string_view form : e.forms) walk(e.english, form);
    }
    if (l == Lang::En)  // English has no table of its own: its texts are the keys
      for (const lang::LangEntry& e : lang::table(Lang::De).entries) walk(e.english, e.english);
    // A floor on the count, since an empty table would otherwise pass without checking anything.
    EXPECT_GT(texts, 500u) << table.code;
  }
}

TEST_F(FontsTest, TheCjkPairFollowsTheLanguageAndTheNamesStay) {
  FontLibrary& lib = ctx.fonts();
  auto face_of = [&](Family f, char32_t c) { return lib.name(lib.resolve(f, c).face); };
  struct Case {
    Lang lang;
    bool pair;
    const char* square;  // where "²" comes from
  };
  // The order matters because all cases share one context: Zh before Fr proves that the pair is
  // also taken out again, not only added.
  const Case cases[] = {{Lang::En, false, "symbols"}, {Lang::De, false, "symbols"}, {Lang::Ja, true, "cjk"},
                        {Lang::Ko, true, "cjk"},       {Lang::Zh, true, "cjk"},      {Lang::Fr, false, "symbols"}};
  for (const Case& c : cases) {
    lang::set_current(c.lang);
    fonts::ensure_for_language(ctx);
    const auto index = static_cast<std::uint8_t>(c.lang);
    EXPECT_EQ(fonts::installed_language(ctx), index);
    EXPECT_EQ(lang::fonts_language(), index);
    const auto prop = lib.family(Family::Proportional);
    const bool has_pair = std::any_of(prop.begin(), prop.end(), [&](std::uint32_t f) { return lib.name(f) == "cjk"; });
    EXPECT_EQ(has_pair, c.pair) << lang::table(c.lang).code;
    EXPECT_EQ(lib.name(lib.family(Family::Display).front()), "orbitron");
    EXPECT_EQ(face_of(Family::Bold, U'A'), "rajdhani-bold");
    EXPECT_EQ(face_of(Family::Proportional, U'²'), c.square) << lang::table(c.lang).code;
    // The native names whatever the language.
    EXPECT_EQ(face_of(Family::Proportional, U'語'), c.lang == Lang::Ja ? "cjk" : "name-ja");
    // Under Ja the pair is installed, yet this Hangul syllable still has to come from the small
    // name face; only Ko draws it from the pair.
    EXPECT_EQ(face_of(Family::Proportional, U'국'), c.lang == Lang::Ko ? "cjk" : "name-ko");
    EXPECT_EQ(face_of(Family::Proportional, U'简'), c.lang == Lang::Zh ? "cjk" : "name-zh");
    EXPECT_EQ(fonts::text_ready(Lang::Ja), c.lang == Lang::Ja);
    EXPECT_TRUE(fonts::text_ready(Lang::De));
  }
  // A character no face covers is the box.
  const GlyphRef none = lib.resolve(Family::Proportional, U'\U0001F600');
  EXPECT_TRUE(none.missing);
  EXPECT_EQ(lib.name(none.face), "box");
  EXPECT_NE(none.glyph, 0u);
  // Installing again for the same language does nothing; another language reinstalls.
  const std::uint64_t before = lib.generation();
  // The current language is still Fr from the last case, so the generation must stand still.
  fonts::ensure_for_language(ctx);
  EXPECT_EQ(lib.generation(), before);
  // Neither Fr nor Es uses the pair, but the change of language alone brings a new generation.
  lang::set_current(Lang::Es);
  fonts::ensure_for_language(ctx);
  EXPECT_NE(lib.generation(), before);
  EXPECT_NE(fonts::licences().find("SIL Open Font License"), std::string_view::npos);
}

TEST(FontsSpacing, OneCjkCharacterCutsTheSpacingOfTheWholeText) {
  struct Case {
    const char* text;
    float spacing;
  };
  // One kana, fullwidth digit or Hangul syllable gives 2.0 * 0.15 = 0.3 for the whole string;
  // accents, "²" and empty text keep 2.0.
  const Case cases[] = {{"RESUME 12", 2.0f}, {"A\u3042", 0.3f}, {"\uFF11", 0.3f}, {"\uD55C", 0.3f},
                        {"caf\u00E9 \u00B2", 2.0f}, {"", 2.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(fonts::letter_spacing(c.text, 2.0f), c.spacing) << c.text;
  EXPECT_TRUE(fonts::is_cjk(Lang::Ko));
  EXPECT_FALSE(fonts::is_cjk(Lang::En));
  EXPECT_FALSE(fonts::is_cjk(Lang::Fr));
}

}  // namespace
}  // namespace kor::ui
