/*
 * Turns shader texts and bind group layouts into the renderer's render pipelines, either as one
 * whole set for a sample count and lite setting or singly for ground, skin and grass. Each builder
 * assembles its text, compiles it, fills a Desc and passes it to make(). create_pipelines does
 * this for the set and stops at the first text or module that fails, while build_set_scoped wraps
 * it in error scopes to catch what the device reports on its own. The vertex layouts, depth states
 * and blends at the top are shared, and they must agree with the shaders and with the attachments
 * of the passes that use the pipelines.
 */
#include "render/pipelines.h"

#include <fmt/format.h>

#include "base/log.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
using gpu::RenderPipelineDesc;
// A pipeline's target format must equal that of the attachment it draws into, so every pass using
// an hdr() target needs an attachment of this format.
constexpr abi::TextureFormat kHdr = abi::TextureFormat::RGBA16Float;

abi::VertexAttribute attr(abi::VertexFormat f, std::uint64_t offset, std::uint32_t location) {
  abi::VertexAttribute a{};
  a.format = f;
  a.offset = offset;
  a.shader_location = location;
  return a;
}

std::vector<gpu::VertexBufferDesc> mesh_buffers() {
  using F = abi::VertexFormat;
  // The attributes fill the 64 bytes without a gap, the last float sitting at 60. Offsets must
  // follow the vertex struct in memory, and locations must follow the shader's inputs.
  gpu::VertexBufferDesc vertex{64, abi::VertexStepMode::Vertex,
                               {attr(F::Float32x3, 0, 0), attr(F::Float32x3, 12, 1), attr(F::Float32x3, 24, 2),
                                attr(F::Float32, 36, 3), attr(F::Float32x2, 40, 11), attr(F::Float32x3, 48, 12),
                                attr(F::Float32, 60, 13)}};
  gpu::VertexBufferDesc instance{128, abi::VertexStepMode::Instance, {}};
  // Seven vectors at offsets 0 to 96 take locations 4 to 10. Locations 11 to 13 already belong to
  // the vertex buffer, so the eighth vector, at 112, takes 14; two attributes may not share a
  // location.
  for (std::uint32_t k = 0; k < 7; ++k) instance.attributes.push_back(attr(F::Float32x4, 16 * k, 4 + k));
  instance.attributes.push_back(attr(F::Float32x4, 112, 14));
  return {vertex, instance};
}

std::vector<gpu::VertexBufferDesc> particle_buffers() {
  // There is no per-vertex buffer: the 64 bytes advance once per particle and every vertex of it
  // sees the same four vectors.
  gpu::VertexBufferDesc b{64, abi::VertexStepMode::Instance, {}};
  for (std::uint32_t k = 0; k < 4; ++k) b.attributes.push_back(attr(abi::VertexFormat::Float32x4, 16 * k, k));
  return {b};
}

abi::DepthStencilState depth(bool write, abi::CompareFunction compare, bool bias = false) {
  abi::DepthStencilState d{};
  d.format = abi::TextureFormat::Depth32Float;
  d.depth_write_enabled = write ? abi::OptionalBool::True : abi::OptionalBool::False;
  d.depth_compare = compare;
  d.stencil_read_mask = 0;
  d.stencil_write_mask = 0;
  // With LessEqual a larger depth is farther away, so a positive bias pushes casters back from the
  // light and keeps lit surfaces from shadowing themselves. The slope part grows on surfaces seen
  // edge-on.
  if (bias) {
    d.depth_bias = 2;
    d.depth_bias_slope_scale = 2.0f;
  }
  return d;
}
// Reversed depth: nearer is greater, so the scene's depth has to be cleared to 0, and a fragment
// at equal depth fails.
abi::DepthStencilState scene_depth(bool write) { return depth(write, abi::CompareFunction::Greater); }
// Shadow maps run the usual way, nearer being smaller, and so clear to 1. Swapping the two states
// would reject nearly everything.
abi::DepthStencilState shadow_depth() { return depth(true, abi::CompareFunction::LessEqual, true); }

