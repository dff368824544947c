// Planned ways over the lake's ice and the volcano's lava: a straight line when it
// is clear, else an A* search over a 3 m grid that prices weak ground, lava and
// slopes, cached per walker and tested again twice a second.
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/features/ice.h"
#include "sim/maps/canyon_live.h"
#include "sim/maps/lake_ways.h"
#include "sim/maps/volcano.h"
#include "sim/mech/way.h"

namespace kor::lake {
namespace {

constexpr float kCell = 3.0f;
constexpr float kMaxReach = 160.0f;
constexpr int kMostSteps = 107;  // ceil(kMaxReach / 1.5)

float dist(XzPoint a, XzPoint b) { return math::hypot(a.x - b.x, a.z - b.z); }

// The reference points into the world's own record, so changes to it persist between ticks.
// Callers must first make sure that the world has a volcano or ice.
std::vector<Way>& way_cache(World& w) {
  if (w.volcano) return w.volcano->ways;
  if (w.ice) return w.ice->ways;
  panic("internal error: entered unreachable code: ways only on the lake and the volcano");
}

// Cells are numbered row by row, c + r * cols, and `point` needs only `cols` to turn a number back
// into a place.
struct Grid {
  XzPoint origin;
  std::int64_t cols = 0, rows = 0;
  XzPoint point(std::int64_t c) const {
    return {origin.x + kCell * static_cast<float>(c % cols), origin.z + kCell * static_cast<float>(c / cols)};
  }
  // Rounds to the nearest grid point and clamps to the border, so a place outside the grid still
  // gets a valid cell.
  std::int64_t cell_of(XzPoint p) const {
    const auto c = std::clamp(static_cast<std::int64_t>(std::round((p.x - origin.x) / kCell)), std::int64_t{0}, cols - 1);
    const auto r = std::clamp(static_cast<std::int64_t>(std::round((p.z - origin.z) / kCell)), std::int64_t{0}, rows - 1);
    return c + r * cols;
  }
};

// A* from `from` toward `goal`; the path in step order (empty when the end is the start).
std::vector<XzPoint> plan(const World& w, XzPoint from, XzPoint goal, float load, bool charging) {
  // The grid covers the box around both ends plus 45 m on each side, which leaves room for
  // detours. For ends 160 m apart along x it has 85 columns and 31 rows.
  Grid g;
  g.origin = {std::min(from.x, goal.x) - 45.0f, std::min(from.z, goal.z) - 45.0f};
  g.cols = static_cast<std::int64_t>(std::ceil((std::fabs(goal.x - from.x) + 90.0f) / kCell)) + 1;
  g.rows = static_cast<std::int64_t>(std::ceil((std::fabs(goal.z - from.z) + 90.0f) / kCell)) + 1;
  const auto n = static_cast<std::size_t>(g.cols * g.rows);
  const std::int64_t start = g.cell_of(from), end_cell = g.cell_of(goal);
  const float now = static_cast<float>(w.time);
  const bool on_volcano = w.volcano.has_value();

  // NaN marks a cell not priced yet and -1 one that can't be entered. Pricing on demand spares the
  // terrain queries for cells the search never touches.
  std::vector<float> cost(n, std::numeric_limits<float>::quiet_NaN());
  auto cell_cost = [&](std::int64_t c) {
    float& k = cost[static_cast<std::size_t>(c)];
    if (!std::isnan(k)) return k;
    const XzPoint p = g.point(c);
    // The start is never barred, so diagonals that cut past it stay open even when the walker
    // already stands on a hazard.
    if (c != start && (hazard_at(w, p.x, p.z) || std::max(std::fabs(p.x), std::fabs(p.z)) > 240.0f)) {
      k = -1.0f;
      return k;
    }
    const float base = weak_at(w, p.x, p.z, load, charging) ? 4.0f : 1.0f;
    const float hx = w.terrain.height(p.x - 0.8f, p.z) - w.terrain.height(p.x + 0.8f, p.z);
    const float hz = w.terrain.height(p.x, p.z - 0.8f) - w.terrain.height(p.x, p.z + 0.8f);
    // Height differences across 1.6 m give the upward part of the ground's normal. It drops below
    // 0.8 once the ground climbs more than 1.2 m over those 1.6 m.
    const float ny = 1.6f / std::sqrt(hx * hx + hz * hz + 2.56f);
    k = ny < 0.8f ? base + 4.0f : base;
    if (on_volcano) k += 14.0f * volcano::lava_at(w.terrain, p.x, p.z, now);
    return k;
  };
  auto h = [&](std::int64_t c) { return dist(g.point(c), goal); };

  std::vector<float> best(n, std::numeric_limits<float>::infinity());
  std::vector<std::int64_t> parent(n, -1);
  using Entry = std::pair<float, std::int64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  best[static_cast<std::size_t>(start)] = 0.0f;
  open.push({h(start), start});
  // Remembers the reached cell nearest the goal, so that a walled-off goal still yields a way
  // leading toward it.
  std::int64_t closest = start;
  float closest_h = h(start);
  std::int64_t end = -1;
  constexpr std::int64_t kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  while (!open.empty()) {
    const auto [f, cur] = open.top();
    open.pop();
    if (cur == end_cell) {
      end = cur;
      break;
    }
    const float gc = best[static_cast<std::size_t>(cur)];
    // Cheaper routes push a second entry instead of updating the first, so an entry dearer than
    // the cell's present best is skipped.
    if (f > gc + h(cur)) continue;  // a stale entry
    const std::int64_t cc = cur % g.cols, cr = cur / g.cols;
    for (const auto& s : kSteps) {
      const std::int64_t nc = cc + s[0], nr = cr + s[1];
      if (nc < 0 || nr < 0 || nc >= g.cols || nr >= g.rows) continue;
      const std::int64_t next = nc + nr * g.cols;
      const float k = cell_cost(next);
      if (k < 0.0f) continue;
      const bool diagonal = s[0] != 0 && s[1] != 0;
      // A diagonal needs both cells beside it open, or the walker would clip the corner of a
      // hazard.
      if (diagonal && (cell_cost(nc + cr * g.cols) < 0.0f || cell_cost(cc + nr * g.cols) < 0.0f)) continue;
      // The cell being entered sets the price: a level weak cell on ice costs 3 * 4 = 12 straight
      // and about 17 diagonally.
      const float step = diagonal ? kCell * k * 1.4142135f : kCell * k;
      if (gc + step < best[static_cast<std::size_t>(next)]) {
        best[static_cast<std::size_t>(next)] = gc + step;
        parent[static_cast<std::size_t>(next)] = cur;
        const float hn = h(next);
        open.push({gc + step + hn, next});
        if (hn < closest_h) {
          closest_h = hn;
          closest = next;
        }
      }
    }
  }
  if (end < 0) end = closest;
  std::vector<std::int32_t> cells;  // from the end back, the start left out
  // The start has parent -1 and is left out, so a search that ends where it began gives an empty
  // path.
  for (std::int64_t c = end; c != start && c >= 0; c = parent[static_cast<std::size_t>(c)])
    cells.push_back(static_cast<std::int32_t>(c));
  std::vector<XzPoint> path;
  path_points(cells, static_cast<std::int32_t>(g.cols), g.origin, path);
  return path;
}

}  // namespace

void path_points(std::span<const std::int32_t> cells, std::int32_t width, XzPoint origin, std::vector<XzPoint>& out) {
  const Grid grid{origin, width};
  for (auto c = cells.rbegin(); c != cells.rend(); ++c) out.push_back(grid.point(*c));
}

bool weak_at(const World& w, float x, float z, float load, bool charging) {
  // A charging walker accepts more lava: 0.25 is weak ground for a walking one but not for a
  // charging one.
  if (w.volcano) return volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time)) > (charging ? 0.3f : 0.18f);
  if (w.ice) {
    const pits::PitGrid* pits = w.terrain.pits ? &*w.terrain.pits : nullptr;
    return ice::weakness_at(*w.ice, pits, x, z, load, charging) >= 0.5f;
  }
  return false;
}

