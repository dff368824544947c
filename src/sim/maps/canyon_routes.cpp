// The canyon's route graph: waypoints on the ramps, the river bed, the terraces,
// through the hideout, at the lift stops and bridge ends and on a grid over level
// ground, joined wherever a walker can go straight; the backward search that gives
// every node its cost to a goal, and the step choice that turns the costs into the
// next point for one walker.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <queue>

#include "sim/core/world.h"
#include "sim/maps/canyon.h"

namespace kor::canyon {
namespace {

// Marks a node from which no way to the goal is known.
constexpr float kInf = std::numeric_limits<float>::infinity();

float flat(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dz * dz + dx * dx);
}

// The descent rule after a run of downward samples; false when the walk fails.
bool close_descent(float& descent, float& drop, bool allow_drop) {
  // A fall of up to 2 m in one run is free. A deeper one uses up the walk's single drop and may
  // not exceed 11.5 m: runs of 1.5 m and then 3 m pass with drop = 3, but another run of 2.5 m
  // fails.
  if (descent > 2.0f) {
    if (!allow_drop || drop > 0.0f || descent > 11.5f) return false;
    drop = descent;
  }
  descent = 0.0f;
  return true;
}

std::pair<float, float> ramp_point(const Ramp& r, double z) {
  const double s = r.side != 0 ? 1.0 : -1.0;
  return {static_cast<float>(centre_x(z) + s * ramp_offset(r, z)), static_cast<float>(z)};
}

CanyonWaypoint node_point(const CanyonGraph& g, std::uint64_t n, bool drop = false) {
  return CanyonWaypoint{true, n, g.nodes[n].x, g.nodes[n].z, drop};
}

CanyonWaypoint lift_point(const Block& lift) { return CanyonWaypoint{false, 0, lift.cx, lift.cz, false}; }

}  // namespace

// The lists hold indices into g.edges, so they must be rebuilt whenever edges change. The cost
// search follows ends_at backwards from the goal; the step choice follows starts_at forwards.
void rebuild_adjacency(CanyonGraph& g) {
  g.ends_at.assign(g.nodes.size(), {});
  g.starts_at.assign(g.nodes.size(), {});
  for (std::size_t i = 0; i < g.edges.size(); ++i) {
    g.ends_at[g.edges[i].to].push_back(i);
    g.starts_at[g.edges[i].from].push_back(i);
  }
}

// The order of the stops matters: route_waypoints takes a as the stop where the lift is at its low
// height and b as the other one.
void add_lift_link(CanyonGraph& g, std::size_t lift, std::uint64_t a, std::uint64_t b, float cost) {
  g.edges.push_back(CanyonEdge{2, lift, a, b, cost, 0});
  g.edges.push_back(CanyonEdge{2, lift, b, a, cost, 0});
  if (g.lift_links.size() < lift + 1) g.lift_links.resize(lift + 1, {0, 0});
  g.lift_links[lift] = {a, b};
  rebuild_adjacency(g);
}

// Walks the line in steps of at most 1 m, carrying the ground height from sample to sample. The
// result depends on direction, because a drop can be taken down but not climbed.
SegmentCheck segment_walkable(const Terrain& t, float ax, float az, float ay, float bx, float bz, bool allow_drop) {
  const float dx = bx - ax, dz = bz - az;
  const float len = std::sqrt(dz * dz + dx * dx);
  if (!std::isfinite(len)) return {};
  const float steps = std::max(std::ceil(len), 1.0f);
  const auto n = static_cast<std::uint32_t>(steps);
  // The height change allowed per step is 0.7 of the step's length, and never less than 0.35 m. A
  // length of 10.5 m gives 11 steps of about 0.95 m and a limit of about 0.67 m.
  const float limit = std::max(len / steps, 0.5f) * 0.7f;
  float g = ay, descent = 0.0f, drop = 0.0f;
  std::uint32_t slabs = 0;
  for (std::uint32_t i = 1; i <= n; ++i) {
    const float f = static_cast<float>(i) / steps;
    const float u = dx * f + ax, v = f * dz + az;
    const float w = world::ground_height_at(t, u, v, g);
    if (w - g > limit) return {};
    for (const Block& lift : t.blocks) {
      const float al = std::fabs((u - lift.cx) * lift.cos_heading + (v - lift.cz) * lift.sin_heading);
      const float ac = std::fabs((u - lift.cx) * lift.sin_heading - (v - lift.cz) * lift.cos_heading);
      if (al > lift.half_length + 1.44f || ac > lift.half_width + 1.44f) continue;
      const bool inner = al <= lift.half_length - 2.16f && ac <= lift.half_width - 2.16f;
      // Near a lift, the sample must be level with its deck, and the lift must be walkable or the
      // sample well inside its edges. A line passing close by a raised lift therefore fails.
      if (!(std::fabs(w - lift.top) < 0.6f && (lift.walkable || inner))) return {};
    }
    if (g - w > limit) {
      // Steep steps in a row add up, so a cliff spread over several samples counts as one drop.
      // The first gentler step ends the run.
      descent += g - w;
    } else if (!close_descent(descent, drop, allow_drop)) {
      return {};
    }
    // Where the walk is above the bare ground, notes which slabs carry it, so that the segment can
    // be ruled out once one of them is closed.
    if (!t.platforms.empty() && w > t.height(u, v) + 0.3f) {
      for (std::size_t j = 0; j < t.platforms.size(); ++j) {
        const Platform& s = t.platforms[j];
        if (s.active && std::fabs(s.top - w) < 0.05f && on_slab(u, v, s, 0.0f)) slabs |= slab_bit(j);
      }
    }
    g = w;
  }
  // A descent that lasts to the final sample has not been judged inside the loop.
  if (!close_descent(descent, drop, allow_drop)) return {};
  return SegmentCheck{true, len, drop, slabs};
}

