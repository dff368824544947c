/*
 * Models a building as a grid of column segments and floor slabs and works out what gives way as
 * they are damaged. from_shape lays out the grid and sets each column's capacity from its load
 * when whole; hit_members lowers health and marks the frame dirty; settle, called with the elapsed
 * time, removes members until the rest holds and reports the losses. Every round of settle rests
 * on build, which derives support states and loads afresh without changing the frame. The
 * remaining functions turn the grid into boxes, visible columns, wall panels and neighbour links.
 * Columns sit on grid lines and slabs between them, so the two have separate index spaces.
 */
#include "sim/shapes/frame.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/common.hpp>

#include "base/error.h"
#include "sim/common/num.h"

namespace kor::frame {
namespace {

// Member loads, capacities and health are relative figures, not physical units: a slab weighs its
// area in square metres divided by 46, so a full 6.8 m by 6.8 m bay weighs about 1.
constexpr float kStoreyHeight = 3.2f;
constexpr float kFirstBoundary = 2.0f;  // storey boundaries sit at 2 + 3.2 L whatever the base
constexpr float kColumnHealth = 1.0f;
constexpr float kSlabHealth = 1.6f;
constexpr float kSegmentLoad = 0.08f;
constexpr float kSlabAreaPerLoad = 46.0f;
constexpr float kUnrestDecay = 1.8f;
constexpr float kUnrestAfterLoss = 1.8f;
constexpr float kForgiven = 0.7f;  // pending members below this utilisation are spared

float boundary(std::uint32_t level) { return kFirstBoundary + kStoreyHeight * static_cast<float>(level); }

// Missing is not enough to support a slab: such a node is itself carried by slabs, and counting it
// would let gaps hold each other up.
bool holds(NodeState s) { return s == NodeState::Grounded || s == NodeState::Carried; }

// Cells count slabs, not column lines, so the last valid x is nx - 1 although nodes run up to nx.
void check_cell(const Frame& f, Cell c) {
  if (c.x >= f.nx || c.z >= f.nz || c.level >= f.levels) panic("index out of bounds: frame cell outside the grid");
}

// Column lines along one axis: bays two wall cells (about 6.8 m) wide, the last one a
// single cell when the cell count is odd.
std::vector<float> column_lines(float lo, float hi) {
  const float w = hi - lo;
  // A 17 m side gives 5 wall cells of 3.4 m and 3 bays, with lines at 0, 6.8, 13.6 and 17. A side
  // shorter than one cell still gets one bay.
  const std::int32_t cells = std::max<std::int32_t>(1, sat_cast<std::int32_t>(std::round(w / 3.4f)));
  const float s = w / static_cast<float>(cells);
  const std::int32_t bays = cells - cells / 2;
  return member_heights(lo, s, bays, w, 0, bays);
}

// Calls fn(slab, supports, k) for each present slab around a missing node that bridges
// it: the slab's corners next to the node along x and along z that still hold.
template <class F>
void for_each_bridge(const Frame& f, const std::vector<NodeState>& state, std::uint32_t x, std::uint32_t z,
                     std::uint32_t level, F&& fn) {
  // The up to four slabs that share this node lie at offsets -1 and 0 on both axes; the signed
  // arithmetic catches those outside the grid before the indices are narrowed.
  for (int dz = -1; dz <= 0; ++dz) {
    for (int dx = -1; dx <= 0; ++dx) {
      const std::int64_t sx = std::int64_t{x} + dx, sz = std::int64_t{z} + dz;
      if (sx < 0 || sz < 0 || sx >= f.nx || sz >= f.nz) continue;
      const std::uint32_t slab = f.slab_index(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sz), level);
      if (!f.slab_present[slab]) continue;
      // The slab's far line on each axis: for offset -1 it lies before the node, for offset 0
      // after it. The diagonal corner is not considered as a support.
      const std::uint32_t ox = dx < 0 ? x - 1 : x + 1;
      const std::uint32_t oz = dz < 0 ? z - 1 : z + 1;
      std::uint32_t supports[2];
      std::uint32_t k = 0;
      if (const auto n = f.node_index(ox, z, level); holds(state[n])) supports[k++] = n;
      if (const auto n = f.node_index(x, oz, level); holds(state[n])) supports[k++] = n;
      if (k > 0) fn(slab, supports, k);
    }
  }
}

std::uint32_t bridge_count(const Frame& f, const std::vector<NodeState>& state, std::uint32_t x, std::uint32_t z,
                           std::uint32_t level) {
  std::uint32_t n = 0;
  for_each_bridge(f, state, x, z, level, [&](std::uint32_t, const std::uint32_t*, std::uint32_t) { ++n; });
  return n;
}

template <class F>
void for_each_node_of(const Frame& f, std::uint32_t level, F&& fn) {
  for (std::uint32_t z = 0; z <= f.nz; ++z) {
    for (std::uint32_t x = 0; x <= f.nx; ++x) fn(x, z, f.node_index(x, z, level));
  }
}

template <class F>
void for_each_slab_of(const Frame& f, std::uint32_t level, F&& fn) {
  for (std::uint32_t z = 0; z < f.nz; ++z) {
    for (std::uint32_t x = 0; x < f.nx; ++x) fn(x, z, f.slab_index(x, z, level));
  }
}

// The slab's four corner nodes: (x, z), (x+1, z), (x, z+1), (x+1, z+1).
std::array<std::uint32_t, 4> slab_corners(const Frame& f, std::uint32_t x, std::uint32_t z, std::uint32_t level) {
  return {f.node_index(x, z, level), f.node_index(x + 1, z, level), f.node_index(x, z + 1, level),
          f.node_index(x + 1, z + 1, level)};
}

bool member_present(const Frame& f, const PendingFailure& p) {
  return p.kind == 0 ? f.column_present[p.index] != 0 : f.slab_present[p.index] != 0;
}

// Keeps the rule that pending entries refer to members still present. It has to follow each
// removal, since a gone member must not fail a second time.
void drop_gone(Frame& f) {
  std::erase_if(f.pending, [&](const PendingFailure& p) { return !member_present(f, p); });
}

void fail_member(Frame& f, const PendingFailure& p, FrameBreak& out) {
  if (p.kind == 0) {
    f.column_present[p.index] = 0;
    out.columns.push_back(f.node_cell(p.index));
  } else {
    f.slab_present[p.index] = 0;
    out.slabs.push_back(f.slab_cell(p.index));
  }
}

// The pass of removals that need no delay; true when it removed something.
bool remove_unsupported(Frame& f, const FrameLoads& loads, FrameBreak& out, bool& support_loss) {
  bool removed = false;
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.column_present[i]) return;
      // loads was taken before this pass, so what is removed here shows in the states only after
      // the next build; settle repeats the pass until it removes nothing.
      const bool fell = level > 0 && loads.state[f.node_index(x, z, level - 1)] == NodeState::Fallen;
      if (!(f.column_health[i] <= 0.0f) && !fell) return;
      f.column_present[i] = 0;
      out.columns.push_back({x, z, level});
      removed = true;
      support_loss |= fell;
    });
    for_each_slab_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.slab_present[i]) return;
      int held = 0;
      for (std::uint32_t n : slab_corners(f, x, z, level)) held += holds(loads.state[n]) ? 1 : 0;
      // A slab needs two holding corners and some health left. Losing one counts as a loss of
      // support, whereas a column shot away on its own does not.
      if (held >= 2 && f.slab_health[i] > 0.0f) return;
      f.slab_present[i] = 0;
      out.slabs.push_back({x, z, level});
      removed = true;
      support_loss = true;
    });
  }
  return removed;
}

