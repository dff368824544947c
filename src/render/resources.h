#pragma once
// The bind group layouts every pipeline shares and the renderer-wide GPU objects made once:
// uniform buffers, world textures, samplers, the group-0 bind groups, shadow maps and the
// terrain index grids.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gpu/gpu.h"
#include "render/caps.h"

namespace kor::render {

struct Layouts {
  gpu::BindGroupLayout scene, shadow, post, bloom, skin, puff, puff_depth, puff_depth_ms;
  gpu::BindGroupLayout grass_cull, grass_draw;

  // The same layouts under a second set of owners, for a worker that outlives the caller's.
  Layouts clone() const;
};
Layouts make_layouts(const gpu::Gpu& gpu, const Caps& caps);

// A buffer of the bytes rounded up to a multiple of 4, with the usage plus COPY_DST.
gpu::Buffer buffer_with_data(const gpu::Gpu& gpu, std::string_view label, std::span<const std::byte> bytes,
                             gpu::abi::Flags usage);

struct ShadowMaps {
  gpu::Texture map, far_map;
  gpu::TextureView map_view, far_view;
  gpu::BindGroup group;
  gpu::BindGroup regroup;  // the same bindings in a second object (the frame's fresh_groups)
  std::uint32_t size = 0;

  // Both maps, the far one 4 x 4 when `shrink`, their views and the "shadow" group.
  static ShadowMaps create(const gpu::Gpu& gpu, gpu::abi::BindGroupLayout layout, gpu::abi::Sampler sampler,
                           std::uint32_t size, bool shrink);
};

inline constexpr std::uint64_t kEventsBytes = 832;
// All zero but the ten ripples' start times, -100 s.
std::array<std::byte, kEventsBytes> initial_events();

// Six indices a cell of the 416 x 416 grid, rows outer, and of the 208 x 208 coarse grid.
std::vector<std::uint32_t> terrain_grid();
std::vector<std::uint32_t> terrain_grid_coarse();

inline constexpr std::uint32_t kLatticeSide = 4096;
// The value noise's hash lattice as bytes, folded so a repeating sampler sees it unchanged within
// 2048 cells of the origin.
std::vector<std::uint8_t> bake_lattice();

inline constexpr std::uint32_t kLookupsWidth = 96, kLookupsHeight = 116;
// Rows 0..95 of "lookups": the lake ice cells' three hashes, as rgba32float texels.
std::vector<float> ice_rows();

}  // namespace kor::render
