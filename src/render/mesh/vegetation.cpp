/*
 * Sorts placed vegetation into seven instance lists, by level of detail for the view and for
 * shadows, and uploads them. rebuild makes the arrays that share the item index (records, spheres,
 * cells), a drawing order by mesh key, and a grid of cells with bounds. set_instance and set_extra
 * then change single items in place. cull tests cells first and items second, picks levels by
 * distance, and fills the lists in key order. Changing the number of items or an item's mesh key
 * calls for another rebuild.
 */
#include "render/mesh/vegetation.h"

#include <algorithm>
#include <cmath>

#include "sim/features/trees.h"

namespace kor::render {
namespace {

// cull depends on this order: lists 0 to 2 are the levels in view, level + 3 is the same level
// casting shadows, and 6 is the far cascade.
constexpr const char* kLabels[Vegetation::kLists] = {
    "vegetation in view, near",          "vegetation in view, light",         "vegetation in view, far",
    "vegetation casting shadows, near", "vegetation casting shadows, light", "vegetation casting shadows, far",
    "vegetation casting far shadows"};

MeshStore level_store(std::uint8_t detail, bool low) {
  MeshStore s(detail);
  s.low_poly = low;
  return s;
}

float frac(float x) { return x - std::trunc(x); }

// Clip x and y of a point through a column-major matrix.
std::array<float, 2> clip_xy(const Mat4& m, const float* c) {
  const float x = m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12];
  const float y = m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13];
  const float w = m[3] * c[0] + m[7] * c[1] + m[11] * c[2] + m[15];
  // A w of nearly 0 leaves x and y undivided, which avoids infinities.
  const float iw = std::abs(w) > 1e-12f ? 1.0f / w : 1.0f;
  return {x * iw, y * iw};
}

// Tests a sphere against the cascade's square, widened by the reach in clip units: half_extent 100
// and reach 5 give a limit of 1.05. Depth is not tested, so casters in front of the box along the
// light still pass.
bool within(const Cascade& c, const float* centre, float reach) {
  const auto [x, y] = clip_xy(c.view_proj, centre);
  const float lim = 1.0f + reach / c.half_extent;
  return std::abs(x) < lim && std::abs(y) < lim;
}

// Positive on the inner side. Callers compare the result with radii, so it is a distance only if
// the plane's normal has unit length.
float plane_at(const std::array<float, 4>& p, const float* c) { return p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3]; }

Sphere sphere_of_box(const Box& b) {
  // An empty box has its minimum above its maximum. The radius of -1 is the mark by which cull
  // skips the cell.
  if (b[0] > b[3]) return {0, 0, 0, -1};
  const float dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
  return {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2, 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz)};
}

void grow(Box& b, const Sphere& s) {
  for (int k = 0; k < 3; ++k) {
    b[k] = std::min(b[k], s[k] - s[3]);
    b[k + 3] = std::max(b[k + 3], s[k] + s[3]);
  }
}

// Inside out, so the first sphere grown into it sets all six sides.
constexpr Box kEmptyBox = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f,
                                            -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

}  // namespace

// A sphere round an upright mesh that stands on its position, centred half its height up the
// rotated y axis. rot must be a unit quaternion. An unrotated instance at the origin with scale 10
// gets centre (0, 5, 0) and radius 7.5, which leaves 2.5 beyond foot and top.
Sphere vegetation::bound(const DrawInstance& d) {
  const float x = d.rot[0], y = d.rot[1], z = d.rot[2], w = d.rot[3];
  // The rotated up axis: the rotation matrix's second column.
  const float h = 0.5f * d.scale[1];
  const float up[3] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
  return {d.pos[0] + up[0] * h, d.pos[1] + up[1] * h, d.pos[2] + up[2] * h,
          0.75f * std::max({d.scale[0], d.scale[1], d.scale[2]})};
}

std::vector<Sphere> vegetation::bound(std::span<const DrawInstance> items) {
  std::vector<Sphere> out;
  out.reserve(items.size());
  for (const DrawInstance& d : items) out.push_back(bound(d));
  return out;
}

