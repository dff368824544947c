// Storm sky, plumes and vents for the frame, and the plumes' sight measure.
#include "sim/core/frame_uniforms.h"

#include <algorithm>
#include <cmath>

#include "sim/common/noise.h"
#include "sim/core/world.h"
#include "sim/weather/weather.h"

namespace kor {
namespace {

struct Plume {
  Vec3 centre{0.0f};
  float radius = 0.0f;
  float thickness = 0.0f;
};

// Both the drawn plumes and the sight measure come from this function, so what hides a target
// matches what is seen.
Plume plume_at(const volcano::AshCloud& c, float t) {
  const float age = std::max(t - c.born, 0.0f);
  const float h = std::min(age / 9.0f, 1.0f);
  // Smooth rise over the first 9 s. At age 4.5 it is 0.5, which makes the radius 0.7 of c.radius
  // plus 0.27 of steady growth.
  const float rise = (3.0f - 2.0f * h) * h * h;
  Plume p;
  p.radius = (0.4f + 0.6f * rise) * c.radius + 0.06f * age;
  // The centre sits 0.4675 R above the base while the half-height is 0.55 R, so the underside
  // stays slightly below base_y as the plume grows.
  p.centre = {c.start_x + c.vx * age, c.base_y + 0.55f * 0.85f * p.radius, c.start_z + c.vz * age};
  const double from = static_cast<double>(c.life - 15.0f);  // rounded to f32 first
  // Fades over the last 15 s of life: with a life of 60 and an age of 52.5, q is 0.5 and half the
  // thickness is left.
  const double q = std::clamp((static_cast<double>(age) - from) / (static_cast<double>(c.life) - from), 0.0, 1.0);
  const auto fade = static_cast<float>((3.0 - 2.0 * q) * q * q);
  p.thickness = (1.0f - fade) * std::min(rise, 1.0f);
  return p;
}

}  // namespace

namespace fx {

SkyUniform sky_uniform(const World& w, float t, glm::vec2 eye) {
  SkyUniform s;
  if (!w.farm) return s;
  s.present = 1;
  // The brightest strike wins; flashes do not add up, which keeps the value within 1. A flash
  // drops to about 0.37 after 0.11 s.
  for (const Strike& k : w.farm->strikes)
    if (t - k.time >= 0.0f) s.flash = std::max(s.flash, math::exp((t - k.time) / -0.11f));
  const double big_t = w.time;
  const double u = -0.8211092467307137 * big_t * 0.15 + static_cast<double>(eye.x) * 0.5 * 0.017;
  const double v = 0.5707710617518376 * big_t * 0.15 + static_cast<double>(eye.y) * 0.5 * 0.017;
  const double w1 = noise::value2d(u, v);
  const double w2 = noise::value2d(2.3 * u + 3.1, 2.3 * v + 1.7);
  // Blended noise of 0.5 or less gives a shade of 0.45, 0.66 gives 0.65, and 0.82 or more gives
  // 0.85.
  const double k = std::clamp((0.35 * w2 + 0.65 * w1 - 0.5) / 0.32, 0.0, 1.0);
  s.shade = static_cast<float>((3.0 - 2.0 * k) * k * k * 0.4 + 0.45);
  const glm::vec2 wind = weather::wind_vector(eye.x, eye.y, big_t);
  s.wind_x = wind.x;
  s.wind_z = wind.y;
  return s;
}

}  // namespace fx

namespace volcano {

PlumeUniform plume_uniform(const World& w, float t) {
  PlumeUniform u;
  if (!w.volcano) return u;
  u.present = 1;
  // The record has four slots, so later clouds are left out; plume_occlusion applies the same
  // limit.
  const std::size_t n = std::min<std::size_t>(w.volcano->clouds.size(), 4);
  for (std::size_t i = 0; i < n; ++i) {
    const Plume p = plume_at(w.volcano->clouds[i], t);
    u.plumes[i] = {p.centre, p.radius};
    u.thickness[static_cast<glm::length_t>(i)] = p.thickness;
  }
  return u;
}

VentUniform vent_uniform(const World& w, float t) {
  VentUniform u;
  if (!w.volcano) return u;
  u.present = 1;
  // Carries the vent timers on from the last simulated time to the render time, so the glow moves
  // smoothly between ticks.
  const float dt = std::max(t - static_cast<float>(w.time), 0.0f);
  const std::size_t n = std::min<std::size_t>(w.volcano->vents.size(), 5);
  for (std::size_t i = 0; i < n; ++i) {
    const Vent& v = w.volcano->vents[i];
    // Idle glow. Rumbling raises it to 1 over 2.6 s; any other state starts at 1 and sinks to 0.5,
    // over 6 s for a big vent and 3.5 s for the rest.
    float glow = 0.12f;
    if (v.state == VentState::Rumbling)
      glow = 0.12f + 0.88f * math::pow(std::min((v.timer + dt) / 2.6f, 1.0f), 1.5f);
    else if (v.state != VentState::Idle)
      glow = 1.0f - 0.5f * std::min((v.timer + dt) / (v.big ? 6.0f : 3.5f), 1.0f);
    u.vents[i] = {v.pos.x, v.pos.z, 9.0f, glow};
  }
  return u;
}

float plume_occlusion(const World& w, Vec3 a, Vec3 b) {
  if (!w.volcano) return 0.0f;
  const auto t = static_cast<float>(w.time);
  const Vec3 dir = b - a;
  const float len = length(dir);
  float sum = 0.0f;
  const std::size_t n = std::min<std::size_t>(w.volcano->clouds.size(), 4);
  for (std::size_t i = 0; i < n; ++i) {
    const Plume p = plume_at(w.volcano->clouds[i], t);
    if (!(p.thickness > 0.0f)) continue;
    // The plume is an ellipsoid of semi-axes R across and 0.55 R up: scale it to a unit sphere.
    const Vec3 scale{1.0f / p.radius, 1.8181818f / p.radius, 1.0f / p.radius};
    const Vec3 o = (a - p.centre) * scale, e = dir * scale;
    // Coefficients of the quadratic for where the segment meets the unit sphere, with s running
    // from 0 at a to 1 at b. The floor on k2 covers a and b at the same point.
    const float k2 = std::max(dot(e, e), 1e-9f), k1 = dot(o, e), k0 = dot(o, o) - 1.0f;
    const float disc = k1 * k1 - k2 * k0;
    if (!(disc > 0.0f)) continue;
    const float root = std::sqrt(disc);
    const auto unit = [](float s) { return s == s ? std::clamp(s, 0.0f, 1.0f) : 0.0f; };
    const float s0 = unit((-k1 - root) / k2), s1 = unit((-k1 + root) / k2);
    if (!(s0 < s1)) continue;
    // Integrates a density of 1 at the centre falling to 0 at the surface. A segment spanning the
    // full diameter has k1 = -2 and k2 = 4, which gives 2 - 4/3 = 2/3.
    const float integral = (1.0f - dot(o, o)) * (s1 - s0) - k1 * (s1 * s1 - s0 * s0) -
                           k2 * (s1 * s1 * s1 - s0 * s0 * s0) / 3.0f;
    sum += p.thickness * 0.075f * len * integral;
  }
  return std::min(sum, 1.7f);
}

}  // namespace volcano
}  // namespace kor
