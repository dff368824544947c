// Read-only questions the tick, the bots and the match flow ask of a world.
#include <algorithm>
#include <cmath>

#include "sim/maps/lake.h"
#include "sim/core/world.h"
#include "sim/core/sight.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace {

// Turns from a to b at a steady rate. With 60 degrees between the two as 4D vectors and t = 0.5,
// both weights are 0.5 / 0.866 = 0.577.
Quat slerp(Quat a, Quat b, float t) {
  float d = qdot(a, b);
  // A quaternion and its negative are the same rotation; flipping b takes the shorter way round.
  if (d < 0.0f) {
    b = Quat{-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  // For nearly equal rotations the sine below goes to zero and the division breaks down, so the
  // parts are blended straight and normalized. This also catches a dot product rounded above 1,
  // which has no arc cosine.
  if (d > 0.9999999f) {
    return qnormalize(Quat{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                           a.z + (b.z - a.z) * t});
  }
  const float theta = math::acos(d);
  const float s = math::sin(theta);
  const float wa = math::sin((1.0f - t) * theta) / s;
  const float wb = math::sin(t * theta) / s;
  return Quat{a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

// In the body's own frame, where +z is forward; it is turned by the body's yaw alone before use.
constexpr Vec3 kShoulder{1.75f, 0.0f, 2.2f};

}  // namespace

namespace world {

float WorldGround::height_at(float x, float z) const { return t_->height(x, z); }
float WorldGround::ground_height_at(float x, float z, float y) const { return world::ground_height_at(*t_, x, z, y); }
std::optional<float> WorldGround::max_roof_near(float x, float z, float r) const {
  if (!t_->city) return std::nullopt;
  return city::max_roof_near(*t_->city, x, z, r);
}

// The highest surface someone at height y can stand on: the terrain, a roof when roofs count as
// ground, or an active platform. Tops more than 1.6 above y are out of reach, so at y = 10 a
// platform at 11.5 counts and one at 11.7 does not. As h only rises, the order of the platforms
// does not matter.
float ground_height_at(const Terrain& t, float x, float z, float y) {
  float h = t.height(x, z);
  if (t.roof_ground && t.city)
    if (const std::optional<float> roof = city::roof_height_at(*t.city, x, z, y + 1.6f)) h = std::max(h, *roof);
  for (const Platform& p : t.platforms) {
    if (!p.active || !(p.top > h) || p.top > y + 1.6f) continue;
    const float dx = x - p.cx, dz = z - p.cz;
    // The offset is turned into the platform's frame, along its heading and across it, so the
    // footprint test is a plain rectangle.
    if (std::fabs(dx * p.cos_heading + dz * p.sin_heading) <= p.half_length &&
        std::fabs(dx * p.sin_heading - dz * p.cos_heading) <= p.half_width)
      h = p.top;
  }
  return h;
}

bool blocked_by_object(const std::vector<Block>& objects, float x, float z, float y) {
  for (const Block& b : objects) {
    const float dx = x - b.cx, dz = z - b.cz;
    const float along = std::fabs(dx * b.cos_heading + dz * b.sin_heading);
    const float across = std::fabs(dx * b.sin_heading - dz * b.cos_heading);
    if (along > b.half_length + 1.44f || across > b.half_width + 1.44f) continue;
    const bool on_top = std::fabs(y - b.top) < 0.6f &&
                        (b.walkable || (along <= b.half_length - 2.16f && across <= b.half_width - 2.16f));
    if (!on_top) return true;
  }
  return false;
}

// A coarse test against nine points up the mech's vertical axis: for size 1 standing at height 0
// they run from 0.5 to 7.5, 0.875 apart. The point nearest the ray decides, and the distance
// returned is the one along the ray to that point, not to the mech's surface. The direction must
// have unit length.
std::optional<RayMechHit> ray_hits_mech(Vec3 origin, Vec3 dir, float limit, const Mech& m, std::size_t index) {
  const bool spotter = m.kind == BotKind::Spotter;
  const float lo = spotter ? m.pos.y - 1.2f : m.pos.y + 0.5f * m.size;
  const float hi = spotter ? m.pos.y + 1.2f : m.pos.y + 7.5f * m.size;
  const float radius = spotter ? 2.4f : 2.8f * m.size;
  std::optional<float> best_miss, best_along;
  for (int k = 0; k < 9; ++k) {
    const Vec3 s{m.pos.x, lo + (hi - lo) * (static_cast<float>(k) / 8.0f), m.pos.z};
    const float along = dot(s - origin, dir);
    // Points behind the origin or at most 1 ahead of it never count.
    if (!(along > 1.0f)) continue;
    const float miss = length(origin + dir * along - s);
    if (!best_miss || miss < *best_miss) {
      best_miss = miss;
      best_along = along;
    }
  }
  if (!best_miss || !(*best_miss < radius) || !(*best_along < limit)) return std::nullopt;
  return RayMechHit{index, *best_along};
}

// Ranks spheres by miss distance relative to radius, so a large sphere can win over a small one
// that is closer to the ray. A miss of 0.5 at radius 1 scores 0.5; a miss of 0.2 at radius 0.2 is
// divided by the floor of 0.3 and scores 0.67. The given first sphere seeds the search, and a
// later one must score strictly less.
ClosestSphere closest_to_ray(const HitSphereList& spheres, const HitSphere& first, Vec3 origin, Vec3 dir) {
  const auto score = [&](const HitSphere& s) {
    const float along = std::max(dot(s.centre - origin, dir), 0.0f);
    return length(origin + dir * along - s.centre) / std::max(s.radius, 0.3f);
  };
  ClosestSphere best{first.centre, first.tag, score(first)};
  for (const HitSphere& s : spheres) {
    const float v = score(s);
    if (total_less(v, best.score)) best = ClosestSphere{s.centre, s.tag, v};
  }
  return best;
}

void record_shot(World& w, std::uint32_t shot, std::uint8_t guided, const SegmentHit& hit, Vec3 end) {
  // Shot number 0 is not recorded, and the collected hits stay as they are.
  if (shot == 0) return;
  const bool counting = w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave || w.tutorial;
  // Counts a shot once however many hits it collected, guided ones in the second counter.
  if (!w.shot_hits.empty() && counting) ++w.shot_hit_counts[guided ? 1 : 0];
  if (w.shot_log) {
    ShotRecord r;
    r.hits.assign(w.shot_hits.begin(), w.shot_hits.end());
    r.hit = TraceInfo{hit.kind, hit.part, hit.info0, hit.info1, hit.info2, hit.info3};
    r.shot = shot;
    r.end = end;
    r.guided = guided;
    w.shot_log->push_back(std::move(r));
  }
  // Emptied with or without a log, so that the next shot does not inherit these hits.
  w.shot_hits.clear();
}

}  // namespace world

const StormFront* World::weather_front() const {
  if (desert) return &desert->storm;
  return ice ? &ice->front : nullptr;
}

float World::front_density_at(Vec3 p, float t) const {
  const StormFront* front = weather_front();
  return front ? front->density_at(p.x, p.z, t) : 0.0f;
}

// With no front, or no density on the line between the two, the target is visible. Otherwise the
// sight range for that density decides, taken from the longer base when long_range is set. A
// target that fired less than a second ago is seen up to twice the longer range.
bool World::can_see(const Mech& viewer, const Mech& target, bool long_range) const {
  // The volcano's ash hides either way, a shot just fired or not.
  if (roles::cloud_blocks_sight(*this, viewer.pos, target.pos)) return false;
  const StormFront* front = weather_front();
  if (!front) return true;
  const float d = length(target.pos - viewer.pos);
  const float density =
      storm::front_density_on_line(viewer.pos, target.pos, *front, static_cast<float>(time));
  if (!(density > 0.0f)) return true;
  if (d < storm::sight_range(density, long_range ? 90.0f : 70.0f)) return true;
  return target.since_shot < 1.0f && d < 2.0f * storm::sight_range(density, 90.0f);
}

// Gives the nearer of the ground and building hits, the ground on a tie. Buildings are searched
// for 600 only, and the result is empty when neither is struck.
std::optional<Vec3> World::segment_building_hit(const Terrain& terrain, Vec3 origin, Vec3 dir) {
  const std::optional<Vec3> ground = terrain.raycast(origin, dir);
  if (!terrain.city) return ground;
  const std::optional<city::RayHit> hit = city::raycast(*terrain.city, origin, dir, 600.0f);
  if (!hit) return ground;
  const Vec3 building = origin + dir * hit->distance;
  if (ground && length(*ground - origin) <= length(building - origin)) return ground;
  return building;
}

AimPick World::aim_ray_hit(Vec3 origin, Vec3 dir) const {
  const std::optional<Vec3> wall = segment_building_hit(terrain, origin, dir);
  const float h = wall ? length(*wall - origin) : 0.0f;
  // The extra 1 past the wall still lets a mech standing right against it be picked.
  const float limit = wall ? h + 1.0f : 601.0f;
  std::optional<RayMechHit> best;
  for (std::size_t i = 0; i < mechs.size(); ++i) {
    const Mech& m = mechs[i];
    if (!m.alive || m.side == player().side) continue;
    const auto hit = world::ray_hits_mech(origin, dir, limit, m, i);
    if (hit && (!best || hit->distance < best->distance)) best = hit;
  }
  if (best) {
    const Mech& m = mechs[best->index];
    const HitSphereList spheres = m.hit_spheres();
    // A mech without spheres cannot seed the closest search; the aim then falls through to the
    // wall, or to a point 300 ahead.
    if (spheres.size() > 0) {
      const ClosestSphere c = world::closest_to_ray(spheres, spheres[0], origin, dir);
      return AimPick{c.centre, c.tag, m.id};
    }
  }
  return AimPick{wall ? origin + dir * h : origin + dir * 300.0f, part_tag::kNone, 0};
}

std::optional<std::size_t> World::aim_assist_target(Vec3 aim) const {
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  // Starts at 1 to leave out the player in slot 0. Distance is measured on the horizontal plane
  // alone, and on a tie the earlier mech is kept.
  for (std::size_t i = 1; i < mechs.size(); ++i) {
    const Mech& m = mechs[i];
    if (!m.alive || !port::mech_visible(*this, m.id) || !can_see(player(), m, false)) continue;
    const float d = std::hypot(m.pos.x - aim.x, m.pos.z - aim.z);
    if (!(d < 6.0f)) continue;
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

InterpolatedPose World::interpolated_pose(const Mech& m, float blend) {
  const Transform& a = m.prev_bones[1];
  const Transform& b = m.bones[1];
  Vec3 pos = b.pos;
  Quat rot = b.rot;
  // A bone that moved 5 or more in one tick is taken as a jump and shown at its new place instead
  // of sliding there. Otherwise a blend of 0.25 gives three quarters of the previous position.
  if (length(a.pos - b.pos) < 5.0f) {
    pos = a.pos * (1.0f - blend) + b.pos * blend;
    rot = slerp(a.rot, b.rot, blend);
  }
  InterpolatedPose out;
  out.position = pos;
  const Vec3 f = rotate(rot, Vec3{0.0f, 0.0f, 1.0f});
  out.body_yaw = math::atan2(f.x, f.z);
  // Reads the position and body yaw from out, so both must be set by now.
  const Vec3 shoulder = yaw_offset_point(out);
  const Vec3 to = m.aim - shoulder;
  out.aim_yaw = math::atan2(to.x, to.z);
  // The floor of 1 on the horizontal distance keeps an aim point close to the shoulder from
  // throwing the pitch upright: 0.5 up and 0.1 out gives 0.46 rather than 1.37. The result stays
  // within -0.6 to 0.7.
  out.aim_pitch = std::clamp(math::atan2(to.y, std::max(std::hypot(to.x, to.z), 1.0f)), -0.6f, 0.7f);
  return out;
}

Vec3 World::yaw_offset_point(const InterpolatedPose& pose) {
  return pose.position + rotate(yaw_quat(pose.body_yaw), kShoulder);
}

float World::ground_softness(float x, float z, float y) const {
  const float g = terrain.height(x, z);
  const float s = world::ground_height_at(terrain, x, z, y + 0.5f);
  // Ground more than 0.2 below the water level, and any roof or platform raised above the terrain,
  // counts as hard.
  if (g < -0.2f || s > g + 0.05f) return 0.0f;
  float k = 0.0f;
  switch (map()) {
    case Map::Valley:
    case Map::Wind: k = 1.0f - 0.4f * terrain::height_at(terrain.layer(terrain::kTrack), x, z); break;
    case Map::Desert: k = 1.0f; break;
    case Map::City:
    case Map::Port: k = 0.0f; break;
    case Map::Volcano: k = 0.45f; break;
    case Map::Canyon: k = 0.35f; break;
    case Map::Lake: k = lake::is_ice(x, z) ? 0.0f : 0.8f; break;
  }
  const float rock = std::clamp(terrain::height_at(terrain.layer(terrain::kRock), x, z), 0.0f, 1.0f);
  // Full rock takes away 80 percent of the softness. In the valley with track 0.5 and rock 0.5
  // this gives 0.8 * 0.6 = 0.48.
  return k * (1.0f - 0.8f * rock);
}

}  // namespace kor
