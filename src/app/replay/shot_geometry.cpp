/*
 * Answers the geometric questions of shot placement: whether a point is free, whether a line of
 * sight is open, how much smoke lies in it and where the nearest free spot is. ball_clear is the
 * base of the point tests, and sight_clear of the line tests; eye_clear and placement_ok combine
 * both with stricter checks. Comparisons are often written negated so that a NaN lands on the
 * rejecting or empty branch. The functions keep no state and only read the world.
 */
#include "app/replay/shot_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "app/replay/visibility.h"
#include "sim/city/city.h"
#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

// Lines and walks longer than the maps would loop for ever on a runaway input; nothing a camera
// asks comes near these.
constexpr std::uint32_t kMaxSamples = 1u << 16;

// Tangents of 12, 20 and 28 degrees, the half angles of the ray fans.
constexpr float kTan12 = 0.21255657f;
constexpr float kTan20 = 0.36397022f;
constexpr float kTan28 = 0.53170943f;

// max and min that pass a NaN over, as the rules assume.
float fmax(float a, float b) { return std::fmax(a, b); }
float fmin(float a, float b) { return std::fmin(a, b); }

float horizontal(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The side vector of a view along `dir`; (1, 0, 0) for a vertical or degenerate line.
Vec3 right_of(Vec3 dir) {
  const Vec3 r{-dir.z, 0.0f, dir.x};
  const float inv = 1.0f / std::sqrt(glm::dot(r, r));
  return std::isnormal(inv) && inv > 0.0f ? r * inv : Vec3{1.0f, 0.0f, 0.0f};
}

// a and b choose the ray's column and row from -1 to 1, h and v are the tangents at the edge.
// Normalising makes distances along the ray come out in metres.
Vec3 fan_ray(Vec3 dir, Vec3 right, Vec3 up, float a, float b, float h, float v) {
  return glm::normalize(dir + a * h * right + b * v * up);
}

// The share of a ray's light one puff takes, from the squared distance q of its centre from the
// ray; never all of it.
float puff_alpha(const SmokePuff& p, float q) {
  const float r2 = p.radius * p.radius;
  // k is 1 in the inner 30% of the radius and falls to 0 at the edge. The threshold then cuts away
  // the thin part: with threshold 0.4, a ray at 65% of the radius has k = 0.5 and takes about 0.1
  // of the density, a ray through the centre all of it, up to 0.98.
  float k = std::clamp((1.0f - std::sqrt(q / r2)) / 0.7f, 0.0f, 1.0f);
  k = k * k * (3.0f - 2.0f * k);
  float a = std::clamp((0.9f * k - p.threshold) / ((p.threshold + 0.25f) - p.threshold), 0.0f, 1.0f);
  a = a * a * (3.0f - 2.0f * a) * p.density;
  return fmin(a, 0.98f);
}

std::uint32_t sample_count(float v) { return std::min(sat_cast<std::uint32_t>(v), kMaxSamples); }

const City* city_of(const World& w) { return w.terrain.city ? &*w.terrain.city : nullptr; }

// A hit on the ignored building counts as no hit; nothing farther along the ray is looked at.
bool blocks(const std::optional<city::RayHit>& hit, IgnoredBuilding ignored) {
  return hit && !(ignored && hit->building == *ignored);
}

// The first steps of every eye test: above the floor by c and clear of buildings and bodies.
bool ball_clear(const World& w, Vec3 p, float c) {
  if (!(p.y >= floor_at(w, p.x, p.z) + c)) return false;
  if (const City* city = city_of(w); city && !city::is_clear(*city, p, c)) return false;
  return w.physics.sphere_clear(p, c, 0.6f);
}

}  // namespace

// Water lies at height 0, so ground at -4 gives a floor of 0.
float floor_at(const World& world, float x, float z) { return fmax(world.terrain.height(x, z), 0.0f); }

