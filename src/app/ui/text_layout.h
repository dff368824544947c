#pragma once
// Lays out text jobs through the font library: glyph advances from the faces (in points, so a
// layout does not depend on the pixel density), letter spacing, rows broken at spaces and around
// CJK characters (or anywhere when asked), newlines, rows aligned left, centred or right, a row
// limit that ends the last row in the overflow character, and oblique sections. Galleys are
// cached per job: a job laid out in this or the last frame is not laid out again.
#include <cstdint>
#include <unordered_map>

#include "app/ui/text.h"

namespace kor::ui {

class FontLibrary;

class TextLayout {
 public:
  explicit TextLayout(FontLibrary& fonts) : fonts_(fonts) {}

  GalleyRef layout(const TextJob& job);
  GalleyRef layout(std::string text, Font font, Color color, float wrap_width = kNoWrap);
  // Lays out without the cache (the benchmark's baseline, and jobs used once).
  Galley layout_uncached(const TextJob& job);
  // Drops galleys not used in the frame that ends.
  void end_frame();

  // Row metrics of a font: height and baseline, from the family's first face.
  float row_height(Font font) const;
  float ascent(Font font) const;

  FontLibrary& fonts() { return fonts_; }
  std::size_t cached() const { return cache_.size(); }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

  static constexpr float kNoWrap = std::numeric_limits<float>::infinity();

 private:
  struct Entry {
    TextJob job;
    GalleyRef galley;
    std::uint64_t frame = 0;
  };
  FontLibrary& fonts_;
  std::unordered_multimap<std::uint64_t, Entry> cache_;
  std::uint64_t frame_ = 0, generation_ = 0, hits_ = 0, misses_ = 0;
};

}  // namespace kor::ui