float util_of(const FrameLoads& loads, const PendingFailure& p) {
  return p.kind == 0 ? loads.column_util[p.index] : loads.slab_util[p.index];
}

// How long an overloaded member holds: short right after a failure, else longer the
// smaller the overload.
float failure_delay(const Frame& f, std::uint8_t kind, float u) {
  // Within 1.2 s of a failure the collapse runs on quickly: a utilisation of 2 gives 0.06 + 0.04 =
  // 0.1 s. In calm conditions a slab at 1.2 lasts about 1.83 s and a column at 1.5 lasts 0.65 s.
  if (f.calm_time < 1.2f) return 0.12f / std::max(u, 1.0f) + 0.04f;
  if (kind == 1) return std::min(2.6f, std::max(1.1f, 0.8f / (u - 1.0f + 0.45f) + 0.6f));
  return std::min(1.6f, std::max(0.25f, 0.4f / (u - 1.0f + 0.3f) + 0.15f));
}

void note_overload(Frame& f, std::uint8_t kind, std::uint32_t index, float u) {
  const float delay = failure_delay(f, kind, u);
  for (PendingFailure& p : f.pending) {
    if (p.kind == kind && p.index == index) {
      // A member already waiting keeps its countdown; a worse overload can shorten it but never
      // lengthen it, so repeated calls do not postpone the failure.
      p.timer = std::min(p.timer, delay);
      return;
    }
  }
  f.pending.push_back({kind, index, delay, delay, u});
}

}  // namespace

