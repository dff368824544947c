/*
 * Finds which rows and columns of the terrain grid a camera or shadow box can touch. The two
 * footprint functions unproject the screen corners, cut the resulting lines to a height range and
 * drop the points onto the (x, z) plane; footprint_cells then wraps them in a convex hull and
 * reads a padded span of cells for each row. shell_rows takes its own path in double precision and
 * yields a single range of rows. The cell spans err on the large side, so a pass may draw a little
 * too much ground.
 */
#include "render/ground/footprint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/mesh/mesh_store.h"

namespace kor::render::frame {
namespace {

constexpr int kCells = 416;
// The grid is centred on the origin: 416 cells of 1.25 m make 520 m, twice kHalf, so these three
// constants must change together.
constexpr float kCell = 1.25f, kHalf = 260.0f;

glm::mat4 to_glm(const Mat4& m) { return glm::make_mat4(m.data()); }
glm::vec3 to_glm(const Point3& p) { return {p[0], p[1], p[2]}; }

glm::vec3 unproject(const glm::mat4& inv, float x, float y, float depth) {
  const glm::vec4 p = inv * glm::vec4(x, y, depth, 1.0f);
  // A point at infinity has a w of 0 and comes out non-finite, which the code that uses the result
  // has to handle.
  return glm::vec3(p) / p.w;
}

// Listed in ring order, so corners j and (j + 1) % 4 share an edge; view_footprint relies on it.
constexpr std::array<std::array<float, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

// A cell index from metres, held in range before the cast so far-away points stay defined.
int cell_of(float v) { return static_cast<int>(std::clamp(v, -8.0f, 8.0f + kCells)); }

// Counter-clockwise turn of o -> a -> b in the (x, z) plane.
float cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

}  // namespace

std::array<Plane, 4> side_planes(const Mat4& m) {
  // The fourth row plus and minus the first, then plus and minus the second.
  static constexpr meshes::PlaneRows kSides[] = {{3, 0, 1.0f}, {3, 0, -1.0f}, {3, 1, 1.0f}, {3, 1, -1.0f}};
  const std::vector<Plane> planes = meshes::view_planes(m, kSides);
  std::array<Plane, 4> out{};
  std::copy(planes.begin(), planes.end(), out.begin());
  return out;
}

Ray corner_ray(const Mat4& inverse_view_proj, std::array<float, 2> corner, float length) {
  const glm::mat4 inv = to_glm(inverse_view_proj);
  // In reversed depth 1 is the near plane. The direction comes from depth 0.5, since depth 0 may
  // lie at infinity; with an infinite far plane 0.5 is only twice the near distance away.
  const glm::vec3 a = unproject(inv, corner[0], corner[1], 1.0f);
  const glm::vec3 b = unproject(inv, corner[0], corner[1], 0.5f);
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  const glm::vec3 e = std::isfinite(len) && len > 0.0f ? a + d / len * length : a;
  return {{a.x, a.y, a.z}, {e.x, e.y, e.z}};
}

std::vector<Point2> collect_finite_points(std::span<const Point2> points) {
  std::vector<Point2> out;
  for (const Point2& p : points)
    if (std::isfinite(p.x) && std::isfinite(p.z)) out.push_back(p);
  return out;
}

std::vector<CellRow> view_footprint(const Mat4& view_proj, float low, float high) {
  Mat4 inv{};
  const glm::mat4 m = glm::inverse(to_glm(view_proj));
  std::copy_n(glm::value_ptr(m), 16, inv.begin());
  std::array<glm::vec3, 4> start{}, end{};
  for (std::size_t c = 0; c < 4; ++c) {
    const Ray ray = corner_ray(inv, kCorners[c], 1000.0f);
    start[c] = to_glm(ray.start);
    end[c] = to_glm(ray.end);
  }
  std::vector<Point2> points;
  // Keeps the part of a segment between the two heights. From y 50 down to -50 with low 0 and high
  // 20, ta is 0.5 and tb 0.3, so the piece from 0.3 to 0.5 is kept. When tmax falls below tmin the
  // segment misses the range.
  auto clip = [&](glm::vec3 p0, glm::vec3 p1) {
    const float dy = p1.y - p0.y;
    if (std::fabs(dy) > 1e-6f) {
      const float ta = (low - p0.y) / dy, tb = (high - p0.y) / dy;
      const float tmin = std::max(0.0f, std::min(ta, tb)), tmax = std::min(1.0f, std::max(ta, tb));
      if (tmax < tmin) return;
      const glm::vec3 q0 = p0 + (p1 - p0) * tmin, q1 = p0 + (p1 - p0) * tmax;
      points.push_back({q0.x, q0.z});
      points.push_back({q1.x, q1.z});
    } else if (p0.y >= low && p0.y <= high) {
      points.push_back({p0.x, p0.z});
      points.push_back({p1.x, p1.z});
    }
  };
  // The height range cuts the view's truncated pyramid into a convex body whose corners all lie on
  // its twelve edges: four along the rays, four at the start and four at the end. Clipping those
  // edges is therefore enough.
  for (std::size_t j = 0; j < 4; ++j) {
    const std::size_t k = (j + 1) % 4;
    clip(start[j], end[j]);
    clip(start[j], start[k]);
    clip(end[j], end[k]);
  }
  return footprint_cells(points);
}

std::vector<CellRow> box_footprint(const Mat4& view_proj, float low, float high) {
  const glm::mat4 inv = glm::inverse(to_glm(view_proj));
  std::vector<Point2> points;
  for (const auto& c : kCorners) {
    const glm::vec3 a = unproject(inv, c[0], c[1], 0.0f), b = unproject(inv, c[0], c[1], 1.0f);
    const float dy = b.y - a.y;
    if (std::fabs(dy) > 1e-4f) {
      for (float h : {low, high}) {
        // The clamp makes a height outside the box use the nearer end of its corner line.
        const float t = std::clamp((h - a.y) / dy, 0.0f, 1.0f);
        const glm::vec3 p = a + (b - a) * t;
        points.push_back({p.x, p.z});
      }
    } else {
      points.push_back({a.x, a.z});
      points.push_back({a.x, a.z});
    }
  }
  return footprint_cells(points);
}

std::vector<CellRow> footprint_cells(std::span<const Point2> input) {
  std::vector<Point2> pts = collect_finite_points(input);
  if (pts.empty()) return {};
  if (pts.size() > 1) {
    // The hull walk needs the points ordered by x, then z, and the sort also puts duplicates side
    // by side for unique.
    std::sort(pts.begin(), pts.end(), [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const Point2& a, const Point2& b) { return a.x == b.x && a.z == b.z; }),
              pts.end());
    if (pts.size() > 2) {
      std::vector<Point2> hull(2 * pts.size());
      std::size_t k = 0;
      // The lower chain from left to right. A point that does not make a strict left turn is
      // popped, so points on a straight edge vanish.
      for (const Point2& p : pts) {
        while (k >= 2 && !(cross(hull[k - 2], hull[k - 1], p) > 0.0f)) --k;
        hull[k++] = p;
      }
      // The upper chain walks back from the second-last point. The lower limit keeps it from
      // popping points of the finished lower chain.
      for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && !(cross(hull[k - 2], hull[k - 1], pts[i]) > 0.0f)) --k;
        hull[k++] = pts[i];
      }
      // The walk ends on its starting point, so the repeated last entry goes. Points all on one
      // line leave a hull of two.
      hull.resize(k > 1 ? k - 1 : k);
      pts = std::move(hull);
    }
  }
  float zmin = INFINITY, zmax = -INFINITY;
  for (const Point2& p : pts) {
    zmin = std::min(zmin, p.z);
    zmax = std::max(zmax, p.z);
  }
  const int r0 = std::max(cell_of(std::floor((zmin + kHalf) / kCell)) - 1, 0);
  const int r1 = std::min(cell_of(std::ceil((zmax + kHalf) / kCell)) + 1, kCells);
  std::vector<CellRow> rows;
  const std::size_t n = pts.size();
  for (int r = r0; r < r1; ++r) {
    // The band reaches one row beyond r on both sides. Row 208 covers z 0 to 1.25 and is tested
    // against -1.25 to 2.5.
    const float b0 = static_cast<float>(r - 1) * kCell - kHalf, b1 = static_cast<float>(r + 2) * kCell - kHalf;
    float xmin = INFINITY, xmax = -INFINITY;
    for (std::size_t e = 0; e < n; ++e) {
      const Point2& p = pts[e];
      // The index wraps to close the hull; a lone point becomes an edge to itself and takes the
      // flat branch below.
      const Point2& q = pts[(e + 1) % n];
      const float lo = std::min(p.z, q.z), hi = std::max(p.z, q.z);
      if (hi < b0 || lo > b1) continue;
      const float dz = q.z - p.z;
      // A nearly level edge would divide by almost zero, so both of its ends count whole.
      if (std::fabs(dz) <= 1e-5f) {
        xmin = std::min({xmin, p.x, q.x});
        xmax = std::max({xmax, p.x, q.x});
        continue;
      }
      // The hull's widest x inside the band lies either on a band border or at a corner. The clamp
      // yields the corner when the edge ends within the band.
      for (float z : {b0, b1}) {
        const float t = std::clamp((z - p.z) / dz, 0.0f, 1.0f);
        const float x = p.x + (q.x - p.x) * t;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
      }
    }
    // Also skips a row no edge touched, where the limits are still infinite.
    if (!(xmin <= xmax)) continue;
    const int first = std::max(cell_of(std::floor((xmin + kHalf) / kCell)) - 1, 0);
    const int last = std::min(cell_of(std::ceil((xmax + kHalf) / kCell)) + 1, kCells);
    if (first < last) rows.push_back({r, first, last});
  }
  return rows;
}

