/*
 * Works out what a camera at a given spot would see: what hides the subject, how many rays through
 * the picture run free and what stands in the foreground. Standing trees are looked up in a grid
 * made by tree_grid, which holds indices into the world's tree list, so a grid fits only a world
 * with the same trees in the same order. The occluder function runs its tests in a fixed order and
 * names the first that finds something. Both open_rays and foreground_hits judge the picture by
 * the nine directions from frame_rays.
 */
#include "app/replay/visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <glm/geometric.hpp>

#include "base/error.h"
#include "sim/city/city.h"
#include "sim/common/num.h"
#include "sim/core/frame_uniforms.h"
#include "sim/core/world.h"

namespace kor::replay_director {
namespace {

constexpr std::uint32_t kMaxSamples = 1u << 16;  // see shot_geometry.cpp
// A tree wider than this many cells is a broken record, not a tree.
constexpr std::int64_t kMaxTreeCells = 64;
// Lookups reach this much past the asked distance, for the rounding of the cell bounds.
constexpr float kSpare = 0.05f;

float horizontal(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The cap bounds the marching loops however long the line is; on very long lines the steps grow
// instead.
std::uint32_t sample_count(float v) { return std::min(sat_cast<std::uint32_t>(v), kMaxSamples); }

const City* city_of(const World& w) { return w.terrain.city ? &*w.terrain.city : nullptr; }

const TreeRecord& tree_at(const World& w, std::uint32_t i) {
  // A grid built from a longer tree list would index past the end here, so that mismatch stops at
  // once.
  if (i >= w.trees.trees.size()) panic(fmt::format("tree grid: tree {} of {}", i, w.trees.trees.size()));
  return w.trees.trees[i];
}

// The squared distance from k to the segment a + dir u, u in [0, l].
float segment_distance2(Vec3 a, Vec3 dir, float l, Vec3 k) {
  // Dividing by the squared length lets dir have any length, which crown_crosses relies on when it
  // stretches the y axis. The clamp keeps the nearest point between the two ends.
  const float u = std::clamp(glm::dot(k - a, dir) / glm::dot(dir, dir), 0.0f, l);
  const Vec3 e = a + dir * u - k;
  return glm::dot(e, e);
}

bool crown_crosses(const TreeRecord& t, Vec3 a, Vec3 dir, float l) {
  const float n = t.height;
  // Trees under 2 m and fallen ones hide nothing.
  if (n < 2.0f || t.fallen) return false;
  const float rc = std::max(0.8f, 0.8f * t.crown);
  // The crown is an ellipsoid centred at 0.64 of the height. Scaling y by s turns it into a
  // sphere, and since eye and direction are scaled alike, u still runs from 0 to l. A 10 m tree
  // with crown 3 has rc 2.4 and s 0.67; with the reach of 0.8 it blocks within 1.92 m sideways and
  // 2.88 m up or down.
  const float s = rc / std::max(0.8f, 0.36f * n);
  const Vec3 k{t.x, (t.y + 0.64f * n) * s, t.z};
  const float reach = 0.8f * rc;
  return segment_distance2(Vec3{a.x, a.y * s, a.z}, Vec3{dir.x, dir.y * s, dir.z}, l, k) < reach * reach;
}

bool piece_crosses(const World& w, const TreePiece& p, Vec3 a, Vec3 dir, float l) {
  const std::optional<Vec3> c = falling_crown(w, p);
  // A piece that has a crown also has a valid tree index, so the lookup below needs no check of
  // its own. The crown counts as a plain sphere here.
  if (!c) return false;
  const float e = std::max(0.8f, 0.8f * w.trees.trees[p.tree].crown);
  return segment_distance2(a, dir, l, *c) < e * e;
}

// Where the sight ray of `Physics::cast_ray` (collapse debris admitted) meets something: the
// same filter, with the distance.
std::optional<float> sight_hit(const Physics& physics, Vec3 origin, Vec3 dir, float max_distance) {
  const auto accept = [&physics](ColliderHandle, const Collider& c) {
    if (c.parent) {
      const Body& b = physics.bodies().at(*c.parent);
      // Bodies still in motion do not block sight; once asleep they do, if their kind is on the
      // list below. Colliders without a body are judged by kind alone.
      if (b.is_dynamic() && !b.sleeping) return false;
    }
    const std::uint32_t k = c.kind();
    return k == 1 || k == 2 || k == 7 || k == 8 || k == 9 || k == 10;
  };
  const auto hit = physics.cast_ray_filtered(origin, dir, max_distance, QueryFilter{.predicate = accept});
  if (!hit) return std::nullopt;
  return hit->distance;
}

}  // namespace

std::optional<Vec3> falling_crown(const World& world, const TreePiece& p) {
  // A slice that ends below 0.4 of the tree's height carries no crown. The negated comparison
  // turns away a NaN as well.
  if (p.tree >= world.trees.trees.size() || !(p.hi >= 0.4f)) return std::nullopt;
  // std::clamp is undefined when its lower bound exceeds the upper one, so such a record must not
  // get past this line.
  if (p.lo > p.hi) panic(fmt::format("tree piece {}: slice {} to {}", p.id, p.lo, p.hi));
  const TreeRecord& t = world.trees.trees[p.tree];
  // The crown centre, held within the slice and measured along the piece's own axis from its
  // position: a slice from 0.7 to 1 of a 10 m tree puts it 7 m along.
  return p.position + p.rotation * Vec3{0.0f, std::clamp(0.64f, p.lo, p.hi) * t.height, 0.0f};
}

std::uint64_t TreeGrid::key(std::int32_t col, std::int32_t row) {
  // Both numbers go through uint32 first; otherwise a negative row would extend its sign over the
  // column's half and different cells would share a key.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(col)) << 32) | static_cast<std::uint32_t>(row);
}

// Floor, not truncation, so that cells on both sides of zero stay the same size.
std::int32_t TreeGrid::cell_of(float v) { return sat_floor<std::int32_t>(v / kCell); }

std::span<const std::uint32_t> TreeGrid::at(std::int32_t col, std::int32_t row) const {
  const auto it = cells.find(key(col, row));
  // A cell without trees gives an empty span. Other spans point into the grid and hold only while
  // it is unchanged.
  if (it == cells.end()) return {};
  return it->second;
}

TreeGrid tree_grid(const World& world) {
  TreeGrid g;
  const std::vector<TreeRecord>& trees = world.trees.trees;
  g.tree_count = trees.size();
  bool first = true;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    const TreeRecord& t = trees[k];
    // A tree is entered in every cell its crown square touches, at least 1 m to each side. This is
    // wider than the reach crown_crosses tests, so a cell's list holds every standing tree that
    // can block there. A NaN crown counts as 1 m.
    const float r = std::fmax(t.crown, 1.0f);
    const std::int64_t c0 = TreeGrid::cell_of(t.x - r), c1 = TreeGrid::cell_of(t.x + r);
    const std::int64_t r0 = TreeGrid::cell_of(t.z - r), r1 = TreeGrid::cell_of(t.z + r);
    // The 64-bit bounds keep this subtraction from overflowing and let the loops end even at the
    // largest cell number.
    if (c1 - c0 > kMaxTreeCells || r1 - r0 > kMaxTreeCells)
      panic(fmt::format("tree grid: tree {} at ({}, {}) with crown {}", k, t.x, t.z, t.crown));
    for (std::int64_t col = c0; col <= c1; ++col)
      for (std::int64_t row = r0; row <= r1; ++row)
        g.cells[TreeGrid::key(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row))].push_back(
            static_cast<std::uint32_t>(k));
    if (c0 > c1 || r0 > r1) continue;
    // The occupied range, which any_tree_near uses to clip its search so that a wide margin does
    // not walk empty cells.
    g.col_lo = first ? static_cast<std::int32_t>(c0) : std::min(g.col_lo, static_cast<std::int32_t>(c0));
    g.col_hi = first ? static_cast<std::int32_t>(c1) : std::max(g.col_hi, static_cast<std::int32_t>(c1));
    g.row_lo = first ? static_cast<std::int32_t>(r0) : std::min(g.row_lo, static_cast<std::int32_t>(r0));
    g.row_hi = first ? static_cast<std::int32_t>(r1) : std::max(g.row_hi, static_cast<std::int32_t>(r1));
    first = false;
  }
  return g;
}