// Source and destination factors for colour, then the same pair for alpha; both are added. Zero
// and One for alpha leave the target's alpha as it was.
abi::BlendState blend(abi::BlendFactor cs, abi::BlendFactor cd, abi::BlendFactor as, abi::BlendFactor ad) {
  abi::BlendState b{};
  b.color = {abi::BlendOperation::Add, cs, cd};
  b.alpha = {abi::BlendOperation::Add, as, ad};
  return b;
}
using BF = abi::BlendFactor;
const abi::BlendState kAlpha = blend(BF::SrcAlpha, BF::OneMinusSrcAlpha, BF::Zero, BF::One);
// For colour already multiplied by its alpha; kAlpha does that multiplication itself.
const abi::BlendState kPremultiplied = blend(BF::One, BF::OneMinusSrcAlpha, BF::Zero, BF::One);
// The target's alpha is multiplied by what each layer lets through. Starting from 1, two layers of
// alpha 0.5 leave 0.25.
const abi::BlendState kThinning = blend(BF::One, BF::OneMinusSrcAlpha, BF::Zero, BF::OneMinusSrcAlpha);
const abi::BlendState kAdditive = blend(BF::One, BF::One, BF::One, BF::One);
const abi::BlendState kPuffsComposite = blend(BF::One, BF::SrcAlpha, BF::Zero, BF::One);
const abi::BlendState kWater = blend(BF::SrcAlpha, BF::OneMinusSrcAlpha, BF::Zero, BF::OneMinusSrcAlpha);
const abi::BlendState kBloomUp = blend(BF::One, BF::One, BF::One, BF::OneMinusSrcAlpha);

// Filled by position throughout, so a new or moved field changes every initializer below. The
// layout and module are plain handles whose owners must live until make() returns.
struct Desc {
  std::string label;
  abi::PipelineLayout layout;
  abi::ShaderModule module;
  std::string vs;
  std::string fs;  // empty: depth only
  std::vector<gpu::VertexBufferDesc> buffers;
  std::optional<abi::DepthStencilState> depth;
  std::uint32_t samples = 1;
  std::vector<gpu::ColorTargetDesc> targets;
  bool a2c = false;
};

gpu::RenderPipeline make(const gpu::Gpu& gpu, Desc d) {
  RenderPipelineDesc r;
  r.label = std::move(d.label);
  r.layout = d.layout;
  r.module = d.module;
  r.vertex_entry = std::move(d.vs);
  r.fragment_entry = std::move(d.fs);
  r.buffers = std::move(d.buffers);
  r.depth_stencil = d.depth;
  r.samples = d.samples;
  r.alpha_to_coverage = d.a2c;
  r.targets = std::move(d.targets);
  return gpu.render_pipeline(r);
}

// A mask of 0 still declares the target, which a pass with a colour attachment requires, but
// writes nothing to it.
gpu::ColorTargetDesc hdr(std::optional<abi::BlendState> b = std::nullopt, abi::Flags mask = abi::color_write::kAll) {
  return {kHdr, b, mask};
}

// Takes the text as a result so that an assembly failure passes straight through and the device is
// never asked to compile it.
Result<gpu::ShaderModule> compile(const gpu::Gpu& gpu, std::string_view name, Result<std::string> text) {
  if (!text) return std::unexpected(text.error());
  return gpu.shader(name, *text);
}

// Position in the list is the group number in the shader: the first layout is group 0.
gpu::PipelineLayout layout_of(const gpu::Gpu& gpu, std::initializer_list<abi::BindGroupLayout> groups) {
  return gpu.pipeline_layout("", std::span(groups.begin(), groups.size()));
}

}  // namespace

Result<gpu::RenderPipeline> ground_pipeline(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                            std::uint32_t samples, bool lite, GroundKey key) {
  // The map and the flag shape the shader text, while the variant only picks the entry point
  // below. A failed text comes back as the error, with no pipeline made.
  auto module = compile(gpu, "terrain.wgsl", shaders::module(library, "terrain.wgsl", lite, key.map, key.flag != 0));
  if (!module) return std::unexpected(module.error());
  // Lite comes first, so every variant then uses fs_plain. Otherwise 0 gives fs, 2 gives fs_field
  // and the rest, 1 included, fs_flat.
  const char* fs = lite ? "fs_plain" : key.variant == 0 ? "fs" : key.variant == 2 ? "fs_field" : "fs_flat";
  gpu::PipelineLayout layout = layout_of(gpu, {layouts.scene.get(), layouts.shadow.get()});
  return make(gpu, {"terrain", layout.get(), module->get(), "vs", fs, {}, scene_depth(true), samples, {hdr()}});
}

