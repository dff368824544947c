// Segment traces: what a shot, shell, kick or line-of-fire test strikes first.
// Stages run in a fixed order and each takes only a strictly nearer hit, so at
// equal distances the earlier stage wins. Also the dirt burst that shots and
// breaking things throw up.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/core/world.h"

namespace kor {
namespace {

constexpr float kGroundStep = 1.2f;
constexpr std::array<float, 5> kBurstDetail = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};
constexpr std::uint8_t kBurstSound = 6;

std::uint8_t kind_byte(HitKind k) { return static_cast<std::uint8_t>(k); }

// The standing part of a tree as a vertical cylinder: (radius, height).
std::pair<float, float> tree_cylinder(const Trees& trees, std::size_t i) {
  const TreeRecord& t = trees.trees[i];
  if (t.fallen == 0) return {std::max(0.55f * t.crown, 0.6f), 0.95f * t.height};
  return {trees::trunk_radius(trees, i, t.standing), t.standing * t.height};
}

// Entry distance of the line a + dir t into the vertical cylinder, when it
// enters at t >= 0 before `best` and within the cylinder's height.
std::optional<float> cylinder_entry(Vec3 a, Vec3 dir, float cx, float cz, float base, float radius, float height,
                                    float best) {
  const float m = dir.x * dir.x + dir.z * dir.z;
  const float ox = a.x - cx, oz = a.z - cz;
  const float q = dir.x * ox + dir.z * oz;
  const float k = ox * ox + oz * oz - radius * radius;
  const float disc = q * q - m * k;
  if (disc < 0.0f) return std::nullopt;
  const float t = (-q - std::sqrt(disc)) / m;
  if (t < 0.0f || t >= best) return std::nullopt;
  const float y = a.y + dir.y * t;
  if (y < base || y > base + height) return std::nullopt;
  return t;
}

// Entry distance of the line a + dir t into the car's ellipsoid (0.9 of its half
// extents), when it enters before `best`; a start inside enters at 0.
std::optional<float> car_entry(const Car& car, Vec3 a, Vec3 dir, float best) {
  const Vec3 half{car.dims().half_width, 0.5f * car.height(), car.dims().half_length};
  const Vec3 c = cars::centre(car);
  const float reach = 0.9f * std::max({half.x, half.y, half.z});
  const Vec3 to = c - a;
  const float tc = dot(dir, to);
  if (tc < -reach || tc > best + reach || dot(to, to) - tc * tc > reach * reach) return std::nullopt;
  const Quat inv = conjugate(car.rot);
  const Vec3 o = rotate(inv, a - c) / half;
  const Vec3 d = rotate(inv, dir) / half;
  const float m = dot(d, d);
  const float q = dot(o, d);
  const float k = dot(o, o) - 0.81f;
  const float disc = q * q - m * k;
  if (disc < 0.0f || (q > 0.0f && k > 0.0f)) return std::nullopt;
  const float t = std::max((-q - std::sqrt(disc)) / m, 0.0f);
  if (!(t < best)) return std::nullopt;
  return t;
}

// How far from the segment a car's origin may lie when car_entry can still accept it: its
// ellipsoid's reach widened to the corners of the test (1.415) and the centre's offset from the
// origin under a rotation of any length. NaN for a NaN car: never passed over.
float car_slack(const Car& car) {
  const float reach = 0.9f * std::max({car.dims().half_width, 0.5f * car.height(), car.dims().half_length});
  const Quat q = car.rot;
  const float k = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return 1.415f * reach + 0.5f * std::fabs(car.height()) * (1.0f + 3.0f * k);
}

// What car_entry's rounding may add to that for a segment from a of length len: a metre, and
// more for long segments far out, whose squares lose more.
float rounding_slack(Vec3 a, float len) {
  const float scale = len + std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
  return 1.0f + 0.001f * scale + 0.000001f * scale * scale;
}

// Whether p lies beyond the box [lo, hi] widened by `slack` on some axis.
bool beyond(Vec3 p, Vec3 lo, Vec3 hi, float slack) {
  return p.x < lo.x - slack || p.x > hi.x + slack || p.y < lo.y - slack || p.y > hi.y + slack ||
         p.z < lo.z - slack || p.z > hi.z + slack;
}

float ground_floor(const Terrain& terrain, Vec3 p) { return std::max(terrain.height(p.x, p.z), 0.0f); }

#if defined(__SSE2__)
// Which of the ground walk's steps first..first+3 (bit k for step first + k) go under the ground:
// the step's distance min(best, 1.2 i), its point, the height there as Terrain::height gives it,
// raised to the water surface, each lane the scalar sums in their order. The distances go to `at`.
[[gnu::always_inline]] inline unsigned steps_under(const terrain::Layer& layer, Vec3 a, Vec3 dir, int first, float best,
                                                  float* at) {
  const __m128 i = _mm_cvtepi32_ps(_mm_setr_epi32(first, first + 1, first + 2, first + 3));
  const __m128 hi = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(kGroundStep), i), _mm_set1_ps(best));
  _mm_storeu_ps(at, hi);
  const __m128 x = _mm_add_ps(_mm_set1_ps(a.x), _mm_mul_ps(_mm_set1_ps(dir.x), hi));
  const __m128 y = _mm_add_ps(_mm_set1_ps(a.y), _mm_mul_ps(_mm_set1_ps(dir.y), hi));
  const __m128 z = _mm_add_ps(_mm_set1_ps(a.z), _mm_mul_ps(_mm_set1_ps(dir.z), hi));
  // The grid place: clamped into the map (a NaN stays NaN and reads node 0), then split into the
  // node and the fraction.
  const auto grid = [](__m128 v, __m128i& node) {
    const __m128 g = _mm_div_ps(_mm_add_ps(v, _mm_set1_ps(260.0f)), _mm_set1_ps(1.25f));
    const __m128 last = _mm_set1_ps(terrain::kLastPlace);
    const __m128 high = _mm_cmpgt_ps(g, last);
    const __m128 c = _mm_andnot_ps(_mm_cmplt_ps(g, _mm_setzero_ps()), _mm_or_ps(_mm_and_ps(high, last), _mm_andnot_ps(high, g)));
    node = _mm_and_si128(_mm_cvttps_epi32(c), _mm_castps_si128(_mm_cmpord_ps(c, c)));
    return _mm_sub_ps(c, _mm_cvtepi32_ps(node));
  };
  __m128i ni, nj;
  const __m128 tx = grid(x, ni), tz = grid(z, nj);
  alignas(16) std::int32_t gi[4], gj[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(gi), ni);
  _mm_store_si128(reinterpret_cast<__m128i*>(gj), nj);
  alignas(16) float h00[4], h10[4], h01[4], h11[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t c = terrain::cell_index(gi[k], gj[k]);
    h00[k] = layer[c];
    h10[k] = layer[c + 1];
    h01[k] = layer[c + terrain::kGrid];
    h11[k] = layer[c + terrain::kGrid + 1];
  }
  const __m128 one = _mm_set1_ps(1.0f), sx = _mm_sub_ps(one, tx), sz = _mm_sub_ps(one, tz);
  const __m128 near = _mm_add_ps(_mm_mul_ps(_mm_load_ps(h10), tx), _mm_mul_ps(sx, _mm_load_ps(h00)));
  const __m128 far = _mm_add_ps(_mm_mul_ps(_mm_load_ps(h01), sx), _mm_mul_ps(tx, _mm_load_ps(h11)));
  const __m128 h = _mm_add_ps(_mm_mul_ps(sz, near), _mm_mul_ps(tz, far));
  // std::max(h, 0): 0 only where h < 0, so a NaN height stays NaN and never lies above.
  const __m128 ground = _mm_max_ps(_mm_setzero_ps(), h);
  return static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(ground, y)));
}
#endif

