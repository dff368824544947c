// Walkers on the canyon: straight at the goal when the walk is open, else along the
// route graph, with routes shared between bots for a second; a bot that has not
// moved for 5 s side-steps; the ledge guard keeps walkers off drops.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor::canyon {
namespace {

float flat(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

// Each block's rectangle is grown by 12 m and tested in its own turned frame, height ignored.
// route_bot uses this to keep restarting the stuck clock, so a walker waiting beside a lift does
// not side-step.
bool near_object(const Terrain& t, Vec3 p) {
  return std::any_of(t.blocks.begin(), t.blocks.end(), [&](const Block& b) {
    const float dx = p.x - b.cx, dz = p.z - b.cz;
    return std::fabs(dx * b.cos_heading + dz * b.sin_heading) <= b.half_length + 12.0f &&
           std::fabs(dx * b.sin_heading - dz * b.cos_heading) <= b.half_width + 12.0f;
  });
}

// A straight walk from `from` to `to` that crosses no fallen bridge.
bool open_walk(const World& w, Vec3 from, Vec3 to) {
  // The negated test also refuses a NaN distance; exactly 70 m is already too far.
  if (!(flat(from.x, from.z, to.x, to.z) < 70.0f)) return false;
  const SegmentCheck c = segment_walkable(w.terrain, from.x, from.z, from.y, to.x, to.z, false);
  return c.ok && (c.slabs & w.canyon->graph->closed) == 0;
}

// The waypoint number means a graph node only when kind is 1; for any other kind it must not reach
// the route search.
std::optional<std::uint64_t> previous_node(std::uint64_t kind, std::uint64_t waypoint) {
  if (kind != 1) return std::nullopt;
  return waypoint;
}

// The returned reference points into route_cache, and the next call may overwrite, pop or
// reallocate entries, so use it before calling again.
const std::vector<float>& cached_route(World& w, Vec3 goal, bool tether, float now) {
  Canyon& c = *w.canyon;
  // The level is part of the key because goals a few metres apart in plan can lie on different
  // terraces, and those need different routes.
  const auto level = static_cast<std::uint64_t>(
      level_of_height(world::ground_height_at(w.terrain, goal.x, goal.z, goal.y + 0.5f)));
  for (const CachedRoute& r : c.route_cache)
    if (r.level == level && r.tether == tether && now - r.made_at < 1.0f &&
        flat(r.goal_x, r.goal_z, goal.x, goal.z) <= 6.0f)
      return r.route;
  // When full, the oldest route is overwritten by the last one and the tail popped; order carries
  // no meaning here, so nothing needs shifting.
  if (c.route_cache.size() >= kRouteCacheSize) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < c.route_cache.size(); ++i)
      if (c.route_cache[i].made_at < c.route_cache[oldest].made_at) oldest = i;
    c.route_cache[oldest] = std::move(c.route_cache.back());
    c.route_cache.pop_back();
  }
  // The entry keeps the goal it was computed for, so the 6 m tolerance cannot creep along with a
  // moving goal from one user to the next.
  c.route_cache.push_back(
      CachedRoute{route_search(*c.graph, w.terrain, goal.x, goal.z, goal.y, tether), goal.x, goal.z, level, now, tether});
  return c.route_cache.back().route;
}

// Picks the next target and swaps it in as this mech's one assignment. The result carries the
// goal's height, not the waypoint's. Pointers into route_assignments are stale afterwards.
Vec3 replan(World& w, std::size_t index, Vec3 goal, std::optional<std::uint64_t> previous, float now) {
  const Mech& m = w.mechs[index];
  const Vec3 p = m.pos;
  RouteAssignment a;
  if (open_walk(w, p, goal)) {
    a.target_x = goal.x;
    a.target_z = goal.z;
  } else {
    const bool tether = m.kind == BotKind::Tether;
    const std::vector<float>& cost = cached_route(w, goal, tether, now);
    const CanyonWaypoint wp =
        route_waypoints(w.terrain, *w.canyon->graph, cost, p.x, p.z, p.y, goal.x, goal.z, previous, tether);
    a.target_kind = wp.has_node ? 1 : 0;
    a.waypoint = wp.node;
    a.target_x = wp.x;
    a.target_z = wp.z;
    a.may_drop = wp.drop_ahead ? 1 : 0;
  }
  a.goal_x = goal.x;
  a.goal_z = goal.z;
  a.mech_id = static_cast<std::uint32_t>(m.id);
  a.assigned_at = now;
  std::vector<RouteAssignment>& list = w.canyon->route_assignments;
  // Besides this mech's old record, records of mechs that are dead or gone are dropped, so the
  // list keeps at most one entry per id.
  std::erase_if(list, [&](const RouteAssignment& r) {
    if (r.mech_id == a.mech_id) return true;
    const auto it = std::find_if(w.mechs.begin(), w.mechs.end(),
                                 [&](const Mech& o) { return static_cast<std::uint32_t>(o.id) == r.mech_id; });
    return it == w.mechs.end() || !it->alive;
  });
  list.push_back(a);
  return Vec3{a.target_x, goal.y, a.target_z};
}

