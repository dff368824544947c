#pragma once
// Textures the UI paints with besides the toolkit's own atlas: the glyph pages, and images that
// screens register (the minimap's relief). Pixels are premultiplied RGBA8 kept on the CPU; the
// renderer uploads an entry again whenever its revision moved.
#include <cstdint>
#include <map>
#include <vector>

#include "app/ui/painter.h"

namespace kor::ui {

// The toolkit's own font atlas (its standard widgets and the white pixel of solid shapes).
inline constexpr TextureId kAtlasTexture = 1;

struct TextureImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // premultiplied
  std::uint64_t revision = 1;
};

class TextureRegistry {
 public:
  TextureId add(std::uint32_t width, std::uint32_t height);
  TextureImage* find(TextureId id);
  void touch(TextureId id);  // after changing its pixels
  void remove(TextureId id);
  const std::map<TextureId, TextureImage>& all() const { return images_; }

 private:
  std::map<TextureId, TextureImage> images_;
  TextureId next_ = kAtlasTexture + 1;
};

}  // namespace kor::ui
