// The per-tick motion of the effects: particles carried by drag, gravity, lift,
// the wind, the air stirred by mechs and blasts, and the ground.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "sim/weather/air.h"
#include "sim/weather/flow.h"
#include "sim/fx/fx.h"
#include "sim/common/lanes.h"
#include "sim/common/math.h"
#include "sim/common/math4.h"
#include "sim/terrain/terrain.h"

namespace kor::fx {
namespace {

constexpr float kLn200 = 5.2983174f;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
// Of an argument already in 0..1.
float smooth(float t) { return (3.0f - 2.0f * t) * (t * t); }
float smooth_clamped(float t) { return smooth(clamp01(t)); }

float len(glm::vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot3(glm::vec3 a, glm::vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len2(glm::vec3 v) { return dot3(v, v); }

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// (a.z, 0, -a.x) over a's horizontal length; zero when that is not finite.
glm::vec3 across(glm::vec3 a) {
  const glm::vec3 s = glm::vec3{a.z, 0.0f, -a.x} / std::sqrt(a.x * a.x + a.z * a.z);
  return finite(s) ? s : glm::vec3{0.0f};
}

// Moving capsules push the air out of their way, and a body's column drags a wake. Most points
// are out of reach: that test is inlined where the segments are walked, the rest is not.
[[gnu::noinline]] void segment_flow_near(const flow::FlowSegment& seg, float t, glm::vec3 d, float d2, float r_in,
                                         FlowSample& out) {
  const bool body = seg.body != 0;
  const float r_out = 1.25f * r_in;
  const glm::vec3 v = seg.start_velocity + t * (seg.end_velocity - seg.start_velocity);
  const float sp = len(v);
  const float behind = sp > 0.001f ? -dot3(v, d) / sp : 0.0f;
  const float q2 = std::max(d2 - behind * behind, 0.0f);
  const bool wake = body && q2 < 2.0f * r_in * r_in && behind > 0.0f && behind < 2.5f * r_in;
  if (!(d2 <= r_out * r_out) && !wake) return;

  const float r = len(d);
  const glm::vec3 n = r > 0.001f ? d / r : glm::vec3{1.0f, 0.0f, 0.0f};
  const float s = clamp01((r - r_in) / (r_out - r_in));
  float fall = 1.0f - (3.0f - 2.0f * s) * (s * s);
  glm::vec3 u = n * std::max(dot3(v, n), 0.0f) * fall;
  if (r < r_in) u += n * (1.0f - r / r_in) * sp * 1.2f;
  if (!body && sp > 0.001f) {
    const glm::vec3 w = v / sp;
    const float k = dot3(w, u);
    if (k > 0.0f) {
      const glm::vec3 side_raw = n - w * dot3(n, w);
      const float side_len = len(side_raw);
      const glm::vec3 side = side_len > 0.001f ? side_raw / side_len : across(w);
      u += (side - w) * k;
    }
  }
  if (body && sp > 0.001f && fall > 0.0f) {
    const glm::vec3 w = v / sp;
    const float a = dot3(d, w);
    const glm::vec3 side_raw{d.x - a * w.x, 0.0f, d.z - a * w.z};
    const float side_len = len(side_raw);
    const glm::vec3 side = side_len > 0.001f ? side_raw / side_len : across(v);
    if (a > -0.3f * r_in)
      u += side * smooth_clamped((a + 0.3f * r_in) / (0.7f * r_in)) * sp * 1.3f * fall;
  }
  if (wake) {
    const float spread = 0.75f * r_in + 0.25f * behind;
    const float wk = (1.0f - smooth_clamped((behind / (2.5f * r_in) - 0.6f) / 0.4f)) *
                     smooth_clamped((behind - 0.3f * r_in) / (0.6f * r_in)) * math::exp1(-behind / (1.25f * r_in)) *
                     math::exp1(-q2 / (spread * spread));
    u += 0.35f * wk * v;
    fall = std::max(fall, 0.6f * wk);
  }
  out.target += u;
  out.rate = std::max(out.rate, 7.0f * fall);
}

[[gnu::always_inline]] inline void segment_flow(const flow::FlowSegment& seg, glm::vec3 p, float size,
                                                FlowSample& out) {
  const glm::vec3 e = seg.end - seg.start;
  const float e2 = len2(e);
  const float t = e2 > 0.000001f ? clamp01(dot3(p - seg.start, e) / e2) : 0.0f;
  const glm::vec3 q = seg.start + t * e;
  const glm::vec3 d = p - q;
  const bool body = seg.body != 0;
  const float r_in = body ? seg.radius + std::min(0.25f * size, 1.0f) : seg.radius + std::min(0.1f * size, 0.3f);
  const float r_out = 1.25f * r_in;
  const float d2 = len2(d);
  // Beyond these a part adds nothing, and a body neither (its wake lies within sqrt(8.25) r_in).
  if (!body && !(d2 <= r_out * r_out)) return;
  if (body && d2 > 9.0f * (r_in * r_in)) return;
  segment_flow_near(seg, t, d, d2, r_in, out);
}

// A foot that has just stopped pushes the air out and a little up.
[[gnu::noinline]] void stamp_flow_near(const flow::FlowStamp& st, glm::vec3 p, float dist, FlowSample& out) {
  const float hx = p.x - st.position.x, hz = p.z - st.position.z;
  const float h = std::sqrt(hx * hx + hz * hz);
  const glm::vec2 dir = h > 0.001f ? glm::vec2{hx / h, hz / h} : glm::vec2{1.0f, 0.0f};
  const float f = math::exp(-st.age / 0.15f) * (1.0f - dist / st.radius);
  out.target += glm::vec3{2.2f * f * dir.x, 0.33f * f, 2.2f * f * dir.y};
  out.rate = std::max(out.rate, 7.0f * f);
}

[[gnu::always_inline]] inline void stamp_flow(const flow::FlowStamp& st, glm::vec3 p, FlowSample& out) {
  const float dist = len(p - st.position);
  if (dist < st.radius) stamp_flow_near(st, p, dist, out);
}

// The swirl of a Lamb-Oseen vortex, faded out towards 3.2 m and off its height band.
[[gnu::noinline]] void vortex_flow_near(const flow::FlowVortex& v, glm::vec3 p, float size, float dx, float dz,
                                        FlowSample& out) {
  const float e = std::max({v.y_low - p.y, p.y - v.y_high, 0.0f});
  const float blur = std::min(0.5f * size, 3.0f);
  const float d2 = dx * dx + dz * dz + 0.25f * (blur * blur);
  const float f = (1.0f - smooth_clamped((std::sqrt(d2) / 3.2f - 0.6f) / 0.4f)) * v.strength / (kTau * d2) *
                  (1.0f - math::exp1(-d2 / v.core2)) / (1.0f + 0.25f * (e * e));
  out.push.x -= dz * f;
  out.push.z += dx * f;
  out.spin += f;
}

[[gnu::always_inline]] inline void vortex_flow(const flow::FlowVortex& v, glm::vec3 p, float size, FlowSample& out) {
  const float dx = p.x - v.x, dz = p.z - v.z;
  if (dx * dx + dz * dz <= 10.24f) vortex_flow_near(v, p, size, dx, dz, out);
}

// A blast near the ground draws air back in along the ground and lifts it at the centre.
// What a pulse is this tick, the same for every particle.
struct PulseNow {
  float s = 0.0f;      // the square root of its radius
  float reach = 0.0f;  // 6 s
  float env = 0.0f;    // its strength over its age
  // Products every particle would form alike.
  float far2 = 0.0f;    // (6 reach)^2, beyond which it draws nothing
  float reach2 = 0.0f;  // reach^2
  float depth = 0.0f;   // 2.5 s, the height over which it fades
  float lift = 0.0f;    // 1.2 s env
  bool plain = false;   // all of these finite, reach2 and depth positive
};

PulseNow pulse_now(const flow::FlowPulse& pl) {
  PulseNow n;
  n.s = std::sqrt(pl.radius);
  n.reach = 6.0f * n.s;
  const float tau = pl.age;
  n.env = math::exp(-std::max(tau - 2.2f, 0.0f) / 3.0f) * smooth_clamped((tau - 0.6f) / 1.6f) *
          (1.0f - smooth_clamped((tau - 6.0f) / 1.5f));
  n.far2 = (6.0f * n.reach) * (6.0f * n.reach);
  n.reach2 = n.reach * n.reach;
  n.depth = 2.5f * n.s;
  n.lift = 1.2f * n.s * n.env;
  n.plain = std::isfinite(n.lift) && std::isfinite(n.reach2) && n.reach2 > 0.0f && std::isfinite(n.depth) &&
            n.depth > 0.0f;
  return n;
}

void pulse_flow(const flow::FlowPulse& pl, const PulseNow& now, glm::vec3 p, FlowSample& out) {
  const float reach = now.reach;
  const float dx = p.x - pl.position.x, dz = p.z - pl.position.z;
  const float d2 = dx * dx + dz * dz;
  if (!(d2 <= now.far2)) return;
  if (!(now.env > 0.0f)) return;
  const float h = std::max(p.y - pl.position.y, 0.0f);
  const float g = now.lift * math::exp1(-h / now.depth);
  const float rr = std::max(std::sqrt(d2), 0.3f);
  const glm::vec2 dir{dx / rr, dz / rr};
  const float inflow = 2.0f * g * rr * reach / (now.reach2 + d2);
  out.wind_add -= inflow * dir;
  out.push.x -= 0.55f * inflow * dir.x;
  out.push.z -= 0.55f * inflow * dir.y;
  // Up to 1.5 m over the blast's ground the lift term is +0 when its factors are finite, and the
  // push is never -0 (its terms are +0, positive or NaN), so adding it would change nothing.
  if (!(h <= 1.5f && now.plain && d2 < 1.0e30f))
    out.push.y += 0.2f * g * math::exp1(-4.0f * d2 / now.reach2) * smooth_clamped((h - 1.5f) / 2.5f);
}

float ground_at(const Terrain& t, float x, float z) { return std::max(t.height(x, z), 0.0f); }

// The exponentials of the growth decays that particles of one recipe share, kept by argument for
// one pass over a pool: the same argument gives the same value. They are the library's, as
// everything that a particle's size reaches is (the collapses' dust budget).
class ExpMemo {
 public:
  ExpMemo() {
    key_.fill(0);  // the bits of +0, whose exponential is 1
    value_.fill(1.0f);
  }
  float operator()(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const std::size_t i = slot(bits);
    if (key_[i] != bits) {
      key_[i] = bits;
      value_[i] = math::exp(x);
    }
    return value_[i];
  }
  // The memo of the lanes set in `lanes` (the others hold anything). Neighbours in a pool are
  // mostly of one recipe, so the four arguments of the last call come first.
  struct Last {
    __m128i key = _mm_setzero_si128();
    __m128 value = _mm_setzero_ps();
    int lanes = 0;
  };
  __m128 four(__m128 x, int lanes, Last& last) {
    const __m128i key = _mm_castps_si128(x);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(key, last.key))) & last.lanes;
    if ((same & lanes) == lanes) return last.value;
    alignas(16) float in[4], out[4] = {};
    _mm_store_ps(in, x);
    for (int k = 0; k < 4; ++k)
      if (lanes & (1 << k)) out[k] = (*this)(in[k]);
    last = {key, _mm_load_ps(out), lanes};
    return last.value;
  }

  // The table, for many lanes at once: the slot of an argument's bits, and what the slots hold.
  static constexpr std::size_t kSize = 64;
  static std::size_t slot(std::uint32_t bits) { return (bits ^ (bits >> 9) ^ (bits >> 18)) & (kSize - 1); }
  const std::uint32_t* keys() const { return key_.data(); }
  const float* values() const { return value_.data(); }

 private:
  std::array<std::uint32_t, kSize> key_;
  std::array<float, kSize> value_;
};

// ---- Four particles at a time, with the lane helpers of sim/common/lanes.h: a lane holds what
// the scalar code gives, bit for bit.
using namespace lanes;
// std::clamp(t, lo, hi) for lo <= hi, as two picks: _mm_min_ps(a, b) is a where a < b, else b (so
// NaN t stays), _mm_max_ps(a, b) a where a > b, else b.
V vclamp(V t, float lo, float hi) { return _mm_max_ps(vs(lo), _mm_min_ps(vs(hi), t)); }
V vclamp01(V t) { return vclamp(t, 0.0f, 1.0f); }
// math::exp4 of the lanes whose bit is set, 0 in the others.
V vexp(V x, int lanes) { return _mm_and_ps(lanes_of(lanes), math::exp4(x)); }

// The flow of four particles, lane by lane.
struct FlowLanes {
  V wind_x, wind_z, push_x, push_y, push_z, spin, target_x, target_y, target_z, rate;
};
FlowLanes lanes_of_samples(const FlowSample* s) {
  const auto l = [&](auto&& field) { return _mm_setr_ps(field(s[0]), field(s[1]), field(s[2]), field(s[3])); };
  return {l([](const FlowSample& a) { return a.wind_add.x; }), l([](const FlowSample& a) { return a.wind_add.y; }),
          l([](const FlowSample& a) { return a.push.x; }),     l([](const FlowSample& a) { return a.push.y; }),
          l([](const FlowSample& a) { return a.push.z; }),     l([](const FlowSample& a) { return a.spin; }),
          l([](const FlowSample& a) { return a.target.x; }),   l([](const FlowSample& a) { return a.target.y; }),
          l([](const FlowSample& a) { return a.target.z; }),   l([](const FlowSample& a) { return a.rate; })};
}

// Where a batch takes the billows that step_particle couples (not frozen, still alive after this tick's
// dt, coupled): their places and size in pool order, and the cell of each over the grid.
struct Taking {
  float *x, *y, *z, *size;
  std::uint32_t* cell;
  float x0, z0, per_cell;
  int nx, nz;
  std::uint32_t outside;  // the cell of those off the grid
  float dt;
};

// Takes those of ps[from...] that step_particle couples into the n-th place on, one at a time; returns
// how many are taken in all.
std::uint32_t take(const Taking& c, std::span<const Particle> ps, std::size_t from, std::uint32_t n) {
  for (const Particle& p : ps.subspan(from)) {
    if (p.frozen != 0 || p.life - c.dt <= 0.0f || !(p.wind_coupling > 0.0f)) continue;
    c.x[n] = p.position.x;
    c.y[n] = p.position.y;
    c.z[n] = p.position.z;
    c.size[n] = p.size;
    const float cx = (p.position.x - c.x0) * c.per_cell, cz = (p.position.z - c.z0) * c.per_cell;
    const bool inside = cx >= 0.0f && cz >= 0.0f && cx < static_cast<float>(c.nx) && cz < static_cast<float>(c.nz);
    c.cell[n++] = inside ? static_cast<std::uint32_t>(static_cast<int>(cz) * c.nx + static_cast<int>(cx)) : c.outside;
  }
  return n;
}

// The sorted billows of a batch and their sums, as the flow's lane loops see them.
struct FlowCols {
  const float *x, *y, *z, *size;
  float *target_x, *target_y, *target_z, *rate, *push_x, *push_y, *push_z, *spin, *wind_x, *wind_z;
  std::uint32_t n;
};
// The sorted billows from begin to end.
struct Run {
  std::uint32_t begin, end;
};

namespace four {
constexpr int kLanes = 4;
constexpr int kAll = 0xf;
#include "sim/fx/flow_lanes.inc"
}  // namespace four

// The same on processors with AVX2, eight lanes at a time: each helper the operation of its
// four-lane namesake, lane for lane. The particles' step takes more of them below.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace eight {
using V = __m256;
constexpr int kLanes = 8;
constexpr int kAll = 0xff;
V vs(float x) { return _mm256_set1_ps(x); }
V both(V a, V b) { return _mm256_and_ps(a, b); }
V either(V a, V b) { return _mm256_or_ps(a, b); }
V lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
V le(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
V gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
V ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
V vnot(V m) { return _mm256_xor_ps(m, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
V vneg(V a) { return _mm256_xor_ps(a, vs(-0.0f)); }
V vabs(V a) { return _mm256_andnot_ps(vs(-0.0f), a); }
V vsqrt(V a) { return _mm256_sqrt_ps(a); }
V vsel(V m, V yes, V no) { return _mm256_or_ps(_mm256_and_ps(m, yes), _mm256_andnot_ps(m, no)); }
V vmin(V a, V b) { return _mm256_min_ps(b, a); }
V vmax(V a, V b) { return _mm256_max_ps(b, a); }
V vclamp(V t, float lo, float hi) { return _mm256_max_ps(vs(lo), _mm256_min_ps(vs(hi), t)); }
V vclamp01(V t) { return vclamp(t, 0.0f, 1.0f); }
V vsmooth(V t) { return (vs(3.0f) - vs(2.0f) * t) * (t * t); }
V finite4(V a) { return lt(vabs(a), vs(INFINITY)); }
V vload(const float* p) { return _mm256_loadu_ps(p); }
void vstore(float* p, V v) { _mm256_storeu_ps(p, v); }
int bits(V m) { return _mm256_movemask_ps(m); }
V lanes_of(int lanes) {
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes), bit), bit));
}
V vexp(V x, int lanes) { return _mm256_and_ps(lanes_of(lanes), math::exp8(x)); }
#include "sim/fx/flow_lanes.inc"
// take, eight particles at a time (below).
std::uint32_t take(const Taking& c, std::span<const Particle> ps);
}  // namespace eight
#pragma GCC pop_options

