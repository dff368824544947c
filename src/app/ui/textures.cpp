/*
 * Keeps UI images in a map under rising ids that are not reused after removal.
 */
#include "app/ui/textures.h"

namespace kor::ui {

TextureId TextureRegistry::add(std::uint32_t width, std::uint32_t height) {
  const TextureId id = next_++;
  TextureImage& image = images_[id];
  image.width = width;
  image.height = height;
  // Widened before multiplying so large sizes don't overflow 32 bits; the image starts fully
  // transparent.
  image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return id;
}

TextureImage* TextureRegistry::find(TextureId id) {
  const auto it = images_.find(id);
  return it == images_.end() ? nullptr : &it->second;
}

void TextureRegistry::touch(TextureId id) {
  if (TextureImage* image = find(id)) ++image->revision;
}

void TextureRegistry::remove(TextureId id) { images_.erase(id); }

}  // namespace kor::ui
