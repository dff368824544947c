/*
 * Builds the break-up patterns of the two panel families and answers questions about single
 * pieces. Each pattern scatters seeds densely near one corner and cuts the panel box into one
 * convex cell per seed; the first query fills the shared tables, which are only read after that. A
 * Piece stores just its box, pattern and cell index, so piece_solid looks the cell up, turns it to
 * the panel's axis and scales it to the box. The random draws come from fixed seeds, so piece
 * indices mean the same cells as long as neither the draws nor their order change.
 */
#include "sim/shapes/fracture.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/common/rng.h"

namespace kor::fracture {
namespace {

using Pattern = std::vector<Solid>;
using Tables = std::array<std::array<Pattern, 8>, 2>;

// Family 0 starts three seeds near its corner, family 1 four; odd kinds aim for two more.
constexpr std::uint32_t kSeedBase[2] = {1002183, 1106912};
constexpr std::size_t kNearCorner[2] = {3, 4};
constexpr std::size_t kSeedTotal[2] = {9, 11};
// Ends the search when the spacing rule leaves no room, in which case a pattern has fewer seeds
// than its target.
constexpr int kAttempts = 4000;
// Flattens the cut planes' tilt through the thickness, so that cuts run almost straight.
constexpr float kDepthTilt = 0.18f;
constexpr float kMinCellVolume = 1e-4f;

// The once flag makes concurrent first callers wait until all sixteen patterns are complete.
const Tables& tables() {
  static Tables t;
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::uint8_t family = 0; family < 2; ++family) {
      for (std::uint8_t kind = 0; kind < 8; ++kind) t[family][kind] = build_tables(family, kind);
    }
  });
  return t;
}

const Pattern& pattern(std::uint8_t axis, std::uint8_t kind) {
  if (kind >= 8) panic("index out of bounds: fracture pattern kind above 7");
  return tables()[family_of(axis)][kind];
}

}  // namespace

std::vector<Solid> build_tables(std::uint8_t family, std::uint8_t kind) {
  if (family > 1 || kind >= 8) panic("index out of bounds: fracture pattern");
  const glm::vec3 box = kFamilyBox[family];
  const float w = box.x, h = box.y, th = box.z;
  Pcg32 g = Pcg32::from_seed(kSeedBase[family] + 7919u * kind);
  // Bits 1 and 2 of kind choose the dense corner: kind 6 puts it at (w, h), kind 1 at (0, 0).
  // variant_for composes kinds from the same bits.
  const float cx = (kind & 2) ? w : 0.0f;
  const float cy = (kind & 4) ? h : 0.0f;

  std::vector<glm::vec3> seeds;
  for (std::size_t i = 0; i < kNearCorner[family]; ++i) {
    // The draws are separate statements because the evaluation order of function arguments is not
    // fixed, and swapping two draws would change the pattern.
    const float u1 = g.next_f32();
    const float u2 = g.next_f32();
    const float ox = 0.2f + 1.4f * u1;
    const float oy = 0.2f + 1.4f * u2;
    const float x = cx != 0.0f ? cx - ox : cx + ox;
    const float y = cy != 0.0f ? cy - oy : cy + oy;
    seeds.emplace_back(std::clamp(x, 0.0f, w), std::clamp(y, 0.0f, h), 0.0f);
  }
  const std::size_t total = kSeedTotal[family] + 2 * (kind & 1);
  for (int attempt = 0; attempt < kAttempts && seeds.size() < total; ++attempt) {
    const float u1 = g.next_f32();
    const float u2 = g.next_f32();
    const float u3 = g.next_f32();
    const float x = w * u1;
    const float y = h * u2;
    const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    // Keeps a candidate with probability 1 at the dense corner, falling towards 0.2 far away. All
    // three numbers are drawn before the test, so a rejected attempt uses up as many as an
    // accepted one.
    if (!(0.8f * math::exp(-d / 3.0f) + 0.2f > u3)) continue;
    // Seeds must lie further apart away from the corner, which makes the cells larger there: 0.5 m
    // at the corner, 1.9 m at a distance of 4 m.
    const float spacing = 0.35f * d + 0.5f;
    const bool apart = std::all_of(seeds.begin(), seeds.end(), [&](const glm::vec3& s) {
      return std::sqrt((s.x - x) * (s.x - x) + (s.y - y) * (s.y - y)) > spacing;
    });
    if (apart) seeds.emplace_back(x, y, 0.0f);
  }
  for (glm::vec3& s : seeds) {
    const float u = g.next_f32();
    // Depths fall in the middle half of the thickness, from 0.25 to 0.75 of th.
    s.z = (0.5f * u - 0.25f) * th + 0.5f * th;
  }

  std::vector<Solid> cells;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    const glm::vec3 s = seeds[i];
    Solid cell = box_solid(glm::vec3(0.0f), box, 2);
    for (std::size_t j = 0; j < seeds.size() && !cell.faces.empty(); ++j) {
      if (j == i) continue;
      const glm::vec3 o = seeds[j];
      const glm::vec3 n = normalise(glm::vec3(o.x - s.x, o.y - s.y, kDepthTilt * (o.z - s.z)));
      // The plane passes through the midpoint of the two seeds, and the other seed's cell is cut
      // by the same plane from the other side, so neighbouring cells meet without gap or overlap.
      cell = split_shape(cell, n, glm::dot(n, (s + o) / 2.0f), FaceKind::Cut);
    }
    if (volume(cell) < kMinCellVolume) continue;
    for (glm::vec3& v : cell.verts) v = v / box - 0.5f;
    // Dividing the vertices by the box stretches the shape unevenly, so normals are multiplied by
    // it instead to stay perpendicular to their faces.
    for (Face& f : cell.faces) f.normal = normalise(f.normal * box);
    cells.push_back(std::move(cell));
  }
  return cells;
}

