// The per-tick motion of the effects: particles carried by drag, gravity, lift,
// the wind, the air stirred by mechs and blasts, and the ground.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <xmmintrin.h>

#include "sim/weather/air.h"
#include "sim/weather/flow.h"
#include "sim/fx/fx.h"
#include "sim/common/math.h"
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
                     smooth_clamped((behind - 0.3f * r_in) / (0.6f * r_in)) * math::exp(-behind / (1.25f * r_in)) *
                     math::exp(-q2 / (spread * spread));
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
                  (1.0f - math::exp(-d2 / v.core2)) / (1.0f + 0.25f * (e * e));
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
  const float g = now.lift * math::exp(-h / now.depth);
  const float rr = std::max(std::sqrt(d2), 0.3f);
  const glm::vec2 dir{dx / rr, dz / rr};
  const float inflow = 2.0f * g * rr * reach / (now.reach2 + d2);
  out.wind_add -= inflow * dir;
  out.push.x -= 0.55f * inflow * dir.x;
  out.push.z -= 0.55f * inflow * dir.y;
  // Up to 1.5 m over the blast's ground the lift term is +0 when its factors are finite, and the
  // push is never -0 (its terms are +0, positive or NaN), so adding it would change nothing.
  if (!(h <= 1.5f && now.plain && d2 < 1.0e30f))
    out.push.y += 0.2f * g * math::exp(-4.0f * d2 / now.reach2) * smooth_clamped((h - 1.5f) / 2.5f);
}

float ground_at(const Terrain& t, float x, float z) { return std::max(t.height(x, z), 0.0f); }

// The exponentials of the rates that particles of one recipe share (drag, growth decay, coupling),
// kept by argument for one pass over a pool: the same argument gives the same value.
class ExpMemo {
 public:
  ExpMemo() {
    key_.fill(0);  // the bits of +0, whose exponential is 1
    value_.fill(1.0f);
  }
  float operator()(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const std::size_t i = (bits ^ (bits >> 9) ^ (bits >> 18)) & (kSize - 1);
    if (key_[i] != bits) {
      key_[i] = bits;
      value_[i] = math::exp(x);
    }
    return value_[i];
  }

 private:
  static constexpr std::size_t kSize = 64;
  std::array<std::uint32_t, kSize> key_;
  std::array<float, kSize> value_;
};

// Which flow bodies may hold a point: cells over the bodies' bounding circles, each listing the
// bodies whose circle reaches into it, in body order. Built once a tick for the billow pool.
struct BodyGrid {
  // A body listed in a cell, with copies of its bounds so that its tests read nothing else: its
  // bounding circle, a sphere round all its segments' reaches, and the box its stamps reach over.
  struct Entry {  // 56 bytes
    float cx, cz, r2;
    std::uint32_t body;
    SegmentReach segments;
    std::array<float, 4> stamps;  // min x, min z, max x, max z
    std::uint32_t lanes;          // its first block of segment lanes
    // The radius round the same centre for a particle of no size; a particle's size widens it by
    // at most three times its growth of a column's inner radius. Negative: no segments.
    float bare = -1.0f;
  };
  float x0 = 0.0f, z0 = 0.0f, cell = 4.0f;
  int nx = 0, nz = 0;
  std::vector<std::uint32_t> start;  // per cell, into `entries`; one more at the end
  std::vector<Entry> entries;
  // The vortices whose swirl reaches a cell, in body order, each with its body's bounds.
  struct VortexEntry {
    float x, z;  // the vortex's axis
    float cx, cz, r2;
    const flow::FlowVortex* vortex;
  };
  std::vector<std::uint32_t> vortex_start;  // per cell, into `vortex_entries`; one more at the end
  std::vector<VortexEntry> vortex_entries;
  std::vector<PulseNow> pulses;  // per pulse
  // The pulses four to a block, one per lane, for the part of their flow that takes no
  // exponential; a lane past the last pulse never reaches anything.
  struct PulseLanes {
    alignas(16) float x[4], y[4], z[4];
    alignas(16) float far2[4], env[4], depth[4], lift[4], reach[4], reach2[4];
  };
  std::vector<PulseLanes> pulse_lanes;
  std::vector<Entry> by_body;     // what each body's entries hold
  // A body's segments four to a block, one per lane, for the reach test of four at once.
  struct SegmentLanes {
    alignas(16) float sx[4], sy[4], sz[4];  // start
    alignas(16) float ex[4], ey[4], ez[4];  // end - start
    alignas(16) float e2[4], radius[4];
    alignas(16) std::uint32_t column[4];  // all ones for a body's own column
  };
  std::vector<SegmentLanes> lanes;
};

