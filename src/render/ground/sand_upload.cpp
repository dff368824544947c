// The desert's sand window into its texture, once a frame before the frame is drawn.
#include <vector>

#include "render/ground/texture_region.h"
#include "render/renderer.h"
#include "sim/maps/sand.h"

namespace kor::render {

void Renderer::upload_sand(Sand* sand) {
  if (sand == nullptr) return;
  sand_vec_ = {sand->origin_x, sand->origin_z, 1.0f / 96.0f, static_cast<float>(map_)};
  if (!sand->dirty) return;
  const Sand::Rect d = *sand->dirty;
  sand->dirty.reset();
  constexpr std::uint64_t last = Sand::kCells - 1;
  // A rectangle past the window or a window of the wrong size is nothing to copy.
  if (d.min_x > d.max_x || d.min_z > d.max_z || d.max_x > last || d.max_z > last ||
      sand->depth.size() != std::size_t{Sand::kCells} * Sand::kCells)
    return;
  const auto w = static_cast<std::uint32_t>(d.max_x - d.min_x + 1), h = static_cast<std::uint32_t>(d.max_z - d.min_z + 1);
  std::vector<std::uint16_t> rows;
  rows.reserve(std::size_t{w} * h);
  for (std::uint64_t j = d.min_z; j <= d.max_z; ++j)
    for (std::uint64_t i = d.min_x; i <= d.max_x; ++i) rows.push_back(ground::to_half(sand->depth[j * Sand::kCells + i]));
  ground::write_region(*gpu_, sand_.get(), static_cast<std::uint32_t>(d.min_x), static_cast<std::uint32_t>(d.min_z), w,
                       h, 2, rows.data());
}

}  // namespace kor::render