// Runs of steps longer than this (768 m, past the map's diagonal) are first cut to the ones that
// can go under.
constexpr std::int64_t kWalkAll = 640;

// The ground walk's steps: step i lies min(best, 1.2 i) along the ray, step 0 at its start. Every
// coordinate of a step's point, and so its grid place, only grows (or only shrinks) with i, which
// lets runs of steps be searched.
struct Steps {
  const Terrain& terrain;
  Vec3 a, dir;
  float best;
  std::uint64_t asked = 0;

  float at(std::int64_t i) const { return i <= 0 ? 0.0f : std::min(best, kGroundStep * static_cast<float>(i)); }
  Vec3 point(std::int64_t i) const { return a + dir * at(i); }
  // The first of from..to for which `holds` does, when it holds from some step on; to + 1 if none.
  template <class Test>
  std::int64_t first(std::int64_t from, std::int64_t to, Test holds) {
    std::int64_t lo = from, hi = to + 1;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      ++asked;
      if (holds(point(mid)))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  }
};

// Where a coordinate's grid place stands to the map's clamp: -1 at or below the first node, 1 at
// or past the last cell's end, where the height no longer changes with it; 0 between.
int edge_side(float v) {
  const float g = terrain::grid_place(v);
  return g <= 0.0f ? -1 : g >= terrain::kLastPlace ? 1 : 0;
}

// The steps of from..to (from >= 1) where the grid place along one axis passes a clamp, in order.
void edge_breaks(Steps& s, std::int64_t from, std::int64_t to, float d, int axis, std::vector<std::int64_t>& out) {
  if (d == 0.0f) return;
  const auto side = [axis](Vec3 p) { return edge_side(p[axis]); };
  if (d > 0.0f) {
    out.push_back(s.first(from, to, [&](Vec3 p) { return side(p) >= 0; }));
    out.push_back(s.first(from, to, [&](Vec3 p) { return side(p) >= 1; }));
  } else {
    out.push_back(s.first(from, to, [&](Vec3 p) { return side(p) <= 0; }));
    out.push_back(s.first(from, to, [&](Vec3 p) { return side(p) <= -1; }));
  }
}