// Multiplies what each puff lets through, so two puffs taking half each leave a quarter and the
// result is 0.75.
float smoke_on_line(Smoke smoke, Vec3 eye, Vec3 target, float target_radius) {
  const float length = glm::length(target - eye);
  if (!(length >= 0.001f)) return 0.0f;
  const Vec3 r = (target - eye) / length;
  float transmission = 1.0f;
  for (const SmokePuff& p : smoke) {
    const Vec3 c{p.x, p.y, p.z};
    const Vec3 d = c - eye;
    const float s = glm::dot(r, d);
    // Puffs whose centre projects behind the eye or past the target do not lie between the two.
    if (!(s >= 0.3f && s <= length)) continue;
    const float u = glm::dot(d, d), r2 = p.radius * p.radius;
    const float q = u - s * s;
    if (!(q < r2)) continue;
    // From outside a puff, smoke at the target is forgiven: a centre in the last 2 m, or one close
    // enough that the puff holds the target or lies within the target's radius. A puff around the
    // eye itself gets no such pardon. A NaN radius falls back to the puff's own.
    if (u > r2) {
      if (s > length - 2.0f) continue;
      const float tr = std::isnan(target_radius) ? p.radius : target_radius;
      const Vec3 e = c - target;
      if (fmax(r2, tr * tr) > glm::dot(e, e)) continue;
    }
    transmission *= 1.0f - puff_alpha(p, q);
    // Less than 1% gets through, so further puffs could hardly change the answer.
    if (transmission < 0.01f) break;
  }
  return 1.0f - transmission;
}

// Averages nine rays, a three by three fan, over the near half of the view and at most 12 m. This
// catches smoke that veils the picture beside the central line.
float smoke_near_eye(Smoke smoke, Vec3 eye, Vec3 target) {
  const float length = glm::length(target - eye);
  if (!(length >= 0.001f)) return 0.0f;
  const Vec3 dir = (target - eye) / length;
  const Vec3 right = right_of(dir), up = glm::cross(right, dir);
  std::array<Vec3, 9> rays;
  std::array<float, 9> trans;
  for (int i = 0; i < 9; ++i) {
    rays[i] = fan_ray(dir, right, up, static_cast<float>(i / 3 - 1), static_cast<float>(i % 3 - 1), kTan20, kTan12);
    trans[i] = 1.0f;
  }
  const float reach = fmin(length / 2.0f, 12.0f);
  for (const SmokePuff& p : smoke) {
    const Vec3 d = Vec3{p.x, p.y, p.z} - eye;
    const float u = glm::dot(d, d), r2 = p.radius * p.radius;
    // Skips a puff that no ray can touch within reach, before the nine tests.
    if (u > (reach + p.radius) * (reach + p.radius)) continue;
    for (int i = 0; i < 9; ++i) {
      const float s = glm::dot(rays[i], d);
      if (s < 0.3f || s > reach || r2 <= u - s * s) continue;
      trans[i] *= 1.0f - puff_alpha(p, u - s * s);
    }
  }
  float sum = 0.0f;
  for (float t : trans) sum += t;
  return 1.0f - sum / 9.0f;
}

float smoke_opacity(Smoke smoke, Vec3 eye, Vec3 target) {
  // The target's radius is a quarter of the distance, from 2 to 6 m; at 16 m it is 4 m.
  const float a = smoke_on_line(smoke, eye, target, std::clamp(0.25f * glm::length(eye - target), 2.0f, 6.0f));
  if (a > 0.95f) return a;
  const float b = smoke_near_eye(smoke, eye, target);
  // The worse of the two measures counts, not their sum, since both can see the same puff.
  return std::isnan(b) ? a : fmax(a, b);
}