std::vector<MeshInstance> vegetation::records(std::span<const DrawInstance> items) {
  std::vector<MeshInstance> out;
  out.reserve(items.size());
  for (const DrawInstance& d : items) out.push_back(MeshInstance::from_draw(d));
  return out;
}

std::vector<Sphere> vegetation::cell_spheres(std::span<const Box> boxes) {
  std::vector<Sphere> out;
  out.reserve(boxes.size());
  for (const Box& b : boxes) out.push_back(sphere_of_box(b));
  return out;
}

std::vector<DrawInstance> vegetation::tree_instances(const Trees& trees, float alpha) {
  std::vector<DrawInstance> out;
  out.reserve(trees.trees.size() + trees.falling.size() + trees.shrubs.size());
  push_tree_instances(out, trees, alpha);
  return out;
}

void vegetation::push_tree_instances(std::vector<DrawInstance>& out, const Trees& trees, float alpha) {
  // Standing trees go first, so in a list that started empty tree i is item i. They are posed at a
  // fixed 1.0, and only the falling pieces use alpha.
  for (std::size_t i = 0; i < trees.trees.size(); ++i) out.push_back(trees::pose(trees, i, 1.0f));
  for (const TreePiece& p : trees.falling) out.push_back(trees::piece_instance(trees, p, alpha));
  out.insert(out.end(), trees.shrubs.begin(), trees.shrubs.end());
}

Vegetation::Vegetation(const gpu::Gpu& gpu)
    : stores_{level_store(0, false), level_store(0, true), level_store(3, true)} {
  lists_.reserve(kLists);
  for (const char* label : kLabels) lists_.emplace_back(gpu, label);
  // One empty cell stands in until the first rebuild, so the cell arrays are never empty.
  cell_spheres_ = {{0, 0, 0, -1}};
  cell_boxes_ = {kEmptyBox};
}

void Vegetation::rebuild(std::vector<DrawInstance> items) {
  items_ = std::move(items);
  const std::size_t n = items_.size();
  records_ = vegetation::records(items_);
  spheres_ = vegetation::bound(items_);
  order_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) order_[i] = i;
  // Items with the same mesh end up next to each other, and the stable sort keeps their item
  // order. cull walks this order, so each list is staged already grouped by key.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return key_less(items_[a].mesh, items_[b].mesh); });
  cell_of_.assign(n, 0);
  if (n == 0) {
    cell_spheres_ = {{0, 0, 0, -1}};
    cell_boxes_ = {kEmptyBox};
    return;
  }
  float x0 = spheres_[0][0], x1 = x0, z0 = spheres_[0][2], z1 = z0;
  for (const Sphere& s : spheres_) {
    x0 = std::min(x0, s[0]);
    x1 = std::max(x1, s[0]);
    z0 = std::min(z0, s[2]);
    z1 = std::max(z1, s[2]);
  }
  // Cells are 40 units wide, at most 64 to a side. A spread of 100 gives floor(2.5) + 1 = 3 cells.
  // Beyond 64 cells, the min below puts the rest in the last one, whose box simply grows larger.
  const auto nx = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::floor((x1 - x0) / 40.0f)) + 1, 64);
  const auto nz = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::floor((z1 - z0) / 40.0f)) + 1, 64);
  cell_boxes_.assign(std::size_t{nx} * nz, kEmptyBox);
  for (std::size_t i = 0; i < n; ++i) {
    const auto cx = std::min(static_cast<std::uint32_t>(std::floor((spheres_[i][0] - x0) / 40.0f)), nx - 1);
    const auto cz = std::min(static_cast<std::uint32_t>(std::floor((spheres_[i][2] - z0) / 40.0f)), nz - 1);
    cell_of_[i] = cx + cz * nx;
    grow(cell_boxes_[cell_of_[i]], spheres_[i]);
  }
  cell_spheres_ = vegetation::cell_spheres(cell_boxes_);
}

