#pragma once
// What part of the terrain grid a view or a shadow box covers: rows of 1.25 m cells, so a pass
// draws only the ground under it.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/globals.h"

namespace kor::render::frame {

using Plane = std::array<float, 4>;  // inside where a x + b y + c z + d > 0, metres

struct CellRow {
  std::int32_t row = 0, first = 0, end = 0;  // end exclusive
  bool operator==(const CellRow&) const = default;
};

struct Point2 {
  float x = 0.0f, z = 0.0f;
};

// Left, right, bottom and top planes of a view-projection, normalised.
std::array<Plane, 4> side_planes(const Mat4& view_proj);

using Point3 = std::array<float, 3>;
struct Ray {
  Point3 start, end;
};
// The ray of a reversed-depth perspective view through a screen corner: from the near plane,
// `length` metres on; of no length when its direction cannot be normalised.
Ray corner_ray(const Mat4& inverse_view_proj, std::array<float, 2> corner, float length);
// The points whose two coordinates are finite, in their order.
std::vector<Point2> collect_finite_points(std::span<const Point2> points);
// The points of a reversed-depth perspective view's footprint between two heights.
std::vector<CellRow> view_footprint(const Mat4& view_proj, float low, float high);
// The same for an orthographic box.
std::vector<CellRow> box_footprint(const Mat4& view_proj, float low, float high);
std::vector<CellRow> footprint_cells(std::span<const Point2> points);

// The grid rows [first, end) the grass shells draw: the span in z the screen's corner rays reach,
// 220 m at most or down to the plane at the focus height, widened by 6 m.
struct ShellRows {
  std::uint32_t first = 0, end = 0;
  bool operator==(const ShellRows&) const = default;
};
ShellRows shell_rows(const Mat4& view_proj, float focus_y);

}  // namespace kor::render::frame
