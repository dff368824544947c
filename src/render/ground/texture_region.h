/*
 * Describes a rectangle of caller memory to the GPU queue as one write, with data holding at least
 * w * h * texel_bytes bytes.
 */
#pragma once
// One rectangle of tightly packed texels written into a texture's first level.
#include <cstddef>
#include <cstdint>

#include "gpu/gpu.h"

namespace kor::render::ground {

inline void write_region(const gpu::Gpu& gpu, gpu::abi::Texture texture, std::uint32_t x, std::uint32_t y,
                         std::uint32_t w, std::uint32_t h, std::uint32_t texel_bytes, const void* data) {
  gpu::abi::TexelCopyTextureInfo dst{};
  dst.texture = texture;
  dst.origin = {x, y, 0};
  gpu::abi::TexelCopyBufferLayout layout{};
  // No padding between rows: 96 texels of 16 bytes give 1536.
  layout.bytes_per_row = w * texel_bytes;
  layout.rows_per_image = h;
  const gpu::abi::Extent3D extent{w, h, 1};
  gpu::api().queue_write_texture(gpu.queue(), &dst, data, std::size_t{w} * h * texel_bytes, &layout, &extent);
}

}  // namespace kor::render::ground
