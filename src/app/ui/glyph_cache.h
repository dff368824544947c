#pragma once
// Our glyph cache: glyphs rasterised by FreeType on first use at the pixel size they are drawn at
// (em size in points times pixels per point, in quarter pixels), packed into 1024 x 1024 pages of
// the texture registry and drawn as quads. When every page is full the cache starts again empty
// at the next frame (each glyph a frame needs is rasterised anew).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/ui/geometry.h"
#include "app/ui/painter.h"

namespace kor::ui {

class FontLibrary;
class TextureRegistry;

struct GlyphImage {
  TextureId texture = 0;  // 0: nothing to draw (a space)
  Rect uv;
  Vec2 offset;  // pixels from the pen on the baseline to the bitmap's top-left
  Vec2 size;    // pixels
};

class GlyphCache {
 public:
  static constexpr std::uint32_t kPageSize = 1024;
  static constexpr std::size_t kMaxPages = 8;

  GlyphCache(FontLibrary& fonts, TextureRegistry& textures);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  const GlyphImage& get(std::uint32_t face, std::uint32_t glyph, float pixels);
  // Starts again when the last frame ran out of room.
  void begin_frame();
  void clear();

  std::size_t pages() const { return pages_.size(); }
  std::size_t glyphs() const { return glyphs_.size(); }
  std::uint64_t rasterised() const { return rasterised_; }

 private:
  struct Page {
    TextureId texture = 0;
    std::uint32_t shelf_y = 0, shelf_h = 0, x = 0;
  };
  bool place(std::uint32_t w, std::uint32_t h, Page*& page, std::uint32_t& x, std::uint32_t& y);

  FontLibrary& fonts_;
  TextureRegistry& textures_;
  std::vector<Page> pages_;
  std::unordered_map<std::uint64_t, GlyphImage> glyphs_;
  std::vector<TextureId> dirty_;
  std::uint64_t rasterised_ = 0;
  bool full_ = false;
  std::uint64_t generation_ = 0;  // of the font library the glyphs came from
};

}  // namespace kor::ui
