/*
 * Builds the blank ground record, controls writes to its shared layers and answers height, normal
 * and ray queries from the height layer. Queries treat water as a flat floor at y = 0 by way of
 * surface_height, so rays, spheres and roof tests agree on where the surface is. Change tracking
 * is separate from writing: code that edits a layer must also mark the changed cells and, for
 * heights, the physics heightfield.
 */
#include "sim/terrain/terrain.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/num.h"

namespace kor {

namespace terrain {

void grow_dirty_rect(std::optional<Rect>& rect, std::uint32_t min_i, std::uint32_t min_j, std::uint32_t max_i,
                     std::uint32_t max_j) {
  if (!rect) {
    rect = Rect{min_i, min_j, max_i, max_j};
    return;
  }
  rect->min_i = std::min(rect->min_i, min_i);
  rect->min_j = std::min(rect->min_j, min_j);
  rect->max_i = std::max(rect->max_i, max_i);
  rect->max_j = std::max(rect->max_j, max_j);
}

}  // namespace terrain

Terrain Terrain::make(Map map) {
  Terrain t;
  t.map = static_cast<std::uint8_t>(map);
  for (int l = 0; l < terrain::kLayerCount; ++l) {
    auto layer = std::make_shared<terrain::Layer>();  // value-initialised: zeros
    // Zero would read as inside the water basin, so a map without water needs the far value
    // everywhere.
    if (l == terrain::kWaterDistance) layer->fill(9.0f);
    t.layers[static_cast<std::size_t>(l)] = std::move(layer);
  }
  t.marks.assign(terrain::kMarkCells * 2, 0);
  t.burn_floor.assign(terrain::kMarkCells, 0);
  return t;
}

Terrain Terrain::make_default() {
  auto t = generate(Map::Valley);
  if (!t) panic(t.error().message);
  return std::move(*t);
}

// Copies the layer while another Terrain still holds it, so that one keeps the old values. Take
// the reference anew after copying a Terrain: the copy shares the layer again, and a write through
// an old reference would change both.
terrain::Layer& Terrain::write_layer(int index) {
  auto& slot = layers[static_cast<std::size_t>(index)];
  if (slot.use_count() != 1) {
    auto own = std::make_shared<terrain::Layer>(*slot);
    slot = own;
    return *own;
  }
  // Sole owner, and every layer is allocated non-const, so writing is sound.
  return const_cast<terrain::Layer&>(*slot);
}

float Terrain::surface_height(float x, float z) const {
  const float h = height(x, z);
  return h > 0.0f ? h : 0.0f;
}

glm::vec3 Terrain::cell_normal(int i, int j) const {
  if (i < 0 || i > terrain::kLast || j < 0 || j > terrain::kLast)
    panic("terrain: normal of a node off the grid");
  const terrain::Layer& h = layer(terrain::kHeight);
  const int il = i == 0 ? 0 : i - 1;
  const int ir = std::min(i + 1, terrain::kLast);
  const int jl = j == 0 ? 0 : j - 1;
  const int jr = std::min(j + 1, terrain::kLast);
  // The span is negative, so the slopes come out already negated, as an upward normal needs. It is
  // 2.5 m inside the grid and 1.25 m at an edge, where one neighbour is the node itself. A rise of
  // 1 m over 2.5 m along x gives sx = -0.4 and a normal near (-0.37, 0.93, 0).
  const auto span_x = static_cast<float>(-static_cast<double>(ir - il) * 1.25);
  const auto span_z = static_cast<float>(-static_cast<double>(jr - jl) * 1.25);
  const float sx = (h[terrain::cell_index(ir, j)] - h[terrain::cell_index(il, j)]) / span_x;
  const float sz = (h[terrain::cell_index(i, jr)] - h[terrain::cell_index(i, jl)]) / span_z;
  const float k = 1.0f / std::sqrt((sx * sx + 1.0f) + sz * sz);
  return {sx * k, k, sz * k};
}

std::optional<glm::vec3> Terrain::raycast(glm::vec3 origin, glm::vec3 direction) const {
  auto below_surface = [&](float t) {
    const glm::vec3 p = origin + direction * t;
    return surface_height(p.x, p.z) > p.y;
  };
  float lo = 0.0f;
  float hi = 0.0f;
  bool crossed = false;
  for (int n = 0; n < 400; ++n) {
    // Steps lengthen by 1% of the distance covered: 0.8, 1.608, 2.424 and so on, to about 4200
    // direction lengths after 400 steps. The origin itself is not tested.
    hi = (lo * 0.01f + 0.8f) + lo;
    if (below_surface(hi)) {
      crossed = true;
      break;
    }
    lo = hi;
  }
  if (!crossed) return std::nullopt;
  // Ten halvings cut the last step to 1/1024 of its length. hi stays on the below-surface side
  // throughout, so the returned point lies just under the surface.
  for (int n = 0; n < 10; ++n) {
    const float mid = (lo + hi) * 0.5f;
    if (below_surface(mid))
      hi = mid;
    else
      lo = mid;
  }
  return origin + direction * hi;
}

float Terrain::top_height(float x, float z, float radius) const {
  const float h = surface_height(x, z);
  if (!city) return h;
  const float roof = city::max_roof_near(*city, x, z, radius);
  return roof > h ? roof : h;
}

bool Terrain::sphere_clear(float x, float y, float z, float r, FnRef<bool()> rest) const {
  // The ground test comes first, so `rest` is not called for a ball that already fails. Exact
  // contact passes.
  if (y < surface_height(x, z) + r) return false;
  return rest();
}

void Terrain::remove_towers_at(float x, float z) {
  std::erase_if(towers, [&](const Circle& c) { return math::hypot(c.x - x, c.z - z) <= 0.5f; });
}

void Terrain::remove_rotors_at(float x, float z) {
  std::erase_if(rotors, [&](const Rotor& c) { return math::hypot(c.x - x, c.z - z) <= 0.5f; });
}

void Terrain::invalidate_all() {
  // Replaces any smaller rectangle, since the full grid covers it. heightfield_dirty is not set,
  // so this alone asks for no physics rebuild.
  dirty_rect = terrain::Rect{0, 0, terrain::kLast, terrain::kLast};
  marks_dirty = true;
  if (pits) pits->dirty = true;
}

}  // namespace kor
