#pragma once
// What every replay camera asks of a candidate eye and the point it looks at: how much smoke
// hangs between them, whether ground, buildings or resting bodies cut the line, how boxed in the
// view is at its sides, whether a mech stands in the way, and where the nearest spot is that a
// camera may take. Plain functions over a World that must not step meanwhile; none keeps state
// or allocates, so they run on the event loop and on the director's worker alike.
#include <cstdint>
#include <optional>
#include <span>

#include "app/replay/reel.h"
#include "sim/common/fn_ref.h"
#include "sim/common/transform.h"

namespace kor {
struct Mech;
struct World;
}  // namespace kor

namespace kor::replay_director {
struct TreeGrid;
}

namespace kor::replay {

// A City building index the sight tests look through: the one whose collapse a highlight is
// about, so that it does not hide its own fall.
using IgnoredBuilding = std::optional<std::uint32_t>;

using Smoke = std::span<const SmokePuff>;

// The ground or the water surface at (x, z): max(ground, 0).
float floor_at(const World& world, float x, float z);

// Opacity 0..1 of the smoke along the one line from the eye to the target. Puffs in the last 2 m
// before the target, or around it (within max(their radius, `target_radius`)), do not count
// unless the eye sits inside them. A NaN radius counts as the puff's.
float smoke_on_line(Smoke smoke, Vec3 eye, Vec3 target, float target_radius);
// Opacity 0..1 over a fan of nine rays through the near half of the line (at most 12 m).
float smoke_near_eye(Smoke smoke, Vec3 eye, Vec3 target);
// The line's opacity, or the near fan's when that is larger.
float smoke_opacity(Smoke smoke, Vec3 eye, Vec3 target);

// True when ground, buildings (but the ignored one) and resting bodies leave the line clear up to
// `stop_short` before the target.
bool sight_clear(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, float stop_short);
// The share of eight side rays around the line blocked within `reach`: 0, 0.125, ..., 1.
float side_blockage(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, float reach);
// The same with the reach clamp(0.35 |target - eye|, 3, 16).
float side_blockage_near(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored);
// True when the mech's body stands in the line (more than 3 m before the target).
bool mech_in_line(const Mech& mech, Vec3 eye, Vec3 target);

// A usable eye: clear of ground, buildings and bodies by 0.9 m, seeing the target, not above a
// standing building, not in a present mech (spotters and `excluded_mech` aside) or a tree crown.
bool eye_clear(const World& world, const replay_director::TreeGrid& trees, Vec3 eye, Vec3 target,
               IgnoredBuilding ignored, float stop_short, std::optional<std::int32_t> excluded_mech);
// At least `clearance` above the floor and that far from buildings and bodies.
bool spot_clear(const World& world, Vec3 point, float clearance);
// The first clear spot in 0.4 m steps along a unit direction, refined toward the origin by five
// bisections; none within `max_distance`.
std::optional<Vec3> first_clear_along(const World& world, Vec3 origin, Vec3 direction, float max_distance,
                                      float clearance);
// The point itself when clear, else the first clear spot toward `toward` (when that is over
// 2.4 m away), else straight up to 14 m; none when nothing is clear.
std::optional<Vec3> nearest_clear_spot(const World& world, Vec3 point, Vec3 toward, float clearance);
// The reel camera's acceptance of a placement. `shot_smoke` (the largest smoke opacity over
// the coming shot) is asked last, only when everything else passed.
bool placement_ok(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, FnRef<float()> shot_smoke);

// The City building whose footprint is horizontally nearest to a point; `near` when that is
// closer than 6 m. No index without a City or buildings.
struct NearBuilding {
  bool near = false;
  std::optional<std::uint32_t> index;
};
NearBuilding nearest_building(const World& world, Vec3 point);
// The top (highest y) of a City building; none without a City or for an unknown index.
std::optional<float> building_top(const World& world, std::uint32_t building);

}  // namespace kor::replay