// x runs fastest, then z, then level, with one more line than bays on each axis. For nx = 2 and nz
// = 1, node (1, 1, 2) is 1 + 3 * (1 + 2 * 2) = 16, which node_cell takes apart again.
std::uint32_t Frame::node_index(std::uint32_t x, std::uint32_t z, std::uint32_t level) const {
  return x + (nx + 1) * (z + (nz + 1) * level);
}

std::uint32_t Frame::slab_index(std::uint32_t x, std::uint32_t z, std::uint32_t level) const {
  return x + nx * (z + nz * level);
}

Cell Frame::node_cell(std::uint32_t i) const {
  return {i % (nx + 1), (i / (nx + 1)) % (nz + 1), i / ((nx + 1) * (nz + 1))};
}

Cell Frame::slab_cell(std::uint32_t i) const { return {i % nx, (i / nx) % nz, i / (nx * nz)}; }

// The lowest storey reaches down to the building's base and the topmost up to its roof; the
// boundaries between them are fixed. With several storeys, level 0 therefore ends at 5.2.
float Frame::storey_bottom(std::uint32_t level) const { return level == 0 ? base : boundary(level); }

float Frame::storey_top(std::uint32_t level) const { return level + 1 < levels ? boundary(level + 1) : top; }

Frame from_shape(glm::vec3 min, glm::vec3 max, std::uint8_t floors) {
  Frame f;
  f.xs = column_lines(min.x, max.x);
  f.zs = column_lines(min.z, max.z);
  f.nx = static_cast<std::uint32_t>(f.xs.size() - 1);
  f.nz = static_cast<std::uint32_t>(f.zs.size() - 1);
  f.levels = floors == 0 ? 1 : floors;
  f.base = min.y;
  f.top = max.y;
  const std::size_t nodes = std::size_t{f.nx + 1} * (f.nz + 1) * f.levels;
  const std::size_t slabs = std::size_t{f.nx} * f.nz * f.levels;
  f.column_health.assign(nodes, kColumnHealth);
  f.slab_health.assign(slabs, kSlabHealth);
  f.column_present.assign(nodes, 1);
  f.slab_present.assign(slabs, 1);
  // Has to be filled before the first build, which divides by it. The loads taken from that build
  // do not depend on the capacity, so any positive placeholder serves.
  f.column_capacity.assign(nodes, 1.0f);
  f.column_util.assign(nodes, 0.0f);
  f.slab_util.assign(slabs, 0.0f);
  // Each column's capacity is its own design load, so a new frame sits at 1 / 1.76.
  const FrameLoads design = build(f);
  for (std::size_t i = 0; i < nodes; ++i) f.column_capacity[i] = std::max(design.load[i], kSegmentLoad);
  f.column_util = build(f).column_util;
  return f;
}