FlowSample flow_in(const FlowLists& flow, const BodyGrid* grid, glm::vec3 p, float size);

// Wind, flow and the ground for a particle that couples to the air.
void couple(const StepContext& ctx, const BodyGrid* grid, ExpMemo& memo_exp, Particle& p) {
  const float dt = ctx.dt;
  p.velocity -= p.flow_applied;
  p.spin -= p.flow_spin_applied;
  const FlowSample f = ctx.flow ? flow_in(*ctx.flow, grid, p.position, p.size) : FlowSample{};
  const float g = ground_at(ctx.terrain, p.position.x, p.position.z);
  const float h = std::max(p.position.y - g, 0.3f);
  const glm::vec2 w = air::wind_at(ctx.air, p.position.x, p.position.z);
  // A logarithmic wind profile over roughness 0.05 m, 1 at 10 m.
  // Its ends need no logarithm: up to 0.4 m it is below 0.4 (ln 8 / ln 200 = 0.392), from 65 m
  // above 1.35 (0.3533 more).
  const float k_height =
      h <= 0.4f ? 0.4f : h >= 65.0f ? 1.35f : std::clamp(math::log(h / 0.05f) / kLn200, 0.4f, 1.35f);
  p.air_velocity = glm::vec2{w.x * k_height + f.wind_add.x, w.y * k_height + f.wind_add.y};
  const float tx = p.air_velocity.x + f.target.x, tz = p.air_velocity.y + f.target.z;
  // Near a mech the rate varies from particle to particle: worth no memo.
  const float rate_arg = -(p.wind_coupling + p.drag + f.rate) * dt;
  const float k = f.rate == 0.0f ? memo_exp(rate_arg) : math::exp(rate_arg);
  p.velocity.x += (tx - p.velocity.x) * (1.0f - k);
  p.velocity.z += (tz - p.velocity.z) * (1.0f - k);
  p.velocity.y = (p.velocity.y - p.lift_applied) * memo_exp(-p.drag * dt);
  if (f.rate > 0.0f)
    p.velocity.y += (1.0f - math::exp(-f.rate * std::abs(f.target.y) / (len(f.target) + 0.1f) * dt)) *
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

bool step_one(const StepContext& ctx, const BodyGrid* grid, ExpMemo& memo_exp, Particle& p);

// Steps a pool in place, keeping the order of the survivors.
void step_pool(const StepContext& ctx, const BodyGrid* grid, ParticlePool& pool) {
  ExpMemo memo_exp;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pool.particles.size(); ++i) {
    if (!step_one(ctx, grid, memo_exp, pool.particles[i])) continue;
    if (kept != i) pool.particles[kept] = pool.particles[i];
    ++kept;
  }
  pool.particles.resize(kept, Particle{});
}

}  // namespace

