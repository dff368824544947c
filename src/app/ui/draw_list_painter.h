#pragma once
// The painter over one of the toolkit's draw lists: our own tessellation, so colours stay
// premultiplied and every anti-aliased fringe fades to a fully transparent vertex (the toolkit's
// own fringes keep the colour with alpha 0, which would add light under premultiplied blending).
// Text is drawn as quads of our glyph cache's pages at the frame's pixel density.
#include <vector>

#include "app/ui/painter.h"

struct ImDrawList;

namespace kor::ui {

class GlyphCache;

class DrawListPainter final : public Painter {
 public:
  DrawListPainter(ImDrawList* list, TextLayout* text, GlyphCache* glyphs, float pixels_per_point);

  Rect clip() const override;
  void push_clip(Rect r) override;
  void pop_clip() override;
  void rect(Rect r, Radii radii, Color fill, Stroke stroke, StrokePlace place) override;
  void circle(Vec2 c, float radius, Color fill, Stroke stroke) override;
  void line(Vec2 a, Vec2 b, Stroke stroke) override;
  void path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke, StrokePlace place) override;
  void dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float offset) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, TextureId texture) override;
  void text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity) override;
  void image(TextureId texture, Rect r, Rect uv, Color tint) override;

  ImDrawList* list() const { return list_; }

  // The outline points of a rounded rectangle, clockwise from the top-left corner.
  static void rounded_rect_points(Rect r, Radii radii, float pixels_per_point, std::vector<Vec2>& out);
  static void circle_points(Vec2 c, float radius, float pixels_per_point, std::vector<Vec2>& out);

 private:
  void use_texture(TextureId t);
  void fill_convex(std::span<const Vec2> points, Color c);
  void stroke_poly(std::span<const Vec2> points, bool closed, float width, Color c);

  ImDrawList* list_;
  GlyphCache* glyphs_;
  float ppp_;
  float aa_;  // one pixel in points
  TextureId bound_;
  std::vector<Vec2> scratch_, scratch2_;
};

}  // namespace kor::ui
