// The gait: rest points, classic stepping, the stepping cycle of the other
// handling models, swings and touchdowns; and the skid steps that replace them
// while a skid runs.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::gait {
namespace {

// Drives two feet from one clock, g.phase, which runs 0 to 1 with foot 1 half a cycle behind foot
// 0. A foot's local phase below duty is its planted window, and the rest is its swing window.
// start_cycle fits the clock to the feet as they stand, advance_cycle moves it and lifts feet, and
// place_leg carries a lifted foot so that it lands as its local phase wraps. In a skid,
// skid_velocity changes the velocity and moves g.recover from sliding to recovery, and skid_steps
// reads that state to place the feet.
float frac(float x) { return x - std::floor(x); }
float ease(float s) { return s < 0.5f ? 2.0f * s * s : 1.0f - 2.0f * (1.0f - s) * (1.0f - s); }
float hdist(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
float ground_at(const GaitInput& in, float x, float z) {
  return world::ground_height_at(in.terrain, x, z, in.body.y);
}
// Share of a gap to close in one tick. The exponential makes the result independent of how time is
// cut into ticks: k = 12 at 1/60 s closes about 18%.
float blend_k(float k, float dt) { return 1.0f - math::exp(-k * dt); }

// Bigger bodies step more slowly: at speed 10, size 1 gives 0.95 cycles per second and size 4
// about 0.31.
float cadence(const GaitInput& in) { return (0.045f * in.speed / in.size + 0.5f) / std::sqrt(in.size); }
// Running starts at a speed of 6.6 per unit of size and is complete at 11.5.
float run_target(const GaitInput& in) { return mech::smooth01((in.speed / in.size - 6.6f) / 4.9f); }
// Below 0.3 the velocity has no dependable direction and dividing by it would blow up, so the
// facing stands in.
Vec3 travel(const GaitInput& in) {
  if (in.speed > 0.3f) return Vec3{in.vel.x / in.speed, 0.0f, in.vel.z / in.speed};
  return Vec3{in.forward.x, 0.0f, in.forward.z};
}
// A full run brings the feet 28% closer to the centre line.
float side_offset(const Gait& g, const Foot& f, float size) { return f.side * 1.18f * size * 1.02f * (1.0f - 0.28f * g.run); }

void set_rates(Gait& g, const GaitInput& in) {
  const float r = run_target(in);
  g.cadence = cadence(in);
  // Planted share is 0.62 when walking, so both feet overlap on the ground, and 0.34 at a full
  // run, which leaves moments with both in the air.
  g.duty = 0.62f - 0.28f * r;
  g.run = mech::blend(g.run, r, 6.0f, in.dt);
}

// Height of a swing above its line, and the drawn point of a swinging foot.
float arc_height(float q, float run, float lift) {
  q = std::clamp(q, 0.0f, 1.0f);
  const float qq = q + (1.0f - q) * (0.45f * run * q);
  // The exponent changes at the top of the arc, where the sine is 1 and any power of it is 1, so
  // the height doesn't jump. The max keeps a tiny negative sine near the end from turning into
  // NaN.
  const float n = qq < 0.5f ? 0.8f + 0.8f * run : 0.8f;
  return std::pow(std::max(math::sin(kPi * qq), 0.0f), n) * lift;
}

void lift_foot(Gait& g, std::size_t i, Foot& f, const GaitInput& in) {
  const float c = g.cadence;
  const float d = g.duty;
  // Seconds until this foot's local phase wraps, which is its touchdown. At speed 5 and size 1 the
  // cadence is 0.725, so a lift at local phase 0.62 leaves about 0.52 s.
  const float t = (1.0f - frac(g.phase + 0.5f * static_cast<float>(i))) / std::max(c, 0.05f);
  const float stride = in.speed * d / std::max(c, 0.05f);
  f.swinging = true;
  f.phase = 0.0f;
  f.duration = (1.0f - d) / std::max(c, 0.3f);
  f.swing_from = f.planted;
  // Lands half a stride ahead of where the body will be at touchdown, so the body passes over the
  // foot midway through its planted window. In the example above that is about 2.6 of travel plus
  // 2.1 of half stride.
  Vec3 to = in.body + in.vel * t + travel(in) * (stride / 2.0f) + in.right * side_offset(g, f, in.size);
  to.y = ground_at(in, to.x, to.z);
  f.swing_to = to;
  // Disarmed until it has been planted in its planted window again, so one swing window can't lift
  // the same foot twice.
  g.armed[i] = false;
  f.lift = std::sqrt(in.size) * (0.45f + 0.18f * std::min(hdist(f.swing_from, f.swing_to), 3.8f) + 0.85f * g.run);
}

}  // namespace

void start_cycle(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in) {
  set_rates(g, in);
  const float d = g.duty;
  std::size_t k;
  if (feet[0].swinging) {
    k = 0;
  } else if (feet[1].swinging) {
    k = 1;
  } else {
    // The rear foot leads.
    const Vec3 u = travel(in);
    const float p0 = dot(feet[0].planted - in.body, u), p1 = dot(feet[1].planted - in.body, u);
    k = p1 < p0 ? 1 : 0;
  }
  const float kf = static_cast<float>(k);
  // A swing under way is mapped into the swing window: with duty 0.62 and the swing half done, the
  // local phase becomes 0.81. Otherwise the foot is put just short of its lift point and armed, so
  // it leaves as soon as the clock moves on.
  if (feet[k].swinging)
    g.phase = frac(d + (1.0f - d) * std::clamp(feet[k].phase, 0.0f, 1.0f) - 0.5f * kf);
  else
    g.phase = frac(d - 0.5f * kf - 0.0001f);
  g.armed[k] = !feet[k].swinging;
  const std::size_t o = 1 - k;
  const bool w = frac(g.phase + 0.5f * static_cast<float>(o)) < d;
  // A foot still in the air while the clock has it planted is late. A planted foot in its swing
  // window stays unarmed and waits for the next round.
  if (feet[o].swinging) {
    g.armed[o] = false;
    g.late[o] = w;
  } else {
    g.armed[o] = w;
    g.late[o] = false;
  }
  g.late[k] = false;
  g.cycling = true;
}

std::uint8_t advance_cycle(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in) {
  set_rates(g, in);
  const float c = g.cadence, d = g.duty;
  const std::array<float, 2> before = {frac(g.phase), frac(g.phase + 0.5f)};
  g.phase = frac(g.phase + c * in.dt);
  const Vec3 u = travel(in);
  std::uint8_t mask = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    Foot& f = feet[i];
    const float q = frac(g.phase + 0.5f * static_cast<float>(i));
    if (f.swinging) {
      // A local phase that drops has wrapped, so the touchdown time passed with the foot still up.
      // The flag holds until the foot is planted.
      g.late[i] = g.late[i] || before[i] > q;
      continue;
    }
    g.late[i] = false;
    const Vec3 off{f.planted.x - in.body.x, 0.0f, f.planted.z - in.body.z};
    const float dist = length(off);
    // Left behind: more than 3.3 sizes from the body and not clearly ahead of it along the travel
    // direction.
    const bool lagging = dist > 3.3f * in.size && dot(off, u) < 0.3f * dist;
    bool lift = false, rephase = false;
    if (q < d) {
      if (lagging) lift = rephase = true;
      else g.armed[i] = true;
    } else {
      lift = lagging || g.armed[i];
      // Within 0.15 of the lift point the clock is close enough and is left alone.
      rephase = lagging && q > d + 0.15f;
    }
    // Moves the clock to this foot's lift point. It must happen before lift_foot, which reads the
    // phase for its landing time, and only while the other foot is planted, since a jump would
    // upset its swing. Disarming the other foot stops both from lifting together at a running
    // duty.
    if (rephase && !feet[1 - i].swinging) {
      g.phase = frac(d - 0.5f * static_cast<float>(i));
      g.armed[1 - i] = false;
    }
    if (lift) {
      lift_foot(g, i, f, in);
      mask = static_cast<std::uint8_t>(mask | (1u << i));
    }
  }
  return mask;
}