void segment_reaches(std::span<const flow::FlowBody> bodies, std::vector<SegmentReach>& out) {
  out.clear();
  for (const flow::FlowBody& b : bodies) {
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    for (const flow::FlowSegment& s : b.segments) {
      // A body's column reaches 3 r_in with its wake (its inner radius grows by up to 1 m with
      // the particle), a moving part 1.25 r_in (up to 0.3 m more); 5 % and 5 cm spare.
      const float half = 0.5f * len(s.end - s.start);
      const float reach = half + (s.body != 0 ? 3.0f * (s.radius + 1.0f) : 1.25f * (s.radius + 0.3f));
      const float r = 1.05f * reach + 0.05f;
      out.push_back({0.5f * (s.start + s.end), r * r});
    }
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

// A point as the lanes see it, set once for all bodies.
struct LanePoint {
  __m128 x, y, z;
  __m128 grow_column, grow_part;  // of the inner radii, by the particle's size
};

// What segment_flow tests before its flow, for a body's segments four at a time: the same
// operations lane by lane, so the same values, then the flow of those in reach, in order.
void lane_segments_flow(const BodyGrid::SegmentLanes* block, const flow::FlowBody& b, const LanePoint& p,
                        FlowSample& out) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const auto select = [](__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  };
  for (std::size_t i = 0; i < b.segments.size(); i += 4, ++block) {
    const __m128 sx = _mm_load_ps(block->sx), sy = _mm_load_ps(block->sy), sz = _mm_load_ps(block->sz);
    const __m128 ex = _mm_load_ps(block->ex), ey = _mm_load_ps(block->ey), ez = _mm_load_ps(block->ez);
    const __m128 e2 = _mm_load_ps(block->e2);
    const __m128 wx = _mm_sub_ps(p.x, sx), wy = _mm_sub_ps(p.y, sy), wz = _mm_sub_ps(p.z, sz);
    const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, ex), _mm_mul_ps(wy, ey)), _mm_mul_ps(wz, ez));
    __m128 t = _mm_div_ps(along, e2);
    t = select(_mm_cmplt_ps(one, t), one, t);  // std::clamp's order: NaN stays
    t = select(_mm_cmplt_ps(t, zero), zero, t);
    t = _mm_and_ps(_mm_cmpgt_ps(e2, _mm_set1_ps(0.000001f)), t);
    const __m128 dx = _mm_sub_ps(p.x, _mm_add_ps(sx, _mm_mul_ps(t, ex)));
    const __m128 dy = _mm_sub_ps(p.y, _mm_add_ps(sy, _mm_mul_ps(t, ey)));
    const __m128 dz = _mm_sub_ps(p.z, _mm_add_ps(sz, _mm_mul_ps(t, ez)));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const __m128 column = _mm_load_ps(reinterpret_cast<const float*>(block->column));
    const __m128 r_in = _mm_add_ps(_mm_load_ps(block->radius), select(column, p.grow_column, p.grow_part));
    const __m128 r_out = _mm_mul_ps(_mm_set1_ps(1.25f), r_in);
    const __m128 column_far = _mm_cmpgt_ps(d2, _mm_mul_ps(_mm_set1_ps(9.0f), _mm_mul_ps(r_in, r_in)));
    const __m128 part_near = _mm_cmple_ps(d2, _mm_mul_ps(r_out, r_out));
    const __m128 near = select(column, _mm_andnot_ps(column_far, column), part_near);
    const std::size_t n = std::min<std::size_t>(b.segments.size() - i, 4);
    const int hits = _mm_movemask_ps(near) & ((1 << n) - 1);
    if (!hits) continue;
    alignas(16) float ts[4], xs[4], ys[4], zs[4], ds[4], rs[4];
    _mm_store_ps(ts, t);
    _mm_store_ps(xs, dx);
    _mm_store_ps(ys, dy);
    _mm_store_ps(zs, dz);
    _mm_store_ps(ds, d2);
    _mm_store_ps(rs, r_in);
    for (auto left = static_cast<unsigned>(hits); left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      segment_flow_near(b.segments[i + static_cast<std::size_t>(k)], ts[k], glm::vec3{xs[k], ys[k], zs[k]}, ds[k],
                        rs[k], out);
    }
  }
}