// An index out of range is ignored. The item keeps its cell even if it moves away, and the cell's
// box only grows, so it covers both the old place and the new until a rebuild tightens it. order_
// is not touched.
void Vegetation::set_instance(std::size_t i, const DrawInstance& d) {
  if (i >= items_.size()) return;
  records_[i] = MeshInstance::from_draw(d);
  spheres_[i] = vegetation::bound(d);
  const std::uint32_t c = cell_of_[i];
  grow(cell_boxes_[c], spheres_[i]);
  cell_spheres_[c] = sphere_of_box(cell_boxes_[c]);
  items_[i] = d;
}

// Both copies are written, so records_ stays equal to what the item would give. Bounds do not
// depend on extra.
void Vegetation::set_extra(std::size_t i, const std::array<float, 4>& extra) {
  if (i >= items_.size()) return;
  std::copy(extra.begin(), extra.end(), items_[i].extra);
  records_[i].extra = extra;
}

void Vegetation::cull(const gpu::Gpu& gpu, std::array<float, 3> camera, std::span<const std::array<float, 4>> planes,
                      const Cascade& near, std::array<float, 3> sun, float lowest_ground, const Cascade& far,
                      const VegetationLod& lod) {
  for (std::size_t k = 0; k < kLists; ++k) {
    keys_[k].clear();
    staged_[k].clear();
  }
  // One byte per cell: 1 for in view, 2 for the near cascade, 4 for the far one. An item is tested
  // only for the bits its cell has.
  std::vector<std::uint8_t> bits(cell_spheres_.size(), 0);
  for (std::size_t c = 0; c < cell_spheres_.size(); ++c) {
    const Sphere& s = cell_spheres_[c];
    if (s[3] < 0) continue;
    // The margin makes the cell test looser than the item tests, so rounding cannot drop a cell
    // whose items would pass.
    const float d = 1.01f * s[3] + 0.5f;
    bool seen = true;
    for (const auto& p : planes) seen &= plane_at(p, s.data()) > -d;
    bits[c] = static_cast<std::uint8_t>((seen ? 1 : 0) | (within(near, s.data(), d) ? 2 : 0) |
                                        (far.enabled && within(far, s.data(), d) ? 4 : 0));
  }
  // The floor keeps the shadow length below from blowing up when the sun is near the horizon.
  const float sun_y = std::max(sun[1], 0.05f);
  for (const std::uint32_t i : order_) {
    const std::uint8_t cell = bits[cell_of_[i]];
    if (cell == 0) continue;
    const Sphere& s = spheres_[i];
    const float r = s[3];
    bool seen = (cell & 1) != 0;
    if (seen)
      for (const auto& p : planes) seen &= plane_at(p, s.data()) > -r;
    bool caster = (cell & 2) != 0 && within(near, s.data(), r);
    if (caster && !planes.empty()) {
      // The caster is swept away from the sun until its top reaches the lowest ground: 12 above it
      // with sun_y 0.5 gives 24. If both ends lie outside the same plane, so does the whole sweep,
      // and its shadow cannot be in view.
      const float len = std::clamp((s[1] + r - lowest_ground) / sun_y, 0.0f, 600.0f);
      const float e[3] = {s[0] - len * sun[0], s[1] - len * sun[1], s[2] - len * sun[2]};
      for (const auto& p : planes) caster &= std::max(plane_at(p, s.data()), plane_at(p, e)) > -(r + 3.0f);
    }
    const MeshKey& key = items_[i].mesh;
    // Far shadows have no levels, so they are staged before the distance choice and the thinning,
    // either of which can skip the item.
    if ((cell & 4) != 0 && far.enabled && within(far, s.data(), r)) {
      keys_[6].push_back(key);
      staged_[6].push_back(records_[i]);
    }
    if (!seen && !caster) continue;
    const float dx = s[0] - camera[0], dy = s[1] - camera[1], dz = s[2] - camera[2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);

    struct Pick {
      int level;
      float fade;
    };
    Pick picks[2];
    int count = 0;
    const auto band = [&](int nearer, int farther, float T, bool keep_farther) {
      // Runs from 0 to 1 between 0.9 T and 1.1 T. With T = 100 and dist 95, R is 0.25: the nearer
      // level gets 0.25 and the farther -0.25. The clamp keeps R off 0, which means no fade.
      const float R = std::clamp((dist - 0.9f * T) / (1.1f * T - 0.9f * T), 0.001f, 0.999f);
      picks[count++] = {nearer, R};
      if (keep_farther) picks[count++] = {farther, -R};
    };
    if (key.tag == static_cast<std::uint8_t>(MeshTag::Tree)) {
      if (lod.thin == 1 && dist > lod.thin_from) {
        // A fixed pseudo-random number from the item's index, so the same trees drop out every
        // frame. Those below thin_keep stay at any distance, and the rest go between 1 and 1.6
        // times thin_from: with thin_keep 0.5, h = 0.75 goes at 1.3 times.
        const float h = frac(frac(0.137f * static_cast<float>(i)) + 7.0f * frac(0.618034f * static_cast<float>(i)));
        if (h >= lod.thin_keep &&
            dist > ((h - lod.thin_keep) * 0.6f / std::max(1.0f - lod.thin_keep, 0.001f) + 1.0f) * lod.thin_from)
          continue;
      }
      const float thresholds[2] = {lod.tree_near, lod.tree_light};
      const int first = lod.no_near ? 1 : 0;
      int level = first;
      bool done = false;
      for (int t = first; t < 2 && !done; ++t) {
        const float T = thresholds[t];
        if (dist < 0.9f * T) {
          picks[count++] = {t, 0.0f};
          done = true;
        } else if (dist < 1.1f * T) {
          band(t, t + 1, T, true);
          done = true;
        }
        level = t + 1;
      }
      // Past both bands the loop has left level at 2, the far mesh.
      if (!done) picks[count++] = {level, 0.0f};
    } else if (key.tag == static_cast<std::uint8_t>(MeshTag::Prop)) {
      if (dist < 0.9f * lod.shrub_near)
        picks[count++] = {0, 0.0f};
      else if (dist < 1.1f * lod.shrub_near)
        band(0, 1, lod.shrub_near, true);
      else if (dist < 0.9f * lod.shrub_light)
        picks[count++] = {1, 0.0f};
      else if (dist < 1.1f * lod.shrub_light)
        band(1, 2, lod.shrub_light, false);
    } else {
      picks[count++] = {0, 0.0f};
    }
    for (int k = 0; k < count; ++k) {
      const auto [level, fade] = picks[k];
      MeshInstance rec = records_[i];
      // Flags are kept as a whole number in a float, so they are converted, combined and converted
      // back. rec is a copy, so records_ stays unflagged.
      if (level == 2) rec.mat[2] = static_cast<float>(static_cast<std::uint32_t>(rec.mat[2]) | mesh_flag::kFar);
      // In a band only one of the two levels casts a shadow: the nearer while R is below 0.5, the
      // farther from there on. Two would double the shadow.
      const bool steady = fade == 0.0f || (fade > 0.0f && fade < 0.5f) || (fade < 0.0f && -fade >= 0.5f);
      if (caster && steady) {
        keys_[level + 3].push_back(key);
        staged_[level + 3].push_back(rec);
      }
      if (seen) {
        // Written after the shadow copy is staged, so casters do not carry the view's fade.
        rec.emis[3] = fade;
        keys_[level].push_back(key);
        staged_[level].push_back(rec);
      }
    }
  }
  for (std::size_t level = 0; level < 3; ++level)
    for (const std::size_t k : {level, level + 3}) {
      lists_[k].upload_keyed(gpu, keys_[k], staged_[k]);
      for (const DrawRange& range : lists_[k].ranges()) Mesh::upload(stores_[level], gpu, range.key);
    }
  if (far.enabled) lists_[6].upload_keyed(gpu, keys_[6], staged_[6]);
}

}  // namespace kor::render
