// The port's floodlights and yard block tops into the frame's uniform staging.
#include <algorithm>

#include "render/renderer.h"
#include "sim/maps/port_lights.h"

namespace kor::render {

// A light takes two vectors, so half of floods_.size() is the most that fit. The 1 in the second
// vector's w tells a filled slot from a zeroed one.
void Renderer::set_floodlights(const Port* port, std::array<float, 3> camera) {
  floods_ = {};
  if (port == nullptr) return;
  const std::vector<world::RenderLight> lit =
      world::sorted_render_entries(port->lamps, Vec3{camera[0], camera[1], camera[2]}, floods_.size() / 2);
  for (std::size_t i = 0; i < lit.size(); ++i) {
    const world::RenderLight& e = lit[i];
    floods_[2 * i] = {e[0], e[1], e[2], 0.0f};
    floods_[2 * i + 1] = {e[3] * 800.0f, e[4] * 800.0f, e[5] * 800.0f, 1.0f};
  }
  tops_ = {};
  const std::size_t n = std::min(port->block_tops.size(), tops_.size() * 4);
  // Four tops share a vector, so top 5 lands in tops_[1][1]; tops beyond the capacity are dropped.
  for (std::size_t i = 0; i < n; ++i) tops_[i / 4][i % 4] = port->block_tops[i];
}

}  // namespace kor::render
