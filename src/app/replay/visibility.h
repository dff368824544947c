#pragma once
// The director's view tests: what hides a subject from an eye and why, whether a camera may stand
// somewhere, how much of a frame looks at open sky, what the frame's near rays meet, and the
// index of trees they share. Read-only over a World that must not step meanwhile; nothing here
// allocates but `tree_grid`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/replay/shot_geometry.h"
#include "sim/common/fn_ref.h"
#include "sim/common/transform.h"

namespace kor {
struct Mech;
struct TreePiece;
struct TreeRecord;
struct World;
}  // namespace kor

namespace kor::replay_director {

using replay::IgnoredBuilding;
using replay::Smoke;

// Trees by 12 m cell: each tree is listed in every cell its square of half-size
// max(crown radius, 1) touches. Built once from a world; trees keep their places when they fall,
// so a grid stays good for that world's copies, which the tests read each tree's state from.
struct TreeGrid {
  static constexpr float kCell = 12.0f;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;  // key: column, row
  std::int32_t col_lo = 0, col_hi = -1, row_lo = 0, row_hi = -1;        // the cells in use
  std::size_t tree_count = 0;  // the world's trees when it was built

  static std::uint64_t key(std::int32_t col, std::int32_t row);
  // The cell of a coordinate: floor(v / 12), saturated, NaN 0.
  static std::int32_t cell_of(float v);
  std::span<const std::uint32_t> at(std::int32_t col, std::int32_t row) const;
  bool empty() const { return cells.empty(); }
};

TreeGrid tree_grid(const World& world);

// Calls `f` for the trees whose horizontal distance to (x, z) may be below their crown radius +
// `margin` (margin >= 0): every such tree at least once, others possibly; stops and answers true
// once `f` does. The same answers as testing every tree of the world with `f`.
bool any_tree_near(const TreeGrid& grid, const World& world, float x, float z, float margin,
                   FnRef<bool(std::uint32_t index, const TreeRecord& tree)> f);
// The crown point of a falling tree piece that still carries its crown (its tree in the list, its
// upper end at 0.4 or more): the piece's body origin is its tree's base carried along.
std::optional<Vec3> falling_crown(const World& world, const TreePiece& piece);
// A point in a tree's crown box: horizontally within crown radius + 2 while its height lies
// strictly between base + 0.3 h - 2 and base + h + 2. Felled trees count too.
bool in_tree_crown_box(const TreeGrid& grid, const World& world, Vec3 point);

// What spoils a view of a subject. `occluder` answers ground to smoke; the scoring assigns the
// last three.
enum class HiddenBy : std::uint8_t { Ground, Building, Still, Tree, Mech, Smoke, Frame, Near, View };
inline constexpr std::size_t kHiddenByCount = 9;
inline constexpr std::array<std::string_view, kHiddenByCount> kHiddenByNames = {
    "ground", "building", "still", "tree", "mech", "smoke", "frame", "near", "view"};

// The first thing one frame ray meets: a City building index, -1 for a physics object, -2 for
// the ground; its distance from the eye.
struct ForegroundHit {
  std::int64_t id = 0;
  float distance = 0.0f;
  bool operator==(const ForegroundHit&) const = default;
};
inline constexpr std::int64_t kHitBody = -1;
inline constexpr std::int64_t kHitGround = -2;

// Up to nine hits, one per frame ray that met something, in ray order.
struct ForegroundHits {
  std::array<ForegroundHit, 9> items{};
  std::size_t count = 0;
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const ForegroundHit* begin() const { return items.data(); }
  const ForegroundHit* end() const { return items.data() + count; }
  const ForegroundHit& operator[](std::size_t i) const { return items[i]; }
};

// True when a standing tree's crown crosses the line from the eye `a` to the far point `b`
// (the last 1.5 m before it aside), or a falling piece's crown comes within its reach of it.
bool trees_between(const TreeGrid& grid, const World& world, Vec3 a, Vec3 b);
// True when a present mech, not standing at the subject `b`, stands in the line from `a`.
bool mechs_between(std::span<const Mech> mechs, Vec3 a, Vec3 b);
// What hides the subject point from the eye, cheapest test first; none when it is seen.
std::optional<HiddenBy> occluder(const World& world, const TreeGrid& grid, Smoke smoke, Vec3 eye, Vec3 subject,
                                 IgnoredBuilding ignored);
// A camera may stand here: clear of the floor, buildings and bodies by 0.9 m, not above a standing
// building, not in a tree's crown box.
bool camera_spot_clear(const World& world, const TreeGrid& grid, Vec3 eye);
// How many of the nine frame rays (vertical `fov` in radians) meet nothing within `reach`.
std::int32_t open_rays(const World& world, Vec3 eye, Vec3 target, float fov, float aspect, float reach);
// The first building, body or ground each frame ray meets within `reach`.
ForegroundHits foreground_hits(const World& world, Vec3 eye, Vec3 target, float fov, float aspect, float reach);

// The nine frame rays, rows outer and columns inner (-0.6, 0, 0.6 each); none when the eye and
// target are under 1 m apart.
std::optional<std::array<Vec3, 9>> frame_rays(Vec3 eye, Vec3 target, float fov, float aspect);

}  // namespace kor::replay_director
