// The pad's button chips and the texts that carry them: the family byte, the widths, what each
// family draws, and the placeholders that the prompt layout leaves for the chips.
#include <gtest/gtest.h>

#include "app/hud/pad_glyphs.h"
#include "app/hud/prompt.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/recording.h"
#include "app/ui/text_layout.h"

namespace kor::hud {
namespace {

using Kind = ui::Shape::Kind;

ui::Context& fonts() {
  static ui::Context ctx;
  return ctx;
}

TEST(HudPadGlyphs, FamiliesWidthsAndWhatEachChipDraws) {
  struct Family {
    std::uint8_t current, family;
  };
  for (const Family f : {Family{0, 255}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {255, 0}})
    EXPECT_EQ(onboard::pad_family(f.current), f.family) << int(f.current);
  EXPECT_EQ(onboard::glyph_char(0), U'\uE100');
  EXPECT_EQ(onboard::glyph_char(9), U'\uE109');
  EXPECT_EQ(onboard::glyph_char(14), U'\uE10A');

  struct Width {
    std::uint8_t id, family;
    float w;
  };
  for (const Width c : {Width{0, 1, 20}, {4, 1, 31}, {7, 2, 31}, {4, 3, 25}, {6, 3, 31}, {8, 0, 27}, {8, 3, 20},
                        {10, 255, 20}})
    EXPECT_FLOAT_EQ(onboard::glyph_width(c.id, c.family, 20), c.w) << int(c.id) << " " << int(c.family);

  struct Chip {
    std::uint8_t id, family;
    bool lit;
    const char* text;  // none: a drawn symbol
    ui::Color mark;
    Kind first = Kind::Circle;
  };
  constexpr ui::Color white{238, 246, 247, 255}, dark{4, 19, 18, 255};
  const Chip chips[] = {
      {0, 255, false, "A", {126, 217, 87, 255}},  // no pad: the Xbox-type letters
      {1, 1, false, "B", {255, 107, 94, 255}},
      {0, 3, false, "B", white},
      {3, 3, false, "X", white},
      {2, 3, true, "Y", dark},
      {0, 2, false, nullptr, {111, 168, 255, 255}},
      {3, 2, true, nullptr, dark},
      {5, 2, false, "R1", white, Kind::Rect},
      {6, 3, false, "ZL", white, Kind::Rect},
      {8, 1, false, nullptr, white, Kind::Rect},
      {8, 3, false, nullptr, white},
      {10, 2, true, "R", dark},
  };
  for (const Chip& c : chips) {
    ui::RecordingPainter p(&fonts().text());
    const ui::Rect r = onboard::pad_glyph(p, 50, 40, 20, c.id, c.family, c.lit, 1);
    EXPECT_FLOAT_EQ(r.width(), onboard::glyph_width(c.id, c.family, 20));
    EXPECT_EQ(r.center(), (ui::Vec2{50, 40}));
    ASSERT_FALSE(p.shapes.empty());
    EXPECT_EQ(p.shapes[0].kind, c.first) << int(c.id) << " " << int(c.family);
    const ui::Color background = c.lit ? ui::scale({46, 230, 214, 255}, 0.85f) : ui::Color{0, 0, 0, 170};
    EXPECT_EQ(p.shapes[0].fill, background);
    const auto texts = p.texts();
    if (c.text) {
      ASSERT_EQ(texts.size(), 1u) << c.text;
      EXPECT_EQ(texts[0]->text, c.text);
      EXPECT_EQ(texts[0]->fill, c.mark) << c.text;
    } else {
      EXPECT_TRUE(texts.empty());
      EXPECT_EQ(p.shapes.back().stroke.color, c.mark) << int(c.id) << " " << int(c.family);
    }
  }

  // A pair centred on x with a quarter of the height between them.
  ui::RecordingPainter p(&fonts().text());
  const ui::Rect pair = onboard::glyph_chip(p, 100, 40, 20, 4, 5, 1, false);
  EXPECT_FLOAT_EQ(pair.width(), 31 + 5 + 31);
  EXPECT_FLOAT_EQ(pair.center().x, 100);
}

TEST(HudPrompt, GlyphCharactersLeaveExactPlacesForTheirChips) {
  ui::TextLayout& layout = fonts().text();
  const ui::Font font = ui::bold(19);
  const ui::Color white{238, 246, 247, 255};
  const float h = 1.2f * 19, gap = 0.3f * 19;

  // No glyph: laid out as a plain text.
  const LaidPrompt plain = layout_prompt(layout, "Hold on", font, white, 400, ui::Align::Center, 1);
  EXPECT_TRUE(plain.chips.empty());
  EXPECT_FLOAT_EQ(plain.rect().width(), ui::layout_text(layout, "Hold on", font, {})->rect.width());

  // A no-break space of the text stays a narrow one, and makes no chip.
  const LaidPrompt nbsp =
      layout_prompt(layout, "10\u00A0m \uE103", font, white, 400, ui::Align::Left, 1);
  ASSERT_EQ(nbsp.chips.size(), 1u);
  EXPECT_EQ(nbsp.chips[0].id, 3);
  bool narrow = false;
  for (const ui::PlacedGlyph& g : nbsp.galley->glyphs) narrow |= g.code == U'\u202F';
  EXPECT_TRUE(narrow);

  // Two glyphs side by side: two chips, each place exactly chip width plus the gap.
  for (const std::uint8_t family : {std::uint8_t{1}, std::uint8_t{3}}) {
    const LaidPrompt two =
        layout_prompt(layout, "Press \uE104\uE100 now", font, white, 400, ui::Align::Left, family);
    ASSERT_EQ(two.chips.size(), 2u);
    EXPECT_EQ(two.chips[0].id, 4);
    EXPECT_EQ(two.chips[1].id, 0);
    EXPECT_NEAR(two.chips[0].rect.width(), onboard::glyph_width(4, family, h) + gap, 0.05f);
    EXPECT_NEAR(two.chips[1].rect.width(), h + gap, 0.05f);
    EXPECT_NEAR(two.chips[1].rect.min_x, two.chips[0].rect.max_x, 0.05f);
    EXPECT_FLOAT_EQ(two.chip_height, h);

    // Drawn: the outline copies, the text, then the chips unlit at the text's alpha.
    ui::RecordingPainter p(&layout);
    draw_prompt(p, two, {10, 20}, ui::scale(white, 0.5f), 75, family);
    std::size_t discs = 0;
    for (const ui::Shape& s : p.shapes) discs += s.kind == Kind::Circle && s.fill == ui::Color{0, 0, 0, 85};
    EXPECT_EQ(discs, 1u) << "the face button, at half alpha";
  }
}

}  // namespace
}  // namespace kor::hud