void place_leg(const Gait& g, std::size_t index, Foot& foot, const GaitInput& in) {
  const float dt = in.dt;
  const float p = foot.phase;
  const float c = g.cadence;
  const bool late = g.late.at(index);
  const float t_left = late ? 0.04f : 1.0f - frac(g.phase + 0.5f * static_cast<float>(index));
  // Share of the remaining swing to cover this tick, so the foot arrives as the clock wraps. From
  // phase 0.5 with 0.19 of a cycle left, cadence 0.725 and 1/60 s, that is about 6%, giving 0.532.
  // A late foot gets at least a 0.1 s pace, then held back by the caps that follow.
  const float k = late ? std::max(c * dt / 0.04f, (dt / 0.1f) / std::max(1.0f - p, 0.001f))
                       : c * dt / std::max(t_left, 0.0001f);
  const float p1 = k < 1.0f ? p + (1.0f - p) * k : 1.0f;
  // No full swing takes less than 0.16 s.
  const float p2 = std::min(p1, p + dt / 0.16f);
  const float span = hdist(foot.swing_from, foot.swing_to);
  const float w = std::max(4.0f * std::min(p, 1.0f - p), 0.5f);
  const float p3 = p + 40.0f * dt / std::max(w * span, 0.001f);
  foot.phase = std::min(p2, p3);
  // The landing point follows the body until 68% of the swing and then holds still; a late foot
  // keeps following.
  if (foot.phase < 0.68f || late) {
    const float fresh = cadence(in);
    const float stride = in.speed * g.duty / std::max(fresh, 0.05f);
    const Vec3 aim = in.body + in.vel * (t_left / std::max(g.cadence, 0.05f)) + travel(in) * (0.5f * stride) +
                     in.right * side_offset(g, foot, in.size);
    const float kk = blend_k(12.0f, dt);
    foot.swing_to.x += (aim.x - foot.swing_to.x) * kk;
    foot.swing_to.z += (aim.z - foot.swing_to.z) * kk;
    foot.swing_to.y = ground_at(in, foot.swing_to.x, foot.swing_to.z);
  }
}

