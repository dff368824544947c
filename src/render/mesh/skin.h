#pragma once
// The textured mech: the built-in model's parts ("KORMECH1") as mesh vertices, and the texture
// atlas of its three maps, made once when a textured mech is first drawn.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/mesh/mesh_vertex.h"
#include "render/mesh/skin_format.h"

namespace kor::render::skin {

struct PartView {
  std::uint32_t vertex_count = 0, index_count = 0;
  std::array<float, 3> min{}, max{};
  std::span<const std::uint8_t> vertices;  // 14 bytes each
  std::span<const std::uint8_t> indices;   // u16 each
};
using Model = std::array<PartView, kParts>;

// Checks the whole blob: magic, part count, every part inside it, indices in range, and no
// bytes after the last part.
Result<Model> parse(std::span<const std::uint8_t> blob);

std::array<float, 3> vertex_position(const PartView& part, std::uint32_t vertex);
// One vertex record per index, three a triangle.
Triangles expand_part(const PartView& part);
// Part k of the built-in model; empty for k >= 8.
Triangles mech_part(std::uint32_t k);

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};
Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes);

// The albedo's alpha from a code texel (R roughness, G paint, B metal).
constexpr std::uint8_t code_alpha(std::uint8_t g, std::uint8_t b) { return g >= 128 ? g : static_cast<std::uint8_t>(b / 2); }
// The code map as (alpha, 0, 0) triples.
std::vector<std::uint8_t> paint_code(std::span<const std::uint8_t> code);
// R, G, B of `rgb` and channel 0 of `second` (three bytes a texel).
std::vector<std::uint8_t> zip_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                                   std::span<const std::uint8_t> second);
struct Level {
  std::uint32_t width, height;
  std::vector<std::uint8_t> rgba;
};
// The mip chain down to 1 x 1, each level the rounded mean of the 2 x 2 block below it.
std::vector<Level> pack_maps(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                             std::span<const std::uint8_t> second);

struct SkinAtlas {
  gpu::Texture albedo, normal;
  gpu::TextureView albedo_view, normal_view;
  gpu::Sampler sampler;
  gpu::BindGroup group;

  // Decodes the three maps and uploads the two atlases; nothing is created on a failure.
  static Result<SkinAtlas> load(const gpu::Gpu& gpu, gpu::abi::BindGroupLayout layout,
                                std::span<const std::uint8_t> colour, std::span<const std::uint8_t> normal,
                                std::span<const std::uint8_t> code);
  // The built-in maps.
  static Result<SkinAtlas> load(const gpu::Gpu& gpu, gpu::abi::BindGroupLayout layout);
};

}  // namespace kor::render::skin