// Calls f for trees in the cells within the margin until one call returns true. This is only a
// coarse choice, so f must test the distance itself. A tree spanning several cells can be handed
// over more than once, so f must not count.
bool any_tree_near(const TreeGrid& grid, const World& world, float x, float z, float margin,
                   FnRef<bool(std::uint32_t, const TreeRecord&)> f) {
  if (grid.empty()) return false;
  const float m = margin + kSpare;
  const std::int32_t c0 = std::max(TreeGrid::cell_of(x - m), grid.col_lo);
  const std::int32_t c1 = std::min(TreeGrid::cell_of(x + m), grid.col_hi);
  const std::int32_t r0 = std::max(TreeGrid::cell_of(z - m), grid.row_lo);
  const std::int32_t r1 = std::min(TreeGrid::cell_of(z + m), grid.row_hi);
  for (std::int32_t col = c0; col <= c1; ++col)
    for (std::int32_t row = r0; row <= r1; ++row)
      for (std::uint32_t i : grid.at(col, row))
        if (f(i, tree_at(world, i))) return true;
  return false;
}

bool in_tree_crown_box(const TreeGrid& grid, const World& world, Vec3 p) {
  return any_tree_near(grid, world, p.x, p.z, 2.0f, [&](std::uint32_t, const TreeRecord& t) {
    const float dx = p.x - t.x, dz = p.z - t.z;
    const float n = t.height;
    // A generous cylinder, 2 m larger than the crown on all sides: a 10 m tree with crown 3
    // standing at height 0 claims 5 m around it, between 1 and 12 m up.
    return std::sqrt(dx * dx + dz * dz) < t.crown + 2.0f && p.y > t.y + 0.3f * n - 2.0f && p.y < t.y + n + 2.0f;
  });
}

