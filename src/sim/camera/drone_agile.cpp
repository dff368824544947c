// The agile style: a free-flying follow camera above and behind the player that
// searches the city's streets for a view past the buildings.
#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "sim/camera/drone.h"
#include "sim/camera/view.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace kor {

namespace {

using drone::kDeg;
using drone::ground0;
using drone::cut;

// Weight by horizontal distance only: full within reach of s, then eased down to nothing 25 units
// beyond it, so a point crossing the limit does not pop in or out.
float fade(Vec3 p, Vec3 s, float reach) {
  const float dx = p.x - s.x, dz = p.z - s.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  return 1.0f - drone::smoothstep(std::clamp((d - reach) / 25.0f, 0.0f, 1.0f));
}

// Moves a point out of the feature columns it stands in; true when it moved.
bool out_of_columns(const Terrain& t, Vec3& g, Vec3* vel) {
  bool moved = false;
  for (const Rotor& c : t.rotors) {
    const float dx = g.x - c.x, dz = g.z - c.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d < c.radius && g.y < c.hub_height)) continue;
    // A point exactly on the axis has no outward direction, so a fixed diagonal is used instead of
    // dividing by zero.
    Vec3 n = d > 0.0f ? Vec3{dx / d, 0.0f, dz / d} : Vec3{0.70710677f, 0.0f, 0.70710677f};
    g.x = c.x + n.x * c.radius;
    g.z = c.z + n.z * c.radius;
    if (vel) {
      // Only the inward part of the velocity is cancelled, so the point can still slide along the
      // column: with n = (1,0,0), velocity (-3,0,2) becomes (0,0,2).
      const float toward = -dot(*vel, n);
      if (toward > 0.0f) *vel += n * toward;
    }
    moved = true;
  }
  return moved;
}

// Rays of 1.5 or less count as clear, which also avoids normalising a zero vector. Longer rays
// stop 1 short of b, so whatever stands at b itself does not block them.
bool ray_blocked(const City& c, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  const float len = length(d);
  if (len <= 1.5f) return false;
  const Vec3 u = d / len;
  return city::raycast(c, a, u, len - 1.0f) || city::occluded(c, a, u, len - 1.0f, true).hit;
}

// Angles are in radians. base is the score_view cost; total stays 0 until the search adds its
// further terms, so it means nothing for candidates that were not reached.
struct Candidate {
  float yaw, pitch, scale, base, total;
  Vec3 eye;
};

}  // namespace

void Drone::sight_flags(const Terrain& t, Vec3 s, double real_dt) {
  if (!t.city) {
    occluded = 0;
    blocked = 0.0f;
    return;
  }
  occluded = 0;
  // Three heights above the subject are tried and the first blocked ray settles it, so rays_cast
  // grows by one to three per call.
  for (const float h : {1.5f, 4.5f, 7.0f}) {
    ++rays_cast;
    const Vec3 d = s + Vec3{0.0f, h, 0.0f} - eye;
    const float len = length(d);
    if (len > 1.5f && city::raycast(*t.city, eye, d / len, len - 1.0f)) {
      occluded = 1;
      break;
    }
  }
  const float goal_b = occluded ? 1.0f : 0.0f, rate = occluded ? 7.0f : 2.5f;
  // blocked rises with a time constant of about 0.14 s and falls with 0.4 s, so brief gaps between
  // buildings do not make it flicker.
  blocked += (goal_b - blocked) * (1.0f - math::exp(-static_cast<float>(real_dt) * rate));
}

