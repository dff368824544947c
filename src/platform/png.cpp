#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace kor::platform {

Result<void> write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
    return fail("png: {}: {}x{} does not match {} bytes", path, width, height, rgba.size());
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return fail("png: cannot open {}", path);

  // Writes go out 8 kB at a time.
  std::setvbuf(file.get(), nullptr, _IOFBF, 8192);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Fast filtering and compression: a capture run writes many frames, and the pixels are the same.
  image.flags = PNG_IMAGE_FLAG_FAST;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_stdio(&image, file.get(), 0, rgba.data(), 0, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return fail("png: {}: {}", path, why);
  }
  if (std::fflush(file.get()) != 0) return fail("png: cannot write {}", path);
  return {};
}

}  // namespace kor::platform
