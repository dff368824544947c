/*
 * Steps the camera for one drawn frame and turns the result into matrices and screen rays. An
 * update cleans the time step and hands the drone to one style; first person runs here, while the
 * others share the rotation, angle and obstacle helpers below. The flag fp_ready carries the
 * outcome onward: projection, screen rays and the focus point read it, so they describe the latest
 * update and belong after it. Switching styles also clears state that another style would
 * otherwise pick up stale.
 */
#include "sim/camera/drone.h"

#include <algorithm>
#include <cmath>

#include "sim/camera/view.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"
#include "sim/terrain/terrain.h"

namespace kor {

namespace camera_style {

// Trims blanks from both ends, then compares whole words, so " Cinema\n" gives Cinema while
// "cinema 2" and empty text give nullopt. Two extra words map to Agile, so key() does not give
// back the text that was parsed.
std::optional<CameraStyle> parse(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  auto same = [&](std::string_view word) {
    if (word.size() != text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // Lower-cases the input alone, so a word passed to same() must itself be lower case to
      // match.
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (same("legacy") || same("helicopter") || same("agile")) return CameraStyle::Agile;
  if (same("action")) return CameraStyle::Action;
  if (same("cinema")) return CameraStyle::Cinema;
  if (same("first-person")) return CameraStyle::FirstPerson;
  return std::nullopt;
}

std::string_view key(CameraStyle s) {
  switch (s) {
    case CameraStyle::Agile:
      return "agile";
    case CameraStyle::Action:
      return "action";
    case CameraStyle::Cinema:
      return "cinema";
    case CameraStyle::FirstPerson:
      return "first-person";
  }
  // Reached when the value lies outside the enum, for example after a cast from a raw byte.
  return "agile";
}

}  // namespace camera_style

namespace drone {

// fmod keeps the sign of its first argument, so a negative remainder needs one more turn. For a =
// 4: 7.1416 leaves 0.8584, and the result is -2.2832. An input of exactly pi comes out as -pi.
float wrap(float a) {
  constexpr float kTwoPi = 6.2831855f;
  float r = std::fmod(a + kPi, kTwoPi);
  if (r < 0.0f) r += kTwoPi;
  return r - kPi;
}

// Has no clamp, so callers keep x in 0..1: 0.25 gives 0.15625, but 2 would give -4.
float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

Quat look_rotation(Vec3 from, Vec3 to) {
  const Vec3 f = normalize_or(to - from, Vec3{0.0f, 0.0f, -1.0f});
  const Vec3 r = normalize_or(cross(f, Vec3{0.0f, 1.0f, 0.0f}), Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 u = cross(r, f);
  // Columns of the rotation: right, up, back.
  const float m00 = r.x, m10 = r.y, m20 = r.z;
  const float m01 = u.x, m11 = u.y, m21 = u.z;
  const float m02 = -f.x, m12 = -f.y, m22 = -f.z;
  // Each branch divides by four times one quaternion component and picks one that is not near
  // zero. After a half turn the trace is -1, so the first formula would divide by zero.
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = Quat{0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = Quat{(m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = Quat{(m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = Quat{(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
  }
  return qnormalize(q);
}

// The box spans z from -150.5 to -117.5 and has no lower limit in y.
bool in_hideout(Vec3 p) { return p.y < 27.0f && std::fabs(p.z + 134.0f) <= 16.5f && std::fabs(p.x) <= 7.0f; }

// Tests a point with a margin of half a metre. The checks do not stop at the first hit, so the
// hideout flag is still set when something else already blocks the point.
PointBlocked point_blocked(const Terrain& t, Vec3 p) {
  PointBlocked out;
  if (t.city && !city::is_clear(*t.city, p, 0.5f)) out.blocked = true;
  for (const Platform& pl : t.platforms) {
    if (!pl.active) continue;
    const float dx = p.x - pl.cx, dz = p.z - pl.cz;
    const float u = dx * pl.cos_heading + dz * pl.sin_heading;
    const float v = dx * pl.sin_heading - dz * pl.cos_heading;
    if (std::fabs(u) <= pl.half_length + 0.5f && std::fabs(v) <= pl.half_width + 0.5f &&
        p.y >= pl.top - pl.full_height - 0.5f && p.y <= pl.top + 0.5f)
      out.blocked = true;
  }
  if (static_cast<Map>(t.map) == Map::Canyon && in_hideout(p)) {
    out.blocked = true;
    out.hideout = true;
  }
  if (p.y < t.height(p.x, p.z) + 0.5f) out.blocked = true;
  if (static_cast<Map>(t.map) == Map::Wind) {
    for (const Rotor& c : t.rotors) {
      const float dx = p.x - c.x, dz = p.z - c.z;
      if (std::sqrt(dx * dx + dz * dz) < 2.6f && p.y < c.hub_height - 24.0f) out.blocked = true;
    }
  }
  return out;
}

glm::mat4 plain_projection(float aspect) { return view::projection(view::vertical_fov(aspect, false, 1.0f), aspect); }

}  // namespace drone

namespace {

using drone::ground0;
using drone::noise1;
// Also false for NaN, and for steps that would round to zero when narrowed to float: 2^-150 is
// half the smallest float. A dt that passes is therefore still above zero in the styles.
bool positive(double dt) { return dt > 0x1p-150; }
}  // namespace

Drone Drone::make(Vec3 start, const DroneTune& tune) {
  Drone d;
  d.tune = tune;
  d.pitch = tune.pitch_high * (kPi / 180.0f);
  d.pitch_deg = 54.0f;
  d.focus = start;
  const ViewFit f = d.fit_view(start, {}, 0.0f, d.pitch, 1.0f);
  d.eye = f.eye;
  d.goal = f.eye;
  d.target = f.look;
  d.rotation = drone::look_rotation(d.eye, d.target);
  return d;
}

// First person stores an aim point 50 m out, possibly high in the air, as its focus; this gives
// the ground 40 m ahead instead. The other styles' stored focus is returned unchanged.
Vec3 Drone::focus_point(const Terrain& terrain) const {
  if (!fp_ready) return focus;
  Vec3 f = rotate(rotation, Vec3{0.0f, 0.0f, -1.0f});
  f.y = 0.0f;
  const Vec3 h = normalize_or(f, Vec3{0.0f, 0.0f, 1.0f});
  const Vec3 p = eye + h * 40.0f;
  return Vec3{p.x, ground0(terrain, p.x, p.z), p.z};
}

void Drone::update(const Terrain& terrain, Vec3 subject, float heading_in, Vec3 velocity, double sim_time, double dt,
                   double real_time, double real_dt) {
  if (!positive(dt)) dt = 0.0;
  // First person without a cockpit pose falls through to the agile style at the end.
  if (style == CameraStyle::FirstPerson && cockpit) {
    update_first_person(terrain, *cockpit, dt, real_time, real_dt);
    return;
  }
  // Clearing this makes the next first-person frame start its springs afresh instead of resuming
  // old ones.
  fp_ready = 0;
  if (style == CameraStyle::Action) {
    shot_kind = camera_style::kNone;
    drone::update_action(*this, terrain, subject, heading_in, velocity.x, velocity.z, sim_time, dt, real_time, real_dt);
    return;
  }
  if (style == CameraStyle::Cinema) {
    update_cinema(terrain, subject, heading_in, velocity, sim_time, dt, real_time, real_dt);
    return;
  }
  update_agile(terrain, subject, heading_in, velocity, sim_time, dt, real_time, real_dt);
}

namespace drone {

// Tests a body of radius r around c: the ground at the centre and at eight points on the rim must
// lie below c.y - r, and platforms, columns and buildings must stay outside. Touching a platform
// exactly still counts as clear.
bool cockpit_clear(const Terrain& t, Vec3 c, float r) {
  constexpr float kDiag = 0.70710677f;
  const std::array<std::array<float, 2>, 9> around = {{{0.0f, 0.0f},
                                                       {1.0f, 0.0f},
                                                       {kDiag, kDiag},
                                                       {0.0f, 1.0f},
                                                       {-kDiag, kDiag},
                                                       {-1.0f, 0.0f},
                                                       {-kDiag, -kDiag},
                                                       {0.0f, -1.0f},
                                                       {kDiag, -kDiag}}};
  for (const auto& o : around)
    if (t.height(c.x + o[0] * r, c.z + o[1] * r) > c.y - r) return false;
  for (const Platform& pl : t.platforms) {
    if (!pl.active) continue;
    const float dx = c.x - pl.cx, dz = c.z - pl.cz;
    const float u = dx * pl.cos_heading + dz * pl.sin_heading;
    const float v = dx * pl.sin_heading - dz * pl.cos_heading;
    if (std::fabs(u) <= pl.half_length + r && std::fabs(v) <= pl.half_width + r && c.y < pl.top + r &&
        c.y > pl.top - pl.full_height - r)
      return false;
  }
  for (const Rotor& col : t.rotors) {
    const float dx = c.x - col.x, dz = c.z - col.z;
    if (std::sqrt(dx * dx + dz * dz) < col.radius + r && c.y < col.hub_height + r) return false;
  }
  if (t.city && city::building_within(*t.city, c.x, c.z, r, -INFINITY) &&
      c.y - r < city::max_roof_near(*t.city, c.x, c.z, r))
    return false;
  return true;
}

// Tries offsets from the largest down, so the first clear one wins. If none is clear, -0.6 is
// returned untested.
float cockpit_side(const Terrain& t, Vec3 b, float yb) {
  const float s_ = math::sin(yb), c_ = math::cos(yb);
  for (const float s : {1.75f, 1.4f, 1.0f, 0.6f, 0.2f, -0.2f})
    if (cockpit_clear(t, b + Vec3{s * s_, 2.2f, s * c_}, 1.7f)) return s;
  return -0.6f;
}

}  // namespace drone

void Drone::update_first_person(const Terrain& terrain, const CockpitPose& pose, double dt64, double real_time,
                                double real_dt) {
  const float dt = static_cast<float>(dt64);
  shot_kind = camera_style::kNone;
  const Vec3 b = pose.body;
  if (!fp_ready) {
    fp_ready = 1;
    fp_height = b.y;
    fp_bob = 0.0f;
    fp_bob_vel = 0.0f;
    fp_side = 1.75f;
  }
  // A height jump of more than 3 m is taken at once; smaller ones are eased with a time constant
  // of 0.2 s.
  if (std::fabs(b.y - fp_height) > 3.0f) fp_height = b.y;
  fp_height += (1.0f - math::exp(-dt / 0.2f)) * (b.y - fp_height);
  // A dt of 0.02 gives floor(4.8) = 4 steps of 0.005 s. The lower bound of 1 keeps the division
  // valid when dt is 0, and then h is 0 and the bob stands still.
  const int n = std::clamp(static_cast<int>(std::floor(240.0f * dt)), 1, 64);
  const float h = dt / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    // The velocity is updated before the position uses it, which keeps this stiff spring from
    // gaining energy at these step sizes.
    fp_bob_vel += h * (-240.0f * fp_bob - 26.0f * fp_bob_vel);
    fp_bob += h * fp_bob_vel;
  }
  const float side = drone::cockpit_side(terrain, b, pose.body_yaw);
  // Moves inward at once, because the old place may now be inside an obstacle, but outward at 1.5
  // m/s: from 0.2 back to 1.75 takes about a second.
  if (side < fp_side)
    fp_side = side;
  else
    fp_side = std::min(side, fp_side + 1.5f * dt);

  const float a = pose.aim_yaw;
  const float ux = math::sin(a), uz = math::cos(a);
  const float k = std::clamp(0.12f * std::max(fp_bob, -0.5f), 0.0f, 0.15f);
  const float sy = math::sin(pose.body_yaw), cy = math::cos(pose.body_yaw);
  const Vec3 e{b.x + fp_side * sy - ux * k, fp_height + 0.4f * (b.y - fp_height) + 2.2f, b.z + fp_side * cy - uz * k};
  const float p = std::clamp(pose.aim_pitch, -0.6f, 0.7f);
  const Vec3 dir{math::sin(a) * math::cos(p), math::sin(p), math::cos(a) * math::cos(p)};

  // Shake fades on real time, so it also dies down while the game is paused. Its square sets the
  // strength: 0.5 gives an amplitude of 0.1.
  shake = std::max(shake - 1.1f * static_cast<float>(real_dt), 0.0f);
  const float amp = 0.4f * shake * shake;
  const double nt = 28.0 * real_time;
  const float pitch_noise = (noise1(nt, 31.0) - 0.5f) * 0.05f * amp;
  const float yaw_noise = (noise1(nt, 32.0) - 0.5f) * 0.05f * amp;
  Quat q = drone::look_rotation(e, e + dir);
  q = qmul(q, pitch_quat(0.01f * std::max(fp_bob, -0.5f) + pitch_noise));
  q = qmul(q, yaw_quat(yaw_noise));
  rotation = q;

  // Needs the previous eye, so it must come before the assignment below.
  if (dt > 0.0f) eye_vel = (e - eye) / dt;
  eye = e;
  target = e + dir * 50.0f;
  focus = target;
  goal = e;
  goal_vel = Vec3{0.0f};
  eye_accel = Vec3{0.0f};
  // Third-person yaw points from the view backwards and pitch is positive downwards, hence the
  // half turn and the sign change.
  yaw = heading = drone::wrap(a + kPi);
  pitch = -p;
  occluded = 0;
  blocked = 0.0f;
  city_pick.reset();
  action.reset();
}

void Drone::scan_spots(const Trees& trees, Vec3 p, float r) {
  spots.clear();
  if (style != CameraStyle::Action && style != CameraStyle::Cinema) return;
  // Maps a coordinate to a 10 m cell counted from -260: 0 gives cell 26, and 300 is held at the
  // last cell, 52.
  auto cell = [](float v) { return std::clamp(sat_floor<int>((v + 260.0f) / 10.0f), 0, 52); };
  spots = drone::collect_spots(trees, p.x, p.z, r, cell(p.x - r), cell(p.x + r), cell(p.z - r), cell(p.z + r));
}

glm::mat4 Drone::projection(float a) const { return view::projection(view::vertical_fov(a, fp_ready != 0, zoom), a); }

glm::mat4 Drone::view_matrix() const { return view::view_matrix(eye, rotation); }

Drone::Ray Drone::screen_ray(float a, float x, float y) const {
  const view::Ray r = view::screen_ray(view::Camera{eye, rotation, a, fp_ready != 0, zoom}, x, y);
  return Ray{r.origin, r.dir};
}

}  // namespace kor
