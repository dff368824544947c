// The City's spatial grid and the edits of its box list.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/city/boxes_along.h"
#include "sim/city/city.h"

namespace kor::city {
namespace {

// Calls f once for each grid cell the rectangle touches, row by row in z. Both ends of a range are
// inclusive, so a rectangle within one cell still visits that cell; an empty range on either axis
// visits none.
template <class F>
void for_cells(float x0, float z0, float x1, float z1, F&& f) {
  const CellRange rx = range_of(x0, x1), rz = range_of(z0, z1);
  if (rx.empty || rz.empty) return;
  for (std::uint32_t cz = rz.lo; cz <= rz.hi; ++cz)
    for (std::uint32_t cx = rx.lo; cx <= rx.hi; ++cx) f(cz * kCellsPerSide + cx);
}

}  // namespace

void rebuild_grid(City& c) {
  // Box indices are stored in 16 bits, so 65536 boxes, numbered 0 to 65535, are the most that fit.
  if (c.boxes.size() > 65536) panic(fmt::format("city: {} boxes: more than the grid holds", c.boxes.size()));
  std::array<std::uint32_t, kCellCount + 1> count{};
  auto each_box = [&c](auto&& f) {
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const CityBox& b = c.boxes[i];
      for_cells(b.min.x, b.min.z, b.max.x, b.max.z, [&](std::uint32_t cell) { f(cell, i); });
    }
  };
  // First pass of a counting sort. Counts go one slot up so that the running sum turns them into
  // starts: with 2 entries in cell 0 and 1 in cell 1, count becomes 0, 2, 3.
  each_box([&](std::uint32_t cell, std::size_t) { ++count[cell + 1]; });
  for (std::size_t k = 1; k <= kCellCount; ++k) count[k] += count[k - 1];
  CityGrid g;
  g.start = count;
  g.items.resize(count[kCellCount]);
  // count[cell] is now the write cursor and moves with each entry, which is why g.start was copied
  // from it before this pass. Indices ascend within a cell.
  each_box([&](std::uint32_t cell, std::size_t i) { g.items[count[cell]++] = static_cast<std::uint16_t>(i); });
  c.grid = std::move(g);
}


void boxes_in_rect(const City& c, float x0, float z0, float x1, float z1, std::vector<std::uint16_t>& out) {
  out.clear();
  each_box_in_rect(c, x0, z0, x1, z1, [&](std::uint16_t i) { out.push_back(i); });
}

std::span<const std::uint16_t> boxes_at(const City& c, float x, float z) {
  const std::uint32_t cx = std::min(cell_of(x), kLastCell), cz = std::min(cell_of(z), kLastCell);
  const std::span<const std::uint16_t> cell = c.grid.cell(cz * kCellsPerSide + cx);
  // Catches a grid left behind after the box list shrank. The returned span points into the grid's
  // own storage, so it must not be kept across a rebuild.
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
    // Going through 32 bits avoids sign extension: -1 becomes 4294967295, not the largest 64-bit
    // value.
    const auto id = static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.building));
    return std::find(hidden.begin(), hidden.end(), id) != hidden.end();
  });
  for (const ObstacleRect& o : added) {
    c.obstacles.push_back({o.x0, o.z0, o.x1, o.z1});
    c.boxes.push_back({{o.x0, kBase, o.z0}, {o.x1, o.top, o.z1}, -1});
  }
  for (const ObstacleRect& o : removed) {
    // Coordinates must match exactly, and only the first match goes, so one of two identical
    // obstacles stays.
    const auto box = std::find_if(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) {
      return b.building == -1 && b.min.x == o.x0 && b.min.z == o.z0 && b.max.x == o.x1 && b.max.z == o.z1 &&
             b.max.y == o.top;
    });
    if (box != c.boxes.end()) c.boxes.erase(box);
    const auto fp = std::find(c.obstacles.begin(), c.obstacles.end(), Footprint{o.x0, o.z0, o.x1, o.z1});
    if (fp != c.obstacles.end()) c.obstacles.erase(fp);
  }
  // Erasing shifts the indices the grid stores, so it is rebuilt once, after the last edit.
  rebuild_grid(c);
  ++c.revision;
}

const BuildingShape& shape_of(const City& c, std::int32_t building) {
  if (building < 0 || static_cast<std::size_t>(building) >= c.shapes.size())
    panic(fmt::format("city: building {} of {}", building, c.shapes.size()));
  return c.shapes[static_cast<std::size_t>(building)];
}

}  // namespace kor::city
