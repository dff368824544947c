// The frame: the look as drawn, the pipeline set and targets it needs, the per-frame uniforms and
// the passes in their fixed order, then bloom and post into the output.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "render/pipelines.h"
#include "render/renderer.h"
#include "render/ground/cascades.h"
#include "render/ground/events.h"
#include "render/ground/sky.h"
#include "sim/mech/mech.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace tex = abi::texture_usage;

// Bits of the frame's debug word that leave passes or draws out.
constexpr std::uint32_t kNoTerrainShadow = 1, kNoVegetation = 2, kNoGround = 4, kNoBloom = 8, kNoDynamic = 16,
                        kNoParticles = 32, kNoBoxes = 64, kPlainPost = 128, kNoPost = 256;

bool is_tree(const DrawRange& r) { return r.key.tag == static_cast<std::uint8_t>(MeshTag::Tree); }
bool is_skin(const DrawRange& r) { return r.key.tag == static_cast<std::uint8_t>(MeshTag::MechModel); }
bool is_box(const DrawRange& r) {
  return r.key.tag == static_cast<std::uint8_t>(MeshTag::UnitBox) || r.key.tag == static_cast<std::uint8_t>(MeshTag::Piece);
}

gpu::Texture target(const gpu::Gpu& gpu, const char* label, std::uint32_t w, std::uint32_t h, abi::TextureFormat f,
                    abi::Flags usage, std::uint32_t samples = 1) {
  gpu::TextureDesc d;
  d.label = label;
  d.size = {w, h, 1};
  d.format = f;
  d.usage = usage;
  d.samples = samples;
  return gpu.texture(d);
}

std::uint32_t saturating_round(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(std::llround(v));
}

}  // namespace

void Renderer::draw_terrain(abi::RenderPassEncoder pass, abi::RenderPipeline pipeline,
                            const std::vector<grid::IndexRange>& ranges, bool coarse) {
  if (pipeline == nullptr || ranges.empty()) return;
  gpu::api().render_pass_set_pipeline(pass, pipeline);
  gpu::api().render_pass_set_index_buffer(pass, coarse ? grid_coarse_.get() : grid_.get(), abi::IndexFormat::Uint32, 0,
                                          ~std::uint64_t{0});
  for (const grid::IndexRange& r : ranges) {
    gpu::api().render_pass_draw_indexed(pass, r.end - r.first, 1, r.first, 0, 0);
    ++passes_.back().draws;
  }
}

template <class Keep>
std::uint32_t Renderer::draw_list(abi::RenderPassEncoder pass, const MeshInstances& list, const MeshStore& store,
                                  Keep keep) {
  std::uint32_t draws = 0;
  // With first-instance draws the list is bound once over its filled length; without, each
  // range binds its own slice.
  const bool based = caps_.base_instance;
  bool bound = false;
  for (const DrawRange& r : list.ranges()) {
    if (!keep(r)) continue;
    const Mesh& mesh = store.get(r.key);
    if (mesh.index_count == 0) continue;
    if (!based) {
      gpu::api().render_pass_set_vertex_buffer(pass, 1, list.buffer(), std::uint64_t{r.first} * sizeof(MeshInstance),
                                               std::uint64_t{r.end - r.first} * sizeof(MeshInstance));
    } else if (!bound) {
      std::uint32_t filled = 0;
      for (const DrawRange& f : list.ranges()) filled = std::max(filled, f.end);
      gpu::api().render_pass_set_vertex_buffer(pass, 1, list.buffer(), 0, std::uint64_t{filled} * sizeof(MeshInstance));
      bound = true;
    }
    gpu::api().render_pass_set_vertex_buffer(pass, 0, mesh.vertices.get(), 0, std::uint64_t{mesh.vertex_count} * 64);
    gpu::api().render_pass_set_index_buffer(pass, mesh.indices.get(), abi::IndexFormat::Uint32, 0,
                                            std::uint64_t{mesh.index_count} * 4);
    gpu::api().render_pass_draw_indexed(pass, mesh.index_count, r.end - r.first, 0, 0, based ? r.first : 0);
    ++draws;
  }
  return draws;
}

std::uint32_t Renderer::draw_list_by_flag(abi::RenderPassEncoder pass, const MeshInstances& list,
                                          const MeshStore& store, bool transparent) {
  return draw_list(pass, list, store, [transparent](const DrawRange& r) { return r.transparent == transparent && !is_tree(r); });
}

void Renderer::prepare_skin() {
  if (!skin_tried_) {
    skin_tried_ = true;
    StageTimes timer;
    auto atlas = skin::SkinAtlas::load(*gpu_, layouts_.skin.get());
    if (atlas)
      skin_atlas_ = std::move(*atlas);
    else
      log::error(kTarget, "{}", atlas.error().message);
    timer.mark("atlas");
    log::info(kTarget, "the textured mech's atlas: {:.0f} ms", timer.total());
  }
  const PipelineKey key{PipelineKey::Kind::Skin};
  if (set_.skin_pipeline || !skin_atlas_ || given_up(key)) return;
  auto built = gpu_->checked([&] { return skin_pipeline(*gpu_, layouts_, library_, set_.samples, set_.lite); });
  if (!built || !*built) {
    build_error_ = built ? built->error().message : built.error().message;
    build_failed(key, *build_error_);
    return;
  }
  set_.skin_pipeline = std::move(**built);
  cache_dirty_ = true;
}

void Renderer::prepare_grass() {
  const std::uint32_t wanted = grass::wanted_count(drawn_.look);
  if (grass_->count() != wanted)
    grass_.emplace(Grass::create(*gpu_, layouts_.grass_cull.get(), layouts_.grass_draw.get(), wanted, caps_.indirect));
  grass_->reset_args(*gpu_);
}