// With the grid, the bodies listed in p's cell in order: their segments and stamps, whole groups
// of which are passed by at once where they cannot reach p. The vortices only touch the push and
// the spin, the segments and stamps only the target and the rate: the vortices come in a pass of
// their own, in the same order.
void grid_flow(const FlowLists& flow, const BodyGrid& grid, glm::vec3 p, float size, FlowSample& out) {
  // Outside every cell no body's bounds hold p; inside one, only the bodies listed there can.
  const float cx = (p.x - grid.x0) / grid.cell, cz = (p.z - grid.z0) / grid.cell;
  if (!(cx >= 0.0f && cz >= 0.0f && cx < static_cast<float>(grid.nx) && cz < static_cast<float>(grid.nz))) return;
  const auto c = static_cast<std::size_t>(static_cast<int>(cz) * grid.nx + static_cast<int>(cx));
  const float grow_column = std::min(0.25f * size, 1.0f);
  const LanePoint lp{_mm_set1_ps(p.x), _mm_set1_ps(p.y), _mm_set1_ps(p.z), _mm_set1_ps(grow_column),
                     _mm_set1_ps(std::min(0.1f * size, 0.3f))};
  // How far this particle's size widens a body's bare segment sphere, with spare for rounding.
  const float widen = 3.003f * grow_column + 0.06f;
  for (std::uint32_t k = grid.start[c], end = grid.start[c + 1]; k < end; ++k) {
    const BodyGrid::Entry& e = grid.entries[k];
    const float bx = p.x - e.cx, bz = p.z - e.cz;
    if (!(bx * bx + bz * bz <= e.r2)) continue;
    const flow::FlowBody& b = flow.bodies[e.body];
    const float d2 = len2(p - e.segments.centre);
    const float sized = e.bare + widen;
    if (!(d2 > e.segments.radius2) && !(e.bare >= 0.0f && d2 > sized * sized))
      lane_segments_flow(&grid.lanes[e.lanes], b, lp, out);
    if (!(p.x < e.stamps[0] || p.z < e.stamps[1] || p.x > e.stamps[2] || p.z > e.stamps[3]))
      for (const flow::FlowStamp& s : b.stamps) stamp_flow(s, p, out);
  }
  for (std::uint32_t k = grid.vortex_start[c], end = grid.vortex_start[c + 1]; k < end; ++k) {
    const BodyGrid::VortexEntry& e = grid.vortex_entries[k];
    // Its own reach first, which passes by most; then its body's bounds.
    const float dx = p.x - e.x, dz = p.z - e.z;
    if (!(dx * dx + dz * dz <= 10.24f)) continue;
    const float bx = p.x - e.cx, bz = p.z - e.cz;
    if (!(bx * bx + bz * bz <= e.r2)) continue;
    vortex_flow_near(*e.vortex, p, size, dx, dz, out);
  }
}

