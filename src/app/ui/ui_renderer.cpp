/*
 * Turns one frame of ImDrawData into a single render pass of indexed draws. create() builds the
 * pipeline, sampler and uniform buffer, then has upload_fonts() make the atlas and its bind group
 * from the current ImGui context. Each draw() first matches the uploaded textures to the registry,
 * then packs the draw lists into shared vertex and index buffers and records the commands that
 * survive clipping. The bind groups all share one layout, uniform buffer and sampler and differ in
 * the texture, so changing image between commands means changing the group.
 */
#include "app/ui/ui_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "app/ui/textures.h"

namespace kor::ui {
namespace abi = gpu::abi;
namespace {

// Positions arrive in points, and `view` takes them to clip space. Vertex colours and texels are
// both expected premultiplied, so their plain product is too. The three binding numbers must match
// the layout in create() and the entries of each bind group made below.
constexpr const char* kShader = R"(
struct View { scale: vec2f, translate: vec2f }
@group(0) @binding(0) var<uniform> view: View;
@group(0) @binding(1) var samp: sampler;
@group(0) @binding(2) var tex: texture_2d<f32>;

struct VIn { @location(0) pos: vec2f, @location(1) uv: vec2f, @location(2) col: vec4f }
struct VOut { @builtin(position) pos: vec4f, @location(0) col: vec4f, @location(1) uv: vec2f }

@vertex fn vs_main(v: VIn) -> VOut {
  var o: VOut;
  o.pos = vec4f(v.pos * view.scale + view.translate, 0.0, 1.0);
  o.col = v.col;
  o.uv = v.uv;
  return o;
}

@fragment fn fs_main(v: VOut) -> @location(0) vec4f {
  return v.col * textureSample(tex, samp, v.uv);
}
)";

// The vertex stride, the Uint16 index format and the byte counts in draw() rest on these sizes: 8
// bytes of position, 8 of uv and 4 of colour. An ImGui built with 32-bit indices stops here
// instead of drawing garbage.
static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);

// Doubles from 4096 until `need` fits, so a slowly growing UI seldom reallocates: 4096 stays 4096,
// 5000 gives 8192. The result is always a multiple of four.
std::uint64_t grown(std::uint64_t need) {
  std::uint64_t size = 4096;
  while (size < need) size *= 2;
  return size;
}

}  // namespace

struct Renderer::State {
  // Not owned: the Gpu given to create() has to outlive the renderer.
  const gpu::Gpu* gpu = nullptr;
  abi::TextureFormat format = abi::TextureFormat::Undefined;
  gpu::ShaderModule module;
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::RenderPipeline pipeline;
  gpu::Sampler sampler;
  gpu::Buffer uniforms;
  gpu::Texture atlas;
  gpu::TextureView atlas_view;
  gpu::BindGroup group;
  gpu::Buffer vertices, indices;
  // Capacities in bytes, not the amount in use. They start at zero, so the first draw that needs
  // room makes the buffers.
  std::uint64_t vertex_size = 0, index_size = 0;
  std::vector<std::byte> staging;  // kept between frames
  struct Held {
    // Revision of the pixels last written; sync() uploads again once the registry's differs.
    std::uint64_t revision = 0;
    gpu::Texture texture;
    gpu::TextureView view;
    gpu::BindGroup group;
  };
  std::map<TextureId, Held> held;
  std::map<TextureId, gpu::BindGroup> views;  // targets drawn as images, not uploaded
  void sync(TextureRegistry& textures);
};

// Brings `held` in line with the registry, before any draw looks up a group. Ids the registry
// dropped go first, then new or changed images are uploaded. An id held at revision 3 whose image
// is now at 4 gets its pixels rewritten; one still at 4 costs a comparison.
void Renderer::State::sync(TextureRegistry& textures) {
  for (auto it = held.begin(); it != held.end();) {
    if (textures.find(it->first) == nullptr) it = held.erase(it);
    else ++it;
  }
  for (const auto& [id, image] : textures.all()) {
    Held& h = held[id];
    if (h.revision == image.revision) continue;
    // Texture, view and group are made once per id. Later revisions write into the same texture,
    // so the group stays valid.
    if (!h.texture) {
      gpu::TextureDesc td;
      td.label = "ui texture";
      td.size = {image.width, image.height, 1};
      td.format = abi::TextureFormat::RGBA8Unorm;
      td.usage = abi::texture_usage::kTextureBinding | abi::texture_usage::kCopyDst;
      h.texture = gpu->texture(td);
      h.view = gpu->view(h.texture.get());
      const abi::BindGroupEntry entries[] = {
          gpu::bind::buffer(0, uniforms.get(), 0, 16),
          gpu::bind::sampler(1, sampler.get()),
          gpu::bind::texture(2, h.view.get()),
      };
      h.group = gpu->bind_group("ui texture", layout.get(), entries);
    }
    gpu->write_texture(h.texture.get(), image.width, image.height, 4, std::as_bytes(std::span(image.rgba)));
    h.revision = image.revision;
  }
}