// Turns the view about the fixed eye until the subject and points sit in their screen windows, and
// returns a look point at the same distance as before. Screen coordinates run from -1 to 1; the
// insets shrink the usable height, e.g. inset_low 0.2 puts lo at -0.6.
Vec3 Drone::agile_frame_solve(Vec3 s, const std::vector<FramePoint>& points, Vec3 look) const {
  const float t = math::tan(view::third_person_half_angle(aspect));
  const float lo = std::clamp(inset_low, 0.0f, 0.8f) * 2.0f - 1.0f;
  // The window keeps a height of at least 0.4 however large the insets are.
  const float hi = std::max(lo + 0.4f, 1.0f - 2.0f * std::clamp(inset_high, 0.0f, 0.4f));
  const float c = (lo + hi) / 2.0f, e = (hi - lo) / 2.0f;
  const float m = std::clamp(tune.margin, 0.0f, 0.6f);
  const float k = std::max(1.0f - 1.4f * m, 0.2f) * e;
  const float reach = length(look - eye);
  // A second pass corrects the first, because turning the camera changes the projection that the
  // shift was computed from.
  for (int pass = 0; pass < 2; ++pass) {
    const Quat q = drone::look_rotation(eye, look);
    const Quat inv = conjugate(q);
    float ex = -INFINITY, lx = INFINITY, ey = -INFINITY, ly = INFINITY;
    float es_x = 0.0f, ls_x = 0.0f, es_y = 0.0f, ls_y = 0.0f;
    bool subject_seen = false;
    auto take = [&](Vec3 p, float x0, float x1, float y0, float y1, bool subject) {
      const Vec3 v = rotate(inv, p - eye);
      // The camera looks down -z. Points behind it or closer than 1 in depth are skipped, as their
      // projection would flip or blow up.
      if (!(v.z < -1.0f)) return;
      const float sx = v.x / (-v.z * aspect * t), sy = v.y / (-v.z * t);
      // ex and ey collect the smallest shift that brings all points under their upper bounds, lx
      // and ly the largest that keeps them above their lower ones.
      ex = std::max(ex, sx - x1);
      lx = std::min(lx, sx - x0);
      ey = std::max(ey, sy - y1);
      ly = std::min(ly, sy - y0);
      if (subject) {
        subject_seen = true;
        es_x = sx - x1;
        ls_x = sx - x0;
        es_y = sy - y1;
        ls_y = sy - y0;
      }
    };
    take(s, -0.55f, 0.55f, c - 0.72f * e, c + 0.2f * e, true);
    for (const FramePoint& p : points) {
      // A lower weight widens the window: weight 1 adds nothing, weight 0.5 adds 2 on each side,
      // so a fading mark gradually stops steering the view.
      const float g = (1.0f - std::clamp(p.weight, 0.0f, 1.0f)) * 4.0f;
      take(p.pos, -(1.0f - m) - g, (1.0f - m) + g, c - k - g, c + k + g, false);
    }
    // When E <= L some shift suits all points and the one nearest zero is taken: E = -0.3, L = 0.2
    // gives 0, while E = 0.1, L = 0.4 gives 0.1. Otherwise the midpoint is used, held within the
    // subject's own limits so that the subject wins over the marks.
    auto shift = [&](float E, float L, float Es, float Ls) {
      if (E == -INFINITY) return 0.0f;
      if (L >= E) return std::min(std::max(E, 0.0f), L);
      if (!subject_seen) return (E + L) / 2.0f;
      return std::min(Ls, std::max(Es, (E + L) / 2.0f));
    };
    const float dx = shift(ex, lx, es_x, ls_x), dy = shift(ey, ly, es_y, ls_y);
    if (std::fabs(dx) < 0.001f && std::fabs(dy) < 0.001f) break;
    const Vec3 dir = normalize_or(rotate(q, Vec3{dx * aspect * t, dy * t, -1.0f}), Vec3{0.0f, 0.0f, -1.0f});
    look = eye + dir * reach;
  }
  return look;
}

