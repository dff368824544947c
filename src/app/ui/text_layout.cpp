/*
 * Turns a job into a galley in stages: text is decoded to items with advances, the items are cut
 * into rows, surplus rows are dropped, and the rest is aligned and given baselines. layout() wraps
 * this in a cache keyed by a hash of the job and stamped with the frame number. end_frame() must
 * run once per frame, since it both evicts old entries and advances that number.
 */
#include "app/ui/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/ui/font_library.h"
#include "base/error.h"
#include "base/utf8.h"

namespace kor::ui {
namespace {

// One decoded character before it has a position. The advance already includes letter spacing; a
// newline has an empty glyph reference and zero advance, and ends up in no row.
struct Item {
  char32_t code;
  std::uint16_t section;
  GlyphRef ref;
  float advance;
  float size;
};

// Ideographs and kana may break anywhere; Korean, like Latin, breaks between words.
bool breaks_around(char32_t c) {
  // Hangul has to be taken out again because cjk_code() covers it too: U+3131 lies inside its
  // 0x2E80 to 0x9FFF range.
  const bool hangul = (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
                      (c >= 0xAC00 && c <= 0xD7FF);
  return cjk_code(c) && !hangul;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

// The hash only narrows the search, and layout() still compares whole jobs, so a collision cannot
// return the wrong galley. A field added to TextJob must take part in its equality; leaving it out
// here would only cost extra comparisons.
std::uint64_t hash_job(const TextJob& job) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto bits = [](float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
  };
  for (const TextSection& s : job.sections) {
    for (const char c : s.text) h = mix(h, static_cast<std::uint8_t>(c));
    h = mix(h, static_cast<std::uint8_t>(s.font.family));
    h = mix(h, bits(s.font.size));
    h = mix(h, bits(s.letter_spacing));
    h = mix(h, s.color.packed());
    h = mix(h, s.italic);
  }
  h = mix(h, bits(job.wrap_width));
  h = mix(h, job.max_rows);
  h = mix(h, job.break_anywhere);
  h = mix(h, static_cast<std::uint8_t>(job.align));
  return mix(h, job.overflow);
}

}  // namespace

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    // n is the number of continuation bytes, with 4 marking a byte that cannot lead: 0xE2 shifted
    // right by 4 is 14, so two bytes follow.
    const std::size_t n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 4;
    bool ok = n < 4 && i + n < s.size();
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1f) : n == 2 ? (b & 0x0f) : (b & 0x07);
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const auto cb = static_cast<std::uint8_t>(s[i + k]);
      ok = (cb >> 6) == 2;
      c = (c << 6) | (cb & 0x3f);
    }
    if (!ok) {
      out.push_back(U'\uFFFD');
      // Only one byte is skipped, so decoding picks up again at the next valid lead. A cut-off E2
      // 82 at the end gives two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(c);
    i += n + 1;
  }
  return out;
}

float TextLayout::row_height(Font font) const {
  const auto fam = fonts_.family(font.family);
  if (fam.empty()) return font.size * 1.2f;
  const FaceMetrics& m = fonts_.metrics(fam.front());
  return font.size * fonts_.scale(fam.front()) * m.line_height / m.units_per_em;
}

float TextLayout::ascent(Font font) const {
  const auto fam = fonts_.family(font.family);
  if (fam.empty()) return font.size;
  const FaceMetrics& m = fonts_.metrics(fam.front());
  // Half of the line gap goes above the ascender. With line height 1200, ascender 900 and
  // descender -200 the gap is 50, which puts the baseline 950 units below the row's top.
  const float gap = (m.line_height - (m.ascender - m.descender)) * 0.5f;
  return font.size * fonts_.scale(fam.front()) * (m.ascender + gap) / m.units_per_em;
}

