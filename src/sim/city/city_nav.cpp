// Waypoint graphs over the streets and plots, their all-pairs solve spread over
// ticks, and the steering query walkers follow.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/core.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "base/error.h"
#include "sim/city/boxes_along.h"
#include "sim/city/city.h"
#include "sim/common/math4.h"
#include "sim/common/num.h"

namespace kor::city {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNoFeet = -std::numeric_limits<float>::infinity();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// A waypoint is near a walker within 85 m: the square of that.
constexpr float kNearWaypoint2 = 7225.0f;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) { return (b != 0 && a > kMax / b) ? kMax : a * b; }

struct Slab {
  float enter, exit;
};

// Parameter range of a + t (b - a) inside [lo, hi] on one axis; a direction of 0
// is inside everywhere or nowhere.
Slab slab(float a, float b, float lo, float hi) {
  const float d = b - a;
  if (d == 0.0f) {
    if (lo <= a && a <= hi) return {-kInf, kInf};
    return {kInf, -kInf};
  }
  const float t1 = (lo - a) / d, t2 = (hi - a) / d;
  return {std::min(t1, t2), std::max(t1, t2)};
}

// Whether the segment meets the footprint grown by g on every side (touching counts).
bool crosses(const CityBox& b, glm::vec2 a, glm::vec2 e, float g) {
  const Slab sx = slab(a.x, e.x, b.min.x - g, b.max.x + g);
  const Slab sz = slab(a.y, e.y, b.min.z - g, b.max.z + g);
  const float enter = std::max(0.0f, std::max(sx.enter, sz.enter));
  const float exit = std::min(1.0f, std::min(sx.exit, sz.exit));
  return enter <= exit;
}

float point_distance(const CityBox& b, glm::vec2 p) {
  const float dx = p.x - std::min(std::max(p.x, b.min.x), b.max.x);
  const float dz = p.y - std::min(std::max(p.y, b.min.z), b.max.z);
  return std::sqrt(dx * dx + dz * dz);
}

// Exact distance between a segment and a footprint; asked only of boxes near a walker, so kept
// out of the box walks' loops.
[[gnu::noinline]] float segment_distance(const CityBox& b, glm::vec2 a, glm::vec2 e) {
  if (crosses(b, a, e, 0.0f)) return 0.0f;
  const glm::vec2 d = e - a;
  const float len2 = d.x * d.x + d.y * d.y;
  float best = point_distance(b, a);
  if (len2 < 1e-8f) return best;
  best = std::min(best, point_distance(b, e));
  const glm::vec2 corners[4] = {{b.min.x, b.min.z}, {b.max.x, b.min.z}, {b.min.x, b.max.z}, {b.max.x, b.max.z}};
  for (glm::vec2 k : corners) {
    const float t = std::clamp(((k.x - a.x) * d.x + (k.y - a.y) * d.y) / len2, 0.0f, 1.0f);
    const glm::vec2 q = a + d * t;
    best = std::min(best, std::sqrt((k.x - q.x) * (k.x - q.x) + (k.y - q.y) * (k.y - q.y)));
  }
  return best;
}

// The segment's side of `crosses` and of the test whether a footprint grown by g holds its
// start, made once for the boxes of one walk. Where SSE2 is there and neither step along the
// axes is 0, a box's four slab ends go through one division: the same quotients, the same
// min and max (NaN and equal values pick as std::min and std::max do), the same comparison.
class Crossing {
 public:
  Crossing(glm::vec2 a, glm::vec2 e, float g) : a_(a), e_(e), g_(g) {
#if defined(__SSE2__)
    const float dx = e.x - a.x, dz = e.y - a.y;
    lanes_ = dx != 0.0f && dz != 0.0f;
    start_ = _mm_setr_ps(a.x, a.y, a.x, a.y);
    step_ = _mm_setr_ps(dx, dz, dx, dz);
    grow_ = _mm_setr_ps(g, g, -g, -g);  // max - (-g) is max + g
#endif
  }

  // crosses(b, a, e, g), and whether the grown footprint holds a strictly inside. A start
  // strictly inside puts each axis's two slab ends on either side of 0 (a nonzero difference
  // keeps its sign through the rounding), so the segment crosses: the start is asked only then.
  std::pair<bool, bool> operator()(const CityBox& b, bool with_start) const {
#if defined(__SSE2__)
    if (lanes_) {
      static_assert(sizeof(CityBox) == 28 && offsetof(CityBox, max) == 12);
      const float* f = &b.min.x;
      // (min.x, min.z, max.x, max.z) less (g, g, -g, -g): the grown footprint's lo and hi.
      const __m128 grown =
          _mm_sub_ps(_mm_shuffle_ps(_mm_loadu_ps(f), _mm_loadu_ps(f + 3), _MM_SHUFFLE(2, 0, 2, 0)), grow_);
      const __m128 t = _mm_div_ps(_mm_sub_ps(grown, start_), step_);  // t1x t1z t2x t2z
      const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2));
      const __m128 enter = _mm_min_ps(swapped, t), exit = _mm_max_ps(swapped, t);  // x, z in lanes 0, 1
      __m128 in = _mm_max_ss(_mm_shuffle_ps(enter, enter, _MM_SHUFFLE(1, 1, 1, 1)), enter);
      in = _mm_max_ss(in, _mm_setzero_ps());
      __m128 out = _mm_min_ss(_mm_shuffle_ps(exit, exit, _MM_SHUFFLE(1, 1, 1, 1)), exit);
      out = _mm_min_ss(out, _mm_set_ss(1.0f));
      if (!(_mm_cvtss_f32(in) <= _mm_cvtss_f32(out))) return {false, false};
      if (!with_start) return {true, false};
      const int lo = _mm_movemask_ps(_mm_cmplt_ps(grown, start_)) & 3;
      const int hi = _mm_movemask_ps(_mm_cmplt_ps(start_, grown)) & 12;
      return {true, (lo | hi) == 15};
    }
#endif
    if (!crosses(b, a_, e_, g_)) return {false, false};
    return {true, with_start && b.min.x - g_ < a_.x && a_.x < b.max.x + g_ && b.min.z - g_ < a_.y &&
                      a_.y < b.max.z + g_};
  }

 private:
  glm::vec2 a_, e_;
  float g_;