void Renderer::prepare_grass_pipelines(bool tufts, bool shells) {
  GrassPipelines& have = set_.grass_set;
  const bool tufts_missing = tufts && (!have.cull || !have.draw);
  const bool shells_missing = shells && !have.shells;
  // A lazily built set makes them on first need.
  const PipelineKey key{PipelineKey::Kind::Grass};
  if ((!tufts_missing && !shells_missing) || given_up(key)) return;
  auto built = gpu_->checked(
      [&] { return grass_pipelines(*gpu_, layouts_, library_, set_.samples, set_.lite, tufts, shells); });
  if (!built || !*built) {
    build_error_ = built ? built->error().message : built.error().message;
    build_failed(key, *build_error_);
    return;
  }
  // Each keeps the pipeline it has; the new ones not taken are released.
  if (!have.cull) have.cull = std::move((*built)->cull);
  if (!have.draw) have.draw = std::move((*built)->draw);
  if (!have.shells) have.shells = std::move((*built)->shells);
  cache_dirty_ = true;
}

bool Renderer::build_failed(const PipelineKey& key, const std::string& error) {
  if (std::find(failed_once_.begin(), failed_once_.end(), key) == failed_once_.end()) {
    log::warn(kTarget, "pipeline {}: {}: built again", key_text(key), error);
    failed_once_.push_back(key);
    return true;
  }
  log::error(kTarget, "pipeline {}, built again: {}", key_text(key), error);
  pipeline_error_ = fmt::format("pipeline {}: {}", key_text(key), error);
  if (!given_up(key)) given_up_.push_back(key);
  return false;
}

bool Renderer::given_up(const PipelineKey& key) const {
  return std::find(given_up_.begin(), given_up_.end(), key) != given_up_.end();
}

void Renderer::mark(std::string_view label) {
  if (stage_times) stage_times->mark(label);
}

gpu::RenderPass Renderer::begin(abi::CommandEncoder encoder, const abi::RenderPassDescriptor& desc,
                                std::string_view label, const std::optional<abi::PassTimestampWrites>& stamps) {
  passes_.push_back({std::string(label), 0});
  abi::RenderPassDescriptor d = desc;
  if (stamps) d.timestamp_writes = &*stamps;
  return gpu::begin_render_pass(encoder, d);
}

std::optional<abi::PassTimestampWrites> Renderer::stamps(std::uint32_t group, bool first, bool last) {
  std::optional<abi::PassTimestampWrites> w = profile_.pass_writes(group);
  if (w && !first) w->beginning_of_pass_write_index = UINT32_MAX;
  if (w && !last) w->end_of_pass_write_index = UINT32_MAX;
  return w;
}

void Renderer::swap_set(std::uint32_t samples, bool lite) {
  auto built = build_set_scoped(*gpu_, layouts_, library_, {format_, samples, lite, lazy_, false});
  if (!built) {
    // The old set stays; the next frame tries the swap once more, and after that never again.
    build_failed(PipelineKey{PipelineKey::Kind::All}, built.error().message);
    build_error_ = built.error().message;
    return;
  }
  set_ = std::move(*built);
  samples_ = samples;
  lite_ = lite;
  cache_dirty_ = true;
}

void Renderer::make_targets(const DrawnLook& d, bool smoke, bool puffs_wanted, float puff_scale) {
  const gpu::Gpu& gpu = *gpu_;
  const std::uint32_t w = std::max(d.width, 1u), h = std::max(d.height, 1u), n = d.samples;
  using F = abi::TextureFormat;
  FrameTargets t;
  t.width = w;
  t.height = h;
  t.samples = n;
  t.smoke = smoke;
  t.puffs_wanted = puffs_wanted;
  // Without the smoke the multisampled colour is resolved and dropped in the scene pass: where the
  // adapter says so, it never takes memory.
  const bool transient = !smoke && gpu.caps().transient_attachments;
  const abi::Flags msaa_usage = tex::kRenderAttachment | (transient ? tex::kTransientAttachment : abi::Flags{0});
  if (n > 1) {
    t.hdr_msaa = target(gpu, "hdr msaa", w, h, F::RGBA16Float, msaa_usage, n);
    t.hdr_msaa_view = gpu.view(t.hdr_msaa.get());
  }
  const abi::Flags depth_usage = smoke || puffs_wanted ? tex::kRenderAttachment | tex::kTextureBinding : msaa_usage;
  t.depth = target(gpu, "depth", w, h, F::Depth32Float, depth_usage, n);
  t.depth_transient = (depth_usage & tex::kTransientAttachment) != 0;
  t.depth_view = gpu.view(t.depth.get());
  t.hdr = target(gpu, "hdr", w, h, F::RGBA16Float, tex::kRenderAttachment | tex::kTextureBinding);
  t.hdr_view = gpu.view(t.hdr.get());
  static constexpr const char* kBloomLabels[6] = {"bloom 0", "bloom 1", "bloom 2", "bloom 3", "bloom 4", "bloom 5"};
  for (std::uint32_t k = 0; k < 6; ++k) {
    t.bloom[k] = target(gpu, kBloomLabels[k], std::max(1u, w >> (k + 1)), std::max(1u, h >> (k + 1)), F::RGBA16Float,
                        tex::kRenderAttachment | tex::kTextureBinding);
    t.bloom_views[k] = gpu.view(t.bloom[k].get());
  }
  t.smoke_depth = target(gpu, "smoke depth", w, h, F::Depth32Float, tex::kRenderAttachment | tex::kTextureBinding);
  t.smoke_depth_view = gpu.view(t.smoke_depth.get());
  if (puffs_wanted) {
    const std::uint32_t pw = std::max(1u, saturating_round(double(w) * puff_scale));
    const std::uint32_t ph = std::max(1u, saturating_round(double(h) * puff_scale));
    t.puffs = target(gpu, "puffs", pw, ph, F::RGBA16Float, tex::kRenderAttachment | tex::kTextureBinding);
    t.puffs_depth = target(gpu, "puffs depth", pw, ph, F::Depth32Float, tex::kRenderAttachment);
    t.puffs_view = gpu.view(t.puffs.get());
    t.puffs_depth_view = gpu.view(t.puffs_depth.get());
    t.puff_scale = puff_scale;
    t.puff_ratio = static_cast<float>(w) / static_cast<float>(pw);
  }

  {
    const abi::BindGroupEntry e[] = {gpu::bind::buffer(0, globals_.get()), gpu::bind::texture(1, t.hdr_view.get()),
                                     gpu::bind::sampler(2, linear_.get()), gpu::bind::texture(3, t.bloom_views[0].get())};
    t.post_group = gpu.bind_group("post", layouts_.post.get(), e);
  }
  for (std::uint32_t k = 0; k < 7; ++k) {
    const abi::TextureView source = k == 0 ? t.hdr_view.get() : t.bloom_views[k - 1].get();
    const abi::BindGroupEntry e[] = {gpu::bind::buffer(0, globals_.get()), gpu::bind::texture(1, source),
                                     gpu::bind::sampler(2, linear_.get())};
    t.bloom_groups[k] = gpu.bind_group("bloom", layouts_.bloom.get(), e);
  }
  {
    const abi::BindGroupEntry e[] = {gpu::bind::texture(0, smoke_volume_view_.get()),
                                     gpu::bind::sampler(1, wrap_3d_.get()),
                                     gpu::bind::texture(2, t.smoke_depth_view.get())};
    t.puff_group = gpu.bind_group("puff", layouts_.puff.get(), e);
  }
  if (puffs_wanted) {
    const abi::BindGroupEntry depth[] = {gpu::bind::buffer(0, globals_.get()),
                                         gpu::bind::texture(3, t.depth_view.get())};
    t.puff_depth_group =
        gpu.bind_group("puff depth", n > 1 ? layouts_.puff_depth_ms.get() : layouts_.puff_depth.get(), depth);
    const abi::BindGroupEntry over[] = {gpu::bind::buffer(0, globals_.get()), gpu::bind::texture(1, t.puffs_view.get()),
                                        gpu::bind::sampler(2, linear_.get())};
    t.puffs_over_group = gpu.bind_group("puffs laid over", layouts_.bloom.get(), over);
  }
  targets_ = std::move(t);
  ++targets_made_;
  puffs_on_ = false;
}