// Works in three passes: support states from the bottom up, slab weights onto their corners, then
// loads from the top down. Grounded means an unbroken column to the ground, Carried a standing
// column above a gap, Missing a gap that slabs bridge, and Fallen a node with nothing to hold it.
FrameLoads build(const Frame& f) {
  const std::size_t nodes = f.column_present.size();
  const std::size_t slabs = f.slab_present.size();
  FrameLoads out;
  out.state.assign(nodes, NodeState::Grounded);
  out.load.assign(nodes, 0.0f);
  out.column_util.assign(nodes, 0.0f);
  out.slab_util.assign(slabs, 0.0f);
  auto& state = out.state;
  auto standing = [&](std::uint32_t i) { return f.column_present[i] && f.column_health[i] > 0.0f; };

  for (std::uint32_t level = 0; level < f.levels; ++level) {
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (level == 0) {
        state[i] = standing(i) ? NodeState::Grounded : NodeState::Missing;
        return;
      }
      const NodeState below = state[f.node_index(x, z, level - 1)];
      if (!standing(i) || below == NodeState::Fallen) state[i] = NodeState::Missing;
      else state[i] = below == NodeState::Grounded ? NodeState::Grounded : NodeState::Carried;
    });
    // Runs after the whole level has its first states, because bridging looks at neighbours on the
    // same level. The visiting order does not matter, as neither Missing nor Fallen counts as
    // holding.
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (state[i] == NodeState::Missing && bridge_count(f, state, x, z, level) == 0) state[i] = NodeState::Fallen;
    });
  }

  std::vector<float> slab_load(nodes, 0.0f);
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    for_each_slab_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.slab_present[i]) return;
      const auto corners = slab_corners(f, x, z, level);
      const auto carrying = std::count_if(corners.begin(), corners.end(),
                                          [&](std::uint32_t n) { return state[n] != NodeState::Fallen; });
      if (carrying == 0) return;
      const float area = (f.xs[x + 1] - f.xs[x]) * (f.zs[z + 1] - f.zs[z]);
      // The slab's weight is split among the corners that are not Fallen: a full bay puts about
      // 0.25 on each of four, or 0.34 on each of three. Missing corners take a share too and pass
      // it on below.
      const float share = area / kSlabAreaPerLoad / static_cast<float>(carrying);
      for (std::uint32_t n : corners) {
        if (state[n] != NodeState::Fallen) slab_load[n] += share;
      }
    });
  }

  std::vector<float> total(nodes, 0.0f);
  std::vector<float> bridging(slabs, 0.0f);
  for (std::uint32_t level = f.levels; level-- > 0;) {
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (state[i] == NodeState::Fallen) return;
      float t = slab_load[i] + kSegmentLoad;
      if (level + 1 < f.levels) {
        const std::uint32_t above = f.node_index(x, z, level + 1);
        // A gap above is left out because its load has already gone sideways to its supports on
        // that level, and adding it here would count it twice.
        if (holds(state[above])) t += total[above];
      }
      total[i] = t;
    });
    // A missing node hands its load to the slabs that bridge it and on to their supports.
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      // A separate walk, so that every node of the level has its own total before gaps add to
      // their neighbours, and before the level below reads the results.
      if (state[i] != NodeState::Missing) return;
      // Cannot be zero: a gap without a bridging slab was marked Fallen by the state pass.
      const float n = static_cast<float>(bridge_count(f, state, x, z, level));
      const float t = total[i];
      for_each_bridge(f, state, x, z, level, [&](std::uint32_t slab, const std::uint32_t* sup, std::uint32_t k) {
        // Unrest strains the bridging slabs without adding to the load passed on. A load of 1 over
        // four slabs strains each by 0.25 in calm and by 0.7 at an unrest of 1.8; a slab held on
        // one side only takes half as much again.
        float add = (1.0f + f.unrest) * t / n;
        if (k == 1) add *= 1.5f;
        bridging[slab] += add;
        for (std::uint32_t j = 0; j < k; ++j) total[sup[j]] += t / n / static_cast<float>(k);
      });
    });
  }

  for (std::size_t i = 0; i < nodes; ++i) {
    if (!standing(static_cast<std::uint32_t>(i)) || !holds(state[i])) continue;
    const float health = std::min(1.0f, std::max(0.0f, f.column_health[i]));
    out.load[i] = total[i];
    // The factor runs from 1.76 at full health down to 0.96 near zero, so a column under its
    // design load alone becomes overloaded once its health drops below 0.05. Load taken over from
    // lost neighbours brings that point sooner.
    out.column_util[i] = total[i] / ((health * 0.8f + 0.96f) * f.column_capacity[i]);
  }
  for (std::size_t i = 0; i < slabs; ++i) {
    const float health = std::clamp(f.slab_health[i] / kSlabHealth, 0.0f, 1.0f);
    // A sound slab can bridge a load of 0.45 and one with no health left a quarter of that,
    // 0.1125.
    out.slab_util[i] = bridging[i] / ((health * 0.75f + 0.25f) * 0.45f);
  }
  return out;
}