#if defined(__SSE2__)
  bool lanes_ = false;
  __m128 start_, step_, grow_;
#endif
};

// segment_open for the edge scan.
bool open_between(const City& c, glm::vec2 a, glm::vec2 b, float clearance) {
  const Crossing crossing(a, b, clearance);
  return !any_box_along(c, a, b, clearance, [&](std::uint16_t i) {
    const CityBox& box = c.boxes[i];
    return box.standing() && crossing(box, false).first;
  });
}

float length_of(glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// segment_clear: near the start the exact distance counts, elsewhere the grown footprint.
bool clear_between(const City& c, glm::vec2 a, glm::vec2 b, float margin) {
  const Crossing crossing(a, b, margin);
  // The box test goes inline in the walk: it is asked of every box the walk meets.
  return !any_box_along(c, a, b, margin, [&](std::uint16_t i) __attribute__((always_inline)) {
    const CityBox& box = c.boxes[i];
    if (!box.standing()) return false;
    const auto [crossed, near_a] = crossing(box, true);
    return near_a ? segment_distance(box, a, b) < margin : crossed;
  });
}

// A waypoint near one end of a route and its distance from that end.
using Candidate = Reachable;

// The starts of the pivot row's eight-column blocks that hold a way: in the others every `via` is
// infinite (or NaN), so that via + d is never shorter and relax_row leaves their columns as they are.
void live_blocks(const float* via, std::uint64_t n, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::uint64_t col = 0; col + 8 <= n; col += 8)
    for (std::uint64_t k = col; k < col + 8; ++k)
      if (via[k] < kInf) {
        out.push_back(static_cast<std::uint32_t>(col));
        break;
      }
}

// One pivot of the relaxation over the whole table. The table is symmetric from the direct edges
// on, and a pivot keeps it so: entry (c, r) compares dist[c][k] + dist[k][r], the same two numbers
// as (r, c), against the same value, and neither row nor column k changes during the pivot. So
// each row is relaxed from its own column on, and where an entry (r, c) right of it takes the way
// by the pivot, (c, r) takes the same sum and row c's hop towards the pivot. Columns left of the
// row that are still visited have had that already and compare equal, so they keep it.
struct Pivot {
  float* dist;
  std::uint16_t* next;
  std::uint64_t n, k;

  float* row(std::uint64_t r) const { return dist + r * n; }
  std::uint16_t* hops(std::uint64_t r) const { return next + r * n; }
  const float* via() const { return dist + k * n; }  // the pivot's own row

  // The mirrored entries of the columns at + i (bit i of `taken`) right of row r.
  void mirror(std::uint64_t r, std::uint64_t at, unsigned taken) const {
    for (; taken != 0; taken &= taken - 1) {
      const std::uint64_t c = at + static_cast<std::uint64_t>(std::countr_zero(taken));
      if (c <= r) continue;
      dist[c * n + r] = dist[r * n + c];
      next[c * n + r] = next[c * n + k];
    }
  }

  // Where going by the pivot (via + d) is strictly shorter, the entry takes it and the row's
  // first hop towards the pivot; an equal path keeps the entry found first. Element by element.
  void plain(std::uint64_t r, std::uint64_t col) const {
    float* row = this->row(r);
    std::uint16_t* hop = hops(r);
    const float* via = this->via();
    const float d = row[k];
    const std::uint16_t first = hop[k];
    for (; col < n; ++col) {
      const float alt = via[col] + d;
      if (row[col] > alt) {
        row[col] = alt;
        hop[col] = first;
        if (col > r) {
          dist[col * n + r] = alt;
          next[col * n + r] = next[col * n + k];
        }
      }
    }
  }
};

#if defined(__SSE2__)
// Row r of a pivot past its last whole block: four columns where there are, then one at a time.
void relax_tail(const Pivot& p, std::uint64_t r) {
  std::uint64_t col = p.n / 8 * 8;
  if (col + 4 <= p.n) {
    float* row = p.row(r);
    std::uint16_t* hop = p.hops(r);
    const __m128 r0 = _mm_loadu_ps(row + col), a0 = _mm_add_ps(_mm_loadu_ps(p.via() + col), _mm_set1_ps(row[p.k]));
    const __m128 m0 = _mm_cmpgt_ps(r0, a0);  // false for NaN, as `>`
    const auto taken = static_cast<unsigned>(_mm_movemask_ps(m0));
    if (taken != 0) {
      // minps(alt, row) is alt < row ? alt : row, NaN in either keeping the row: the same pick.
      _mm_storeu_ps(row + col, _mm_min_ps(a0, r0));
      const __m128i fv = _mm_set1_epi16(static_cast<short>(hop[p.k]));
      const __m128i take = _mm_packs_epi32(_mm_castps_si128(m0), _mm_castps_si128(m0));  // low four
      auto* h = reinterpret_cast<__m128i*>(hop + col);
      _mm_storel_epi64(h, _mm_or_si128(_mm_and_si128(take, fv), _mm_andnot_si128(take, _mm_loadl_epi64(h))));
      p.mirror(r, col, taken);
    }
    col += 4;
  }
  p.plain(r, col);
}

// The hops of eight columns: the row's hop towards the pivot where `take` is set (eight
// sixteen-bit lanes), the old one elsewhere.
void take_hops(std::uint16_t* hop, __m128i take, __m128i first) {
  auto* h = reinterpret_cast<__m128i*>(hop);
  _mm_storeu_si128(h, _mm_or_si128(_mm_and_si128(take, first), _mm_andnot_si128(take, _mm_loadu_si128(h))));
}