Galley TextLayout::layout_uncached(const TextJob& job) {
  Galley g;
  g.job = job;
  std::vector<Item> items;
  for (std::size_t s = 0; s < job.sections.size(); ++s) {
    const TextSection& sec = job.sections[s];
    if (fonts_.family(sec.font.family).empty()) kor::panic("ui: text laid out before the fonts were installed");
    for (const char32_t c : decode_utf8(sec.text)) {
      if (c == U'\n') {
        items.push_back({c, static_cast<std::uint16_t>(s), {}, 0, 0});
        continue;
      }
      const GlyphRef ref = fonts_.resolve(sec.font.family, c);
      if (ref.missing) ++g.missing;
      const float size = sec.font.size * fonts_.scale(ref.face);
      // Font units become points: an advance of 600 at 1000 units per em and size 20 gives 12.
      const float adv = fonts_.advance(ref.face, ref.glyph) * size / fonts_.metrics(ref.face).units_per_em;
      items.push_back({c, static_cast<std::uint16_t>(s), ref, adv + sec.letter_spacing, size});
    }
  }

  // Rows as item ranges.
  struct Span {
    std::size_t first, end;
    bool newline;
  };
  std::vector<Span> spans;
  const float wrap = job.wrap_width;
  std::size_t start = 0;
  // Index of the last item that may end the current row; SIZE_MAX means there is none yet.
  std::size_t last_break = SIZE_MAX;
  float x = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.code == U'\n') {
      spans.push_back({start, i, true});
      start = i + 1;
      x = 0;
      last_break = SIZE_MAX;
      continue;
    }
    if (breaks_around(it.code) && i > start) last_break = i - 1;
    // Requiring i > start gives every wrapped row at least one item, so a glyph wider than the
    // wrap width still gets placed and the loop moves on.
    if (x + it.advance > wrap && i > start) {
      std::size_t end = i;
      if (!job.break_anywhere && last_break != SIZE_MAX && last_break >= start) end = last_break + 1;
      // Spaces at the break are left out of both rows, so they don't shift centred or
      // right-aligned text. For "ab cd" with advances of 10 and a wrap of 45, the d overflows: the
      // first row keeps "ab", the next starts at c, and x restarts at 10 before d is added.
      std::size_t trim = end;
      while (trim > start && items[trim - 1].code == U' ') --trim;
      spans.push_back({start, trim, false});
      start = end;
      while (start < i && items[start].code == U' ') ++start;
      x = 0;
      for (std::size_t k = start; k < i; ++k) x += items[k].advance;
      last_break = SIZE_MAX;
      if (start == i && it.code == U' ') {  // a space at the start of a row is dropped
        start = i + 1;
        continue;
      }
    }
    x += it.advance;
    if (it.code == U' ' || breaks_around(it.code)) last_break = i;
  }
  // The last row is pushed even when empty, so empty text has one row and text ending in a newline
  // gets a blank one after it.
  spans.push_back({start, items.size(), false});

  if (job.max_rows > 0 && spans.size() > job.max_rows) {
    spans.resize(job.max_rows);
    g.elided = true;
  }

  const auto section_of = [&](std::size_t row_first) -> const TextSection& {
    if (row_first < items.size()) return job.sections[items[row_first].section];
    return job.sections.back();
  };

  std::vector<std::vector<Item>> rows;
  rows.reserve(spans.size());
  for (const Span& sp : spans) rows.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(sp.first),
                                                 items.begin() + static_cast<std::ptrdiff_t>(sp.end));
  if (g.elided && !rows.empty() && !job.sections.empty()) {
    std::vector<Item>& last = rows.back();
    // The overflow character takes the style of the cut row's last item, chosen before any items
    // are removed to make room.
    const std::uint16_t sidx = last.empty() ? static_cast<std::uint16_t>(job.sections.size() - 1) : last.back().section;
    const TextSection& sec = job.sections[sidx];
    const GlyphRef ref = fonts_.resolve(sec.font.family, job.overflow);
    const float size = sec.font.size * fonts_.scale(ref.face);
    const float adv =
        fonts_.advance(ref.face, ref.glyph) * size / fonts_.metrics(ref.face).units_per_em + sec.letter_spacing;
    auto width = [&] {
      float w = 0;
      for (const Item& it : last) w += it.advance;
      return w;
    };
    while (!last.empty() && (last.back().code == U' ' || width() + adv > wrap)) last.pop_back();
    // Added even if the row was emptied and the character alone is wider than the wrap.
    last.push_back({job.overflow, sidx, ref, adv, size});
  }

  // Positions.
  float y = 0, widest = 0;
  std::vector<float> widths;
  for (const auto& row : rows) {
    float w = 0;
    for (const Item& it : row) w += it.advance;
    widths.push_back(w);
    widest = std::max(widest, w);
  }
  const float frame_w = std::isfinite(wrap) ? wrap : widest;
  const float k = job.align == Align::Left ? 0.0f : job.align == Align::Center ? 0.5f : 1.0f;
  float min_x = std::numeric_limits<float>::infinity(), max_x = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    float h = 0, asc = 0;
    for (const Item& it : rows[r]) {
      const Font f = job.sections[it.section].font;
      h = std::max(h, row_height(f));
      asc = std::max(asc, ascent(f));
    }
    // A blank row takes its height from the section of the item at its start, usually its own
    // newline, or from the last section at the end of the text.
    if (rows[r].empty() && !job.sections.empty()) {
      const Font f = section_of(spans[r].first).font;
      h = row_height(f);
      asc = ascent(f);
    }
    // With a wrap of 100 and a row of 60, centring gives 20 and right alignment 40.
    const float off = job.align == Align::Left ? 0.0f : (frame_w - widths[r]) * k;
    TextRow row;
    row.first = static_cast<std::uint32_t>(g.glyphs.size());
    row.count = static_cast<std::uint32_t>(rows[r].size());
    row.rect = {off, y, off + widths[r], y + h};
    row.ends_with_newline = spans[r].newline;
    float px = off;
    for (const Item& it : rows[r]) {
      // Glyphs of a row share the largest ascent as baseline, so mixed sizes line up at the
      // bottom.
      g.glyphs.push_back({{px, y + asc}, it.advance, it.size, it.ref.face, it.ref.glyph, it.code, it.section,
                          job.sections[it.section].italic});
      px += it.advance;
    }
    g.rows.push_back(row);
    min_x = std::min(min_x, off);
    max_x = std::max(max_x, off + widths[r]);
    y += h;
  }
  if (rows.empty()) min_x = 0;
  // The left edge is the leftmost row's offset, so aligned text can start right of 0.
  g.rect = {min_x, 0, std::max(max_x, min_x), y};
  return g;
}