Result<gpu::RenderPipeline> skin_pipeline(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                          std::uint32_t samples, bool lite) {
  auto module = compile(gpu, "skin.wgsl", shaders::module(library, "skin.wgsl", lite, -1, false));
  if (!module) return std::unexpected(module.error());
  // The skin group comes third and is group 2 in the shader; the first two match the ground and
  // mesh layouts.
  gpu::PipelineLayout layout = layout_of(gpu, {layouts.scene.get(), layouts.shadow.get(), layouts.skin.get()});
  return make(gpu, {"skin", layout.get(), module->get(), "vs_skin", "fs_skin", mesh_buffers(), scene_depth(true),
                    samples, {hdr()}});
}

Result<GrassPipelines> grass_pipelines(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                       std::uint32_t samples, bool lite, bool tufts, bool shells) {
  return Grass::pipelines(gpu, library, layouts.scene.get(), layouts.shadow.get(), layouts.grass_cull.get(),
                          layouts.grass_draw.get(), samples, lite, tufts, shells);
}

Result<PipelineSet> create_pipelines(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                     const SetRequest& req, StageTimes& times) {
  const std::uint32_t s = req.samples;
  const bool lite = req.lite;
  // This module serves only the terrain's shadow pipeline further down; ground_pipeline compiles
  // its own for each key.
  auto terrain = compile(gpu, "terrain.wgsl", shaders::module(library, "terrain.wgsl", lite, -1, false));
  if (!terrain) return std::unexpected(terrain.error());
  times.mark("terrain.wgsl");
  auto mesh = compile(gpu, "mesh.wgsl", shaders::module(library, "mesh.wgsl", lite, -1, false));
  if (!mesh) return std::unexpected(mesh.error());
  times.mark("mesh.wgsl");
  auto particles_text = shaders::module(library, "particles.wgsl", lite, -1, false);
  // A multisampled depth texture has a different type in WGSL than a plain one, so the text has to
  // be fitted to the sample count before it is compiled. A set is therefore good for one count
  // only.
  if (particles_text) particles_text = shaders::scene_depth_for(std::move(*particles_text), s);
  auto particles = compile(gpu, "particles.wgsl", std::move(particles_text));
  if (!particles) return std::unexpected(particles.error());
  auto water = compile(gpu, "water.wgsl", shaders::module(library, "water.wgsl", lite, -1, false));
  if (!water) return std::unexpected(water.error());
  auto post = compile(gpu, "post.wgsl", shaders::module(library, "post.wgsl", lite, -1, false));
  if (!post) return std::unexpected(post.error());
  auto bloom = compile(gpu, "bloom.wgsl", shaders::module(library, "bloom.wgsl", lite, -1, false));
  if (!bloom) return std::unexpected(bloom.error());
  times.mark("other modules");

  gpu::PipelineLayout scene = layout_of(gpu, {layouts.scene.get(), layouts.shadow.get()});
  // Casters bind the scene group alone, so a pass that fills a shadow map needs no shadow group.
  gpu::PipelineLayout caster = layout_of(gpu, {layouts.scene.get()});
  gpu::PipelineLayout post_layout = layout_of(gpu, {layouts.post.get()});
  gpu::PipelineLayout bloom_layout = layout_of(gpu, {layouts.bloom.get()});
  gpu::PipelineLayout particle = layout_of(gpu, {layouts.scene.get(), layouts.shadow.get(), layouts.puff.get()});

  PipelineSet set;
  set.samples = s;
  set.lite = lite;
  const abi::ShaderModule m = mesh->get();
  // `samples` is separate from the set's count because the shadow passes draw with 1 whatever the
  // scene uses. `is_caster` chooses the layout.
  auto mesh_pipe = [&](const char* label, const char* vs, const char* fs, std::optional<abi::DepthStencilState> d,
                       std::uint32_t samples, std::vector<gpu::ColorTargetDesc> targets, bool is_caster) {
    gpu::RenderPipeline p = make(gpu, {label, is_caster ? caster.get() : scene.get(), m, vs, fs, mesh_buffers(), d,
                                       samples, std::move(targets)});
    times.mark(label);
    return p;
  };
  set.mesh = mesh_pipe("mesh", "vs", "fs", scene_depth(true), s, {hdr()}, false);
  set.mesh_torn = mesh_pipe("mesh torn", "vs", "fs_torn", scene_depth(true), s, {hdr()}, false);
  // Glass is tested against depth but does not write it, so what is drawn later behind a pane is
  // not cut away.
  set.mesh_glass = mesh_pipe("mesh glass", "vs", "fs", scene_depth(false), s, {hdr(kAlpha)}, false);
  set.veg = mesh_pipe("vegetation", "vs", "fs_veg", scene_depth(true), s, {hdr()}, false);
  set.mesh_shadow = mesh_pipe("mesh shadow", "vs_shadow", "", shadow_depth(), 1, {}, true);
  // There is a fragment entry but no colour target: such a stage can only discard or alter depth,
  // which is how casters get holes.
  set.foliage_shadow = mesh_pipe("foliage shadow", "vs_shadow_leaf", "fs_shadow_leaf", shadow_depth(), 1, {}, true);
  set.torn_shadow = mesh_pipe("torn shadow", "vs_shadow_torn", "fs_shadow_torn", shadow_depth(), 1, {}, true);
  {
    // Alpha to coverage is valid only with several samples, so a single-sampled set takes the
    // other entry point and leaves the switch off.
    Desc d{"foliage", scene.get(), m, "vs", s >= 2 ? "fs_leaf_a2c" : "fs_leaf_cut", mesh_buffers(), scene_depth(true),
           s, {hdr()}};
    d.a2c = s >= 2;
    set.foliage = make(gpu, std::move(d));
    times.mark("foliage");
  }

  const abi::ShaderModule p = particles->get();
  set.billow = make(gpu, {"fs_billow", particle.get(), p, "vs_billow", "fs_billow", particle_buffers(), scene_depth(false),
                          s, {hdr(kPremultiplied)}});
  // Draws the meshes again into a single-sampled depth buffer with no colour, whatever the scene's
  // count.
  set.smoke_depth = make(gpu, {"smoke depth", scene.get(), m, "vs", "fs_depth", mesh_buffers(), scene_depth(true), 1, {}});
  set.glow = make(gpu, {"fs_glow", particle.get(), p, "vs_glow", "fs_glow", particle_buffers(), scene_depth(false), s,
                        {hdr(kAdditive)}});
  // The same shader as billow, but for a single-sampled target and with kThinning, so the target's
  // alpha gathers how much of the background still shows.
  set.billow_puffs = make(gpu, {"fs_billow", particle.get(), p, "vs_billow", "fs_billow", particle_buffers(),
                                scene_depth(false), 1, {hdr(kThinning)}});
  // Must agree with the text fitted to `s` above: the layout's texture is multisampled exactly
  // when the shader's is.
  const abi::BindGroupLayout puff_depth = s >= 2 ? layouts.puff_depth_ms.get() : layouts.puff_depth.get();
  gpu::PipelineLayout glow_top = layout_of(gpu, {layouts.scene.get(), layouts.shadow.get(), puff_depth});
  // No depth state, so the hardware tests nothing here; the depth is bound as the third group
  // instead.
  set.glow_top = make(gpu, {"fs_glow_top", glow_top.get(), p, "vs_glow", "fs_glow_top", particle_buffers(),
                            std::nullopt, 1, {hdr(kAdditive)}});

  auto puffs_text = shaders::preprocess(library, "puffs.wgsl");
  if (puffs_text) puffs_text = shaders::scene_depth_for(std::move(*puffs_text), s);
  auto puffs = compile(gpu, "puffs.wgsl", std::move(puffs_text));
  if (!puffs) return std::unexpected(puffs.error());
  gpu::PipelineLayout puff_depth_layout = layout_of(gpu, {puff_depth});
  // Always passes, so every pixel covered gets the depth the shader writes, whatever was there.
  // The colour target is declared but masked off.
  set.puffs_depth = make(gpu, {"puff depth", puff_depth_layout.get(), puffs->get(), "vs", "fs_depth", {},
                               depth(true, abi::CompareFunction::Always), 1, {hdr(std::nullopt, 0)}});
  gpu::PipelineLayout puffs_over = layout_of(gpu, {layouts.bloom.get()});
  set.puffs_over = make(gpu, {"puffs laid over", puffs_over.get(), puffs->get(), "vs", "fs_comp", {}, std::nullopt, 1,
                              {hdr(kPuffsComposite)}});
  times.mark("particles");

  if (!req.lazy) {
    auto plain = ground_pipeline(gpu, layouts, library, s, lite, {-1, 0, 0});
    if (!plain) return std::unexpected(plain.error());
    auto first = std::make_shared<gpu::RenderPipeline>(std::move(*plain));
    times.mark("terrain");
    // Under lite both variants use fs_plain on the same text, so the two keys can share one
    // pipeline. Both are listed because lookups compare the whole key.
    std::shared_ptr<gpu::RenderPipeline> flat = first;
    if (!lite) {
      auto built = ground_pipeline(gpu, layouts, library, s, lite, {-1, 1, 0});
      if (!built) return std::unexpected(built.error());
      flat = std::make_shared<gpu::RenderPipeline>(std::move(*built));
    }
    times.mark("terrain flat");
    set.ground_list = {{{-1, 0, 0}, first}, {{-1, 1, 0}, flat}};
    // Skipped for lite, where the renderer always clears the light flag and so never asks for this
    // key.
    if (req.light_ground && !lite) {
      auto light = ground_pipeline(gpu, layouts, library, s, lite, {-1, 1, 1});
      if (!light) return std::unexpected(light.error());
      set.ground_list.push_back({{-1, 1, 1}, std::make_shared<gpu::RenderPipeline>(std::move(*light))});
      times.mark("terrain light");
    }
    // The lite look draws no grass: a lite set leaves its pipelines to a first need.
    if (!lite) {
      auto grass = grass_pipelines(gpu, layouts, library, s, lite, true, true);
      if (!grass) return std::unexpected(grass.error());
      set.grass_set = std::move(*grass);
      times.mark("grass tufts+shells");
    }
  }

  // Depth only, with no vertex buffers: the terrain's shader is given no attributes here or in
  // ground_pipeline.
  set.terrain_shadow =
      make(gpu, {"terrain shadow", caster.get(), terrain->get(), "vs_shadow", "", {}, shadow_depth(), 1, {}});
  times.mark("terrain shadow");
  // Depth is tested but not written, and kWater scales the target's alpha down by the water's own.
  set.water = make(gpu, {"water", scene.get(), water->get(), "vs", "fs", {}, scene_depth(false), s, {hdr(kWater)}});
  times.mark("water");

  // Full-screen passes: no vertex buffer, no depth, one sample. The entry name doubles as the
  // label.
  auto full = [&](const char* entry, abi::ShaderModule module, abi::PipelineLayout layout, abi::TextureFormat format,
                  std::optional<abi::BlendState> b) {
    return make(gpu, {entry, layout, module, "vs", entry, {}, std::nullopt, 1, {{format, b, abi::color_write::kAll}}});
  };
  set.bloom_prefilter = full("fs_prefilter", bloom->get(), bloom_layout.get(), kHdr, std::nullopt);
  set.bloom_down = full("fs_down", bloom->get(), bloom_layout.get(), kHdr, std::nullopt);
  // The only bloom step that blends: its colour is added to what the target already holds, so that
  // target must be loaded, not cleared.
  set.bloom_up = full("fs_up", bloom->get(), bloom_layout.get(), kHdr, kBloomUp);
  // The two post pipelines write in the requested format, not kHdr, so a change of that format
  // calls for a new set.
  set.post_full = full("fs", post->get(), post_layout.get(), req.format, std::nullopt);
  set.post_plain = full("fs_plain", post->get(), post_layout.get(), req.format, std::nullopt);
  times.mark("bloom+post");
  return set;
}