// Row r of a pivot over the live blocks given (those from r's own on), then the tail: eight
// columns at a time in two halves of four, element by element as the plain loop. A block none of
// whose columns is shorter by the pivot is left as it is: minps would give back the row.
void relax_row_four(const Pivot& p, std::uint64_t r, std::span<const std::uint32_t> blocks) {
  float* row = p.row(r);
  std::uint16_t* hop = p.hops(r);
  const float* via = p.via();
  const __m128 dv = _mm_set1_ps(row[p.k]);
  const __m128i fv = _mm_set1_epi16(static_cast<short>(hop[p.k]));
  for (const std::uint64_t at : blocks) {
    const __m128 r0 = _mm_loadu_ps(row + at), r1 = _mm_loadu_ps(row + at + 4);
    const __m128 a0 = _mm_add_ps(_mm_loadu_ps(via + at), dv), a1 = _mm_add_ps(_mm_loadu_ps(via + at + 4), dv);
    const __m128 m0 = _mm_cmpgt_ps(r0, a0), m1 = _mm_cmpgt_ps(r1, a1);  // false for NaN, as `>`
    const auto taken = static_cast<unsigned>(_mm_movemask_ps(m0) | _mm_movemask_ps(m1) << 4);
    if (taken == 0) continue;
    // minps(alt, row) is alt < row ? alt : row, NaN in either keeping the row: the same pick.
    _mm_storeu_ps(row + at, _mm_min_ps(a0, r0));
    _mm_storeu_ps(row + at + 4, _mm_min_ps(a1, r1));
    take_hops(hop + at, _mm_packs_epi32(_mm_castps_si128(m0), _mm_castps_si128(m1)), fv);
    p.mirror(r, at, taken);
  }
  relax_tail(p, r);
}

// The same eight columns in one go on processors with AVX2: the same sum, the same ordered
// comparison and the same minimum in each lane. The columns past the last whole block go as the
// row's last eight: those of them taken already compare equal and stay, the others as anywhere.
#pragma GCC push_options
#pragma GCC target("avx2")
void relax_row_eight(const Pivot& p, std::uint64_t r, std::span<const std::uint32_t> blocks) {
  float* row = p.row(r);
  std::uint16_t* hop = p.hops(r);
  const float* via = p.via();
  const __m256 dv = _mm256_set1_ps(row[p.k]);
  const __m128i fv = _mm_set1_epi16(static_cast<short>(hop[p.k]));
  const auto eight = [&](std::uint64_t at) {
    const __m256 r8 = _mm256_loadu_ps(row + at);
    const __m256 a8 = _mm256_add_ps(_mm256_loadu_ps(via + at), dv);
    const __m256 m8 = _mm256_cmp_ps(r8, a8, _CMP_GT_OS);  // cmpgtps's predicate
    const auto taken = static_cast<unsigned>(_mm256_movemask_ps(m8));
    if (taken == 0) return;
    _mm256_storeu_ps(row + at, _mm256_min_ps(a8, r8));
    const __m256i m = _mm256_castps_si256(m8);
    take_hops(hop + at, _mm_packs_epi32(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1)), fv);
    p.mirror(r, at, taken);
  };
  for (const std::uint64_t at : blocks) eight(at);
  if (p.n % 8 == 0) return;
  if (p.n < 8) {
    relax_tail(p, r);
    return;
  }
  eight(p.n - 8);
}
#pragma GCC pop_options

// Whether the relaxation takes eight columns in one go: where the processor has AVX2, unless a
// test has turned it off.
const bool k_relax_eight = math::has_avx2();
bool g_relax_eight = k_relax_eight;
#endif

void relax_row(const Pivot& p, std::uint64_t r, std::span<const std::uint32_t> blocks) {
#if defined(__SSE2__)
  if (g_relax_eight)
    relax_row_eight(p, r, blocks);
  else
    relax_row_four(p, r, blocks);
#else
  p.plain(r, blocks.empty() ? p.n / 8 * 8 : blocks.front());
#endif
}

// Nothing in clear sight of p: the three nearest waypoints, walls or not, nearest first in the
// total order of distances, equal ones in node order (a stable sort's first three).
std::vector<Candidate> three_nearest(const NavGraph& g, glm::vec2 p) {
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const Candidate c{i, length_of(g.nodes[i] - p)};
    auto at = std::find_if(out.begin(), out.end(),
                           [&](const Candidate& o) { return total_less(c.distance, o.distance); });
    if (at == out.end() && out.size() == 3) continue;
    out.insert(at, c);
    if (out.size() > 3) out.pop_back();
  }
  return out;
}

// Node i is near `anchor` and a clear segment joins it to `start`.
bool reachable(std::span<const glm::vec2> nodes, std::size_t i, glm::vec2 anchor, glm::vec2 start, const City& c,
               float margin) {
  const glm::vec2 d = nodes[i] - anchor;
  return d.x * d.x + d.y * d.y < kNearWaypoint2 && clear_between(c, start, nodes[i], margin);
}

#if defined(__SSE2__)
// reachable_waypoints' scan eight at a time where the processor has AVX2: the same squares,
// sums and roots lane for lane, the near ones kept in node order. Gives how many were scanned.
#pragma GCC push_options
#pragma GCC target("avx2")
std::size_t near_eight(const float* xy, std::size_t n, glm::vec2 p, std::vector<Candidate>& out) {
  const __m256 at = _mm256_setr_ps(p.x, p.y, p.x, p.y, p.x, p.y, p.x, p.y), reach = _mm256_set1_ps(kNearWaypoint2);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 a = _mm256_sub_ps(_mm256_loadu_ps(xy + 2 * i), at), b = _mm256_sub_ps(_mm256_loadu_ps(xy + 2 * i + 8), at);
    const __m256 sa = _mm256_mul_ps(a, a), sb = _mm256_mul_ps(b, b);
    // Within each half the squares of x and of z: waypoints 0 1 4 5 | 2 3 6 7, put back in order.
    const __m256 d2 = _mm256_castpd_ps(_mm256_permute4x64_pd(
        _mm256_castps_pd(_mm256_add_ps(_mm256_shuffle_ps(sa, sb, _MM_SHUFFLE(2, 0, 2, 0)),
                                       _mm256_shuffle_ps(sa, sb, _MM_SHUFFLE(3, 1, 3, 1)))),
        _MM_SHUFFLE(3, 1, 2, 0)));
    auto in = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d2, reach, _CMP_LT_OS)));
    if (in == 0) continue;
    alignas(32) float root[8];
    _mm256_store_ps(root, _mm256_sqrt_ps(d2));
    for (; in != 0; in &= in - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(in));
      out.push_back({i + k, root[k]});
    }
  }
  return i;
}
#pragma GCC pop_options
#endif