ShellRows shell_rows(const Mat4& view_proj, float focus_y) {
  glm::dmat4 m(1.0);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[c][r] = view_proj[static_cast<std::size_t>(4 * c + r)];
  const glm::dmat4 inv = glm::inverse(m);
  const auto at = [&](double x, double y, double depth) {
    const glm::dvec4 p = inv * glm::dvec4(x, y, depth, 1.0);
    return glm::dvec3(p) / p.w;
  };
  constexpr double kReach = 220.0;
  double zmin = std::numeric_limits<double>::infinity(), zmax = -zmin;
  for (const auto& corner : kCorners) {
    const glm::dvec3 a = at(corner[0], corner[1], 1.0);
    const glm::dvec3 d = at(corner[0], corner[1], 0.01) - a;
    const double len = glm::length(d);
    const glm::dvec3 dir = len > 0.0 && std::isfinite(len) ? d / len : glm::dvec3(0.0);
    double t = kReach;
    // Level and rising rays never come down to the focus plane and keep the full reach. From 50 m
    // above it, a dir.y of -0.5 hits at 100 m, while -0.2 would need 250 m and stays at 220.
    if (dir.y < -0.001) {
      const double hit = (static_cast<double>(focus_y) - a.y) / dir.y;
      if (hit < kReach) t = hit;
    }
    const double z = a.z + dir.z * t;
    zmin = std::min(zmin, z);
    zmax = std::max(zmax, z);
  }
  // A row from metres; a point that is not finite counts as the first row.
  const auto row = [](double z) -> std::uint32_t {
    const double r = (z + static_cast<double>(kHalf)) / static_cast<double>(kCell);
    if (!(r > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min(r, static_cast<double>(kCells)));
  };
  const std::uint32_t first = row(zmin - 6.0);
  // Truncation leaves out a partly covered last row, which the 6 m margin, nearly five rows, makes
  // up for. The max turns a reversed range into an empty one.
  return {first, std::max(row(zmax + 6.0), first)};
}

}  // namespace kor::render::frame