GalleyRef TextLayout::layout(const TextJob& job) {
  // Cached galleys hold face and glyph indices, which a change of fonts can make stale, so the
  // whole cache goes.
  if (fonts_.generation() != generation_) {
    cache_.clear();
    generation_ = fonts_.generation();
  }
  const std::uint64_t h = hash_job(job);
  auto [lo, hi] = cache_.equal_range(h);
  for (auto it = lo; it != hi; ++it)
    if (it->second.job == job) {
      it->second.frame = frame_;
      ++hits_;
      return it->second.galley;
    }
  ++misses_;
  auto galley = std::make_shared<const Galley>(layout_uncached(job));
  cache_.emplace(h, Entry{job, galley, frame_});
  return galley;
}

GalleyRef TextLayout::layout(std::string text, Font font, Color color, float wrap_width) {
  TextJob job = TextJob::single(std::move(text), font, color);
  job.wrap_width = wrap_width;
  return layout(job);
}

void TextLayout::end_frame() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // An entry last used in frame 7 survives the end of frame 7 and goes at the end of frame 8
    // unless it was requested again. Galleys still held elsewhere live on through their shared
    // pointer.
    if (it->second.frame < frame_) it = cache_.erase(it);
    else ++it;
  }
  ++frame_;
}

}  // namespace kor::ui