void Renderer::fullscreen_pass(abi::CommandEncoder encoder, abi::TextureView view, abi::RenderPipeline pipeline,
                               abi::BindGroup group, bool clear, const std::optional<abi::PassTimestampWrites>& timed) {
  abi::RenderPassColorAttachment color{};
  color.view = view;
  color.load_op = clear ? abi::LoadOp::Clear : abi::LoadOp::Load;
  color.store_op = abi::StoreOp::Store;
  color.clear_value = {0, 0, 0, 1};
  abi::RenderPassDescriptor desc{};
  desc.label = gpu::sv("fullscreen");
  desc.color_attachment_count = 1;
  desc.color_attachments = &color;
  gpu::RenderPass pass = begin(encoder, desc, "fullscreen", timed);
  gpu::api().render_pass_set_pipeline(pass.get(), pipeline);
  gpu::api().render_pass_set_bind_group(pass.get(), 0, group, 0, nullptr);
  gpu::api().render_pass_draw(pass.get(), 3, 1, 0, 0);
  passes_.back().draws = 1;
  gpu::api().render_pass_end(pass.get());
}

void Renderer::bloom_and_post(abi::CommandEncoder encoder, abi::TextureView output, std::uint32_t bits) {
  const Look& l = drawn_.look;
  FrameTargets& t = *targets_;
  if ((bits & kNoBloom) == 0 && l.bloom > 0.0f && !l.lite) {
    const std::uint64_t levels = bloom_env_.value_or(bloom_levels_);
    const std::uint32_t n = levels == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(levels, 6));
    // Timed as one group from the first pass to the last.
    const std::uint32_t passes = 2 * n - 1;
    std::uint32_t at = 0;
    const auto next = [&] {
      ++at;
      return stamps(4, at == 1, at == passes);
    };
    fullscreen_pass(encoder, t.bloom_views[0].get(), set_.bloom_prefilter.get(), t.bloom_groups[0].get(), true, next());
    for (std::uint32_t k = 1; k < n; ++k)
      fullscreen_pass(encoder, t.bloom_views[k].get(), set_.bloom_down.get(), t.bloom_groups[k].get(), true, next());
    for (std::uint32_t k = n - 1; k >= 1; --k)
      fullscreen_pass(encoder, t.bloom_views[k - 1].get(), set_.bloom_up.get(), t.bloom_groups[k + 1].get(), false,
                      next());
  }
  if ((bits & kNoPost) != 0) {
    abi::RenderPassColorAttachment color{};
    color.view = output;
    color.load_op = abi::LoadOp::Clear;
    color.store_op = abi::StoreOp::Store;
    color.clear_value = {0, 0, 0, 1};
    abi::RenderPassDescriptor desc{};
    desc.label = gpu::sv("post cleared");
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    gpu::RenderPass pass = begin(encoder, desc, "post cleared", stamps(5, true, true));
    gpu::api().render_pass_end(pass.get());
    return;
  }
  fullscreen_pass(encoder, output, (bits & kPlainPost) != 0 ? set_.post_plain.get() : set_.post_full.get(),
                  t.post_group.get(), true, stamps(5, true, true));
}

