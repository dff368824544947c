/*
 * Builds the renderer's GPU objects and keeps the ground textures in step with the simulated
 * terrain. Renderer::create makes layouts and pipelines first, then buffers, textures and the bind
 * groups over them, and only then fetches and uploads the first ground. From there upload_world
 * sends what the terrain has marked as changed and clears those marks. step_air advances the wind
 * field and derives the wind vectors from its state, and after_submit starts the field's pending
 * read-backs, so it has to follow the submission.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/log.h"
#include "platform/env.h"
#include "render/air/noise_volume.h"
#include "render/pipelines.h"
#include "render/texture_pixels.h"
#include "sim/terrain/terrain.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace tex = abi::texture_usage;
namespace buf = abi::buffer_usage;

gpu::Texture texture2d(const gpu::Gpu& gpu, const char* label, std::uint32_t w, std::uint32_t h,
                       abi::TextureFormat format, abi::Flags usage = tex::kTextureBinding | tex::kCopyDst,
                       std::uint32_t mips = 1) {
  gpu::TextureDesc d;
  d.label = label;
  d.size = {w, h, 1};
  d.format = format;
  d.usage = usage;
  d.mip_levels = mips;
  return gpu.texture(d);
}

// Mag and min filters are linear for every sampler made here; callers vary the address modes and
// the mipmap filter, and set comparison or anisotropy on the returned descriptor.
abi::SamplerDescriptor sampler_desc(const char* label, abi::AddressMode u, abi::AddressMode v, abi::AddressMode w,
                                    abi::MipmapFilterMode mip) {
  abi::SamplerDescriptor s{};
  s.label = gpu::sv(label);
  s.address_mode_u = u;
  s.address_mode_v = v;
  s.address_mode_w = w;
  s.mag_filter = abi::FilterMode::Linear;
  s.min_filter = abi::FilterMode::Linear;
  s.mipmap_filter = mip;
  return s;
}

// Mesa's software rasteriser spins for minutes on anisotropic lookups at grazing slivers of the
// ground; every lookup through "repeat" names its level, so one sample loses nothing there.
bool software_rasteriser(const gpu::AdapterInfo& info) {
  // The adapter type alone settles it when it says CPU; the names catch a rasteriser that reports
  // another type.
  if (info.type == abi::AdapterType::CPU) return true;
  for (std::string_view name : {"llvmpipe", "softpipe"})
    if (info.device.find(name) != std::string::npos || info.description.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

// Any set value other than "0" turns it on, so "false" does as well; an unset variable leaves it
// off.
bool lazy_from(const char* value) { return value != nullptr && std::string_view(value) != "0"; }

Renderer Renderer::create(const gpu::Gpu& gpu, abi::TextureFormat format, const Terrain& terrain,
                          std::uint32_t samples, bool lite, std::span<const std::uint8_t> noise_volume, Caps caps,
                          std::optional<ShaderLibrary> library, std::shared_ptr<PipelineCacheData> cache) {
  // The lambda holds the caller's terrain by reference, which is sound because the other overload
  // calls it before returning. With no snapshot given, upload_ground prepares one from the
  // terrain.
  return create(gpu, format, [&terrain] { return FirstGround{terrain, std::nullopt}; }, samples, lite, noise_volume,
                caps, std::move(library), std::move(cache));
}

Renderer Renderer::create(const gpu::Gpu& gpu, abi::TextureFormat format,
                          const std::function<FirstGround()>& first_ground, std::uint32_t samples, bool lite,
                          std::span<const std::uint8_t> noise_volume, Caps caps, std::optional<ShaderLibrary> library,
                          std::shared_ptr<PipelineCacheData> cache) {
  StageTimes times;
  Renderer r;
  r.gpu_ = &gpu;
  r.cache_ = std::move(cache);
  r.format_ = format;
  r.caps_ = caps;
  r.device_ = {caps.indirect, gpu.caps().hdr_samples};
  r.library_ = library ? std::move(*library) : ShaderLibrary::make();
  r.library_.compare = caps.compare;
  r.layouts_ = make_layouts(gpu, caps);
  r.lazy_ = lazy_from(std::getenv("KOR_LAZY_PIPELINES"));
  times.mark("layouts");

  // A device that cannot multisample the scene's format draws it with one sample.
  const std::uint32_t asked = samples >= 4 ? 4 : 1;
  r.samples_ = asked <= r.device_.hdr_samples ? asked : 1;
  if (r.samples_ < asked) {
    log::info(kTarget, "msaa {}: the device draws the scene with 1 sample", asked);
    r.samples_logged_ = true;
  }
  r.lite_ = lite;
  // The resolved sample count goes in, not the requested one, and the light ground pipeline is
  // left out of this set. There is nothing to draw with if this fails, so the error ends the
  // program, unlike the air field's further down.
  auto set = create_pipelines(gpu, r.layouts_, r.library_, {format, r.samples_, lite, r.lazy_, false}, times);
  if (!set) panic(fmt::format("shaders: {}", set.error().message));
  r.set_ = std::move(*set);

  r.globals_ = gpu.buffer("globals", buf::kUniform | buf::kCopyDst, sizeof(Globals));
  // A second buffer of the same struct lets two scene bind groups differ in nothing but their
  // globals, so one frame can draw with both sets of values.
  r.globals_far_ = gpu.buffer("globals, far shadows", buf::kUniform | buf::kCopyDst, sizeof(Globals));
  r.events_cpu_ = initial_events();
  r.events_ = buffer_with_data(gpu, "events", r.events_cpu_, buf::kUniform);

  using F = abi::TextureFormat;
  r.height_ = texture2d(gpu, "height", 417, 417, F::R32Float, tex::kTextureBinding | tex::kCopyDst | tex::kStorageBinding);
  r.fields_ = texture2d(gpu, "fields", 417, 417, F::RGBA16Float);
  r.ground_ = texture2d(gpu, "ground", 417, 417, F::RGBA16Float);
  r.trample_ = texture2d(gpu, "trample", 512, 512, F::RG8Unorm);
  r.sand_ = texture2d(gpu, "sand", 640, 640, F::R16Float);
  r.wall_table_ = texture2d(gpu, "wall table", 256, 256, F::R16Uint);
  r.wall_atlas_ = texture2d(gpu, "wall atlas", 1024, 1024, F::R8Unorm);
  r.pits_ = texture2d(gpu, "pits", 1665, 1665, F::R8Unorm);
  r.lookups_ = texture2d(gpu, "lookups", kLookupsWidth, kLookupsHeight, F::RGBA32Float);
  const TexturePixels& pixels = texture_pixels();
  // The 16 is the size of one texel in bytes, four 32-bit floats; this write covers 96 rows.
  gpu.write_texture(r.lookups_.get(), kLookupsWidth, 96, 16, std::as_bytes(std::span(pixels.ice)));

  using AM = abi::AddressMode;
  r.linear_ = gpu.sampler(sampler_desc("linear", AM::ClampToEdge, AM::ClampToEdge, AM::ClampToEdge,
                                       abi::MipmapFilterMode::Nearest));
  abi::SamplerDescriptor shadow = sampler_desc("shadow", AM::ClampToEdge, AM::ClampToEdge, AM::ClampToEdge,
                                               abi::MipmapFilterMode::Nearest);
  // Without comparison support this stays an ordinary filtering sampler, and the shader library
  // was given the same cap above, so the two have to agree.
  if (caps.compare) shadow.compare = abi::CompareFunction::LessEqual;
  r.shadow_sampler_ = gpu.sampler(shadow);
  // The first frame sizes the maps to its look and target; until then they are the placeholders
  // a device without comparison samplers keeps.
  r.shadow_maps_ = ShadowMaps::create(gpu, r.layouts_.shadow.get(), r.shadow_sampler_.get(), 4, false);

  // The air layer's output, read by the world shaders; the air field writes it.
  r.air_ = texture2d(gpu, "air", 192, 192, F::RGBA16Float, tex::kCopySrc | tex::kTextureBinding | tex::kStorageBinding);
  gpu::Texture lattice = texture2d(gpu, "noise lattice", kLatticeSide, kLatticeSide, F::R8Unorm);
  gpu.write_texture(lattice.get(), kLatticeSide, kLatticeSide, 1, std::as_bytes(std::span(pixels.lattice)));
  // Nine levels take 256 down to 1: 256 >> 8 is 1.
  gpu::Texture blades = texture2d(gpu, "meadow blades", 256, 256, F::RGBA8Unorm, tex::kTextureBinding | tex::kCopyDst, 9);
  abi::SamplerDescriptor repeat =
      sampler_desc("repeat", AM::Repeat, AM::Repeat, AM::ClampToEdge, abi::MipmapFilterMode::Linear);
  // WebGPU accepts an anisotropy above 1 only when the mag, min and mipmap filters are all linear,
  // so this sampler can't switch to a nearest mipmap filter while the 8 stands.
  repeat.max_anisotropy = software_rasteriser(gpu.info()) ? 1 : 8;
  gpu::Sampler repeat_sampler = gpu.sampler(repeat);
  {
    // The clouds' field rides in the blade texture's alpha.
    r.clouds_level_ = pixels.clouds_level;
    const std::vector<std::vector<std::uint8_t>>& levels = pixels.blades;
    for (std::uint32_t level = 0; level < levels.size(); ++level) {
      // Each level halves the side and its rows are tightly packed: level 3 is 32 texels wide with
      // 128 bytes a row. The pixel data must not hold more levels than the texture was made with.
      const std::uint32_t side = std::max(256u >> level, 1u);
      abi::TexelCopyTextureInfo dst{};
      dst.texture = blades.get();
      dst.mip_level = level;
      abi::TexelCopyBufferLayout layout{};
      layout.bytes_per_row = 4 * side;
      layout.rows_per_image = side;
      const abi::Extent3D extent{side, side, 1};
      gpu::api().queue_write_texture(gpu.queue(), &dst, levels[level].data(), levels[level].size(), &layout, &extent);
    }
  }

  {
    // bind_scene takes these views by position, so this order must match its indices. For example
    // `blades` stands at index 4 and ends up at binding 7. Swapping two textures of the same
    // format would raise no error and only show as wrong shading.
    const gpu::Texture* textures[] = {&r.fields_,     &r.height_,     &r.ground_, &r.trample_, &blades,
                                      &r.air_,        &r.sand_,       &r.wall_table_, &r.wall_atlas_,
                                      &r.pits_,       &r.lookups_,    &lattice};
    std::vector<gpu::TextureView> views;
    for (const gpu::Texture* t : textures) views.push_back(gpu.view(t->get()));
    const auto bind = [&](const char* label, abi::Buffer globals) {
      return bind_scene(gpu, r.layouts_.scene.get(), r.events_.get(), views, r.linear_.get(), repeat_sampler.get(), label,
                        globals);
    };
    r.scene_group_ = bind("scene", r.globals_.get());
    r.scene_far_group_ = bind("scene, far shadows", r.globals_far_.get());
    // Built from the same buffers and views as "scene"; just the label and the object differ.
    r.scene_regroup_ = bind("scene, again", r.globals_.get());
  }

  {
    gpu::TextureDesc d;
    d.label = "smoke volume";
    d.size = {64, 64, 64};
    d.format = F::RGBA8Unorm;
    d.dimension = abi::TextureDimension::D3;
    d.usage = tex::kTextureBinding | tex::kCopyDst;
    d.mip_levels = 2;
    d.binding_view = abi::TextureViewDimension::D3;
    r.smoke_volume_ = gpu.texture(d);
    // Data of any other size is not uploaded, and the volume then reads as zeros, as WebGPU gives
    // for unwritten textures. The view and sampler are made either way, so the layouts that use
    // them still bind.
    if (noise_volume.size() == particles::kVolumeBytes) {
      const std::vector<std::uint8_t> mip = particles::noise_volume_mip(noise_volume);
      for (std::uint32_t level = 0; level < 2; ++level) {
        // Level 1 is 32 texels on each axis, so 128 bytes a row, 32 rows a slice and 32 slices.
        // Its data is computed here from level 0, since the caller supplies the full-size volume
        // alone.
        const std::uint32_t side = 64 >> level;
        abi::TexelCopyTextureInfo dst{};
        dst.texture = r.smoke_volume_.get();
        dst.mip_level = level;
        abi::TexelCopyBufferLayout layout{};
        layout.bytes_per_row = side * 4;
        layout.rows_per_image = side;
        const abi::Extent3D extent{side, side, side};
        const std::uint8_t* data = level == 0 ? noise_volume.data() : mip.data();
        const std::size_t bytes = level == 0 ? noise_volume.size() : mip.size();
        gpu::api().queue_write_texture(gpu.queue(), &dst, data, bytes, &layout, &extent);
      }
    }
    r.wrap_3d_ = gpu.sampler(sampler_desc("wrap 3d", AM::Repeat, AM::Repeat, AM::Repeat, abi::MipmapFilterMode::Linear));
    r.smoke_volume_view_ = gpu.view(r.smoke_volume_.get());
  }
  times.mark("textures");
  r.grass_.emplace(Grass::create(gpu, r.layouts_.grass_cull.get(), r.layouts_.grass_draw.get(), kGrassDefaultCount,
                                 caps.indirect));
  times.mark("grass");

  {
    const std::vector<std::uint32_t> grid = terrain_grid();
    const std::vector<std::uint32_t> coarse = terrain_grid_coarse();
    r.grid_ = buffer_with_data(gpu, "terrain grid", std::as_bytes(std::span(grid)), buf::kIndex);
    r.grid_coarse_ = buffer_with_data(gpu, "terrain grid, coarse", std::as_bytes(std::span(coarse)), buf::kIndex);
  }
  r.bloom_env_ = platform::env_count("KOR_BLOOM_LEVELS");
  // Logged when the variable is set but did not parse as a count; an unset variable passes
  // silently.
  if (const auto levels = platform::env_text("KOR_BLOOM_LEVELS"); levels && !r.bloom_env_)
    log::bad_switch("kor_render", "KOR_BLOOM_LEVELS", *levels, "is not a count; the levels of the render scale");
  r.dynamic_.emplace(gpu, "dynamic instances");
  r.solids_.emplace(gpu, "smoke's solids");
  r.profile_ = GpuProfile::create(gpu);
  r.meshes_.low_poly = false;
  r.vegetation_.emplace(gpu);
  r.billows_.emplace(gpu);
  r.fire_.emplace(gpu);
  r.glows_.emplace(gpu);
  {
    // A field that cannot be made, its text included, leaves the game on the mean wind.
    const Result<std::string> source = shaders::preprocess(r.library_, "air.wgsl");
    const gpu::TextureView fields = gpu.view(r.fields_.get());
    const gpu::TextureView air = gpu.view(r.air_.get());
    // A preprocessing error is carried into the same result type, so one branch below reports both
    // kinds of failure. Code that uses `air_field_` must therefore expect it to be empty.
    auto made = source ? GpuAir::create(gpu, *source, fields.get(), r.linear_.get(), air.get())
                       : Result<GpuAir>(std::unexpected(source.error()));
    if (made)
      r.air_field_.emplace(std::move(*made));
    else
      log::error(kTarget, "air: {}; the wind stays the mean wind", made.error().message);
  }
  times.mark("the rest");

  // Asked for this late because the upload writes into textures and buffers made above. The two
  // time marks separate the cost of producing the ground from that of uploading it.
  FirstGround ground = first_ground();
  times.mark("first ground");
  // Set along with the upload so that the first upload_world on the same map doesn't take it for a
  // map change and send everything again.
  r.map_ = ground.terrain.map;
  r.upload_ground(ground.terrain, std::move(ground.snapshot));
  times.mark("ground upload");
  if (log::enabled(log::Level::Info, kTarget))
    log::info(kTarget, "renderer made (msaa {}, lite {}, lazy {}, {}): {}", r.samples_, lite, r.lazy_,
              debug_form(caps), times.summary());
  r.start_light_ground();
  return r;
}

// `t` must hold at least the twelve views, in the order listed below. Bindings are not index plus
// a constant, because the samplers sit at 3 and 8: t[0] is binding 2, t[1] is 4 and t[4] is 7.
gpu::BindGroup Renderer::bind_scene(const gpu::Gpu& gpu, abi::BindGroupLayout layout, abi::Buffer events,
                                    std::span<const gpu::TextureView> t, abi::Sampler linear, abi::Sampler repeat,
                                    const char* label, abi::Buffer globals) {
  // "fields", "height", "ground", "trample", "meadow blades", "air", "sand", "wall table",
  // "wall atlas", "pits", "lookups", "noise lattice".
  const abi::BindGroupEntry e[] = {
      gpu::bind::buffer(0, globals),        gpu::bind::buffer(1, events),        gpu::bind::texture(2, t[0].get()),
      gpu::bind::sampler(3, linear),        gpu::bind::texture(4, t[1].get()),   gpu::bind::texture(5, t[2].get()),
      gpu::bind::texture(6, t[3].get()),    gpu::bind::texture(7, t[4].get()),   gpu::bind::sampler(8, repeat),
      gpu::bind::texture(9, t[5].get()),    gpu::bind::texture(10, t[6].get()),  gpu::bind::texture(11, t[7].get()),
      gpu::bind::texture(12, t[8].get()),   gpu::bind::texture(13, t[9].get()),  gpu::bind::texture(14, t[10].get()),
      gpu::bind::texture(15, t[11].get()),
  };
  return gpu.bind_group(label, layout, e);
}

// The tiles hold just the rect's texels, packed row after row with no padding, and the rect gives
// the place in the texture. A texel is 4 bytes for the single-float heights and 8 for the two
// textures of four half floats.
void Renderer::write_tiles(const ground::Tiles& tiles, ground::Rect rect) {
  auto write = [&](abi::Texture texture, const void* data, std::size_t bytes, std::uint32_t texel) {
    abi::TexelCopyTextureInfo dst{};
    dst.texture = texture;
    dst.origin = {rect.x0, rect.z0, 0};
    abi::TexelCopyBufferLayout layout{};
    layout.bytes_per_row = rect.width() * texel;
    layout.rows_per_image = rect.rows();
    const abi::Extent3D extent{rect.width(), rect.rows(), 1};
    gpu::api().queue_write_texture(gpu_->queue(), &dst, data, bytes, &layout, &extent);
  };
  write(height_.get(), tiles.heights.data(), tiles.heights.size() * 4, 4);
  write(fields_.get(), tiles.fields.data(), tiles.fields.size() * 8, 8);
  write(ground_.get(), tiles.ground.data(), tiles.ground.size() * 8, 8);
  // Widened only, never narrowed: the footprints must keep covering every height once seen.
  for (float v : tiles.heights) {
    if (std::isnan(v)) continue;
    height_min_ = std::min(height_min_, v);
    height_max_ = std::max(height_max_, v);
  }
}

void Renderer::upload_ground(const Terrain& terrain, std::optional<ground::GroundSnapshot> prepared) {
  ground::GroundSnapshot snapshot = prepared ? std::move(*prepared) : ground::prepare(terrain);
  const ground::Rect all{};
  const ground::Tiles tiles{snapshot.heights, snapshot.fields, snapshot.ground};
  // The bounds start inverted so that the first height sets both: heights 3 and -2 end as -2 and
  // 3. This has to come before write_tiles, which only ever widens them, or the old ground's range
  // would live on.
  height_min_ = std::numeric_limits<float>::max();
  height_max_ = -std::numeric_limits<float>::max();
  write_tiles(tiles, all);
  // Two bytes a cell, matching the RG8 texture; marks of another size are not uploaded.
  if (terrain.marks.size() == std::size_t{terrain::kMarkCells} * 2)
    gpu_->write_texture(trample_.get(), 512, 512, 2, std::as_bytes(std::span(terrain.marks)));
  if (terrain.pits && terrain.pits->cells.size() == pits::kCells)
    gpu_->write_texture(pits_.get(), pits::kGrid, pits::kGrid, 1, std::as_bytes(std::span(terrain.pits->cells)));
  keep_ground(std::move(snapshot));
}

std::optional<std::vector<std::uint8_t>> Renderer::take_cache_data() {
  // Both change flags are read and cleared before either is tested. Joining the two calls with a
  // short-circuiting "or" would leave the second flag set and report the same change again next
  // time.
  const bool added = std::exchange(cache_dirty_, false);
  if (!cache_) return std::nullopt;
  // What the device stored of pipelines made outside the renderer counts as added too.
  const bool stored = cache_->take_changed();
  if (!added && !stored) return std::nullopt;
  return cache_->data();
}

DrawCounts Renderer::draw_counts() const {
  DrawCounts c;
  const auto count = [&c](const MeshInstances& list, const MeshStore& store) {
    for (const DrawRange& r : list.ranges()) {
      ++c.draws;
      // Instances times triangles per mesh: a range from 10 to 14 over a mesh of 36 indices adds 4
      // * 12 = 48. The test keeps the subtraction from wrapping, and an empty range still counts
      // as a draw.
      if (r.end > r.first) c.triangles += std::uint64_t{r.end - r.first} * (store.get(r.key).index_count / 3);
    }
  };
  count(*dynamic_, meshes_);
  for (std::size_t k = 0; k < 3; ++k) count(vegetation_->list(k), vegetation_->store(k));
  return c;
}

// Takes the terrain mutably because sending a change also clears its mark; a second renderer fed
// from the same terrain would miss it.
void Renderer::upload_world(Terrain& terrain) {
  // On another map everything is marked changed first, so the code below sends the whole ground
  // through its usual path.
  if (terrain.map != map_) {
    map_ = terrain.map;
    terrain.invalidate_all();
  }
  if (terrain.dirty_rect) {
    const terrain::Rect d = *terrain.dirty_rect;
    terrain.dirty_rect.reset();
    const auto last = static_cast<std::uint32_t>(terrain::kLast);
    // Corners are inclusive and are held to the last grid index, so a rect reaching past the edge
    // is cut there. One with a minimum above its maximum is skipped by the test below.
    const ground::Rect rect{std::min(d.min_i, last), std::min(d.min_j, last), std::min(d.max_i, last),
                            std::min(d.max_j, last)};
    if (rect.x0 <= rect.x1 && rect.z0 <= rect.z1)
      write_tiles(snapshot_ ? ground::upload(*snapshot_, terrain, rect) : ground::build_tiles(terrain, rect), rect);
  }
  if (terrain.city) upload_walls(terrain.city->walls);
  if (terrain.pits) {
    pits::PitGrid& grid = *terrain.pits;
    std::optional<pits::Rect> rect;
    // A fully dirty grid overrides any smaller rect, and both marks are cleared together so that
    // the rect isn't sent again on the next call.
    if (grid.dirty) {
      rect = pits::Rect{0, 0, pits::kGrid - 1, pits::kGrid - 1};
      grid.dirty = false;
      grid.dirty_rect.reset();
    } else if (grid.dirty_rect) {
      rect = grid.dirty_rect;
      grid.dirty_rect.reset();
    }
    const auto last = static_cast<std::uint64_t>(pits::kGrid - 1);
    // These checks come before any arithmetic on the corners: they keep the unsigned widths from
    // wrapping and every copied row inside `cells`.
    if (rect && grid.cells.size() == pits::kCells && rect->min_i <= rect->max_i && rect->min_j <= rect->max_j &&
        rect->max_i <= last && rect->max_j <= last) {
      // Both ends count, hence the + 1: columns 10 to 12 are 3 wide.
      const auto w = static_cast<std::uint32_t>(rect->max_i - rect->min_i + 1);
      const auto h = static_cast<std::uint32_t>(rect->max_j - rect->min_j + 1);
      std::vector<std::uint8_t> rows;
      rows.reserve(std::size_t{w} * h);
      for (std::uint64_t j = rect->min_j; j <= rect->max_j; ++j) {
        // Rows are cut out of the full grid into a packed block: for j = 2 and min_i = 4 the row
        // starts at cell 2 * kGrid + 4.
        const auto row = grid.cells.begin() + static_cast<std::ptrdiff_t>(j * pits::kGrid + rect->min_i);
        rows.insert(rows.end(), row, row + w);
      }
      abi::TexelCopyTextureInfo dst{};
      dst.texture = pits_.get();
      dst.origin = {static_cast<std::uint32_t>(rect->min_i), static_cast<std::uint32_t>(rect->min_j), 0};
      abi::TexelCopyBufferLayout layout{};
      // A queue write takes any row length, so w needs no padding to 256 bytes as a copy from a
      // GPU buffer would.
      layout.bytes_per_row = w;
      layout.rows_per_image = h;
      const abi::Extent3D extent{w, h, 1};
      gpu::api().queue_write_texture(gpu_->queue(), &dst, rows.data(), rows.size(), &layout, &extent);
    }
  }
  if (terrain.marks_dirty) {
    // Marks carry one flag and no rect, so a single changed cell sends the whole texture.
    terrain.marks_dirty = false;
    if (terrain.marks.size() == std::size_t{terrain::kMarkCells} * 2)
      gpu_->write_texture(trample_.get(), 512, 512, 2, std::as_bytes(std::span(terrain.marks)));
  }
}

}  // namespace kor::render

namespace kor::render {

void Renderer::step_air(air::Air& state, float dt) {
  // Runs before the air step so that a slot is chosen by the time the field asks for its
  // timestamps. Further polls in the same frame do nothing until the resolve.
  profile_.poll();
  float scale = 0.0f;
  if (lite_ || hangar || !air_field_) {
    // With the field unused its state is emptied, so that turning it on again doesn't resume from
    // stale frames. The scale sent on stays 0 in this case.
    state.frames.clear();
    state.clear_grid();
    if (air_field_) air_field_->reset();
  } else {
    air_field_->step(*gpu_, state, dt, &profile_, defer_air);
    scale = 1.0f / 240.0f;
  }
  const glm::vec2 u = state.base_wind;
  const float speed = std::sqrt(u.x * u.x + u.y * u.y);
  const std::array<float, 2> origin = air_field_ ? air_field_->origin() : std::array<float, 2>{};
  air_vec_ = {origin[0], origin[1], scale, std::max(speed, 0.1f)};
  // The floor of 0.1 avoids a division by zero and lets the direction fade out in weak wind: (3,
  // 4) gives (0.6, 0.8), while (0.03, 0.04) gives (0.3, 0.4), half of unit length.
  wind_dir_ = {u.x / std::max(speed, 0.1f), u.y / std::max(speed, 0.1f)};
  // Unlike `wind_dir_`, this has full length at any speed above zero and is zero in a dead calm.
  const glm::vec2 unit = speed > 0.0f ? u / speed : glm::vec2{0.0f};
  // The drift one step ahead, without changing the state itself. The first pair moves with the
  // wind's velocity and the second at unit speed: for wind (3, 4) and dt 0.5 they gain (1.5, 2)
  // and (0.3, 0.4).
  drift_vec_ = {state.drift[0] + u.x * dt, state.drift[1] + u.y * dt, state.drift[2] + unit.x * dt,
                state.drift[3] + unit.y * dt};
}

void Renderer::after_submit() {
  // WebGPU rejects a submission that uses a buffer with a mapping pending, so read-backs can't be
  // mapped any earlier than this.
  if (air_field_) air_field_->map_pending(*gpu_);
}

}  // namespace kor::render