// Whether the flow and the particles' step take eight lanes at a time: where the processor and
// the system have AVX2, unless a test has turned them off.
const bool k_has_eight = math::has_avx2();
bool g_eight = k_has_eight;

// The flow every coupled billow of a pool feels in a tick, worked out for all of them at once,
// source by source: the billows are sorted into cells over the bodies' bounds, and each segment,
// stamp and vortex visits only the rows of cells it can reach. Each billow still takes the
// sources in the order flow_at takes them (the bodies in order, in each its segments and stamps,
// which draw it, and its vortices, which push it; then the pulses), so that its sample is
// flow_at's, bit for bit.
class FlowBatch {
 public:
  // Takes the billows that step_particle couples this tick, in pool order. False when something is not
  // finite or the bounds spread too wide: then the plain walk must serve.
  bool gather(const FlowLists& flow, std::span<const Particle> ps, float dt);
  void run(const FlowLists& flow);
  // The sample of the k-th billow taken, in pool order; those of the k-th to the (k+3)-th.
  FlowSample sample(std::size_t k) const {
    const std::uint32_t i = slot_[k];
    const auto f = [&](std::size_t n) { return held(n) ? sum(n)[i] : 0.0f; };
    return FlowSample{{f(0), f(1)}, {f(2), f(3), f(4)}, f(5), {f(6), f(7), f(8)}, f(9)};
  }
  FlowLanes lanes(std::size_t k) const {
    const std::uint32_t* i = &slot_[k];
    const auto l = [&](std::size_t n) {
      if (!held(n)) return _mm_setzero_ps();
      const float* f = sum(n);
      return _mm_setr_ps(f[i[0]], f[i[1]], f[i[2]], f[i[3]]);
    };
    return {l(0), l(1), l(2), l(3), l(4), l(5), l(6), l(7), l(8), l(9)};
  }
  // The n-th sum of the sorted billows: wind x, z, push x, y, z, spin, target x, y, z, rate.
  const float* sum(std::size_t n) const { return (this->*kSums[n]).data(); }
  // Whether the n-th sum holds anything: the wind and the push upwards only the pulses add, and
  // without them those sums are zero for every billow and never written.
  bool held(std::size_t n) const { return pulsed_ || !(n == 0 || n == 1 || n == 3); }
  // The place of the k-th billow taken in the sorted lists, in pool order (eight spare at the end,
  // naming the first place).
  const std::uint32_t* slots() const { return slot_.data(); }

