// What a collapse leaves on the ground: settled chunks, rubble piles and their
// footprints, and the direction toward open ground that falls and bursts take.
#include <limits>

#include "sim/collapse.h"
#include "sim/world.h"

namespace kor::collapse {

// Freezes a moving chunk where it lies: the hinge goes first, then the body turns Fixed and its
// handle moves from body to rest_body, so the chunk still owns its collision. Calling it again on
// a settled chunk finds neither, but would add a second footprint if the chunk is heavy enough.
void settle_chunk(World& w, std::size_t index) {
  if (index >= w.chunks.collapse_chunks.size()) panic("index out of bounds: collapse chunk");
  CollapseChunk& c = w.chunks.collapse_chunks[index];
  if (c.hinge) {
    w.physics.remove_joint(c.hinge->joint);
    c.hinge.reset();
  }
  if (c.body) {
    const BodyHandle h = *c.body;
    c.body.reset();
    {
      BodyMut b = w.physics.body_mut(h);
      if (b->type != BodyType::Fixed) b->set_body_type(BodyType::Fixed);
    }
    c.rest_body = h;
    c.velocity = Vec3{0.0f};
  }
  // Light chunks are frozen too but leave no footprint.
  if (c.mass < 1.5f) return;
  // The bounds start inside out, so the first corner replaces every one of them.
  float x0 = std::numeric_limits<float>::infinity(), z0 = x0, x1 = -x0, z1 = -x0, ymax = -x0;
  for (const Vec3& p : chunk_corners(c)) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    z0 = std::min(z0, p.z);
    z1 = std::max(z1, p.z);
    ymax = std::max(ymax, p.y);
  }
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  // The top is at most 1.2 above the terrain under the centre, however tall the chunk stands.
  const float top = std::min(ymax, w.terrain.height(cx, cz) + 1.2f);
  // Half-extents of 0.35 keep the middle 70% of the bounding box: a chunk from x 10 to 14 leaves a
  // footprint from 10.6 to 13.4.
  const float hx = 0.35f * (x1 - x0), hz = 0.35f * (z1 - z0);
  w.chunks.rubble_footprints.push_back({cx - hx, cz - hz, cx + hx, cz + hz, top, c.building});
}

void add_rubble(World& w, std::uint32_t building, std::uint32_t cell_x, std::uint32_t cell_z, float x0, float z0,
                float x1, float z1, glm::vec2 d) {
  // Narrowed before the search, so the key compared is the same 16-bit value that is stored.
  const auto cx = static_cast<std::int16_t>(cell_x), cz = static_cast<std::int16_t>(cell_z);
  std::vector<RubblePile>& piles = w.chunks.rubble_piles;
  auto pile = std::find_if(piles.begin(), piles.end(), [&](const RubblePile& p) {
    return p.building == building && p.cell_x == cx && p.cell_z == cz;
  });
  float height = 1.2f;
  if (pile != piles.end()) {
    ++pile->count;
    // A third fall on the same cell gives 3.6; from the fifth on the height stays at 5.0.
    height = std::min(1.2f * static_cast<float>(pile->count), 5.0f);
  } else {
    piles.push_back({building, cx, cz, 1});
  }
  // The box grows only on the side d points to: at height 1.2, k is 1.6, so d = (1, 0) moves x1
  // out by 1.6 and leaves x0 alone.
  const float k = 0.5f * height + 1.0f;
  w.chunks.rubble_footprints.push_back({std::min(x0, x0 + k * d.x), std::min(z0, z0 + k * d.y),
                                        std::max(x1, x1 + k * d.x), std::max(z1, z1 + k * d.y), 2.0f + height,
                                        building});
}

glm::vec2 open_direction(const World& w, float x0, float z0, float x1, float z1) {
  if (!w.terrain.city) return {0.0f, 0.0f};
  const City& c = *w.terrain.city;
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  const float rx = (x1 - x0) / 2.0f + 1.5f, rz = (z1 - z0) / 2.0f + 1.5f;
  constexpr float kAnyHeight = -std::numeric_limits<float>::infinity();
  auto free = [&](float x, float z, float toward) {
    return city::building_within(c, x, z, 0.5f, kAnyHeight) ? 0.0f : toward;
  };
  // Opposite free sides cancel. With only the low-x side built up, x gives 0 + 1 and z gives -1 +
  // 1, so the result is (1, 0).
  const glm::vec2 g{free(cx - rx, cz, -1.0f) + free(cx + rx, cz, 1.0f),
                    free(cx, cz - rz, -1.0f) + free(cx, cz + rz, 1.0f)};
  // Fully enclosed and fully open both end here as zero, which must not reach the division.
  if (g.x == 0.0f && g.y == 0.0f) return g;
  return g / std::sqrt(g.x * g.x + g.y * g.y);
}

}  // namespace kor::collapse