// Damages members within the radius, falling off linearly from full at the point to nothing at the
// edge: at 1 m of a 4 m radius, 0.75 of it lands. Health may go below zero. Nothing is removed
// here; the dirty flag makes the next settle do that.
bool hit_members(Frame& f, glm::vec3 p, float radius, float column_damage, float slab_damage,
                 ColumnWeight weight) {
  bool damaged = false;
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    const float lo = f.storey_bottom(level), hi = f.storey_top(level);
    // Height counts only outside the storey, so a hit level with any part of a storey is at
    // vertical distance zero from its columns and slabs alike.
    const float v = p.y < lo ? lo - p.y : (p.y > hi ? p.y - hi : 0.0f);
    if (v >= radius) continue;
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.column_present[i] || !(f.column_health[i] > 0.0f)) return;
      const float dx = f.xs[x] - p.x, dz = f.zs[z] - p.z;
      const float d = std::sqrt(dx * dx + dz * dz + v * v);
      if (!(d < radius)) return;
      // The caller's weight is asked only for living columns in range; zero or less spares the
      // column. Slabs are not weighted.
      const float w = weight(x, z, level);
      if (!(w > 0.0f)) return;
      const float amount = (1.0f - d / radius) * w * column_damage;
      f.column_health[i] -= amount;
      damaged |= amount > 0.0f;
    });
    if (!(slab_damage > 0.0f) || f.nz < 1) continue;
    for_each_slab_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.slab_present[i]) return;
      // Distance in plan to the slab's rectangle, zero when the point is over it.
      const float dx = std::max({f.xs[x] - p.x, 0.0f, p.x - f.xs[x + 1]});
      const float dz = std::max({f.zs[z] - p.z, 0.0f, p.z - f.zs[z + 1]});
      const float d = std::sqrt(dx * dx + dz * dz + v * v);
      if (!(d < radius)) return;
      f.slab_health[i] -= (1.0f - d / radius) * slab_damage;
      damaged = true;
    });
  }
  f.dirty = f.dirty || damaged;
  return damaged;
}