bool line_clear(const World& w, XzPoint a, XzPoint b, float load, bool charging) {
  float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // A longer line is tested only over its first 160 m, so a true result says nothing of the ground
  // beyond.
  if (len2 > kMaxReach * kMaxReach) {
    const float k = kMaxReach / std::sqrt(len2);
    dx *= k;
    dz *= k;
  }
  // At most 107 steps of 1.5 m along kMaxReach; an end at infinity or NaN gives none.
  const int n = clamped_cast(std::ceil(std::sqrt(dx * dx + dz * dz) / 1.5f), 0, kMostSteps);
  // The starting point itself is not tested, so a walker on bad ground can still find a clear line
  // out. A 10 m line takes 7 steps of about 1.43 m.
  for (int k = 1; k <= n; ++k) {
    const float t = k == n ? 1.0f : static_cast<float>(k) / static_cast<float>(n);
    const float x = a.x + dx * t, z = a.z + dz * t;
    if (hazard_at(w, x, z) || weak_at(w, x, z, load, charging)) return false;
  }
  return true;
}

std::pair<bool, std::size_t> way_point(const World& w, XzPoint from, std::span<const XzPoint> path, float load,
                                       bool charging) {
  if (path.empty()) return {false, 0};
  std::size_t i = 0;
  while (i < path.size() && dist(path[i], from) <= 40.0f) ++i;
  // Tries the farthest point of the leading run within 40 m first, which cuts corners. The floor
  // of 1 has path[0] tested even when it is farther off.
  for (std::size_t j = std::max<std::size_t>(i, 1); j-- > 0;)
    if (line_clear(w, from, path[j], load, charging)) return {true, j};
  // With no clear line, a first point within 7.5 m is still accepted, which lets a walker cross
  // weak ground that the plan chose to pay for.
  return {dist(path[0], from) <= 7.5f, 0};
}