// Collects the points, then tries every ordered pair, since walking from a to b doesn't imply the
// way back. A node's index is its place in the point list.
CanyonGraph build_graph(const Terrain& t, const std::vector<std::pair<float, float>>& extra) {
  std::vector<std::pair<float, float>> pts;
  pts.reserve(1024);
  for (const Ramp& r : kRamps) {
    const double d = r.z1 - r.z0;
    pts.push_back(ramp_entry(r));
    pts.push_back(ramp_point(r, d * 0.1 + r.z0));
    pts.push_back(ramp_point(r, d * 0.4 + r.z0));
    pts.push_back(ramp_point(r, r.z0 + d * 0.7));
    // The last point lies 7 m beyond the ramp's end, whichever way it runs. A ramp from z = -20 to
    // 30 gets points at -15, 0, 15 and 37 after its entry.
    pts.push_back(ramp_point(r, r.z1 + 7.0 * (d > 0.0 ? 1.0 : -1.0)));
  }
  for (int k = 0; k <= 25; ++k) {
    const double z = -88.0 + 12.0 * k;
    pts.emplace_back(static_cast<float>(river_x(z)), static_cast<float>(z));
  }
  for (int k = 0; k <= 38; ++k) {
    const double z = -228.0 + 12.0 * k;
    const double c = centre_x(z);
    pts.emplace_back(static_cast<float>(c + (rim_at({1, z, 1}) + -4.5)), static_cast<float>(z));
    pts.emplace_back(static_cast<float>(c + (rim_at({2, z, 1}) + -4.5)), static_cast<float>(z));
    pts.emplace_back(static_cast<float>(c - (rim_at({1, z, 0}) + -4.5)), static_cast<float>(z));
    pts.emplace_back(static_cast<float>(c - (rim_at({2, z, 0}) + -4.5)), static_cast<float>(z));
  }
  pts.emplace_back(0.0f, -162.0f);
  pts.emplace_back(0.0f, -134.0f);
  pts.emplace_back(0.0f, -106.0f);
  pts.insert(pts.end(), extra.begin(), extra.end());
  // Points before this index are the chosen ones, extras included; they link over 44 m, while two
  // grid points link only over 30 m.
  const std::size_t fixed = pts.size();

  constexpr float kProbe[8][2] = {{3.0f, 0.0f},  {-3.0f, 0.0f}, {0.0f, 3.0f},  {0.0f, -3.0f},
                                  {2.1f, 2.1f},  {-2.1f, -2.1f}, {2.1f, -2.1f}, {-2.1f, 2.1f}};
  for (int row = 0; row < 24; ++row) {
    const float z = static_cast<float>(-230 + 20 * row);
    for (int col = 0; col < 24; ++col) {
      const float x = static_cast<float>(-230 + 20 * col);
      if (std::fabs(x) > 232.0f || std::fabs(z) > 232.0f) continue;
      const float h0 = t.height(x, z);
      bool level = true;
      // A grid point is kept only if eight points about 3 m around it are within 0.9 m of its
      // height.
      for (const auto& p : kProbe)
        if (!(std::fabs(t.height(x + p[0], z + p[1]) - h0) < 0.9f)) {
          level = false;
          break;
        }
      if (level) pts.emplace_back(x, z);
    }
  }

  CanyonGraph g;
  g.nodes.reserve(pts.size());
  for (const auto& [x, z] : pts) g.nodes.push_back(CanyonNode{x, z, world::ground_height_at(t, x, z, t.height(x, z))});
  const std::size_t n = g.nodes.size();
  for (std::size_t a = 0; a < n; ++a) {
    const CanyonNode& na = g.nodes[a];
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      const CanyonNode& nb = g.nodes[b];
      const float reach = a < fixed || b < fixed ? 44.0f : 30.0f;
      const float dz = na.z - nb.z, dx = na.x - nb.x;
      if (std::sqrt(dz * dz + dx * dx) > reach) continue;
      const SegmentCheck c = segment_walkable(t, na.x, na.z, na.y, nb.x, nb.z, true);
      if (!c.ok) continue;
      const bool dropped = c.drop > 0.0f;
      // A drop adds 45 to the cost, so a walk round is preferred unless it is more than 45 m
      // longer. The slab mask is kept with the edge for later closing.
      g.edges.push_back(CanyonEdge{dropped ? 1u : 0u, 0, a, b, dropped ? c.length + 45.0f : c.length, c.slabs});
    }
  }
  rebuild_adjacency(g);
  return g;
}

