/*
 * Finds or makes the bitmap of a glyph at a given pixel size: get looks it up by a packed key,
 * else renders it with FreeType, asks place for room on a page and copies it there. Room is never
 * given back glyph by glyph. A full cache or a change of fonts leads to a clear in begin_frame,
 * before the frame's first get, so pages already used by a frame's quads stay in place.
 */
#include "app/ui/glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "app/ui/font_library.h"
#include "app/ui/textures.h"

namespace kor::ui {

GlyphCache::GlyphCache(FontLibrary& fonts, TextureRegistry& textures) : fonts_(fonts), textures_(textures) {}

GlyphCache::~GlyphCache() { clear(); }

void GlyphCache::clear() {
  for (const Page& p : pages_) textures_.remove(p.texture);
  pages_.clear();
  glyphs_.clear();
  full_ = false;
}

void GlyphCache::begin_frame() {
  // Faces may have been replaced under their index (another language's CJK pair).
  if (full_ || generation_ != fonts_.generation()) clear();
  generation_ = fonts_.generation();
}

// Fills shelves from left to right and top to bottom. The free pixel left of and above each glyph
// keeps neighbours from bleeding in: on an empty page a 10 by 12 glyph lands at (1, 1) and the
// next starts at x = 12.
bool GlyphCache::place(std::uint32_t w, std::uint32_t h, Page*& page, std::uint32_t& x, std::uint32_t& y) {
  constexpr std::uint32_t kPad = 1;
  const std::uint32_t pw = w + kPad, ph = h + kPad;
  if (pw > kPageSize || ph > kPageSize) return false;
  for (Page& p : pages_) {
    if (p.x + pw > kPageSize) {  // next shelf
      p.shelf_y += p.shelf_h;
      p.shelf_h = 0;
      p.x = 0;
    }
    if (p.shelf_y + ph > kPageSize) continue;  // the last shelf grows: nothing lies below it
    page = &p;
    x = p.x + kPad;
    y = p.shelf_y + kPad;
    p.x += pw;
    p.shelf_h = std::max(p.shelf_h, ph);
    return true;
  }
  if (pages_.size() >= kMaxPages) return false;
  Page fresh;
  fresh.texture = textures_.add(kPageSize, kPageSize);
  pages_.push_back(fresh);
  // Recurses once at most, since an empty page holds whatever passed the size test above.
  return place(w, h, page, x, y);
}

const GlyphImage& GlyphCache::get(std::uint32_t face, std::uint32_t glyph, float pixels) {
  // 13.3 pixels become 53 quarters, thus 13.25; the limits are 1 and 1024 pixels.
  const auto quarter = static_cast<std::uint32_t>(std::clamp(std::lround(pixels * 4.0f), 4l, 4096l));
  // The quarters need 13 bits at most and so stay below the face's bits.
  const std::uint64_t key = (std::uint64_t{face} << 48) ^ (std::uint64_t{quarter} << 32) ^ glyph;
  if (const auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  GlyphImage image;
  auto* ft = static_cast<FT_Face>(fonts_.native(face));
  ++rasterised_;
  // Sizes are in 64ths, so a quarter is 16, and at 72 dpi a point is a pixel.
  if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(quarter * 16), 72, 72) == 0 &&
      FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = ft->glyph->bitmap;
    Page* page = nullptr;
    std::uint32_t x = 0, y = 0;
    if (bm.width > 0 && bm.rows > 0) {
      if (place(bm.width, bm.rows, page, x, y)) {
        TextureImage* tex = textures_.find(page->texture);
        for (std::uint32_t row = 0; row < bm.rows; ++row) {
          const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
          std::uint8_t* dst = tex->rgba.data() + (static_cast<std::size_t>(y + row) * kPageSize + x) * 4;
          // Coverage goes into all four channels: premultiplied white, which the text colour then
          // tints.
          for (std::uint32_t col = 0; col < bm.width; ++col) std::fill_n(dst + col * 4, 4, src[col]);
        }
        textures_.touch(page->texture);
        const float inv = 1.0f / static_cast<float>(kPageSize);
        image.texture = page->texture;
        image.uv = {x * inv, y * inv, (x + bm.width) * inv, (y + bm.rows) * inv};
        // FreeType counts bitmap_top upwards from the baseline, while y runs down here.
        image.offset = {static_cast<float>(ft->glyph->bitmap_left), -static_cast<float>(ft->glyph->bitmap_top)};
        image.size = {static_cast<float>(bm.width), static_cast<float>(bm.rows)};
      } else {
        full_ = true;  // drawn blank this frame
      }
    }
  }
  // Blanks and failures are stored too. The reference survives later insertions but not clear().
  return glyphs_.emplace(key, image).first->second;
}

}  // namespace kor::ui
