/*
 * Stamps ragged discs into the byte raster and reads single points back. A carve turns its
 * world-space circle into a clipped box of grid points, works out a level for each point from its
 * distance, the noise and the caller's weight, and keeps the larger of old and new. It then adds
 * the whole box to the changed rectangle, even if no cell rose. The separate `dirty` flag is left
 * untouched here.
 */
#include "sim/terrain/pits.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"

namespace kor::pits {
namespace {

constexpr std::int64_t kLast = kGrid - 1;

// Rounds to the nearest point, then clamps: 0 m gives 260 / 0.3125 = 832, and -300 m gives -128,
// which becomes 0.
std::int64_t nearest_point(float v) {
  const std::int64_t i = sat_cast<std::int64_t>(std::round((static_cast<double>(v) + 260.0) / kSpacing));
  return std::clamp<std::int64_t>(i, 0, kLast);
}

}  // namespace

float depth_at(const PitGrid& grid, float x, float z) {
  const auto i = static_cast<std::size_t>(nearest_point(x));
  const auto j = static_cast<std::size_t>(nearest_point(z));
  return static_cast<float>(grid.cells[j * kGrid + i]) / 255.0f;
}

void carve(PitGrid& grid, float x, float z, float r, float phase, float strength, CarveWeight weight) {
  const float reach = 1.6f * r;
  const double xd = static_cast<double>(x), zd = static_cast<double>(z), hd = static_cast<double>(reach);
  // Floor and ceil widen the box to whole points. At x = 0 with r = 2 the reach is 3.2, so columns
  // 821 to 843 are visited; the distance test below drops the corners.
  std::int64_t lo_i = sat_cast<std::int64_t>(std::floor((xd - hd + 260.0) / kSpacing));
  std::int64_t hi_i = sat_cast<std::int64_t>(std::ceil((xd + hd + 260.0) / kSpacing));
  std::int64_t lo_j = sat_cast<std::int64_t>(std::floor((zd - hd + 260.0) / kSpacing));
  std::int64_t hi_j = sat_cast<std::int64_t>(std::ceil((zd + hd + 260.0) / kSpacing));
  if (lo_i < 1) lo_i = 0;
  if (lo_j < 1) lo_j = 0;
  if (hi_i > kLast) hi_i = kLast;
  if (hi_j > kLast) hi_j = kLast;
  // Signed comparison: a box wholly off one side ends here.
  if (hi_i < lo_i || hi_j < lo_j) return;

  const double p = static_cast<double>(phase);
  for (std::int64_t j = lo_j; j <= hi_j; ++j) {
    const auto pz = static_cast<float>(static_cast<double>(j) * kSpacing - 260.0);
    const float dz = pz - z;
    for (std::int64_t i = lo_i; i <= hi_i; ++i) {
      const auto px = static_cast<float>(static_cast<double>(i) * kSpacing - 260.0);
      const float dx = px - x;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d > reach) continue;
      const double a = static_cast<double>(math::atan2(dz, dx));
      const double ca = math::cos(a), sa = math::sin(a);
      // The noise is sampled on circles, by cosine and sine rather than by the angle, so the
      // outline closes without a seam where atan2 jumps from pi to -pi.
      const double n1 = noise::value2d(3.7 * ca + 1.9 * p, 3.7 * sa - p);
      const double n2 = noise::value2d(1.3 * ca + p, 1.3 * sa + 0.7 * p);
      const auto e1 = static_cast<float>((n1 - 0.5) * 0.2);
      const auto e2 = static_cast<float>((n2 - 0.5) * 0.42);
      const float t = d / ((e2 + 1.0f + e1) * r);
      // Level 1 up to t = 0.6, 0.5 at t = 1 and 0 from t = 1.4. The strength then cuts off the top
      // of this slope instead of scaling it.
      const float f = std::clamp((1.0f - t) * 1.25f + 0.5f, 0.0f, 1.0f);
      const float g = weight(px, pz, t);
      const float cap = strength < f ? strength : f;  // f when the strength is NaN
      const int q = std::clamp(sat_cast<int>(std::round(g * cap * 255.0f)), 0, 255);
      std::uint8_t& cell = grid.cells[static_cast<std::size_t>(j) * kGrid + static_cast<std::size_t>(i)];
      if (cell < q) cell = static_cast<std::uint8_t>(q);
    }
  }

  merge_dirty(grid, Rect{static_cast<std::uint64_t>(lo_i), static_cast<std::uint64_t>(lo_j),
                         static_cast<std::uint64_t>(hi_i), static_cast<std::uint64_t>(hi_j)});
}

void merge_dirty(PitGrid& grid, const Rect& box) {
  // The first box is taken as it is; a union with a default Rect would stretch the area to cell
  // (0, 0).
  if (!grid.dirty_rect) {
    grid.dirty_rect = box;
    return;
  }
  Rect& d = *grid.dirty_rect;
  d.min_i = std::min(d.min_i, box.min_i);
  d.min_j = std::min(d.min_j, box.min_j);
  d.max_i = std::max(d.max_i, box.max_i);
  d.max_j = std::max(d.max_j, box.max_j);
}

}  // namespace kor::pits