// The highest the ground can lie: the highest node, or the water surface. Bilinear weights that
// round a little over 1 are covered by the margin.
float ground_ceiling(const terrain::Layer& layer) {
  float top = 0.0f;
  for (const float h : layer) top = h > top ? h : top;
  return top + 0.001f * (1.0f + top);
}

// Steps from..to one by one, four at a time up to the four where one first goes under, then that
// step asked again: the first that goes under, with the distance of the step before it. Inline:
// every trace walks its few steps here.
[[gnu::always_inline]] inline std::optional<std::pair<std::int64_t, float>> walk(const Terrain& terrain, Vec3 a,
                                                                                 Vec3 dir, float best,
                                                                                 std::int64_t from, std::int64_t to) {
  float lo = from <= 1 ? 0.0f : std::min(best, kGroundStep * static_cast<float>(from - 1));
  std::int64_t i = from;
#if defined(__SSE2__)
  for (float at[4]; i <= to - 3; i += 4) {
    const unsigned under = steps_under(terrain.layer(terrain::kHeight), a, dir, static_cast<int>(i), best, at);
    if (under == 0) {
      lo = at[3];
      continue;
    }
    const int k = std::countr_zero(under);
    if (k > 0) lo = at[k - 1];
    i += k;
    break;
  }
#endif
  for (; i <= to; ++i) {
    const float hi = std::min(best, kGroundStep * static_cast<float>(i));
    const Vec3 p = a + dir * hi;
    if (ground_floor(terrain, p) > p.y) return std::pair{i, lo};
    lo = hi;
  }
  return std::nullopt;
}

// The same, counted among the steps asked.
std::optional<std::pair<std::int64_t, float>> walk(Steps& s, std::int64_t from, std::int64_t to) {
  const auto found = walk(s.terrain, s.a, s.dir, s.best, from, to);
  s.asked += static_cast<std::uint64_t>(std::max<std::int64_t>((found ? found->first : to) - from + 1, 0));
  return found;
}

// The first step of from..to (which share one grid place) that goes under: the ground there is
// one height, and the steps' heights only fall, only rise or stay.
std::optional<std::pair<std::int64_t, float>> flat_run(Steps& s, std::int64_t from, std::int64_t to) {
  const float g = ground_floor(s.terrain, s.point(from));
  ++s.asked;
  const std::int64_t i = s.dir.y < 0.0f ? s.first(from, to, [g](Vec3 p) { return g > p.y; })
                                        : (g > s.point(from).y ? from : to + 1);
  if (i > to) return std::nullopt;
  return std::pair{i, s.at(i - 1)};
}

// The node index a coordinate reads, as Terrain::height clamps it (a NaN reads node 0).
int cell_of(float v) {
  const float g = terrain::grid_place(v);
  return g == g ? static_cast<int>(g) : 0;
}

// Runs of steps within one cell at most this long are walked rather than split.
constexpr std::int64_t kWalkCell = 32;

// How far the ground at any step of from..to may lie beyond the heights at its ends, where the
// steps share one cell and move along one axis only: the blend of the cell's nodes is linear along
// them, and Terrain::height rounds each step's height up to 6 ulps of the largest node off it, on
// either side. NaN when a node is NaN (so is every height of the cell), infinite when one is.
float cell_slack(const terrain::Layer& layer, Vec3 p) {
  const std::size_t c = terrain::cell_index(cell_of(p.x), cell_of(p.z));
  float top = 0.0f;
  for (const std::size_t k : {c, c + 1, c + terrain::kGrid, c + terrain::kGrid + 1}) {
    const float h = std::fabs(layer[k]);
    if (h != h) return h;
    top = std::max(top, h);
  }
  return 0x1p-19f * top + 1.0e-30f;
}

// The first step of from..to (one cell of `axis`, the other axis clamped) that goes under. The
// steps' heights and the ground's round each in their own stairs, and the blend's rounding can
// even step the ground back, so a ray level with the ground within rounding goes under and out
// again from step to step, and no search by halves over that test holds. A stretch is passed over
// when the ground's bounds lie at or below all its steps, met at its first step when they lie above
// all of them, and halved otherwise; a stretch of one grid place has one height and is searched,
// a short one walked.
std::optional<std::pair<std::int64_t, float>> cell_steps(Steps& s, std::int64_t from, std::int64_t to, int axis,
                                                         float slack) {
  if (to - from < kWalkCell) return walk(s, from, to);
  const Vec3 p = s.point(from), q = s.point(to);
  if (terrain::grid_place(p[axis]) == terrain::grid_place(q[axis])) return flat_run(s, from, to);
  s.asked += 2;
  const float g0 = ground_floor(s.terrain, p), g1 = ground_floor(s.terrain, q);
  if (!(std::max(g0, g1) + slack > std::min(p.y, q.y))) return std::nullopt;
  if (std::min(g0, g1) - slack > std::max(p.y, q.y)) return std::pair{from, s.at(from - 1)};
  const std::int64_t mid = from + (to - from) / 2;
  if (auto found = cell_steps(s, from, mid, axis, slack)) return found;
  return cell_steps(s, mid + 1, to, axis, slack);
}