 private:
  struct Box {
    float lo_x, lo_z, hi_x, hi_z;
  };
  // The runs of sorted billows in the cells the box covers, row by row.
  std::span<const Run> rows(Box b);
  FlowCols cols() {
    return {x_.data(),        y_.data(),      z_.data(),      size_.data(),   target_x_.data(),
            target_y_.data(), target_z_.data(), rate_.data(),   push_x_.data(), push_y_.data(),
            push_z_.data(),   spin_.data(),   wind_x_.data(), wind_z_.data(), n_};
  }
  FlowSample drawn(std::uint32_t i) const {
    FlowSample s;
    s.target = {target_x_[i], target_y_[i], target_z_[i]};
    s.rate = rate_[i];
    return s;
  }
  void keep_drawn(std::uint32_t i, const FlowSample& s) {
    target_x_[i] = s.target.x;
    target_y_[i] = s.target.y;
    target_z_[i] = s.target.z;
    rate_[i] = s.rate;
  }
  // The runs a segment can stir.
  // The runs a segment can stir; `br` is the body's bounds' radius and a little more, once a body.
  std::span<const Run> segment_rows(const flow::FlowBody& b, float br, const flow::FlowSegment& seg);
  void stamp(const flow::FlowBody& b, const flow::FlowStamp& st);
  void pulses(bool eight, std::span<const flow::FlowPulse> pulses);

  bool pulsed_ = false;  // some pulse added to the sums this tick

  float x0_ = 0.0f, z0_ = 0.0f, per_cell_ = 1.0f / 3.0f;  // cells across a metre
  int nx_ = 0, nz_ = 0;
  std::uint32_t n_ = 0;
  std::vector<std::uint32_t> start_;  // per cell into the sorted billows, then those outside, then the end
  std::vector<std::uint32_t> cell_of_;  // of the k-th billow taken
  std::vector<std::uint32_t> fill_;     // scratch of the sort
  std::vector<std::uint32_t> slot_;     // the k-th billow taken: its place in the sorted lists
  std::vector<Run> runs_;               // of the last box
  // The sorted billows (eight spare at the end) and their sums.
  std::vector<float> x_, y_, z_, size_;
  std::vector<float> target_x_, target_y_, target_z_, rate_, push_x_, push_y_, push_z_, spin_, wind_x_, wind_z_;
  std::vector<float> in_x_, in_y_, in_z_, in_size_;  // the billows taken, in pool order
  static constexpr std::array<std::vector<float> FlowBatch::*, 10> kSums{
      &FlowBatch::wind_x_,   &FlowBatch::wind_z_,   &FlowBatch::push_x_,   &FlowBatch::push_y_, &FlowBatch::push_z_,
      &FlowBatch::spin_,     &FlowBatch::target_x_, &FlowBatch::target_y_, &FlowBatch::target_z_, &FlowBatch::rate_};
};

// Where a segment can stir anything, whatever the size of the particle (see segment_reaches).
SegmentReach reach_of(const flow::FlowSegment& s) {
  const float half = 0.5f * len(s.end - s.start);
  const float reach = half + (s.body != 0 ? 3.0f * (s.radius + 1.0f) : 1.25f * (s.radius + 0.3f));
  const float r = 1.05f * reach + 0.05f;
  return {0.5f * (s.start + s.end), r * r};
}