// Requires t.city. On return city_pick is always set, because the early exit is taken only when a
// pick already exists; update_agile dereferences it straight afterwards.
void Drone::agile_city_search(const Terrain& t, Vec3 s, Vec3 v, const std::vector<FramePoint>& P, float y0,
                              const ViewChoice& best, double dt) {
  probe_timer += static_cast<float>(dt);
  // Searches run at most every 0.25 s, or every 0.1 s while the subject is hidden, since each one
  // scores about 200 views.
  const float due = occluded ? 0.1f : 0.25f;
  if (city_pick && probe_timer < due) return;
  probe_timer = 0.0f;
  probe_vel = Vec3{0.8f * v.x, 0.0f, 0.8f * v.z};
  const City& city = *t.city;
  const float p0 = std::clamp(std::max(tune.pitch_high, tune.pitch_low), 5.0f, 85.0f);
  // Enclosure: how shut in the subject is, from rays at it from eight bearings.
  float enclosure = 0.0f;
  bool skipped = false;
  const std::array<Vec3, 5> probes = {s, s + Vec3{7.0f, 0.0f, 0.0f}, s + Vec3{-7.0f, 0.0f, 0.0f},
                                      s + Vec3{0.0f, 0.0f, 7.0f}, s + Vec3{0.0f, 0.0f, -7.0f}};
  const float pr = p0 * kDeg;
  const float reach = 0.8f * tune.distance;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (city::building_within(city, probes[i].x, probes[i].z, 2.0f, -INFINITY)) {
      skipped = true;
      continue;
    }
    const Vec3 q{probes[i].x, s.y + 4.5f, probes[i].z};
    int clear = 0;
    for (int k = 0; k < 8; ++k) {
      const float y = static_cast<float>(k) * 45.0f * kDeg;
      const Vec3 from = q + Vec3{math::sin(y) * math::cos(pr), math::sin(pr), math::cos(y) * math::cos(pr)} * reach;
      if (!ray_blocked(city, from, q)) ++clear;
    }
    // Seven or eight clear rays give 0 and two or fewer give 1. The four offset probes count for
    // 0.8 of the subject's own spot.
    float value = drone::smoothstep(std::clamp((6.5f - static_cast<float>(clear)) / 4.0f, 0.0f, 1.0f));
    if (!(i == 0 && !skipped)) value *= 0.8f;
    enclosure = std::max(enclosure, value);
  }
  // Closed surroundings steepen the view toward 74 degrees: p0 = 40 with enclosure 0.5 gives 57. A
  // p0 already above 74 is kept.
  pitch_deg = p0 + std::max(74.0f - p0, 0.0f) * enclosure;

  // The buffer keeps its capacity between calls, so it must be cleared before each search.
  thread_local std::vector<Candidate> cands;
  cands.clear();
  auto add = [&](float y, float p, float sc) {
    const ViewScore vs = score_view(t, s, P, y0, y, p, sc);
    cands.push_back(Candidate{y, p, sc, vs.cost, 0.0f, vs.eye});
  };
  const float pd = pitch_deg;
  const std::array<float, 4> pitches = {pd, pd + 9.0f, std::max(pd, 70.0f), std::max(pd, 80.0f)};
  for (int k = 0; k < 16; ++k)
    for (const float p : pitches)
      for (const float sc : {1.0f, 0.72f, 0.5f})
        add(drone::wrap(y0 + static_cast<float>(k) * 22.5f * kDeg), p * kDeg, sc);
  add(yaw, pitch, dist_scale);
  add(best.yaw, best.pitch, 1.0f);
  {
    // These candidates start from where the eye really is, which can differ from yaw and pitch
    // because the eye trails its goal. Elevation is capped at 82 degrees after the offset, so 70 +
    // 16 becomes 82.
    const Vec3 r = eye - s;
    const float base_yaw = math::atan2(r.x, r.z);
    const float hd = std::sqrt(r.x * r.x + r.z * r.z);
    const float elev = math::atan2(r.y, hd) / kDeg;
    const float sc = std::clamp(length(r) / std::max(tune.distance, 5.0f), 0.45f, 1.0f);
    const std::array<std::array<float, 2>, 8> around = {
        {{0, 0}, {0, 8}, {0, 16}, {0, 26}, {-15, 0}, {15, 0}, {-15, 12}, {15, 12}}};
    for (const auto& a : around)
      add(base_yaw + a[0] * kDeg, std::min(std::clamp(elev, 15.0f, 82.0f) + a[1], 82.0f) * kDeg, sc);
  }
  if (cands.empty()) panic("at least one view");
  std::stable_sort(cands.begin(), cands.end(),
                   [](const Candidate& a, const Candidate& b) { return total_less(a.base, b.base); });
  auto total_of = [&](float y, float p, float sc, float base, Vec3 e) {
    ++shots_scored;
    return base + 12.0f * view_obstruction(t, e, s, y) + 7.2f * transition_cost(t, s, P, y, p, sc) +
           lead_blocked_cost(t, e);
  };
  std::size_t win = cands.size();
  for (std::size_t i = 0; i < cands.size() && i < 48; ++i) {
    // Candidates are sorted by base, so once the best total is no more than the next base, no
    // later one can win. This relies on the terms added in total_of never being negative.
    if (win != cands.size() && cands[win].total <= cands[i].base) break;
    Candidate& c = cands[i];
    c.total = total_of(c.yaw, c.pitch, c.scale, c.base, c.eye);
    if (win == cands.size() || c.total < cands[win].total) win = i;
  }
  CityPick pick{cands[win].yaw, cands[win].pitch, cands[win].scale, cands[win].total};
  if (city_pick) {
    // The previous pick is rescored under present conditions and kept unless the new one is better
    // by more than 0.5. Against a new score of 10, an old 10.4 stays and 10.6 is replaced, which
    // stops flipping between near-equal views.
    const ViewScore old = score_view(t, s, P, y0, city_pick->yaw, city_pick->pitch, city_pick->dist_scale);
    const float again = total_of(city_pick->yaw, city_pick->pitch, city_pick->dist_scale, old.cost, old.eye);
    if (again <= pick.score + 0.5f) pick = CityPick{city_pick->yaw, city_pick->pitch, city_pick->dist_scale, again};
  }
  city_pick = pick;
}

