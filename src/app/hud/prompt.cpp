/*
 * Lays out text with button chips in two passes and finds a row for it. layout_prompt() swaps each
 * glyph character for a run of spaces, lets the text engine wrap the result, then reads the chip
 * places back from the placed glyphs. draw_prompt() paints that result and needs the same family,
 * or chips and gaps will not match. paint_prompt() uses the layout just for its size and reports a
 * position.
 */
#include "app/hud/prompt.h"

#include <algorithm>
#include <cmath>

#include "app/hud/pad_glyphs.h"
#include "app/ui/hud_paint.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "base/utf8.h"

namespace kor::hud {
namespace {

constexpr char32_t kNoBreakSpace = U'\u00A0', kNarrowNoBreakSpace = U'\u202F';

bool glyph_code(char32_t c) { return c >= onboard::kGlyphBase && c <= onboard::kGlyphLast; }

float width_of(ui::TextLayout& layout, std::string_view s, ui::Font font) {
  return layout.layout(ui::TextJob::single(std::string(s), font, {}))->rect.width();
}

}  // namespace

LaidPrompt layout_prompt(ui::TextLayout& layout, std::string_view text, ui::Font font, ui::Color color, float wrap,
                         ui::Align align, std::uint8_t family) {
  LaidPrompt out;
  out.chip_height = 1.2f * font.size;
  ui::TextJob job;
  job.wrap_width = wrap;
  job.align = align;
  const std::u32string codes = ui::decode_utf8(text);
  // Text without buttons skips the second pass and keeps its own no-break spaces unchanged.
  if (std::none_of(codes.begin(), codes.end(), glyph_code)) {
    job.sections.push_back({std::string(text), font, 0, color, false});
    out.galley = layout.layout(job);
    return out;
  }

  const float gap = 0.3f * font.size;
  // One no-break space as the font sets it between two letters.
  const float sp = std::max(width_of(layout, "x\u00A0x", font) - width_of(layout, "xx", font), 0.01f * font.size);
  std::vector<std::uint8_t> ids;
  std::string run;
  auto close_run = [&] {
    if (!run.empty()) job.sections.push_back({std::move(run), font, 0, color, false});
    run.clear();
  };
  for (const char32_t c : codes) {
    if (!glyph_code(c)) {
      // The text's own no-break spaces become narrow ones, because the second pass takes any
      // U+00A0 for a chip's place.
      append_utf8(run, c == kNoBreakSpace ? kNarrowNoBreakSpace : c);
      continue;
    }
    close_run();
    const auto id = static_cast<std::uint8_t>(c - onboard::kGlyphBase);
    const float w = onboard::glyph_width(id, family, out.chip_height) + gap;
    // Rounding up and then spreading the excess over the spaces gives the exact width. At font
    // size 20 a 37.2 wide shoulder plus a gap of 6 needs 43.2; with sp = 5 that is 9 spaces, each
    // tightened by 0.2.
    const auto k = std::max(1.0f, std::ceil(w / sp));
    std::string spaces;
    for (int i = 0; i < static_cast<int>(k); ++i) append_utf8(spaces, kNoBreakSpace);
    job.sections.push_back({std::move(spaces), font, (w - k * sp) / k, color, false});
    ids.push_back(id);
  }
  close_run();
  out.galley = layout.layout(job);

  // Each run of no-break spaces of one section is a chip's place.
  const ui::Galley& g = *out.galley;
  // Runs are matched to ids purely by order, so ids must be filled in text order.
  std::size_t next = 0;
  for (const ui::TextRow& row : g.rows) {
    for (std::uint32_t i = row.first; i < row.first + row.count && next < ids.size();) {
      const ui::PlacedGlyph& a = g.glyphs[i];
      if (a.code != kNoBreakSpace) {
        ++i;
        continue;
      }
      std::uint32_t j = i;
      // The section test separates two chips that stand side by side, whose spaces would otherwise
      // merge into one run.
      while (j + 1 < row.first + row.count && g.glyphs[j + 1].code == kNoBreakSpace && g.glyphs[j + 1].section == a.section)
        ++j;
      const ui::PlacedGlyph& b = g.glyphs[j];
      // The rect includes the gap, and draw_prompt() centres the chip in it, which leaves half the
      // gap on either side.
      out.chips.push_back({{a.pos.x, row.rect.min_y, b.pos.x + b.advance, row.rect.max_y}, ids[next++]});
      i = j + 1;
    }
  }
  return out;
}

void draw_prompt(ui::Painter& p, const LaidPrompt& prompt, ui::Vec2 at, ui::Color color, float outline_alpha,
                 std::uint8_t family) {
  if (!prompt.galley) return;
  // Takes out the galley's own offset, so its top-left corner lands on `at` whatever the
  // alignment.
  const ui::Vec2 origin = at - prompt.galley->rect.min();
  const ui::Color outline = ui::black(outline_alpha);
  const ui::Vec2 offsets[4] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
  for (const ui::Vec2 o : offsets) p.text(origin + o, prompt.galley, outline, 1);
  p.text(origin, prompt.galley, color, 1);
  const std::uint8_t look = family == onboard::kNoPad ? 0 : family;
  for (const PromptChip& chip : prompt.chips) {
    const ui::Vec2 c = chip.rect.translated(origin).center();
    onboard::pad_glyph(p, c.x, c.y, prompt.chip_height, chip.id, look, false, static_cast<float>(color.a) / 255.0f);
  }
}

std::optional<PromptRow> paint_prompt(const PromptRequest& r, float factor) {
  if (!r.layout) return std::nullopt;
  const float wrap = r.base_width * factor;
  const LaidPrompt laid = layout_prompt(*r.layout, r.text, bold_font(r.size), r.color, wrap, ui::Align::Center, r.family);
  const float tw = laid.rect().width(), th = laid.rect().height();
  // Under a keep-out bottom of 100, with a margin of 8 and text 24 high, the preferred centre is
  // 126. Otherwise it is a share of the bounds: 0.5 of 100 to 500 gives 300.
  const float pref = r.keep_out ? r.keep_out_bottom + r.margin.y + 6 + 0.5f * th
                                : r.bounds.min_y + (r.bounds.max_y - r.bounds.min_y) * r.preferred;
  // The limits are for the row's centre, hence the half heights. No free row means no result, so
  // the caller can try another factor and compare distances.
  const auto row = free_row(0, 400, r.centre_x, pref, {tw + r.margin.x, th + r.margin.y}, r.frame.min_y + 0.5f * th,
                            r.bounds.max_y - 0.5f * th - 4, r.avoid);
  if (!row) return std::nullopt;
  return PromptRow{row->point.y, wrap, std::abs(row->point.y - pref)};
}

}  // namespace kor::hud