const RouteAssignment* assignment_of(const Canyon& c, std::uint32_t id) {
  for (const RouteAssignment& a : c.route_assignments)
    if (a.mech_id == id) return &a;
  return nullptr;
}

}  // namespace

// Order matters: the stuck watch comes first and may answer with a detour, and only then is the
// stored assignment followed or renewed.
Vec3 route_bot(World& w, std::size_t index, Vec3 goal) {
  if (!w.canyon) return goal;
  const Mech& m = w.mechs[index];
  const auto id = static_cast<std::uint32_t>(m.id);
  const Vec3 p = m.pos;
  const float now = static_cast<float>(w.time);
  Canyon& c = *w.canyon;

  auto watch = std::find_if(c.stuck_watch.begin(), c.stuck_watch.end(), [&](const StuckWatch& s) { return s.mech_id == id; });
  if (watch == c.stuck_watch.end()) {
    c.stuck_watch.push_back(StuckWatch{0, 0.0f, 0.0f, 0.0f, id, p.x, p.z, now});
    watch = c.stuck_watch.end() - 1;
  }
  StuckWatch& s = *watch;
  if (s.detouring) {
    // A detour holds until its 3 s run out or the bot is within 1.5 m of its end. Afterwards the
    // code falls through to routing, where the assignment erased at the detour's start forces a
    // fresh plan.
    if (now < s.detour_until && flat(p.x, p.z, s.detour_x, s.detour_z) > 1.5f) return Vec3{s.detour_x, goal.y, s.detour_z};
    s.detouring = 0;
    s.anchor_x = p.x;
    s.anchor_z = p.z;
    s.anchor_time = now;
  } else if (flat(p.x, p.z, s.anchor_x, s.anchor_z) > 2.0f || near_object(w.terrain, p) ||
             flat(p.x, p.z, goal.x, goal.z) < 6.0f) {
    s.anchor_x = p.x;
    s.anchor_z = p.z;
    s.anchor_time = now;
  } else if (!(now - s.anchor_time < 5.0f)) {
    const float dx = goal.x - p.x, dz = goal.z - p.z, len = std::hypot(dx, dz);
    // A bot exactly on the goal's x and z has no direction, so +z stands in and the division by
    // zero is avoided.
    const XzPoint n = len > 0.0f ? XzPoint{dx / len, dz / len} : XzPoint{0.0f, 1.0f};
    const auto unit = [](float x, float z) {
      const float l = std::hypot(x, z);
      return l > 0.0f ? XzPoint{x / l, z / l} : XzPoint{0.0f, 0.0f};
    };
    // Both sides first, then straight back, then the two backward diagonals. For a goal along +x,
    // n = (1, 0), the tries are (0, 1), (0, -1), (-1, 0), and (-1, 1) and (-1, -1) scaled to unit
    // length.
    const XzPoint tries[5] = {{-n.z, n.x}, {n.z, -n.x}, {-n.x, -n.z}, unit(-n.z - n.x, n.x - n.z),
                              unit(n.z - n.x, -n.x - n.z)};
    // Restarting the clock before the tries means that when all five fail, the bot goes on with
    // its route and waits another 5 s.
    s.anchor_x = p.x;
    s.anchor_z = p.z;
    s.anchor_time = now;
    for (const XzPoint& t : tries) {
      const float tx = p.x + 9.0f * t.x, tz = p.z + 9.0f * t.z;
      if (!segment_walkable(w.terrain, p.x, p.z, p.y, tx, tz, false).ok) continue;
      s.detouring = 1;
      s.detour_x = tx;
      s.detour_z = tz;
      s.detour_until = now + 3.0f;
      std::erase_if(c.route_assignments, [&](const RouteAssignment& a) { return a.mech_id == id; });
      return Vec3{tx, goal.y, tz};
    }
  }

  const RouteAssignment* a = assignment_of(c, id);
  if (!a) return replan(w, index, goal, std::nullopt, now);
  const float to_target = flat(p.x, p.z, a->target_x, a->target_z);
  // Nodes count as reached at 3 m, the goal itself at 2 m. On arrival, or once the goal has moved
  // 25 m or more, the plan starts over with no previous node.
  if ((a->target_kind == 1 && to_target <= 3.0f) || (a->target_kind != 1 && to_target <= 2.0f) ||
      !(flat(a->goal_x, a->goal_z, goal.x, goal.z) < 25.0f))
    return replan(w, index, goal, std::nullopt, now);
  // A target is kept for at least 0.4 s. With a drop ahead it is kept until reached or until the
  // goal moves, so no replan turns the bot round at the edge.
  if (now - a->assigned_at < 0.4f || (a->may_drop & 1)) return Vec3{a->target_x, goal.y, a->target_z};
  return replan(w, index, goal, previous_node(a->target_kind, a->waypoint), now);
}