// The steps of from..to off one edge of the map, where the ground moves only along `axis`: cell by
// cell of that axis.
std::optional<std::pair<std::int64_t, float>> along_edge(Steps& s, std::int64_t from, std::int64_t to, int axis) {
  const terrain::Layer& layer = s.terrain.layer(terrain::kHeight);
  while (from <= to) {
    const Vec3 p = s.point(from);
    const int cell = cell_of(p[axis]);
    const std::int64_t end = s.first(from, to, [&](Vec3 q) { return cell_of(q[axis]) != cell; }) - 1;
    const float slack = cell_slack(layer, p);
    // An infinite node gives infinite or NaN heights that no bounds hold: those steps are walked.
    if (std::isinf(slack)) {
      if (auto found = walk(s, from, end)) return found;
    } else if (slack == slack) {
      if (auto found = cell_steps(s, from, end, axis, slack)) return found;
    }
    from = end + 1;
  }
  return std::nullopt;
}

// A walk longer than the map's diagonal, run by run between the steps where the grid place along
// x or z reaches or leaves the map's edge. Out of line: traces hardly ever come here.
[[gnu::noinline, gnu::cold]] std::optional<std::pair<std::int64_t, float>> long_walk(Steps& s, std::int64_t steps) {
  const Vec3 dir = s.dir;
  std::vector<std::int64_t> breaks{1, steps + 1};
  edge_breaks(s, 1, steps, dir.x, 0, breaks);
  edge_breaks(s, 1, steps, dir.z, 2, breaks);
  std::ranges::sort(breaks);
  std::optional<float> ceiling;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    std::int64_t from = breaks[k], to = breaks[k + 1] - 1;
    if (from > to) continue;
    const Vec3 p = s.point(from);
    const bool moves_x = dir.x != 0.0f && edge_side(p.x) == 0, moves_z = dir.z != 0.0f && edge_side(p.z) == 0;
    std::optional<std::pair<std::int64_t, float>> found;
    if (!moves_x && !moves_z) {
      found = flat_run(s, from, to);
    } else {
      // A long run goes under only below the highest ground.
      if (to - from >= kWalkAll && dir.y != 0.0f) {
        if (!ceiling) ceiling = ground_ceiling(s.terrain.layer(terrain::kHeight));
        const float top = *ceiling;
        if (dir.y > 0.0f)
          to = s.first(from, to, [top](Vec3 q) { return q.y > top; }) - 1;
        else
          from = s.first(from, to, [top](Vec3 q) { return !(q.y > top); });
      }
      if (from > to) continue;
      if (to - from >= kWalkAll && moves_x != moves_z)
        found = along_edge(s, from, to, moves_x ? 0 : 2);
      else
        found = walk(s, from, to);
    }
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace

// Step the ground at 1.2 m, the water surface counting as ground, then bisect the first step
// that went under it. The trace asks it for every shot in flight.
world::GroundCrossing world::ground_crossing(const Terrain& terrain, Vec3 a, Vec3 dir, float best) {
  const std::int64_t steps = sat_cast<int>(std::ceil(best / kGroundStep));
  std::optional<std::pair<std::int64_t, float>> found;
  std::uint64_t asked = 0;
  if (steps <= kWalkAll) {
    found = walk(terrain, a, dir, best, 1, steps);
    asked = static_cast<std::uint64_t>(found ? found->first : steps);
  } else {
    Steps s{terrain, a, dir, best};
    found = long_walk(s, steps);
    asked = s.asked;
  }
  if (!found) return {std::nullopt, asked};
  float lo = found->second, hi = std::min(best, kGroundStep * static_cast<float>(found->first));
  for (int k = 0; k < 8; ++k) {
    const float t = 0.5f * (lo + hi);
    const Vec3 p = a + dir * t;
    if (ground_floor(terrain, p) > p.y)
      hi = t;
    else
      lo = t;
  }
  return {hi, asked};
}

std::optional<float> world::platform_ray_hit(const Platform& p, Vec3 o, Vec3 dir, float max_distance) {
  if (p.active == 0) return std::nullopt;
  const float ox = o.x - p.cx, oz = o.z - p.cz;
  const float c = p.cos_heading, s = p.sin_heading;
  const std::array<float, 3> start = {ox * c + oz * s, o.y - (p.top - p.full_height / 2.0f), oz * c - ox * s};
  const std::array<float, 3> step = {dir.x * c + dir.z * s, dir.y, dir.z * c - dir.x * s};
  const std::array<float, 3> extent = {p.half_length, p.full_height / 2.0f, p.half_width};
  float t_min = 0.0f, t_max = max_distance;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (std::fabs(step[axis]) < 0.000001f) {
      if (start[axis] < -extent[axis] || start[axis] > extent[axis]) return std::nullopt;
      continue;
    }
    const float t1 = (-extent[axis] - start[axis]) / step[axis];
    const float t2 = (extent[axis] - start[axis]) / step[axis];
    t_min = std::max(t_min, std::min(t1, t2));
    t_max = std::min(t_max, std::max(t1, t2));
    if (t_min > t_max) return std::nullopt;
  }
  return t_min;
}

