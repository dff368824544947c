/*
 * Builds the GPU objects and starting data that drawing rests on: bind group layouts, shadow maps
 * with their groups, filled buffers, and tables computed on the CPU. The layouts come first,
 * because a bind group must match the layout it is made with: ShadowMaps::create numbers its
 * entries as make_layouts declares them for the shadow group. The table functions touch no GPU and
 * return plain arrays, row by row. Nothing is kept between calls.
 */
#include "render/resources.h"

#include <cmath>
#include <cstring>

#include "render/air/particles.h"
#include "render/grass/grass.h"
#include "sim/common/noise.h"
#include "sim/features/ice.h"

namespace kor::render {

namespace abi = gpu::abi;
using namespace gpu;

Layouts make_layouts(const Gpu& gpu, const Caps& caps) {
  constexpr abi::Flags all = abi::shader_stage::kVertex | abi::shader_stage::kFragment | abi::shader_stage::kCompute;
  constexpr abi::Flags frag = abi::shader_stage::kFragment;
  using ST = abi::TextureSampleType;
  using VD = abi::TextureViewDimension;
  Layouts l;
  // The binding numbers and types are a contract with the shaders and with the groups made on this
  // layout, so they change together. Bindings 4, 5 and 14 are unfilterable, so a filtering sampler
  // cannot read them, and 11 holds integers, which are read by texel loads.
  const abi::BindGroupLayoutEntry scene[] = {
      layout::uniform(0, all),
      layout::uniform(1, all),
      layout::texture(2, all),
      layout::sampler(3, all),
      layout::texture(4, all, ST::UnfilterableFloat),
      layout::texture(5, all, ST::UnfilterableFloat),
      layout::texture(6, all),
      layout::texture(7, all),
      layout::sampler(8, all),
      layout::texture(9, all),
      layout::texture(10, all),
      layout::texture(11, all, ST::Uint),
      layout::texture(12, all),
      layout::texture(13, all),
      layout::texture(14, all, ST::UnfilterableFloat),
      layout::texture(15, all),
  };
  l.scene = gpu.bind_group_layout("scene", scene);
  // The sampler handed to ShadowMaps::create has to be of the kind picked here: a filtering
  // sampler does not fit a comparison slot, nor the reverse.
  const abi::BindGroupLayoutEntry shadow[] = {
      layout::texture(0, all, ST::Depth),
      layout::sampler(1, all, caps.compare ? abi::SamplerBindingType::Comparison : abi::SamplerBindingType::Filtering),
      layout::texture(2, all, ST::Depth),
  };
  l.shadow = gpu.bind_group_layout("shadow", shadow);
  const abi::BindGroupLayoutEntry post[] = {layout::uniform(0, all), layout::texture(1, all), layout::sampler(2, all),
                                            layout::texture(3, all)};
  l.post = gpu.bind_group_layout("post", post);
  const abi::BindGroupLayoutEntry bloom[] = {layout::uniform(0, all), layout::texture(1, all), layout::sampler(2, all)};
  l.bloom = gpu.bind_group_layout("bloom", bloom);
  {
    // Grass and, further down, Puffs declare their own bindings; the finished layouts are only
    // moved out of their temporaries.
    GrassLayouts grass = Grass::layouts(gpu);
    l.grass_cull = std::move(grass.cull);
    l.grass_draw = std::move(grass.draw);
  }
  const abi::BindGroupLayoutEntry skin[] = {layout::texture(0, frag), layout::texture(1, frag), layout::sampler(2, frag)};
  l.skin = gpu.bind_group_layout("skin", skin);
  // Depth read by texel loads is bound as unfilterable floats: the compatibility level loads no
  // depth texture.
  const abi::BindGroupLayoutEntry puff[] = {layout::texture(0, all, ST::Float, VD::D3), layout::sampler(1, all),
                                            layout::texture(2, all, ST::UnfilterableFloat)};
  l.puff = gpu.bind_group_layout("puff", puff);
  Puffs puffs = Puffs::create(gpu);
  l.puff_depth = std::move(puffs.depth);
  l.puff_depth_ms = std::move(puffs.depth_ms);
  return l;
}

// clone shares each of the layouts: one added here must be shared there too.
static_assert(sizeof(Layouts) == 10 * sizeof(gpu::BindGroupLayout));

// Goes member by member, so a layout without its line here would stay default-constructed in the
// copy.
Layouts Layouts::clone() const {
  Layouts l;
  l.scene = share(scene);
  l.shadow = share(shadow);
  l.post = share(post);
  l.bloom = share(bloom);
  l.skin = share(skin);
  l.puff = share(puff);
  l.puff_depth = share(puff_depth);
  l.puff_depth_ms = share(puff_depth_ms);
  l.grass_cull = share(grass_cull);
  l.grass_draw = share(grass_draw);
  return l;
}

// Writes in units of 4 bytes, so the size is rounded up and the last 1 to 3 bytes go in a
// zero-padded word. With 6 bytes, whole is 4 and size 8: bytes 0 to 3 are written first, then
// bytes 4 and 5 with two zeros at offset 4. Empty input still yields a 4-byte buffer, with nothing
// written.
Buffer buffer_with_data(const Gpu& gpu, std::string_view label, std::span<const std::byte> bytes, abi::Flags usage) {
  const std::uint64_t whole = bytes.size() / 4 * 4;
  const std::uint64_t size = std::max<std::uint64_t>(4, (bytes.size() + 3) / 4 * 4);
  Buffer buffer = gpu.buffer(label, usage | abi::buffer_usage::kCopyDst, size);
  if (whole > 0) gpu.write_buffer(buffer.get(), 0, bytes.first(whole));
  if (whole < bytes.size()) {
    std::array<std::byte, 4> tail{};
    std::memcpy(tail.data(), bytes.data() + whole, bytes.size() - whole);
    gpu.write_buffer(buffer.get(), whole, tail);
  }
  return buffer;
}

ShadowMaps ShadowMaps::create(const Gpu& gpu, abi::BindGroupLayout layout, abi::Sampler sampler, std::uint32_t size,
                              bool shrink) {
  ShadowMaps m;
  m.size = size;
  TextureDesc desc;
  desc.format = abi::TextureFormat::Depth32Float;
  desc.usage = abi::texture_usage::kTextureBinding | abi::texture_usage::kRenderAttachment;
  desc.label = "shadow map";
  desc.size = {size, size, 1};
  m.map = gpu.texture(desc);
  desc.label = "far shadow map";
  // The group needs a depth texture at binding 2 even when the far map is shrunk, so a 4x4 one
  // fills the slot. The size field keeps the near map's side either way.
  desc.size = shrink ? abi::Extent3D{4, 4, 1} : abi::Extent3D{size, size, 1};
  m.far_map = gpu.texture(desc);
  m.map_view = gpu.view(m.map.get());
  m.far_view = gpu.view(m.far_map.get());
  const abi::BindGroupEntry entries[] = {bind::texture(0, m.map_view.get()), bind::sampler(1, sampler),
                                         bind::texture(2, m.far_view.get())};
  m.group = gpu.bind_group("shadow", layout, entries);
  // Same layout and entries as the first group, but a distinct object.
  m.regroup = gpu.bind_group("shadow, again", layout, entries);
  return m;
}

std::array<std::byte, kEventsBytes> initial_events() {
  std::array<std::byte, kEventsBytes> block{};
  const float start = -100.0f;
  // Sets one float in each of ten 16-byte records, at offsets 520, 536 and so on to 664; all other
  // bytes stay zero. The offsets follow the events block's layout and must move with it.
  for (std::size_t k = 0; k < 10; ++k) std::memcpy(block.data() + 520 + 16 * k, &start, sizeof start);
  return block;
}

// Two triangles per cell over 417 x 417 vertices numbered row by row, so a + 417 is the vertex one
// row on. Cell (0, 0) gives 0, 417, 1 and 1, 417, 418; the last index is 173888, too large for 16
// bits.
std::vector<std::uint32_t> terrain_grid() {
  std::vector<std::uint32_t> out(416u * 416u * 6u);
  std::size_t n = 0;
  for (std::uint32_t r = 0; r < 416; ++r)
    for (std::uint32_t c = 0; c < 416; ++c) {
      const std::uint32_t a = r * 417 + c;
      for (std::uint32_t i : {a, a + 417, a + 1, a + 1, a + 417, a + 418}) out[n++] = i;
    }
  return out;
}

// Uses the fine grid's vertex numbering but takes every second vertex, so both index lists fit the
// same vertices. A step of one row is 2 * 417 = 834: cell (0, 0) gives 0, 834, 2 and 2, 834, 836,
// and the last cell also ends at 173888.
std::vector<std::uint32_t> terrain_grid_coarse() {
  std::vector<std::uint32_t> out(208u * 208u * 6u);
  std::size_t n = 0;
  for (std::uint32_t r = 0; r < 208; ++r)
    for (std::uint32_t c = 0; c < 208; ++c) {
      const std::uint32_t a = 2 * r * 417 + 2 * c;
      for (std::uint32_t i : {a, a + 834, a + 2, a + 2, a + 834, a + 836}) out[n++] = i;
    }
  return out;
}

std::vector<std::uint8_t> bake_lattice() {
  // round(255 * hash12(column, row)) of the folded coordinates, with the coordinates' fractions
  // taken once a column and once a row. The sums are finite, at least 0 and below 2^15, so a
  // cast floors them and rounds half away from zero as std::round does; the bytes stay the same.
  auto folded = [](std::uint32_t i) { return i < kLatticeSide / 2 ? double(i) : double(i) - kLatticeSide; };
  std::vector<double> columns(kLatticeSide);
  for (std::uint32_t c = 0; c < kLatticeSide; ++c) columns[c] = noise::hash_coord(folded(c));
  std::vector<std::uint8_t> out(std::size_t{kLatticeSide} * kLatticeSide);
  std::uint8_t* at = out.data();
  for (std::uint32_t r = 0; r < kLatticeSide; ++r) {
    const double y = noise::hash_coord(folded(r));
    for (std::uint32_t c = 0; c < kLatticeSide; ++c) {
      const double sum = noise::hash_sum(columns[c], y);
      // The fraction is below 1, so v stays below 255 and rounding up gives 255 at most, which
      // fits the byte. A sum of 3.5 gives 127.5, stored as 128.
      const double v = 255.0 * (sum - static_cast<double>(static_cast<std::int32_t>(sum)));
      const auto whole = static_cast<std::int32_t>(v);
      *at++ = static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
    }
  }
  return out;
}

// Four floats per cell: hashes 1 to 3, then a zero. Cells run from -48 to 47 on both axes, so the
// first texel is cell (-48, -48). They are packed 96 to a row without padding, which lines up with
// the texture's rows only while kLookupsWidth is 96.
std::vector<float> ice_rows() {
  std::vector<float> out(std::size_t{kLookupsWidth} * 96 * 4);
  std::size_t n = 0;
  for (std::int32_t r = 0; r < 96; ++r)
    for (std::int32_t c = 0; c < 96; ++c) {
      for (std::uint32_t k = 1; k <= 3; ++k) out[n++] = ice::hash(c - 48, r - 48, k);
      out[n++] = 0.0f;
    }
  return out;
}

}  // namespace kor::render