FrameBreak settle(Frame& f, float dt) {
  FrameBreak out;
  // A frame at rest costs nothing per tick; damage, a waiting failure or leftover unrest keeps it
  // active.
  if (!f.dirty && f.pending.empty() && !(f.unrest > 0.0f)) return out;
  f.unrest = std::max(0.0f, f.unrest - kUnrestDecay * dt);
  f.calm_time += dt;
  // Countdowns advance once per call, before the loop, so the repeated rounds below use up no
  // extra time.
  for (PendingFailure& p : f.pending) p.timer -= dt;

  // Each further round has removed at least one member, so the loop ends. A round returns only
  // when nothing is unsupported and no countdown has run out.
  for (;;) {
    const FrameLoads loads = build(f);
    bool support_loss = false;
    if (remove_unsupported(f, loads, out, support_loss)) {
      f.intact = false;
      if (support_loss) {
        f.calm_time = 0.0f;
        f.unrest = kUnrestAfterLoss;
      } else {
        // Columns shot away without anything losing its support stir the frame less and do not
        // restart the quick-failure window.
        f.unrest = std::max(f.unrest, 0.5f);
      }
      drop_gone(f);
      continue;
    }

    bool failed = false;
    for (std::size_t i = 0; i < f.pending.size();) {
      const PendingFailure p = f.pending[i];
      const float u = util_of(loads, p);
      // An overload starts a countdown above 1, but only a fall below 0.7 cancels it: a member
      // relieved to 0.8 still fails when its time is up.
      if (u >= kForgiven && p.timer > 0.0f) {
        ++i;
        continue;
      }
      // The last entry takes the removed one's place, so i stays put and that entry is looked at
      // next.
      f.pending[i] = f.pending.back();
      f.pending.pop_back();
      if (u < kForgiven) continue;
      fail_member(f, p, out);
      f.intact = false;
      f.calm_time = 0.0f;
      f.unrest = kUnrestAfterLoss;
      drop_gone(f);
      failed = true;
      // One failure at a time: the loads are out of date as soon as a member goes, and the next
      // build may relieve the others that were due.
      break;
    }
    if (failed) continue;

    for (std::uint32_t i = 0; i < f.column_present.size(); ++i) {
      if (f.column_present[i] && loads.column_util[i] > 1.0f) note_overload(f, 0, i, loads.column_util[i]);
    }
    for (std::uint32_t i = 0; i < f.slab_present.size(); ++i) {
      if (f.slab_present[i] && loads.slab_util[i] > 1.0f) note_overload(f, 1, i, loads.slab_util[i]);
    }
    for (PendingFailure& p : f.pending) p.util = util_of(loads, p);
    f.column_util = loads.column_util;
    f.slab_util = loads.slab_util;
    f.dirty = false;
    return out;
  }
}

// Covers the standing slabs' cells with few boxes by growing each one greedily, along x first,
// then z, then upwards. A layer is added only if it is complete and unclaimed, so boxes never
// overlap or span a gap.
std::vector<Box> boxes(const Frame& f) {
  std::vector<std::uint8_t> visited(f.slab_present.size(), 0);
  auto free_slab = [&](std::uint32_t x, std::uint32_t z, std::uint32_t level) {
    const std::uint32_t i = f.slab_index(x, z, level);
    return f.slab_present[i] && !visited[i];
  };
  auto free_rect = [&](std::uint32_t x0, std::uint32_t x1, std::uint32_t z0, std::uint32_t z1, std::uint32_t level) {
    for (std::uint32_t z = z0; z <= z1; ++z) {
      for (std::uint32_t x = x0; x <= x1; ++x) {
        if (!free_slab(x, z, level)) return false;
      }
    }
    return true;
  };
  std::vector<Box> out;
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    for_each_slab_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t) {
      if (!free_slab(x, z, level)) return;
      std::uint32_t x1 = x, z1 = z, top = level;
      while (x1 + 1 < f.nx && free_slab(x1 + 1, z, level)) ++x1;
      while (z1 + 1 < f.nz && free_rect(x, x1, z1 + 1, z1 + 1, level)) ++z1;
      while (top + 1 < f.levels && free_rect(x, x1, z, z1, top + 1)) ++top;
      // Claims the whole block so that later cells neither start a box inside it nor grow into it.
      for (std::uint32_t l = level; l <= top; ++l) {
        for (std::uint32_t zz = z; zz <= z1; ++zz) {
          for (std::uint32_t xx = x; xx <= x1; ++xx) visited[f.slab_index(xx, zz, l)] = 1;
        }
      }
      out.push_back({cell_box(f, {x, z, level}).min, cell_box(f, {x1, z1, top}).max});
    });
  }
  return out;
}

Box cell_box(const Frame& f, Cell c) {
  check_cell(f, c);
  return {{f.xs[c.x], f.storey_bottom(c.level), f.zs[c.z]},
          {f.xs[c.x + 1], f.storey_top(c.level), f.zs[c.z + 1]}};
}