std::string key_text(const PipelineKey& key) {
  switch (key.kind) {
    case PipelineKey::Kind::Ground:
      return fmt::format("Ground({}, {}, {})", key.ground.map, key.ground.variant, key.ground.flag);
    case PipelineKey::Kind::Grass: return "Grass";
    case PipelineKey::Kind::Skin: return "Skin";
    case PipelineKey::Kind::All: return "All";
    case PipelineKey::Kind::Smoke: return "Smoke";
  }
  // Reached only by a value outside the enumerators; a ground key such as {-1, 1, 0} gives
  // "Ground(-1, 1, 0)".
  return "All";
}

Result<PipelineSet> build_set_scoped(const gpu::Gpu& gpu, const Layouts& layouts, const ShaderLibrary& library,
                                     const SetRequest& request) {
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  gpu.push_error_scope(abi::ErrorFilter::Internal);
  gpu.push_error_scope(abi::ErrorFilter::OutOfMemory);
  StageTimes times;
  auto built = create_pipelines(gpu, layouts, library, request, times);
  // Logged before the scopes are read, so a build that fails still shows the stages it reached.
  log::info(kTarget, "pipelines for msaa {}, lite {}: {}", request.samples, request.lite, times.summary());
  // Out of memory first, then internal, then validation: the first caught is the one reported.
  std::optional<Error> caught;
  // All three pops are needed even after an error, or the scopes left behind would swallow later
  // errors.
  for (int i = 0; i < 3; ++i)
    if (auto ok = gpu.pop_error_scope(); !ok && !caught) caught = ok.error();
  // A device error wins over the set, since pipelines can come back as handles and still be
  // invalid.
  if (caught) return std::unexpected(*caught);
  return built;
}

}  // namespace kor::render