// Keeps no state in the world: the caller passes the returned RouteStep back in as `previous`, and
// the route is searched anew whenever the straight walk is not open.
std::pair<Vec3, RouteStep> autopilot_step(const World& w, Vec3 from, Vec3 to, RouteStep previous) {
  if (!w.canyon || open_walk(w, from, to)) return {to, RouteStep{}};
  const CanyonGraph& g = *w.canyon->graph;
  const std::vector<float> cost = route_search(g, w.terrain, to.x, to.z, to.y, false);
  const CanyonWaypoint wp = route_waypoints(w.terrain, g, cost, from.x, from.z, from.y, to.x, to.z,
                                            previous_node(previous.target_kind, previous.waypoint), false);
  return {Vec3{wp.x, to.y, wp.z}, RouteStep{wp.has_node ? 1u : 0u, wp.node}};
}

MechControl mech_effect(const World& w, std::size_t index, MechControl control) {
  if (!w.canyon) return control;
  const float len = std::hypot(control.move.x, control.move.z);
  // Tiny or NaN input passes through untouched, which also keeps the division by len below sound.
  if (!(len >= 0.05f)) return control;
  const Mech& m = w.mechs[index];
  // A route that plans a drop must be let over the edge.
  if (const RouteAssignment* a = assignment_of(*w.canyon, static_cast<std::uint32_t>(m.id)); a && (a->may_drop & 1))
    return control;
  // Both probes compare with the mech's present height, and only downwards: from 26 m, ground at
  // 16 m blocks, ground at 24 m does not, and rising ground never does.
  const auto blocked = [&](float ux, float uz) {
    for (const float k : {2.5f, 4.5f}) {
      const float x = m.pos.x + k * ux, z = m.pos.z + k * uz;
      if (m.pos.y - world::ground_height_at(w.terrain, x, z, m.pos.y) > 2.5f) return true;
    }
    return false;
  };
  const float ux = control.move.x / len, uz = control.move.z / len;
  if (!blocked(ux, uz)) return control;
  // Angles are in radians, smallest turn first and both ways round, up to about 172 degrees. The
  // push keeps its strength and only its direction changes.
  for (const float a : {0.5f, 1.0f, 1.6f, 2.3f, 3.0f}) {
    const float ca = math::cos(a), sa = math::sin(a);
    const XzPoint turns[2] = {{ux * ca - uz * sa, uz * ca + ux * sa}, {ux * ca + uz * sa, uz * ca - ux * sa}};
    for (const XzPoint& t : turns)
      if (!blocked(t.x, t.z)) {
        control.move = XzPoint{t.x * len, t.z * len};
        return control;
      }
  }
  // Every direction tried leads over a drop, so the mech stands still.
  control.move = XzPoint{0.0f, 0.0f};
  return control;
}

}  // namespace kor::canyon