bool finite2(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

bool FlowBatch::gather(const FlowLists& flow, std::span<const Particle> ps, float dt) {
  float lo_x = 3.0e38f, lo_z = 3.0e38f, hi_x = -3.0e38f, hi_z = -3.0e38f;
  for (const flow::FlowBody& b : flow.bodies) {
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    if (!(std::isfinite(b.bounds_radius2) && finite2(b.bounds_centre.x, b.bounds_centre.y))) return false;
    for (const flow::FlowSegment& s : b.segments) {
      const SegmentReach r = reach_of(s);
      if (!(std::isfinite(r.radius2) && finite(r.centre))) return false;
    }
    for (const flow::FlowStamp& s : b.stamps)
      if (!(finite(s.position) && std::isfinite(s.radius))) return false;
    for (const flow::FlowVortex& v : b.vortices)
      if (!finite2(v.x, v.z)) return false;
    // A little more than the radius, so that rounding in the bounds test never reaches past it.
    const float r = std::sqrt(b.bounds_radius2) * 1.001f + 0.01f;
    lo_x = std::min(lo_x, b.bounds_centre.x - r);
    lo_z = std::min(lo_z, b.bounds_centre.y - r);
    hi_x = std::max(hi_x, b.bounds_centre.x + r);
    hi_z = std::max(hi_z, b.bounds_centre.y + r);
  }
  nx_ = nz_ = 0;
  x0_ = lo_x;
  z0_ = lo_z;
  if (hi_x >= lo_x) {
    const float span = std::max(hi_x - lo_x, hi_z - lo_z);
    if (!(span < 4096.0f)) return false;
    per_cell_ = 1.0f / std::max(3.0f, span / 128.0f);
    nx_ = static_cast<int>((hi_x - lo_x) * per_cell_) + 1;
    nz_ = static_cast<int>((hi_z - lo_z) * per_cell_) + 1;
  }
  const auto cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(nz_);
  // The billows step_particle couples (eight spare at the end of each column).
  for (auto* v : {&in_x_, &in_y_, &in_z_, &in_size_}) v->resize(ps.size() + 8);
  cell_of_.resize(ps.size() + 8);
  const Taking into{in_x_.data(), in_y_.data(), in_z_.data(), in_size_.data(), cell_of_.data(),
                    x0_,          z0_,          per_cell_,    nx_,            nz_,
                    static_cast<std::uint32_t>(cells), dt};
  n_ = g_eight ? eight::take(into, ps) : take(into, ps, 0, 0);
  // The count and the pointers held here: the stores below cannot change them.
  const std::uint32_t n = n_;
  const std::uint32_t* cell_of = cell_of_.data();
  start_.assign(cells + 2, 0);
  std::uint32_t* start = start_.data();
  for (std::uint32_t k = 0; k < n; ++k) ++start[cell_of[k] + 1];
  for (std::size_t c = 1; c < cells + 2; ++c) start[c] += start[c - 1];
  slot_.resize(n + 8);  // all written below, but for the spare
  std::fill(slot_.begin() + n, slot_.end(), 0u);
  const std::size_t padded = n + 8;
  for (auto* v : {&x_, &y_, &z_, &size_}) v->resize(padded);  // all written below, but for the spare
  for (auto* v : {&target_x_, &target_y_, &target_z_, &rate_, &push_x_, &push_z_, &spin_}) v->assign(padded, 0.0f);
  // Only the pulses write these, the first of them in full (see held).
  for (auto* v : {&push_y_, &wind_x_, &wind_z_}) v->resize(padded);
  pulsed_ = false;
  fill_.assign(start_.begin(), start_.end() - 1);
  std::uint32_t *fill = fill_.data(), *slot = slot_.data();
  float *x = x_.data(), *y = y_.data(), *z = z_.data(), *size = size_.data();
  const float *in_x = in_x_.data(), *in_y = in_y_.data(), *in_z = in_z_.data(), *in_size = in_size_.data();
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t s = fill[cell_of[k]]++;
    slot[k] = s;
    x[s] = in_x[k];
    y[s] = in_y[k];
    z[s] = in_z[k];
    size[s] = in_size[k];
  }
  return true;
}

std::span<const Run> FlowBatch::rows(Box b) {
  runs_.clear();
  if (nx_ == 0) return {};
  const float ax = (b.lo_x - x0_) * per_cell_, bx = (b.hi_x - x0_) * per_cell_;
  const float az = (b.lo_z - z0_) * per_cell_, bz = (b.hi_z - z0_) * per_cell_;
  // A billow in the box lies in a cell between these (the same operations, rounded alike).
  if (!(bx >= 0.0f && bz >= 0.0f && ax < static_cast<float>(nx_) && az < static_cast<float>(nz_))) return {};
  const int x_lo = ax <= 0.0f ? 0 : static_cast<int>(ax);
  const int z_lo = az <= 0.0f ? 0 : static_cast<int>(az);
  const int x_hi = bx >= static_cast<float>(nx_ - 1) ? nx_ - 1 : static_cast<int>(bx);
  const int z_hi = bz >= static_cast<float>(nz_ - 1) ? nz_ - 1 : static_cast<int>(bz);
  for (int z = z_lo; z <= z_hi; ++z) {
    const auto row = static_cast<std::size_t>(z) * static_cast<std::size_t>(nx_);
    const std::uint32_t begin = start_[row + static_cast<std::size_t>(x_lo)];
    const std::uint32_t end = start_[row + static_cast<std::size_t>(x_hi) + 1];
    // A short gap from the last run is walked through rather than begun again: the lane loops test
    // every billow in full, so those outside the box take nothing.
    if (begin >= end) continue;
    if (!runs_.empty() && begin - runs_.back().end <= 8)
      runs_.back().end = end;
    else
      runs_.push_back({begin, end});
  }
  return runs_;
}

std::span<const Run> FlowBatch::segment_rows(const flow::FlowBody& b, float br, const flow::FlowSegment& seg) {
  const bool column = seg.body != 0;
  // A billow it stirs lies within 3 r_in of it (a column) or 1.25 r_in (a part), r_in between the
  // radius and the radius and 1 m (0.3 m); a little more for rounding. Within the body's bounds too.
  const float grow = column ? 1.0f : 0.3f;
  const float ext = (column ? 3.0f : 1.25f) * std::max(std::abs(seg.radius), std::abs(seg.radius + grow)) * 1.001f + 0.01f;
  return rows({std::max(std::min(seg.start.x, seg.end.x) - ext, b.bounds_centre.x - br),
               std::max(std::min(seg.start.z, seg.end.z) - ext, b.bounds_centre.y - br),
               std::min(std::max(seg.start.x, seg.end.x) + ext, b.bounds_centre.x + br),
               std::min(std::max(seg.start.z, seg.end.z) + ext, b.bounds_centre.y + br)});
}

void FlowBatch::stamp(const flow::FlowBody& b, const flow::FlowStamp& st) {
  const float r = st.radius * 1.001f + 0.01f;
  const four::Bounds bounds(b);
  for (const Run& run : rows({st.position.x - r, st.position.z - r, st.position.x + r, st.position.z + r}))
    four::blocks(run.begin, run.end, [&](std::uint32_t i, int lanes) __attribute__((always_inline)) {
      const V px = vload(&x_[i]), pz = vload(&z_[i]);
      const V dx = px - vs(st.position.x), dy = vload(&y_[i]) - vs(st.position.y), dz = pz - vs(st.position.z);
      const V dist = _mm_sqrt_ps(dx * dx + dy * dy + dz * dz);
      const int hits = bits(both(lt(dist, vs(st.radius)), bounds.holds(px, pz))) & lanes;
      if (!hits) return;
      alignas(16) float ds[4];
      _mm_store_ps(ds, dist);
      for (auto left = static_cast<unsigned>(hits); left != 0; left &= left - 1) {
        const auto k = i + static_cast<std::uint32_t>(std::countr_zero(left));
        FlowSample s = drawn(k);
        stamp_flow_near(st, glm::vec3{x_[k], y_[k], z_[k]}, ds[k - i], s);
        keep_drawn(k, s);
      }
    });
}

void FlowBatch::pulses(bool eight, std::span<const flow::FlowPulse> pulses) {
  std::array<PulseNow, flow::kMaxPulses> now;
  std::array<const flow::FlowPulse*, flow::kMaxPulses> of;
  std::size_t count = 0, taken = 0;
  for (; taken < pulses.size() && count < now.size(); ++taken) {
    const PulseNow n = pulse_now(pulses[taken]);
    if (!(n.env > 0.0f)) continue;
    now[count] = n;
    of[count++] = &pulses[taken];
  }
  if (count != 0) {
    const std::span<const PulseNow> n(now.data(), count);
    const std::span<const flow::FlowPulse* const> o(of.data(), count);
    if (eight)
      eight::pulses(cols(), n, o, !pulsed_);
    else
      four::pulses(cols(), n, o, !pulsed_);
    pulsed_ = true;
  }
  // More than the list keeps: the rest after.
  if (taken < pulses.size()) this->pulses(eight, pulses.subspan(taken));
}

void FlowBatch::run(const FlowLists& flow) {
  const bool eight = g_eight;
  const FlowCols c = cols();
  for (const flow::FlowBody& b : flow.bodies) {
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    const float br = std::sqrt(b.bounds_radius2) * 1.001f + 0.01f;
    for (const flow::FlowSegment& s : b.segments) {
      if (eight)
        eight::segment(c, segment_rows(b, br, s), b, s);
      else
        four::segment(c, segment_rows(b, br, s), b, s);
    }
    for (const flow::FlowStamp& s : b.stamps) stamp(b, s);
    for (const flow::FlowVortex& v : b.vortices) {
      const std::span<const Run> runs = rows({v.x - 3.3f, v.z - 3.3f, v.x + 3.3f, v.z + 3.3f});
      if (eight)
        eight::vortex(c, runs, b, v);
      else
        four::vortex(c, runs, b, v);
    }
  }
  pulses(eight, flow.pulses);
}