// Points outside the grid go to the nearest edge cell. A height of 9 gives (9 - 2) / 3.2 = 2.19,
// so level 2, which spans 8.4 to 11.6.
Cell cell_at(const Frame& f, glm::vec3 p) {
  auto line = [](const std::vector<float>& lines, std::uint32_t n, float v) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (v < lines[i + 1]) return i;
    }
    return n - 1;
  };
  const std::uint32_t level = std::min(
      f.levels - 1, sat_floor<std::uint32_t>(std::max(0.0f, (p.y - kFirstBoundary) / kStoreyHeight)));
  return {line(f.xs, f.nx, p.x), line(f.zs, f.nz, p.z), level};
}

// Lists column segments beside at least one lost slab, as x, middle height, z and length. An
// intact frame returns at once, because its columns are all hidden.
std::vector<glm::vec4> exposed_columns(const Frame& f) {
  std::vector<glm::vec4> out;
  if (f.intact) return out;
  auto shows = [&](std::uint32_t x, std::uint32_t z, std::uint32_t level) {
    for (int dz = -1; dz <= 0; ++dz) {
      for (int dx = -1; dx <= 0; ++dx) {
        const std::int64_t sx = std::int64_t{x} + dx, sz = std::int64_t{z} + dz;
        if (sx < 0 || sz < 0 || sx >= f.nx || sz >= f.nz) continue;
        if (!f.slab_present[f.slab_index(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sz), level)]) {
          return true;
        }
      }
    }
    return false;
  };
  // Keeps a column inside the outer walls; a building narrower than the inset gets its middle.
  auto inset = [](const std::vector<float>& lines, float v) {
    const float lo = lines.front() + 0.29f, hi = lines.back() - 0.29f;
    if (lo > hi) return (lo + hi) / 2.0f;
    return std::clamp(v, lo, hi);
  };
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    for_each_node_of(f, level, [&](std::uint32_t x, std::uint32_t z, std::uint32_t i) {
      if (!f.column_present[i] || !shows(x, z, level)) return;
      const float bottom = f.storey_bottom(level);
      float t = f.storey_top(level) - 0.04f;
      // The segment normally stops 0.04 short of the storey's top; where the one above is drawn as
      // well it runs right up to the boundary, so that no gap shows between them.
      if (level + 1 < f.levels && f.column_present[f.node_index(x, z, level + 1)] && shows(x, z, level + 1)) {
        t = boundary(level + 1);
      }
      out.emplace_back(inset(f.xs, f.xs[x]), (bottom + t) / 2.0f, inset(f.zs, f.zs[z]), t - bottom);
    });
  }
  return out;
}

// Breaks one cell into its floor slab and those walls that lie on the building's outside; an inner
// cell yields the slab alone.
std::vector<Panel> cell_panels(const Frame& f, Cell c, glm::vec3 hit, std::uint8_t dense) {
  check_cell(f, c);
  constexpr float kWall = 0.3f, kSlab = 0.26f;  // the thicknesses of the two fracture families
  const float x0 = f.xs[c.x], x1 = f.xs[c.x + 1], z0 = f.zs[c.z], z1 = f.zs[c.z + 1];
  // The slab and the z walls are pulled in by the wall thickness on outer x sides. The x walls
  // keep the full depth, so panels do not overlap at the corners.
  const float o = c.x == 0 ? x0 + kWall : x0;
  const float t = c.x + 1 == f.nx ? x1 - kWall : x1;
  const float oz = c.z == 0 ? z0 + kWall : z0;
  const float tz = c.z + 1 == f.nz ? z1 - kWall : z1;
  const float bottom = f.storey_bottom(c.level), top = f.storey_top(c.level);
  const float e = std::min(boundary(c.level + 1), top);

  std::vector<Panel> out;
  auto add = [&](glm::vec3 lo, glm::vec3 hi, std::uint8_t axis, PanelRole role) {
    // The hit point as a fraction of the panel from its centre, held to the panel's edges; its
    // signs choose the corner where the pattern is densest.
    const glm::vec3 rel = glm::clamp((hit - (lo + hi) / 2.0f) / (hi - lo), -0.5f, 0.5f);
    out.push_back({lo, hi, axis, fracture::variant_for(axis, rel, dense), role});
  };
  add({o, e - kSlab, oz}, {t, e, tz}, 1, PanelRole::Floor);
  if (c.x == 0) add({x0, bottom, z0}, {x0 + kWall, top, z1}, 0, PanelRole::WallXMin);
  if (c.x + 1 == f.nx) add({x1 - kWall, bottom, z0}, {x1, top, z1}, 0, PanelRole::WallXMax);
  if (c.z == 0) add({o, bottom, z0}, {t, top, z0 + kWall}, 2, PanelRole::WallZMin);
  if (c.z + 1 == f.nz) add({o, bottom, z1 - kWall}, {t, top, z1}, 2, PanelRole::WallZMax);
  return out;
}

