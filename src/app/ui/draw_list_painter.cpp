/*
 * Turns outlines, images, meshes and laid-out text into triangles in an ImGui draw list, fading
 * the edges of fills and strokes over about a physical pixel. rect() and circle() build their
 * outline in scratch_ and hand it to fill_convex() and stroke_poly(), which keep edge normals in
 * scratch2_; lines, dashes and paths join at those same two. Coordinates are in points, and ppp_
 * converts them to pixels wherever rounding or detail depends on the raster. Each primitive
 * selects its texture first, then reserves space, then writes exactly the vertices and indices it
 * reserved.
 */
#include "app/ui/draw_list_painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ui/glyph_cache.h"
#include "app/ui/text_layout.h"
#include "app/ui/textures.h"

namespace kor::ui {
namespace {

ImTextureID tex_id(TextureId t) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t)); }
ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// A vector no longer than about 1e-6 gives zero instead of a division by almost nothing, so
// coinciding points yield a zero normal.
Vec2 normalised(Vec2 d) {
  const float l2 = d.x * d.x + d.y * d.y;
  if (l2 <= 1e-12f) return {0, 0};
  const float inv = 1.0f / std::sqrt(l2);
  return {d.x * inv, d.y * inv};
}

// The miter direction between two unit edge normals, long enough that offsets along it keep
// both edges at the distance asked for (capped for very sharp corners).
Vec2 miter(Vec2 n0, Vec2 n1) {
  // The mean of two unit normals shrinks as the corner sharpens; dividing it by its squared length
  // makes up for that. Normals (1, 0) and (0, 1) average to (0.5, 0.5), squared length 0.5, so the
  // result is (1, 1): one unit along both normals. The factor of 16 keeps the result at most 4
  // long, and nearly opposite normals skip the division.
  Vec2 dm = {(n0.x + n1.x) * 0.5f, (n0.y + n1.y) * 0.5f};
  const float d2 = dm.x * dm.x + dm.y * dm.y;
  if (d2 > 1e-6f) {
    const float inv = std::min(1.0f / d2, 16.0f);
    dm = dm * inv;
  }
  return dm;
}

// Twice the enclosed area by the shoelace sum; only its sign is used. With y pointing down it is
// positive for a clockwise outline: the unit square (0,0), (1,0), (1,1), (0,1) gives 2.
float signed_area(std::span<const Vec2> p) {
  float a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i], v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a;
}

// Outward unit normals of the edges i -> i + 1.
void edge_normals(std::span<const Vec2> p, bool closed, std::vector<Vec2>& out) {
  const std::size_t n = p.size();
  // Flips the normals of a counter-clockwise outline so that they point outward for either
  // winding. An open line has no outside, so its normals keep to one side of its direction.
  const float s = closed && signed_area(p) < 0 ? -1.0f : 1.0f;
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 < n ? i + 1 : 0;
    // The last point of an open line starts no edge; it repeats the previous normal so that there
    // is one entry per point.
    if (!closed && i + 1 == n) {
      out[i] = n > 1 ? out[i - 1] : Vec2{0, -1};
      break;
    }
    const Vec2 d = normalised(p[j] - p[i]);
    out[i] = {d.y * s, -d.x * s};
  }
}

}  // namespace

// aa_ is the size of one physical pixel in points, 0.5 at two pixels per point. It is computed
// from ppp_, so ppp_ must be declared before it in the class. bound_ starts as the atlas, so the
// list must have the atlas as its current texture when the painter is made.
DrawListPainter::DrawListPainter(ImDrawList* list, TextLayout* text, GlyphCache* glyphs, float pixels_per_point)
    : Painter(text), list_(list), glyphs_(glyphs), ppp_(pixels_per_point > 0 ? pixels_per_point : 1),
      aa_(1.0f / ppp_), bound_(kAtlasTexture) {}

Rect DrawListPainter::clip() const {
  const ImVec2 a = list_->GetClipRectMin(), b = list_->GetClipRectMax();
  return {a.x, a.y, b.x, b.y};
}
// The new rectangle is intersected with the current clip, so nested clips can only narrow. Each
// push needs its own pop_clip().
void DrawListPainter::push_clip(Rect r) { list_->PushClipRect(im(r.min()), im(r.max()), true); }
void DrawListPainter::pop_clip() { list_->PopClipRect(); }

// Keeps at most one texture of the painter's on the list's stack, above the atlas: going from one
// image to another pops the first and pushes the second, going back to the atlas only pops. Call
// it before PrimReserve, since a texture change can start a new draw command and reserved indices
// count towards the current one.
void DrawListPainter::use_texture(TextureId t) {
  if (t == bound_) return;
  if (bound_ != kAtlasTexture) list_->PopTextureID();
  if (t != kAtlasTexture) list_->PushTextureID(tex_id(t));
  bound_ = t;
}