FlowSample flow_in(const FlowLists& flow, glm::vec3 p, float size);

// Wind, flow and the ground for a particle that couples to the air; `sample` is the flow it
// feels when it was worked out beforehand.
void couple(const StepContext& ctx, const FlowSample* sample, Particle& p) {
  const float dt = ctx.dt;
  p.velocity -= p.flow_applied;
  p.spin -= p.flow_spin_applied;
  const FlowSample f = sample ? *sample : ctx.flow ? flow_in(*ctx.flow, p.position, p.size) : FlowSample{};
  const float g = ground_at(ctx.terrain, p.position.x, p.position.z);
  const float h = std::max(p.position.y - g, 0.3f);
  const glm::vec2 w = air::wind_at(ctx.air, p.position.x, p.position.z);
  // A logarithmic wind profile over roughness 0.05 m, 1 at 10 m.
  // Its ends need no logarithm: up to 0.4 m it is below 0.4 (ln 8 / ln 200 = 0.392), from 65 m
  // above 1.35 (0.3533 more).
  const float k_height =
      h <= 0.4f ? 0.4f : h >= 65.0f ? 1.35f : std::clamp(math::log1(h / 0.05f) / kLn200, 0.4f, 1.35f);
  p.air_velocity = glm::vec2{w.x * k_height + f.wind_add.x, w.y * k_height + f.wind_add.y};
  const float tx = p.air_velocity.x + f.target.x, tz = p.air_velocity.y + f.target.z;
  const float rate_arg = -(p.wind_coupling + p.drag + f.rate) * dt;
  const float k = math::exp1(rate_arg);
  p.velocity.x += (tx - p.velocity.x) * (1.0f - k);
  p.velocity.z += (tz - p.velocity.z) * (1.0f - k);
  p.velocity.y = (p.velocity.y - p.lift_applied) * math::exp1(-p.drag * dt);
  if (f.rate > 0.0f)
    p.velocity.y += (1.0f - math::exp1(-f.rate * std::abs(f.target.y) / (len(f.target) + 0.1f) * dt)) *
                    (f.target.y - p.velocity.y);
  p.lift_applied = 0.0f;
  if (p.ground_mode == 0) {
    // Hovering puffs climb over the ground ahead rather than into it.
    const float vx = p.velocity.x, vz = p.velocity.z;
    const float vl = std::sqrt(vx * vx + vz * vz);
    glm::vec2 u{vx / vl, vz / vl};
    if (!(vl > 0.0f) || !std::isfinite(u.x) || !std::isfinite(u.y)) u = glm::vec2{0.0f};
    const float px = p.position.x + 0.6f * vx + 0.4f * p.size * u.x;
    const float pz = p.position.z + 0.6f * vz + 0.4f * p.size * u.y;
    const float g2 = ground_at(ctx.terrain, px, pz);
    if (g2 > g || p.lift >= p.gravity) {
      const float need = (0.25f * p.size + std::max(g, g2) - p.position.y) / 0.6f;
      if (need > p.velocity.y) {
        p.lift_applied = need - p.velocity.y;
        p.velocity.y = need;
      }
    }
    if (g > p.position.y) {
      p.position.y = g;
      p.velocity.y = std::max(p.velocity.y, 0.0f);
    }
  }
  p.flow_applied = f.push;
  p.flow_spin_applied = 0.5f * f.spin;
  p.velocity += f.push;
  p.spin += 0.5f * f.spin;
}

// step_particle with what a pass over a pool has at hand: the particle's flow when it was worked
// out beforehand (the batch's), and the pass's memo of exponentials. Either gives what the plain
// walk and math::exp give.
bool step_particle(const StepContext& ctx, Particle& p, const FlowSample* sample, ExpMemo& memo_exp) {
  if (p.frozen != 0) return true;
  const float dt = ctx.dt;
  p.life -= dt;
  p.age += dt;
  if (p.life <= 0.0f) return false;
  if (p.wind_coupling > 0.0f) {
    couple(ctx, sample, p);
  } else {
    p.velocity *= math::exp1(-p.drag * dt);
  }
  p.velocity.y += (p.lift - p.gravity) * dt;
  p.position += p.velocity * dt;
  p.size += p.growth * dt;
  if (p.growth_decay > 0.0f) p.growth *= memo_exp(-p.growth_decay * dt);
  p.angle += p.spin * dt;
  if (p.cooling > 0.0f) p.heat = std::max(p.heat - p.cooling * dt, 0.0f);
  if (p.ground_mode == 1) {
    const float floor = ground_at(ctx.terrain, p.position.x, p.position.z) + 0.15f * p.size;
    if (p.position.y < floor) {
      p.position.y = floor;
      p.velocity.y = p.velocity.y < -1.0f ? -p.velocity.y * p.bounce : 0.0f;
      p.velocity.x *= 0.6f;
      p.velocity.z *= 0.6f;
    }
  }
  return true;
}

// ---- step_particle for four neighbouring particles at once: the same operations lane by lane, each
// lane's branches taken by masks, the exponentials and the logarithm four lanes at once (math4.h),
// the memo and the wind lane by lane where step_particle takes them. The particles' fields come in and
// go out four at a time, transposed.

static_assert(std::is_trivially_copyable_v<Particle>);  // moved as floats
constexpr int kStride = sizeof(Particle) / sizeof(float);
static_assert(sizeof(Particle) == kStride * sizeof(float));
static_assert(offsetof(Particle, air_velocity) == 4 * 4 && offsetof(Particle, position) == 6 * 4 &&
              offsetof(Particle, velocity) == 9 * 4 && offsetof(Particle, size) == 12 * 4 &&
              offsetof(Particle, life) == 15 * 4 && offsetof(Particle, age) == 17 * 4 &&
              offsetof(Particle, angle) == 21 * 4 && offsetof(Particle, wind_coupling) == 26 * 4 &&
              offsetof(Particle, bounce) == 33 * 4 && offsetof(Particle, lift_applied) == 37 * 4 &&
              offsetof(Particle, flow_spin_applied) == 41 * 4 && offsetof(Particle, ground_mode) == 42 * 4 &&
              offsetof(Particle, frozen) == 42 * 4 + 1);

// Four floats from `at` on, of four particles in a row, as four lanes each.
struct Fields {
  V a, b, c, d;
};
Fields fields_of(const Particle* ps, int at) {
  const float* f = reinterpret_cast<const float*>(ps) + at;
  Fields r{_mm_loadu_ps(f), _mm_loadu_ps(f + kStride), _mm_loadu_ps(f + 2 * kStride), _mm_loadu_ps(f + 3 * kStride)};
  _MM_TRANSPOSE4_PS(r.a, r.b, r.c, r.d);
  return r;
}
// One field of four particles in a row.
V field_of(const Particle* ps, std::size_t offset) {
  const auto* b = reinterpret_cast<const char*>(ps) + offset;
  return lanes_at(reinterpret_cast<const float*>(b), reinterpret_cast<const float*>(b + sizeof(Particle)),
                  reinterpret_cast<const float*>(b + 2 * sizeof(Particle)),
                  reinterpret_cast<const float*>(b + 3 * sizeof(Particle)));
}
// One field of four particles in a row, lane k into the k-th.
void put_field(Particle* ps, std::size_t offset, V v) {
  auto* b = reinterpret_cast<char*>(ps) + offset;
  _mm_store_ss(reinterpret_cast<float*>(b), v);
  _mm_store_ss(reinterpret_cast<float*>(b + sizeof(Particle)), _mm_shuffle_ps(v, v, 1));
  _mm_store_ss(reinterpret_cast<float*>(b + 2 * sizeof(Particle)), _mm_shuffle_ps(v, v, 2));
  _mm_store_ss(reinterpret_cast<float*>(b + 3 * sizeof(Particle)), _mm_shuffle_ps(v, v, 3));
}
void put_fields(Particle* ps, int at, Fields r) {
  float* f = reinterpret_cast<float*>(ps) + at;
  _MM_TRANSPOSE4_PS(r.a, r.b, r.c, r.d);
  _mm_storeu_ps(f, r.a);
  _mm_storeu_ps(f + kStride, r.b);
  _mm_storeu_ps(f + 2 * kStride, r.c);
  _mm_storeu_ps(f + 3 * kStride, r.d);
}

