#include "gpu/surface_format.h"

#include <cstdint>

namespace kor::gpu {
namespace {

// The sRGB formats by their interface value: the two 8-bit ones the game names, and the
// block-compressed ones (BC1, BC2, BC3, BC7, the three ETC2 and every ASTC size) in the
// interface's numbering, where each sRGB format follows its linear twin.
bool is_srgb(abi::TextureFormat f) {
  const auto v = static_cast<std::uint32_t>(f);
  if (f == abi::TextureFormat::RGBA8UnormSrgb || f == abi::TextureFormat::BGRA8UnormSrgb) return true;
  switch (v) {
    case 0x2D: case 0x2F: case 0x31: case 0x39:  // BC1, BC2, BC3, BC7
    case 0x3B: case 0x3D: case 0x3F:             // ETC2 RGB8, RGB8A1, RGBA8
      return true;
    default:
      return v >= 0x45 && v <= 0x5F && (v & 1) == 1;  // ASTC 4x4 .. 12x12
  }
}

}  // namespace

std::optional<abi::TextureFormat> pick_surface_format(std::span<const abi::TextureFormat> formats) {
  for (abi::TextureFormat f : formats)
    if (!is_srgb(f)) return f;
  return std::nullopt;
}

}  // namespace kor::gpu