Vec3 route_bot(World& w, std::size_t index, Vec3 target) {
  if (w.canyon) return canyon::route_bot(w, index, target);
  const Mech& m = w.mechs[index];
  const XzPoint p{m.pos.x, m.pos.z}, t{target.x, target.z};
  if (!w.volcano && !w.ice) {
    if (const City* c = w.terrain.city ? &*w.terrain.city : nullptr) {
      const glm::vec2 r = city::route_target_coarse(*c, {p.x, p.z}, {t.x, t.z}, 3.6f);
      return {r.x, target.y, r.y};
    }
    return target;
  }
  const float load = m.mass;
  const bool charging = m.role && m.role->attack_timer > 0.0f;
  const float now = static_cast<float>(w.time);
  const std::int32_t id = m.id;
  std::vector<Way>& ways = way_cache(w);
  auto mine = std::find_if(ways.begin(), ways.end(), [id](const Way& way) { return way.mech == id; });
  if (mine != ways.end()) {
    // A clear line makes the cached way useless. The last entry fills its slot, so the cache keeps
    // no order.
    if (line_clear(w, p, t, load, charging)) {
      *mine = ways.back();
      ways.pop_back();
      return target;
    }
    const float age = now - mine->tested_at;
    // Only hazards spoil a cached way. Weak ground doesn't, since the planner may have routed over
    // it on purpose.
    const bool spoiled = age >= 0.5f && std::any_of(mine->path.begin(), mine->path.end(), [&](const XzPoint& q) {
                           return hazard_at(w, q.x, q.z);
                         });
    if (!spoiled && dist({mine->goal_x, mine->goal_z}, t) <= 12.0f) {
      // Passes over points already reached, within 2.5 m, but always leaves one so that `rest` is
      // not empty.
      std::size_t skip = 0;
      while (skip + 1 < mine->path.size() && dist(mine->path[skip], p) <= 2.5f) ++skip;
      const std::span<const XzPoint> rest(mine->path.data() + skip, mine->path.size() - skip);
      const auto [found, k] = way_point(w, p, rest, load, charging);
      const std::size_t chosen = skip + k;
      // Standing on the way's last point means it is used up, and control falls through to a new
      // plan.
      if (found && (chosen + 1 != mine->path.size() || dist(mine->path[chosen], p) > 2.5f)) {
        mine->path.erase(mine->path.begin(), mine->path.begin() + static_cast<std::ptrdiff_t>(chosen));
        mine->used_at = now;
        // `volcano::mech_effect` also reads this time: it leaves its turns around lava ahead out
        // while a way was tested under 0.25 s ago.
        if (age >= 0.5f) mine->tested_at = now;
        return {mine->path.front().x, target.y, mine->path.front().z};
      }
    }
  } else if (line_clear(w, p, t, load, charging)) {
    return target;
  }

  XzPoint goal = t;
  if (const float d = dist(p, t); d > kMaxReach) goal = {p.x + (t.x - p.x) * kMaxReach / d, p.z + (t.z - p.z) * kMaxReach / d};
  std::vector<XzPoint> path = plan(w, p, goal, load, charging);
  std::optional<XzPoint> chosen;
  if (!path.empty()) {
    const auto [found, k] = way_point(w, p, path, load, charging);
    if (found) chosen = path[k];
  }
  // Drops this walker's old way along with those of mechs that are dead or gone, so each walker
  // has at most one. `mine` is invalid from here on.
  std::erase_if(ways, [&](const Way& way) {
    if (way.mech == id) return true;
    return std::none_of(w.mechs.begin(), w.mechs.end(), [&](const Mech& o) { return o.alive && o.id == way.mech; });
  });
  // Nothing is cached in this case, so the next call plans again unless the straight line has
  // cleared.
  if (!chosen) return target;
  // Stores the true target, not the shortened goal, because the 12 m test above compares against
  // the target.
  ways.push_back(Way{std::move(path), t.x, t.z, id, now, now});
  return {chosen->x, target.y, chosen->z};
}

}  // namespace kor::lake
