// The action style: a low camera among the fight. It orbits the player at a
// bearing that follows the path or looks past the player at the nearest enemies,
// ranks a few hundred shots by a quick cost, checks the best with the full cost,
// and flies to a far new shot along an arc that clears what stands between.
#include <algorithm>
#include <cmath>

#include "sim/camera/drone.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace kor::drone {

namespace {

using drone::kDeg;
using drone::ground0;
using drone::hdist;
using drone::cut;

constexpr std::array<float, 10> kOffsets = {0.0f, 15.0f, 30.0f, 45.0f, 60.0f, 80.0f, 105.0f, 135.0f, 160.0f, 180.0f};
constexpr std::array<float, 5> kDistances = {18.0f, 26.0f, 33.0f, 42.0f, 52.0f};
constexpr std::array<float, 6> kHeights = {4.0f, 7.0f, 10.0f, 14.0f, 20.0f, 30.0f};

float flat(float dx, float dz) { return std::sqrt(dx * dx + dz * dz); }
float sgn(float v) { return v < 0.0f ? -1.0f : (v > 0.0f ? 1.0f : 0.0f); }

// The eye of a shot at a bearing, at least 2.5 m above the ground.
Vec3 shot_eye(const Terrain& t, Vec3 s, float bearing, float offset, float height, float distance) {
  // The bearing runs from the subject to the eye: 0 lies on +Z and a quarter turn on +X.
  const float a = bearing + offset;
  Vec3 e{s.x + math::sin(a) * distance, 0.0f, s.z + math::cos(a) * distance};
  e.y = std::max(s.y + height, ground0(t, e.x, e.z) + 2.5f);
  return e;
}

// 0 when all are seen, 86 when none.
float seen_penalty(float x) { return 6.0f * (1.0f - x) + (x < 0.5f ? 40.0f * (1.0f + 2.0f * (0.5f - x)) : 0.0f); }

// Finds where the line from eye to q passes closest to the blocker in the ground plane, then asks
// whether it is there within 2.3 m sideways and between 2 and 7.5 m above the blocker's position.
// Passes right at either end of the line do not count.
bool behind_body(Vec3 eye, Vec3 q, Vec3 blocker) {
  const float bx = q.x - eye.x, bz = q.z - eye.z;
  const float t = std::clamp(((blocker.x - eye.x) * bx + (blocker.z - eye.z) * bz) / std::max(bx * bx + bz * bz, 1e-6f),
                             0.0f, 1.0f);
  if (!(t >= 0.02f && t < 0.98f)) return false;
  const float y = eye.y + (q.y - eye.y) * t;
  if (!(y > blocker.y + 2.0f && y < blocker.y + 7.5f)) return false;
  const float px = eye.x + bx * t - blocker.x, pz = eye.z + bz * t - blocker.z;
  return std::sqrt(px * px + pz * pz) < 2.3f;
}

// Clutter up to 0.05 is free, then the cost grows with the square: 0.25 gives 14, and from about
// 0.295 it stays at 21.
float clutter_cost(float k) {
  const float q = std::max(k - 0.05f, 0.0f) / 0.2f;
  return std::min(14.0f * q * q, 21.0f);
}

bool canyon_box(const Terrain& t, Vec3 p) { return static_cast<Map>(t.map) == Map::Canyon && in_hideout(p); }

// Critically damped spring toward g with rate w.
void spring(float& x, float& v, float g, float w, float dt) {
  // Uses the exact solution rather than a step of integration, so a long dt cannot overshoot or
  // blow up. From rest at 0 toward 1 with w = 6 and dt = 0.1, x becomes about 0.12.
  const float e = x - g;
  const float j = v + w * e;
  const float k = math::exp(-w * dt);
  x = g + (e + j * dt) * k;
  v = (v - w * j * dt) * k;
}

// Expects t in 0..1. Speed and acceleration are zero at both ends, so a flight eased with it
// starts and stops without a jerk.
float smoother(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

}  // namespace

// The share of the lead's five view points that the blocker's body leaves visible: three hidden
// give 0.4. Terrain and buildings are not looked at here; the full score adds them.
float view_points_clear(std::optional<Vec3> lead, const Drone& d, Vec3 eye, Vec3 blocker) {
  if (!lead) return 1.0f;
  int hidden = 0;
  for (const Vec3& q : view_points(d, eye.x, eye.z, *lead))
    if (behind_body(eye, q, blocker)) ++hidden;
  return 1.0f - static_cast<float>(hidden) / 5.0f;
}

// Lower is better. Without full it weighs framing and taste, cheap enough for hundreds of shots;
// with full it adds collision, sight, look-ahead and path terms. Those additions are never
// negative, and the search in update_action relies on this to stop early, so a new full term must
// not lower the cost.
float score_action_shot(Drone& d, const Terrain& t, Vec3 s, Vec3 ahead, std::optional<Vec3> lead,
                        const std::vector<FramePoint>& points, float bearing, const ActionState& st, float offset,
                        float height, float distance, bool full, const ShotHints& hints) {
  const bool portrait = d.aspect < 1.0f;
  const float pref_h = portrait ? 11.0f : 7.0f, pref_d = portrait ? 34.0f : 28.0f;
  const Vec3 E = shot_eye(t, s, bearing, offset, height, distance);
  const ShotAim aim = d.aim_shot(E, s, ahead, lead, points, 1.0f);
  // With the fallback focus the lead counts a tenth, so its visibility hardly steers the shot.
  const float wl = d.fallback_focus ? 0.1f : 1.0f;
  float c = 500.0f * aim.outside;
  float w = 1.0f;
  if (lead) {
    const float u = aim.second_inside;
    c += 2.0f * wl * (1.0f - u);
    // Below half inside, the cost jumps: u = 0.25 adds 1.5 from the line above and 60 here, before
    // wl.
    if (u < 0.5f) c += 40.0f * wl * (1.0f + 2.0f * (0.5f - u));
    w = view_points_clear(lead, d, E, s);
    c += wl * seen_penalty(w);
  }
  const float floor = hints.floor ? *hints.floor : floor_height(d.spots, t, E.x, E.z, 4.0f);
  const float elev = math::atan2(E.y - (s.y + 4.5f), std::max(hdist(E, s), 1.0f)) / kDeg;
  // On a wide screen the best offset is 25 degrees to either side: 65 degrees costs 1 and straight
  // on the bearing 0.39. A narrow aspect pulls the ideal angle inward.
  const float o = (std::fabs(offset) / kDeg - 25.0f * std::clamp(d.aspect, 0.4f, 1.0f)) / 40.0f;
  c += o * o;
  const float hq = (E.y - std::max(floor, s.y) - pref_h) / 7.0f;
  c += 0.5f * hq * hq;
  // Elevations from 0 to 32 degrees are free. 44 degrees costs 1, and so does looking up from 8
  // degrees below.
  const float up = std::max(elev - 32.0f, 0.0f) / 12.0f, down = std::max(-elev, 0.0f) / 8.0f;
  c += up * up + down * down;
  const float dq = (distance - pref_d) / 14.0f;
  c += 0.6f * dq * dq;
  // Distance from the present shot costs 1 per 25 m, so near alternatives win over equal ones far
  // away.
  const Vec3 E0 = hints.current_eye
                      ? *hints.current_eye
                      : shot_eye(t, s, bearing, st.current.offset, st.current.height, st.current.distance);
  c += length(E - E0) / 25.0f;
  // Changing sides costs a little extra, unless either shot is nearly on the bearing, where the
  // sign means little.
  if (std::fabs(st.current.offset) > 0.15f && std::fabs(offset) > 0.05f && sgn(st.current.offset) != sgn(offset))
    c += 0.4f;
  c += aim.marks_lost;
  if (portrait) {
    const float q = std::max(std::fabs(aim.centre_x) - 0.35f, 0.0f) / 0.15f;
    c += 1.5f * q * q;
  }
  if (!full) return c;

  // push_clear moves the point it is given, so it gets a copy and E stays the shot being scored.
  Vec3 copy = E;
  if (push_clear(d.spots, t, copy, 2.5f).moved)
    c += 100.0f;
  else if (canyon_box(t, E))
    c += 100.0f;
  const float k3 = building_clutter(d, t, E, aim.look, s, 3);
  {
    // A ground vector at right angles to the line of sight, scaled to 2.8 m for the body's left
    // and right edges. When the eye is straight above, no such direction exists and the X axis
    // stands in.
    const float sx = s.z - E.z, sz = E.x - s.x;
    const float l = std::sqrt(sx * sx + sz * sz);
    Vec3 side{2.8f, 0.0f, 0.0f};
    if (l > 0.0f && std::isfinite(1.0f / l)) side = Vec3{sx, 0.0f, sz} * (2.8f / l);
    const Vec3 mid = s + Vec3{0.0f, 4.5f, 0.0f};
    for (const Vec3& p : {mid, s + Vec3{0.0f, 7.5f, 0.0f}, mid + side, mid - side})
      if (segment_blocked(d, t, E, p, 0.6f)) c += 100.0f;
    c += clutter_cost(k3);
    // Hidden feet are a blemish worth 0.3, against 100 for each blocked body point above.
    if (segment_blocked(d, t, E, s + Vec3{0.0f, 0.5f, 0.0f}, -0.3f)) c += 0.3f;
  }
  // Scores the shot as it will stand in secs seconds: the subject moves at its velocity and the
  // eye orbits at the bearing rate, by at most 0.6 rad. The eye keeps its height unless the ground
  // ahead forces it up.
  auto look_ahead = [&](float secs, float cost) {
    const float turn = std::clamp(secs * st.bearing_rate, -0.6f, 0.6f);
    const Vec3 s1 = s + st.subject_vel * secs;
    const float a = bearing + offset + turn;
    Vec3 e1{s1.x + math::sin(a) * distance, 0.0f, s1.z + math::cos(a) * distance};
    e1.y = std::max(E.y, ground0(t, e1.x, e1.z) + 2.5f);
    if (segment_blocked(d, t, e1, s1 + Vec3{0.0f, 4.5f, 0.0f}, 0.6f)) c += cost;
    if (segment_blocked(d, t, e1, s1 + Vec3{0.0f, 7.5f, 0.0f}, 0.6f)) c += cost;
  };
  look_ahead(0.5f, 30.000002f);
  // The farther guess is less certain, so it costs less, and it is skipped when subject and
  // bearing are nearly still.
  if (std::fabs(st.bearing_rate) > 0.1f || length(st.subject_vel) > 1.0f) look_ahead(1.4f, 12.0f);
  if (lead) {
    int seen = 0;
    for (const Vec3& q : view_points(d, E.x, E.z, *lead))
      if (!behind_body(E, q, s) && !segment_blocked(d, t, E, q, 0.6f)) ++seen;
    const float sv = static_cast<float>(seen) / 5.0f;
    const Vec3 to = *lead + Vec3{0.0f, 4.5f, 0.0f};
    float m = INFINITY;
    for (const float f : {0.2375f, 0.325f, 0.4125f, 0.5f, 0.5875f, 0.675f, 0.7625f}) {
      const Vec3 p = E + (to - E) * f;
      m = std::min(m, p.y - t.height(p.x, p.z));
    }
    // The lowest gap between the line of sight and the ground, over its middle part, is free from
    // 2.5 m up and costs fully at 0.5 m or less.
    const float a = std::clamp((m - 2.5f) * -0.5f, 0.0f, 1.0f);
    // The quick part has already charged for points hidden by the body, so the difference is
    // added. A point seen here was also unhidden there, hence the difference cannot be negative.
    c += wl * (seen_penalty(sv) - seen_penalty(w)) + 1.5f * wl * smoothstep(a);
  }
  const float S = wrap(offset - st.current.offset);
  const float dh = height - st.current.height, dd = distance - st.current.distance;
  // A larger move is also judged at 35 and 70 percent of the way. Turning 0.17 rad and rising 2 m
  // sums to 0.37 and is checked; the rise alone gives 0.2 and is not.
  if (std::fabs(S) + std::fabs(dh) / 10.0f + std::fabs(dd) / 15.0f > 0.3f) {
    for (const float j : {0.35f, 0.7f}) {
      const Vec3 it = shot_eye(t, s, bearing, wrap(st.current.offset + j * S), st.current.height + j * dh,
                               st.current.distance + j * dd);
      Vec3 cp = it;
      if (push_clear(d.spots, t, cp, 2.5f).moved || canyon_box(t, it)) c += 4.0f;
      if (segment_blocked(d, t, it, s + Vec3{0.0f, 4.5f, 0.0f}, -0.3f)) c += 6.0f;
      c += 0.5f * clutter_cost(building_clutter(d, t, it, s + Vec3{0.0f, 4.5f, 0.0f}, s, 2));
    }
  }
  return c;
}

// Runs in a fixed order: choose the marks, steer the bearing, rank shots and maybe switch, build
// the eye goal G, move the eye toward it, correct the eye against obstacles, then aim and zoom
// from the corrected place. Aiming earlier would use an eye position that is about to change.
void update_action(Drone& d, const Terrain& t, Vec3 s, float heading, float vel_x, float vel_z, double sim_time,
                   double dt64, double real_time, double real_dt) {
  const float dt = static_cast<float>(dt64);
  const bool portrait = d.aspect < 1.0f;
  const float shortest = portrait ? 26.0f : 18.0f;
  const bool has_city = t.city.has_value();

  d.city_pick.reset();
  // Also sets fallback_focus, which the scoring and the zoom choice read, so it has to come first.
  auto [unclaimed, cluster] = d.frame_marks(s);
  d.lead.reset();
  if (!cluster.empty()) d.lead = Lead{cluster.front().pos, cluster.front().weight};
  const std::optional<Vec3> L = d.lead ? std::optional<Vec3>{d.lead->pos} : std::nullopt;
  if (!unclaimed.empty() && !cluster.empty()) {
    for (const FramePoint& u : unclaimed) {
      // A mark counts as flying when it is over 4 m above the player and its height is below 7.5.
      // An unlisted mark reports exactly 7.5 and so never counts as flying.
      const bool flying = u.pos.y > s.y + 4.0f && mark_height_at(d, u.pos) < 7.5f;
      if (!(hdist(u.pos, s) < (flying ? 80.0f : 45.0f))) continue;
      bool near = false;
      for (const FramePoint& k : cluster)
        if (hdist(k.pos, u.pos) <= 0.5f) near = true;
      // Skips marks already in the cluster. The lead was taken from the front beforehand and
      // appending does not change it.
      if (near) continue;
      cluster.push_back(FramePoint{u.pos, u.weight * (flying ? 8.0f : 3.0f)});
    }
  }
  Vec3 ahead{math::sin(heading), 0.0f, math::cos(heading)};

  const bool fresh = !d.action.has_value();
  ActionState st;
  if (fresh) {
    st.bearing = heading + kPi;
    st.last_eye = d.eye;
  } else {
    st = std::move(*d.action);
  }
  // From here until the end the state lives in st and d.action is empty, so helpers must receive
  // st. An early return in between would lose the state and make the next frame start fresh.
  d.action.reset();
  st.subject_vel = Vec3{vel_x, 0.0f, vel_z};
  // Records a point after 2 m of movement and drops the oldest beyond 40, so the trail holds
  // roughly the last 80 m of the player's path.
  if (st.trail.empty() || flat(st.trail.back()[0] - s.x, st.trail.back()[1] - s.z) > 2.0f) {
    st.trail.push_back({s.x, s.z});
    if (st.trail.size() > 40) st.trail.erase(st.trail.begin());
  }

  // The wanted bearing starts behind the player's heading. In a city the newest trail point more
  // than 22.4 m away replaces it, which puts the camera over the way the player came.
  float W = heading + kPi;
  if (has_city) {
    for (auto it = st.trail.rbegin(); it != st.trail.rend(); ++it) {
      if (flat((*it)[0] - s.x, (*it)[1] - s.z) > 22.4f) {
        W = math::atan2((*it)[0] - s.x, (*it)[1] - s.z);
        break;
      }
    }
  }
  const bool lead_far = L && hdist(*L, s) > 1.0f;
  const bool flying_lead = L && L->y > s.y + 4.0f && mark_height_at(d, *L) < 7.5f;
  // The first match wins: manual yaw, a held bearing, then the lead. With the lead at +Z of the
  // player, the bearing becomes pi, so the eye sits at -Z and looks past the player at it. The
  // last case ignores heading changes below 0.15 rad.
  if (d.manual_yaw)
    W = *d.manual_yaw;
  else if (d.hold_yaw && !fresh && !d.turn_input)
    W = st.bearing;
  else if (lead_far)
    W = math::atan2(s.x - L->x, s.z - L->z);
  else if (!fresh && std::fabs(wrap(W - st.bearing)) < 0.15f)
    W = st.bearing;

  // Describes the present eye as a shot, so a fresh state or one leaving the hideout begins near
  // where the camera already is instead of jumping.
  auto shot_from_eye = [&](float bearing, float max_d) {
    ShotPlace p;
    p.offset = wrap(math::atan2(d.eye.x - s.x, d.eye.z - s.z) - bearing);
    p.height = std::clamp(d.eye.y - s.y, 3.0f, 60.0f);
    p.distance = std::clamp(hdist(d.eye, s), 18.0f, max_d);
    return p;
  };
  if (fresh) {
    st.bearing = W;
    st.current = st.chosen = shot_from_eye(W, 120.0f);
    st.chosen_cost = 100.0f;
    st.chosen_clearance = 0.0f;
  }
  if (dt > 0.0f) {
    float g;
    if (d.turn_input && !fresh && !d.manual_yaw) {
      const float si = *d.turn_input;
      // Input up to 0.75 does nothing, 0.875 gives 0.5 rad/s and full input 1 rad/s, against the
      // sign of the input.
      g = std::clamp(-sgn(si) * smoothstep(std::clamp((std::fabs(si) - 0.75f) * 4.0f, 0.0f, 1.0f)), -1.3f, 1.3f);
    } else {
      const float m = flying_lead ? 0.5f : 1.3f;
      // Closes the error in about 0.3 s but at no more than 1.3 rad/s, or 0.5 for a flying lead.
      // The next line limits how fast this rate itself may change.
      g = std::clamp(wrap(W - st.bearing) / 0.3f, -m, m);
    }
    st.bearing_rate += std::clamp(g - st.bearing_rate, -5.0f * dt, 5.0f * dt);
    st.bearing = wrap(st.bearing + st.bearing_rate * dt);
  }
  if (d.manual_yaw) {
    st.bearing = W;
    // Zeroed so that no old turn carries on once manual yaw is released, and so that look-ahead
    // predicts no orbit.
    st.bearing_rate = 0.0f;
  } else if (d.turn_input) {
    ahead = Vec3{-math::sin(st.bearing), 0.0f, -math::cos(st.bearing)};
  }

  const bool in = static_cast<Map>(t.map) == Map::Canyon && in_hideout(s);
  const bool transition_before = st.transition.has_value();
  if (!transition_before) st.settle_time += dt;

  Vec3 G{0.0f};
  bool transition_active = false;
  bool fallback = false;
  if (in) {
    st.transition.reset();
    const float p = s.z + 2.0f * vel_z + 134.0f;
    // The sign of p says which side of the box's middle the player will be on in two seconds. The
    // side changes after passing the middle by 4 m: on side 1, p = -3 keeps it and p = -5 flips
    // it, so pacing around the middle does not swing the camera.
    if (!st.hideout_mode || p * st.hideout_side <= -4.0f) st.hideout_side = p < 0.0f ? -1.0f : 1.0f;
    st.hideout_mode = 1;
    G = hideout_vantage(d, t, s, st.hideout_side);
    st.shot_age = 0.0f;
  } else {
    if (st.hideout_mode) {
      st.hideout_mode = 0;
      st.current = st.chosen = shot_from_eye(st.bearing, INFINITY);
      st.chosen_cost = 100.0f;
      st.chosen_clearance = 0.0f;
      st.current_rate = Vec3{0.0f};
    }
    d.probe_timer += dt;
    st.shot_age += dt;
    // The occluded flag is from the previous frame, since it is renewed further down. A hidden
    // player halves the wait for a new search, while a running transition suspends it.
    const float interval = d.occluded ? 0.06f : 0.12f;
    if (fresh || (!transition_before && d.probe_timer >= interval)) {
      d.probe_timer = 0.0f;
      auto roof_height = [&](float offset, float distance, float clearance) {
        const Vec3 e = shot_eye(t, s, st.bearing, offset, 0.0f, distance);
        return floor_height(d.spots, t, e.x, e.z, 4.0f) - s.y + clearance;
      };
      const float o0 = st.chosen.offset, d0 = st.chosen.distance;
      // A shot above a roof stores its clearance, because the floor below changes as the shot
      // travels with the player. With the floor at 20, the player at 5 and a clearance of 3.5, the
      // height is 18.5.
      const float h0 = st.chosen_clearance > 0.0f ? roof_height(o0, d0, st.chosen_clearance) : st.chosen.height;
      const float c0 = score_action_shot(d, t, s, ahead, L, cluster, st.bearing, st, o0, h0, d0, true);
      const Vec3 E0 = shot_eye(t, s, st.bearing, o0, h0, d0);
      const ShotAim aim0 = d.aim_shot(E0, s, ahead, L, cluster, 1.0f);
      const float k0 = building_clutter(d, t, E0, aim0.look, s, 3);

      // Kept between calls for their capacity, so both must be emptied before use.
      thread_local std::vector<std::array<float, 2>> places;
      thread_local std::vector<ActionCandidate> cands;
      places.clear();
      cands.clear();
      // Eight offsets are tried on both sides, and 0 and 180 once: 18 bearings times 5 distances
      // give 90 places, and six heights make 540 grid shots.
      for (const float off : kOffsets) {
        const float a = off * kDeg;
        const bool once = off == 0.0f || off == 180.0f;
        for (const float sg : {1.0f, -1.0f}) {
          if (once && sg < 0.0f) continue;
          for (const float dist : kDistances) places.push_back({once ? a : sg * a, dist});
        }
      }
      // Adds the present place, so a better height there can win without any sideways move.
      places.push_back({st.current.offset, std::clamp(st.current.distance, shortest, 52.0f)});
      if (has_city) {
        // Every second trail point, newest first, is offered as a place, since the player has been
        // there and the grid may miss such a gap between buildings.
        for (std::size_t n = 0; n < st.trail.size(); n += 2) {
          const auto& p = st.trail[st.trail.size() - 1 - n];
          const float r = flat(p[0] - s.x, p[1] - s.z);
          if (r >= shortest - 2.0f && r < 52.0f)
            places.push_back({wrap(math::atan2(p[0] - s.x, p[1] - s.z) - st.bearing), r});
        }
      }
      // In portrait the limit is 24 m, which removes the ring at 18 m.
      std::erase_if(places, [&](const std::array<float, 2>& p) { return p[1] < shortest - 2.0f; });
      ShotHints hints;
      hints.current_eye = shot_eye(t, s, st.bearing, st.current.offset, st.current.height, st.current.distance);
      for (const auto& p : places) {
        const Vec3 e = shot_eye(t, s, st.bearing, p[0], 0.0f, p[1]);
        const float fl = floor_height(d.spots, t, e.x, e.z, 4.0f);
        // The floor depends on the ground point and not on the height, so it is looked up once for
        // the place. The hint must match the candidates scored below, which is why that loop
        // starts at first.
        hints.floor = fl;
        const std::size_t first = cands.size();
        for (const float h : kHeights) cands.push_back(ActionCandidate{p[0], h, p[1], 0.0f, 0.0f});
        const float f = fl - s.y;
        // When something stands under the eye, shots 3.5 and 7 m above it are added, up to 45 m
        // over the player: with f = 40 the first fits at 43.5 and the second, at 47, does not.
        if (f > 2.5f) {
          for (const float cl : {3.5f, 7.0f})
            if (f + cl <= 45.0f) cands.push_back(ActionCandidate{p[0], f + cl, p[1], 0.0f, cl});
        }
        for (std::size_t i = first; i < cands.size(); ++i)
          cands[i].quick = score_action_shot(d, t, s, ahead, L, cluster, st.bearing, st, cands[i].offset,
                                             cands[i].height, cands[i].distance, false, hints);
      }
      // Stable, so shots of equal cost keep the order they were built in and the same inputs
      // choose the same shot.
      std::stable_sort(cands.begin(), cands.end(),
                       [](const ActionCandidate& a, const ActionCandidate& b) { return total_less(a.quick, b.quick); });
      std::size_t best_i = 0;
      float best = INFINITY;
      for (std::size_t i = 0; i < cands.size() && i < 400; ++i) {
        // The full cost is at least the quick cost and the list is sorted, so once the best full
        // cost is no higher than the next quick one, no later shot can win.
        if (i > 0 && !(best > cands[i].quick)) break;
        // After 64 full checks, a best below 100 is good enough to stop.
        if (i >= 64 && best < 100.0f) break;
        ++d.shots_scored;
        const ActionCandidate& c = cands[i];
        const float full =
            score_action_shot(d, t, s, ahead, L, cluster, st.bearing, st, c.offset, c.height, c.distance, true);
        if (i == 0 || full < best) {
          best = full;
          best_i = i;
        }
      }
      // A switch needs a clear gain, more so when the best shot is itself poor, and then a reason
      // not to wait: a cost of 200, a shot older than 3 s, or a troubled shot older than 0.4 s.
      // Going from 5 to 3 beats the margin of 1.2 but still waits for the 3 s.
      const float margin = best >= 40.0f ? 20.0f : 1.2f;
      const bool sw =
          !cands.empty() && (fresh || (c0 > best + margin && (c0 >= 200.0f || st.shot_age > 3.0f ||
                                                              ((c0 >= 40.0f || k0 > 0.2f) && st.shot_age > 0.4f))));
      if (!sw) {
        st.chosen.height = h0;
        st.chosen_cost = c0;
      } else {
        const ActionCandidate& b = cands[best_i];
        const Vec3 N = shot_eye(t, s, st.bearing, b.offset, b.height, b.distance);
        // A flight is kept for far moves after a second of calm, when the old shot is troubled or
        // the turn exceeds 1.75 rad. Other switches just change the chosen shot, and the current
        // one glides there.
        const bool start =
            !fresh && (c0 >= 40.0f || k0 > 0.2f || std::fabs(wrap(b.offset - st.current.offset)) > 1.75f) &&
            best < 100.0f && !d.hold_yaw && !d.manual_yaw && st.settle_time > 1.0f && length(N - d.eye) > 20.0f;
        st.chosen = ShotPlace{b.offset, b.height, b.distance};
        st.chosen_cost = best;
        st.chosen_clearance = b.roof_clearance;
        st.shot_age = 0.0f;
        ++st.shot_count;
        ++st.switch_counts[c0 >= 100.0f ? 0 : (c0 >= 40.0f ? 1 : 2)];
        if (start) {
          ShotTransition tr;
          // Starts from the real eye, not from st.current, because the eye trails its goal and
          // would otherwise jump.
          tr.start = ShotPlace{wrap(math::atan2(d.eye.x - s.x, d.eye.z - s.z) - st.bearing), d.eye.y - s.y,
                               std::max(hdist(d.eye, s), 1.0f)};
          // Adds up radial, vertical and sideways travel at 60 m/s. From 28 to 42 m, up 3 m and
          // around 2 rad is 14 + 3 + 70 = 87 m, hence 2.15 s.
          const float dur = (std::fabs(b.distance - tr.start.distance) + std::fabs(b.height - tr.start.height) +
                             (b.distance + tr.start.distance) * std::fabs(wrap(b.offset - tr.start.offset)) / 2.0f) /
                                60.0f +
                            0.7f;
          tr.duration = std::clamp(dur, 0.9f, 2.2f);
          if (st.transition) {
            const float k = std::clamp(st.transition->progress / st.transition->duration, 0.0f, 1.0f);
            tr.arc = 4.0f * k * (1.0f - k) * st.transition->arc;
          }
          // Relative to the player, since the whole flight path is laid out around the moving
          // player.
          tr.start_vel = d.eye_vel - st.subject_vel;
          st.transition = tr;
          st.hidden_time = 0.0f;
          st.hidden_lift = 0.0f;
          ++st.transition_count;
        }
      }
    }

    if (dt > 0.0f) {
      const bool roof = st.chosen_clearance > 0.0f;
      const float ea = wrap(st.chosen.offset - st.current.offset) * std::max(st.current.distance, 5.0f);
      const float eh = st.chosen.height - st.current.height;
      const float ed = st.chosen.distance - st.current.distance;
      // The root lets the glide brake at 36 m/s² and the last term softens the end. An error of 10
      // m gives 26.8 m/s, and 1 m gives 5.
      auto rate = [](float e, float cap) {
        const float a = std::fabs(e);
        return sgn(e) * std::min({std::sqrt(72.0f * a), cap, a / 0.2f});
      };
      Vec3 r{rate(ea, 45.0f), rate(eh, 22.0f), rate(ed, 22.0f)};
      // While more than 3 m of climb to a roof shot remain, the other motions slow to 35 percent,
      // so the eye rises before it reaches the wall.
      if (eh > 3.0f && roof) {
        r.x *= 0.35f;
        r.z *= 0.35f;
      }
      st.current_rate += cut(r - st.current_rate, 45.0f * dt);
      const float dist_before = std::max(st.current.distance, 5.0f);
      st.current.offset = wrap(st.current.offset + st.current_rate.x / dist_before * dt);
      st.current.height += st.current_rate.y * dt;
      st.current.distance += st.current_rate.z * dt;

      const bool seen = !segment_blocked(d, t, d.eye, s + Vec3{0.0f, 4.5f, 0.0f}, -0.3f) &&
                        !segment_blocked(d, t, d.eye, s + Vec3{0.0f, 7.5f, 0.0f}, -0.3f) &&
                        building_clutter(d, t, d.eye, d.target, s, 2) <= 0.3f;
      if (seen) {
        st.hidden_time = 0.0f;
      } else {
        st.hidden_time += dt;
      }
      // Hiding must last 0.15 s before the eye climbs at 14 m/s. It sinks more slowly, at 4.2 m/s,
      // so a player passing behind small things does not make it bounce.
      if (!seen && st.hidden_time > 0.15f)
        st.hidden_lift = std::min(st.hidden_lift + 14.0f * dt, 30.0f);
      else
        st.hidden_lift = std::max(st.hidden_lift - 4.2000003f * dt, 0.0f);
    }

    G = shot_eye(t, s, st.bearing, st.current.offset, st.hidden_lift + st.current.height, st.current.distance);
    if (st.transition) {
      transition_active = true;
      ShotTransition& tr = *st.transition;
      tr.progress = std::min(tr.progress + dt, tr.duration);
      const float k = tr.progress / tr.duration;
      float h1 = st.chosen.height;
      if (st.chosen_clearance > 0.0f) {
        const Vec3 ce = shot_eye(t, s, st.bearing, st.chosen.offset, 0.0f, st.chosen.distance);
        h1 = std::max(h1, floor_height(d.spots, t, ce.x, ce.z, 4.0f) - s.y + st.chosen_clearance);
      }
      const float dO = wrap(st.chosen.offset - tr.start.offset);
      const float dH = h1 - tr.start.height, dD = st.chosen.distance - tr.start.distance;
      float need = 0.0f;
      for (int i = 1; i <= 19; ++i) {
        const float tt = std::clamp(k + static_cast<float>(i) * (1.0f - k) / 20.0f, 0.0f, 1.0f);
        const float a = 4.0f * tt * (1.0f - tt);
        // The arc adds a times its height, so a shortfall is divided by a: 5 m at the midpoint
        // needs 5, but at a tenth of the way 13.9. Near the ends a goes to zero and the quotient
        // would explode, so those points are left out.
        if (!(a >= 0.2f)) continue;
        const float sp = smoother(tt);
        const float off = tr.start.offset + dO * sp, dist = tr.start.distance + dD * sp;
        const float ang = st.bearing + off;
        const float px = s.x + math::sin(ang) * dist, pz = s.z + math::cos(ang) * dist;
        need = std::max(need, (floor_height(d.spots, t, px, pz, 4.5f) + 3.5f - (tr.start.height + dH * sp + s.y)) / a);
      }
      const float a_goal = std::clamp(need, 0.0f, 40.0f);
      // The arc rises twice as briskly as it falls, since rising is what clears the obstacle.
      if (dt > 0.0f) spring(tr.arc, tr.arc_vel, a_goal, a_goal > tr.arc ? 6.0f : 3.0f, dt);
      Vec3 N = shot_eye(t, s, st.bearing, st.chosen.offset, h1, st.chosen.distance);
      Vec3 nc = N;
      float b_goal = 0.0f;
      if (push_clear(d.spots, t, nc, 2.5f).moved)
        b_goal = std::clamp(floor_height(d.spots, t, N.x, N.z, 2.5f) + 3.5f - N.y, 0.0f, 40.0f);
      if (dt > 0.0f) spring(tr.end_lift, tr.end_lift_vel, b_goal, 6.0f, dt);
      const float sk = smoother(std::clamp(k, 0.0f, 1.0f));
      // This factor is zero at both ends and starts with slope 1 in time, while the eased path
      // starts with slope 0. The flight therefore leaves with the eye's former horizontal velocity
      // and loses it along the way.
      const float q = k * (1.0f - k) * (1.0f - k) * tr.duration;
      const float off = wrap(tr.start.offset + dO * sk), dist = tr.start.distance + dD * sk;
      G.x = s.x + math::sin(st.bearing + off) * dist + tr.start_vel.x * q;
      G.z = s.z + math::cos(st.bearing + off) * dist + tr.start_vel.z * q;
      G.y = std::max(ground0(t, G.x, G.z) + 1.0f, tr.start.height + dH * sk + s.y + tr.end_lift * sk +
                                                      4.0f * k * (1.0f - k) * tr.arc + tr.start_vel.y * q);
      if (tr.progress >= tr.duration) {
        st.current = st.chosen;
        st.current_rate = Vec3{0.0f};
        // The lift that cleared the end point becomes the hidden lift, which then sinks slowly;
        // dropping it would let the eye fall in one frame.
        st.hidden_lift = std::max(st.hidden_lift, tr.end_lift);
        st.transition.reset();
        st.settle_time = 0.0f;
      }
    }
    if (st.chosen_clearance > 0.0f)
      G.y = std::max(G.y, floor_height(d.spots, t, G.x, G.z, 4.0f) + 0.6f * st.chosen_clearance);
    push_clear(d.spots, t, G, 2.5f);
    if (!transition_active && has_city) {
      ++d.rays_cast;
      const Vec3 to = G - d.eye;
      const float len = length(to);
      // When a building stands between the eye and its goal, the eye heads for the newest trail
      // point over 16 m from the player that it can reach in a straight line. If there is none,
      // the goal stays as it is.
      if (len > 1.0f && city::raycast(*t.city, d.eye, to / len, len)) {
        for (auto it = st.trail.rbegin(); it != st.trail.rend(); ++it) {
          if (!(flat((*it)[0] - s.x, (*it)[1] - s.z) > 16.0f)) continue;
          const Vec3 Q{(*it)[0], std::clamp(d.eye.y, s.y + 3.0f, s.y + 13.0f), (*it)[1]};
          const Vec3 dq = Q - d.eye;
          const float lq = length(dq);
          bool ok = lq <= 1.0f;
          if (!ok) {
            ++d.rays_cast;
            ok = !city::raycast(*t.city, d.eye, dq / lq, lq);
          }
          if (ok) {
            G = Q;
            fallback = true;
            break;
          }
        }
      }
    }
  }

  const Vec3 centre = s + Vec3{0.0f, 4.5f, 0.0f};
  // A gap this large is taken as a jump, not as something to fly across.
  if (length(G - d.eye) > 300.0f) {
    d.eye = G;
    d.eye_vel = Vec3{0.0f};
  }
  if (transition_active) {
    if (dt > 0.0f) {
      // In a transition the eye is set right on the path, so its velocity is the difference to the
      // old eye and must be taken before the eye is overwritten.
      d.eye_vel = (G - d.eye) / dt;
      d.eye_accel = Vec3{0.0f};
    }
    d.eye = G;
    d.goal_vel = d.eye_vel;
    d.goal = G;
  } else {
    if (dt > 0.0f) {
      Vec3 vg = (G - d.goal) / dt;
      // A goal faster than 90 m/s has jumped to another place, so the player's velocity is used
      // instead of that spike.
      if (length(vg) > 90.0f) vg = st.subject_vel;
      d.goal_vel += (vg - d.goal_vel) * (1.0f - math::exp(-dt / 0.1f));
    }
    d.goal = G;
    const int n = std::max(static_cast<int>(std::ceil(120.0f * dt)), 1);
    const float h = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      const Vec3 e = G - d.eye;
      const float l = length(e);
      // Beyond about 2.15 m the root governs and brakes at 42 m/s²; closer in, the speed falls in
      // proportion to the distance.
      const float speed = std::min(l / 0.16f, std::sqrt(84.0f * l));
      const float inv = 1.0f / l;
      Vec3 want = std::isfinite(inv) ? e * (speed * inv) : Vec3{0.0f};
      if (!fallback) want += d.goal_vel;
      want = cut(want, 60.0f);
      if (!in) {
        const Vec3 r = d.eye - centre;
        const float lr = length(r);
        const float ir = 1.0f / lr;
        const Vec3 u = std::isfinite(ir) ? r * ir : Vec3{0.0f, 1.0f, 0.0f};
        const float closing = -dot(want - st.subject_vel, u);
        // Limits how fast the eye closes in on the player, measured against the player's own
        // motion: 10 m/s at 30 m, and 4 m/s from 18 m inward.
        const float limit = std::max((lr - 10.0f) / 2.0f, 4.0f);
        if (closing > limit) want += u * (closing - limit);
      }
      d.eye_accel = cut((want - d.eye_vel) / 0.12f, 70.0f);
      d.eye_vel += (d.eye_accel + wind_sway(d, sim_time) * 0.5f) * h;
      d.eye += d.eye_vel * h;
    }
  }
  // Remembered so that the push from the corrections below can be told apart from the eye's own
  // motion.
  const Vec3 moved_to = d.eye;
  if (!in) {
    const Vec3 r = d.eye - centre;
    const float l = length(r);
    if (l < 15.0f) d.eye = centre + (l > 0.0f ? r / l : Vec3{0.0f, 1.0f, 0.0f}) * 15.0f;
  }
  push_clear(d.spots, t, d.eye, 1.5f);
  {
    const float dx = d.eye.x - s.x, dz = d.eye.z - s.z;
    const float l = std::sqrt(dx * dx + dz * dz);
    // Clearing obstacles may have pushed the eye back toward the player, so a low eye is kept 6 m
    // away in the ground plane. Straight above the player there is no direction, and behind is
    // used.
    if (l < 6.0f && d.eye.y < s.y + 9.5f) {
      const Vec3 dir = l > 0.0f ? Vec3{dx / l, 0.0f, dz / l} : -ahead;
      d.eye.x = s.x + dir.x * 6.0f;
      d.eye.z = s.z + dir.z * 6.0f;
    }
  }
  if (canyon_box(t, d.eye)) d.eye = st.last_eye;
  // Comes after the position corrections, as it compares the result with last frame's eye; the
  // velocity is then restated as the distance really covered.
  if (!in && limit_eye_speed(d, t, st.last_eye, s, dt64) && dt > 0.0f) d.eye_vel = (d.eye - st.last_eye) / dt;
  {
    const Vec3 c = d.eye - moved_to;
    const float lc = length(c);
    // Removes the part of the velocity that runs against the correction, or the eye would press
    // into the same obstacle next frame. Sliding along it is kept.
    if (lc > 0.0001f && dot(d.eye_vel, c) < 0.0f) {
      const Vec3 u = c / lc;
      d.eye_vel -= u * dot(d.eye_vel, u);
    }
  }
  st.last_eye = d.eye;
  st.trail_fallback = fallback ? 1 : 0;
  d.action = std::move(st);