std::size_t Renderer::textures_held() const { return s_->held.size(); }

// Kept apart from `held`, so sync() never drops a bound view and the registry needs no entry for
// it. Binding an id again replaces its group; draw() looks here before the uploaded textures.
void Renderer::bind_view(TextureId id, abi::TextureView view) {
  if (view == nullptr) {
    s_->views.erase(id);
    return;
  }
  const abi::BindGroupEntry entries[] = {
      gpu::bind::buffer(0, s_->uniforms.get(), 0, 16),
      gpu::bind::sampler(1, s_->sampler.get()),
      gpu::bind::texture(2, view),
  };
  s_->views[id] = s_->gpu->bind_group("ui view", s_->layout.get(), entries);
}

Renderer::Renderer(std::unique_ptr<State> s) : s_(std::move(s)) {}
// Defined here because unique_ptr needs the complete State to destroy it.
Renderer::~Renderer() = default;
abi::TextureFormat Renderer::format() const { return s_->format; }

Result<std::unique_ptr<Renderer>> Renderer::create(const gpu::Gpu& gpu, abi::TextureFormat format) {
  auto s = std::make_unique<State>();
  s->gpu = &gpu;
  s->format = format;
  auto module = gpu.shader("ui", kShader);
  if (!module) return fail("ui: {}", module.error().message);
  s->module = std::move(*module);
  const abi::BindGroupLayoutEntry entries[] = {
      gpu::layout::uniform(0, abi::shader_stage::kVertex),
      gpu::layout::sampler(1, abi::shader_stage::kFragment),
      gpu::layout::texture(2, abi::shader_stage::kFragment),
  };
  // The objects are made inside one checked call, so a failure in any of them comes back as a
  // single error and no half-built renderer is returned.
  auto made = gpu.checked([&] {
    s->layout = gpu.bind_group_layout("ui", entries);
    const abi::BindGroupLayout groups[] = {s->layout.get()};
    s->pipeline_layout = gpu.pipeline_layout("ui", groups);
    gpu::RenderPipelineDesc d;
    d.label = "ui";
    d.layout = s->pipeline_layout.get();
    d.module = s->module.get();
    gpu::VertexBufferDesc vb;
    vb.stride = sizeof(ImDrawVert);
    // The last number of each entry is the shader location in VIn. Unorm8x4 turns the four colour
    // bytes into floats from 0 to 1.
    vb.attributes = {
        {nullptr, abi::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
        {nullptr, abi::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
        {nullptr, abi::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2},
    };
    d.buffers = {vb};
    abi::BlendState blend{};
    // Premultiplied: a colour with alpha 0 adds its light.
    blend.color = {abi::BlendOperation::Add, abi::BlendFactor::One, abi::BlendFactor::OneMinusSrcAlpha};
    blend.alpha = {abi::BlendOperation::Add, abi::BlendFactor::One, abi::BlendFactor::OneMinusSrcAlpha};
    d.targets = {gpu::ColorTargetDesc{format, blend}};
    s->pipeline = gpu.render_pipeline(d);
    abi::SamplerDescriptor sd{};
    sd.mag_filter = sd.min_filter = abi::FilterMode::Linear;
    s->sampler = gpu.sampler(sd);
    // Sixteen bytes hold the two vec2f of View. The buffer is never replaced, which keeps the bind
    // groups that name it valid.
    s->uniforms = gpu.buffer("ui view", abi::buffer_usage::kUniform | abi::buffer_usage::kCopyDst, 16);
    return true;
  });
  if (!made) return fail("ui: pipeline: {}", made.error().message);
  std::unique_ptr<Renderer> r(new Renderer(std::move(s)));
  // Has to come last: the atlas group needs the layout, sampler and uniform buffer made above.
  r->upload_fonts();
  return r;
}

void Renderer::upload_fonts() {
  State& s = *s_;
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // Worked on in a copy, since the pixels belong to ImGui's atlas.
  std::vector<std::uint8_t> premultiplied(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  // Scales each colour by its alpha, rounded to nearest, to suit the pipeline's blending. White at
  // alpha 128 gives (255 * 128 + 127) / 255 = 128; at alpha 255 it stays 255.
  for (std::size_t i = 0; i < premultiplied.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      premultiplied[i + c] = static_cast<std::uint8_t>((premultiplied[i + c] * premultiplied[i + 3] + 127) / 255);
  gpu::TextureDesc td;
  td.label = "ui fonts";
  td.size = {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 1};
  td.format = abi::TextureFormat::RGBA8Unorm;
  td.usage = abi::texture_usage::kTextureBinding | abi::texture_usage::kCopyDst;
  s.atlas = s.gpu->texture(td);
  s.gpu->write_texture(s.atlas.get(), td.size.width, td.size.height, 4,
                       std::as_bytes(std::span(premultiplied)));
  s.atlas_view = s.gpu->view(s.atlas.get());
  const abi::BindGroupEntry entries[] = {
      gpu::bind::buffer(0, s.uniforms.get(), 0, 16),
      gpu::bind::sampler(1, s.sampler.get()),
      gpu::bind::texture(2, s.atlas_view.get()),
  };
  // Made anew with each upload, because the previous group still names the previous atlas view.
  s.group = s.gpu->bind_group("ui", s.layout.get(), entries);
}

void Renderer::draw(abi::CommandEncoder encoder, abi::TextureView target, std::uint32_t width,
                    std::uint32_t height, const ImDrawData& data, TextureRegistry& textures) {
  State& s = *s_;
  // With nothing to draw no pass is recorded and the target stays as it was. The texture sync
  // waits as well, until a frame that has vertices.
  if (data.TotalVtxCount == 0 || width == 0 || height == 0) return;
  const gpu::Gpu& gpu = *s.gpu;
  s.sync(textures);

  // Every list into one vertex and one index buffer; sizes kept to multiples of four.
  const std::uint64_t vbytes = static_cast<std::uint64_t>(data.TotalVtxCount) * sizeof(ImDrawVert);
  // WebGPU takes buffer writes in multiples of four bytes. Five indices are 10 bytes, rounded up
  // to 12; vertices are 20 bytes each and need no rounding.
  const std::uint64_t ibytes = (static_cast<std::uint64_t>(data.TotalIdxCount) * sizeof(ImDrawIdx) + 3) & ~3ull;
  // A larger buffer starts empty; nothing is carried over because the whole frame is written again
  // below.
  if (vbytes > s.vertex_size) {
    s.vertex_size = grown(vbytes);
    s.vertices = gpu.buffer("ui vertices", abi::buffer_usage::kVertex | abi::buffer_usage::kCopyDst, s.vertex_size);
  }
  if (ibytes > s.index_size) {
    s.index_size = grown(ibytes);
    s.indices = gpu.buffer("ui indices", abi::buffer_usage::kIndex | abi::buffer_usage::kCopyDst, s.index_size);
  }
  s.staging.resize(vbytes);
  std::size_t at = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const std::size_t bytes = static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
    std::memcpy(s.staging.data() + at, list->VtxBuffer.Data, bytes);
    at += bytes;
  }
  gpu.write_buffer(s.vertices.get(), 0, s.staging);
  // Zeroed first, so the padding after an odd number of indices has a defined value.
  s.staging.assign(ibytes, std::byte{0});
  at = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const std::size_t bytes = static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
    std::memcpy(s.staging.data() + at, list->IdxBuffer.Data, bytes);
    at += bytes;
  }
  gpu.write_buffer(s.indices.get(), 0, s.staging);

  // Points to clip space.
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const float sx = data.FramebufferScale.x, sy = data.FramebufferScale.y;
  // Scale, then translate. With a 1600 pixel target, a framebuffer scale of 2 and the display at
  // 0, x scales by 0.0025 and shifts by -1: point 0 lands at -1, point 800 at 1. The y scale is
  // negative because points grow downwards and clip space upwards.
  const std::array<float, 4> view{2.0f * sx / fw, -2.0f * sy / fh, -1.0f - data.DisplayPos.x * 2.0f * sx / fw,
                                  1.0f + data.DisplayPos.y * 2.0f * sy / fh};
  gpu.write_buffer(s.uniforms.get(), 0, std::as_bytes(std::span(view)));

  abi::RenderPassColorAttachment color{};
  color.view = target;
  color.load_op = abi::LoadOp::Load;
  color.store_op = abi::StoreOp::Store;
  abi::RenderPassDescriptor desc{};
  desc.label = gpu::sv("ui");
  desc.color_attachment_count = 1;
  desc.color_attachments = &color;
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, desc);
  const auto& api = gpu::api();
  api.render_pass_set_pipeline(pass.get(), s.pipeline.get());
  api.render_pass_set_index_buffer(pass.get(), s.indices.get(), abi::IndexFormat::Uint16, 0, ibytes);

  // The vertex start counts bytes, the index start counts indices. Both advance in the order the
  // lists were packed above, so the two walks must stay alike.
  std::uint64_t vertex_start = 0;
  std::uint32_t index_start = 0;
  abi::BindGroup bound = nullptr;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const std::uint64_t list_bytes = static_cast<std::uint64_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
    // Each list's vertices from its own offset, so no draw needs a base vertex.
    api.render_pass_set_vertex_buffer(pass.get(), 0, s.vertices.get(), vertex_start, list_bytes);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // The callback is not called; such a command is simply passed over.
      if (cmd.UserCallback != nullptr) continue;
      // Clip rectangles come in points of the display and become target pixels. The clamp matters:
      // WebGPU rejects a scissor that reaches outside the target.
      const float x0 = std::clamp((cmd.ClipRect.x - data.DisplayPos.x) * sx, 0.0f, fw);
      const float y0 = std::clamp((cmd.ClipRect.y - data.DisplayPos.y) * sy, 0.0f, fh);
      const float x1 = std::clamp((cmd.ClipRect.z - data.DisplayPos.x) * sx, 0.0f, fw);
      const float y1 = std::clamp((cmd.ClipRect.w - data.DisplayPos.y) * sy, 0.0f, fh);
      if (x1 <= x0 || y1 <= y0) continue;
      // The atlas, or a texture of the registry; an id without one draws with the atlas.
      const auto id = static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      abi::BindGroup group = s.group.get();
      // A bound view wins over uploaded pixels with the same id.
      if (const auto v = s.views.find(id); v != s.views.end()) group = v->second.get();
      else if (const auto it = s.held.find(id); id != kAtlasTexture && it != s.held.end()) group = it->second.group.get();
      if (group != bound) {
        api.render_pass_set_bind_group(pass.get(), 0, group, 0, nullptr);
        bound = group;
      }
      // Left and top round down, right and bottom to nearest: 10.6 to 20.4 becomes 10 to 20.
      const auto ix = static_cast<std::uint32_t>(x0), iy = static_cast<std::uint32_t>(y0);
      const std::uint32_t ix1 = std::min(static_cast<std::uint32_t>(x1 + 0.5f), width);
      const std::uint32_t iy1 = std::min(static_cast<std::uint32_t>(y1 + 0.5f), height);
      // A sliver from 10.1 to 10.3 rounds to no width and is skipped, which also keeps the
      // unsigned subtractions below from wrapping.
      if (ix1 <= ix || iy1 <= iy) continue;
      api.render_pass_set_scissor_rect(pass.get(), ix, iy, ix1 - ix, iy1 - iy);
      // IdxOffset counts from the list's first index, hence the added start. VtxOffset is relative
      // to the vertex buffer offset set for this list.
      api.render_pass_draw_indexed(pass.get(), cmd.ElemCount, 1, index_start + cmd.IdxOffset,
                                   static_cast<std::int32_t>(cmd.VtxOffset), 0);
    }
    // Advances even when every command of the list was skipped, or later lists would read the
    // wrong data.
    vertex_start += list_bytes;
    index_start += static_cast<std::uint32_t>(list->IdxBuffer.Size);
  }
  api.render_pass_end(pass.get());
}

}  // namespace kor::ui