// A route end's fallback when no waypoint in reach proves clear: the first reachable one, of
// those not known to be blocked, or else the three nearest, walls or not. Those first_reachable
// passes over on the way are tested and found blocked: they are kept so, and the choice after
// does not test them again. True when a waypoint in reach is clear.
bool settle(ReachableWaypoints& end, const NavGraph& g, glm::vec2 p, const City& c, float margin) {
  const std::vector<Candidate>& near = end.candidates();
  for (std::size_t k = 0; k < near.size(); ++k)
    if (end.known_clear(k)) return true;
  std::vector<std::size_t> open;
  std::vector<glm::vec2> points;
  for (std::size_t k = 0; k < near.size(); ++k) {
    if (end.blocked(k)) continue;
    open.push_back(k);
    points.push_back(g.nodes[near[k].node]);
  }
  const std::optional<Reachable> first = first_reachable(points, p, p, p, c, margin);
  for (std::size_t k = 0; k < (first ? first->node : open.size()); ++k) end.know(open[k], false);
  if (first) {
    end.know(open[first->node], true);
    return true;
  }
  end.assume(three_nearest(g, p));
  return false;
}

struct Pair {
  std::uint64_t entry, exit;
};

// An entry's best exit among those not known to be blocked, and its total: starting from +inf,
// `<` passes over the infinite and NaN totals as the plain choice does, and keeps the first of
// equal ones.
struct Row {
  float total = kInf;
  std::size_t exit = 0;
  bool any() const { return total < kInf; }
};

// An entry's lower bound on its total and its place. A bound is never below zero, so that its
// bits sort as it does, NaN last.
class Bound {
 public:
  Bound(float bound, std::size_t entry)
      : key_(std::uint64_t{std::bit_cast<std::uint32_t>(bound)} << 32 | static_cast<std::uint32_t>(entry)) {}
  float bound() const { return std::bit_cast<float>(static_cast<std::uint32_t>(key_ >> 32)); }
  std::size_t entry() const { return static_cast<std::uint32_t>(key_); }
  bool operator<(const Bound& o) const { return key_ < o.key_; }

 private:
  std::uint64_t key_;
};

// The lists of one route query, kept a thread for the next: both ends' waypoints and their
// states, and the exits' columns and the entries' rows of the pair choice.
struct RouteLists {
  ReachableWaypoints entries, exits;
  std::vector<std::uint32_t> exit_node;
  std::vector<float> exit_distance;
  std::vector<Row> rows;
  std::vector<Bound> by_bound;
};
thread_local RouteLists t_lists;

// The shortest way's pair over the entries and exits not known to be blocked whose ends both
// prove clear, tested best pair first: that pair is the best of the clear pairs, and the first
// met of its length, so most waypoints are never tested. Nothing when no pair has a way.
std::optional<Pair> best_clear_pair(const NavGraph& g, ReachableWaypoints& entries, ReachableWaypoints& exits,
                                    glm::vec2 goal) {
  const std::size_t n = g.size();
  const std::vector<Candidate>& en = entries.candidates();
  const std::vector<Candidate>& ex = exits.candidates();
  // A blocked exit's distance reads NaN, so that its totals are passed over.
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const std::size_t width = (ex.size() + 3) / 4 * 4;
  std::vector<std::uint32_t>& exit_node = t_lists.exit_node;
  std::vector<float>& exit_distance = t_lists.exit_distance;
  exit_node.assign(width, 0);
  exit_distance.assign(width, kNaN);
  for (std::size_t j = 0; j < ex.size(); ++j) {
    exit_node[j] = static_cast<std::uint32_t>(ex[j].node);
    exit_distance[j] = exits.blocked(j) ? kNaN : ex[j].distance;
  }
  auto best_exit = [&](std::size_t i) {
    const float* dist = g.dist.data() + en[i].node * n;
    const float d = en[i].distance;
    Row r;
    std::size_t j = 0;
#if defined(__SSE2__)
    // Four exits a lane each, every lane keeping its first least total; the least of the lanes,
    // the lower exit among equal ones, is then the first least of the row.
    const __m128 dv = _mm_set1_ps(d), low = _mm_set1_ps(-kInf);
    __m128 best = _mm_set1_ps(kInf);
    __m128i at = _mm_setzero_si128();
    __m128i index = _mm_setr_epi32(0, 1, 2, 3);
    for (; j < width; j += 4) {
      const __m128 via = _mm_setr_ps(dist[exit_node[j]], dist[exit_node[j + 1]], dist[exit_node[j + 2]],
                                     dist[exit_node[j + 3]]);
      const __m128 total = _mm_add_ps(_mm_add_ps(via, dv), _mm_loadu_ps(exit_distance.data() + j));
      const __m128 take = _mm_and_ps(_mm_cmplt_ps(total, best), _mm_cmplt_ps(low, total));
      best = _mm_or_ps(_mm_and_ps(take, total), _mm_andnot_ps(take, best));
      const __m128i t = _mm_castps_si128(take);
      at = _mm_or_si128(_mm_and_si128(t, index), _mm_andnot_si128(t, at));
      index = _mm_add_epi32(index, _mm_set1_epi32(4));
    }
    alignas(16) float lane_total[4];
    alignas(16) std::int32_t lane_exit[4];
    _mm_store_ps(lane_total, best);
    _mm_store_si128(reinterpret_cast<__m128i*>(lane_exit), at);
    for (int k = 0; k < 4; ++k) {
      const auto e = static_cast<std::size_t>(lane_exit[k]);
      if (lane_total[k] < r.total || (lane_total[k] == r.total && r.any() && e < r.exit)) r = {lane_total[k], e};
    }
#endif
    for (; j < ex.size(); ++j) {
      const float total = (dist[exit_node[j]] + d) + exit_distance[j];
      if (total < r.total && -kInf < total) r = {total, j};
    }
    return r;
  };
  // Rows are filled lazily, least bound first. No way from an entry through any exit is shorter
  // than the straight line from the entry's waypoint to the goal (the graph's lengths are sums of
  // straight legs), nor its total than that plus the entry's distance; a hundredth off covers the
  // rounding of every sum and root. A row whose bound exceeds the least total found cannot hold
  // the least nor tie it, so it is left until the least total grows past its bound.
  std::vector<Row>& rows = t_lists.rows;
  rows.assign(en.size(), Row{});
  std::vector<Bound>& by_bound = t_lists.by_bound;
  by_bound.clear();
  for (std::size_t i = 0; i < en.size(); ++i)
    if (!entries.blocked(i)) by_bound.push_back(Bound((en[i].distance + length_of(g.nodes[en[i].node] - goal)) * 0.99f, i));
  std::sort(by_bound.begin(), by_bound.end());
  std::size_t filled = 0;  // rows filled: those of by_bound[0 .. filled)
  int blocked_exits = 0;
  for (;;) {
    // The first least total of the filled rows, then of every row whose bound it reaches.
    std::optional<std::size_t> pick;
    auto weigh = [&](std::size_t i) {
      if (rows[i].any() && !entries.blocked(i) &&
          (!pick || rows[i].total < rows[*pick].total || (rows[i].total == rows[*pick].total && i < *pick)))
        pick = i;
    };
    for (std::size_t k = 0; k < filled; ++k) weigh(by_bound[k].entry());
    for (; filled < by_bound.size(); ++filled) {
      const std::size_t i = by_bound[filled].entry();
      if (pick && !(by_bound[filled].bound() <= rows[*pick].total)) break;
      if (entries.blocked(i)) continue;
      rows[i] = best_exit(i);
      weigh(i);
    }
    if (!pick) return std::nullopt;
    if (!entries.clear(*pick)) continue;
    const std::size_t j = rows[*pick].exit;
    if (exits.clear(j)) return Pair{en[*pick].node, ex[j].node};
    // The entries that chose the blocked exit choose again. An end boxed in blocks exit after
    // exit, each time most entries choosing again: after a few, every exit is tested at once and
    // the entries choose once among those left.
    exit_distance[j] = kNaN;
    if (++blocked_exits == 8) {
      for (std::size_t k = 0; k < ex.size(); ++k)
        if (!exits.clear(k)) exit_distance[k] = kNaN;
      for (std::size_t k = 0; k < filled; ++k)
        if (const std::size_t i = by_bound[k].entry(); !entries.blocked(i)) rows[i] = best_exit(i);
      continue;
    }
    for (std::size_t k = 0; k < filled; ++k)
      if (const std::size_t i = by_bound[k].entry(); rows[i].any() && rows[i].exit == j && !entries.blocked(i))
        rows[i] = best_exit(i);
  }
}

