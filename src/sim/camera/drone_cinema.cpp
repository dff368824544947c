// The cinema style: a film camera that holds a shot around the subject, glides on
// springs and cuts to a better shot when the current one turns poor. World events
// become interest points it tries to keep in frame.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/camera/drone.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/common/world_event.h"
#include "sim/terrain/terrain.h"

namespace kor {

namespace {

using drone::kDeg;
using drone::ground0;
using drone::hdist;
using drone::noise1;

// Critically damped spring of rate w toward g.
void spring(float& x, float& u, float g, float w, float dt, bool angle) {
  // The closed-form solution, so a long step cannot overshoot through instability, and dt of 0
  // leaves x and u unchanged. Angles take the short way round.
  const float d = angle ? drone::wrap(x - g) : x - g;
  const float q = (u + w * d) * dt;
  const float k = math::exp(-w * dt);
  u = (u - w * q) * k;
  x = g + (d + q) * k;
  if (angle) x = drone::wrap(x);
}

bool short_high(const Drone& d, Vec3 p, Vec3 s) { return p.y > s.y + 4.0f && drone::mark_height_at(d, p) < 7.5f; }

// Bearing is in degrees from the base yaw, and height is above the subject.
struct Regular {
  float distance, bearing, height;
};
// Kind 5 has no row here: update_cinema builds it from the floor height at each spot.
constexpr std::array<Regular, 5> kKinds = {
    {{26.0f, 22.0f, 6.5f}, {34.0f, 72.0f, 5.0f}, {46.0f, 40.0f, 22.0f}, {20.0f, 32.0f, 2.8f}, {32.0f, 105.0f, 8.0f}}};

}  // namespace

// Gives each event kind a weight, a hold time and a kick `a`, then stores or merges the point.
// Kinds not listed are ignored.
void Drone::note_event(const WorldEvent& ev, Vec3 subject) {
  if (style != CameraStyle::Cinema) return;
  Vec3 p{ev.f32_at(4), ev.f32_at(8), ev.f32_at(12)};
  float wt = 0.0f, hold = 0.0f, a = 0.0f;
  switch (ev.kind()) {
    case 2:
      wt = ev.variant() ? 0.8f : 0.4f;
      break;
    case 3:
    case 25:
      wt = 0.6f;
      break;
    case 5:
      wt = 0.5f;
      break;
    case 23:
      wt = 1.0f;
      hold = 0.6f;
      a = 0.6f;
      break;
    case 26: {
      const float T = ev.f32_at(32);
      // The negated test also drops a NaN flight time.
      if (!(T < 1.4f)) return;
      const Vec3 u{ev.f32_at(16), ev.f32_at(20), ev.f32_at(24)};
      const float g = ev.f32_at(28);
      // Places the point where the flight ends after T seconds: with g of 10 and T of 1, it lies 5
      // m below the straight path.
      p = p + u * T - Vec3{0.0f, g * T * T / 2.0f, 0.0f};
      wt = 1.2f;
      hold = T;
      a = 1.0f;
      break;
    }
    case 49: {
      const float q = ev.f32_at(16);
      wt = q + 0.8f;
      a = 0.8f * std::min(q, 1.0f);
      break;
    }
    default:
      return;
  }
  const float dist = hdist(p, subject);
  if (!(dist <= 75.0f)) return;
  bool merged = false;
  for (InterestPoint& ip : interest) {
    // Events within 4 m refresh the existing point and keep the larger weight and hold, so a burst
    // in one place does not fill the list.
    if (length(ip.pos - p) < 4.0f) {
      ip.weight = std::max(ip.weight, wt);
      ip.age = 0.0f;
      ip.hold = std::max(ip.hold, hold);
      merged = true;
      break;
    }
  }
  if (!merged) {
    interest.push_back(InterestPoint{p, wt, 0.0f, hold});
    // At most 24 points remain; the one added earliest goes first.
    if (interest.size() >= 25) interest.erase(interest.begin());
  }
  if (a > 0.0f && dist < 45.0f && shot_kind != camera_style::kNone && shot)
    shot->impact = std::max(shot->impact, a * std::max(1.0f - dist / 45.0f, 0.4f));
}

// Works on a copy of the shot and stores it at the end. The order matters: base yaw first, as all
// bearings are relative to it, then the shot goals, the springs toward them, the eye, and last the
// aim from that eye.
void Drone::update_cinema(const Terrain& t, Vec3 s, float heading_in, Vec3 v, double /*sim_time*/, double dt64,
                          double real_time, double real_dt) {
  const float dt = static_cast<float>(dt64);
  const bool portrait = aspect < 1.0f;
  // Yaws here point from the subject to the eye, so standing behind means the heading turned by
  // half a circle.
  const float behind = drone::wrap(heading_in + kPi);
  city_pick.reset();
  action.reset();

  for (InterestPoint& ip : interest) {
    // Age rises while hold runs down, which slows the early fade: with a hold of 0.6, after 0.3 s
    // the strength is 1 - 0.3 / 1.9, about 0.84.
    ip.age += dt;
    ip.hold = std::max(ip.hold - dt, 0.0f);
  }
  std::erase_if(interest, [](const InterestPoint& ip) { return ip.age >= ip.hold + 1.6f; });

  auto [A, K] = frame_marks(s);
  if (!K.empty()) {
    // The first mark is the lead and must stay at the front, since aim_shot skips that entry.
    // Nearby marks from A are appended behind it unless one already lies within 0.5 m.
    lead = Lead{K.front().pos, K.front().weight};
    for (const FramePoint& p : A) {
      const bool high = short_high(*this, p.pos, s);
      if (!(hdist(p.pos, s) < 45.0f || (high && hdist(p.pos, s) < 80.0f))) continue;
      bool near = false;
      for (const FramePoint& k : K)
        if (hdist(k.pos, p.pos) <= 0.5f) near = true;
      if (near) continue;
      K.push_back(FramePoint{p.pos, p.weight * (high ? 6.0f : 2.5f)});
    }
  } else {
    lead.reset();
  }
  const bool far_lead = lead && hdist(lead->pos, s) > 1.0f;
  // Points from the lead through the subject, so the eye stands on the far side and sees both.
  // Within 1 m that direction means little, so it is not used.
  const float lead_yaw = far_lead ? math::atan2(s.x - lead->pos.x, s.z - lead->pos.z) : 0.0f;
  const std::optional<Vec3> second = lead ? std::optional<Vec3>{lead->pos} : std::nullopt;

  const bool fresh = shot_kind == camera_style::kNone || !shot;
  CinemaShot sh = fresh ? CinemaShot{} : *shot;
  shot_kind = camera_style::kNone;
  // A new shot starts from where the eye is now, with goals and both spring stages equal, so
  // nothing jumps on the first frame.
  if (fresh) {
    sh.base_yaw = far_lead ? lead_yaw : behind;
    const float b = drone::wrap(math::atan2(eye.x - s.x, eye.z - s.z) - sh.base_yaw);
    sh.side = b < 0.0f ? -1.0f : 1.0f;
    sh.bearing = sh.bearing2 = sh.goal_bearing = b;
    sh.height = sh.height2 = sh.goal_height = std::clamp(eye.y - s.y, 2.0f, 60.0f);
    sh.distance = sh.distance2 = sh.goal_distance = std::clamp(hdist(eye, s), 16.0f, 120.0f);
    target = s + Vec3{0.0f, 4.5f, 0.0f};
  }
  sh.subject_vel = Vec3{v.x, 0.0f, v.z};

  float Y = sh.base_yaw;
  // A manual yaw wins, then a held yaw without turn input, then the lead, then the place behind
  // the subject. The last ignores differences under 0.2 rad, so small heading changes do not swing
  // the camera.
  if (manual_yaw)
    Y = *manual_yaw;
  else if (!(hold_yaw && !turn_input)) {
    if (far_lead)
      Y = lead_yaw;
    else if (std::fabs(drone::wrap(behind - sh.base_yaw)) < 0.2f)
      Y = sh.base_yaw;
    else
      Y = behind;
  }
  if (dt > 0.0f) {
    float r;
    if (!turn_input || manual_yaw) {
      // A short mark high above the subject gets a slower turn limit.
      const float m = lead && short_high(*this, lead->pos, s) ? 0.45f : 1.1f;
      r = std::clamp(2.0f * drone::wrap(Y - sh.base_yaw), -m, m);
    } else {
      const float ti = *turn_input;
      // Turn input below 0.75 does nothing; the rate then rises smoothly to its full value at 1.
      r = -(ti < 0.0f ? -1.0f : 1.0f) * drone::smoothstep(std::clamp((std::fabs(ti) - 0.75f) * 4.0f, 0.0f, 1.0f));
    }
    // The exponential form makes the smoothing independent of the frame rate.
    sh.base_yaw_rate += (r - sh.base_yaw_rate) * (1.0f - math::exp(-6.0f * dt));
    sh.base_yaw = drone::wrap(sh.base_yaw + sh.base_yaw_rate * dt);
  }
  if (manual_yaw) sh.base_yaw = *manual_yaw;
  const float c = sh.base_yaw;
  const Vec3 ahead =
      turn_input ? Vec3{-math::sin(c), 0.0f, -math::cos(c)} : Vec3{math::sin(heading_in), 0.0f, math::cos(heading_in)};

  float busy = 0.0f;
  for (const InterestPoint& ip : interest) busy += std::max(1.0f - ip.age / (ip.hold + 1.6f), 0.0f) * ip.weight;
  // Any noticeable activity restarts the quiet timer; calm starts to rise after 2.5 s of quiet and
  // is complete at 4 s.
  sh.quiet_time = busy > 0.3f ? 0.0f : sh.quiet_time + dt;
  const float calm = drone::smoothstep(std::clamp((sh.quiet_time - 2.5f) / 1.5f, 0.0f, 1.0f));
  {
    const float goal_f = calm > 0.5f ? 0.8f : 1.0f;
    const float df = goal_f - sh.distance_factor;
    // Creeps in slowly and backs out fast: from 1.0 to 0.8 takes 9 s, the return 0.8 s.
    sh.distance_factor += df > 0.0f ? std::min(df, 0.25f * dt) : std::max(df, -dt / 45.0f);
  }
  sh.impact = std::max(sh.impact - dt / 0.9f, 0.0f);

  const bool hideout = static_cast<Map>(t.map) == Map::Canyon && drone::in_hideout(s);
  if (hideout) {
    sh.time_in_shot += dt;
    sh.since_choice += dt;
    // The sign tells which side of z = -134 the subject will be on in two seconds at its present
    // speed, and picks the vantage on that side.
    const float side = 2.0f * v.z + s.z + 134.0f;
    const Vec3 V = drone::hideout_vantage(*this, t, s, side < 0.0f ? -1.0f : 1.0f);
    sh.goal_bearing = drone::wrap(math::atan2(V.x - s.x, V.z - s.z) - c);
    sh.goal_height = V.y - s.y;
    sh.goal_distance = std::max(hdist(V, s), 8.0f);
    sh.kind = 0;
    // Held at zero so that, after leaving, the minimum shot time counts from the exit.
    sh.time_in_shot = 0.0f;
    sh.roof_clearance = 0.0f;
    sh.cost = 0.0f;
  } else {
    sh.time_in_shot += dt;
    sh.since_choice += dt;
    if (fresh || sh.since_choice >= 0.15f) {
      sh.since_choice = 0.0f;
      // The present goals are scored in full like a candidate, so the comparison for a cut is
      // fair.
      const ShotCandidate now{sh.goal_bearing, sh.goal_height, sh.goal_distance, sh.roof_clearance, 0.0f, sh.kind};
      const float cc = cinema_shot_cost(t, s, ahead, second, K, sh, now, calm, true);
      thread_local std::vector<ShotCandidate> cands;
      cands.clear();
      const float dm = portrait ? 24.0f : 16.0f;
      for (std::uint8_t kind = 0; kind <= 5; ++kind) {
        if ((kind == 1 || kind == 4) && turn_input) continue;
        if (kind == 4 && !lead) continue;
        if (kind < 5) {
          const Regular& r = kKinds[kind];
          const float D = portrait ? r.distance * 1.25f : r.distance;
          const float b = (portrait ? r.bearing * 0.6f : r.bearing) * kDeg;
          for (const float sg : {1.0f, -1.0f}) {
            // Three sizes per side. Height grows with the square root of the scale, so larger
            // shots come out relatively flatter: 0.8 of kind 0 is 20.8 m away and about 5.8 m high
            // in landscape, before the minimum distance.
            cands.push_back({sg * b, std::sqrt(0.8f) * r.height, std::max(0.8f * D, dm), 0.0f, 0.0f, kind});
            cands.push_back({sg * b, r.height, std::max(D, dm), 0.0f, 0.0f, kind});
            cands.push_back({sg * b, std::sqrt(1.3f) * r.height, std::max(1.3f * D, dm), 0.0f, 0.0f, kind});
          }
        } else {
          const float b5 = (portrait ? 21.0f : 35.0f) * kDeg;
          const float d5 = portrait ? 37.5f : 30.0f;
          for (const float sg : {1.0f, -1.0f}) {
            for (const float m : {0.8f, 1.0f, 1.3f}) {
              const float D = std::max(m * d5, dm);
              const float a = c + sg * b5;
              const float fl = drone::floor_height(spots, t, s.x + math::sin(a) * D, s.z + math::cos(a) * D, 4.0f);
              // Offered only where the floor at that spot is at least 2.5 m above the subject; the
              // eye then stands 4 m over it.
              if (fl >= s.y + 2.5f) cands.push_back({sg * b5, fl - s.y + 4.0f, D, 4.0f, 0.0f, kind});
            }
          }
        }
      }
      for (ShotCandidate& cd : cands) cd.score = cinema_shot_cost(t, s, ahead, second, K, sh, cd, calm, false);
      std::stable_sort(cands.begin(), cands.end(),
                       [](const ShotCandidate& a, const ShotCandidate& b) { return total_less(a.score, b.score); });
      std::optional<ShotCandidate> win;
      int evals = 0;
      for (const ShotCandidate& cd : cands) {
        // The full cost is never below the short one, so once the winner is no dearer than the
        // next short score, nothing later in the sorted list can beat it.
        if (win && win->score <= cd.score) break;
        // Limits the costly tests to 14 once a winner under 100 exists, and to 40 in any case.
        if (evals >= 40 || (evals >= 14 && win && win->score < 100.0f)) break;
        ++evals;
        ++shots_scored;
        ShotCandidate full = cd;
        full.score = cinema_shot_cost(t, s, ahead, second, K, sh, cd, calm, true);
        if (!win || full.score < win->score) win = full;
      }
      // A new shot must be better by more than 1.5 and the old one must have lasted 1.6 s, or only
      // 0.35 s if it now costs 40 or more. This prevents rapid switching.
      const bool cut =
          win &&
          (fresh || (cc > win->score + 1.5f && (sh.time_in_shot > 1.6f || (cc >= 40.0f && sh.time_in_shot > 0.35f))));
      if (cut) {
        // Only the goals change here; the springs below carry the eye over.
        sh.goal_bearing = win->offset;
        sh.goal_height = win->height;
        sh.goal_distance = win->distance;
        sh.roof_clearance = win->clearance;
        sh.cost = win->score;
        sh.kind = win->kind;
        sh.time_in_shot = 0.0f;
        ++sh.cuts;
        if (std::fabs(sh.goal_bearing) > 0.05f) sh.side = sh.goal_bearing < 0.0f ? -1.0f : 1.0f;
      } else {
        sh.cost = cc;
      }
    }
  }

  const float Dg = (1.0f + 0.14f * sh.impact) * sh.goal_distance * sh.distance_factor;
  float Hg = sh.goal_height;
  if (sh.roof_clearance > 0.0f) {
    const float a = c + sh.goal_bearing;
    // Read again each frame, because the spot over the roof moves with the subject and the base
    // yaw.
    Hg =
        drone::floor_height(spots, t, s.x + math::sin(a) * Dg, s.z + math::cos(a) * Dg, 4.0f) - s.y + sh.roof_clearance;
  }
  if (dt > 0.0f) {
    const bool hidden = drone::segment_blocked(*this, t, eye, s + Vec3{0.0f, 4.5f, 0.0f}, -0.3f) ||
                        drone::segment_blocked(*this, t, eye, s + Vec3{0.0f, 7.5f, 0.0f}, -0.3f);
    // Builds up while the sight line is blocked and drains at half speed, so brief gaps do not
    // drop the camera at once. It raises the goal by 30 m per second, up to 25 m.
    sh.hidden_time = hidden ? sh.hidden_time + dt : std::max(sh.hidden_time - 0.5f * dt, 0.0f);
  }
  Hg += std::min(30.0f * sh.hidden_time, 25.0f);

  const float w1 = 3.2f - 1.5f * calm, w2 = 3.6f - 1.9f * calm;
  // Two springs in series: the first follows the goal, the second follows the first and places the
  // eye, which softens the start of a move. Calm scenes use lower rates.
  spring(sh.bearing, sh.bearing_rate, sh.goal_bearing, w1, dt, true);
  spring(sh.height, sh.height_rate, Hg, w1, dt, false);
  spring(sh.distance, sh.distance_rate, Dg, w1, dt, false);
  spring(sh.bearing2, sh.bearing2_rate, sh.bearing, w2, dt, true);
  spring(sh.height2, sh.height2_rate, sh.height, w2, dt, false);
  spring(sh.distance2, sh.distance2_rate, sh.distance, w2, dt, false);
  sh.distance2 = std::max(sh.distance2, 12.0f);

  {
    // The largest shortfall below 3 m over the floor or terrain, looking up to 0.7 s ahead and at
    // six points on the way to the goal. Later samples count less: at f = 1, 10 m short asks for 7
    // m.
    float need = -INFINITY;
    auto term = [&](float b, float d, float h, Vec3 shift, float f) {
      const float a = c + b;
      const Vec3 p = s + shift + Vec3{math::sin(a) * d, h, math::cos(a) * d};
      const float fl = std::max(drone::floor_height(spots, t, p.x, p.z, 5.5f), t.height(p.x, p.z));
      need = std::max(need, (fl + 3.0f - p.y) * (1.0f - 0.3f * f));
    };
    for (const float f : {0.2f, 0.4f, 0.7f})
      term(sh.bearing2 + sh.bearing2_rate * f, std::max(sh.distance2 + sh.distance2_rate * f, 12.0f),
           sh.height2 + sh.height2_rate * f, sh.subject_vel * f, f);
    for (int i = 0; i <= 5; ++i) {
      const float f = 0.2f * static_cast<float>(i);
      term(sh.bearing2 + drone::wrap(sh.goal_bearing - sh.bearing2) * f, sh.distance2 + (Dg - sh.distance2) * f,
           sh.height2 + (Hg - sh.height2) * f, Vec3{0.0f}, f);
    }
    if (dt > 0.0f) spring(sh.lift, sh.lift_rate, std::clamp(need, 0.0f, 40.0f), 7.0f, dt, false);
  }

  const float wx = 2.0f * noise1(real_time * 0.31, 41.0) - 1.0f;
  const float wy = 2.0f * noise1(real_time * 0.23, 42.0) - 1.0f;
  const float wz = 2.0f * noise1(real_time * 0.27, 43.0) - 1.0f;
  const float a2 = c + sh.bearing2;
  Vec3 E = s + Vec3{math::sin(a2) * sh.distance2 + 0.12f * wx, sh.height2 + sh.lift + 0.084f * wy,
                    math::cos(a2) * sh.distance2 + 0.12f * wz};
  E.y = std::max(E.y, ground0(t, E.x, E.z) + 1.5f);
  drone::push_clear(spots, t, E, 1.2f);
  if (!hideout) {
    const Vec3 centre = s + Vec3{0.0f, 4.5f, 0.0f};
    const Vec3 r = E - centre;
    const float l = length(r);
    // Keeps the eye at least 12 m from the subject's centre, going straight up if the two
    // coincide.
    if (l < 12.0f) E = centre + (l > 0.0f ? r / l : Vec3{0.0f, 1.0f, 0.0f}) * 12.0f;
    if (static_cast<Map>(t.map) == Map::Canyon && E.y < 27.0f && std::fabs(E.z + 134.0f) <= 16.5f &&
        std::fabs(E.x) <= 7.0f && E.z >= -158.0f && E.z <= -110.0f && std::fabs(E.x) < 7.5f) {
      // Inside this part of the canyon the eye rises in 1 m steps until it reaches 27, with at
      // most 40 steps.
      for (int i = 0; i < 40 && E.y < 27.0f; ++i) E.y += 1.0f;
    }
  }
  const Vec3 prev = eye;
  // limit_eye_speed works on the member eye, so it must be set first; the velocity is then taken
  // from the move that remains.
  eye = E;
  drone::limit_eye_speed(*this, t, prev, s, dt64);
  if (dt > 0.0f) eye_vel = (eye - prev) / dt;
  goal = s + Vec3{math::sin(c + sh.goal_bearing) * Dg, Hg, math::cos(c + sh.goal_bearing) * Dg};
  goal_vel = Vec3{0.0f};
  eye_accel = Vec3{0.0f};
  sight_flags(t, s, real_dt);

  if (dt > 0.0f) {
    const float need = tutorial_active ? 1.0f : 0.8f;
    auto passes = [&](const ShotAim& a) {
      // A missed mark adds 0.35 times its weight, so losing a total weight of 2.5 or more fails
      // the framing.
      return a.outside == 0.0f && (a.second_inside >= need || fallback_focus) && a.marks_lost < 0.875f;
    };
    ShotAim aim = aim_shot(eye, s, ahead, second, K, 1.0f);
    float chosen = 1.0f;
    if (!passes(aim)) {
      const std::array<float, 5> zooms{1.1f, 1.2f, 1.3f, 1.45f, 1.6f};
      const std::size_t nz = tutorial_active ? 5 : 3;
      // Starts at the widest permitted step, which is kept if no narrower one passes.
      chosen = zooms[nz - 1];
      for (std::size_t i = 0; i < nz; ++i)
        if (passes(aim_shot(eye, s, ahead, second, K, zooms[i]))) {
          chosen = zooms[i];
          break;
        }
    }
    zoom += ((1.0f + 0.08f * sh.impact) * chosen - zoom) * (1.0f - math::exp(-dt / 0.6f));
    // Zoom eases in over time, so the aim is computed again for the width actually reached. Near 1
    // the first aim still holds.
    if (zoom > 1.001f) aim = aim_shot(eye, s, ahead, second, K, zoom);
    const Vec3 look = aim.look;
    for (int i = 0; i < 3; ++i) {
      float x = target[i], u = sh.target_vel[i];
      spring(x, u, look[i], 7.0f, dt, false);
      target[i] = x;
      sh.target_vel[i] = u;
    }
    // Keeps the target at least 4 m from the eye, so the view direction stays well defined.
    if (length(target - eye) < 4.0f) target = eye + normalize_or(look - eye, Vec3{0.0f, 0.0f, -1.0f}) * 4.0f;
  }

  focus = Vec3{target.x, ground0(t, target.x, target.z), target.z};
  {
    const Vec3 d = normalize_or(target - eye, Vec3{0.0f, 0.0f, -1.0f});
    yaw = heading = math::atan2(-d.x, -d.z);
    // The clamp keeps rounding from pushing the sine outside the range of asin.
    pitch = math::asin(std::clamp(-d.y, -1.0f, 1.0f));
  }
  shot = sh;
  shot_kind = sh.kind;

  shake = std::max(shake - 1.4f * static_cast<float>(real_dt), 0.0f);
  // Squaring makes the shaking die away quickly: half the shake value gives a quarter of the
  // motion.
  const float A2 = 0.5f * shake * shake;
  bank = {0.0f, 0.0f};
  const double nt = 28.0 * real_time;
  const float pn = (noise1(nt, 31.0) - 0.5f) * 0.05f * A2;
  const float yn = (noise1(nt, 32.0) - 0.5f) * 0.05f * A2;
  const float rn = (noise1(0.25 * real_time, 33.0) - 0.5f) * 0.008f + (noise1(nt, 34.0) - 0.5f) * 0.035f * A2;
  // The small turns multiply on the right, so they act in the camera's own axes. A slight slow
  // roll remains even without shake.
  rotation = qmul(qmul(qmul(drone::look_rotation(eye, target), pitch_quat(pn)), yaw_quat(yn)), roll_quat(rn));
}

}  // namespace kor
