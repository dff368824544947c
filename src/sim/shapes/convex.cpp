/*
 * Cuts convex polyhedra by planes and measures them. A box from box_solid goes through repeated
 * split_shape calls, each returning a new solid and leaving its input alone; centroid and volume
 * then integrate the result over fans of triangles. Faces refer to vertices by 16-bit index, so a
 * cut renumbers the vertices it keeps. The integrals rely on faces being wound counter-clockwise
 * from outside, and the cap that closes a cut is wound to match.
 */
#include "sim/shapes/convex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <glm/geometric.hpp>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/common/transform.h"

namespace kor::fracture {
namespace {

// Vertices up to this far beyond the plane still count as inside, so a plane that merely grazes a
// face through rounding shaves nothing off.
constexpr float kKeep = 1e-5f;

std::uint16_t to_index(std::size_t i) {
  if (i > std::numeric_limits<std::uint16_t>::max()) panic("fracture: solid has too many vertices");
  return static_cast<std::uint16_t>(i);
}

const glm::vec3& vert_at(const Solid& s, std::uint16_t i) {
  if (i >= s.verts.size()) panic("index out of bounds: face index past the vertex count");
  return s.verts[i];
}

// One sixth of the triple product of a - r, b - r, c - r.
float tet_volume(glm::vec3 r, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  return glm::dot(a - r, glm::cross(b - r, c - r)) / 6.0f;
}

// Calls f(a, b, c) for the fan triangles of every face that has three or more indices.
template <class F>
void for_each_triangle(const Solid& s, F&& f) {
  for (const Face& face : s.faces) {
    if (face.idx.size() < 3) continue;
    const glm::vec3& a = vert_at(s, face.idx[0]);
    for (std::size_t k = 1; k + 1 < face.idx.size(); ++k) {
      f(a, vert_at(s, face.idx[k]), vert_at(s, face.idx[k + 1]));
    }
  }
}

// Using one of the solid's own vertices means that the faces containing it contribute zero volume;
// an empty solid falls back to the origin.
glm::vec3 reference_point(const Solid& s) {
  return s.verts.empty() ? glm::vec3(0.0f) : s.verts[0];
}

glm::vec3 vertex_mean(const Solid& s) {
  if (s.verts.empty()) return glm::vec3(0.0f);
  glm::vec3 sum(0.0f);
  for (const glm::vec3& v : s.verts) sum += v;
  return sum / static_cast<float>(s.verts.size());
}

}  // namespace

// There is no guard for zero length: a zero vector comes out as NaN.
glm::vec3 normalise(glm::vec3 v) {
  return v / std::sqrt(glm::dot(v, v));
}

Solid box_solid(glm::vec3 min, glm::vec3 max, std::uint8_t axis) {
  Solid s;
  s.verts = box_corners(min, max, 0, 8);
  struct Side {
    std::uint16_t idx[4];
    glm::vec3 normal;
    std::uint8_t along;
  };
  // The table expects corner i to have bit 0 set at max x, bit 1 at max y and bit 2 at max z; the
  // +x face, for instance, uses the odd corners 1, 3, 7, 5.
  static constexpr Side kSides[6] = {
      {{0, 4, 6, 2}, {-1.0f, 0.0f, 0.0f}, 0}, {{1, 3, 7, 5}, {1.0f, 0.0f, 0.0f}, 0},
      {{0, 1, 5, 4}, {0.0f, -1.0f, 0.0f}, 1}, {{2, 6, 7, 3}, {0.0f, 1.0f, 0.0f}, 1},
      {{0, 2, 3, 1}, {0.0f, 0.0f, -1.0f}, 2}, {{4, 5, 7, 6}, {0.0f, 0.0f, 1.0f}, 2},
  };
  for (const Side& side : kSides) {
    s.faces.push_back(Face{{side.idx[0], side.idx[1], side.idx[2], side.idx[3]},
                           side.normal,
                           side.along == axis ? FaceKind::Skin : FaceKind::Rim});
  }
  return s;
}

Solid split_shape(const Solid& s, glm::vec3 n, float d, FaceKind cap) {
  std::vector<float> dist(s.verts.size());
  for (std::size_t i = 0; i < s.verts.size(); ++i) dist[i] = glm::dot(n, s.verts[i]) - d;
  // Nothing lies beyond the plane, so the solid comes back unchanged and without a cap; this also
  // covers a solid with no vertices. When everything lies beyond it, the steps below leave an
  // empty solid instead.
  if (std::all_of(dist.begin(), dist.end(), [](float v) { return v <= kKeep; })) return s;

  Solid out;
  std::vector<std::int32_t> remap(s.verts.size(), -1);
  std::map<std::uint32_t, std::uint16_t> crossings;  // unordered edge -> new index
  std::vector<std::uint16_t> cap_loop;

  auto keep = [&](std::uint16_t a) -> std::uint16_t {
    if (remap[a] < 0) {
      remap[a] = to_index(out.verts.size());
      out.verts.push_back(s.verts[a]);
    }
    return static_cast<std::uint16_t>(remap[a]);
  };
  auto cross = [&](std::uint16_t a, std::uint16_t b) -> std::uint16_t {
    // Two neighbouring faces walk their shared edge in opposite directions. The smaller index goes
    // in the high half, so both find the same crossing and the cap receives that vertex once.
    const std::uint32_t key = (std::uint32_t{std::min(a, b)} << 16) | std::max(a, b);
    auto [it, made] = crossings.try_emplace(key, 0);
    if (made) {
      // Signed distances of -1 at a and 3 at b give t = -1 / (-1 - 3) = 0.25, a quarter of the way
      // from a to b.
      const float t = dist[a] / (dist[a] - dist[b]);
      it->second = to_index(out.verts.size());
      out.verts.push_back(s.verts[a] + t * (s.verts[b] - s.verts[a]));
      cap_loop.push_back(it->second);
    }
    return it->second;
  };

  for (const Face& face : s.faces) {
    std::vector<std::uint16_t> emitted;
    const std::size_t m = face.idx.size();
    for (std::size_t k = 0; k < m; ++k) {
      const std::uint16_t a = face.idx[k];
      const std::uint16_t b = face.idx[(k + 1) % m];
      // Called for the bounds check alone, before the indices are used on dist and remap.
      vert_at(s, a);
      vert_at(s, b);
      const bool in_a = dist[a] <= kKeep;
      const bool in_b = dist[b] <= kKeep;
      if (in_a) emitted.push_back(keep(a));
      if (in_a != in_b) emitted.push_back(cross(a, b));
    }
    // Repeated neighbours are merged, including across the wrap from last to first, so the test
    // below counts real corners.
    emitted.erase(std::unique(emitted.begin(), emitted.end()), emitted.end());
    if (emitted.size() > 1 && emitted.back() == emitted.front()) emitted.pop_back();
    if (emitted.size() >= 3) out.faces.push_back(Face{std::move(emitted), face.normal, face.kind});
  }

  if (cap_loop.size() >= 3) {
    glm::vec3 c(0.0f);
    for (std::uint16_t i : cap_loop) c += out.verts[i];
    c /= static_cast<float>(cap_loop.size());
    glm::vec3 e1 = out.verts[cap_loop[0]] - c;
    const float len = std::sqrt(glm::dot(e1, e1));
    e1 = e1 / len;
    // The first crossing can coincide with the centre c, and then e1 has no direction. The
    // fallback builds a unit vector perpendicular to n; taking the sign of n.z keeps the divisor
    // away from zero.
    if (len == 0.0f || !std::isfinite(e1.x) || !std::isfinite(e1.y) || !std::isfinite(e1.z)) {
      const float sign = std::copysign(1.0f, n.z);
      const float a = -1.0f / (sign + n.z);
      e1 = glm::vec3(n.x * n.y * a, sign + n.y * n.y * a, -n.y);
    }
    const glm::vec3 e2 = glm::cross(n, e1);
    std::vector<float> angle(out.verts.size(), 0.0f);
    for (std::uint16_t i : cap_loop) {
      const glm::vec3 p = out.verts[i] - c;
      angle[i] = math::atan2(glm::dot(p, e2), glm::dot(p, e1));
    }
    // Crossings arrive in face order, not around the cut. Rising angle from e1 towards n x e1 runs
    // counter-clockwise as seen from the side n points to, which is the cap's outside.
    std::stable_sort(cap_loop.begin(), cap_loop.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return total_less(angle[a], angle[b]); });
    out.faces.push_back(Face{std::move(cap_loop), n, cap});
  }
  return out;
}

glm::vec3 centroid(const Solid& s) {
  const glm::vec3 r = reference_point(s);
  float vol = 0.0f;
  glm::vec3 moment(0.0f);
  for_each_triangle(s, [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const float v = tet_volume(r, a, b, c);
    vol += v;
    moment += v * (r + a + b + c) / 4.0f;
  });
  // A flat or empty solid has no usable volume to divide by, so the plain average of its vertices
  // stands in.
  if (std::abs(vol) >= 1e-9f) return moment / vol;
  return vertex_mean(s);
}

float volume(const Solid& s) {
  const glm::vec3 r = reference_point(s);
  float vol = 0.0f;
  for_each_triangle(s, [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) { vol += tet_volume(r, a, b, c); });
  return std::abs(vol);
}

// With no vertices the result stays inverted, lo above hi.
std::pair<glm::vec3, glm::vec3> vertex_bounds(const std::vector<glm::vec3>& verts) {
  glm::vec3 lo(3.4028235e38f), hi(-3.4028235e38f);
  for (const glm::vec3& v : verts) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  return {lo, hi};
}

}  // namespace kor::fracture
