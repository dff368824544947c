#pragma once
// The recording painter: keeps every call as a shape with its exact geometry (colours after the
// opacity), and every text as one run per section, so HUD and screen code is tested headless.
#include <string>
#include <vector>

#include "app/ui/painter.h"

namespace kor::ui {

struct Shape {
  enum class Kind : std::uint8_t { Rect, Circle, Line, Path, Dashed, Mesh, Text, Image };
  Kind kind = Kind::Rect;
  Rect rect;           // Rect, Image; Text: the galley's rectangle at its position
  Radii radii;         // Rect
  Vec2 a, b;           // Circle centre (a); Line ends; Text position (a)
  float radius = 0;    // Circle
  Color fill;          // fill, or a text's colour
  Stroke stroke;
  StrokePlace place = StrokePlace::Middle;
  std::vector<Vec2> points;  // Path, Dashed, Mesh
  bool closed = false;
  float dash = 0, gap = 0;
  std::string text;    // one section of a text
  Font font;
  float spacing = 0;
  bool italic = false;
  Rect clip;
  std::uint32_t texture = 0;
};

class RecordingPainter final : public Painter {
 public:
  explicit RecordingPainter(TextLayout* text, Rect clip = {-1e9f, -1e9f, 1e9f, 1e9f});

  Rect clip() const override { return clips_.back(); }
  void push_clip(Rect r) override { clips_.push_back(clips_.back().intersect(r)); }
  void pop_clip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }
  void rect(Rect r, Radii radii, Color fill, Stroke stroke, StrokePlace place) override;
  void circle(Vec2 c, float radius, Color fill, Stroke stroke) override;
  void line(Vec2 a, Vec2 b, Stroke stroke) override;
  void path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke, StrokePlace place) override;
  void dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float offset) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, TextureId texture) override;
  void text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity) override;
  void image(TextureId texture, Rect r, Rect uv, Color tint) override;

  std::vector<Shape> shapes;
  // Only the texts, in order.
  std::vector<const Shape*> texts() const;

 private:
  Shape& add(Shape::Kind kind);
  std::vector<Rect> clips_;
};

// Paints every call on two painters: what a screen draws on screen is also recorded.
class TeePainter final : public Painter {
 public:
  TeePainter(Painter& first, Painter& second) : Painter(&first.layout()), a_(first), b_(second) {}

  Rect clip() const override { return a_.clip(); }
  void push_clip(Rect r) override { a_.push_clip(r), b_.push_clip(r); }
  void pop_clip() override { a_.pop_clip(), b_.pop_clip(); }
  void rect(Rect r, Radii radii, Color fill, Stroke stroke, StrokePlace place) override {
    both([&](Painter& p) { p.rect(r, radii, fill, stroke, place); });
  }
  void circle(Vec2 c, float radius, Color fill, Stroke stroke) override {
    both([&](Painter& p) { p.circle(c, radius, fill, stroke); });
  }
  void line(Vec2 a, Vec2 b, Stroke stroke) override { both([&](Painter& p) { p.line(a, b, stroke); }); }
  void path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke, StrokePlace place) override {
    both([&](Painter& p) { p.path(points, closed, fill, stroke, place); });
  }
  void dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float offset) override {
    both([&](Painter& p) { p.dashed(points, stroke, dash, gap, offset); });
  }
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, TextureId texture) override {
    both([&](Painter& p) { p.mesh(vertices, indices, texture); });
  }
  void text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity) override {
    both([&](Painter& p) { p.text(pos, galley, fallback, opacity); });
  }
  void image(TextureId texture, Rect r, Rect uv, Color tint) override {
    both([&](Painter& p) { p.image(texture, r, uv, tint); });
  }

 private:
  // The tee's opacity is the one both painters paint with.
  template <class F>
  void both(F&& f) {
    a_.set_opacity(opacity());
    b_.set_opacity(opacity());
    f(a_);
    f(b_);
  }
  Painter& a_;
  Painter& b_;
};

}  // namespace kor::ui
