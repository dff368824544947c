/*
 * Reads the mech's model blob and skin maps and hands them on as triangle lists and a bind group.
 * The blob is checked once in parse, which keeps views into its bytes; the functions that expand a
 * part rely on those checks and repeat none of them. The skin path decodes three JPEGs, requires
 * equal sizes, packs them into two RGBA mip chains and uploads these. Errors travel as a Result,
 * except in mech_part, where a bad built-in blob is logged and gives an empty list.
 */
#include "render/mesh/skin.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>

#include "base/log.h"
#include "content/blobs.h"
#include "render/pipelines.h"

namespace kor::render::skin {
namespace {

namespace abi = gpu::abi;

// Builds the value from single bytes, low byte first, so neither alignment nor the host's byte
// order matters. The caller must have checked the range.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
float f32_at(std::span<const std::uint8_t> b, std::size_t at) {
  const std::uint32_t v = u32_at(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// mgr must stay the first member: jpeg_fail gets a pointer to it and casts that to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's own error_exit ends the process; this one jumps back to decode_into. The text is
// formatted before the jump, while the decoder still exists.
[[noreturn]] void jpeg_fail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr) {}

// The decoder's own frame: nothing in it has a destructor for the jump to skip.
bool decode_into(std::span<const std::uint8_t> bytes, Image& out, JpegError& err) {
  // Zeroed so that the destroy call after an early failure finds null pointers, not garbage.
  jpeg_decompress_struct d{};
  // jpeg_std_error fills in each handler, so the two replacements have to follow it, and all of
  // this precedes jpeg_create_decompress, which can itself report an error.
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.output_message = jpeg_quiet;
  // Zero on the first pass, 1 when jpeg_fail jumps here. out may then be partly filled, so the
  // caller must discard it.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  // Must stand between the header read, which sets a default, and the start. The row arithmetic
  // below counts on three bytes a pixel.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  out.width = d.output_width;
  out.height = d.output_height;
  if (out.width != 0 && out.height != 0) {
    out.rgb.resize(std::size_t{out.width} * out.height * 3);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = &out.rgb[std::size_t{d.output_scanline} * out.width * 3];
      jpeg_read_scanlines(&d, &row, 1);
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// The blob is parsed on the first call and the outcome kept, failure included, so a bad blob is
// logged once and later calls return null. The model holds views, so the content bytes must
// outlive it.
const Model* builtin() {
  static const std::optional<Model> model = []() -> std::optional<Model> {
    auto parsed = parse(content::mech_model());
    if (parsed) return *parsed;
    log::error(kTarget, "{}", parsed.error().message);
    return std::nullopt;
  }();
  return model ? &*model : nullptr;
}

// Needs at least one level, the full-size one first. Rows are tightly packed, which a queue write
// accepts without the 256-byte row alignment that buffer copies demand.
gpu::Texture upload_chain(const gpu::Gpu& gpu, const char* label, abi::TextureFormat format,
                          const std::vector<Level>& chain) {
  gpu::TextureDesc d;
  d.label = label;
  d.size = {chain[0].width, chain[0].height, 1};
  d.format = format;
  d.usage = abi::texture_usage::kCopyDst | abi::texture_usage::kTextureBinding;
  d.mip_levels = static_cast<std::uint32_t>(chain.size());
  gpu::Texture t = gpu.texture(d);
  for (std::uint32_t k = 0; k < chain.size(); ++k) {
    abi::TexelCopyTextureInfo dst{};
    dst.texture = t.get();
    dst.mip_level = k;
    abi::TexelCopyBufferLayout layout{};
    layout.bytes_per_row = chain[k].width * 4;
    layout.rows_per_image = chain[k].height;
    abi::Extent3D size{chain[k].width, chain[k].height, 1};
    gpu::api().queue_write_texture(gpu.queue(), &dst, chain[k].rgba.data(), chain[k].rgba.size(), &layout, &size);
  }
  return t;
}

}  // namespace

Result<Model> parse(std::span<const std::uint8_t> blob) {
  if (blob.size() < kHeaderBytes) return fail("mech model: {} bytes, shorter than its header", blob.size());
  if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin())) return fail("mech model: not a KORMECH1 blob");
  if (const std::uint32_t n = u32_at(blob, 8); n != kParts) return fail("mech model: {} parts, not {}", n, kParts);
  Model model;
  std::size_t at = kHeaderBytes;
  for (std::uint32_t k = 0; k < kParts; ++k) {
    // at never passes the end of the blob, because each part's body is checked before at moves on,
    // so this subtraction cannot wrap.
    if (blob.size() - at < kPartHeaderBytes) return fail("mech model: truncated in part {}", k);
    PartView& p = model[k];
    p.vertex_count = u32_at(blob, at);
    p.index_count = u32_at(blob, at + 4);
    for (int i = 0; i < 3; ++i) {
      p.min[i] = f32_at(blob, at + 8 + 4 * i);
      p.max[i] = f32_at(blob, at + 20 + 4 * i);
    }
    if (p.index_count % 3 != 0) return fail("mech model: part {} has {} indices, not whole triangles", k, p.index_count);
    // Computed in 64 bits, since counts from the blob could wrap 32: 4,000,000,000 indices alone
    // take 8,000,000,000 bytes.
    const std::uint64_t body = std::uint64_t{kVertexBytes} * p.vertex_count + 2ull * p.index_count;
    if (blob.size() - at - kPartHeaderBytes < body) return fail("mech model: truncated in part {}", k);
    p.vertices = blob.subspan(at + kPartHeaderBytes, std::size_t{kVertexBytes} * p.vertex_count);
    p.indices = blob.subspan(at + kPartHeaderBytes + p.vertices.size(), 2 * std::size_t{p.index_count});
    // With 100 vertices, index 99 passes and 100 fails. vertex_position and expand_part read by
    // these indices without a test of their own.
    for (std::uint32_t i = 0; i < p.index_count; ++i)
      if (u16_at(p.indices, 2 * i) >= p.vertex_count)
        return fail("mech model: part {} indexes vertex {} of {}", k, u16_at(p.indices, 2 * i), p.vertex_count);
    at += kPartHeaderBytes + static_cast<std::size_t>(body);
  }
  if (at != blob.size()) return fail("mech model: {} bytes after the last part", blob.size() - at);
  return model;
}

// Maps 0 to the part's min and 65535 to its max: with bounds -1 and 3, a stored 13107 is a fifth
// of the way, so -0.2.
std::array<float, 3> vertex_position(const PartView& part, std::uint32_t vertex) {
  std::array<float, 3> p{};
  for (int i = 0; i < 3; ++i) {
    const float q = static_cast<float>(u16_at(part.vertices, std::size_t{vertex} * kVertexBytes + 2 * i));
    p[i] = q / 65535.0f * (part.max[i] - part.min[i]) + part.min[i];
  }
  return p;
}

// Writes one vertex per index, so shared vertices repeat until weld joins them again. Colour, aux
// and wind keep their defaults.
Triangles expand_part(const PartView& part) {
  Triangles out;
  out.reserve(part.index_count);
  for (std::uint32_t i = 0; i < part.index_count; ++i) {
    const std::uint32_t v = u16_at(part.indices, 2 * std::size_t{i});
    const std::size_t at = std::size_t{v} * kVertexBytes;
    MeshVertex m;
    m.pos = vertex_position(part, v);
    std::array<float, 3> n{};
    // The bytes are signed: 129 reads as -127 and gives -1.
    for (int k = 0; k < 3; ++k) n[k] = static_cast<float>(static_cast<std::int8_t>(part.vertices[at + 6 + k])) / 127.0f;
    // The floor keeps a zero normal from dividing by zero; it stays zero.
    const float len = std::max(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6f);
    m.nrm = {n[0] / len, n[1] / len, n[2] / len};
    m.uv = {static_cast<float>(u16_at(part.vertices, at + 10)) / 65535.0f,
            static_cast<float>(u16_at(part.vertices, at + 12)) / 65535.0f};
    out.push_back(m);
  }
  return out;
}

Triangles mech_part(std::uint32_t k) {
  if (k >= kParts) return {};
  const Model* m = builtin();
  return m != nullptr ? expand_part((*m)[k]) : Triangles{};
}

// The image and error record live in this frame, outside the one the jump returns to, so both are
// intact and properly destroyed after a failure.
Result<Image> decode_jpeg(std::span<const std::uint8_t> bytes) {
  Image img;
  JpegError err{};
  if (!decode_into(bytes, img, err)) return fail("skin atlas: {}", err.message);
  if (img.width == 0 || img.height == 0) return fail("skin atlas: no size");
  return img;
}

// Keeps three bytes a texel and fills the first alone, the one zip_rgba takes from its second map.
std::vector<std::uint8_t> paint_code(std::span<const std::uint8_t> code) {
  std::vector<std::uint8_t> out(code.size(), 0);
  for (std::size_t i = 0; i + 2 < code.size(); i += 3) out[i] = code_alpha(code[i + 1], code[i + 2]);
  return out;
}

// Both maps need width x height x 3 bytes; load's size checks ensure it. Alpha comes from the
// second map's first channel: the paint value for the albedo, the code map's red for the normals.
std::vector<std::uint8_t> zip_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                                   std::span<const std::uint8_t> second) {
  const std::size_t n = std::size_t{width} * height;
  std::vector<std::uint8_t> out(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    out[i * 4] = rgb[i * 3];
    out[i * 4 + 1] = rgb[i * 3 + 1];
    out[i * 4 + 2] = rgb[i * 3 + 2];
    out[i * 4 + 3] = second[i * 3];
  }
  return out;
}

// Halves down to 1 x 1, holding a side that reaches 1 first: 8 x 2, 4 x 1, 2 x 1, 1 x 1. Odd sizes
// round down, so a width of 5 becomes 2 and its last column is not sampled.
std::vector<Level> pack_maps(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb,
                             std::span<const std::uint8_t> second) {
  std::vector<Level> chain;
  chain.push_back({width, height, zip_rgba(width, height, rgb, second)});
  while (chain.back().width > 1 || chain.back().height > 1) {
    const Level& a = chain.back();
    Level b{std::max(a.width / 2, 1u), std::max(a.height / 2, 1u), {}};
    b.rgba.resize(std::size_t{b.width} * b.height * 4);
    for (std::uint32_t y = 0; y < b.height; ++y)
      for (std::uint32_t x = 0; x < b.width; ++x) {
        // The clamps matter once a side is 1: both samples then fall on texel 0 instead of reading
        // past the edge.
        const std::uint32_t x0 = std::min(2 * x, a.width - 1), x1 = std::min(2 * x + 1, a.width - 1);
        const std::uint32_t y0 = std::min(2 * y, a.height - 1), y1 = std::min(2 * y + 1, a.height - 1);
        for (int c = 0; c < 4; ++c) {
          const auto at = [&](std::uint32_t xx, std::uint32_t yy) {
            return static_cast<std::uint32_t>(a.rgba[(std::size_t{yy} * a.width + xx) * 4 + c]);
          };
          // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2 is 11, where 43
          // >> 2 would be 10.
          b.rgba[(std::size_t{y} * b.width + x) * 4 + c] =
              static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) >> 2);
        }
      }
    // a refers into chain and may dangle after this push, so it is fetched anew each round.
    chain.push_back(std::move(b));
  }
  return chain;
}