// The two axes read here are the ones onto which pieces turns the pattern's width and height. For
// axis 0, p.z = 0.3, p.y = -0.2 and low_bit 1 give 1 + 2 + 0 = 3.
std::uint8_t variant_for(std::uint8_t axis, glm::vec3 p, std::uint8_t low_bit) {
  const float a = axis == 0 ? p.z : p.x;
  const float b = axis == 1 ? p.z : p.y;
  return static_cast<std::uint8_t>((low_bit & 1) + (a > 0.0f ? 2 : 0) + (b > 0.0f ? 4 : 0));
}

std::size_t piece_count(std::uint8_t axis, std::uint8_t kind) { return pattern(axis, kind).size(); }

std::size_t piece_count(const Piece& p) { return piece_count(p.axis, p.kind); }

Solid pieces(std::uint8_t axis, std::uint8_t kind, std::size_t piece) {
  if (axis > 2) panic("index out of bounds: fracture axis above 2");
  const Pattern& pat = pattern(axis, kind);
  if (piece >= pat.size()) panic("index out of bounds: fracture piece past the pattern");
  Solid s = pat[piece];
  if (axis == 2) return s;
  // Swapping z with the thin axis leaves an axis 0 panel's width along z and an axis 1 slab's
  // height along z.
  auto turn = [axis](glm::vec3& v) { std::swap(v.z, axis == 0 ? v.x : v.y); };
  for (glm::vec3& v : s.verts) turn(v);
  for (Face& f : s.faces) {
    turn(f.normal);
    std::reverse(f.idx.begin(), f.idx.end());  // the exchange mirrors the solid
  }
  return s;
}

Solid piece_solid(const Piece& p) {
  Solid s = p.piece == kWholePiece ? box_solid(glm::vec3(-0.5f), glm::vec3(0.5f), p.axis)
                                   : pieces(p.axis, p.kind, p.piece);
  const glm::vec3 size = p.max - p.min;
  const glm::vec3 mid = (p.min + p.max) / 2.0f;
  for (glm::vec3& v : s.verts) v = v * size + mid;
  return s;
}

std::vector<Piece> expand_piece(const Piece& p) {
  if (p.piece != kWholePiece) return {p};
  const std::size_t n = piece_count(p);
  std::vector<Piece> out(n, p);
  // Patterns aim for at most 13 seeds, so an index fits the byte and cannot collide with
  // kWholePiece.
  for (std::size_t i = 0; i < n; ++i) out[i].piece = static_cast<std::uint8_t>(i);
  return out;
}

bool piece_in_front(glm::vec3 plane_point, glm::vec3 plane_normal, const Piece& p) {
  return glm::dot(centroid(piece_solid(p)) - plane_point, plane_normal) > 0.0f;
}

// True for pieces of the reference's own panel, judged by equal box, axis and pattern, whose
// centroid is within 1.8 m of the point. The cell index is not compared, so the reference can
// match itself.
bool piece_near(const Piece& reference, glm::vec3 point, const Piece& p) {
  if (p.axis != reference.axis || p.kind != reference.kind || p.min != reference.min ||
      p.max != reference.max) {
    return false;
  }
  const glm::vec3 d = centroid(piece_solid(p)) - point;
  return std::sqrt(glm::dot(d, d)) < 1.8f;
}

std::vector<float> piece_masses(const std::vector<std::pair<Solid, Piece>>& solids) {
  std::vector<float> out;
  out.reserve(solids.size());
  for (const auto& [solid, piece] : solids) {
    out.push_back(volume(solid) * (piece.axis == 1 ? 2.4f : 1.7f));
  }
  return out;
}

}  // namespace kor::fracture