namespace {

// Whether the mech stage asks mech m's spheres: a living mech other than `skip_id`, near enough.
bool mech_in_reach(const Mech& m, Vec3 a, float len, std::int32_t skip_id) {
  return m.id != skip_id && m.alive && !(std::hypot(m.pos.x - a.x, m.pos.z - a.z) > len + 10.0f);
}

// The mech stage: the nearest hit sphere of a mech other than `skip_id` within reach.
void nearest_mech(std::span<const Mech> mechs, Vec3 a, Vec3 dir, float len, std::int32_t skip_id, float& best,
                  SegmentHit& hit) {
  for (std::size_t i = 0; i < mechs.size(); ++i) {
    const Mech& m = mechs[i];
    if (!mech_in_reach(m, a, len, skip_id)) continue;
    for (const HitSphere& s : m.hit_spheres()) {
      const Vec3 o = a - s.centre;
      const float q = dot(dir, o);
      const float disc = q * q - (dot(o, o) - s.radius * s.radius);
      if (disc < 0.0f) continue;
      const float t = -q - std::sqrt(disc);
      if (t < 0.0f || !(t < best)) continue;
      best = t;
      hit = SegmentHit{kind_byte(HitKind::Mech), s.tag, 0, static_cast<std::uint32_t>(i), 0, 0, {}, {}};
    }
  }
}

}  // namespace

// The stages after the mechs', each taking only a strictly nearer hit: the fixed things (trees,
// cars, buildings, platforms), the physics bodies, the ground.
void World::trace_things(Vec3 a, Vec3 b, Vec3 dir, float len, float& best, SegmentHit& hit) const {
  // A grid that holds trees only holds indices of the list: with none listed there are none to ask.
  if (!trees.trees.empty() && dir.x * dir.x + dir.z * dir.z >= 0.000001f) {
    const Vec3 mid = (a + b) * 0.5f;
    for (const std::uint32_t i : trees::collect_near(trees, trees::grid_query(mid.x, mid.z, 0.5f * len + 4.0f))) {
      const TreeRecord& t = trees.trees[i];
      const auto [radius, height] = tree_cylinder(trees, i);
      if (height < 0.3f) continue;
      if (const std::optional<float> d = cylinder_entry(a, dir, t.x, t.z, t.y, radius, height, best)) {
        best = *d;
        hit = SegmentHit{kind_byte(HitKind::Tree), 0, i, i, 0, 0, {}, {}};
      }
    }
  }

  // A car far beyond the segment's box is passed over before its rotated centre is made.
  const Vec3 lo = glm::min(a, b), hi = glm::max(a, b);
  const float rounding = rounding_slack(a, len);
  for (std::size_t i = 0; i < cars.list.size(); ++i) {
    const Car& car = cars.list[i];
    if (beyond(car.pos, lo, hi, car_slack(car) + rounding)) continue;
    if (const std::optional<float> d = car_entry(car, a, dir, best)) {
      best = *d;
      hit = SegmentHit{kind_byte(HitKind::Car), 0, 0, static_cast<std::uint32_t>(i), 0, 0, {}, {}};
    }
  }

  if (terrain.city)
    if (const std::optional<city::RayHit> h = city::raycast(*terrain.city, a, dir, best); h && h->distance < best) {
      best = h->distance;
      hit = SegmentHit{kind_byte(HitKind::Building),
                       0,
                       std::bit_cast<std::uint32_t>(h->normal.x),
                       std::bit_cast<std::uint32_t>(h->normal.y),
                       std::bit_cast<std::uint32_t>(h->normal.z),
                       h->building,
                       {},
                       {}};
    }

  for (std::size_t i = 0; i < terrain.platforms.size(); ++i) {
    const std::optional<float> d = world::platform_ray_hit(terrain.platforms[i], a, dir, best);
    if (!d || !(*d < best)) continue;
    best = *d;
    hit = SegmentHit{kind_byte(HitKind::Platform), 0, 0, static_cast<std::uint32_t>(i), 0, 0, {}, {}};
  }
}

void World::trace_bodies(Vec3 a, Vec3 dir, float& best, SegmentHit& hit) const {
  if (const KindHit k = physics.cast_ray_kind(a, dir, best);
      k.kind >= 0 && physics.colliders().contains(k.collider) && k.distance < best) {
    best = k.distance;
    hit = SegmentHit{kind_byte(HitKind::Body),        0, k.collider.index, k.collider.generation,
                     static_cast<std::uint32_t>(k.kind), k.tag, {}, {}};
  }
}

void World::trace_ground(Vec3 a, Vec3 dir, float& best, SegmentHit& hit) const {
  const world::GroundCrossing c = world::ground_crossing(terrain, a, dir, best);
  if (!c.distance) return;
  best = *c.distance;
  const Vec3 p = a + dir * best;
  bool water = terrain.height(p.x, p.z) < 0.0f;
  if (!water && ice && terrain.pits) water = pits::depth_at(*terrain.pits, p.x, p.z) > 0.5f;
  hit = SegmentHit{kind_byte(water ? HitKind::Water : HitKind::Ground), 0, 0, 0, 0, 0, {}, {}};
}