// The entry and exit waypoints of the shortest way, equal lengths keeping the pair met first,
// over the waypoints in clear sight of each end, or an end's three nearest when it has none.
std::optional<Pair> best_pair(const City& c, const NavGraph& g, ReachableWaypoints& entries, glm::vec2 from,
                              float m_from, ReachableWaypoints& exits, glm::vec2 goal, float m_goal) {
  if (const std::optional<Pair> p = best_clear_pair(g, entries, exits, goal)) return p;
  // No clear pair has a way between: unless an end has no waypoint in clear sight and takes
  // its three nearest instead, there is none.
  const bool entries_seen = settle(entries, g, from, c, m_from), exits_seen = settle(exits, g, goal, c, m_goal);
  if (entries_seen && exits_seen) return std::nullopt;
  return best_clear_pair(g, entries, exits, goal);
}

// Whether two graphs' tables hold the same bits.
bool same_tables(const NavGraph& a, const NavGraph& b) {
  if (a.dist.size() != b.dist.size() || a.next.size() != b.next.size()) return false;
  return a.dist.empty() || (std::memcmp(a.dist.data(), b.dist.data(), a.dist.size() * sizeof(float)) == 0 &&
                            std::memcmp(a.next.data(), b.next.data(), a.next.size() * sizeof(std::uint16_t)) == 0);
}

// Whether two boxes hold the same bits: the same answers to every test.
bool same_box(const CityBox& a, const CityBox& b) {
  static_assert(sizeof(CityBox) == 28);  // no padding: the bits are the fields
  return std::memcmp(&a, &b, sizeof(CityBox)) == 0;
}

bool same_boxes(const std::vector<CityBox>& a, const std::vector<CityBox>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CityBox)) == 0);
}

// More changed boxes than this and the rows are tested plainly.
constexpr std::size_t kMostChanged = 48;

// Sets up the reuse of the earlier edges as the first row is entered. Whether an edge is open
// depends on the boxes only through each one's own bits: a box is asked when it is standing,
// listed in a cell the walk passes over (the grid lists it in the cells its footprint covers)
// and crossed. So the earlier boxes less `removed` plus `added` being the boxes now, an edge
// open then is open now unless an added box is in its way, and one blocked then stays blocked
// unless a removed box might have been what blocked it. The earlier list is matched against
// the present in order, the boxes of neither kept apart: any matching gives such lists, and
// boxes are only erased and appended, which keeps the rest in order.
void begin_reuse(NavBuild& b, const City& c) {
  NavEdgeReuse& r = b.reuse;
  r.boxes = c.boxes;
  r.held = true;
  r.usable = false;
  if (!r.prior || !r.prior->edges ||
      std::bit_cast<std::uint32_t>(r.prior->clearance) != std::bit_cast<std::uint32_t>(b.clearance))
    return;
  const std::vector<CityBox>& was = r.prior->boxes;
  const std::vector<CityBox>& now = c.boxes;
  r.added.clear();
  r.removed.clear();
  std::size_t i = 0, j = 0;
  for (; i < was.size() && j < now.size(); ++i) {
    if (same_box(was[i], now[j])) {
      ++j;
    } else {
      if (r.removed.size() == kMostChanged) return;
      r.removed.push_back(was[i]);
    }
  }
  if (r.removed.size() + (was.size() - i) + (now.size() - j) > kMostChanged) return;
  r.removed.insert(r.removed.end(), was.begin() + static_cast<std::ptrdiff_t>(i), was.end());
  r.added.assign(now.begin() + static_cast<std::ptrdiff_t>(j), now.end());
  // Boxes that stand in nobody's way change nothing.
  std::erase_if(r.removed, [](const CityBox& x) { return !x.standing(); });
  std::erase_if(r.added, [](const CityBox& x) { return !x.standing(); });
  // Each waypoint's earliest place among the earlier ones with the same bits.
  const std::vector<glm::vec2>& old_nodes = r.prior->edges->nodes;
  std::vector<std::pair<std::uint64_t, std::uint16_t>> places(old_nodes.size());
  const auto key = [](glm::vec2 p) {
    return std::uint64_t{std::bit_cast<std::uint32_t>(p.x)} << 32 | std::bit_cast<std::uint32_t>(p.y);
  };
  for (std::size_t k = 0; k < old_nodes.size(); ++k) places[k] = {key(old_nodes[k]), static_cast<std::uint16_t>(k)};
  std::sort(places.begin(), places.end());
  r.prior_node.assign(b.graph.size(), kNoNode);
  for (std::size_t k = 0; k < b.graph.size(); ++k) {
    const std::uint64_t want = key(b.graph.nodes[k]);
    const auto at = std::lower_bound(places.begin(), places.end(), std::pair{want, std::uint16_t{0}});
    if (at != places.end() && at->first == want) r.prior_node[k] = at->second;
  }
  r.usable = true;
}

