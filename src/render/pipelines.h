#pragma once
// The render pipelines whose build depends on the scene's sample count and the lite variant.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/grass/grass.h"
#include "render/resources.h"
#include "render/shaders.h"
#include "render/stage_times.h"

namespace kor::render {

// The renderer's log target.
inline constexpr std::string_view kTarget = "kor_render";

// Map (-1 any), variant (0 "fs", 1 "fs_flat", 2 "fs_field") and the light-ground or sand byte.
struct GroundKey {
  std::int8_t map = -1;
  std::uint8_t variant = 0;
  std::uint8_t flag = 0;
  bool operator==(const GroundKey&) const = default;
};

// What a pipeline check belongs to: one ground pipeline, the grass pipelines, the textured
// mech's, a whole set or the smoke layer.
struct PipelineKey {
  enum class Kind : std::uint8_t { Ground, Grass, Skin, All, Smoke };
  Kind kind = Kind::All;
  GroundKey ground{};  // Ground only
  bool operator==(const PipelineKey&) const = default;
};
// "Ground(map, variant, flag)", else the kind's name.
std::string key_text(const PipelineKey& key);

struct GroundEntry {
  GroundKey key;
  std::shared_ptr<gpu::RenderPipeline> pipeline;  // the lite set's two entries share one
};

struct PipelineSet {
  std::uint32_t samples = 1;
  bool lite = false;
  std::vector<GroundEntry> ground_list;
  gpu::RenderPipeline terrain_shadow, water, mesh, mesh_glass, veg, mesh_shadow, foliage, foliage_shadow,
      mesh_torn, torn_shadow, billow, smoke_depth, glow, billow_puffs, glow_top, puffs_depth, puffs_over,
      bloom_prefilter, bloom_down, bloom_up, post_full, post_plain;
  std::optional<gpu::RenderPipeline> skin_pipeline;  // built on first use of the textured mech
  GrassPipelines grass_set;  // empty in a lazily built set until the tufts or shells are wanted
};

struct SetRequest {
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::RGBA8Unorm;
  std::uint32_t samples = 1;
  bool lite = false;
  bool lazy = false;          // ground pipelines left to first use
  bool light_ground = false;  // also the cheaper ground pipeline
};

Result<PipelineSet> create_pipelines(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                     const SetRequest& request, StageTimes& times);
Result<gpu::RenderPipeline> ground_pipeline(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                            std::uint32_t samples, bool lite, GroundKey key);
// The textured mech's pipeline: the "mesh" pipeline's states over skin.wgsl, the "skin" group at 2.
Result<gpu::RenderPipeline> skin_pipeline(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                          std::uint32_t samples, bool lite);
// The grass pipelines from the set's layouts.
Result<GrassPipelines> grass_pipelines(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                       std::uint32_t samples, bool lite, bool tufts, bool shells);
// create_pipelines inside device error scopes: the first device error fails the build.
Result<PipelineSet> build_set_scoped(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                     const SetRequest& request);

}  // namespace kor::render