SegmentHit World::trace_segment(Vec3 a, Vec3 b, std::int32_t skip_id) const {
  SegmentHit hit;
  const float len = length(b - a);
  // Also nothing for non-finite ends, which would give a step count out of range.
  if (!(len >= 0.00001f) || !std::isfinite(len)) return hit;
  const Vec3 dir = (b - a) / len;
  float best = len;
  nearest_mech(mechs, a, dir, len, skip_id, best, hit);
  trace_things(a, b, dir, len, best, hit);
  trace_bodies(a, dir, best, hit);
  trace_ground(a, dir, best, hit);
  if (!hit.hit()) return hit;
  hit.point = a + dir * best;
  hit.dir = dir;
  return hit;
}

SphereRows SphereRows::of(const HitSphereList& spheres) {
  SphereRows out;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  out.x.fill(kNaN);
  out.y.fill(kNaN);
  out.z.fill(kNaN);
  out.r2.fill(kNaN);
  for (std::size_t k = 0; k < spheres.size(); ++k) {
    const HitSphere& s = spheres[k];
    out.x[k] = s.centre.x;
    out.y[k] = s.centre.y;
    out.z[k] = s.centre.z;
    out.r2[k] = s.radius * s.radius;
  }
  out.rows = static_cast<std::uint32_t>((spheres.size() + 3) / 4);
  // The ball about the middle of their box, out to the farthest sphere's far side. The NaN places
  // drop out of the minima and maxima, as does a sphere at a NaN place, which no trace enters.
  constexpr float kInf = std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
  // Minima and maxima over the lanes, the NaN ones dropped, then over the four.
  const auto least = [](__m128 v) {
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  };
  const auto most = [](__m128 v) {
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  };
  __m128 lox = _mm_set1_ps(kInf), loy = lox, loz = lox;
  __m128 hix = _mm_set1_ps(-kInf), hiy = hix, hiz = hix;
  for (std::uint32_t r = 0; r < out.rows; ++r) {
    const __m128 radius = _mm_sqrt_ps(_mm_load_ps(out.r2.data() + 4 * r));
    const __m128 x = _mm_load_ps(out.x.data() + 4 * r), y = _mm_load_ps(out.y.data() + 4 * r),
                 z = _mm_load_ps(out.z.data() + 4 * r);
    lox = _mm_min_ps(_mm_sub_ps(x, radius), lox);
    loy = _mm_min_ps(_mm_sub_ps(y, radius), loy);
    loz = _mm_min_ps(_mm_sub_ps(z, radius), loz);
    hix = _mm_max_ps(_mm_add_ps(x, radius), hix);
    hiy = _mm_max_ps(_mm_add_ps(y, radius), hiy);
    hiz = _mm_max_ps(_mm_add_ps(z, radius), hiz);
  }
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 cx = _mm_mul_ps(_mm_add_ps(least(lox), most(hix)), half);
  const __m128 cy = _mm_mul_ps(_mm_add_ps(least(loy), most(hiy)), half);
  const __m128 cz = _mm_mul_ps(_mm_add_ps(least(loz), most(hiz)), half);
  out.centre = Vec3{_mm_cvtss_f32(cx), _mm_cvtss_f32(cy), _mm_cvtss_f32(cz)};
  __m128 far = _mm_setzero_ps();
  for (std::uint32_t r = 0; r < out.rows; ++r) {
    const __m128 dx = _mm_sub_ps(_mm_load_ps(out.x.data() + 4 * r), cx);
    const __m128 dy = _mm_sub_ps(_mm_load_ps(out.y.data() + 4 * r), cy);
    const __m128 dz = _mm_sub_ps(_mm_load_ps(out.z.data() + 4 * r), cz);
    const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    far = _mm_max_ps(_mm_add_ps(d, _mm_sqrt_ps(_mm_load_ps(out.r2.data() + 4 * r))), far);
  }
  const float reach = _mm_cvtss_f32(most(far));
#else
  float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf}, reach = 0.0f;
  for (std::size_t k = 0; k < 4 * out.rows; ++k) {
    const float radius = std::sqrt(out.r2[k]);
    const float v[3] = {out.x[k], out.y[k], out.z[k]};
    for (std::size_t c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], v[c] - radius);
      hi[c] = std::max(hi[c], v[c] + radius);
    }
  }
  out.centre = Vec3{lo[0] + hi[0], lo[1] + hi[1], lo[2] + hi[2]} * 0.5f;
  for (std::size_t k = 0; k < 4 * out.rows; ++k)
    reach = std::max(reach, length(Vec3{out.x[k], out.y[k], out.z[k]} - out.centre) + std::sqrt(out.r2[k]));
#endif
  // A sphere out at infinity, or none at all, leaves no ball to pass over.
  if (std::isfinite(out.centre.x) && std::isfinite(out.centre.y) && std::isfinite(out.centre.z)) out.reach = reach;
  return out;
}