bool trees_between(const TreeGrid& grid, const World& world, Vec3 a, Vec3 b) {
  const float h = glm::length(b - a);
  if (!(h >= 2.0f) || grid.empty()) return false;
  const Vec3 dir = (b - a) / h;
  // The last 1.5 m are left out, so foliage right at the far end does not count as being in
  // between.
  const float l = h - 1.5f;
  // Samples lie at most 3 m apart until the cap is reached: a 31.5 m line leaves 30 m and takes
  // ten steps. They only pick cells; each tree found is tested against the whole line.
  const std::uint32_t n = std::max(sample_count(std::ceil(l / 3.0f)), 1u);
  std::optional<std::pair<std::int32_t, std::int32_t>> last;
  for (std::uint32_t i = 0; i <= n; ++i) {
    const Vec3 p = a + dir * (static_cast<float>(i) * l / static_cast<float>(n));
    const std::pair cell{TreeGrid::cell_of(p.x), TreeGrid::cell_of(p.z)};
    if (last == cell) continue;
    last = cell;
    for (std::uint32_t k : grid.at(cell.first, cell.second))
      if (crown_crosses(tree_at(world, k), a, dir, l)) return true;
  }
  // Falling pieces have left their place in the grid, so they are walked one by one.
  for (const TreePiece& p : world.trees.falling)
    if (piece_crosses(world, p, a, dir, l)) return true;
  return false;
}