// open_between(c, pi, pk, clearance) for waypoints i < k, from the earlier edge of the same
// way round where there was one.
bool edge_open(const NavBuild& b, const City& c, std::uint64_t i, std::uint64_t k, glm::vec2 pi, glm::vec2 pk) {
  const NavEdgeReuse& r = b.reuse;
  if (r.usable) {
    const std::uint16_t oi = r.prior_node[i], ok = r.prior_node[k];
    if (oi != kNoNode && ok != kNoNode && oi < ok) {
      const NavGraph& e = *r.prior->edges;
      const bool was_open = e.dist[oi * e.size() + ok] < kInf;
      const Crossing crossing(pi, pk, b.clearance);
      const std::vector<CityBox>& changed = was_open ? r.added : r.removed;
      if (std::none_of(changed.begin(), changed.end(), [&](const CityBox& x) { return crossing(x, false).first; }))
        return was_open;
    }
  }
  return open_between(c, pi, pk, b.clearance);
}

float margin_at(const City& c, glm::vec2 p, float clearance) {
  const float free = free_radius(c, p, clearance) - 0.05f;
  const float m = free < clearance ? free : clearance;  // NaN keeps the clearance
  return std::max(0.3f, m);
}

}  // namespace

bool relax_eight_lanes(bool on) {
#if defined(__SSE2__)
  g_relax_eight = on && k_relax_eight;
  return g_relax_eight;
#else
  return false;
#endif
}

bool segment_open(const City& c, glm::vec2 a, glm::vec2 b, float clearance) { return open_between(c, a, b, clearance); }

bool segment_clear(const City& c, glm::vec2 a, glm::vec2 b, float margin) { return clear_between(c, a, b, margin); }

bool ReachableWaypoints::clear(std::size_t k) {
  if (state_[k] == kUnknown) know(k, clear_between(*city_, start_, nodes_[near_[k].node], clearance_));
  return state_[k] == kClear;
}

void ReachableWaypoints::assume(std::vector<Reachable> list) {
  near_ = std::move(list);
  state_.assign(near_.size(), kClear);
}

std::vector<Reachable> ReachableWaypoints::list() {
  std::vector<Reachable> out;
  for (std::size_t k = 0; k < near_.size(); ++k)
    if (clear(k)) out.push_back(near_[k]);
  return out;
}

void reachable_waypoints(std::span<const glm::vec2> nodes, glm::vec2 walker, glm::vec2 start, glm::vec2 goal,
                         const City& c, float clearance, ReachableWaypoints& out) {
  out.city_ = &c;
  out.nodes_ = nodes;
  out.start_ = start;
  out.clearance_ = clearance;
  std::vector<Candidate>& near = out.near_;
  near.clear();
  near.reserve(nodes.size());
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four waypoints at a time: the same squares, sums and roots.
  static_assert(sizeof(glm::vec2) == 8);
  const __m128 at = _mm_setr_ps(walker.x, walker.y, walker.x, walker.y), reach = _mm_set1_ps(kNearWaypoint2);
  const float* xy = reinterpret_cast<const float*>(nodes.data());
  if (g_relax_eight) i = near_eight(xy, nodes.size(), walker, near);
  for (; i + 4 <= nodes.size(); i += 4) {
    const __m128 a = _mm_sub_ps(_mm_loadu_ps(xy + 2 * i), at), b = _mm_sub_ps(_mm_loadu_ps(xy + 2 * i + 4), at);
    const __m128 sa = _mm_mul_ps(a, a), sb = _mm_mul_ps(b, b);
    const __m128 d2 = _mm_add_ps(_mm_shuffle_ps(sa, sb, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm_shuffle_ps(sa, sb, _MM_SHUFFLE(3, 1, 3, 1)));
    const int in = _mm_movemask_ps(_mm_cmplt_ps(d2, reach));
    if (in == 0) continue;
    alignas(16) float root[4];
    _mm_store_ps(root, _mm_sqrt_ps(d2));
    for (int k = 0; k < 4; ++k)
      if (in & (1 << k)) near.push_back({i + static_cast<std::size_t>(k), root[k]});
  }
#endif
  for (; i < nodes.size(); ++i) {
    const glm::vec2 d = nodes[i] - walker;
    const float d2 = d.x * d.x + d.y * d.y;
    if (d2 < kNearWaypoint2) near.push_back({i, std::sqrt(d2)});
  }
  // The scan measured from the walker; a route measures from the end itself.
  if (goal.x != walker.x || goal.y != walker.y)
    for (Candidate& k : near) k.distance = length_of(nodes[k.node] - goal);
  out.state_.assign(near.size(), ReachableWaypoints::kUnknown);
}

std::vector<Reachable> reachable_waypoints(std::span<const glm::vec2> nodes, glm::vec2 walker, glm::vec2 start,
                                           glm::vec2 goal, const City& c, float clearance) {
  ReachableWaypoints lazy;
  reachable_waypoints(nodes, walker, start, goal, c, clearance, lazy);
  return lazy.list();
}

std::optional<Reachable> first_reachable(std::span<const glm::vec2> nodes, glm::vec2 anchor, glm::vec2 start,
                                         glm::vec2 measure, const City& c, float margin) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (reachable(nodes, i, anchor, start, c, margin)) return Reachable{i, length_of(nodes[i] - measure)};
  return std::nullopt;
}