// Links run within the panel's plane: a slab (axis 1) looks along x and z, a wall along its
// horizontal direction and up and down. In an entry, direction is 0 for x, 1 for y and 2 for z,
// and side is 0 for lower and 1 for higher.
std::vector<Neighbour> panel_neighbours(const Frame& f, Cell c, std::uint8_t axis) {
  check_cell(f, c);
  std::vector<Neighbour> out;
  auto add_if_present = [&](std::uint8_t direction, std::uint8_t side, std::uint32_t x, std::uint32_t z,
                            std::uint32_t level) {
    const std::uint32_t i = f.slab_index(x, z, level);
    if (f.slab_present[i]) out.push_back({direction, side, 1, i});
  };
  if (axis == 1 || axis == 2) {
    if (c.x > 0) add_if_present(0, 0, c.x - 1, c.z, c.level);
    if (c.x + 1 < f.nx) add_if_present(0, 1, c.x + 1, c.z, c.level);
  }
  if (axis == 0 || axis == 1) {
    if (c.z > 0) add_if_present(2, 0, c.x, c.z - 1, c.level);
    if (c.z + 1 < f.nz) add_if_present(2, 1, c.x, c.z + 1, c.level);
  }
  if (axis == 0 || axis == 2) {
    // Below the lowest storey is the ground, which is linked regardless of any slab.
    if (c.level == 0) out.push_back({1, 0, 0, kGround});
    else add_if_present(1, 0, c.x, c.z, c.level - 1);
    if (c.level + 1 < f.levels) add_if_present(1, 1, c.x, c.z, c.level + 1);
  }
  return out;
}

// Finds the highest level of this stack that stands or was just removed, so the answer does not
// change while the top itself is breaking. If that level is above 4, the one beneath counts too:
// with a top of 6, levels 5 and 6 pass; with a top of 4, level 4 alone does.
bool near_top(const Frame& f, const std::vector<Cell>& removed, Cell c) {
  check_cell(f, c);
  std::uint32_t a = 0;
  bool found = false;
  for (std::uint32_t level = 0; level < f.levels; ++level) {
    const bool gone = std::find(removed.begin(), removed.end(), Cell{c.x, c.z, level}) != removed.end();
    if (f.slab_present[f.slab_index(c.x, c.z, level)] || gone) {
      a = level;
      found = true;
    }
  }
  return c.level + ((found && a > 4) ? 1u : 0u) >= a;
}

// Gives base + 2 * i * step for i from a to b, except that index q takes base + value.
// column_lines passes the full width for the last index, so the final line meets the far wall even
// with an odd number of cells. When b is below a the list is empty.
std::vector<float> member_heights(float base, float step, std::int32_t q, float value, std::int32_t a,
                                  std::int32_t b) {
  std::vector<float> out;
  if (b >= a) out.reserve(static_cast<std::size_t>(b - a) + 1);
  for (std::int32_t i = a; i <= b; ++i) out.push_back(base + (i == q ? value : static_cast<float>(2 * i) * step));
  return out;
}

}  // namespace kor::frame