// pulse_flow for the pulses four at a time: the same operations lane by lane, so the same values,
// added up in pulse order.
void lane_pulses_flow(const BodyGrid& grid, std::span<const flow::FlowPulse> pulses, glm::vec3 p, FlowSample& out) {
  const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z);
  const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
  for (std::size_t i = 0; i < pulses.size(); i += 4) {
    const BodyGrid::PulseLanes& l = grid.pulse_lanes[i / 4];
    const __m128 dx = _mm_sub_ps(px, _mm_load_ps(l.x)), dz = _mm_sub_ps(pz, _mm_load_ps(l.z));
    const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
    const __m128 active = _mm_and_ps(_mm_cmple_ps(d2, _mm_load_ps(l.far2)), _mm_cmpgt_ps(_mm_load_ps(l.env), zero));
    const int lanes = _mm_movemask_ps(active);
    if (!lanes) continue;
    const __m128 h = _mm_max_ps(zero, _mm_sub_ps(py, _mm_load_ps(l.y)));  // std::max(y - ground, 0)
    const __m128 fade = _mm_div_ps(_mm_xor_ps(h, sign), _mm_load_ps(l.depth));
    alignas(16) float fades[4], falls[4];
    _mm_store_ps(fades, fade);
    for (int k = 0; k < 4; ++k) falls[k] = lanes & (1 << k) ? math::exp(fades[k]) : 0.0f;
    const __m128 g = _mm_mul_ps(_mm_load_ps(l.lift), _mm_load_ps(falls));
    // d2 is no NaN in an active lane, where both maxima agree with std::max.
    const __m128 rr = _mm_max_ps(_mm_sqrt_ps(d2), _mm_set1_ps(0.3f));
    const __m128 dir_x = _mm_div_ps(dx, rr), dir_z = _mm_div_ps(dz, rr);
    const __m128 inflow =
        _mm_div_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), g), rr), _mm_load_ps(l.reach)),
                   _mm_add_ps(_mm_load_ps(l.reach2), d2));
    const __m128 drawn = _mm_mul_ps(_mm_set1_ps(0.55f), inflow);
    alignas(16) float wx[4], wz[4], ux[4], uz[4], hs[4], gs[4], ds[4];
    _mm_store_ps(wx, _mm_mul_ps(inflow, dir_x));
    _mm_store_ps(wz, _mm_mul_ps(inflow, dir_z));
    _mm_store_ps(ux, _mm_mul_ps(drawn, dir_x));
    _mm_store_ps(uz, _mm_mul_ps(drawn, dir_z));
    _mm_store_ps(hs, h);
    _mm_store_ps(gs, g);
    _mm_store_ps(ds, d2);
    for (auto left = static_cast<unsigned>(lanes); left != 0; left &= left - 1) {
      const int k = std::countr_zero(left);
      out.wind_add.x -= wx[k];
      out.wind_add.y -= wz[k];
      out.push.x -= ux[k];
      out.push.z -= uz[k];
      const PulseNow& now = grid.pulses[i + static_cast<std::size_t>(k)];
      if (!(hs[k] <= 1.5f && now.plain && ds[k] < 1.0e30f))
        out.push.y += 0.2f * gs[k] * math::exp(-4.0f * ds[k] / now.reach2) * smooth_clamped((hs[k] - 1.5f) / 2.5f);
    }
  }
}

FlowSample flow_in(const FlowLists& flow, const BodyGrid* grid, glm::vec3 p, float size) {
  FlowSample out;
  if (grid) {
    grid_flow(flow, *grid, p, size, out);
  } else {
    std::size_t k = 0;
    for (const flow::FlowBody& b : flow.bodies) {
      if (!(b.bounds_radius2 >= 0.0f)) continue;
      body_flow(flow, b, k, p, size, out);
      k += b.segments.size();
    }
  }
  if (grid)
    lane_pulses_flow(*grid, flow.pulses, p, out);
  else
    for (const flow::FlowPulse& pl : flow.pulses) pulse_flow(pl, pulse_now(pl), p, out);
  return out;
}

