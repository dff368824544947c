// The city's facade damage into the wall table and atlas, from the world upload.
#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "render/ground/texture_region.h"
#include "render/renderer.h"
#include "sim/city/walls.h"

namespace kor::render {

// Consumes the pending changes in walls: the flag is cleared and both lists are emptied as they
// are taken, so a second call without new damage writes nothing.
void Renderer::upload_walls(WallPanels& walls) {
  if (walls.refresh_all) {
    walls.refresh_all = false;
    // The table is zeroed before the damaged panels are written, so their entries survive a
    // refresh.
    const std::vector<std::uint16_t> zeros(256u * 256u, 0);
    ground::write_region(*gpu_, wall_table_.get(), 0, 0, 256, 256, 2, zeros.data());
  }
  for (const std::int32_t i : std::exchange(walls.damaged_panels, {})) {
    if (i < 0 || static_cast<std::size_t>(i) >= walls.panel_slot.size() || i >= 256 * 256)
      panic(fmt::format("render: wall panel {} beyond the table", i));
    const std::uint16_t tile = walls.panel_slot[static_cast<std::size_t>(i)];
    // Panel 600 lands at column 88, row 2.
    ground::write_region(*gpu_, wall_table_.get(), static_cast<std::uint32_t>(i % 256), static_cast<std::uint32_t>(i / 256), 1,
                 1, 2, &tile);
  }
  std::vector<std::uint16_t> tiles = std::exchange(walls.dirty_slots, {});
  // Sorting brings duplicates together for unique, so a tile listed several times is uploaded
  // once.
  std::sort(tiles.begin(), tiles.end());
  tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
  for (const std::uint16_t t : tiles) {
    if (t >= walls.masks.size() || t >= 64 * 64) panic(fmt::format("render: wall tile {} beyond the atlas", t));
    // Tile 130 is column 2, row 2 of the atlas, so its texels start at (32, 32).
    ground::write_region(*gpu_, wall_atlas_.get(), (t % 64u) * 16u, (t / 64u) * 16u, 16, 16, 1, walls.masks[t].data());
  }
}

}  // namespace kor::render