  if (t.city) {
    d.occluded = 0;
    for (const float hh : {1.5f, 4.5f, 7.0f}) {
      ++d.rays_cast;
      const Vec3 r = s + Vec3{0.0f, hh, 0.0f} - d.eye;
      const float len = length(r);
      // The ray ends 1 m short of the player, so a wall right at the player's back does not count
      // as hiding.
      if (len > 1.5f && city::raycast(*t.city, d.eye, r / len, len - 1.0f)) {
        d.occluded = 1;
        break;
      }
    }
    const float rdt = static_cast<float>(real_dt);
    // Rises faster than it falls and runs on real time, so it also settles while the game is
    // paused.
    if (d.occluded)
      d.blocked += (1.0f - d.blocked) * (1.0f - math::exp(-7.0f * rdt));
    else
      d.blocked += (0.0f - d.blocked) * (1.0f - math::exp(-2.5f * rdt));
  } else {
    d.occluded = 0;
    d.blocked = 0.0f;
  }

  if (dt > 0.0f) {
    const ShotAim a1 = d.aim_shot(d.eye, s, ahead, L, cluster, 1.0f);
    float goal_z = -1.0f;
    // Takes the first zoom of the four that frames everything well enough. If none does, 1.3 is
    // used where it keeps the subject framed and improves the lead or the marks over zoom 1;
    // otherwise zoom stays at 1.
    for (const float z : {1.0f, 1.1f, 1.2f, 1.3f}) {
      const ShotAim a = z == 1.0f ? a1 : d.aim_shot(d.eye, s, ahead, L, cluster, z);
      if (a.outside == 0.0f && (a.second_inside >= 0.8f || d.fallback_focus) && a.marks_lost < 1.05f) {
        goal_z = z;
        break;
      }
    }
    if (goal_z < 0.0f) {
      const ShotAim a3 = d.aim_shot(d.eye, s, ahead, L, cluster, 1.3f);
      goal_z =
          a3.outside == 0.0f && (a3.second_inside > a1.second_inside || a3.marks_lost < a1.marks_lost) ? 1.3f : 1.0f;
    }
    d.zoom += (goal_z - d.zoom) * (1.0f - math::exp(-2.0f * dt));
    const Vec3 P = d.zoom > 1.001f ? d.aim_shot(d.eye, s, ahead, L, cluster, d.zoom).look : a1.look;
    const Vec3 o = normalize_or(d.target - d.eye, Vec3{0.0f, 0.0f, -1.0f});
    const Vec3 nn = normalize_or(P - d.eye, Vec3{0.0f, 0.0f, -1.0f});
    const float w = math::exp(-9.0f * dt);
    // Blends directions rather than points, so the view turns evenly whatever the target's
    // distance. At dt = 0.05 about 64 percent of the old direction remains, and the target stays
    // at least 5 m from the eye.
    d.target = d.eye + normalize_or(o * w + nn * (1.0f - w), nn) * std::max(length(P - d.eye), 5.0f);
  }

  d.focus = Vec3{d.target.x, ground0(t, d.target.x, d.target.z), d.target.z};
  {
    const Vec3 dv = d.target - d.eye;
    const float l = length(dv);
    if (l > 0.0f) {
      const Vec3 u = dv / l;
      d.yaw = d.heading = math::atan2(-u.x, -u.z);
      d.pitch = math::asin(std::clamp(-u.y, -1.0f, 1.0f));
    } else {
      d.yaw = d.heading = -0.0f;
      d.pitch = -0.0f;
    }
  }
  finish_pose(d, sim_time, real_time, real_dt, 0.0f, 0.003f, 0.05f);
}

}  // namespace kor::drone