// The corners of four cells a row from `at` on: each lane's two of a row in one load, (h00, h10),
// then (h01, h11) a row on.
[[gnu::always_inline]] inline void corners4(const terrain::Layer& layer, const std::int32_t* at, std::size_t row, V& left,
                                            V& right) {
  // A pair starts on any float, so the load claims no alignment.
  const auto pair = [&](int k) {
    return _mm_castsi128_ps(_mm_loadu_si64(&layer[static_cast<std::size_t>(at[k]) + row]));
  };
  const V p01 = _mm_unpacklo_ps(pair(0), pair(1));  // h0 of lanes 0, 1, then h1 of lanes 0, 1
  const V p23 = _mm_unpacklo_ps(pair(2), pair(3));
  left = _mm_movelh_ps(p01, p23);
  right = _mm_movehl_ps(p23, p01);
}

// ground_at of four points.
[[gnu::always_inline]] inline V ground4(const terrain::Layer& layer, V x, V z) {
  V gx = (x + vs(260.0f)) / vs(1.25f);
  V gz = (z + vs(260.0f)) / vs(1.25f);
  gx = vclamp(gx, 0.0f, terrain::kLastPlace);
  gz = vclamp(gz, 0.0f, terrain::kLastPlace);
  // Within 0..415.999 now, or NaN, which reads cell 0.
  const __m128i i = _mm_andnot_si128(_mm_castps_si128(vnot(_mm_cmpeq_ps(gx, gx))), _mm_cvttps_epi32(gx));
  const __m128i j = _mm_andnot_si128(_mm_castps_si128(vnot(_mm_cmpeq_ps(gz, gz))), _mm_cvttps_epi32(gz));
  const V tx = gx - _mm_cvtepi32_ps(i), tz = gz - _mm_cvtepi32_ps(j);
  // cell_index of each lane, j 417 + i, as one multiply-add of the 16-bit halves (i, j).
  alignas(16) std::int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at),
                  _mm_madd_epi16(_mm_or_si128(i, _mm_slli_epi32(j, 16)), _mm_set1_epi32(terrain::kGrid << 16 | 1)));
  V a00, a10, a01, a11;
  corners4(layer, at, 0, a00, a10);
  corners4(layer, at, terrain::kGrid, a01, a11);
  const V one = vs(1.0f);
  const V h = (one - tz) * (a10 * tx + (one - tx) * a00) + tz * (a01 * (one - tx) + tx * a11);
  return vmax(h, vs(0.0f));
}

// move_down of n floats, eight lanes at a time.
[[gnu::target("avx2")]] void move_down_eight(float* d, const float* f, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256 a = _mm256_loadu_ps(f + i), b = _mm256_loadu_ps(f + i + 8), c = _mm256_loadu_ps(f + i + 16),
                 e = _mm256_loadu_ps(f + i + 24);
    _mm256_storeu_ps(d + i, a);
    _mm256_storeu_ps(d + i + 8, b);
    _mm256_storeu_ps(d + i + 16, c);
    _mm256_storeu_ps(d + i + 24, e);
  }
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(d + i, _mm256_loadu_ps(f + i));
  for (; i < n; ++i) d[i] = f[i];
}

// Moves a run of particles down the pool to `to`, first to last (the run moves by one particle at
// least, so no block is written before it is read).
void move_down(Particle* to, const Particle* from, std::size_t count) {
  float* d = reinterpret_cast<float*>(to);
  const float* f = reinterpret_cast<const float*>(from);
  const std::size_t n = count * kStride;
  if (g_eight) {
    move_down_eight(d, f, n);
    return;
  }
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const V a = _mm_loadu_ps(f + i), b = _mm_loadu_ps(f + i + 4), c = _mm_loadu_ps(f + i + 8), e = _mm_loadu_ps(f + i + 12);
    _mm_storeu_ps(d + i, a);
    _mm_storeu_ps(d + i + 4, b);
    _mm_storeu_ps(d + i + 8, c);
    _mm_storeu_ps(d + i + 12, e);
  }
  for (; i < n; ++i) d[i] = f[i];
}

// One pass of step_pool over a pool: the survivors kept in order, moved down over the expired ones
// a run at a time; the flow taken from the batch in its order.
struct PoolPass {
  const StepContext& ctx;
  const FlowBatch* batch;
  std::vector<Particle>& ps;
  bool uniform_wind;  // the air's wind is its base wind everywhere
  ExpMemo memo_exp;
  ExpMemo::Last last_decay;
  std::size_t kept = 0, run = 0, run_size = 0, taken = 0;

  void keep(std::size_t i, bool alive) {
    if (!alive) return;
    if (run_size != 0 && run + run_size != i) {
      if (kept != run) move_down(&ps[kept], &ps[run], run_size);
      kept += run_size;
      run_size = 0;
    }
    if (run_size == 0) run = i;
    ++run_size;
  }
  void keep_lanes(std::size_t at, int alive, int count) {
    if (alive == (1 << count) - 1) {
      // All of them: the run takes them at once, as one at a time would.
      keep(at, true);
      run_size += static_cast<std::size_t>(count) - 1;
    } else {
      for (int k = 0; k < count; ++k) keep(at + static_cast<std::size_t>(k), alive & (1 << k));
    }
  }
  void one(std::size_t i) {
    Particle& p = ps[i];
    FlowSample s;
    const bool sampled = ctx.flow && p.frozen == 0 && !(p.life - ctx.dt <= 0.0f) && p.wind_coupling > 0.0f;
    if (sampled) s = batch ? batch->sample(taken++) : flow_in(*ctx.flow, p.position, p.size);
    keep(i, step_particle(ctx, p, sampled ? &s : nullptr, memo_exp));
  }
  bool any_frozen(std::size_t at, int count) const {
    std::uint8_t f = 0;
#pragma GCC unroll 8
    for (int k = 0; k < count; ++k) f |= ps[at + static_cast<std::size_t>(k)].frozen;
    return f != 0;
  }
  // Four from `at` on: at once where none is frozen, else one at a time.
  [[gnu::always_inline]] inline void four_or_one(std::size_t at);
  void finish() {
    if (run_size != 0 && kept != run) move_down(&ps[kept], &ps[run], run_size);
    ps.resize(kept + run_size, Particle{});
  }
};

namespace four {
V exp_all(V x) { return math::exp4(x); }
V log_all(V x) { return math::log4(x); }
V ground(const terrain::Layer& layer, V x, V z) { return ground4(layer, x, z); }
// Where the low byte of the lanes' bits is m.
V mode_is(V bytes, int m) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(bytes), _mm_set1_epi32(0xff)), _mm_set1_epi32(m)));
}
V memo_lanes(ExpMemo& memo, V x, int lanes, ExpMemo::Last& last) { return memo.four(x, lanes, last); }
// The batch's samples of the lanes set in `coupled`, the k-th on; zero in the others.
FlowLanes flow_lanes(const FlowBatch& batch, std::size_t& k, int coupled) {
  if (coupled == kAll) {
    k += kLanes;
    return batch.lanes(k - kLanes);
  }
  FlowSample s[kLanes];
  for (int j = 0; j < kLanes; ++j)
    if (coupled & (1 << j)) s[j] = batch.sample(k++);
  return lanes_of_samples(s);
}
#include "sim/fx/step_lanes.inc"
}  // namespace four

inline void PoolPass::four_or_one(std::size_t at) {
  if (any_frozen(at, 4))
    for (std::size_t k = 0; k < 4; ++k) one(at + k);
  else
    four::step_block(*this, at);
}