void keep_clear_nodes(std::vector<glm::vec2>& points, float bound, const City& c, float clearance) {
  std::erase_if(points, [&](glm::vec2 n) {
    return !(std::fabs(n.x) < bound && std::fabs(n.y) < bound) || building_within(c, n.x, n.y, clearance, kNoFeet);
  });
}

float free_radius(const City& c, glm::vec2 p, float r) {
  float best = r;
  each_box_in_rect(c, p.x - r, p.y - r, p.x + r, p.y + r, [&](std::uint16_t i) {
    const CityBox& box = c.boxes[i];
    if (!box.standing()) return;
    const float d = point_distance(box, p);
    if (d < best) best = d;
  });
  return best;
}

NavBuild build_nav_graph(const City& c, float clearance) {
  std::vector<glm::vec2> nodes;
  for (float x : c.streets_x)
    for (float z : c.streets_z) nodes.push_back({x, z});
  // Alleys are too narrow for the coarse walkers.
  std::vector<const Plot*> taken;
  for (const Plot& p : c.plots)
    if (p.kind != 1 || clearance < kCoarseClearance) taken.push_back(&p);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Plot& p = *taken[i];
    const float cx = (p.x0 + p.x1) / 2.0f, cz = (p.z0 + p.z1) / 2.0f;
    nodes.push_back({cx, cz});
    for (std::size_t j = i + 1; j < taken.size(); ++j) {
      const Plot& q = *taken[j];
      const glm::vec2 lo{std::max(p.x0, q.x0) - 0.05f, std::max(p.z0, q.z0) - 0.05f};
      const glm::vec2 hi{std::min(p.x1, q.x1) + 0.05f, std::min(p.z1, q.z1) + 0.05f};
      if (hi.x >= lo.x && hi.y >= lo.y) nodes.push_back((lo + hi) / 2.0f);
    }
    const std::optional<CityBlock> block = block_at(c, cx, cz);
    if (!block) continue;
    const CityBlock& b = *block;
    // Where the plot opens onto the street, a node on the street outside it.
    if (std::fabs(p.x0 - b.x0) < 0.05f) nodes.push_back({b.x0 - 10.0f, cz});
    if (std::fabs(p.x1 - b.x1) < 0.05f) nodes.push_back({b.x1 + 10.0f, cz});
    if (std::fabs(p.z0 - b.z0) < 0.05f) nodes.push_back({cx, b.z0 - 10.0f});
    if (std::fabs(p.z1 - b.z1) < 0.05f) nodes.push_back({cx, b.z1 + 10.0f});
  }
  nodes.insert(nodes.end(), c.pads.begin(), c.pads.end());
  keep_clear_nodes(nodes, 235.0f, c, clearance);
  if (nodes.size() >= kNoNode) panic(fmt::format("city: {} waypoints: more than the tables hold", nodes.size()));
  NavBuild b;
  const std::size_t n = nodes.size();
  b.graph.nodes = std::move(nodes);
  b.graph.dist.assign(n * n, kInf);
  b.graph.next.assign(n * n, kNoNode);
  b.clearance = clearance;
  return b;
}

bool nav_solve_step(NavBuild& b, const City& c, std::uint64_t budget) {
  NavGraph& g = b.graph;
  const std::uint64_t n = g.nodes.size();
  if (b.edge_row < n) {
    std::uint64_t allowance = sat_mul(budget, 400);
    if (allowance == 0) return false;
    NavEdgeReuse& reuse = b.reuse;
    if (!reuse.held) {
      begin_reuse(b, c);
    } else if (reuse.steady && !same_boxes(reuse.boxes, c.boxes)) {
      // Rows found among other boxes: the rest are tested plainly, and the edges are no record.
      reuse.steady = false;
      reuse.usable = false;
    }
    for (;;) {
      const std::uint64_t i = b.edge_row;
      g.dist[i * n + i] = 0.0f;
      g.next[i * n + i] = static_cast<std::uint16_t>(i);
      if (i + 1 >= n) {
        b.edge_row = i + 1;
        return false;
      }
      const glm::vec2 pi = g.nodes[i];
      for (std::uint64_t k = i + 1; k < n; ++k) {
        const glm::vec2 pk = g.nodes[k];
        const float h = std::sqrt((pi.x - pk.x) * (pi.x - pk.x) + (pi.y - pk.y) * (pi.y - pk.y));
        if (!(h < 81.0f) || !edge_open(b, c, i, k, pi, pk)) continue;
        g.dist[i * n + k] = h;
        g.dist[k * n + i] = h;
        g.next[i * n + k] = static_cast<std::uint16_t>(k);
        g.next[k * n + i] = static_cast<std::uint16_t>(i);
      }
      b.edge_row = i + 1;
      // A row once begun is finished; the budget is charged after it.
      if (allowance <= n - i) return false;
      allowance -= n - i;
    }
  }
  const std::uint64_t from = b.pivot;
  const std::uint64_t to = std::min(n, sat_add(from, budget));
  const bool done = sat_add(from, budget) >= n;
  if (b.answer) {
    // The same tables go through the same pivots to the same end.
    b.pivot = to;
    if (done) {
      g.dist = b.answer->dist;
      g.next = b.answer->next;
    }
    return done;
  }
  std::vector<std::uint32_t> blocks;
  for (std::uint64_t k = from; k < to; ++k) {
    const Pivot p{g.dist.data(), g.next.data(), n, k};
    // The pivot's own row keeps its values through the pivot (its d is 0), so its blocks hold;
    // and nothing in it is strictly longer than itself, so it is passed over.
    const float* via = p.via();
    live_blocks(via, n, blocks);
    // Row r's d, dist[r][k], is via[r] by the symmetry: the rows to relax lie in the live blocks
    // and the tail.
    const auto relax = [&](std::uint64_t r, std::size_t own) {
      const float d = via[r];
      if (std::isinf(d) || std::isnan(d) || r == k) return;
      relax_row(p, r, std::span<const std::uint32_t>(blocks).subspan(own));
    };
    for (std::size_t own = 0; own < blocks.size(); ++own)
      for (std::uint64_t r = blocks[own]; r < blocks[own] + 8; ++r) relax(r, own);
    for (std::uint64_t r = n / 8 * 8; r < n; ++r) relax(r, blocks.size());
  }
  b.pivot = to;
  return done;
}