// The grid over the bodies that hold anything, or none (the plain walk) when a body's bounds are
// not finite or the bounds spread too wide.
bool build_grid(std::span<const flow::FlowBody> bodies, std::span<const SegmentReach> reaches,
                std::span<const flow::FlowPulse> pulses, BodyGrid& g) {
  g.pulses.clear();
  g.pulse_lanes.assign((pulses.size() + 3) / 4, BodyGrid::PulseLanes{});
  for (std::size_t i = 0; i < pulses.size(); ++i) {
    const PulseNow& n = g.pulses.emplace_back(pulse_now(pulses[i]));
    BodyGrid::PulseLanes& l = g.pulse_lanes[i / 4];
    const std::size_t k = i % 4;
    l.x[k] = pulses[i].position.x;
    l.y[k] = pulses[i].position.y;
    l.z[k] = pulses[i].position.z;
    l.far2[k] = n.far2;
    l.env[k] = n.env;
    l.depth[k] = n.depth;
    l.lift[k] = n.lift;
    l.reach[k] = n.reach;
    l.reach2[k] = n.reach2;
  }
  // Lanes past the last pulse reach nothing.
  for (std::size_t i = pulses.size(); i % 4 != 0; ++i) g.pulse_lanes[i / 4].far2[i % 4] = -1.0f;
  g.by_body.assign(bodies.size(), BodyGrid::Entry{});
  g.lanes.clear();
  float lo_x = 3.0e38f, lo_z = 3.0e38f, hi_x = -3.0e38f, hi_z = -3.0e38f;
  std::uint32_t k = 0;
  bool any = false;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const flow::FlowBody& b = bodies[i];
    if (!(b.bounds_radius2 >= 0.0f)) continue;
    BodyGrid::Entry& made = g.by_body[i];
    made.cx = b.bounds_centre.x;
    made.cz = b.bounds_centre.y;
    made.r2 = b.bounds_radius2;
    made.body = static_cast<std::uint32_t>(i);
    // A sphere round the segments' reach spheres (with spare for rounding); an empty body's
    // holds nothing.
    glm::vec3 mid{0.0f};
    for (std::size_t j = 0; j < b.segments.size(); ++j) mid += reaches[k + j].centre;
    if (!b.segments.empty()) mid /= static_cast<float>(b.segments.size());
    float reach = -1.0f;
    for (std::size_t j = 0; j < b.segments.size(); ++j)
      reach = std::max(reach, len(reaches[k + j].centre - mid) + std::sqrt(reaches[k + j].radius2));
    const float rs = reach < 0.0f ? -1.0f : reach * 1.001f + 0.01f;
    made.segments = {mid, rs < 0.0f ? -1.0f : rs * rs};
    // A column is near within 3 inner radii, a moving part within 1.25.
    float bare = -1.0f;
    for (const flow::FlowSegment& seg : b.segments)
      bare = std::max(bare, len(0.5f * (seg.start + seg.end) - mid) + 0.5f * len(seg.end - seg.start) +
                                (seg.body != 0 ? 3.0f : 1.25f) * seg.radius);
    made.bare = bare < 0.0f ? -1.0f : bare * 1.001f + 0.01f;
    // A stamp acts within its radius: a little more, for rounding.
    std::array<float, 4> box{3.0e38f, 3.0e38f, -3.0e38f, -3.0e38f};
    for (const flow::FlowStamp& s : b.stamps) {
      const float r = s.radius * 1.001f + 0.01f;
      box[0] = std::min(box[0], s.position.x - r);
      box[1] = std::min(box[1], s.position.z - r);
      box[2] = std::max(box[2], s.position.x + r);
      box[3] = std::max(box[3], s.position.z + r);
    }
    made.stamps = box;
    made.lanes = static_cast<std::uint32_t>(g.lanes.size());
    for (std::size_t j = 0; j < b.segments.size(); ++j) {
      if (j % 4 == 0) g.lanes.push_back(BodyGrid::SegmentLanes{});
      BodyGrid::SegmentLanes& l = g.lanes.back();
      const flow::FlowSegment& seg = b.segments[j];
      const glm::vec3 e = seg.end - seg.start;
      const std::size_t lane = j % 4;
      l.sx[lane] = seg.start.x;
      l.sy[lane] = seg.start.y;
      l.sz[lane] = seg.start.z;
      l.ex[lane] = e.x;
      l.ey[lane] = e.y;
      l.ez[lane] = e.z;
      l.e2[lane] = len2(e);
      l.radius[lane] = seg.radius;
      l.column[lane] = seg.body != 0 ? 0xffffffffu : 0u;
    }
    const std::uint32_t first = k;
    k += static_cast<std::uint32_t>(b.segments.size());
    for (std::size_t j = 0; j < b.segments.size(); ++j)
      if (!(std::isfinite(reaches[first + j].radius2) && std::isfinite(reaches[first + j].centre.x) &&
            std::isfinite(reaches[first + j].centre.y) && std::isfinite(reaches[first + j].centre.z)))
        return false;
    for (const flow::FlowVortex& v : b.vortices)
      if (!(std::isfinite(v.x) && std::isfinite(v.z))) return false;
    if (!(std::isfinite(b.bounds_radius2) && std::isfinite(b.bounds_centre.x) && std::isfinite(b.bounds_centre.y)))
      return false;
    // A little more than the radius, so that rounding in the bounds test never reaches past it.
    const float r = std::sqrt(b.bounds_radius2) * 1.001f + 0.01f;
    lo_x = std::min(lo_x, b.bounds_centre.x - r);
    lo_z = std::min(lo_z, b.bounds_centre.y - r);
    hi_x = std::max(hi_x, b.bounds_centre.x + r);
    hi_z = std::max(hi_z, b.bounds_centre.y + r);
    any = true;
  }
  g.x0 = lo_x;
  g.z0 = lo_z;
  g.cell = 4.0f;
  g.nx = g.nz = 0;
  g.start.assign(1, 0);
  g.entries.clear();
  g.vortex_start.assign(1, 0);
  g.vortex_entries.clear();
  if (!any) return true;
  const float span = std::max(hi_x - lo_x, hi_z - lo_z);
  if (!(span < 4096.0f)) return false;
  g.cell = std::max(4.0f, span / 64.0f);
  g.nx = static_cast<int>(std::floor((hi_x - lo_x) / g.cell)) + 1;
  g.nz = static_cast<int>(std::floor((hi_z - lo_z) / g.cell)) + 1;
  const auto cells = static_cast<std::size_t>(g.nx * g.nz);
  std::vector<std::uint32_t> count(cells + 1, 0);
  // Every cell the circle (x, z, r) reaches; the cells grow by 5 cm for points rounded into them.
  const auto cells_of = [&](float cx, float cz, float r, auto&& f) {
    const auto cell_of = [&](float v, float origin, int n) {
      return std::clamp(static_cast<int>(std::floor((v - origin) / g.cell)), 0, n - 1);
    };
    const int x0 = cell_of(cx - r, g.x0, g.nx), x1 = cell_of(cx + r, g.x0, g.nx);
    const int z0 = cell_of(cz - r, g.z0, g.nz), z1 = cell_of(cz + r, g.z0, g.nz);
    const auto gap = [&](float v, int k, float origin) {
      const float lo = origin + static_cast<float>(k) * g.cell - 0.05f, hi = lo + g.cell + 0.1f;
      return std::max({lo - v, v - hi, 0.0f});
    };
    for (int z = z0; z <= z1; ++z) {
      const float dz = gap(cz, z, g.z0);
      for (int x = x0; x <= x1; ++x) {
        const float dx = gap(cx, x, g.x0);
        if (dx * dx + dz * dz <= r * r) f(static_cast<std::size_t>(z * g.nx + x), x, z);
      }
    }
  };
  // Within its bounds, a body's segments and stamps reach no further than its segment sphere and
  // stamp box: cells beyond both need not list it.
  const auto reaches_cell = [&](const BodyGrid::Entry& e, int x, int z) {
    const float lo_x = g.x0 + static_cast<float>(x) * g.cell - 0.05f, hi_x = lo_x + g.cell + 0.1f;
    const float lo_z = g.z0 + static_cast<float>(z) * g.cell - 0.05f, hi_z = lo_z + g.cell + 0.1f;
    if (lo_x <= e.stamps[2] && hi_x >= e.stamps[0] && lo_z <= e.stamps[3] && hi_z >= e.stamps[1]) return true;
    if (!(e.segments.radius2 >= 0.0f)) return false;
    const float dx = std::max({lo_x - e.segments.centre.x, e.segments.centre.x - hi_x, 0.0f});
    const float dz = std::max({lo_z - e.segments.centre.z, e.segments.centre.z - hi_z, 0.0f});
    return dx * dx + dz * dz <= e.segments.radius2;
  };
  const auto each = [&](auto&& f) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const flow::FlowBody& b = bodies[i];
      if (!(b.bounds_radius2 >= 0.0f)) continue;
      const float r = std::sqrt(b.bounds_radius2) * 1.001f + 0.01f;
      cells_of(b.bounds_centre.x, b.bounds_centre.y, r, [&](std::size_t c, int x, int z) {
        if (reaches_cell(g.by_body[i], x, z)) f(c, i);
      });
    }
  };
  // A vortex swirls within 3.2 m of its axis.
  const auto each_vortex = [&](auto&& f) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      const flow::FlowBody& b = bodies[i];
      if (!(b.bounds_radius2 >= 0.0f)) continue;
      for (const flow::FlowVortex& v : b.vortices)
        cells_of(v.x, v.z, 3.3f, [&](std::size_t c, int, int) { f(c, b, v); });
    }
  };
  // The cells are walked once, listing (cell, item) in walk order; a stable sort by cell keeps
  // each cell's items in body order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
  const auto sort_into = [&](std::vector<std::uint32_t>& start, auto& out, auto&& entry) {
    for (const auto& [c, item] : listed) ++count[c + 1];
    for (std::size_t c = 1; c <= cells; ++c) count[c] += count[c - 1];
    start = count;
    out.resize(count[cells]);
    for (const auto& [c, item] : listed) out[count[c]++] = entry(item);
  };
  each([&](std::size_t c, std::size_t i) { listed.emplace_back(c, i); });
  sort_into(g.start, g.entries, [&](std::uint32_t i) { return g.by_body[i]; });
  listed.clear();
  count.assign(cells + 1, 0);
  std::vector<BodyGrid::VortexEntry> vortices;
  each_vortex([&](std::size_t c, const flow::FlowBody& b, const flow::FlowVortex& v) {
    if (vortices.empty() || vortices.back().vortex != &v)
      vortices.push_back({v.x, v.z, b.bounds_centre.x, b.bounds_centre.y, b.bounds_radius2, &v});
    listed.emplace_back(c, vortices.size() - 1);
  });
  sort_into(g.vortex_start, g.vortex_entries, [&](std::uint32_t i) { return vortices[i]; });
  return true;
}

