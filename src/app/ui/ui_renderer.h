#pragma once
// Draws the UI's output over a frame on the GPU layer: the toolkit's font atlas, the textures of
// the registry (glyph pages and screen images, uploaded again when their revision moves), vertex
// and index buffers grown as needed, one pipeline blending premultiplied colours, and the clip
// rectangles as scissors.
#include <cstdint>
#include <memory>

#include "base/error.h"
#include "app/ui/painter.h"
#include "gpu/gpu.h"

struct ImDrawData;


namespace kor::ui {

class TextureRegistry;

class Renderer {
 public:
  // The pipeline for targets of `format`; the atlas comes from the toolkit context current now.
  static Result<std::unique_ptr<Renderer>> create(const gpu::Gpu& gpu, gpu::abi::TextureFormat format);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Uploads the font atlas of the current context again (after its fonts changed).
  void upload_fonts();
  // Records one pass that keeps the target's content and draws the lists over it.
  void draw(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width, std::uint32_t height,
            const ImDrawData& data, TextureRegistry& textures);
  std::size_t textures_held() const;
  // Draws texture `id` from a view the caller owns (a render target), in place of its pixels;
  // a null view ends that.
  void bind_view(TextureId id, gpu::abi::TextureView view);
  gpu::abi::TextureFormat format() const;

 private:
  struct State;
  explicit Renderer(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace kor::ui
