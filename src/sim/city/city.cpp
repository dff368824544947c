// The City's spatial grid and the edits of its box list.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/city/boxes_along.h"
#include "sim/city/city.h"
#include "sim/common/fn_ref.h"
#include "sim/common/num.h"

namespace kor::city {
namespace {

constexpr std::uint32_t kLastCell = kCellsPerSide - 1;

// Unlimited cell number of a coordinate; negatives and NaN give 0.
std::uint32_t cell_of(float v) { return sat_floor<std::uint32_t>((v + 260.0f) / 20.0f); }

struct CellRange {
  std::uint32_t lo = 0, hi = 0;
  bool empty = true;
};

// Only an inverted rectangle can cover no cell.
CellRange range_of(float lo_v, float hi_v) {
  const std::uint32_t lo = std::min(cell_of(lo_v), kLastCell);
  const std::uint32_t hi_raw = cell_of(hi_v);
  if (hi_raw < lo) return {};
  return {lo, std::max(std::min(hi_raw, kLastCell), lo), false};
}

template <class F>
void for_cells(float x0, float z0, float x1, float z1, F&& f) {
  const CellRange rx = range_of(x0, x1), rz = range_of(z0, z1);
  if (rx.empty || rz.empty) return;
  for (std::uint32_t cz = rz.lo; cz <= rz.hi; ++cz)
    for (std::uint32_t cx = rx.lo; cx <= rx.hi; ++cx) f(cz * kCellsPerSide + cx);
}

constexpr float kHuge = 3.0e38f;

// A box spans several cells: a stamp per box keeps its first sighting, in cell order, without
// searching the list (long sight lines over the port collect hundreds of boxes).
class FirstSightings {
 public:
  explicit FirstSightings(const City& c) : c_(c) {
    if (seen_.size() < c.boxes.size()) seen_.resize(c.boxes.size(), 0);
    if (++stamp_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0u);
      stamp_ = 1;
    }
  }
  // The cell's boxes not seen before, in cell order, until `hit` holds for one.
  template <class Hit>
  bool any_new(std::uint32_t cell, Hit&& hit) {
    for (std::uint16_t i : c_.grid.cell(cell)) {
      if (i >= c_.boxes.size()) panic(fmt::format("city: grid names box {} of {}", i, c_.boxes.size()));
      if (seen_[i] == stamp_) continue;
      seen_[i] = stamp_;
      if (hit(i)) return true;
    }
    return false;
  }

 private:
  const City& c_;
  static thread_local std::vector<std::uint32_t> seen_;
  static thread_local std::uint32_t stamp_;
};
thread_local std::vector<std::uint32_t> FirstSightings::seen_;
thread_local std::uint32_t FirstSightings::stamp_ = 0;

}  // namespace

void rebuild_grid(City& c) {
  if (c.boxes.size() > 65536) panic(fmt::format("city: {} boxes: more than the grid holds", c.boxes.size()));
  std::array<std::uint32_t, kCellCount + 1> count{};
  auto each_box = [&c](auto&& f) {
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const CityBox& b = c.boxes[i];
      for_cells(b.min.x, b.min.z, b.max.x, b.max.z, [&](std::uint32_t cell) { f(cell, i); });
    }
  };
  each_box([&](std::uint32_t cell, std::size_t) { ++count[cell + 1]; });
  for (std::size_t k = 1; k <= kCellCount; ++k) count[k] += count[k - 1];
  CityGrid g;
  g.start = count;
  g.items.resize(count[kCellCount]);
  each_box([&](std::uint32_t cell, std::size_t i) { g.items[count[cell]++] = static_cast<std::uint16_t>(i); });
  c.grid = std::move(g);
}


void boxes_in_rect(const City& c, float x0, float z0, float x1, float z1, std::vector<std::uint16_t>& out) {
  out.clear();
  FirstSightings boxes(c);
  for_cells(x0, z0, x1, z1, [&](std::uint32_t cell) {
    boxes.any_new(cell, [&](std::uint16_t i) {
      out.push_back(i);
      return false;
    });
  });
}

