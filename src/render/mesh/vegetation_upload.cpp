// The world's trees into the renderer's vegetation, once a frame before the frame is drawn.
#include <algorithm>

#include "render/renderer.h"
#include "sim/features/trees.h"

namespace kor::render {

void Renderer::note_world(std::uint64_t revision, bool refresh) {
  if (!refresh && revision == world_revision_) return;
  world_revision_ = revision;
  if (vegetation_) vegetation_->built = false;
}

void Renderer::upload_vegetation(const Trees& trees, float alpha) {
  Vegetation& v = *vegetation_;
  if (!v.built || v.revision != trees.revision || v.pieces != trees.falling.size()) {
    v.rebuild(vegetation::tree_instances(trees, alpha));
    ++v.rebuilds;
    v.revision = trees.revision;
    v.pieces = trees.falling.size();
    v.built = true;
  } else {
    // Trees shaken this tick move in place; the store is rebuilt only when trees fall.
    for (const std::uint32_t i : trees.moved)
      if (i < trees.trees.size()) v.set_instance(i, trees::pose(trees, i, alpha));
    for (std::size_t k = 0; k < trees.falling.size(); ++k)
      v.set_instance(trees.trees.size() + k, trees::piece_instance(trees, trees.falling[k], alpha));
  }
  // The sway between the last two ticks; a changed marker (a tree just broken) takes the new one.
  const std::size_t n = std::min({trees.sway.size(), trees.sway_prev.size(), trees.trees.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const auto& cur = trees.sway[i];
    const auto& prev = trees.sway_prev[i];
    std::array<float, 4> e = cur;
    if (prev[3] == cur[3])
      for (int k = 0; k < 4; ++k) e[k] = prev[k] + (cur[k] - prev[k]) * alpha;
    v.set_extra(i, e);
  }
}

}  // namespace kor::render