// Works backwards from the goal, so one search gives the cost from every node and serves walkers
// anywhere. It starts from the nodes that can walk straight to the goal.
std::vector<float> route_search(const CanyonGraph& g, const Terrain& t, float x, float z, float y, bool no_lifts) {
  std::vector<float> cost(g.nodes.size(), kInf);
  using Entry = std::pair<std::uint32_t, std::uint64_t>;  // cost bits, node
  // The heap orders costs by their bit patterns, which sort like the values only as long as no
  // cost is negative. Equal costs are taken in node order.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const CanyonNode& nd = g.nodes[i];
    if (flat(nd.x, nd.z, x, z) > 44.0f) continue;
    const SegmentCheck c = segment_walkable(t, nd.x, nd.z, nd.y, x, z, true);
    if (!c.ok || (g.closed & c.slabs) != 0) continue;
    const float v = c.length + (c.drop > 0.0f ? 45.0f : 0.0f);
    if (v < cost[i]) {
      cost[i] = v;
      heap.emplace(std::bit_cast<std::uint32_t>(v), i);
    }
  }
  // When no node can walk to the goal, the nearest one within 2 m of its height stands in, at 40
  // extra cost and with no check of the ground between. Without such a node, all costs stay
  // infinite.
  if (heap.empty()) {
    std::optional<std::size_t> near;
    float near_d = 0.0f;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
      if (!(std::fabs(y - g.nodes[i].y) < 2.0f)) continue;
      const float d = flat(g.nodes[i].x, g.nodes[i].z, x, z);
      if (!near || d < near_d) {
        near = i;
        near_d = d;
      }
    }
    if (!near) return cost;
    cost[*near] = near_d + 40.0f;
    heap.emplace(std::bit_cast<std::uint32_t>(cost[*near]), *near);
  }
  while (!heap.empty()) {
    const auto [bits, n] = heap.top();
    heap.pop();
    const float c = std::bit_cast<float>(bits);
    // A node is pushed again each time its cost improves; the older, dearer entries are skipped
    // here.
    if (c > cost[n]) continue;
    for (const std::uint64_t i : g.ends_at[n]) {
      const CanyonEdge& e = g.edges[i];
      if ((g.closed & e.slabs) != 0 || (no_lifts && e.kind == 2)) continue;
      const float u = e.cost + c;
      if (u < cost[e.from]) {
        cost[e.from] = u;
        heap.emplace(std::bit_cast<std::uint32_t>(u), e.from);
      }
    }
  }
  return cost;
}

std::vector<float> route_search_with_lifts(const CanyonGraph& g, const Terrain& t, float x, float z, float y) {
  return route_search(g, t, x, z, y, false);
}

