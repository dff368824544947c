#include "render/cull.h"

#include <algorithm>
#include <cmath>

namespace kor::render::frame {
namespace {

float distance_to(const Plane& p, const float* c) { return p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3]; }

bool in_view(std::span<const Plane> planes, const float* c, float r) {
  for (const Plane& p : planes)
    if (!(distance_to(p, c) > -r)) return false;
  return true;
}

// An orthographic box needs no division: x and y of the matrix times (c, 1).
bool in_box(const Mat4& m, const float* c, float limit) {
  const float x = m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12];
  const float y = m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13];
  return std::fabs(x) < limit && std::fabs(y) < limit;
}

}  // namespace

bool instance_visible(const Visibility& v, const DrawInstance& d) {
  const float r = meshes::cull_radius(d);
  if (in_view(v.planes, d.pos, r)) return true;
  if (in_box(v.near, d.pos, 1.0f + r / 75.0f)) return true;
  return v.far_refit && in_box(v.far, d.pos, 1.0f + r / 240.0f);
}

void by_distance(std::span<const DrawInstance> instances, const Visibility& v, const Camera& camera,
                 std::vector<Ranked>& out) {
  out.clear();
  for (const DrawInstance& d : instances) {
    if (!instance_visible(v, d)) continue;
    const float dx = d.pos[0] - camera.pos[0], dy = d.pos[1] - camera.pos[1], dz = d.pos[2] - camera.pos[2];
    out.push_back({dx * dx + dy * dy + dz * dz, &d});
  }
}

void sort_nearest_first(std::vector<Ranked>& ranked) {
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.distance2 < b.distance2; });
}

bool instance_near_billows(const BillowGrid& grid, std::span<const Plane> planes, const DrawInstance& d) {
  const float r = meshes::cull_radius(d);
  return particles::overlap_cells(grid, {d.pos[0], d.pos[1], d.pos[2]}, r) && in_view(planes, d.pos, r);
}

std::size_t first_near_billows(const BillowGrid& grid, std::span<const Plane> planes,
                               std::span<const DrawInstance* const> list, std::size_t from) {
  for (std::size_t i = from; i < list.size(); ++i)
    if (instance_near_billows(grid, planes, *list[i])) return i;
  return list.size();
}

}  // namespace kor::render::frame
