#pragma once
// The painter every HUD and screen routine draws through. Two back ends: the draw-list painter
// (layers of the UI toolkit, tessellated by us with premultiplied colours and anti-aliased edges
// that fade to nothing) and the recording painter (recording.h), which keeps each call with its
// exact geometry and text runs so tests compare what was painted without a GPU.
//
// Shapes: rectangles with per-corner radii and a stroke inside, on or outside the edge; circles;
// segments; open or closed paths (a filled path must be convex, see `polygon` for others);
// dashed paths; meshes of coloured vertices; laid-out text; textured rectangles. `push_clip`
// narrows the clip to its intersection with the current one; `set_opacity` multiplies every
// colour painted after it (all four bytes).
#include <cstdint>
#include <span>

#include "app/ui/geometry.h"
#include "app/ui/text.h"

namespace kor::ui {

class TextLayout;

using TextureId = std::uint32_t;  // 0: no texture (solid)

struct MeshVertex {
  Vec2 pos;
  Vec2 uv;
  Color color;
};

class Painter {
 public:
  explicit Painter(TextLayout* text) : text_(text) {}
  virtual ~Painter() = default;
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  virtual Rect clip() const = 0;
  virtual void push_clip(Rect r) = 0;
  virtual void pop_clip() = 0;
  float opacity() const { return opacity_; }
  void set_opacity(float k) { opacity_ = k < 0 ? 0 : k > 1 ? 1 : k; }

  virtual void rect(Rect r, Radii radii, Color fill, Stroke stroke = {}, StrokePlace place = StrokePlace::Inside) = 0;
  virtual void circle(Vec2 c, float radius, Color fill, Stroke stroke = {}) = 0;
  virtual void line(Vec2 a, Vec2 b, Stroke stroke) = 0;
  virtual void path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke,
                    StrokePlace place = StrokePlace::Middle) = 0;
  virtual void dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float offset = 0) = 0;
  virtual void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                    TextureId texture = 0) = 0;
  // The galley's top-left at `pos`; sections with a transparent colour use `fallback`.
  virtual void text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity = 1) = 0;
  virtual void image(TextureId texture, Rect r, Rect uv, Color tint) = 0;

  // Any simple polygon, concave ones too: cut into triangles and drawn as a mesh.
  void polygon(std::span<const Vec2> points, Color fill);
  // Shorthands.
  void fill_rect(Rect r, float radius, Color fill) { rect(r, Radii(radius), fill); }
  void stroke_rect(Rect r, float radius, Stroke s, StrokePlace place = StrokePlace::Inside) {
    rect(r, Radii(radius), {}, s, place);
  }
  void polyline(std::span<const Vec2> points, Stroke s) { path(points, false, {}, s); }

  // The text layout through the fonts of this painter's context.
  TextLayout& layout() const { return *text_; }
  bool has_layout() const { return text_ != nullptr; }

 protected:
  Color faded(Color c) const { return opacity_ >= 1 ? c : scale(c, opacity_); }

 private:
  TextLayout* text_;
  float opacity_ = 1;
};

// Triangles (index triples into `points`) covering a simple polygon, by ear clipping.
std::vector<std::uint32_t> triangulate(std::span<const Vec2> points);

}  // namespace kor::ui