// The points must form a convex outline, because the inside is filled as a fan from the first
// point. They must not live in scratch2_, which is overwritten here with the normals.
void DrawListPainter::fill_convex(std::span<const Vec2> p, Color c) {
  const std::size_t n = p.size();
  if (n < 3 || c.transparent()) return;
  use_texture(kAtlasTexture);
  std::vector<Vec2>& nrm = scratch2_;
  edge_normals(p, true, nrm);
  const ImVec2 uv = list_->_Data->TexUvWhitePixel;
  const ImU32 col = c.packed();
  const auto vtx = static_cast<int>(n * 2);
  // The fan takes n - 2 triangles and the fading rim two per edge: a quad needs 8 vertices and 6 +
  // 24 = 30 indices.
  const auto idx = static_cast<int>((n - 2) * 3 + n * 6);
  list_->PrimReserve(idx, vtx);
  // Read only after PrimReserve, which may move to a new vertex offset and restart the index count
  // at 0.
  const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (std::size_t i = 0; i < n; ++i) {
    // Each point becomes a solid vertex half a pixel inside (even index) and a transparent one
    // half a pixel outside (odd index), so the fade is centred on the true edge.
    const Vec2 dm = miter(nrm[(i + n - 1) % n], nrm[i]) * (aa_ * 0.5f);
    list_->PrimWriteVtx(im(p[i] - dm), uv, col);
    list_->PrimWriteVtx(im(p[i] + dm), uv, 0);
  }
  for (std::size_t i = 2; i < n; ++i) {
    list_->PrimWriteIdx(base);
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 * (i - 1)));
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 * i));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<ImDrawIdx>(base + 2 * i), b = static_cast<ImDrawIdx>(base + 2 * ((i + 1) % n));
    list_->PrimWriteIdx(a);
    list_->PrimWriteIdx(b);
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
    list_->PrimWriteIdx(a);
  }
}

// Draws a line centred on the points, with square ends when it is open. As in fill_convex(), the
// points must not be in scratch2_.
void DrawListPainter::stroke_poly(std::span<const Vec2> p, bool closed, float width, Color c) {
  const std::size_t n = p.size();
  if (n < 2 || width <= 0 || c.transparent()) return;
  use_texture(kAtlasTexture);
  // Thinner than a pixel: a pixel wide and fainter.
  if (width < aa_) c = scale(c, width / aa_);
  // Half the width of the solid core; a fade one pixel wide lies on either side. At one pixel per
  // point a width of 3 gives h = 1 and outer vertices at 2, so the half-strength point falls at
  // 1.5, half the width asked for.
  const float h = std::max((width - aa_) * 0.5f, 0.0f);
  std::vector<Vec2>& nrm = scratch2_;
  edge_normals(p, closed, nrm);
  const ImVec2 uv = list_->_Data->TexUvWhitePixel;
  const ImU32 col = c.packed();
  const std::size_t segments = closed ? n : n - 1;
  // Four vertices across the line at each point make three bands per segment (fade, core, fade),
  // each of two triangles, hence 18 indices.
  list_->PrimReserve(static_cast<int>(segments * 18), static_cast<int>(n * 4));
  const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 dm;
    if (closed) dm = miter(nrm[(i + n - 1) % n], nrm[i]);
    else if (i == 0) dm = nrm[0];
    else if (i + 1 == n) dm = nrm[n - 2];
    else dm = miter(nrm[i - 1], nrm[i]);
    list_->PrimWriteVtx(im(p[i] + dm * (h + aa_)), uv, 0);
    list_->PrimWriteVtx(im(p[i] + dm * h), uv, col);
    list_->PrimWriteVtx(im(p[i] - dm * h), uv, col);
    list_->PrimWriteVtx(im(p[i] - dm * (h + aa_)), uv, 0);
  }
  for (std::size_t s = 0; s < segments; ++s) {
    const auto a = static_cast<ImDrawIdx>(base + 4 * s), b = static_cast<ImDrawIdx>(base + 4 * ((s + 1) % n));
    for (int band = 0; band < 3; ++band) {
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(a + band));
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(b + band));
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(b + band + 1));
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(b + band + 1));
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(a + band + 1));
      list_->PrimWriteIdx(static_cast<ImDrawIdx>(a + band));
    }
  }
}

