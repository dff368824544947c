#pragma once
// Text as the screens hand it to the layout: a job of sections (text, font, letter spacing,
// colour, oblique) with a wrap width, a row limit and an alignment; laid out it becomes a galley
// of positioned glyphs and rows. Sizes are in UI points; the laid-out width includes the letter
// spacing after the last glyph (callers that anchor text subtract it, see kit.h).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/geometry.h"

namespace kor::ui {

// The three families of the game's fonts and the toolkit's monospace one.
enum class Family : std::uint8_t { Proportional, Bold, Display, Monospace };
inline constexpr std::size_t kFamilyCount = 4;

struct Font {
  Family family = Family::Proportional;
  float size = 14;  // points
  bool operator==(const Font&) const = default;
};
inline Font proportional(float size) { return {Family::Proportional, size}; }
inline Font bold(float size) { return {Family::Bold, size}; }
inline Font display(float size) { return {Family::Display, size}; }

enum class Align : std::uint8_t { Left, Center, Right };

struct TextSection {
  std::string text;  // UTF-8
  Font font;
  float letter_spacing = 0;  // points after every glyph, as given (the CJK rule is the caller's)
  Color color;
  bool italic = false;  // drawn oblique
  bool operator==(const TextSection&) const = default;
};

struct TextJob {
  std::vector<TextSection> sections;
  float wrap_width = std::numeric_limits<float>::infinity();
  std::uint32_t max_rows = 0;    // 0: no limit
  bool break_anywhere = false;   // else only between words and around CJK characters
  Align align = Align::Left;     // each row within the widest row (or the wrap width when finite)
  char32_t overflow = U'\u2026'; // ends the last row when rows were cut
  bool operator==(const TextJob&) const = default;

  static TextJob single(std::string text, Font font, Color color, float spacing = 0) {
    TextJob job;
    job.sections.push_back({std::move(text), font, spacing, color, false});
    return job;
  }
};

// A glyph of a galley: pen position on the baseline relative to the galley's top-left.
struct PlacedGlyph {
  Vec2 pos;
  float advance = 0;       // including the section's letter spacing
  float size = 0;          // the em size in points after the face's scale
  std::uint32_t face = 0;  // FontLibrary face index
  std::uint32_t glyph = 0; // glyph index in that face
  char32_t code = 0;
  std::uint16_t section = 0;
  bool italic = false;
};

struct TextRow {
  Rect rect;  // relative to the galley's top-left
  std::uint32_t first = 0, count = 0;  // glyph range
  bool ends_with_newline = false;
};

struct Galley {
  TextJob job;
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextRow> rows;
  Rect rect;            // from (0, 0): the size of the laid-out text
  bool elided = false;  // rows were cut and the overflow character added
  // Glyphs no font of their family covers (drawn as the box).
  std::uint32_t missing = 0;
  Vec2 size() const { return {rect.width(), rect.height()}; }
};
using GalleyRef = std::shared_ptr<const Galley>;

// Hangul jamo, the CJK blocks from radicals to unified ideographs, Hangul syllables,
// compatibility ideographs and forms, halfwidth and fullwidth forms.
constexpr bool cjk_code(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// UTF-8 to code points; an invalid byte reads as U+FFFD.
std::u32string decode_utf8(std::string_view s);

}  // namespace kor::ui
