// What a collapse leaves on the ground: settled chunks, rubble piles and their
// footprints, the mounds, lumps and obstacles a footprint becomes once nothing moving
// can land on it, and the direction toward open ground that falls and bursts take.
#include <cmath>
#include <limits>

#include "sim/destruction/collapse.h"
#include "sim/core/physics_stage.h"
#include "sim/core/world.h"

namespace kor::collapse {
namespace {

// The nearest horizontal distance from a point to a rectangle, 0 inside.
float distance_to(const RubbleFootprint& r, Vec3 p) {
  // Clamping gives the nearest point of the rectangle, so the difference is 0 on an axis where the
  // point lies within it. std::clamp requires x0 <= x1 and z0 <= z1, which each footprint must
  // therefore keep.
  const float dx = p.x - std::clamp(p.x, r.x0, r.x1);
  const float dz = p.z - std::clamp(p.z, r.z0, r.z1);
  return std::sqrt(dx * dx + dz * dz);
}

DrawInstance lump(World& w, const RubbleFootprint& r, Vec3 base) {
  fx::Fx& f = w.fx;
  const float ax = 6.3f * f.rng.next_f32();
  const float ay = 6.3f * f.rng.next_f32();
  const float az = 6.3f * f.rng.next_f32();
  const float x = r.x0 + f.rng.next_f32() * (r.x1 - r.x0);
  const float z = r.z0 + f.rng.next_f32() * (r.z1 - r.z0);
  const float s = 0.7f + 1.5f * f.rng.next_f32();
  const float t = 0.8f + 0.35f * f.rng.next_f32();
  // Drawn before the branches below, so each lump uses eight draws whichever colour it gets.
  const float c = f.rng.next_f32();
  const Quat q = qmul(qmul(pitch_quat(ax), yaw_quat(ay)), roll_quat(az));
  // A lump is drawn as a brick lying in the rubble, tinted.
  DrawInstance d = world::rubble_instance(w.debris_pools[bodies::kBricks],
                                          bodies::RestingPiece{q, {x, w.terrain.height(x, z) + 0.25f * s, z}, s});
  Vec3 colour{1.0f};
  d.material = 19;
  // For an even draw, about 45 percent of the lumps are dark grey, 30 percent take the building's
  // colour, and the rest stay white with the other material.
  if (c < 0.45f) colour = Vec3{0.2f * t};
  else if (c < 0.75f) colour = base * t;
  else d.material = 21;
  d.color[0] = colour.x;
  d.color[1] = colour.y;
  d.color[2] = colour.z;
  return d;
}

// A footprint nothing can land on any more: a mound, maybe an obstacle, the lumps lifted
// onto the new ground and fresh lumps scattered over it.
void apply(World& w, const RubbleFootprint& r, std::vector<ObstacleRect>& obstacles) {
  // Low rubble becomes a mound of 70 percent of its height: a top of 3.2 gives 0.7 * 1.2 + 2 =
  // 2.84. Above 2.4 the mound is fixed at 3.32 and the footprint may also become an obstacle.
  const float h = r.top - 2.0f;
  float inset = 0.3f, height = 0.7f * h + 2.0f, edge = 1.6f;
  if (!(h <= 2.4f)) {
    // The obstacle is inset by 0.6 on each side, so the size test leaves it more than 0.5 wide and
    // never inverted.
    if (r.x1 - r.x0 > 1.7f && r.z1 - r.z0 > 1.7f)
      obstacles.push_back({r.x0 + 0.6f, r.z0 + 0.6f, r.x1 - 0.6f, r.z1 - 0.6f, r.top});
    inset = 0.4f;
    height = 3.32f;
    edge = 2.2f;
  }
  // The ground must be raised first, because both the lifting of old lumps and the placing of new
  // ones read the terrain height.
  w.terrain.raise_box(r.x0 + inset, r.z0 + inset, r.x1 - inset, r.z1 - inset, height, edge);
  for (DrawInstance& d : w.heap) {
    const float x = d.pos[0], z = d.pos[2];
    if (x > r.x0 - 2.5f && x < r.x1 + 2.5f && z > r.z0 - 2.5f && z < r.z1 + 2.5f)
      d.pos[1] = std::max(d.pos[1], w.terrain.height(x, z) + 0.2f * d.scale[0]);
  }
  const float q = kDetailFactor[detail_index(w.detail)];
  // A footprint of 10 by 8 asks for 24 lumps before the detail factor. The limit of 70 applies
  // before that factor, so lower detail thins large piles too.
  const auto n = static_cast<std::uint32_t>(std::floor(std::min(0.3f * (r.x1 - r.x0) * (r.z1 - r.z0), 70.0f) * q));
  const Vec3 base = w.terrain.city ? city::shape_of(*w.terrain.city, static_cast<std::int32_t>(r.building)).color * 0.85f
                                   : Vec3{0.425f};
  for (std::uint32_t k = 0; k < n; ++k) world::heap_insert(w, lump(w, r, base));
}

}  // namespace

// Only chunks that still have a moving body count, so settled ones do not hold a footprint back.
std::vector<ChunkSphere> chunk_spheres(const std::vector<CollapseChunk>& chunks) {
  std::vector<ChunkSphere> out;
  for (const CollapseChunk& c : chunks)
    if (c.body) out.push_back({c.position + rotate(c.rotation, c.box_centre), length(c.half_extents)});
  return out;
}

void step_rubble(World& w) {
  const std::vector<ChunkSphere> spheres = chunk_spheres(w.chunks.collapse_chunks);
  std::vector<RubbleFootprint>& prints = w.chunks.rubble_footprints;
  std::vector<ObstacleRect> obstacles;
  for (std::size_t i = 0; i < prints.size();) {
    // Copied because the slot is overwritten before apply uses the data.
    const RubbleFootprint r = prints[i];
    const bool pending = std::any_of(spheres.begin(), spheres.end(),
                                     [&](const ChunkSphere& s) { return distance_to(r, s.centre) <= s.radius + 4.0f; });
    if (pending) {
      ++i;
      continue;
    }
    // Fills the gap with the last footprint instead of shifting the rest. The index is not
    // advanced, so the one moved in is examined next; the order of the list is not kept.
    prints[i] = prints.back();
    prints.pop_back();
    apply(w, r, obstacles);
  }
  if (!w.terrain.city) return;
  City& c = *w.terrain.city;
  if (!obstacles.empty()) city::add_obstacles(c, obstacles);
  // Rebuilt on each call from all chunks, moving or settled, so no occluder outlives its chunk.
  // The conjugate of a unit rotation is its inverse, which turns world directions into the box's
  // own axes.
  c.occluders.clear();
  for (const CollapseChunk& ch : w.chunks.collapse_chunks)
    c.occluders.push_back({conjugate(ch.rotation), ch.position + rotate(ch.rotation, ch.box_centre), ch.half_extents});
}

void settle_chunk(World& w, std::size_t index) {
  if (index >= w.chunks.collapse_chunks.size()) panic("index out of bounds: collapse chunk");
  CollapseChunk& c = w.chunks.collapse_chunks[index];
  if (c.hinge) {
    w.physics.remove_joint(c.hinge->joint);
    c.hinge.reset();
  }
  if (c.body) {
    const BodyHandle h = *c.body;
    // Clearing this handle is what marks the chunk as settled for scan, follow_bodies and
    // chunk_spheres. The body itself stays in the world as a fixed one, and rest_body keeps its
    // handle so that cap_chunks can remove it later.
    c.body.reset();
    {
      BodyMut b = w.physics.body_mut(h);
      if (b->type != BodyType::Fixed) b->set_body_type(BodyType::Fixed);
    }
    c.rest_body = h;
    c.velocity = Vec3{0.0f};
  }
  // Light chunks come to rest but leave no footprint, so they raise no mound.
  if (c.mass < 1.5f) return;
  float x0 = std::numeric_limits<float>::infinity(), z0 = x0, x1 = -x0, z1 = -x0, ymax = -x0;
  for (const Vec3& p : chunk_corners(c)) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    z0 = std::min(z0, p.z);
    z1 = std::max(z1, p.z);
    ymax = std::max(ymax, p.y);
  }
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  // The top is limited to 1.2 above the ground at the centre, so a tall slab standing on edge does
  // not count as a tall pile. The footprint keeps the middle 70 percent of the bounds: 10 wide
  // becomes 7.
  const float top = std::min(ymax, w.terrain.height(cx, cz) + 1.2f);
  const float hx = 0.35f * (x1 - x0), hz = 0.35f * (z1 - z0);
  w.chunks.rubble_footprints.push_back({cx - hx, cz - hz, cx + hx, cz + hz, top, c.building});
}