// Nothing reaches the GPU until the three maps have decoded and matched. With equal byte counts,
// equal widths imply equal heights.
Result<SkinAtlas> SkinAtlas::load(const gpu::Gpu& gpu, abi::BindGroupLayout layout, std::span<const std::uint8_t> colour,
                                  std::span<const std::uint8_t> normal, std::span<const std::uint8_t> code) {
  auto c = decode_jpeg(colour);
  if (!c) return std::unexpected(c.error());
  auto n = decode_jpeg(normal);
  if (!n) return std::unexpected(n.error());
  auto k = decode_jpeg(code);
  if (!k) return std::unexpected(k.error());
  if (c->rgb.size() != n->rgb.size() || c->rgb.size() != k->rgb.size())
    return fail("skin atlas: its maps differ in size");
  // Same lengths but other shapes would pair texels wrongly.
  if (c->width != n->width || c->width != k->width) return fail("skin atlas: its maps differ in size");

  SkinAtlas a;
  const std::vector<std::uint8_t> alpha = paint_code(k->rgb);
  // The colour is sRGB, while its alpha is read linearly as that format defines. The normals are
  // plain numbers and take the format without the curve.
  a.albedo = upload_chain(gpu, "skin albedo", abi::TextureFormat::RGBA8UnormSrgb,
                          pack_maps(c->width, c->height, c->rgb, alpha));
  a.normal = upload_chain(gpu, "skin normal", abi::TextureFormat::RGBA8Unorm,
                          pack_maps(n->width, n->height, n->rgb, k->rgb));
  a.albedo_view = gpu.view(a.albedo.get());
  a.normal_view = gpu.view(a.normal.get());
  abi::SamplerDescriptor sd{};
  sd.label = gpu::sv("skin");
  sd.mag_filter = abi::FilterMode::Linear;
  sd.min_filter = abi::FilterMode::Linear;
  sd.mipmap_filter = abi::MipmapFilterMode::Linear;
  sd.lod_min_clamp = 0.0f;
  sd.lod_max_clamp = 32.0f;
  // WebGPU allows anisotropy above 1 only when the three filters are linear, so these settings
  // change together.
  sd.max_anisotropy = 4;
  a.sampler = gpu.sampler(sd);
  // Slots 0, 1 and 2 must match the layout the caller passes in.
  const abi::BindGroupEntry entries[] = {gpu::bind::texture(0, a.albedo_view.get()),
                                         gpu::bind::texture(1, a.normal_view.get()),
                                         gpu::bind::sampler(2, a.sampler.get())};
  a.group = gpu.bind_group("skin", layout, entries);
  return a;
}

Result<SkinAtlas> SkinAtlas::load(const gpu::Gpu& gpu, abi::BindGroupLayout layout) {
  return load(gpu, layout, content::skin_colour_map(), content::skin_normal_map(), content::skin_code_map());
}

}  // namespace kor::render::skin