#pragma GCC push_options
#pragma GCC target("avx2")
namespace eight {
[[gnu::always_inline]] inline V exp_all(V x) { return math::exp8(x); }
// Of the two halves, four lanes each.
[[gnu::always_inline]] inline __m128 lo(V a) { return _mm256_castps256_ps128(a); }
[[gnu::always_inline]] inline __m128 hi(V a) { return _mm256_extractf128_ps(a, 1); }
[[gnu::always_inline]] inline V join(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
[[gnu::always_inline]] inline V log_all(V x) { return math::log8(x); }
// The pairs of lanes 0-1, 4-5, 2-3, 6-7 in order.
[[gnu::always_inline]] inline V in_order(V v) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0xd8));
}
// ground4 of eight points.
[[gnu::always_inline]] inline V ground(const terrain::Layer& layer, V x, V z) {
  V gx = (x + vs(260.0f)) / vs(1.25f);
  V gz = (z + vs(260.0f)) / vs(1.25f);
  gx = vclamp(gx, 0.0f, terrain::kLastPlace);
  gz = vclamp(gz, 0.0f, terrain::kLastPlace);
  const __m256i i = _mm256_andnot_si256(_mm256_castps_si256(vnot(_mm256_cmp_ps(gx, gx, _CMP_EQ_OQ))), _mm256_cvttps_epi32(gx));
  const __m256i j = _mm256_andnot_si256(_mm256_castps_si256(vnot(_mm256_cmp_ps(gz, gz, _CMP_EQ_OQ))), _mm256_cvttps_epi32(gz));
  const V tx = gx - _mm256_cvtepi32_ps(i), tz = gz - _mm256_cvtepi32_ps(j);
  const __m256i at =
      _mm256_madd_epi16(_mm256_or_si256(i, _mm256_slli_epi32(j, 16)), _mm256_set1_epi32(terrain::kGrid << 16 | 1));
  const __m128i at_lo = _mm256_castsi256_si128(at), at_hi = _mm256_extracti128_si256(at, 1);
  // The corners of a row, `row` on from each lane's cell: its two of the row in one element, as
  // corners4 reads them, eight lanes in two gathers, then the firsts and the seconds in lane order.
  const auto corners = [&](std::size_t row, V& left, V& right) {
    const auto* base = reinterpret_cast<const double*>(layer.data() + row);
    const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
    const V a = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, base, at_lo, all, 4));  // (h0, h1) of lanes 0 to 3
    const V b = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, base, at_hi, all, 4));  // of lanes 4 to 7
    left = in_order(_mm256_shuffle_ps(a, b, 0x88));
    right = in_order(_mm256_shuffle_ps(a, b, 0xdd));
  };
  V a00, a10, a01, a11;
  corners(0, a00, a10);
  corners(terrain::kGrid, a01, a11);
  const V one = vs(1.0f);
  const V h = (one - tz) * (a10 * tx + (one - tx) * a00) + tz * (a01 * (one - tx) + tx * a11);
  return vmax(h, vs(0.0f));
}
[[gnu::always_inline]] inline V lanes_from(const float* a) { return join(lanes::lanes_from(a), lanes::lanes_from(a + 4)); }
[[gnu::always_inline]] inline V mode_is(V bytes, int m) {
  return _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(bytes), _mm256_set1_epi32(0xff)), _mm256_set1_epi32(m)));
}
// Eight lanes look the table up at once, every slot a lane needs read in one go; those it does not
// hold yet are filled one at a time.
[[gnu::always_inline]] inline V memo_lanes(ExpMemo& memo, V x, int lanes, ExpMemo::Last&) {
  const __m256i key = _mm256_castps_si256(x);
  const __m256i at = _mm256_and_si256(_mm256_xor_si256(_mm256_xor_si256(key, _mm256_srli_epi32(key, 9)), _mm256_srli_epi32(key, 18)),
                                      _mm256_set1_epi32(ExpMemo::kSize - 1));
  const __m256i held = _mm256_i32gather_epi32(reinterpret_cast<const int*>(memo.keys()), at, 4);
  V v = _mm256_i32gather_ps(memo.values(), at, 4);
  const int missing = lanes & ~bits(_mm256_castsi256_ps(_mm256_cmpeq_epi32(held, key)));
  if (missing) {
    alignas(32) float in[8], out[8];
    vstore(in, x);
    vstore(out, v);
    for (auto left = static_cast<unsigned>(missing); left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      out[k] = memo(in[k]);
    }
    v = vload(out);
  }
  return v;
}

struct Fields {
  V a, b, c, d;
};
// Four floats from `at` on, of eight particles in a row, as eight lanes each: the first four and
// the last four transposed side by side.
[[gnu::always_inline]] inline V halves(const float* f) { return join(_mm_loadu_ps(f), _mm_loadu_ps(f + 4 * kStride)); }
[[gnu::always_inline]] inline Fields transposed(V r0, V r1, V r2, V r3) {
  const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
  const V t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
  return {_mm256_shuffle_ps(t0, t1, 0x44), _mm256_shuffle_ps(t0, t1, 0xee), _mm256_shuffle_ps(t2, t3, 0x44),
          _mm256_shuffle_ps(t2, t3, 0xee)};
}
[[gnu::always_inline]] inline Fields fields_of(const Particle* ps, int at) {
  const float* f = reinterpret_cast<const float*>(ps) + at;
  return transposed(halves(f), halves(f + kStride), halves(f + 2 * kStride), halves(f + 3 * kStride));
}
[[gnu::always_inline]] inline V field_of(const Particle* ps, std::size_t offset) {
  return join(fx::field_of(ps, offset), fx::field_of(ps + 4, offset));
}
[[gnu::always_inline]] inline void put_field(Particle* ps, std::size_t offset, V v) {
  fx::put_field(ps, offset, lo(v));
  fx::put_field(ps + 4, offset, hi(v));
}
[[gnu::always_inline]] inline void put_fields(Particle* ps, int at, Fields r) {
  float* f = reinterpret_cast<float*>(ps) + at;
  const Fields t = transposed(r.a, r.b, r.c, r.d);
  const auto put = [&](int k, V row) {
    _mm_storeu_ps(f + k * kStride, lo(row));
    _mm_storeu_ps(f + (k + 4) * kStride, hi(row));
  };
  put(0, t.a);
  put(1, t.b);
  put(2, t.c);
  put(3, t.d);
}

struct FlowLanes {
  V wind_x, wind_z, push_x, push_y, push_z, spin, target_x, target_y, target_z, rate;
};
// For each set of lanes, where each of them takes its sample from: the lanes below it that are set.
constexpr auto kSpread = [] {
  std::array<std::array<std::int32_t, 8>, 256> t{};
  for (std::size_t m = 0; m < 256; ++m)
    for (std::size_t k = 0, n = 0; k < 8; ++k)
      if (m & (1u << k)) t[m][k] = static_cast<std::int32_t>(n++);
  return t;
}();
// The batch's samples of the lanes set in `coupled`, the k-th on, spread over them; zero in the others.
[[gnu::always_inline]] inline FlowLanes flow_lanes(const FlowBatch& batch, std::size_t& k, int coupled) {
  const std::size_t at = k;
  k += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(coupled)));
  const __m256i slots = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(batch.slots() + at));
  if (coupled == kAll) {
    const auto l = [&](std::size_t f) { return batch.held(f) ? _mm256_i32gather_ps(batch.sum(f), slots, 4) : vs(0.0f); };
    return {l(0), l(1), l(2), l(3), l(4), l(5), l(6), l(7), l(8), l(9)};
  }
  const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpread[static_cast<std::size_t>(coupled)].data()));
  const __m256i spread = _mm256_permutevar8x32_epi32(slots, from);
  const V m = lanes_of(coupled);
  const auto l = [&](std::size_t f) {
    return batch.held(f) ? both(m, _mm256_i32gather_ps(batch.sum(f), spread, 4)) : vs(0.0f);
  };
  return {l(0), l(1), l(2), l(3), l(4), l(5), l(6), l(7), l(8), l(9)};
}
[[gnu::always_inline]] inline FlowLanes lanes_of_samples(const FlowSample* s) {
  const auto h = [&](std::size_t at) { return fx::lanes_of_samples(s + at); };
  const fx::FlowLanes a = h(0), b = h(4);
  return {join(a.wind_x, b.wind_x),     join(a.wind_z, b.wind_z),     join(a.push_x, b.push_x),
          join(a.push_y, b.push_y),     join(a.push_z, b.push_z),     join(a.spin, b.spin),
          join(a.target_x, b.target_x), join(a.target_y, b.target_y), join(a.target_z, b.target_z),
          join(a.rate, b.rate)};
}
#include "sim/fx/step_lanes.inc"