void stop_cycle(Gait& g, std::array<Foot, 2>& feet) {
  if (!g.cycling) return;
  // The clock no longer times these swings, so each gets a duration of its own, between 0.35 and
  // 1.2 s.
  for (Foot& f : feet)
    if (f.swinging) f.duration = std::clamp((1.0f - g.duty) / std::max(g.cadence, 0.3f), 0.35f, 1.2f);
  g.cycling = false;
}

float step_weight(const Gait& g, float speed, float top) {
  // 0.55 when barely moving, 1.0 at top speed without running, at most 1.55 with the run blend
  // full.
  return 0.55f + 0.45f * std::clamp(speed / std::max(top, 0.1f), 0.0f, 1.0f) + 0.55f * g.run;
}

Vec3 skid_velocity(Gait& g, Vec3 v, Vec3 desired, float size, float dt) {
  g.skid_time += dt;
  const float ml = std::hypot(desired.x, desired.z);
  // With little input the last wanted direction is kept.
  if (ml > 0.5f) g.facing = Vec3{desired.x / ml, 0.0f, desired.z / ml};
  bool ends = false;
  if (g.recover >= 0.0f) {
    g.recover += dt;
    const float dx = desired.x - v.x, dz = desired.z - v.z;
    const float dl = std::hypot(dx, dz);
    // Recovery turns the velocity toward the wanted one by at most 20 per second, for 0.3 s, and
    // then the skid ends.
    const float k = dl > 20.0f * dt ? 20.0f * dt / dl : 1.0f;
    v.x += dx * k;
    v.z += dz * k;
    ends = g.recover >= 0.3f;
  } else {
    const float speed = std::hypot(v.x, v.z);
    if (speed < 0.001f) {
      mech::end_skid(g);
      return v;
    }
    g.skid_dir = Vec3{v.x / speed, 0.0f, v.z / speed};
    const Vec3 dir = g.skid_dir, f = g.facing;
    const float angle = math::atan2(std::fabs(dir.z * f.x - dir.x * f.z), dot(dir, f));
    // Without input the mech just brakes, and the skid ends once the speed is under three sizes.
    if (ml <= 0.5f) {
      const float cut = std::min(11.7f * dt, speed);
      v.x -= dir.x * cut;
      v.z -= dir.z * cut;
      ends = speed < 3.0f * size;
    } else if (g.skid_time > 1.3f || speed < 3.0f * size || angle < 0.42f) {
      g.recover = 0.0f;
    } else {
      Vec3 n = f - dir * dot(f, dir);
      const float nl = length(n);
      // Sideways part of the wanted direction. It vanishes when the mech wants to go almost
      // straight back, and then the side opposite the body's swing decides.
      n = nl > 0.12f ? n / nl : -g.swing_out;
      v.x += (13.0f * n.x - 9.0f * dir.x) * dt;
      v.z += (13.0f * n.z - 9.0f * dir.z) * dt;
    }
  }
  if (ends) mech::end_skid(g);
  return v;
}

