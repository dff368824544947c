/*
 * Records how mechs stir the air and lets those traces age. track turns one mech's shape and
 * motion into segments, foot stamps and shed vortices in the body with its id. update then drifts
 * and fades them with the wind, drops what is spent and recomputes each body's bounds, so it
 * belongs after the tick's track calls. Nothing here clears segments or the tracked mark, and
 * update takes an unmarked body for a mech that is gone.
 */
#include "sim/weather/flow.h"

#include <algorithm>
#include <cmath>

#include "sim/weather/air.h"

namespace kor::flow {
namespace {

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float length2(glm::vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The reference points into the vector and holds only until the next body is appended. A new body
// starts with bounds of 0, not negative, so idle already counts it.
FlowBody& body_of(std::vector<FlowBody>& flows, const Track& t) {
  for (FlowBody& b : flows)
    if (b.id == t.id) return b;
  FlowBody b;
  b.id = t.id;
  b.bounds_centre = {t.x, t.z};
  b.bounds_radius2 = 0.0f;
  flows.push_back(std::move(b));
  return flows.back();
}

void track_foot(FlowBody& b, const Track& t, std::size_t i, float moving2, float dt) {
  TrackedPoint& point = i == 0 ? b.first : b.second;
  float& speed = b.speeds[i];
  if (!t.legs[i]) {
    // Forgetting the sample keeps a returning leg from getting a speed measured across the gap.
    point.present = 0;
    speed = 0.0f;
    return;
  }
  const Leg& leg = *t.legs[i];
  glm::vec3 u{0.0f};
  if (point.present == 1) u = (leg.foot - point.last) / dt;
  // A jump of 30 m/s or more is a teleport, not a step.
  if (!finite(u) || length2(u) >= 900.0f) u = glm::vec3{0.0f};
  const float s = std::sqrt(length2(u));
  // A foot leaves a segment when the body moves faster than 0.1 m/s or the foot itself faster than
  // 0.8 m/s.
  if (moving2 > 0.01f || s > 0.8f)
    b.segments.push_back(FlowSegment{leg.upper, leg.foot, t.leg_radius, t.velocity, u, 0});
  // A stamp needs the drop within one tick: 2.0 then 0.3 m/s makes one, while 2.0, 1.0, 0.3 does
  // not. speed still holds the previous tick's value here, so it must be written last.
  if (t.leg_radius > 0.0f && s < 0.4f && speed > 1.6f)
    b.stamps.push_back(FlowStamp{leg.foot, 1.6f * t.leg_radius, 0.0f});
  point.present = 1;
  point.last = leg.foot;
  speed = s;
}

void shed(FlowBody& b, const Track& t, float top) {
  const glm::vec3 v = t.velocity;
  const float p = std::sqrt(v.x * v.x + v.z * v.z);
  if (!(p > 1.2f)) {
    b.shed_timer = 0.0f;
    return;
  }
  b.shed_timer += t.dt;
  // Wider or slower bodies shed less often: radius 1.5 at 6 m/s gives 0.6 s.
  const float interval = std::clamp(2.4f * t.radius / p, 0.25f, 1.4f);
  if (b.shed_timer < interval) return;
  b.shed_timer = 0.0f;
  const float dx = v.x / p, dz = v.z / p;
  const float back = 1.2f * t.radius, across = 0.45f * t.radius * b.side;
  const float core = 0.6f * t.radius;
  if (b.vortices.size() >= kMaxVortices) b.vortices.erase(b.vortices.begin());
  b.vortices.push_back(FlowVortex{t.x - back * dx + across * dz, t.z - back * dz - across * dx, t.floor, top,
                                  -1.6f * b.side * p * t.radius, core * core, 0.0f});
  b.side = -b.side;
}

struct Circle {
  float x, z, r;
};

// Puts a circle around everything the body holds. The centre is the mean of the parts, so the
// circle covers them all but need not be the smallest. The caller passes circles in so its storage
// is reused between bodies.
void refresh_bounds(FlowBody& b, std::vector<Circle>& circles) {
  circles.clear();
  for (const FlowSegment& s : b.segments) {
    // The margin is wider for the body's column: radius 1.5 reaches 7.5 m, while a leg of radius
    // 0.3 reaches 1.625 m.
    const float r = (s.radius + 1.0f) * (s.body ? 3.0f : 1.25f);
    circles.push_back({s.start.x, s.start.z, r});
    circles.push_back({s.end.x, s.end.z, r});
  }
  for (const FlowVortex& v : b.vortices) circles.push_back({v.x, v.z, 3.2f});
  for (const FlowStamp& s : b.stamps) circles.push_back({s.position.x, s.position.z, s.radius});
  if (circles.empty()) {
    b.bounds_centre = glm::vec2{0.0f};
    b.bounds_radius2 = -1.0f;
    return;
  }
  glm::vec2 sum{0.0f};
  for (const Circle& c : circles) sum += glm::vec2{c.x, c.z};
  const glm::vec2 centre = sum / static_cast<float>(circles.size());
  float reach = 0.0f;
  for (const Circle& c : circles) {
    const float dx = c.x - centre.x, dz = c.z - centre.y;
    reach = std::max(reach, std::sqrt(dx * dx + dz * dz) + c.r);
  }
  b.bounds_centre = centre;
  b.bounds_radius2 = reach * reach;
}

}  // namespace

void track(std::vector<FlowBody>& flows, const Track& t) {
  FlowBody& b = body_of(flows, t);
  if (!std::isfinite(t.x) || !std::isfinite(t.z) || !std::isfinite(t.bottom) || !std::isfinite(t.top)) return;
  if (!(t.radius > 0.0f) || !finite(t.velocity)) return;
  // Marked only after the checks, so a mech with an unusable shape doesn't count as tracked by
  // this call.
  b.tracked = 1;
  const float moving2 = length2(t.velocity);
  const float top = std::max(t.bottom, t.top);
  if (moving2 > 0.01f)
    b.segments.push_back(FlowSegment{{t.x, t.bottom, t.z}, {t.x, top, t.z}, t.radius, t.velocity, t.velocity, 1});
  // Foot speeds are divided by this, so a tick of zero length must not reach them.
  const float dt = std::max(t.dt, 1e-4f);
  track_foot(b, t, 0, moving2, dt);
  track_foot(b, t, 1, moving2, dt);
  shed(b, t, top);
}

void update(std::vector<FlowBody>& flows, std::vector<FlowPulse>& pulses, float dt, const air::Air& air) {
  // Strength falls to 37 % in 1.8 s, leaving about 8 % when a vortex is dropped at 4.5 s.
  const float decay = std::exp(-dt / 1.8f);
  std::vector<Circle> circles;
  for (FlowBody& b : flows) {
    for (FlowVortex& v : b.vortices) {
      v.strength *= decay;
      v.core2 += 1.6f * dt;
      v.age += dt;
      const glm::vec2 w = air::wind_at(air, v.x, v.z);
      v.x += 0.8f * w.x * dt;
      v.z += 0.8f * w.y * dt;
    }
    std::erase_if(b.vortices, [](const FlowVortex& v) { return v.age >= 4.5f; });
    for (FlowStamp& s : b.stamps) s.age += dt;
    std::erase_if(b.stamps, [](const FlowStamp& s) { return s.age >= 0.5f; });
    // Without this, a mech that comes back would measure its first step from an old foot position.
    if (b.tracked == 0) {
      b.first.present = 0;
      b.second.present = 0;
      b.speeds = {0.0f, 0.0f};
    }
    refresh_bounds(b, circles);
  }
  // A body outlives its mech until its last vortex and stamp have expired.
  std::erase_if(flows, [](const FlowBody& b) { return b.tracked == 0 && b.vortices.empty() && b.stamps.empty(); });
  for (FlowPulse& p : pulses) p.age += dt;
  std::erase_if(pulses, [](const FlowPulse& p) { return p.age >= 7.5f; });
}

void add_blast(std::vector<FlowPulse>& pulses, glm::vec3 point, float strength) {
  if (pulses.size() >= kMaxPulses) pulses.erase(pulses.begin());
  pulses.push_back(FlowPulse{point, std::max(strength, 0.05f), 0.0f});
}

}  // namespace kor::flow