bool mechs_between(std::span<const Mech> mechs, Vec3 a, Vec3 b) {
  const std::uint32_t n = std::max(sample_count(std::ceil(glm::length(b - a))), 2u);
  for (const Mech& m : mechs) {
    if (!(m.alive || m.dying)) continue;
    // A mech standing around the far end is likely what is being looked at and cannot hide itself.
    if (!(horizontal(m.pos, b) > 3.0f * std::max(m.size, 1.0f))) continue;
    const bool spotter = m.kind == BotKind::Spotter;
    for (std::uint32_t i = 1; i < n; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(n);
      const Vec3 p = b * f + a * (1.0f - f);
      if (!(glm::length(p - b) > 2.5f)) continue;
      // A spotter is a 3 m ball around its position, other mechs an upright cylinder 8 sizes tall
      // and 2.4 sizes in radius.
      if (spotter ? glm::length(p - m.pos) < 3.0f
                  : m.pos.y < p.y && p.y < m.pos.y + 8.0f * m.size && horizontal(p, m.pos) < 2.4f * m.size)
        return true;
    }
  }
  return false;
}

std::optional<HiddenBy> occluder(const World& world, const TreeGrid& grid, Smoke smoke, Vec3 eye, Vec3 subject,
                                 IgnoredBuilding ignored) {
  const float g = world.terrain.height(subject.x, subject.z);
  // Lifted to at least 1 m above the ground, so that a subject lying on or in it is not hidden by
  // the soil around it.
  const Vec3 t{subject.x, std::isnan(g) ? subject.y : std::max(subject.y, g + 1.0f), subject.z};
  const float length = glm::length(t - eye);
  // Ground, buildings and bodies are tested only up to 2 m before the subject; an eye within 2.5 m
  // counts as unhindered.
  const float v = length - 2.0f;
  if (!(v > 0.5f)) return std::nullopt;
  const Vec3 dir = (t - eye) / length;
  // About one sample every 2 m: a 22 m line leaves 20 m, so nine points from 2 to 18 m are
  // checked.
  const std::uint32_t n = std::max(sample_count(std::ceil(0.5f * v)), 4u);
  for (std::uint32_t i = 1; i < n; ++i) {
    const Vec3 p = eye + dir * (v * static_cast<float>(i) / static_cast<float>(n));
    if (world.terrain.height(p.x, p.z) + 0.2f > p.y) return HiddenBy::Ground;
  }
  if (const City* city = city_of(world))
    if (const auto hit = city::raycast(*city, eye, dir, v); hit && !(ignored && hit->building == *ignored))
      return HiddenBy::Building;
  if (world.physics.cast_ray(eye, dir, v, !ignored)) return HiddenBy::Still;
  if (trees_between(grid, world, eye, t)) return HiddenBy::Tree;
  if (mechs_between(world.mechs, eye, t)) return HiddenBy::Mech;
  float o = replay::smoke_on_line(smoke, eye, t, 6.0f);
  // What smoke and plume let through multiplies. Smoke of 0.4 and a plume of 0.5 give 1 - 0.61 *
  // 0.6, about 0.64, which hides the subject though neither would alone.
  if (const float q = volcano::plume_occlusion(world, eye, t); q > 0.0f) o = 1.0f - std::exp(-q) * (1.0f - o);
  if (o > 0.6f) return HiddenBy::Smoke;
  return std::nullopt;
}

bool camera_spot_clear(const World& world, const TreeGrid& grid, Vec3 eye) {
  if (!replay::spot_clear(world, eye, 0.9f)) return false;
  if (const City* city = city_of(world);
      city && city::building_within(*city, eye.x, eye.z, 1.5f, -std::numeric_limits<float>::infinity()))
    return false;
  return !in_tree_crown_box(grid, world, eye);
}