// For each set of lanes, the lanes set in it, in order.
constexpr auto kPacked = [] {
  std::array<std::array<std::int32_t, 8>, 256> t{};
  for (std::size_t m = 0; m < 256; ++m)
    for (std::size_t k = 0, n = 0; k < 8; ++k)
      if (m & (1u << k)) t[m][n++] = static_cast<std::int32_t>(k);
  return t;
}();

std::uint32_t take(const Taking& c, std::span<const Particle> ps) {
  std::uint32_t n = 0;
  std::size_t i = 0;
  const __m256i ints_nx = _mm256_set1_epi32(c.nx), outside = _mm256_set1_epi32(static_cast<std::int32_t>(c.outside));
  const V dt = vs(c.dt), x0 = vs(c.x0), z0 = vs(c.z0), per_cell = vs(c.per_cell);
  const V nx = vs(static_cast<float>(c.nx)), nz = vs(static_cast<float>(c.nz));
  float *const xs = c.x, *const ys = c.y, *const zs = c.z, *const sizes = c.size;
  std::uint32_t* const cells = c.cell;
  for (; i + 8 <= ps.size(); i += 8) {
    const Particle* p = &ps[i];
    const Fields at = fields_of(p, 6);     // position, velocity x
    const Fields grown = fields_of(p, 12);  // size, growth, growth decay, life
    const V size = grown.a, life = grown.d;
    const V wc = field_of(p, offsetof(Particle, wind_coupling));
    const __m256i bytes = _mm256_castps_si256(field_of(p, offsetof(Particle, ground_mode)));
    const V thawed = _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(bytes, _mm256_set1_epi32(0xff00)), _mm256_setzero_si256()));
    const int taken = bits(both(thawed, both(vnot(le(life - dt, vs(0.0f))), gt(wc, vs(0.0f)))));
    if (!taken) continue;
    const V cx = (at.a - x0) * per_cell, cz = (at.c - z0) * per_cell;
    const V inside = both(both(ge(cx, vs(0.0f)), ge(cz, vs(0.0f))), both(lt(cx, nx), lt(cz, nz)));
    const __m256i cell = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(cz), ints_nx), _mm256_cvttps_epi32(cx));
    const __m256i chosen = _mm256_castps_si256(vsel(inside, _mm256_castsi256_ps(cell), _mm256_castsi256_ps(outside)));
    const __m256i pack = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPacked[static_cast<std::size_t>(taken)].data()));
    vstore(xs + n, _mm256_permutevar8x32_ps(at.a, pack));
    vstore(ys + n, _mm256_permutevar8x32_ps(at.b, pack));
    vstore(zs + n, _mm256_permutevar8x32_ps(at.c, pack));
    vstore(sizes + n, _mm256_permutevar8x32_ps(size, pack));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells + n), _mm256_permutevar8x32_epi32(chosen, pack));
    n += static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(taken)));
  }
  return fx::take(c, ps, i, n);
}

void step_pool(PoolPass& pass) {
  const std::size_t n = pass.ps.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (!pass.any_frozen(i, 8)) {
      if (i + 16 <= n && !pass.any_frozen(i + 8, 8)) {
        step_blocks(pass, i);
        i += 8;
      } else {
        step_block(pass, i);
      }
    } else {
      pass.four_or_one(i);
      pass.four_or_one(i + 4);
    }
  }
  if (i + 4 <= n) {
    pass.four_or_one(i);
    i += 4;
  }
  for (; i < n; ++i) pass.one(i);
}
}  // namespace eight
#pragma GCC pop_options

// Steps a pool in place, keeping the order of the survivors: a block of lanes at a time where none
// of it is frozen, else one at a time. The coupled ones take their flow from the batch (in the order
// it took them) when there is one, else from the plain walk when the flow is present.
void step_pool(const StepContext& ctx, const FlowBatch* batch, ParticlePool& pool) {
  PoolPass pass{ctx, batch, pool.particles, air::uniform_wind(ctx.air), {}, {}};
  if (g_eight) {
    eight::step_pool(pass);
  } else {
    const std::size_t n = pass.ps.size();
    std::size_t i = 0;
    while (i + 4 <= n) {
      // Two blocks side by side where neither holds a frozen one.
      if (!pass.any_frozen(i, 4) && i + 8 <= n && !pass.any_frozen(i + 4, 4)) {
        four::step_blocks(pass, i);
        i += 8;
      } else {
        pass.four_or_one(i);
        i += 4;
      }
    }
    for (; i < n; ++i) pass.one(i);
  }
  pass.finish();
}

}  // namespace

void segment_reaches(std::span<const flow::FlowBody> bodies, std::vector<SegmentReach>& out) {
  out.clear();
  for (const flow::FlowBody& b : bodies) {
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    // A body's column reaches 3 r_in with its wake (its inner radius grows by up to 1 m with
    // the particle), a moving part 1.25 r_in (up to 0.3 m more); 5 % and 5 cm spare.
    for (const flow::FlowSegment& s : b.segments) out.push_back(reach_of(s));
  }
}

namespace {

// One body's part of the flow at p, when p lies in its bounds.
void body_flow(const FlowLists& flow, const flow::FlowBody& b, std::size_t first, glm::vec3 p, float size,
               FlowSample& out) {
  const float bx = p.x - b.bounds_centre.x, bz = p.z - b.bounds_centre.y;
  if (!(bx * bx + bz * bz <= b.bounds_radius2)) return;
  const bool reaches = !flow.reaches.empty();
  for (std::size_t i = 0; i < b.segments.size(); ++i) {
    // Beyond its reach a segment would add nothing: pass it by without the full test.
    if (reaches && len2(p - flow.reaches[first + i].centre) > flow.reaches[first + i].radius2) continue;
    segment_flow(b.segments[i], p, size, out);
  }
  for (const flow::FlowStamp& s : b.stamps) stamp_flow(s, p, out);
  for (const flow::FlowVortex& v : b.vortices) vortex_flow(v, p, size, out);
}

FlowSample flow_in(const FlowLists& flow, glm::vec3 p, float size) {
  FlowSample out;
  std::size_t k = 0;
  for (const flow::FlowBody& b : flow.bodies) {
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    body_flow(flow, b, k, p, size, out);
    k += b.segments.size();
  }
  for (const flow::FlowPulse& pl : flow.pulses) pulse_flow(pl, pulse_now(pl), p, out);
  return out;
}

// The batch of the last tick on this thread, kept for its storage.
thread_local FlowBatch t_batch;

}  // namespace

FlowSample flow_at(const FlowLists& flow, glm::vec3 p, float size) { return flow_in(flow, p, size); }

bool use_eight_lanes(bool on) {
  g_eight = on && k_has_eight;
  return g_eight;
}

bool step_particle(const StepContext& ctx, Particle& p) {
  ExpMemo memo_exp;
  return step_particle(ctx, p, nullptr, memo_exp);
}

void emit_ambient(Fx& fx, float dt, double time, const Terrain& terrain, const air::Air& air) {
  release_delayed(fx, dt);
  flow::update(fx.flows, fx.pulses, dt, air);
  const bool flowing = !flow::idle(fx.flows, fx.pulses);
  // Only the plain walk passes segments by their reach.
  std::vector<SegmentReach> reaches;
  FlowLists lists{fx.flows, fx.pulses};
  const bool batched = flowing && t_batch.gather(lists, fx.billow.particles, dt);
  if (batched) {
    t_batch.run(lists);
  } else if (flowing) {
    segment_reaches(fx.flows, reaches);
    lists.reaches = reaches;
  }
  const StepContext billow{dt, flowing ? std::optional<FlowLists>(lists) : std::nullopt, terrain, air};
  step_pool(billow, batched ? &t_batch : nullptr, fx.billow);
  step_pool(StepContext{dt, std::nullopt, terrain, air}, nullptr, fx.glow);
  step_lights(fx, dt);
  step_blast_fronts(fx, dt);
  step_warm(fx, dt);
  expire_gouges(fx, static_cast<float>(time));
}

}  // namespace kor::fx
