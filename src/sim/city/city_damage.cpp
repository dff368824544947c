// The City's side of destruction: facade blasts, hits on a building's frame and the
// replacement of a failing building's boxes by what still stands.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/city/boxes_along.h"
#include "sim/city/city.h"
#include "sim/common/num.h"

namespace kor::city {
namespace {

// Both lists are checked because the frame list can be shorter than the shape list: it is empty
// for the port.
void check_building(const City& c, std::uint32_t building) {
  if (building >= c.shapes.size() || building >= c.frames.size())
    panic(fmt::format("index out of bounds: building {} of {}", building, c.shapes.size()));
}

// Panel columns along a side of the given length (the facade grid's rule).
std::uint32_t panel_columns(float length) {
  // A 12 m side gives 3.53, so 4 columns; a 1 m side rounds to 0 and is raised to 1.
  return std::max<std::uint32_t>(sat_cast<std::uint32_t>(std::round(length / 3.4f)), 1);
}

}  // namespace

// Finds the building whose wall owns the point and passes the blast to that wall. The result stays
// empty for a static city, for a point on no wall, and when the wall reports no hit. The city's
// revision is not raised here.
CityBlastResult blast(City& c, glm::vec3 p, float radius, float strength, std::uint32_t seed, bool linear) {
  CityBlastResult out;
  if (c.is_static) return out;
  const std::optional<std::uint32_t> building = wall_owner_at(c, p);
  if (!building) return out;
  const BuildingShape& shape = shape_of(c, static_cast<std::int32_t>(*building));
  const WallBlastResult wall = walls::blast_face(c.walls, *building, shape, p, radius, strength, seed, linear);
  if (wall.hit) out = {true, *building, wall};
  return out;
}

CityBlastResult blast_squared(City& c, glm::vec3 p, float radius, float strength, std::uint32_t seed) {
  return blast(c, p, radius, strength, seed, false);
}

namespace {

// The slabs of a hollowed building holding f, else the ray; apart, so that the clear test's
// callers do not pay for this one's frame.
[[gnu::noinline]] ChunkHit slabs_or_ray(const City& c, glm::vec3 f, glm::vec3 t) {
  const glm::vec3 d = t - f;
  const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written as a negation so that a NaN length is turned away along with a move too short to give
  // a direction.
  if (!(m >= 1e-6f)) return {};
  const glm::vec3 u = d / m;
  if (!c.is_static) {
    for (std::uint16_t k : boxes_at(c, f.x, f.z)) {
      const CityBox& b = c.boxes[k];
      if (b.building == -1) continue;
      // The start must lie strictly inside the box; a piece exactly on a face is left to the ray
      // query below.
      if (!(b.min.x < f.x && f.x < b.max.x && b.min.y < f.y && f.y < b.max.y && b.min.z < f.z && f.z < b.max.z))
        continue;
      const auto building = static_cast<std::uint32_t>(b.building);
      const BuildingShape& shape = shape_of(c, b.building);
      // The storey holding the start: at height 9, (9 - 2) / 3.2 is 2.19, so level 2.
      const float level = std::clamp(std::floor((f.y - kGround) / kStorey), 0.0f, static_cast<float>(shape.floors));
      // Leaving through a side: the nearer of the x and z exits.
      auto exit_along = [](float p, float v, float lo, float hi) {
        if (v > 0.0f) return (hi - p) / v;
        if (v < 0.0f) return (lo - p) / v;
        return INFINITY;
      };
      const float jx = exit_along(f.x, u.x, b.min.x, b.max.x);
      const float jz = exit_along(f.z, u.z, b.min.z, b.max.z);
      // u has unit length, so both exits are distances in metres. An axis without motion gives
      // infinity and loses to the other; a tie goes to x.
      const bool x_exit = jx <= jz;
      const float j = x_exit ? jx : jz;
      // Landing on the slab of this storey, or rising into its ceiling.
      float s = INFINITY;
      // The 0.15 m is half a slab's thickness. Falling straight down from 9 on level 2, the slab's
      // top is at 8.55 and s is 0.45. A nearly level move keeps s infinite and can only leave
      // through a side.
      if (u.y < -1e-6f)
        s = (kStorey * level + kGround + 0.15f - f.y) / u.y;
      else if (u.y > 1e-6f)
        s = (std::min(kStorey * (level + 1.0f) + kGround - 0.15f, b.max.y) - f.y) / u.y;
      if (m < std::min(s, j)) return {};
      // s is negative when the piece starts within the slab's thickness; the max then places the
      // hit at the start instead of behind it.
      if (s <= j) return {true, f + u * std::max(s, 0.0f), {0.0f, u.y < 0.0f ? 1.0f : -1.0f, 0.0f}};
      const glm::vec3 q = f + u * j;
      if (walls::passes(c.walls, building, shape, q)) return {};
      // The normal points back into the building, against the motion, because the wall is struck
      // from inside.
      const glm::vec3 n = x_exit ? glm::vec3{-std::copysign(1.0f, u.x), 0.0f, 0.0f}
                                 : glm::vec3{0.0f, 0.0f, -std::copysign(1.0f, u.z)};
      return {true, q, n};
    }
  }
  if (const std::optional<RayHit> r = raycast(c, f, u, m)) return {true, f + u * r->distance, r->normal};
  return {};
}

}  // namespace

ChunkHit chunk_hit(const City& c, glm::vec3 f, glm::vec3 t) {
  // Most pieces fly clear of every building: neither the slabs nor the ray can find one.
  if (clear_of_buildings(c, f, t)) return {};
  return slabs_or_ray(c, f, t);
}

// Damages the frame's members near p and, if that changed something, settles the frame at once
// through demolish with a zero time step. A static city and a hit that touches no member both give
// nothing.
std::optional<frame::FrameBreak> hit_frame(City& c, std::uint32_t building, glm::vec3 p, float radius,
                                           float damage, float cell_damage, std::int32_t weaken, float base) {
  if (c.is_static) return std::nullopt;
  check_building(c, building);
  const BuildingShape& s = c.shapes[building];
  // Column counts are capped at 0xFFFF so that the 16-bit cast cannot wrap.
  const auto cx = static_cast<std::uint16_t>(std::min<std::uint32_t>(panel_columns(s.max.x - s.min.x), 0xFFFF));
  const auto cz = static_cast<std::uint16_t>(std::min<std::uint32_t>(panel_columns(s.max.z - s.min.z), 0xFFFF));
  frame::Frame& f = c.frames[building];
  const WallPanels& walls = c.walls;
  // Weight of a column at grid place (px, pz). Only outer columns have facade beside them, and a
  // corner takes the worse of its two faces. Faces 0 and 1 are the x sides, whose panels run along
  // z, hence pz with cz; faces 2 and 3 take px with cx.
  auto weight = [&](std::uint32_t px, std::uint32_t pz, std::uint32_t level) {
    if (weaken != 1) return 1.0f;
    const auto row = static_cast<std::uint16_t>(level);
    float d = 0.0f;
    if (px == 0) d = std::max(d, walls::panel_damage(walls, building, 0, pz, row, cz));
    if (px == f.nx) d = std::max(d, walls::panel_damage(walls, building, 1, pz, row, cz));
    if (pz == 0) d = std::max(d, walls::panel_damage(walls, building, 2, px, row, cx));
    if (pz == f.nz) d = std::max(d, walls::panel_damage(walls, building, 3, px, row, cx));
    // Facade damage of 0.25 already gives full weight. With base 0.25, damage 0.1 gives 0.4, while
    // 0.05 gives 0.2 and falls back to base. Below 0.03 the facade is ignored.
    const float facing = std::min(4.0f * d, 1.0f);
    return (d < 0.03f || base > facing) ? base : facing;
  };
  if (!frame::hit_members(f, p, radius, damage, cell_damage, weight)) return std::nullopt;
  return demolish(c, building, 0.0f);
}

void add_obstacles(City& c, std::span<const ObstacleRect> boxes) {
  for (const ObstacleRect& o : boxes) {
    c.obstacles.push_back({o.x0, o.z0, o.x1, o.z1});
    c.boxes.push_back({{o.x0, kBase, o.z0}, {o.x1, o.top, o.z1}, -1});
  }
  // Cell queries find boxes through the grid, so the new ones must be entered before the waypoint
  // solve restarts and tests against them.
  rebuild_grid(c);
  ++c.revision;
  restart_nav(c);
}

// Boxes are replaced only when slabs fell. If only columns failed, the report is returned with the
// boxes left as they were; if nothing failed there is no report.
std::optional<frame::FrameBreak> demolish(City& c, std::uint32_t building, float dt) {
  check_building(c, building);
  frame::FrameBreak report = frame::settle(c.frames[building], dt);
  if (!report.slabs.empty()) {
    replace_building_boxes(c, static_cast<std::int32_t>(building), frame::boxes(c.frames[building]));
    return report;
  }
  if (report.columns.empty()) return std::nullopt;
  return report;
}

}  // namespace kor::city