// Picks the next point in three stages: stay on a lift in use, choose the node to join the graph
// at, then look ahead along the cheapest edges.
CanyonWaypoint route_waypoints(const Terrain& t, const CanyonGraph& g, const std::vector<float>& cost, float x,
                               float z, float y, float fx, float fz, std::optional<std::uint64_t> previous,
                               bool no_lifts) {
  if (!no_lifts) {
    for (std::size_t j = 0; j < t.blocks.size(); ++j) {
      const Block& lift = t.blocks[j];
      if (!(std::fabs(y - lift.top) < 0.6f) || !on_slab(x, z, floor_of(lift), 0.0f) || j >= g.lift_links.size())
        continue;
      // On a lift that isn't walkable, the walker is held at the deck's centre.
      if (!lift.walkable) return lift_point(lift);
      // The lift's height tells which stop it is at. If the best edge from there rides this same
      // lift, the walker stays aboard; otherwise it goes on to walk off.
      const std::uint64_t stop = std::fabs(lift.top - lift.low) < 0.1f ? g.lift_links[j].first : g.lift_links[j].second;
      const std::optional<std::uint64_t> e = best_route_node(g.starts_at[stop], g.edges, cost, g.closed, false);
      if (e && g.edges[*e].kind == 2 && g.edges[*e].lift == j) return lift_point(lift);
      break;
    }
  }

  std::optional<std::uint64_t> entry;
  float best = 0.0f;
  bool entry_drop = false;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const CanyonNode& nd = g.nodes[i];
    const float d = flat(nd.x, nd.z, x, z);
    if (d > 44.0f || !(cost[i] < kInf)) continue;
    // The flat distance is the least the segment can cost, so a node that can't beat the best
    // total is dropped before its ground is sampled.
    if (entry && !(d + cost[i] < best)) continue;
    const SegmentCheck c = segment_walkable(t, x, z, y, nd.x, nd.z, true);
    if (!c.ok || (g.closed & c.slabs) != 0) continue;
    const float total = cost[i] + ((c.drop > 0.0f ? 45.0f : 0.0f) + c.length);
    if (!entry || total < best) {
      entry = i;
      best = total;
      entry_drop = c.drop > 0.0f;
    }
  }
  if (!entry) return CanyonWaypoint{false, 0, fx, fz, false};

  if (previous && *previous < g.nodes.size() && cost[*previous] < kInf) {
    const CanyonNode& p = g.nodes[*previous];
    const SegmentCheck c = segment_walkable(t, x, z, y, p.x, p.z, true);
    if (c.ok && (g.closed & c.slabs) == 0) {
      const float total = cost[*previous] + ((c.drop > 0.0f ? 45.0f : 0.0f) + c.length);
      // Keeps the previous node unless the new one is at least 12 cheaper, which stops a walker
      // from switching back and forth. With best at 80, a previous total of 91 is kept and 92 is
      // not.
      if (best + 12.0f > total) {
        entry = *previous;
        entry_drop = c.drop > 0.0f;
      }
    }
  }
  const std::uint64_t e = *entry;
  // Reaching the node takes a drop, so the look-ahead is left out and the point is marked as one.
  if (entry_drop) return node_point(g, e, true);

  const CanyonNode& en = g.nodes[e];
  bool arrived = flat(x, z, en.x, en.z) <= 3.0f;
  for (std::size_t k = 0; k < g.lift_links.size() && k < t.blocks.size() && !arrived; ++k) {
    if (g.lift_links[k].first != e && g.lift_links[k].second != e) continue;
    const Block& lift = t.blocks[k];
    // At a lift stop, a walker also counts as arrived when it is less than 1 m farther from the
    // lift than the stop is, so it needn't step back to the node.
    if (flat(lift.cx, lift.cz, en.x, en.z) + 1.0f > flat(lift.cx, lift.cz, x, z)) arrived = true;
  }

  std::uint64_t c = e;
  for (int advance = 0; advance < 8; ++advance) {
    // Also guards the next line, which reads the best edge without checking that there is one.
    if (!first_route_node(g.starts_at[c], g.edges, cost, g.closed, no_lifts)) return node_point(g, c);
    const CanyonEdge& edge = g.edges[*best_route_node(g.starts_at[c], g.edges, cost, g.closed, no_lifts)];
    const std::uint64_t m = edge.to;
    if (edge.kind == 2) {
      // Boards only from the entry node, and only when the deck is walkable and within 1 m of the
      // node's height. Until then the walker waits at the node.
      if (arrived && c == e) {
        if (edge.lift < t.blocks.size()) {
          const Block& lift = t.blocks[edge.lift];
          if (lift.walkable && std::fabs(lift.top - en.y) < 1.0f) return lift_point(lift);
        }
        return node_point(g, e);
      }
      return node_point(g, c);
    }
    if (edge.kind == 1) {
      // The drop is taken only from its starting node; a walker still on the way is sent to that
      // node first.
      if (arrived && c == e) return node_point(g, m, true);
      return node_point(g, c);
    }
    const CanyonNode& mn = g.nodes[m];
    // Shortcuts must be walkable without a drop, and nodes beyond 40 m are not tried.
    const SegmentCheck s = flat(mn.x, mn.z, x, z) > 40.0f ? SegmentCheck{}
                                                          : segment_walkable(t, x, z, y, mn.x, mn.z, false);
    // If the next node can't be reached in a straight line, the walker goes to the last one that
    // could. When it already stands at the entry it gets the next node anyway, or it would be sent
    // to where it is.
    if (!s.ok || (g.closed & s.slabs) != 0) return node_point(g, c == e && arrived ? m : c);
    c = m;
  }
  return node_point(g, c);
}

}  // namespace kor::canyon