namespace {

// The least entry distance below `best` of the segment a + dir t into the spheres, NaN places
// never one: the mech stage's own sums, a sphere a lane.
float nearest_entry(const SphereRows& s, Vec3 a, Vec3 dir, float best) {
#if defined(__SSE2__)
  const __m128 ax = _mm_set1_ps(a.x), ay = _mm_set1_ps(a.y), az = _mm_set1_ps(a.z);
  const __m128 dx = _mm_set1_ps(dir.x), dy = _mm_set1_ps(dir.y), dz = _mm_set1_ps(dir.z);
  const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
  __m128 least = _mm_set1_ps(best);
  for (std::uint32_t r = 0; r < s.rows; ++r) {
    const __m128 ox = _mm_sub_ps(ax, _mm_load_ps(s.x.data() + 4 * r));
    const __m128 oy = _mm_sub_ps(ay, _mm_load_ps(s.y.data() + 4 * r));
    const __m128 oz = _mm_sub_ps(az, _mm_load_ps(s.z.data() + 4 * r));
    const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, ox), _mm_mul_ps(dy, oy)), _mm_mul_ps(dz, oz));
    const __m128 oo = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz));
    const __m128 disc = _mm_sub_ps(_mm_mul_ps(q, q), _mm_sub_ps(oo, _mm_load_ps(s.r2.data() + 4 * r)));
    // A negative disc gives a NaN root, as the skipped sphere gives nothing.
    const __m128 t = _mm_sub_ps(_mm_xor_ps(q, sign), _mm_sqrt_ps(disc));
    const __m128 take = _mm_andnot_ps(_mm_cmplt_ps(t, zero), _mm_cmplt_ps(t, least));
    least = _mm_or_ps(_mm_and_ps(take, t), _mm_andnot_ps(take, least));
  }
  alignas(16) float lane[4];
  _mm_store_ps(lane, least);
  for (const float t : lane)
    if (t < best) best = t;
  return best;
#else
  for (std::size_t k = 0; k < 4 * s.rows; ++k) {
    const Vec3 o = a - Vec3{s.x[k], s.y[k], s.z[k]};
    const float q = dot(dir, o);
    const float disc = q * q - (dot(o, o) - s.r2[k]);
    if (disc < 0.0f) continue;
    const float t = -q - std::sqrt(disc);
    if (t < 0.0f || !(t < best)) continue;
    best = t;
  }
  return best;
#endif
}

// The ball test: whether the segment a + dir t, 0 <= t <= len, passes the spheres' ball so far out
// that no lane of nearest_entry can take an entry. A taken lane puts its sphere's centre within its
// radius of the segment, give or take the rounding of the lane's squares, which grows with the
// distances involved (a few parts in a thousand of them at most): the margin is several times
// that. A NaN anywhere never passes over. `slack` is the margin's part that grows with the
// segment, 0.05 + 0.005 len.
#if defined(__SSE2__)
// For spheres[first..first+count), count at most 4, a mech a lane: bit k set when mech first + k
// is not clear of the segment.
unsigned open_balls(std::span<const SphereRows> spheres, std::size_t first, std::size_t count, Vec3 a, Vec3 dir,
                    float len, float slack) {
  alignas(16) float cx[4] = {}, cy[4] = {}, cz[4] = {}, reach[4] = {};
  for (std::size_t k = 0; k < count; ++k) {
    const SphereRows& s = spheres[first + k];
    cx[k] = s.centre.x;
    cy[k] = s.centre.y;
    cz[k] = s.centre.z;
    reach[k] = s.reach;
  }
  const __m128 ox = _mm_sub_ps(_mm_load_ps(cx), _mm_set1_ps(a.x));
  const __m128 oy = _mm_sub_ps(_mm_load_ps(cy), _mm_set1_ps(a.y));
  const __m128 oz = _mm_sub_ps(_mm_load_ps(cz), _mm_set1_ps(a.z));
  const __m128 dx = _mm_set1_ps(dir.x), dy = _mm_set1_ps(dir.y), dz = _mm_set1_ps(dir.z);
  const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, dx), _mm_mul_ps(oy, dy)), _mm_mul_ps(oz, dz));
  // std::clamp(v, 0, len): a NaN stays NaN.
  const __m128 along = _mm_min_ps(_mm_set1_ps(len), _mm_max_ps(_mm_setzero_ps(), v));
  const __m128 fx = _mm_sub_ps(ox, _mm_mul_ps(dx, along));
  const __m128 fy = _mm_sub_ps(oy, _mm_mul_ps(dy, along));
  const __m128 fz = _mm_sub_ps(oz, _mm_mul_ps(dz, along));
  const __m128 off = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, fx), _mm_mul_ps(fy, fy)), _mm_mul_ps(fz, fz));
  const __m128 margin = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.01f), _mm_load_ps(reach)), _mm_set1_ps(slack));
  const auto clear = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(off, _mm_mul_ps(margin, margin))));
  return ~clear & ((1u << count) - 1u);
}
#else
bool clear_of(const SphereRows& s, Vec3 a, Vec3 dir, float len, float slack) {
  const Vec3 o = s.centre - a;
  const float along = std::clamp(dot(o, dir), 0.0f, len);
  const Vec3 off = o - dir * along;
  const float margin = 1.01f * s.reach + slack;
  return dot(off, off) > margin * margin;
}
#endif

}  // namespace