void Drone::update_agile(const Terrain& t, Vec3 s, float heading_in, Vec3 v, double sim_time, double dt64,
                         double real_time, double real_dt) {
  const float dt = static_cast<float>(dt64);
  const float R0 = 3.0f * tune.turn_rate, S0 = 2.5f * tune.speed, A0 = 3.0f * tune.accel, L0 = 0.4f * tune.lag;
  shot_kind = camera_style::kNone;
  action.reset();
  zoom = 1.0f;
  // Yaw is the bearing from the subject to the eye, hence the half turn from the heading.
  const float behind = drone::wrap(heading_in + kPi);

  // Mark ramps grow only while yaw is held or within 0.45 rad of where it should be, so marks do
  // not pull on the framing during a large turn. yaw and city_pick are still last frame's here.
  bool gate = hold_yaw || manual_yaw;
  if (!gate)
    gate = (city_pick && std::fabs(drone::wrap(yaw - city_pick->yaw)) < 0.45f) ||
           std::fabs(drone::wrap(yaw - behind)) < 0.45f;
  {
    // Rebuilt in the order of marks, since the weighting below pairs the two by index. Known ids
    // keep their value, new ones start at 0 and need 1.8 s to fill, and removed ones drop out.
    std::vector<std::pair<std::uint32_t, float>> ramps;
    ramps.reserve(marks.size());
    for (const Mark& m : marks) {
      float r = 0.0f;
      for (const auto& [id, val] : mark_ramps)
        if (id == m.id) {
          r = val;
          break;
        }
      if (gate) r = std::min(r + dt / 1.8f, 1.0f);
      ramps.emplace_back(m.id, r);
    }
    mark_ramps = std::move(ramps);
  }
  std::vector<FramePoint> weighted;
  weighted.reserve(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i)
    weighted.push_back(
        FramePoint{marks[i].pos, marks[i].weight * drone::smoothstep(std::clamp(mark_ramps[i].second, 0.0f, 1.0f))});
  std::vector<FramePoint> P;
  drone::mark_points(*this, weighted, s.x, s.z, tune.reach, P);
  std::vector<FramePoint> Pc = drone::pick_cluster(*this, s, P);
  lead.reset();
  if (!Pc.empty()) {
    const float w = Pc.front().weight * fade(Pc.front().pos, s, tune.reach);
    if (w > 0.02f) lead = Lead{Pc.front().pos, w};
  }

  float y0 = behind, swing = tune.slack * kDeg;
  if (manual_yaw) {
    y0 = *manual_yaw;
    swing = 0.0f;
  } else if (hold_yaw) {
    y0 = yaw;
    swing = 0.0f;
  } else if (std::fabs(drone::wrap(heading - behind)) < 0.1f) {
    // Last frame's heading is kept while within 0.1 rad of behind, so small wobbles in heading_in
    // do not move the base yaw.
    y0 = heading;
  }
  ViewChoice best = best_view(t, s, P, y0, swing);
  // If all points do not fit, the chosen cluster is tried alone. When it does better it also
  // replaces P, so the later fitting and framing ignore the dropped points too.
  if (best.fit.overflow > 0.01f && Pc.size() < P.size()) {
    const ViewChoice b2 = best_view(t, s, Pc, y0, swing);
    if (b2.fit.overflow <= 0.01f || b2.fit.overflow < best.fit.overflow) {
      best = b2;
      P = Pc;
    }
  }
  heading = best.yaw;

  if (t.city && city_search && !manual_yaw && !hold_yaw) {
    agile_city_search(t, s, v, P, y0, best, dt64);
    heading = city_pick->yaw;
    dist_scale_goal = city_pick->dist_scale;
  } else {
    // Dropping the pick makes the next city search run at once instead of waiting for the timer.
    city_pick.reset();
    dist_scale_goal = 1.0f;
  }

  if (manual_yaw) {
    yaw = *manual_yaw;
    yaw_rate = 0.0f;
  } else if (dt > 0.0f) {
    float R = std::max(R0 * kDeg, 0.05f);
    if (city_pick && occluded) R *= 1.6f;
    // The wanted rate shrinks with the remaining angle, so the turn slows as it arrives; the rate
    // itself needs 0.35 s to go from rest to R.
    const float want = std::clamp(drone::wrap(heading - yaw) / 0.7f, -R, R);
    const float step = R / 0.35f * dt;
    yaw_rate += std::clamp(want - yaw_rate, -step, step);
    yaw = drone::wrap(yaw + yaw_rate * dt);
  }

  float pitch_goal;
  if (city_pick) {
    const float p = pitch_deg * kDeg;
    // u is 0 within 0.35 rad of the picked yaw and 1 from 1.3 rad. It lifts the pitch toward 78
    // degrees during wide swings, and a hidden subject asks for at least 0.35 rad above the
    // present pitch.
    const float u =
        drone::smoothstep(std::clamp((std::fabs(drone::wrap(city_pick->yaw - yaw)) - 0.35f) / 0.95f, 0.0f, 1.0f));
    pitch_goal =
        std::min(std::max({city_pick->pitch, p + u * (std::max(p, 78.0f * kDeg) - p), occluded ? pitch + 0.35f : 0.0f}),
                 80.0f * kDeg);
  } else {
    // Solved for the actual yaw with no swing, because yaw lags behind heading.
    pitch_goal = best_view(t, s, P, yaw, 0.0f).pitch;
  }
  if (dt > 0.0f) {
    const float e = 1.0f - math::exp(-dt / 0.35f);
    pitch += std::clamp((pitch_goal - pitch) * e, -20.0f * kDeg * dt, 20.0f * kDeg * dt);
    dist_scale += (dist_scale_goal - dist_scale) * e;
  }

  const ViewFit F = fit_view(s, P, yaw, pitch, dist_scale);
  Vec3 g = F.eye;
  g.y = std::max(g.y, ground0(t, g.x, g.z) + 10.0f);
  if (t.city) {
    auto floor_at = [&](Vec3 p) {
      return std::max(ground0(t, p.x, p.z), city::max_roof_near(*t.city, p.x, p.z, 8.0f));
    };
    // The goal must clear the highest roof near itself, along the straight path to it and up to
    // 1.5 s ahead on the present velocity, so the climb starts before a building is reached.
    float hi = floor_at(g);
    for (const float f : {0.25f, 0.5f, 0.75f}) hi = std::max(hi, floor_at(eye + (g - eye) * f));
    for (const float f : {0.375f, 0.75f, 1.125f, 1.5f}) hi = std::max(hi, floor_at(eye + eye_vel * f));
    g.y = std::max(g.y, hi + 7.0f);
  }
  out_of_columns(t, g, nullptr);
  // A goal more than 300 away is cut to rather than flown to, with no leftover speed.
  if (length(g - eye) > 300.0f) {
    eye = g;
    eye_vel = Vec3{0.0f};
  }
  if (dt > 0.0f) {
    Vec3 raw = (g - goal) / dt;
    // A goal that jumps faster than the eye could follow would put a spike in goal_vel, so the
    // subject's horizontal velocity stands in for it.
    if (length(raw) > 1.5f * std::max(S0, 1.0f)) raw = Vec3{v.x, 0.0f, v.z};
    goal_vel += (raw - goal_vel) * (1.0f - math::exp(-dt / 0.15f));
  }
  // Stored only after raw is taken, which needs the previous goal.
  goal = g;

  const float boost = occluded && city_pick ? 1.6f : 1.0f;
  const float S = std::max(S0, 1.0f) * boost, A = std::max(A0, 1.0f) * boost, L = std::max(L0, 0.05f);
  // Steps stay at or below 1/60 s even on slow frames: dt = 0.03 gives 3 steps of 0.01. With dt =
  // 0 there is one step of zero length and the eye stays put.
  const int n = std::max(static_cast<int>(std::floor(120.0f * dt)), 1);
  const float h = dt / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    // The wanted velocity closes the gap in about L seconds on top of the goal's own motion, so a
    // steadily moving goal is not trailed by a constant distance unless a limit bites.
    const Vec3 u = cut((goal - eye) / L + goal_vel, S);
    eye_accel = cut((u - eye_vel) / 0.3f, A);
    const Vec3 wind = drone::wind_sway(*this, sim_time);
    eye_vel += (eye_accel + wind) * h;
    eye += eye_vel * h;
  }
  out_of_columns(t, eye, &eye_vel);
  {
    const float c = ground0(t, eye.x, eye.z);
    // At least 4 above ground and 2 above a nearby roof: ground 10 with a roof at 25 gives 27,
    // without a roof 14.
    const float floor =
        std::max(c + 4.0f, std::max(c, t.city ? city::max_roof_near(*t.city, eye.x, eye.z, 2.0f) : c) + 2.0f);
    if (eye.y < floor) {
      eye.y = floor;
      eye_vel.y = std::max(eye_vel.y, 0.0f);
    }
  }
  // Runs once the eye has its final place. The turn rate, pitch and boost above therefore used the
  // previous frame's occluded value.
  sight_flags(t, s, real_dt);
  if (dt > 0.0f) {
    const Vec3 sol = agile_frame_solve(s, P, F.look);
    target += (sol - target) * (1.0f - math::exp(-8.0f * dt));
  }
  focus = Vec3{target.x, ground0(t, target.x, target.z), target.z};
  drone::finish_pose(*this, sim_time, real_time, real_dt, 0.4f, 0.0015f, 0.03f);
}

}  // namespace kor