void DrawListPainter::rounded_rect_points(Rect r, Radii radii, float ppp, std::vector<Vec2>& out) {
  out.clear();
  // Radii stop at half the shorter side so that opposite corners can't overlap. The outer max
  // keeps the limit at 0 for an inverted rectangle, as std::clamp needs its upper bound no lower
  // than its lower one.
  const float limit = std::max(std::min(r.width(), r.height()) * 0.5f, 0.0f);
  const float rr[4] = {std::clamp(radii.tl, 0.0f, limit), std::clamp(radii.tr, 0.0f, limit),
                       std::clamp(radii.br, 0.0f, limit), std::clamp(radii.bl, 0.0f, limit)};
  const Vec2 corner[4] = {{r.min_x, r.min_y}, {r.max_x, r.min_y}, {r.max_x, r.max_y}, {r.min_x, r.max_y}};
  const Vec2 inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int k = 0; k < 4; ++k) {
    // A radius under half a pixel would not show, so the corner stays a single point.
    if (rr[k] * ppp < 0.5f) {
      out.push_back(corner[k]);
      continue;
    }
    const Vec2 centre = {corner[k].x + inward[k].x * rr[k], corner[k].y + inward[k].y * rr[k]};
    // More steps for larger corners: radius 8 at two pixels per point gives 8 + 2 = 10 steps, or
    // 11 points.
    const int steps = std::clamp(static_cast<int>(std::ceil(rr[k] * ppp * 0.5f)) + 2, 3, 16);
    // Angles grow clockwise on screen: the top left arc runs from its left end to its top, and
    // each further corner starts a quarter turn later.
    const float a0 = kPi + k * kPi * 0.5f;
    for (int i = 0; i <= steps; ++i) {
      const float a = a0 + (kPi * 0.5f) * static_cast<float>(i) / static_cast<float>(steps);
      out.push_back({centre.x + std::cos(a) * rr[k], centre.y + std::sin(a) * rr[k]});
    }
  }
}

void DrawListPainter::circle_points(Vec2 c, float radius, float ppp, std::vector<Vec2>& out) {
  out.clear();
  // The point count follows the radius in pixels: 16 pixels give 20 + 8 = 28 points.
  const int n = std::clamp(static_cast<int>(std::ceil(radius * ppp * 1.2f)) + 8, 12, 128);
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({c.x + std::cos(a) * radius, c.y + std::sin(a) * radius});
  }
}

void DrawListPainter::rect(Rect r, Radii radii, Color fill, Stroke stroke, StrokePlace place) {
  fill = faded(fill);
  stroke.color = faded(stroke.color);
  if (!fill.transparent()) {
    rounded_rect_points(r, radii, ppp_, scratch_);
    fill_convex(scratch_, fill);
  }
  if (!stroke.visible()) return;
  // Moves the stroke's centre line by half its width: an inside stroke of 4 runs 2 points in from
  // the edge and so covers the outer 4 points of the rectangle.
  const float d = place == StrokePlace::Inside ? -stroke.width * 0.5f
                  : place == StrokePlace::Outside ? stroke.width * 0.5f
                                                  : 0.0f;
  // Rounded corners change radius with the shift, so 8 becomes 6 for that stroke and the curves
  // stay concentric. A radius of 0 stays 0, which keeps square corners square under an outside
  // stroke.
  auto shift = [d](float v) { return v > 0 ? std::max(v + d, 0.0f) : 0.0f; };
  const Rect s = r.grown(d);
  if (s.empty()) return;
  rounded_rect_points(s, Radii(shift(radii.tl), shift(radii.tr), shift(radii.bl), shift(radii.br)), ppp_, scratch_);
  stroke_poly(scratch_, true, stroke.width, stroke.color);
}

void DrawListPainter::circle(Vec2 c, float radius, Color fill, Stroke stroke) {
  if (radius <= 0) return;
  circle_points(c, radius, ppp_, scratch_);
  fill_convex(scratch_, faded(fill));
  stroke_poly(scratch_, true, stroke.width, faded(stroke.color));
}

void DrawListPainter::line(Vec2 a, Vec2 b, Stroke stroke) {
  const Vec2 p[2] = {a, b};
  stroke_poly(p, false, stroke.width, faded(stroke.color));
}

// A closed path is filled as a convex outline. Inside and outside mean something only for a closed
// path of three points or more; other strokes are centred on the points.
void DrawListPainter::path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke, StrokePlace place) {
  if (closed) fill_convex(points, faded(fill));
  if (!stroke.visible()) return;
  if (!closed || place == StrokePlace::Middle || points.size() < 3) {
    stroke_poly(points, closed, stroke.width, faded(stroke.color));
    return;
  }
  std::vector<Vec2> nrm;
  edge_normals(points, true, nrm);
  std::vector<Vec2> moved(points.size());
  const float d = place == StrokePlace::Inside ? -stroke.width * 0.5f : stroke.width * 0.5f;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) moved[i] = points[i] + miter(nrm[(i + n - 1) % n], nrm[i]) * d;
  stroke_poly(moved, true, stroke.width, faded(stroke.color));
}