bool World::trace_reaches_mech(Vec3 a, Vec3 b, std::int32_t skip_id, std::size_t target,
                               std::span<const SphereRows> spheres) const {
  const float len = length(b - a);
  if (!(len >= 0.00001f) || !std::isfinite(len)) return false;
  const Vec3 dir = (b - a) / len;
  // The mech stage: each mech's nearest entry, a later mech taking only a strictly nearer one.
  float best = len;
  std::optional<std::size_t> nearest;
  const float slack = 0.05f + 0.005f * len;
  const auto ask = [&](std::size_t i) {
    if (!mech_in_reach(mechs[i], a, len, skip_id)) return;
    const float t = nearest_entry(spheres[i], a, dir, best);
    if (t < best) {
      best = t;
      nearest = i;
    }
  };
  // The balls first, four mechs at a time: most mechs stand well off the line, and then neither
  // test is needed.
#if defined(__SSE2__)
  for (std::size_t first = 0; first < mechs.size(); first += 4)
    for (unsigned open = open_balls(spheres, first, std::min<std::size_t>(4, mechs.size() - first), a, dir, len, slack);
         open != 0; open &= open - 1)
      ask(first + static_cast<std::size_t>(std::countr_zero(open)));
#else
  for (std::size_t i = 0; i < mechs.size(); ++i)
    if (!clear_of(spheres[i], a, dir, len, slack)) ask(i);
#endif
  // The later stages only put nearer things of other kinds in front: another mech first stays in
  // front. With the target first, any stage's hit before it decides, each stage asked with the
  // target's distance: the ray through the physics bodies, the costliest, goes last.
  if (nearest != target) return false;
  SegmentHit hit{kind_byte(HitKind::Mech), 0, 0, static_cast<std::uint32_t>(target), 0, 0, {}, {}};
  trace_things(a, b, dir, len, best, hit);
  if (hit.is(HitKind::Mech)) trace_ground(a, dir, best, hit);
  if (hit.is(HitKind::Mech)) trace_bodies(a, dir, best, hit);
  return hit.is(HitKind::Mech);
}

void fx::dirt_burst(World& w, const BurstSource& source, Vec3 direction) {
  Fx& f = w.fx;
  const Vec3 p = source.point;
  const float s = std::sqrt(0.043f * static_cast<float>(source.amount));
  const Vec3 side = std::fabs(direction.x) > 0.5f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
  const float detail = kBurstDetail[std::min<std::size_t>(w.detail, 4)];

  const float pieces = std::min(16.0f, std::max(2.0f, 0.4f * static_cast<float>(source.amount)));
  const int debris = sat_cast<int>(std::ceil(pieces * detail));
  for (int i = 0; i < debris; ++i) {
    const float sign = r(f) < 0.25f ? -1.0f : 1.0f;
    const float speed = 0.8f + 3.2f * r(f);
    const float jitter = 3.0f * r(f) - 1.5f;
    const float across = r(f) - 0.5f;
    const float up = 0.8f * r(f) - 0.4f;
    const Vec3 start = p + side * across * s + Vec3{0.0f, up * s, 0.0f} + direction * (0.2f * sign);
    const float lift = 2.0f * r(f) - 0.5f;
    const Vec3 velocity = direction * (sign * speed) + side * jitter + Vec3{0.0f, lift, 0.0f};
    const float size = 1.3f + 1.7f * r(f);
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, start, velocity, size, 40.0f, 1);
  }

  const int puffs = sat_cast<int>(std::min(14.0f, 4.0f + 4.0f * s));
  for (int i = 0; i < puffs; ++i) {
    const float c = 0.9f + 0.2f * r(f);
    const float size = (0.9f + 0.7f * r(f)) * std::max(0.6f, s);
    const float life = 3.0f + 2.5f * r(f);
    const float offset = (r(f) - 0.5f) * s;
    const float out = 1.0f + 3.0f * r(f);
    const float sideways = 3.0f * r(f) - 1.5f;
    const float rise = 2.0f * r(f) - 1.5f;
    push_billow(f, fx::particle({0.52f * c, 0.4f * c, 0.32f * c}, 0.75f, p + direction * 0.4f + side * offset,
                                direction * out + side * sideways + Vec3{0.0f, rise, 0.0f}, size, 2.0f, 0.8f, life,
                                {.drag = 1.4f, .gravity = 2.5f, .wind = 0.3f}, {0.03f, 1.5f, 0.1f, 0.5f}));
  }

  w.events.push_back(WorldEvent::sound(kBurstSound, p.x, p.y, p.z, 1)
                         .put_f32(16, std::min(1.0f, 0.45f + 0.25f * s))
                         .put_f32(20, std::min(1.0f, 0.4f + 0.2f * s)));
  w.events.push_back(WorldEvent::impact(p.x, p.y, p.z, std::min(0.08f, 0.015f * s + 0.02f), 40.0f));
}

}  // namespace kor