bool any_box_along(const City& c, glm::vec2 a, glm::vec2 b, float g, FnRef<bool(std::uint16_t)> hit) {
  if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(g))) {
    std::vector<std::uint16_t> boxes;
    boxes_in_rect(c, std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g,
                  boxes);
    return std::any_of(boxes.begin(), boxes.end(), [&](std::uint16_t i) { return hit(i); });
  }
  FirstSightings boxes(c);
  // Row by row from a's side, only the columns the segment's stretch in that row (grown by g
  // and a little more for rounding) passes over, nearest first: any box within g of the segment
  // is in one of those cells, and a near blocker ends the walk early.
  constexpr float kSpare = 0.05f;
  const float reach = g + kSpare;
  const CellRange rows = range_of(std::min(a.y, b.y) - reach, std::max(a.y, b.y) + reach);
  if (rows.empty) return false;
  const float dz = b.y - a.y;
  const bool rows_up = b.y >= a.y, cols_up = b.x >= a.x;
  for (std::uint32_t k = 0; k <= rows.hi - rows.lo; ++k) {
    const std::uint32_t r = rows_up ? rows.lo + k : rows.hi - k;
    const float lo = r == 0 ? -kHuge : -260.0f + 20.0f * static_cast<float>(r) - reach;
    const float hi = r == kLastCell ? kHuge : -260.0f + 20.0f * static_cast<float>(r + 1) + reach;
    float t0 = 0.0f, t1 = 1.0f;
    if (dz != 0.0f) {
      const float u = (lo - a.y) / dz, v = (hi - a.y) / dz;
      t0 = std::max(std::min(u, v) - 1e-4f, 0.0f);
      t1 = std::min(std::max(u, v) + 1e-4f, 1.0f);
      if (t0 > t1) continue;
    }
    const float xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
    const CellRange cols = range_of(std::min(xa, xb) - reach, std::max(xa, xb) + reach);
    if (cols.empty) continue;
    for (std::uint32_t j = 0; j <= cols.hi - cols.lo; ++j)
      if (boxes.any_new(r * kCellsPerSide + (cols_up ? cols.lo + j : cols.hi - j), hit)) return true;
  }
  return false;
}

std::span<const std::uint16_t> boxes_at(const City& c, float x, float z) {
  const std::uint32_t cx = std::min(cell_of(x), kLastCell), cz = std::min(cell_of(z), kLastCell);
  const std::span<const std::uint16_t> cell = c.grid.cell(cz * kCellsPerSide + cx);
  for (std::uint16_t i : cell)
    if (i >= c.boxes.size()) panic(fmt::format("city: grid names box {} of {}", i, c.boxes.size()));
  return cell;
}

std::vector<std::uint16_t> boxes_in_rect(const City& c, float x0, float z0, float x1, float z1) {
  std::vector<std::uint16_t> out;
  boxes_in_rect(c, x0, z0, x1, z1, out);
  return out;
}

void apply_port_changes(City& c, std::span<const std::uint64_t> hidden, std::span<const ObstacleRect> added,
                        std::span<const ObstacleRect> removed) {
  // The port names its boxes by the building value it gave them, which survives index shifts.
  std::erase_if(c.boxes, [&](const CityBox& b) {
    const auto id = static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.building));
    return std::find(hidden.begin(), hidden.end(), id) != hidden.end();
  });
  for (const ObstacleRect& o : added) {
    c.obstacles.push_back({o.x0, o.z0, o.x1, o.z1});
    c.boxes.push_back({{o.x0, kBase, o.z0}, {o.x1, o.top, o.z1}, -1});
  }
  for (const ObstacleRect& o : removed) {
    const auto box = std::find_if(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) {
      return b.building == -1 && b.min.x == o.x0 && b.min.z == o.z0 && b.max.x == o.x1 && b.max.z == o.z1 &&
             b.max.y == o.top;
    });
    if (box != c.boxes.end()) c.boxes.erase(box);
    const auto fp = std::find(c.obstacles.begin(), c.obstacles.end(), Footprint{o.x0, o.z0, o.x1, o.z1});
    if (fp != c.obstacles.end()) c.obstacles.erase(fp);
  }
  rebuild_grid(c);
  ++c.revision;
}

const BuildingShape& shape_of(const City& c, std::int32_t building) {
  if (building < 0 || static_cast<std::size_t>(building) >= c.shapes.size())
    panic(fmt::format("city: building {} of {}", building, c.shapes.size()));
  return c.shapes[static_cast<std::size_t>(building)];
}

}  // namespace kor::city