bool step_one(const StepContext& ctx, const BodyGrid* grid, ExpMemo& memo_exp, Particle& p) {
  if (p.frozen != 0) return true;
  const float dt = ctx.dt;
  p.life -= dt;
  p.age += dt;
  if (p.life <= 0.0f) return false;
  if (p.wind_coupling > 0.0f) {
    couple(ctx, grid, memo_exp, p);
  } else {
    p.velocity *= memo_exp(-p.drag * dt);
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

}  // namespace

FlowSample flow_at(const FlowLists& flow, glm::vec3 p, float size) { return flow_in(flow, nullptr, p, size); }

bool step_particle(const StepContext& ctx, Particle& p) {
  ExpMemo memo_exp;
  return step_one(ctx, nullptr, memo_exp, p);
}

void emit_ambient(Fx& fx, float dt, double time, const Terrain& terrain, const air::Air& air) {
  release_delayed(fx, dt);
  flow::update(fx.flows, fx.pulses, dt, air);
  bool flowing = !fx.pulses.empty();
  for (const flow::FlowBody& b : fx.flows) flowing = flowing || b.bounds_radius2 >= 0.0f;
  std::vector<SegmentReach> reaches;
  if (flowing) segment_reaches(fx.flows, reaches);
  const StepContext billow{
      dt, flowing ? std::optional<FlowLists>(FlowLists{fx.flows, fx.pulses, reaches}) : std::nullopt, terrain, air};
  BodyGrid grid;
  const bool gridded = flowing && build_grid(fx.flows, reaches, fx.pulses, grid);
  step_pool(billow, gridded ? &grid : nullptr, fx.billow);
  step_pool(StepContext{dt, std::nullopt, terrain, air}, nullptr, fx.glow);
  step_lights(fx, dt);
  step_blast_fronts(fx, dt);
  step_warm(fx, dt);
  expire_gouges(fx, static_cast<float>(time));
}

}  // namespace kor::fx