void Renderer::draw_puffs(abi::CommandEncoder encoder) {
  FrameTargets& t = *targets_;
  {
    abi::RenderPassColorAttachment color{};
    color.view = t.puffs_view.get();
    color.load_op = abi::LoadOp::Clear;
    color.store_op = abi::StoreOp::Store;
    color.clear_value = {0, 0, 0, 1};
    abi::RenderPassDepthStencilAttachment depth{};
    depth.view = t.puffs_depth_view.get();
    depth.depth_load_op = abi::LoadOp::Load;
    depth.depth_store_op = abi::StoreOp::Store;
    abi::RenderPassDescriptor desc{};
    desc.label = gpu::sv("puffs");
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    desc.depth_stencil_attachment = &depth;
    gpu::RenderPass pass = begin(encoder, desc, "puffs");
    const abi::RenderPassEncoder p = pass.get();
    gpu::api().render_pass_set_pipeline(p, set_.puffs_depth.get());
    gpu::api().render_pass_set_bind_group(p, 0, t.puff_depth_group.get(), 0, nullptr);
    gpu::api().render_pass_draw(p, 3, 1, 0, 0);
    passes_.back().draws = 1;
    gpu::api().render_pass_set_bind_group(p, 0, scene_group_.get(), 0, nullptr);
    gpu::api().render_pass_set_bind_group(p, 1, shadow_maps_.group.get(), 0, nullptr);
    gpu::api().render_pass_set_bind_group(p, 2, t.puff_group.get(), 0, nullptr);
    gpu::api().render_pass_set_pipeline(p, set_.billow_puffs.get());
    passes_.back().draws += particles::draw(p, *billows_);
    gpu::api().render_pass_end(p);
  }
  abi::RenderPassColorAttachment color{};
  color.view = t.hdr_view.get();
  color.load_op = abi::LoadOp::Load;
  color.store_op = abi::StoreOp::Store;
  abi::RenderPassDescriptor desc{};
  desc.label = gpu::sv("puffs laid over");
  desc.color_attachment_count = 1;
  desc.color_attachments = &color;
  gpu::RenderPass pass = begin(encoder, desc, "puffs laid over");
  const abi::RenderPassEncoder p = pass.get();
  gpu::api().render_pass_set_pipeline(p, set_.puffs_over.get());
  gpu::api().render_pass_set_bind_group(p, 0, t.puffs_over_group.get(), 0, nullptr);
  gpu::api().render_pass_draw(p, 3, 1, 0, 0);
  passes_.back().draws = 1;
  gpu::api().render_pass_set_bind_group(p, 0, scene_group_.get(), 0, nullptr);
  gpu::api().render_pass_set_bind_group(p, 1, shadow_maps_.group.get(), 0, nullptr);
  gpu::api().render_pass_set_bind_group(p, 2, t.puff_depth_group.get(), 0, nullptr);
  gpu::api().render_pass_set_pipeline(p, set_.glow_top.get());
  passes_.back().draws += particles::draw(p, *glows_);
  gpu::api().render_pass_end(p);
}