void add_rubble(World& w, std::uint32_t building, std::uint32_t cell_x, std::uint32_t cell_z, float x0, float z0,
                float x1, float z1, glm::vec2 d) {
  const auto cx = static_cast<std::int16_t>(cell_x), cz = static_cast<std::int16_t>(cell_z);
  std::vector<RubblePile>& piles = w.chunks.rubble_piles;
  auto pile = std::find_if(piles.begin(), piles.end(), [&](const RubblePile& p) {
    return p.building == building && p.cell_x == cx && p.cell_z == cz;
  });
  float height = 1.2f;
  if (pile != piles.end()) {
    ++pile->count;
    // Repeated falls into the same building cell pile up: the first gives 1.2, the third 3.6, and
    // from the fifth on the height stays at 5.
    height = std::min(1.2f * static_cast<float>(pile->count), 5.0f);
  } else {
    piles.push_back({building, cx, cz, 1});
  }
  // Higher piles spread further. A height of 1.2 reaches 1.6 toward the open side, and the min and
  // max below extend only the edge facing d and keep the rectangle ordered.
  const float k = 0.5f * height + 1.0f;
  w.chunks.rubble_footprints.push_back({std::min(x0, x0 + k * d.x), std::min(z0, z0 + k * d.y),
                                        std::max(x1, x1 + k * d.x), std::max(z1, z1 + k * d.y), 2.0f + height,
                                        building});
}

// Probes a point 1.5 beyond the middle of each side and adds up the directions that are free of
// buildings. Opposite free sides cancel; with only +x and +z free the result is about (0.71,
// 0.71).
glm::vec2 open_direction(const World& w, float x0, float z0, float x1, float z1) {
  if (!w.terrain.city) return {0.0f, 0.0f};
  const City& c = *w.terrain.city;
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  const float rx = (x1 - x0) / 2.0f + 1.5f, rz = (z1 - z0) / 2.0f + 1.5f;
  constexpr float kAnyHeight = -std::numeric_limits<float>::infinity();
  auto free = [&](float x, float z, float toward) {
    return city::building_within(c, x, z, 0.5f, kAnyHeight) ? 0.0f : toward;
  };
  const glm::vec2 g{free(cx - rx, cz, -1.0f) + free(cx + rx, cz, 1.0f),
                    free(cx, cz - rz, -1.0f) + free(cx, cz + rz, 1.0f)};
  // Returning early avoids dividing by zero, so callers get either a unit vector or exactly zero,
  // which burst tests for.
  if (g.x == 0.0f && g.y == 0.0f) return g;
  return g / std::sqrt(g.x * g.x + g.y * g.y);
}

}  // namespace kor::collapse