// The position in the dash pattern carries over from one segment to the next. With dash 4, gap 2
// and offset 5, a segment of 10 has a gap to 1, a dash to 5, a gap to 7 and a dash to 10; the next
// segment begins with that dash's last 1.
void DrawListPainter::dashed(std::span<const Vec2> points, Stroke stroke, float dash, float gap, float offset) {
  if (points.size() < 2 || dash <= 0) return;
  const float period = dash + std::max(gap, 0.0f);
  float t = std::fmod(std::max(offset, 0.0f), period);  // distance into the current period
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i], b = points[i + 1];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (len <= 0) continue;
    const Vec2 d = (b - a) * (1.0f / len);
    float at = 0;
    while (at < len) {
      const bool on = t < dash;
      const float step = std::min(on ? dash - t : period - t, len - at);
      // The stroke goes on unfaded because line() applies the fade; doing it here as well would
      // apply it twice.
      if (on) line(a + d * at, a + d * (at + step), stroke);
      at += step;
      t += step;
      if (t >= period) t -= period;
    }
  }
}

// Texture 0 means plain vertex colours, drawn through the atlas's white pixel with the vertices'
// own uv ignored. Indices count from the first of `vertices` and are moved to their place in the
// list.
void DrawListPainter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                           TextureId texture) {
  if (vertices.empty() || indices.empty()) return;
  use_texture(texture == 0 ? kAtlasTexture : texture);
  const ImVec2 white = list_->_Data->TexUvWhitePixel;
  list_->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
  const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (const MeshVertex& v : vertices) list_->PrimWriteVtx(im(v.pos), texture == 0 ? white : im(v.uv), faded(v.color).packed());
  for (const std::uint32_t i : indices) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void DrawListPainter::image(TextureId texture, Rect r, Rect uv, Color tint) {
  use_texture(texture);
  list_->PrimReserve(6, 4);
  list_->PrimRectUV(im(r.min()), im(r.max()), im(uv.min()), im(uv.max()), faded(tint).packed());
}

void DrawListPainter::text(Vec2 pos, const GalleyRef& galley, Color fallback, float opacity) {
  if (!galley || glyphs_ == nullptr || galley->job.sections.empty()) return;
  const float k = opacity * this->opacity();
  // Snapped to whole pixels so the glyphs keep their raster.
  const float ox = std::round(pos.x * ppp_) / ppp_, oy = std::round(pos.y * ppp_) / ppp_;
  for (const PlacedGlyph& g : galley->glyphs) {
    // The glyph is asked for at its size in physical pixels. Its offset and size come in pixels
    // too, and are divided by ppp_ to get back to points.
    const GlyphImage& img = glyphs_->get(g.face, g.glyph, g.size * ppp_);
    if (img.texture == 0) continue;
    const TextSection& sec = galley->job.sections[g.section];
    // A section with a transparent colour takes the caller's fallback.
    Color c = sec.color.transparent() ? fallback : sec.color;
    if (k < 1) c = scale(c, k);
    if (c.transparent()) continue;
    const float x0 = std::round((ox + g.pos.x) * ppp_ + img.offset.x) / ppp_;
    const float y0 = std::round((oy + g.pos.y) * ppp_ + img.offset.y) / ppp_;
    const float x1 = x0 + img.size.x / ppp_, y1 = y0 + img.size.y / ppp_;
    use_texture(img.texture);
    list_->PrimReserve(6, 4);
    const ImU32 col = c.packed();
    if (!g.italic) {
      list_->PrimRectUV({x0, y0}, {x1, y1}, im(img.uv.min()), im(img.uv.max()), col);
      continue;
    }
    // Oblique: the glyph sheared by 0.2 about its baseline.
    const float base = oy + g.pos.y;
    // The part above the baseline leans right and the part below leans left: an edge 10 above
    // moves by 2, one 5 below by -1.
    const float top = (base - y0) * 0.2f, bottom = (base - y1) * 0.2f;
    list_->PrimQuadUV({x0 + top, y0}, {x1 + top, y0}, {x1 + bottom, y1}, {x0 + bottom, y1}, im(img.uv.min()),
                      {img.uv.max_x, img.uv.min_y}, im(img.uv.max()), {img.uv.min_x, img.uv.max_y}, col);
  }
}

}  // namespace kor::ui