namespace {

// One tick of a quick skid step toward `goal`; true when the foot lands.
bool skid_swing(const Gait& g, Foot& f, Vec3 goal, const GaitInput& in) {
  const float dt = in.dt;
  const float p = f.phase;
  const float span = hdist(f.swing_from, f.swing_to);
  // Slope of ease at this phase, floored at 0.5, so the cap below limits the foot's real
  // horizontal speed to about 40. With a span of 4 at mid swing the slope is 2, and a 1/60 s tick
  // may advance the phase by 0.083.
  const float w = std::max(4.0f * std::min(p, 1.0f - p), 0.5f);
  const float pn = std::min({p + dt / std::max(f.duration, 0.05f), 1.0f, p + 40.0f * dt / std::max(w * span, 0.001f)});
  f.phase = pn;
  if (pn < 0.8f) {
    const float k = blend_k(12.0f, dt);
    f.swing_to.x += (goal.x - f.swing_to.x) * k;
    f.swing_to.z += (goal.z - f.swing_to.z) * k;
    f.swing_to.y = ground_at(in, f.swing_to.x, f.swing_to.z);
  }
  const float e = ease(pn);
  f.drawn.x = f.swing_from.x + (f.swing_to.x - f.swing_from.x) * e;
  f.drawn.z = f.swing_from.z + (f.swing_to.z - f.swing_from.z) * e;
  f.drawn.y = f.swing_from.y + (f.swing_to.y - f.swing_from.y) * e + arc_height(pn, g.run, f.lift);
  f.tilt = 0.35f * math::sin(kPi * pn);
  if (pn < 1.0f) return false;
  f.swinging = false;
  f.planted = f.drawn = f.swing_to;
  return true;
}

}  // namespace

SkidStepResult skid_steps(Gait& g, std::array<Foot, 2>& feet, const GaitInput& in) {
  const float dt = in.dt, s = in.size;
  const float k5 = blend_k(5.0f, dt), k8 = blend_k(8.0f, dt), k10 = blend_k(10.0f, dt);
  // Positive for the foot on the side the body swings to.
  const std::array<float, 2> out = {feet[0].side * dot(in.right, g.swing_out), feet[1].side * dot(in.right, g.swing_out)};
  SkidStepResult res;
  // Runs once per recovery: the foot further to the outside stays as anchor and the other one
  // steps.
  if (g.recover >= 0.0f && !g.recover_started) {
    g.anchor = out[0] < out[1] ? 1 : 0;
    g.recover_started = true;
    Foot& o = feet[1 - g.anchor];
    float m = 0.0f;
    if (o.swinging) {
      m = o.phase;
    } else {
      o.swinging = true;
      o.swing_to = o.planted;
      o.lift = std::sqrt(s) * (0.7f + 0.4f * std::min(g.skid_speed / 12.5f, 1.0f));
    }
    // A foot already halfway through a swing restarts with 0.1275 s. Starting from its drawn point
    // keeps it from jumping.
    o.duration = std::max((1.0f - m) * 0.25500003f, 0.1f);
    o.phase = 0.0f;
    o.swing_from = o.drawn;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    Foot& f = feet[i];
    const bool outside = out[i] > 0.0f;
    if (g.recover < 0.0f) {
      const Vec3 rest = in.body + in.right * (f.side * 1.18f * 1.45f * s) + g.skid_dir * (outside ? 1.25f * s : 0.15f * s);
      if (!f.swinging) {
        const Vec3 old = f.planted;
        // A sliding foot is carried along with the body and eased toward its wide rest point. It
        // stays planted, and the distance it scraped goes out in slid.
        Vec3 p{f.planted.x + in.vel.x * dt, 0.0f, f.planted.z + in.vel.z * dt};
        p.x += (rest.x - p.x) * k5;
        p.z += (rest.z - p.z) * k5;
        p.y = ground_at(in, p.x, p.z) - 0.07f * s;
        res.slid[i] = hdist(old, p);
        f.planted = f.drawn = p;
        f.tilt += ((outside ? -0.16f : -0.08f) - f.tilt) * k8;
      } else {
        const float t = (1.0f - f.phase) * f.duration;
        f.duration = std::min(f.duration, 0.32f);
        f.lift += (0.35f * s - f.lift) * k10;
        const Vec3 goal{rest.x + in.vel.x * t, 0.0f, rest.z + in.vel.z * t};
        if (skid_swing(g, f, goal, in)) res.landed = static_cast<std::uint8_t>(res.landed | (1u << i));
      }
    } else if (!f.swinging) {
      f.drawn = f.planted;
    } else {
      const float t = (1.0f - f.phase) * f.duration;
      const Vec3 fc = g.facing;
      // Recovery steps land 0.9 sizes ahead in the wanted direction and to the foot's own side,
      // led by the travel expected in the time left.
      const Vec3 goal = in.body + Vec3{in.vel.x * t, 0.0f, in.vel.z * t} + fc * (0.9f * s) +
                        Vec3{fc.z, 0.0f, -fc.x} * (f.side * 1.18f * s);
      if (skid_swing(g, f, goal, in)) res.landed = static_cast<std::uint8_t>(res.landed | (1u << i));
    }
  }
  return res;
}

}  // namespace kor::gait
