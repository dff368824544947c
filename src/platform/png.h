#pragma once
// PNG files of 8-bit RGBA images.
#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace kor::platform {

// `rgba` holds rows top to bottom, 4 bytes a pixel, width x height pixels.
Result<void> write_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba);

}  // namespace kor::platform