void Renderer::render(abi::CommandEncoder encoder, abi::TextureView output, std::uint32_t width, std::uint32_t height,
                      const Camera& camera, const Look& look, const FrameScene& scene) {
  const gpu::Gpu& gpu = *gpu_;
  passes_.clear();
  const Map map = static_cast<Map>(map_);

  drawn_ = look_as_drawn(look, map, hangar, front, device_, width, height);
  if (drawn_.samples_lowered && !samples_logged_) {
    log::info(kTarget, "msaa {}: the device draws the scene with 1 sample", look.msaa);
    samples_logged_ = true;
  }
  if (drawn_.samples != samples_ || drawn_.look.lite != lite_) {
    if (std::optional<PipelineSet> ready = take_built_ahead(drawn_.samples, drawn_.look.lite)) {
      set_ = std::move(*ready);
      samples_ = drawn_.samples;
      lite_ = drawn_.look.lite;
      cache_dirty_ = true;
    } else if (!given_up(PipelineKey{PipelineKey::Kind::All})) {
      swap_set(drawn_.samples, drawn_.look.lite);
    }
    start_light_ground();
    // A set that could not be made: the frame is drawn as the set in place draws it.
    if (drawn_.samples != samples_ || drawn_.look.lite != lite_) {
      drawn_.samples = samples_;
      drawn_.look.lite = lite_;
    }
  }
  const Look& l = drawn_.look;
  const std::uint32_t n = drawn_.samples;

  // The smoke layer is made on the first frame that wants it and only reset while unwanted.
  const bool smoke = l.gpu_smoke && !l.lite;
  const PipelineKey smoke_key{PipelineKey::Kind::Smoke};
  if (smoke && !smoke_ && !given_up(smoke_key)) {
    const gpu::TextureView fields = gpu.view(fields_.get());
    const gpu::TextureView air = gpu.view(air_.get());
    // The layer catches its shaders' errors itself; the device's others come through this scope.
    auto made = gpu.checked([&] {
      return GpuSmoke::create(gpu, library_, globals_.get(), fields.get(), air.get(), linear_.get(),
                              smoke_volume_view_.get(), wrap_3d_.get(), smoke_grid, gpu.caps().core);
    });
    if (made && *made) {
      smoke_.emplace(std::move(**made));
    } else {
      build_error_ = made ? made->error().message : made.error().message;
      log::error(kTarget, "{}", *build_error_);
      if (!made) build_failed(smoke_key, *build_error_);
    }
  }
  if (!smoke && smoke_) smoke_->reset();
  const bool puffs_wanted = !smoke && l.puff_scale < 0.99f;
  const float puff_scale = std::max(l.puff_scale, 0.25f);

  const std::uint32_t w = std::max(drawn_.width, 1u), h = std::max(drawn_.height, 1u);
  if (!targets_ || targets_->width != w || targets_->height != h || targets_->samples != n ||
      targets_->smoke != smoke || targets_->puffs_wanted != puffs_wanted ||
      (puffs_wanted && targets_->puff_scale != puff_scale))
    make_targets(drawn_, smoke, puffs_wanted, puff_scale);
  FrameTargets& t = *targets_;
  march_ready_ = false;
  if (smoke && smoke_) {
    auto ready = smoke_->new_march(gpu, library_, w, h, n, t.depth_view.get(), targets_made_);
    march_ready_ = ready.has_value();
    if (!ready) log::error(kTarget, "{}", ready.error().message);
  }
  // The ground: the map's own pipeline once its worker is done, a general one until then.
  const bool city = map == Map::City;
  const bool flat = l.grass_mode != 1 || city;
  const bool sand = (map == Map::Lake || map == Map::Desert) && !l.lite && (l.smoke_detail == 0 || Look::quality(l) < 2);
  pipeline_as_drawn(map_, flat, sand, l.grass_mode == 0, l.grass_mode == 2);
  const std::uint8_t variant = l.grass_mode == 1 && !city ? static_cast<std::uint8_t>(2 * (l.lite || drawn_.low)) : 1;
  const bool alone = ground_alone(map_, variant, sand);
  const gpu::RenderPipeline* ground = ground_to_draw(map_, variant, flat, sand, alone);
  const bool skin_drawn = set_.skin_pipeline.has_value() && skin_atlas_.has_value();

  std::uint32_t bits = l.debug_skip;
  if (hangar) bits |= kNoVegetation | kNoGround | kNoBoxes;
  if (!caps_.compare) bits |= kNoTerrainShadow;

  // Both maps follow the look's size within what the scene's size can use; new maps refit the far one.
  if (const std::uint32_t size = cascades::map_size(l.shadow_size, caps_.compare, w, h);
      size != shadow_maps_.size || l.lite != shadow_lite_) {
    shadow_maps_ = ShadowMaps::create(gpu, layouts_.shadow.get(), shadow_sampler_.get(), size, l.lite);
    shadow_lite_ = l.lite;
    far_countdown_ = 0;
  }
  // The far cascade is refitted at most every third frame.
  const bool far_refit = far_countdown_ == 0 && (l.debug_skip & 1u) == 0 && drawn_.weather < 0.7f && !l.lite &&
                         !hangar && caps_.compare;
  if (far_refit)
    far_countdown_ = 2;
  else if (far_countdown_ > 0)
    --far_countdown_;

  GlobalsSources src;
  src.map = map_;
  src.hangar = hangar;
  src.film = film;
  src.front = &front;
  src.sky = &sky;
  src.vents = &vents;
  src.plume = &plume;
  src.lights = scene.lights;
  src.wind_dir = wind_dir_;
  src.air = air_vec_;
  src.drift = drift_vec_;
  src.sand = {sand_vec_[0], sand_vec_[1], sand_vec_[2]};
  src.shadow_far = far_cascade_;
  src.clouds_level = clouds_level_;
  src.shadow_size = shadow_maps_.size;
  src.puff_ratio = puffs_on_ ? t.puff_ratio : 1.0f;
  src.floods = &floods_;
  src.tops = &tops_;
  globals_cpu_ = fill_globals(camera, drawn_, src);
  const std::array<frame::Plane, 4> planes = frame::side_planes(globals_cpu_.view_proj);
  {
    // The sky light is integrated again only when the sun or the map changes.
    const std::array<float, 7> key{globals_cpu_.sun_dir[0], globals_cpu_.sun_dir[1], globals_cpu_.sun_dir[2],
                                   globals_cpu_.sun_col[0], globals_cpu_.sun_col[1], globals_cpu_.sun_col[2],
                                   static_cast<float>(map_)};
    if (!sh_made_ || key != sh_key_) {
      sh_ = sky::ambient({key[0], key[1], key[2]}, {key[3], key[4], key[5]}, map_);
      sh_key_ = key;
      sh_made_ = true;
    }
    src.sh = sh_;
  }
  // The sun's cascades: the near one every frame, the far one when refitted.
  const std::array<float, 3> sun_dir{globals_cpu_.sun_dir[0], globals_cpu_.sun_dir[1], globals_cpu_.sun_dir[2]};
  const Mat4 near = cascades::near_cascade(camera, sun_dir, shadow_maps_.size);
  if (far_refit) far_cascade_ = cascades::far_cascade(camera, sun_dir, shadow_maps_.size);
  src.shadow_near = near;
  src.shadow_far = far_cascade_;
  // Particles: the billows sorted (thinned on the lite look), the second billow batch empty while
  // the GPU smoke does not run, then the screen fill's switch and the glows.
  {
    const float pt = scene.particle_time;
    if (march_ready_) {
      // The mechs push the smoke with the bodies the events block holds for this frame.
      smoke::Bodies bodies;
      for (std::size_t k = 0; k < bodies.size(); ++k) bodies[k] = events::at(events_cpu_, events::kBodies + 16 * k);
      smoke_->update(gpu, scene.billows, camera.time, pt, camera.pos, camera.focus, smoke::flat_forward(camera.rot),
                     bodies);
    }
    if ((bits & kNoParticles) == 0) {
      if (march_ready_) {
        billows_->upload(gpu, smoke_->outside(), pt, camera.view, planes, true, false, false);
        fire_->upload(gpu, smoke_->fire(), pt, camera.view, planes, true, false, false);
      } else {
        billows_->upload(gpu, scene.billows, pt, camera.view, planes, true, l.lite, false);
        fire_->clear();
      }
      glows_->upload(gpu, scene.glows, pt, camera.view, planes, false, false, true);
    } else {
      billows_->clear();
      glows_->clear();
      fire_->clear();
    }
    const bool lens = l.lite || l.smoke_detail == 0 || l.puff_lens;
    screen_fill_ = particles::screen_fill(*billows_, camera.pos, camera.proj[0], camera.proj[5],
                                          l.puff_cap > 0.0f ? l.puff_cap : 0.0f, lens);
    const bool available = puffs_wanted && t.puffs_view;
    puffs_on_ = available && screen_fill_ > (puffs_on_ ? 2.0f : 4.0f);
    src.puff_ratio = puffs_on_ ? t.puff_ratio : 1.0f;
    mark("r.particles");
  }
  globals_cpu_ = fill_globals(camera, drawn_, src);
  // What the view and the two shadow maps can use, nearest first; the billows' reach picks the
  // smoke's solids among them. The ranges' meshes are built before any draw.
  {
    const frame::Visibility seen{planes, near, far_refit, far_cascade_};
    frame::by_distance(scene.instances, seen, camera, ranked_);
    frame::sort_nearest_first(ranked_);
    drawn_instances_.clear();
    for (const frame::Ranked& r : ranked_) drawn_instances_.push_back(r.instance);
    billow_grid_.spheres = billows_->grid.spheres;
    billow_grid_.spheres.insert(billow_grid_.spheres.end(), fire_->grid.spheres.begin(), fire_->grid.spheres.end());
    particles::build_grid(billow_grid_);
    solids_->upload_smoke_solids(gpu, drawn_instances_, billow_grid_, planes);
    dynamic_->upload(gpu, drawn_instances_);
  }
  mark("r.cull");
  const std::uint32_t detail = std::min(l.tree_detail, 2u);
  meshes_.set_tree_detail(static_cast<std::uint8_t>(drawn_.low && detail > 0 ? detail - 1 : detail));
  meshes_.set_low_poly(l.lite);
  for (const DrawRange& r : dynamic_->ranges()) Mesh::upload(meshes_, gpu, r.key);
  for (const DrawRange& r : solids_->ranges()) Mesh::upload(meshes_, gpu, r.key);
  mark("r.meshes");
  bool torn_ranges = false;
  for (const DrawRange& r : dynamic_->ranges()) torn_ranges |= r.torn;
  // Vegetation: three levels in view and as casters, and the far cascade's casters.
  const std::uint32_t veg_detail = (l.lite || drawn_.low) && detail > 0 ? detail - 1 : detail;
  Vegetation& veg = *vegetation_;
  veg.store(0).set_tree_detail(static_cast<std::uint8_t>(veg_detail));
  veg.store(1).set_tree_detail(static_cast<std::uint8_t>(veg_detail > 0 ? veg_detail - 1 : 0));
  veg.store(2).set_crown_proxies(l.lite);
  {
    const float k = std::clamp(l.lod_distance, 0.05f, 100.0f);
    VegetationLod lod;
    lod.thin = l.lite ? 1 : 0;
    lod.tree_near = 100.0f * k;
    lod.tree_light = 190.0f * k;
    lod.shrub_near = 80.0f * k;
    lod.shrub_light = 320.0f * k;
    lod.thin_from = 1.6f * lod.tree_light;
    lod.thin_keep = 0.5f;
    lod.no_near = veg_detail == 0 || l.lite ? 1 : 0;
    const Cascade near{true, globals_cpu_.shadow_mat, 75.0f};
    const Cascade far{far_refit, far_cascade_, 240.0f};
    const std::array<float, 3> sun = {globals_cpu_.sun_dir[0], globals_cpu_.sun_dir[1], globals_cpu_.sun_dir[2]};
    veg.cull(gpu, camera.pos, planes, near, sun, height_min_, far, lod);
    if (far_refit)
      for (const DrawRange& r : veg.list(6).ranges()) Mesh::upload(far_meshes_, gpu, r.key);
    if (l.lite)
      for (std::size_t k2 = 3; k2 < 6; ++k2)
        for (const DrawRange& r : veg.list(k2).ranges()) Mesh::upload(far_meshes_, gpu, r.key);
  }
  mark("r.veg");
  gpu.write_buffer(globals_.get(), 0, std::as_bytes(std::span(&globals_cpu_, 1)));
  if (far_refit) {
    Globals far = globals_cpu_;
    far.shadow_mat = far_cascade_;
    gpu.write_buffer(globals_far_.get(), 0, std::as_bytes(std::span(&far, 1)));
  }
  upload_marks(camera);
  events_drawn_ = events_cpu_;
  events::cut_burns(events_drawn_, planes, height_min_ - 2.0f, height_max_ + 2.0f, map == Map::Lake);
  gpu.write_buffer(events_.get(), 0, events_drawn_);
  profile_.poll();
  if (march_ready_) smoke_->step(encoder, stamps(6, true, true));
  const bool tufts = l.grass_mode == 0 && !hangar;
  const bool shells = l.grass_mode == 2 && !hangar;
  prepare_grass();
  if (tufts && set_.grass_set.cull) {
    grass_->cull(encoder, set_.grass_set.cull->get(), scene_group_.get());
    passes_.push_back({"grass cull", 1});
  }
  mark("r.prep");

  const float low = height_min_ - 2.0f, high = height_max_ + 2.0f;
  const bool terrain_casts = (bits & kNoTerrainShadow) == 0 && !(l.lite && map == Map::Port) && !hangar;
  shadow_rows_ = terrain_casts ? frame::box_footprint(near, low, high) : std::vector<frame::CellRow>{};
  const auto casters = [bits](const DrawRange& r) {
    return !r.transparent && !r.torn && !is_tree(r) && ((bits & kNoBoxes) == 0 || !is_box(r));
  };
  // The torn pieces cast by the class the game asked for, whatever the map or the weather made of it.
  const std::uint32_t quality = Look::quality(look);
  // kind 0 the near shadow map, 1 the far one, 2 the smoke's depth.
  const auto depth_pass = [&](const char* label, abi::TextureView view, float clear, int kind,
                              const std::vector<frame::CellRow>* rows,
                              const std::optional<abi::PassTimestampWrites>& timed) {
    abi::RenderPassDepthStencilAttachment depth{};
    depth.view = view;
    depth.depth_load_op = abi::LoadOp::Clear;
    depth.depth_store_op = abi::StoreOp::Store;
    depth.depth_clear_value = clear;
    abi::RenderPassDescriptor desc{};
    desc.label = gpu::sv(label);
    desc.depth_stencil_attachment = &depth;
    gpu::RenderPass pass = begin(encoder, desc, label, timed);
    if (rows != nullptr && !rows->empty()) {
      gpu::api().render_pass_set_bind_group(pass.get(), 0, kind == 0 ? scene_group_.get() : scene_far_group_.get(), 0,
                                            nullptr);
      draw_terrain(pass.get(), set_.terrain_shadow.get(), grid::span_ranges(*rows), false);
    }
    if (kind == 2) {
      const abi::RenderPassEncoder p = pass.get();
      gpu::api().render_pass_set_bind_group(p, 0, scene_group_.get(), 0, nullptr);
      gpu::api().render_pass_set_bind_group(p, 1, shadow_maps_.group.get(), 0, nullptr);
      gpu::api().render_pass_set_pipeline(p, set_.smoke_depth.get());
      passes_.back().draws += draw_list(p, *solids_, meshes_, [](const DrawRange& r) { return !r.transparent; });
    }
    if (kind < 2) {
      const bool near = kind == 0;
      const abi::RenderPassEncoder p = pass.get();
      gpu::api().render_pass_set_bind_group(p, 0, near ? scene_group_.get() : scene_far_group_.get(), 0, nullptr);
      gpu::api().render_pass_set_pipeline(p, set_.mesh_shadow.get());
      if ((bits & kNoVegetation) == 0) {
        const auto opaque = [](const DrawRange& r) { return !r.transparent; };
        if (!near) {
          passes_.back().draws += draw_list(p, veg.list(6), far_meshes_, opaque);
        } else if (l.lite) {
          for (std::size_t k = 3; k < 6; ++k) passes_.back().draws += draw_list(p, veg.list(k), far_meshes_, opaque);
        } else {
          for (std::size_t k = 3; k < 6; ++k)
            passes_.back().draws += draw_list_by_flag(p, veg.list(k), veg.store(k - 3), false);
          gpu::api().render_pass_set_pipeline(p, set_.foliage_shadow.get());
          for (std::size_t k = 3; k < 6; ++k)
            passes_.back().draws += draw_list(p, veg.list(k), veg.store(k - 3), [](const DrawRange& r) { return is_tree(r); });
          gpu::api().render_pass_set_pipeline(p, set_.mesh_shadow.get());
        }
      }
      if ((bits & kNoDynamic) == 0) {
        passes_.back().draws += draw_list(p, *dynamic_, meshes_, casters);
        gpu::api().render_pass_set_pipeline(p, set_.foliage_shadow.get());
        passes_.back().draws += draw_list(p, *dynamic_, meshes_, [](const DrawRange& r) { return is_tree(r); });
      }
      if (torn_ranges && quality > (near ? 1u : 2u)) {
        gpu::api().render_pass_set_pipeline(p, set_.torn_shadow.get());
        passes_.back().draws += draw_list(p, *dynamic_, meshes_, [](const DrawRange& r) { return r.torn; });
      }
    }
    gpu::api().render_pass_end(pass.get());
  };
  depth_pass("shadow", shadow_maps_.map_view.get(), 1.0f, 0, &shadow_rows_, stamps(1, true, true));
  mark("r.shadow");
  if (far_refit) {
    far_rows_ = terrain_casts ? frame::box_footprint(far_cascade_, low, high) : std::vector<frame::CellRow>{};
    depth_pass("far shadow", shadow_maps_.far_view.get(), 1.0f, 1, &far_rows_, stamps(2, true, true));
  }
  const bool smoke_depth = billows_->count > 0 && (bits & kNoParticles) == 0;
  if (smoke_depth) depth_pass("smoke depth", t.smoke_depth_view.get(), 0.0f, 2, nullptr, stamps(3, true, false));
  mark("r.far+depth");

  {
    abi::RenderPassColorAttachment color{};
    // With the smoke laid over, the multisampled scene is kept and resolved by that pass.
    color.view = n > 1 ? t.hdr_msaa_view.get() : t.hdr_view.get();
    color.resolve_target = n > 1 && !march_ready_ ? t.hdr_view.get() : nullptr;
    color.load_op = abi::LoadOp::Clear;
    color.store_op = n > 1 && !march_ready_ ? abi::StoreOp::Discard : abi::StoreOp::Store;
    const Vec4& fog = globals_cpu_.fog_col;
    color.clear_value = {fog[0], fog[1], fog[2], map == Map::Port ? 0.0 : 1.0};
    abi::RenderPassDepthStencilAttachment depth{};
    depth.view = t.depth_view.get();
    depth.depth_load_op = abi::LoadOp::Clear;
    // The march and the puffs read the depth; a transient one is never stored.
    depth.depth_store_op = march_ready_ || puffs_on_ || !t.depth_transient ? abi::StoreOp::Store : abi::StoreOp::Discard;
    depth.depth_clear_value = 0.0f;
    abi::RenderPassDescriptor desc{};
    desc.label = gpu::sv("scene");
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    desc.depth_stencil_attachment = &depth;
    gpu::RenderPass pass = begin(encoder, desc, "scene", stamps(3, !smoke_depth, true));
    gpu::api().render_pass_set_bind_group(pass.get(), 0, scene_group_.get(), 0, nullptr);
    gpu::api().render_pass_set_bind_group(pass.get(), 1, shadow_maps_.group.get(), 0, nullptr);
    scene_rows_.clear();
    scene_ranges_.clear();
    if ((bits & kNoGround) == 0) {
      // The full grid, or every second vertex on a low frame.
      scene_rows_ = frame::view_footprint(globals_cpu_.view_proj, low, high);
      scene_ranges_ = drawn_.low ? grid::coarse_spans(scene_rows_) : grid::span_ranges(scene_rows_);
      grid::nearest_first(scene_ranges_, camera.pos[2], drawn_.low ? grid::kCoarseRowIndices : grid::kRowIndices);
      if (ground != nullptr) draw_terrain(pass.get(), ground->get(), scene_ranges_, drawn_.low);
    }
    const abi::RenderPassEncoder p = pass.get();
    // The GL layer applies a group's textures with the units of the pipeline bound when the group
    // object last changed, so a pipeline of another shader module can read the previous one's
    // units through unchanged groups: the meshes after the ground, the grass and the water bind
    // the other of two identical objects.
    bool regrouped = false;
    const auto fresh_groups = [&] {
      regrouped = !regrouped;
      gpu::api().render_pass_set_bind_group(p, 0, regrouped ? scene_regroup_.get() : scene_group_.get(), 0, nullptr);
      gpu::api().render_pass_set_bind_group(p, 1, regrouped ? shadow_maps_.regroup.get() : shadow_maps_.group.get(), 0,
                                            nullptr);
    };
    fresh_groups();
    std::uint32_t& draws = passes_.back().draws;
    if ((bits & kNoBoxes) == 0) {
      gpu::api().render_pass_set_pipeline(p, set_.veg.get());
      draws += draw_list(p, *dynamic_, meshes_, [](const DrawRange& r) { return !r.transparent && !r.torn && is_box(r); });
    }
    if ((bits & kNoDynamic) == 0) {
      gpu::api().render_pass_set_pipeline(p, set_.mesh.get());
      // Without its atlas the textured mech still shows its shape through the plain mesh shading.
      draws += draw_list(p, *dynamic_, meshes_, [skin_drawn](const DrawRange& r) {
        return !r.transparent && !r.torn && !is_tree(r) && !is_box(r) && !(skin_drawn && is_skin(r));
      });
      if (skin_drawn) {
        gpu::api().render_pass_set_pipeline(p, set_.skin_pipeline->get());
        gpu::api().render_pass_set_bind_group(p, 2, skin_atlas_->group.get(), 0, nullptr);
        draws += draw_list(p, *dynamic_, meshes_, [](const DrawRange& r) { return !r.transparent && !r.torn && is_skin(r); });
      }
    }
    if (torn_ranges) {
      gpu::api().render_pass_set_pipeline(p, set_.mesh_torn.get());
      draws += draw_list(p, *dynamic_, meshes_, [](const DrawRange& r) { return r.torn; });
    }
    if ((bits & kNoVegetation) == 0) {
      const auto trees = [](const DrawRange& r) { return !r.transparent && is_tree(r); };
      gpu::api().render_pass_set_pipeline(p, set_.veg.get());
      for (std::size_t k = 0; k < 3; ++k) draws += draw_list_by_flag(p, veg.list(k), veg.store(k), false);
      if (l.lite) draws += draw_list(p, veg.list(2), veg.store(2), trees);
      gpu::api().render_pass_set_pipeline(p, set_.foliage.get());
      for (std::size_t k = 0; k < (l.lite ? 2u : 3u); ++k) draws += draw_list(p, veg.list(k), veg.store(k), trees);
      draws += draw_list(p, *dynamic_, meshes_, trees);
    }
    if (tufts && set_.grass_set.draw) {
      fresh_groups();
      grass_->draw(p, set_.grass_set.draw->get());
      ++draws;
    }
    if (shells && set_.grass_set.shells) {
      // The ground grid again, a layer an instance, over the rows the view can reach.
      const frame::ShellRows rows = frame::shell_rows(globals_cpu_.view_proj, camera.focus[1]);
      if (rows.end > rows.first) {
        constexpr std::uint32_t kRowIndices = 416 * 6;
        fresh_groups();
        gpu::api().render_pass_set_pipeline(p, set_.grass_set.shells->get());
        gpu::api().render_pass_set_index_buffer(p, grid_.get(), abi::IndexFormat::Uint32, 0, ~std::uint64_t{0});
        gpu::api().render_pass_draw_indexed(p, (rows.end - rows.first) * kRowIndices, grass::shell_layers(l),
                                            rows.first * kRowIndices, 0, 0);
        ++draws;
      }
    }
    // On the lake the water lies under the ice and shows only through the holes the ground leaves.
    if (!hangar) {
      fresh_groups();
      gpu::api().render_pass_set_pipeline(p, set_.water.get());
      gpu::api().render_pass_draw(p, 6, 1, 0, 0);
      ++draws;
    }
    gpu::api().render_pass_set_pipeline(p, set_.mesh_glass.get());
    draws += draw_list_by_flag(p, *dynamic_, meshes_, true);
    gpu::api().render_pass_set_bind_group(p, 2, t.puff_group.get(), 0, nullptr);
    if (!puffs_on_ && (bits & kNoParticles) == 0) {
      gpu::api().render_pass_set_pipeline(p, set_.billow.get());
      draws += particles::draw(p, *billows_);
      if (!march_ready_) {
        gpu::api().render_pass_set_pipeline(p, set_.glow.get());
        draws += particles::draw(p, *glows_);
      }
    }
    gpu::api().render_pass_end(pass.get());
  }
  if (puffs_on_ && (bits & kNoParticles) == 0 && (billows_->count > 0 || glows_->count > 0)) draw_puffs(encoder);
  if (march_ready_) {
    smoke_->draw_march(encoder, stamps(7, true, false));
    passes_.push_back({"smoke march", 1});
    abi::RenderPassColorAttachment color{};
    color.view = n > 1 ? t.hdr_msaa_view.get() : t.hdr_view.get();
    color.resolve_target = n > 1 ? t.hdr_view.get() : nullptr;
    color.load_op = abi::LoadOp::Load;
    color.store_op = n > 1 ? abi::StoreOp::Discard : abi::StoreOp::Store;
    abi::RenderPassDepthStencilAttachment depth{};
    depth.view = t.depth_view.get();
    depth.depth_read_only = 1;
    abi::RenderPassDescriptor desc{};
    desc.label = gpu::sv("scene, smoke");
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    desc.depth_stencil_attachment = &depth;
    gpu::RenderPass pass = begin(encoder, desc, "scene, smoke", stamps(7, false, true));
    const abi::RenderPassEncoder p = pass.get();
    smoke_->draw_composite(p);
    passes_.back().draws = 1;
    gpu::api().render_pass_set_bind_group(p, 0, scene_group_.get(), 0, nullptr);
    gpu::api().render_pass_set_bind_group(p, 1, shadow_maps_.group.get(), 0, nullptr);
    gpu::api().render_pass_set_bind_group(p, 2, t.puff_group.get(), 0, nullptr);
    if ((bits & kNoParticles) == 0) {
      gpu::api().render_pass_set_pipeline(p, set_.billow.get());
      passes_.back().draws += particles::draw(p, *fire_);
      gpu::api().render_pass_set_pipeline(p, set_.glow.get());
      passes_.back().draws += particles::draw(p, *glows_);
    }
    gpu::api().render_pass_end(p);
  }
  mark("r.hdr");

  bloom_and_post(encoder, output, bits);
  profile_.resolve(encoder);
  mark("r.post");
}

}  // namespace kor::render