std::optional<std::array<Vec3, 9>> frame_rays(Vec3 eye, Vec3 target, float fov, float aspect) {
  const float length = glm::length(target - eye);
  if (!(length >= 1.0f)) return std::nullopt;
  const Vec3 fwd = (target - eye) / length;
  const Vec3 r{-fwd.z, 0.0f, fwd.x};
  // A vertical look makes r zero and this value infinite; the isnormal test then falls back to the
  // x axis.
  const float inv = 1.0f / std::sqrt(glm::dot(r, r));
  const Vec3 right = std::isnormal(inv) && inv > 0.0f ? r * inv : Vec3{1.0f, 0.0f, 0.0f};
  const Vec3 up = glm::cross(right, fwd);
  const float t = std::tan(fov / 2.0f);
  // The same bar share as in step_camera::frame_points, so the rays stay inside the visible
  // picture; a change to one belongs in the other.
  const float bars = aspect > 1.0f ? 2.0f * std::min(0.13f, std::max(0.0f, 0.5f * (1.0f - aspect / 2.39f))) : 0.15f;
  static constexpr float kSteps[3] = {-0.6f, 0.0f, 0.6f};
  std::array<Vec3, 9> out;
  for (int i = 0; i < 9; ++i)
    out[i] = glm::normalize(fwd + up * (kSteps[i / 3] * (1.0f - bars) * t) + right * (kSteps[i % 3] * aspect * t));
  return out;
}

std::int32_t open_rays(const World& world, Vec3 eye, Vec3 target, float fov, float aspect, float reach) {
  const auto rays = frame_rays(eye, target, fov, aspect);
  if (!rays) return 0;
  const float g = world.terrain.height(eye.x, eye.z);
  const City* city = city_of(world);
  static constexpr float kAlong[5] = {0.07f, 0.17f, 0.33f, 0.67f, 1.0f};
  std::int32_t open = 0;
  for (const Vec3& d : *rays) {
    // A cheap way out for falling rays: if the end lies below the ground height under the eye, the
    // ray counts as blocked without sampling.
    if (d.y <= 0.0f && g > eye.y + reach * d.y) continue;
    bool clear = true;
    for (float k : kAlong) {
      // Samples crowd toward the eye, where a rise covers more of the picture: for a reach of 300
      // m they lie at about 21, 51, 99, 201 and 300 m.
      const Vec3 p = eye + d * (k * reach);
      if (world.terrain.height(p.x, p.z) > p.y) {
        clear = false;
        break;
      }
    }
    if (clear && city && city::raycast(*city, eye, d, reach)) clear = false;
    open += clear ? 1 : 0;
  }
  return open;
}

ForegroundHits foreground_hits(const World& world, Vec3 eye, Vec3 target, float fov, float aspect, float reach) {
  ForegroundHits out;
  const auto rays = frame_rays(eye, target, fov, aspect);
  if (!rays) return out;
  const City* city = city_of(world);
  for (const Vec3& d : *rays) {
    float dist = reach;
    std::int64_t id = 0;
    bool hit = false;
    if (city)
      if (const auto h = city::raycast(*city, eye, d, dist)) {
        dist = h->distance;
        id = static_cast<std::int64_t>(h->building);
        hit = true;
      }
    // Searched only as far as the building already found, so a body replaces it only when it is no
    // farther.
    if (const auto h = sight_hit(world.physics, eye, d, dist)) {
      dist = *h;
      id = kHitBody;
      hit = true;
    }
    bool ground = false;
    for (int k = 1; k <= 8 && !ground; ++k) {
      // The ground is sampled in eighths of the distance left, so its hit is only that exact: with
      // 40 m left, a rise first met at the third point is recorded at 15 m. It wins over the
      // building or body, which lies no nearer.
      const Vec3 p = eye + d * (dist * static_cast<float>(k) / 8.0f);
      if (world.terrain.height(p.x, p.z) > p.y) {
        out.items[out.count++] = ForegroundHit{kHitGround, dist * static_cast<float>(k) / 8.0f};
        ground = true;
      }
    }
    // A ray adds one entry or none, so the count stays within nine and an entry's place does not
    // tell which ray it came from.
    if (!ground && hit) out.items[out.count++] = ForegroundHit{id, dist};
  }
  return out;
}

}  // namespace kor::replay_director
