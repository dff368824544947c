/*
 * Files trees by 10 m cells and answers the questions that depend on their place and trunk shape.
 * Placement and the neighbour walks share one cell numbering, so both rely on the grid lists
 * holding valid indices into the tree list. Trunk radii and colliders come from the kind's taper
 * scaled by the tree's girth, and add_trunk_colliders stores the resulting handles in the records.
 * Broken ends are built from the same radius, with a sine hash in place of a random generator so
 * that they come out alike on each call.
 */
#include "sim/features/trees.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/draw/scenery.h"

namespace kor::trees {
namespace {

// x = 24 gives (24 + 260) / 10 = 28.4, cell 28. Points beyond the grid fall into the edge cells,
// so queries there stay in range.
int grid_index(float v) { return std::clamp(sat_floor<int>((v + 260.0f) / 10.0f), 0, Trees::kGridSide - 1); }

std::uint32_t millimetres(float v) { return sat_cast<std::uint32_t>(std::round(v * 1000.0f)); }

float blob_hash(float i, float b) { return sine_hash(78.233f * i + 12.9898f * b + 113.157005f); }

// The size goes into the mesh key in whole millimetres, which is why the instance scale stays 1.
DrawInstance part(Quat rot, Vec3 pos, std::uint32_t id, MeshTag tag, std::uint8_t sub, float d0, float d1, float d2) {
  DrawInstance di = scenery::instance(rot, pos, Vec3{1.0f}, Vec3{1.0f},
                                      scenery::mesh(tag, sub, millimetres(d0), millimetres(d1), millimetres(d2)), 16);
  di.id = static_cast<std::int32_t>(id);
  return di;
}

}  // namespace

// Columns follow x: the point (24, 58) is column 28, row 31, cell 28 * 53 + 31 = 1515.
std::size_t grid_cell(float x, float z) {
  return static_cast<std::size_t>(grid_index(x)) * Trees::kGridSide + static_cast<std::size_t>(grid_index(z));
}

TreeGridQuery grid_query(float x, float z, float r) {
  return {grid_index(x - r), grid_index(x + r), grid_index(z - r), grid_index(z + r)};
}

std::vector<std::uint32_t> collect_near(const Trees& trees, const TreeGridQuery& q) {
  std::size_t n = 0;
  if (trees.grid.size() >= Trees::kGridCells)
    for (int ix = q.x0; ix <= q.x1; ++ix)
      for (int iz = q.z0; iz <= q.z1; ++iz)
        n += trees.grid[static_cast<std::size_t>(ix) * Trees::kGridSide + static_cast<std::size_t>(iz)].size();
  std::vector<std::uint32_t> out;
  if (n == 0) return out;
  out.reserve(n);
  collect_near(trees, q, [&](std::uint32_t i) { out.push_back(i); });
  return out;
}

float sine_hash(float v) {
  const float s = 43758.547f * math::sin(v);
  // trunc keeps the sign, so fabs is needed to bring negative values into 0..1: -3.25 gives 0.25.
  return std::fabs(s - std::trunc(s));
}

float trunk_radius(const Trees& trees, std::size_t index, float f) {
  const TreeRecord& t = trees.trees[index];
  const TreeKind& k = kind_of(t.kind);
  // Linear taper up to trunk_end, constant above it. Kind 2 ends at 0.35, so at f = 0.175 the
  // radius is 0.0525 of the girth.
  return (std::clamp(f / k.trunk_end, 0.0f, 1.0f) * (k.top_radius - k.base_radius) + k.base_radius) * t.girth;
}

bool place(const Terrain& t, const Trees& trees, float x, float z) {
  // This and the tests below are written as a negated comparison, so a NaN height or layer value
  // refuses the point.
  if (!(t.height(x, z) > 0.7f)) return false;
  if (!(terrain::height_at(t.layer(terrain::kGrass), x, z) > 0.3f)) return false;
  if (!(terrain::height_at(t.layer(terrain::kTrack), x, z) < 0.15f)) return false;
  if (!(terrain::height_at(t.layer(terrain::kRock), x, z) < 0.35f)) return false;
  if (!(terrain::height_at(t.layer(terrain::kWaterDistance), x, z) > 1.25f)) return false;
  const float sx = x - 24.0f, sz = z - 58.0f;
  if (!(std::sqrt(sx * sx + sz * sz) > 14.0f)) return false;
  const TreeGridQuery q = grid_query(x, z, 3.0f);
  for (int ix = q.x0; ix <= q.x1; ++ix) {
    for (int iz = q.z0; iz <= q.z1; ++iz) {
      for (const std::uint32_t i :
           trees.grid[static_cast<std::size_t>(ix) * Trees::kGridSide + static_cast<std::size_t>(iz)]) {
        const TreeRecord& tr = trees.trees[i];
        const float keep = tr.spacing + 1.6f;
        const float dx = tr.x - x, dz = tr.z - z;
        if (keep * keep > dx * dx + dz * dz) return false;
      }
    }
  }
  return true;
}

std::optional<FixedCollider> trunk_collider(const Trees& trees, std::size_t index, float f) {
  const TreeRecord& t = trees.trees[index];
  const TreeKind& k = kind_of(t.kind);
  const float g = k.trunk_end < f ? k.trunk_end : f;  // f when the end is NaN
  // The capsule has one radius, taken halfway up the trunk: for kind 1 at full height, 0.0225 of
  // the girth.
  const float r = (std::clamp(g / 2.0f / k.trunk_end, 0.0f, 1.0f) * (k.top_radius - k.base_radius) + k.base_radius) *
                  t.girth;
  float len = t.height * g;
  if (f < 1.0f) len -= r / 2.0f;
  if (!(len >= 0.3f)) return std::nullopt;
  FixedCollider c;
  c.shape = FixedCollider::Shape::Capsule;
  // The round caps add r at both ends, so r comes off the half length: len 8.4 and r 0.2 give 4.0.
  // The floor keeps a short thick stump from going to zero or below.
  c.half_height = std::max(len / 2.0f - r, 0.02f);
  c.radius = r;
  c.pos = {t.x, t.y + len / 2.0f, t.z};
  c.id = static_cast<std::uint32_t>(index);
  c.tag = 2;
  c.memberships = 2;
  c.filter = 8;
  return c;
}

std::optional<ColliderId> spawn_body(const Trees& trees, std::size_t index, float f, InsertCollider insert) {
  const auto c = trunk_collider(trees, index, f);
  if (!c) return std::nullopt;
  return insert(*c);
}

void add_trunk_colliders(Trees& trees, InsertCollider insert) {
  for (std::size_t i = 0; i < trees.trees.size(); ++i) trees.trees[i].collider = spawn_body(trees, i, 1.0f, insert);
}

void part_instances(Quat q, Vec3 p, float a, float b, std::uint32_t c, std::vector<DrawInstance>& out) {
  out.push_back(part(q, p + rotate(q, Vec3{0.0f, 0.3f * a, 0.0f}), c, MeshTag::Frustum, 9,
                     0.2f * a, 0.97f * a, 0.9f * a));
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto fi = static_cast<float>(i);
    // 1.7 rad between splinters spreads the four around the stub; b turns the whole ring.
    const float angle = 1.7f * fi + 40.0f * b;
    const float h = blob_hash(fi, b);
    const float v = (1.0f + 1.2f * h) * a;
    const Vec3 o{0.6f * a * math::cos(angle), 0.4f * v, 0.6f * a * math::sin(angle)};
    const float sy = math::sin(-angle / 2.0f), cy = math::cos(-angle / 2.0f);
    // A fixed tilt of 0.25 rad followed by a yaw of -angle, which makes each splinter lean
    // outward, the way it is offset from the centre.
    const Quat r{0.9921977f * cy, -0.12467473f * sy, 0.9921977f * sy, -0.12467473f * cy};
    const std::uint32_t id = c != 0 ? c + 1 + i : 0;
    out.push_back(part(qmul(q, r), p + rotate(q, o), id, MeshTag::Box, 0, 0.22f * a, v,
                       0.12f * a));
  }
}

}  // namespace kor::trees
