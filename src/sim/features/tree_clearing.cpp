// Trees taken off ground that a map keeps clear: turbine sites, the lake's ice and
// causeway, the desert's sand basins. Run once at world construction.
#include <vector>

#include "sim/maps/desert.h"
#include "sim/maps/lake.h"
#include "sim/common/math.h"
#include "sim/features/trees.h"

namespace kor {

void trees::retain(Trees& trees, FnRef<bool(float x, float z)> keep) {
  std::vector<bool> kept(trees.trees.size());
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = keep(trees.trees[i].x, trees.trees[i].z);
  auto filter = [&](auto& list) {
    if (list.size() != kept.size()) return;
    std::size_t n = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (kept[i]) list[n++] = list[i];
    list.resize(n);
  };
  filter(trees.trees);
  filter(trees.shake_prev);
  filter(trees.sway);
  filter(trees.sway_prev);
  filter(trees.sway_state);
  for (auto& cell : trees.grid) cell.clear();
  if (trees.grid.empty()) return;
  for (std::size_t i = 0; i < trees.trees.size(); ++i)
    trees.grid[trees::grid_cell(trees.trees[i].x, trees.trees[i].z)].push_back(static_cast<std::uint32_t>(i));
}

void lake::clear_trees(Trees& trees) {
  // Open ice and the causeway with its 2 m margin carry no trees.
  trees::retain(trees, [](float x, float z) { return !is_ice(x, z) && !on_causeway(x, z, 2.0f); });
}

void desert::clear_trees(Trees& trees, const Desert& desert) {
  trees::retain(trees, [&](float x, float z) { return !in_clear_circle(desert, x, z); });
}

}  // namespace kor
