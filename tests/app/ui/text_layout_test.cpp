// Text layout over the embedded fonts: widths from the faces' advances plus letter spacing,
// rows broken at spaces and between CJK characters, alignment, the row limit with "…", and the
// per-frame cache.
#include <gtest/gtest.h>

#include "app/lang/lang.h"
#include "app/ui/context.h"
#include "app/ui/font_library.h"
#include "app/ui/fonts.h"
#include "app/ui/text_layout.h"
#include "base/utf8.h"

namespace kor::ui {
namespace {

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lang::set_current(lang::Lang::Ja);  // the Japanese pair, for the CJK rows
    fonts::install(ctx);
  }
  void TearDown() override {
    lang::set_current(lang::Lang::En);
    lang::set_fonts_language(lang::kNoFonts);
  }
  float advance(char32_t c, Font f) {
    FontLibrary& lib = ctx.fonts();
    const GlyphRef r = lib.resolve(f.family, c);
    return lib.advance(r.face, r.glyph) * f.size * lib.scale(r.face) / lib.metrics(r.face).units_per_em;
  }
  std::vector<std::string> rows(const Galley& g) {
    std::vector<std::string> out;
    for (const TextRow& r : g.rows) {
      std::string s;
      for (std::uint32_t i = r.first; i < r.first + r.count; ++i) append_utf8(s, g.glyphs[i].code);
      out.push_back(s);
    }
    return out;
  }
  Context ctx;
  const Color white{255, 255, 255, 255};
};

TEST_F(TextLayoutTest, WidthsAreTheAdvancesWithTheSpacingAfterEveryGlyph) {
  const Font f = bold(20);
  const Galley g = ctx.text().layout_uncached(TextJob::single("AV", f, white, 2.5f));
  EXPECT_FLOAT_EQ(g.rect.width(), advance(U'A', f) + advance(U'V', f) + 5.0f);
  EXPECT_FLOAT_EQ(g.rect.height(), ctx.text().row_height(f));
  ASSERT_EQ(g.glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(g.glyphs[1].pos.x, advance(U'A', f) + 2.5f);
  EXPECT_EQ(ctx.fonts().name(g.glyphs[0].face), "rajdhani-bold");
  // Latin letters in a Japanese text come from Rajdhani, the kana from the pair at 0.92.
  const Galley mixed = ctx.text().layout_uncached(TextJob::single("Aあ", proportional(20), white));
  EXPECT_EQ(ctx.fonts().name(mixed.glyphs[0].face), "rajdhani");
  EXPECT_EQ(ctx.fonts().name(mixed.glyphs[1].face), "cjk");
  EXPECT_FLOAT_EQ(mixed.glyphs[1].size, 20 * 0.92f);
  EXPECT_FLOAT_EQ(mixed.glyphs[0].size, 20 * 1.08f);
}

TEST_F(TextLayoutTest, RowsBreakAtSpacesAroundCjkAndWhereAsked) {
  const Font f = proportional(14);
  struct Case {
    std::string text;
    float wrap;
    std::uint32_t max_rows;
    bool anywhere;
    std::vector<std::string> rows;
    bool elided;
  };
  const float w = advance(U'x', f);
  const std::vector<Case> cases = {
      {"xx xx xx", w * 5.5f, 0, false, {"xx xx", "xx"}, false},
      {"xx xx xx", w * 2.5f, 0, false, {"xx", "xx", "xx"}, false},
      {"xxxxxx", w * 2.5f, 0, false, {"xx", "xx", "xx"}, false},  // one long word breaks anyway
      {"xx\nxx", 1e9f, 0, false, {"xx", "xx"}, false},
      {"あいうえお", advance(U'あ', f) * 2.5f, 0, false, {"あい", "うえ", "お"}, false},
      {"한국어 한국어", advance(U'한', f) * 4.5f, 0, false, {"한국어", "한국어"}, false},  // Korean breaks at spaces
      {"xx xx xx", w * 5.5f, 1, false, {"xx \u2026"}, true},
      {"xx xx xx", 1e9f, 0, false, {"xx xx xx"}, false},
      {"", 100, 0, false, {""}, false},
  };
  for (const Case& c : cases) {
    TextJob job = TextJob::single(c.text, f, white);
    job.wrap_width = c.wrap;
    job.max_rows = c.max_rows;
    job.break_anywhere = c.anywhere;
    const Galley g = ctx.text().layout_uncached(job);
    std::vector<std::string> got = rows(g);
    if (c.elided && !got.empty()) {
      // The cut row keeps what fits beside the "…".
      EXPECT_LE(g.rows.back().rect.width(), c.wrap) << c.text;
      EXPECT_EQ(got.back().substr(got.back().size() - 3), "\u2026") << c.text;
      EXPECT_EQ(got.size(), 1u);
    } else {
      EXPECT_EQ(got, c.rows) << c.text;
    }
    EXPECT_EQ(g.elided, c.elided) << c.text;
    EXPECT_FLOAT_EQ(g.rect.height(), ctx.text().row_height(f) * static_cast<float>(g.rows.size())) << c.text;
  }
}

TEST_F(TextLayoutTest, RowsAlignInTheWrapWidthAndLayoutsAreCachedForAFrame) {
  TextJob job = TextJob::single("xx xxxx", proportional(14), white);
  job.wrap_width = advance(U'x', proportional(14)) * 4.5f;
  job.align = Align::Center;
  const Galley g = ctx.text().layout_uncached(job);
  ASSERT_EQ(g.rows.size(), 2u);
  EXPECT_NEAR((g.rows[0].rect.min_x + g.rows[0].rect.max_x) * 0.5f, job.wrap_width * 0.5f, 1e-3f);
  EXPECT_NEAR((g.rows[1].rect.min_x + g.rows[1].rect.max_x) * 0.5f, job.wrap_width * 0.5f, 1e-3f);

  TextLayout& t = ctx.text();
  const GalleyRef a = t.layout(job);
  EXPECT_EQ(t.layout(job), a);  // the same galley, not laid out again
  t.end_frame();
  EXPECT_EQ(t.layout(job), a);  // used in the last frame: kept
  t.end_frame();
  t.end_frame();                // a frame without it: dropped
  EXPECT_NE(t.layout(job), a);
  TextJob other = job;
  other.sections[0].letter_spacing = 1;
  EXPECT_NE(t.layout(other), t.layout(job));
}

}  // namespace
}  // namespace kor::ui
