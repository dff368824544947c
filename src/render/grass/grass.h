#pragma once
// The grass tufts: placed, culled and wind-baked on the GPU into a storage buffer that one indexed
// indirect draw reads; the CPU never learns how many were kept.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/shaders.h"

namespace kor::render {

struct Look;

inline constexpr std::uint32_t kTuftBytes = 48;
inline constexpr std::uint32_t kGrassArgsBytes = 20;
inline constexpr std::uint32_t kTuftIndexCount = 63;  // three blades of seven triangles
inline constexpr std::uint32_t kGrassDefaultCount = 160'000;
inline constexpr std::uint32_t kGrassWorkgroup = 64;

struct GrassLayouts {
  gpu::BindGroupLayout cull, draw;
};

struct GrassPipelines {
  std::optional<gpu::ComputePipeline> cull;
  std::optional<gpu::RenderPipeline> draw;
  std::optional<gpu::RenderPipeline> shells;
};

class Grass {
 public:
  static GrassLayouts layouts(const gpu::Gpu& gpu);
  // The layer for `count` tufts; without `indirect` its arguments cannot feed a draw.
  static Grass create(const gpu::Gpu& gpu, gpu::abi::BindGroupLayout cull, gpu::abi::BindGroupLayout draw,
                      std::uint32_t count, bool indirect);
  // The cull and draw pipelines when `tufts` is set, the shells' when `shells` is; none of the others.
  static Result<GrassPipelines> pipelines(const gpu::Gpu& gpu, const ShaderLibrary& library,
                                          gpu::abi::BindGroupLayout scene, gpu::abi::BindGroupLayout shadow,
                                          gpu::abi::BindGroupLayout cull, gpu::abi::BindGroupLayout draw,
                                          std::uint32_t samples, bool lite, bool tufts, bool shells);

  // One tuft's index count and no instances, before the cull counts them.
  void reset_args(const gpu::Gpu& gpu) const;
  // Pass "grass cull": group 0 the scene group, one invocation per tuft slot.
  void cull(gpu::abi::CommandEncoder encoder, gpu::abi::ComputePipeline pipeline, gpu::abi::BindGroup scene) const;
  // The kept tufts' one indexed indirect draw; the scene and shadow groups are bound already.
  void draw(gpu::abi::RenderPassEncoder pass, gpu::abi::RenderPipeline pipeline) const;

  std::uint32_t count() const { return count_; }
  bool indirect() const { return indirect_; }
  gpu::abi::Buffer args_buffer() const { return args_.get(); }
  gpu::abi::Buffer tufts_buffer() const { return tufts_.get(); }

 private:
  Grass() = default;
  gpu::Buffer tufts_, args_, params_, index_;
  gpu::BindGroup cull_group_, draw_group_;
  std::uint32_t count_ = 0;
  bool indirect_ = false;
};

namespace grass {

// The capacity a look asks for: 10,000 when lite, else clamp(grass_k, 10, 600) thousand.
std::uint32_t wanted_count(const Look& look);
// Three blades of nine vertices, each seven triangles up its two edges to the tip.
std::array<std::uint32_t, kTuftIndexCount> tuft_indices();
// The shells' layers: clamp(meadow_steps, 2, 48) instances.
std::uint32_t shell_layers(const Look& look);

}  // namespace grass
}  // namespace kor::render
