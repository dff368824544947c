// Small queries over the port record: yard blocks, crushed boxes, block tops, the
// lamps' shading past the stacks, hanging loads, and the sine hashes that the
// simulation and the port's shading share.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/maps/port.h"

namespace kor::port {
namespace {


// NaN never replaces the running value.
float fold_max(float running, float v) { return v > running ? v : running; }

}  // namespace

// Gives the row-major index of the block containing a point, or nothing for points in the lanes
// between blocks. A point 30 m by 10 m into column 2 of row 1 yields kCols + 2.
std::optional<std::uint64_t> block_at(float x, float z) {
  const float c = std::floor((x + 198.0f) / kPitchX);
  const float r = std::floor((z + 108.0f) / kPitchZ);
  // Written as a negated test so that NaN fails too, before the casts below could meet it.
  if (!(c >= 0.0f && c < static_cast<float>(kCols) && r >= 0.0f && r < static_cast<float>(kRows))) return std::nullopt;
  const float lx = (x + 198.0f) - c * kPitchX;
  const float lz = (z + 108.0f) - r * kPitchZ;
  // The footprint is 52 by 15 m inside the cell, and a point exactly on its edge counts as lane.
  if (!(lx > 7.0f && lx < 59.0f && lz > 6.0f && lz < 21.0f)) return std::nullopt;
  return static_cast<std::uint64_t>(r) * kCols + static_cast<std::uint64_t>(c);
}

// Tests the midpoint alone: a rectangle centred on a lane gives nothing even if its edge reaches
// into a block.
std::optional<std::uint64_t> rect_block(float x0, float z0, float x1, float z1) {
  return block_at((x0 + x1) * 0.5f, (z0 + z1) * 0.5f);
}

// Crushing lowers the roof and leaves the floor in place. With half.y 1.285 and crush 1 the half
// height is 0.707 and the centre drops 0.578, so the bottom is still 1.285 below pos. The half
// sizes are along the object's own axes, so callers apply the rotation.
Box3 object_box(const PortObject& o) {
  const float h = (1.0f - 0.45f * o.crush) * o.half.y;
  return {o.pos + o.rotation * Vec3{0.0f, h - o.half.y, 0.0f}, {o.half.x, h, o.half.z}};
}

std::pair<Vec3, Vec3> object_bounds(const PortObject& o) {
  const Box3 b = object_box(o);
  constexpr float kMax = std::numeric_limits<float>::max();
  Vec3 lo{kMax}, hi{-kMax};
  for (int i = 0; i < 8; ++i) {
    const Vec3 p = o.rotation * box_corner(-b.half, b.half, i) + b.centre;
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi};
}

// Loose objects are left out. An object over a lane has no block and so matches none.
float stack_top_at(std::span<const PortObject> objects, std::uint64_t block, float start) {
  float top = start;
  for (const PortObject& o : objects) {
    if (o.loose || block_at(o.pos.x, o.pos.z) != block) continue;
    top = fold_max(top, object_bounds(o).second.y);
  }
  return top;
}

// Counts standing stacks; once broken, a stack's containers are covered by stack_top_at instead.
float block_stack_top(std::span<const Stack> stacks, std::uint64_t block, float start) {
  float top = start;
  for (const Stack& s : stacks)
    if (s.standing && s.block == block) top = fold_max(top, s.y + s.height);
  return top;
}

// Samples three points on the line from p to the light and keeps the darkest: 1 is unshaded, 0
// fully blocked. Samples over lanes do not darken.
float shade(const std::array<float, kBlocks>& block_tops, Vec3 p, Vec3 l) {
  float out = 1.0f;
  for (const float t : {0.2f, 0.45f, 0.7f}) {
    const Vec3 q{t * l.x + (1.0f - t) * p.x, t * l.y + (1.0f - t) * p.y, t * l.z + (1.0f - t) * p.z};
    const std::optional<std::uint64_t> b = block_at(q.x, q.z);
    if (!b) continue;
    const float T = block_tops[*b];
    // A smooth step across 0.6 m either side of the top: with T = 8, a sample at 7.4 gives 0, at 8
    // gives 0.5, at 8.6 gives 1.
    const float s = std::clamp((q.y - (T - 0.6f)) / ((T + 0.6f) - (T - 0.6f)), 0.0f, 1.0f);
    const float v = 3.0f * s * s - 2.0f * s * s * s;
    if (v < out) out = v;
  }
  return out;
}

HangingPose hanging_pose(Vec3 pivot, float a, float b, float cable) {
  const float L = cable + 1.295f;
  const Vec3 centre{pivot.x + math::sin(a) * L, pivot.y - math::cos(a) * math::cos(b) * L, pivot.z + math::sin(b) * L};
  // The minus on b tilts the load's underside towards +z as the centre swings that way.
  return {centre, glm::angleAxis(a, Vec3{0.0f, 0.0f, 1.0f}) * glm::angleAxis(-b, Vec3{1.0f, 0.0f, 0.0f})};
}

float load_distance(const Crane& c, Vec3 p) {
  const float hook = glm::length(c.hook - p);
  const float load = glm::length(load_pose(c).centre - p);
  return load < hook ? load : hook;
}

// Returns the first holding crane in range by list order, which need not be the nearest.
std::optional<std::pair<std::size_t, float>> load_near(std::span<const Crane> cranes, Vec3 p, float radius) {
  for (std::size_t i = 0; i < cranes.size(); ++i) {
    if (!cranes[i].holding) continue;
    const float d = load_distance(cranes[i], p);
    if (d < 1.2f * radius) return std::pair{i, d};
  }
  return std::nullopt;
}

// An up component of 0.95 allows about 18 degrees of tilt; turning about the vertical is ignored.
bool upright_in_place(const PortObject& o) {
  return glm::length(o.pos - o.rest_pos) <= 1.2f && (o.rotation * Vec3{0.0f, 1.0f, 0.0f}).y > 0.95f;
}

std::vector<std::pair<bool, std::size_t>> settled_objects(std::span<const std::uint64_t> ids, std::size_t first,
                                                          std::size_t end, std::span<const PortObject> objects) {
  std::vector<std::pair<bool, std::size_t>> out;
  for (std::size_t i = first; i < end; ++i) {
    // Missing ids still get an entry, so positions in the result keep matching levels. The 0 there
    // is a filler, not an object.
    if (i >= ids.size()) {
      out.push_back({false, 0});
      continue;
    }
    const auto k = static_cast<std::size_t>(ids[i]);
    if (k >= objects.size()) panic(fmt::format("port: object {} of {}", k, objects.size()));
    out.push_back({upright_in_place(objects[k]), k});
  }
  return out;
}

// Counted afresh, because settle_object does not lower loose_count.
std::size_t loose_objects(const Port& p) {
  return static_cast<std::size_t>(std::count_if(p.objects.begin(), p.objects.end(), [](const PortObject& o) { return o.loose; }));
}

float sh(float x) { return fract(math::sin(x) * 43758.547f); }

float hash12(float a, float b) {
  Vec3 p{fract(0.1031f * a), fract(0.1031f * b), fract(0.1031f * a)};
  const float d = p.x * (p.y + 33.33f) + p.y * (p.z + 33.33f) + p.z * (p.x + 33.33f);
  p += d;
  return fract((p.x + p.y) * p.z);
}

Vec3 livery(float hue, std::uint8_t level) {
  static constexpr Vec3 kPalette[11] = {
      {0.05f, 0.12f, 0.28f}, {0.42f, 0.05f, 0.03f}, {0.06f, 0.2f, 0.08f}, {0.5f, 0.24f, 0.02f},
      {0.45f, 0.37f, 0.25f}, {0.22f, 0.22f, 0.22f}, {0.6f, 0.6f, 0.58f},  {0.18f, 0.07f, 0.04f},
      {0.03f, 0.18f, 0.22f}, {0.55f, 0.42f, 0.04f}, {0.12f, 0.12f, 0.13f}};
  const float lv = static_cast<float>(level);
  // Scales the hash to 0..10, so 0.5 picks entry 5; equal hue and level give the same colour.
  const float pick = std::floor(hash12(7.3f * lv + 13.1f * hue, hue + lv) * 11.0f);
  return kPalette[static_cast<std::size_t>(std::min(std::max(pick, 0.0f), 10.0f))];
}

bool is_revealed(const Port& p, std::uint32_t id) {
  return std::find(p.revealed.begin(), p.revealed.end(), id) != p.revealed.end();
}

std::optional<std::pair<Vec3, float>> last_seen_in(const Port& p, std::uint32_t id, float now) {
  for (const LastSeen& l : p.last_seen)
    if (l.id == id) return std::pair{l.pos, now - l.time};
  return std::nullopt;
}

// Takes the strongest lamp rather than a sum. Falloff uses flat distance: full level up to 9.6 m,
// half at 20.8 m, none at 32 m.
float light_at(const Port& p, Vec3 point) {
  float best = 0.0f;
  for (const Lamp& l : p.lamps) {
    const float d = math::hypot(l.pos.x - point.x, l.pos.z - point.z);
    if (!(l.level > 0.05f) || !(d <= 32.0f)) continue;
    const float g = std::clamp((d - 9.6f) / 22.4f, 0.0f, 1.0f);
    float f = l.level * (1.0f - (3.0f - 2.0f * g) * g * g);
    // Shading can only dim a lamp, so one already weaker than the best skips the samples.
    if (f > best) {
      f *= shade(p.block_tops, point, l.pos);
      best = fold_max(best, f);
    }
  }
  return best;
}

}  // namespace kor::port