std::shared_ptr<const NavGraph> solve_nav(const City& c, float clearance) {
  NavBuild b = build_nav_graph(c, clearance);
  while (!nav_solve_step(b, c, kMax)) {
  }
  return std::make_shared<const NavGraph>(std::move(b.graph));
}

void nav_tick(City& c) {
  auto advance = [&c](std::optional<NavBuild>& slot, std::shared_ptr<const NavGraph>& published, NavSolved& last,
                      std::shared_ptr<const NavEdgeMemo>& memo) {
    if (!slot) return;
    NavBuild b = std::move(*slot);
    slot.reset();
    if (!b.edges && b.edge_row >= b.graph.size() && b.pivot == 0) {
      // The direct edges are in: a yard change that left every one of them as it was solves to
      // the graph published last.
      b.edges = std::make_shared<const NavGraph>(b.graph);
      if (last.edges && same_tables(*last.edges, *b.edges)) b.answer = last.graph;
      // Found among one list of boxes throughout: the next solve starts from them.
      NavEdgeReuse& r = b.reuse;
      if (r.held && r.steady && same_boxes(r.boxes, c.boxes))
        memo = std::make_shared<const NavEdgeMemo>(NavEdgeMemo{b.edges, std::move(r.boxes), b.clearance});
      r = NavEdgeReuse{};
    }
    if (nav_solve_step(b, c, 24)) {
      published = std::make_shared<const NavGraph>(std::move(b.graph));
      last = {std::move(b.edges), published};
    } else {
      slot = std::move(b);
    }
  };
  advance(c.nav_pending, c.nav, c.nav_solved, c.nav_edges);
  advance(c.fine_pending, c.fine_nav, c.fine_solved, c.fine_edges);
}

void restart_nav(City& c) {
  c.nav_pending = build_nav_graph(c, kCoarseClearance);
  c.nav_pending->reuse.prior = c.nav_edges;
  if (c.fine_nav || c.fine_pending) {
    c.fine_pending = build_nav_graph(c, kFineClearance);
    c.fine_pending->reuse.prior = c.fine_edges;
  }
}

void ensure_fine_nav(City& c) {
  if (!c.fine_nav && !c.fine_pending) {
    c.fine_pending = build_nav_graph(c, kFineClearance);
    c.fine_pending->reuse.prior = c.fine_edges;
  }
}

void remove_building_boxes(City& c, std::int32_t building) { replace_building_boxes(c, building, {}); }

void replace_building_boxes(City& c, std::int32_t building, std::span<const frame::Box> keep) {
  std::erase_if(c.boxes, [building](const CityBox& b) { return b.building == building; });
  for (const frame::Box& b : keep) c.boxes.push_back({b.min, b.max, building});
  rebuild_grid(c);
  ++c.revision;
  if (std::find(c.demolished.begin(), c.demolished.end(), building) == c.demolished.end())
    c.demolished.push_back(building);
  restart_nav(c);
}

glm::vec2 route_target(const City& c, const NavGraph& g, glm::vec2 from, glm::vec2 goal, float clearance) {
  if (segment_open(c, from, goal, clearance)) return goal;
  const float m_from = margin_at(c, from, clearance), m_goal = margin_at(c, goal, clearance);
  ReachableWaypoints& entries = t_lists.entries;
  ReachableWaypoints& exits = t_lists.exits;
  reachable_waypoints(g.nodes, from, from, from, c, m_from, entries);
  reachable_waypoints(g.nodes, goal, goal, goal, c, m_goal, exits);
  const std::optional<Pair> pair = best_pair(c, g, entries, from, m_from, exits, goal, m_goal);
  if (!pair) return goal;
  const std::size_t n = g.size();
  const std::size_t s = pair->entry, e = pair->exit;
  const glm::vec2 sp = g.nodes[s];
  const std::uint16_t hop = g.next[s * n + e];
  if (s != e && hop >= n) panic(fmt::format("city: no first step from waypoint {} to {}", s, e));
  const glm::vec2 t = s != e ? g.nodes[hop] : goal;
  const glm::vec2 leg = t - sp;
  const float leg_len = length_of(leg);
  if (leg_len > 0.001f) {
    const glm::vec2 fs = from - sp;
    const float u = std::clamp((fs.x * leg.x + fs.y * leg.y) / (leg_len * leg_len), 0.0f, 1.0f);
    if (length_of(from - (sp + leg * u)) < 3.0f) {
      // Already on the leg: head for its end, or a little way along it.
      if (length_of(t - from) < 85.0f && segment_clear(c, from, t, m_from)) return t;
      const glm::vec2 ahead = sp + leg / leg_len * std::min(u * leg_len + 8.0f, leg_len);
      if (segment_clear(c, from, ahead, std::min(0.6f * clearance, m_from))) return ahead;
    }
  }
  return sp;
}

glm::vec2 route_target_fine(const City& c, glm::vec2 from, glm::vec2 goal) {
  const NavGraph& g = c.fine_nav ? *c.fine_nav : *c.nav;
  return route_target(c, g, from, goal, kFineClearance);
}

glm::vec2 route_target_coarse(const City& c, glm::vec2 from, glm::vec2 goal, float clearance) {
  return route_target(c, *c.nav, from, goal, clearance);
}

}  // namespace kor::city
