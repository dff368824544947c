/*
 * Appends one Shape per paint call, or one per section for text, so tests can examine the output
 * without a screen. Each shape starts in add(), which stamps the clip then on top of the stack,
 * and colours are faded before they are stored. A shape therefore reflects the clip and opacity in
 * force at its call, and later changes leave it alone.
 */
#include "app/ui/recording.h"

#include "app/ui/text_layout.h"

namespace kor::ui {

// The starting clip stays at the bottom of the stack: pop_clip() stops at one entry, so
// clips_.back() is valid even after unmatched pops.
RecordingPainter::RecordingPainter(TextLayout* text, Rect clip) : Painter(text), clips_{clip} {}

// The reference points into `shapes` and may dangle after the next add(), so callers fill the
// shape before adding another.
Shape& RecordingPainter::add(Shape::Kind kind) {
  Shape& s = shapes.emplace_back();
  s.kind = kind;
  s.clip = clips_.back();
  return s;
}

void RecordingPainter::rect(Rect r, Radii radii, Color fill, Stroke stroke, StrokePlace place) {
  Shape& s = add(Shape::Kind::Rect);
  s.rect = r;
  s.radii = radii;
  s.fill = faded(fill);
  s.stroke = {stroke.width, faded(stroke.color)};
  s.place = place;
}

void RecordingPainter::circle(Vec2 c, float radius, Color fill, Stroke stroke) {
  Shape& s = add(Shape::Kind::Circle);
  s.a = c;
  s.radius = radius;
  s.fill = faded(fill);
  s.stroke = {stroke.width, faded(stroke.color)};
}

void RecordingPainter::line(Vec2 a, Vec2 b, Stroke stroke) {
  Shape& s = add(Shape::Kind::Line);
  s.a = a;
  s.b = b;
  s.stroke = {stroke.width, faded(stroke.color)};
}

void RecordingPainter::path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke, StrokePlace place) {
  Shape& s = add(Shape::Kind::Path);
  s.points.assign(points.begin(), points.end());
  s.closed = closed;
  s.fill = faded(fill);
  s.stroke = {stroke.width, faded(stroke.color)};
  s.place = place;
}

void RecordingPainter::dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float) {
  Shape& s = add(Shape::Kind::Dashed);
  s.points.assign(points.begin(), points.end());
  s.stroke = {stroke.width, faded(stroke.color)};
  s.dash = dash;
  s.gap = gap;
}

// Keeps positions in vertex order without the triangle indices, and the first vertex's colour
// stands for the whole mesh.
void RecordingPainter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t>, TextureId texture) {
  Shape& s = add(Shape::Kind::Mesh);
  for (const MeshVertex& v : vertices) s.points.push_back(v.pos);
  if (!vertices.empty()) s.fill = faded(vertices.front().color);
  s.texture = texture;
}

void RecordingPainter::text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity) {
  if (!galley || galley->job.sections.empty()) return;
  const float k = opacity * this->opacity();
  for (const TextSection& section : galley->job.sections) {
    Shape& s = add(Shape::Kind::Text);
    s.a = pos;
    // Each section's shape carries the whole galley's rectangle, not the part that section covers.
    s.rect = galley->rect.translated(pos);
    s.text = section.text;
    s.font = section.font;
    s.spacing = section.letter_spacing;
    s.italic = section.italic;
    const Color c = section.color.transparent() ? fallback : section.color;
    // Both opacities multiply: 0.5 passed in under a painter opacity of 0.5 scales the colour by
    // 0.25.
    s.fill = k >= 1 ? c : scale(c, k);
  }
}

void RecordingPainter::image(TextureId texture, Rect r, Rect uv, Color tint) {
  Shape& s = add(Shape::Kind::Image);
  s.rect = r;
  s.texture = texture;
  s.fill = faded(tint);
  s.points = {uv.min(), uv.max()};
}

// The pointers lead into `shapes`, so recording anything more can invalidate them.
std::vector<const Shape*> RecordingPainter::texts() const {
  std::vector<const Shape*> out;
  for (const Shape& s : shapes)
    if (s.kind == Shape::Kind::Text) out.push_back(&s);
  return out;
}

}  // namespace kor::ui