bool sight_clear(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, float stop_short) {
  const float length = fmax(glm::length(target - eye), 0.001f);
  const Vec3 dir = (target - eye) / length;
  // Only this part of the line is tested. With 40 m and a stop of 3 m, that is 37 m; with less
  // than half a metre left the line counts as open.
  const float m = fmax(length - stop_short, 0.0f);
  if (m < 0.5f) return true;
  for (int k = 1; k <= 7; ++k) {
    const Vec3 p = eye + dir * (m * static_cast<float>(k) / 8.0f);
    // Seven points between the ends must clear the ground by 0.2 m. The raw terrain height is
    // used, not floor_at, so the water surface does not block a line.
    if (p.y < world.terrain.height(p.x, p.z) + 0.2f) return false;
  }
  if (const City* city = city_of(world); city && blocks(city::raycast(*city, eye, dir, m), ignored)) return false;
  // The physics ray gets its last flag switched off when a building is ignored.
  return !world.physics.cast_ray(eye, dir, m, !ignored);
}

float side_blockage(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, float reach) {
  const float length = glm::length(target - eye);
  if (!(length >= 1.0f)) return 0.0f;
  const Vec3 dir = (target - eye) / length;
  const Vec3 right = right_of(dir), up = glm::cross(right, dir);
  // The eight directions around the centre; the centre itself is left to sight_clear.
  static constexpr std::array<std::array<float, 2>, 8> kFan{
      {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
  const City* city = city_of(world);
  int blocked = 0;
  for (const auto& [a, b] : kFan) {
    const Vec3 r = fan_ray(dir, right, up, a, b, kTan28, kTan12);
    // The else keeps a ray that hits both a building and a body from counting twice. Each ray is
    // worth an eighth.
    if (city && blocks(city::raycast(*city, eye, r, reach), ignored)) ++blocked;
    else if (world.physics.cast_ray(eye, r, reach, !ignored)) ++blocked;
  }
  return static_cast<float>(blocked) * 0.125f;
}

float side_blockage_near(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored) {
  // The rays reach 35% of the way to the target, 7 m for a target at 20 m, and never less than 3
  // or more than 16 m.
  return side_blockage(world, eye, target, ignored, std::clamp(0.35f * glm::length(target - eye), 3.0f, 16.0f));
}

bool mech_in_line(const Mech& mech, Vec3 eye, Vec3 target) {
  const std::uint32_t n = std::max(sample_count(std::ceil(glm::length(eye - target))), 2u);
  const Vec3 m = mech.pos;
  const float f = mech.size;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Vec3 p = eye * (1.0f - t) + target * t;
    // The mech is treated as a cylinder scaled by its size. Points within 3 m of the target are
    // passed over, so a mech being filmed does not block its own shot.
    if (m.y < p.y && p.y < m.y + 8.0f * f && glm::length(p - target) > 3.0f && horizontal(p, m) < 2.2f * f)
      return true;
  }
  return false;
}

bool eye_clear(const World& world, const replay_director::TreeGrid& trees, Vec3 eye, Vec3 target,
               IgnoredBuilding ignored, float stop_short, std::optional<std::int32_t> excluded_mech) {
  if (!ball_clear(world, eye, 0.9f)) return false;
  if (!sight_clear(world, eye, target, ignored, stop_short)) return false;
  const City* city = city_of(world);
  if (city && city::building_within(*city, eye.x, eye.z, 1.5f, -std::numeric_limits<float>::infinity())) return false;

  const float length = fmax(glm::length(target - eye), 0.001f);
  const Vec3 dir = (target - eye) / length;
  const float m = fmax(length - stop_short, 0.0f);
  for (const Mech& mech : world.mechs) {
    // Wrecks that are no longer falling and Spotters do not spoil a view.
    if (!(mech.alive || mech.dying) || mech.kind == BotKind::Spotter) continue;
    if (excluded_mech && mech.id == *excluded_mech) continue;
    for (int k = 0; k <= 11; ++k) {
      const Vec3 p = eye + dir * (m * static_cast<float>(k) / 11.0f);
      // A wider cylinder than in mech_in_line, tested at twelve points from the eye to the end of
      // the tested line.
      if (mech.pos.y < p.y && p.y < mech.pos.y + 8.0f * mech.size && horizontal(p, mech.pos) < 2.6f * mech.size)
        return false;
    }
  }
  return !replay_director::any_tree_near(trees, world, eye.x, eye.z, 1.6f, [&](std::uint32_t, const TreeRecord& t) {
    // A tree only matters when the eye is below its top and within 1.6 m of its crown.
    const float dx = eye.x - t.x, dz = eye.z - t.z;
    return std::sqrt(dx * dx + dz * dz) < t.crown + 1.6f && eye.y < t.y + t.height;
  });
}

bool spot_clear(const World& world, Vec3 point, float clearance) { return ball_clear(world, point, clearance); }

std::optional<Vec3> first_clear_along(const World& world, Vec3 origin, Vec3 direction, float max_distance,
                                      float clearance) {
  // Expects a unit direction, or the 0.4 m steps would not be metres. A range under 0.4 m gives no
  // steps and so no result.
  const std::uint32_t n = sample_count(max_distance / 0.4f);
  for (std::uint32_t i = 1; i <= n; ++i) {
    float hi = 0.4f * static_cast<float>(i);
    if (!spot_clear(world, origin + direction * hi, clearance)) continue;
    float lo = i == 1 ? 0.0f : 0.4f * static_cast<float>(i - 1);
    // Halves the last step five times, down to 1.25 cm. hi only ever takes tested clear points, so
    // the returned spot has passed the test.
    for (int k = 0; k < 5; ++k) {
      const float mid = (lo + hi) / 2.0f;
      if (spot_clear(world, origin + direction * mid, clearance)) hi = mid;
      else lo = mid;
    }
    return origin + direction * hi;
  }
  return std::nullopt;
}

std::optional<Vec3> nearest_clear_spot(const World& world, Vec3 point, Vec3 toward, float clearance) {
  if (spot_clear(world, point, clearance)) return point;
  const float d = glm::length(toward - point);
  // Searches two lines only, toward the given point and then straight up to 14 m. The minimum
  // distance also keeps the division away from zero.
  if (d > 2.4f)
    if (auto p = first_clear_along(world, point, (toward - point) / d, d, clearance)) return p;
  return first_clear_along(world, point, Vec3{0.0f, 1.0f, 0.0f}, 14.0f, clearance);
}

bool placement_ok(const World& world, Vec3 eye, Vec3 target, IgnoredBuilding ignored, FnRef<float()> shot_smoke) {
  if (!ball_clear(world, eye, 0.9f)) return false;
  if (!sight_clear(world, eye, target, ignored, 3.0f)) return false;
  const float reach = std::clamp(0.35f * glm::length(eye - target), 3.0f, 16.0f);
  if (!(side_blockage(world, eye, target, ignored, reach) <= 0.25f)) return false;
  // The smoke callback runs last, so it is called only for a placement that passed the geometric
  // tests.
  return shot_smoke() < 0.45f;
}

NearBuilding nearest_building(const World& world, Vec3 point) {
  const City* city = city_of(world);
  if (!city || city->shapes.empty()) return {};
  std::uint32_t best = 0;
  float best_d = 0.0f;
  for (std::size_t i = 0; i < city->shapes.size(); ++i) {
    const BuildingShape& b = city->shapes[i];
    // Distance to the footprint, seen from above: 0 inside it, and height plays no part.
    const float dx = point.x - std::clamp(point.x, b.min.x, b.max.x);
    const float dz = point.z - std::clamp(point.z, b.min.z, b.max.z);
    const float d = std::sqrt(dx * dx + dz * dz);
    if (i == 0 || total_less(d, best_d)) {
      best = static_cast<std::uint32_t>(i);
      best_d = d;
    }
  }
  // The index is filled in even when the building is too far away, so callers must look at the
  // near flag first.
  return NearBuilding{best_d < 6.0f, best};
}

std::optional<float> building_top(const World& world, std::uint32_t building) {
  const City* city = city_of(world);
  // An index past the list, like a world without a city, gives no height instead of a bad read.
  if (!city || building >= city->shapes.size()) return std::nullopt;
  return city->shapes[building].max.y;
}

}  // namespace kor::replay
