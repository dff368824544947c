// Cars: their geometry, waking and settling, and what blasts, hits and
// explosions do to them.
#include "sim/features/cars.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sim/city/city.h"
#include "sim/destruction/debris.h"
#include "sim/common/num.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::cars {
namespace {

constexpr std::uint8_t kCarMaterial = 22;
// An earlier car blast counts towards a chain when it is less than this old and lies within
// kChainReach of the new one.
constexpr float kChainWindow = 3.0f;  // s
constexpr float kChainReach = 9.0f;   // m
constexpr float kBuildingReach = 7.5f;  // m
// Effect counts of a car blast on buildings by detail (values above 4 read as 4).
constexpr std::array<float, 5> kBuildingDetail = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};

// Any positive amount yields at least one, so 0.5 becomes 1. Zero, negative and NaN amounts yield
// 0.
std::uint32_t ceil_count(float v) { return v > 0.0f ? sat_cast<std::uint32_t>(std::ceil(v)) : 0; }

Car& car_at(World& w, std::size_t index) {
  if (index >= w.cars.list.size()) panic("index out of bounds: car index past the car list");
  return w.cars.list[index];
}

const Car& car_at(const std::vector<Car>& cars, std::size_t index) {
  if (index >= cars.size()) panic("index out of bounds: car index past the car list");
  return cars[index];
}

// Grey-brown dust and bricks off a wall the blast holed at `at`.
void wall_dust(World& w, Vec3 at, Vec3 normal, float near) {
  fx::Fx& f = w.fx;
  // Scales both counts. With near = 1, detail 3 gives 6 puffs and 4 bricks, while detail 0 gives 2
  // puffs and 1 brick.
  const float m = kBuildingDetail[std::min<std::size_t>(w.detail, 4)];
  const std::uint32_t puffs = ceil_count(m * (4.0f * near + 2.0f));
  for (std::uint32_t i = 0; i < puffs; ++i) {
    const float shade = fx::r(f);
    const float life = fx::r(f);
    const float sx = fx::range(f, -1.0f, 1.0f);
    const float sy = fx::r(f);
    const float sz = fx::range(f, -1.0f, 1.0f);
    fx::push_billow(f, fx::particle(Vec3{0.6f, 0.56f, 0.5f} * (0.9f + 0.2f * shade), 0.65f,
                                    at + Vec3{1.2f * sx, 1.5f * sy - 0.5f, 1.2f * sz},
                                    normal * 1.5f + Vec3{0.0f, 0.6f, 0.0f}, 1.1f, 1.2f, 0.4f, 2.0f + 1.5f * life,
                                    {.drag = 0.8f, .lift = 0.1f, .wind = 1.0f}, {0.05f, 1.3f, 0.05f, 0.6f}));
  }
  bodies::DebrisPool& bricks = w.debris_pools[bodies::kBricks];
  const std::uint32_t count = ceil_count(m * (3.0f * near + 1.0f));
  for (std::uint32_t i = 0; i < count; ++i) {
    const float size = fx::r(f);
    const float life = fx::r(f);
    const float out = fx::range(f, 1.5f, 4.5f);
    const float side = fx::range(f, -1.5f, 1.5f);
    const float up = fx::range(f, 1.5f, 5.0f);
    // The horizontal direction along the wall, at right angles to the normal, so bricks spread
    // sideways as well as outwards.
    const Vec3 along{-normal.z, 0.0f, normal.x};
    bodies::spawn_debris(bricks, f.rng, at + normal * 0.2f, normal * out + along * side + Vec3{0.0f, up, 0.0f},
                         0.5f + 0.5f * size, 6.0f + 6.0f * life, 2);
  }
}

// The facades within reach of a car blowing up at q, harder for each of the
// `earlier` recent blasts nearby: two city blasts on each, one 2.88 m above the other.
void blast_buildings(World& w, Vec3 q, std::uint32_t earlier) {
  if (!w.terrain.city) return;
  City& city = *w.terrain.city;
  // No earlier blast gives 1, one gives 1.6, two give 2.2, and three or more stay at 2.5.
  const float boost = std::min(0.6f * static_cast<float>(earlier) + 1.0f, 2.5f);
  for (const BuildingContact& e : city::buildings_near(city, q, kBuildingReach)) {
    // 1 at the wall and 0 at the edge of reach. A wall touching the blast gets radius 3.8 and,
    // with no chain, strength 0.68 * 0.85 = 0.578. The upper blast gets three quarters of that.
    const float near = 1.0f - e.distance / kBuildingReach;
    const float radius = 2.2f * near + 1.6f;
    const float strength = (0.3f * near + 0.38f) * boost * 0.85f;
    const std::pair<Vec3, float> calls[2] = {{e.point, strength},
                                             {e.point + Vec3{0.0f, 2.88f, 0.0f}, 0.75f * strength}};
    for (const auto& [at, s] : calls) {
      // Drawn before the result is known, so each facade uses two numbers from the world's
      // generator whether or not it is hit.
      const std::uint32_t seed = w.rng.next_u32();
      const CityBlastResult r = city::blast(city, at, radius, s, seed, true);
      if (!r.hit) continue;
      if (r.wall.opened > 0) fx::dirt_burst(w, {r.building, r.wall.opened, r.wall.centre}, r.wall.normal);
      if (r.wall.open_area > 0.0f) wall_dust(w, at, e.normal, near);
    }
  }
}

}  // namespace

void light(Car& c, float fuse) {
  c.health = 0.0f;
  // A burning fuse can only get shorter: with 1.2 s left, a call with 0.5 sets 0.5 and a call with
  // 2 changes nothing. Callers may therefore light a car again.
  if (c.fuse < 0.0f || c.fuse > fuse) c.fuse = fuse;
  // Flames outlast the fuse by half a second, so the car is still burning when it explodes and
  // explode sets a new burn time.
  c.burn = std::max(c.burn, c.fuse + 0.5f);
}

void push_spark(fx::Fx& fx, Vec3 position, Vec3 velocity) {
  fx::Particle p = fx::flash({1.4f, 1.5f, 1.6f}, 1.0f, position, velocity, 0.05f, 0.4f, 1.0f);
  p.gravity = 9.8f;
  fx::push_glow(fx, fx::bouncing(p, 0.2f));
}

glm::vec2 forward(const Car& car) {
  const Vec3 f = rotate(car.rot, Vec3{0.0f, 0.0f, 1.0f});
  // For a car standing exactly on end this is infinite, which the isnormal test catches before it
  // can reach the result.
  const float inv = 1.0f / std::sqrt(f.x * f.x + f.z * f.z);
  if (!std::isnormal(inv) || inv < 0.0f) return {0.0f, 1.0f};
  return {f.x * inv, f.z * inv};
}

// Ignores tilt and simply adds the height to the underside, unlike centre, which follows the car's
// own up axis.
float top_height(const Car& car) { return car.pos.y + car.height(); }

Vec3 centre(const Car& car) { return car.pos + rotate(car.rot, Vec3{0.0f, 0.5f * car.height(), 0.0f}); }

FootprintPoint nearest_point(const Car& car, float x, float z) {
  const glm::vec2 f = forward(car);
  const float ox = x - car.pos.x, oz = z - car.pos.z;
  // The offset is split into parts along the car and across it, and each is clamped to the half
  // size. A point inside keeps its place and gets distance 0. For kind 0, a point 3 m straight
  // ahead clamps to 2.275 and gets distance 0.725. Roll and pitch don't shrink the rectangle.
  const float along = std::clamp(ox * f.x + oz * f.y, -car.dims().half_length, car.dims().half_length);
  const float across = std::clamp(ox * f.y - oz * f.x, -car.dims().half_width, car.dims().half_width);
  FootprintPoint p;
  p.x = car.pos.x + along * f.x + across * f.y;
  p.z = car.pos.z + along * f.y - across * f.x;
  p.distance = std::hypot(x - p.x, z - p.z);
  return p;
}

void emit_instances(const std::vector<Car>& cars, Vec3 point, float radius, std::vector<DrawInstance>& out) {
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const Car& c = cars[i];
    const float dx = c.pos.x - point.x, dz = c.pos.z - point.z;
    if (dx * dx + dz * dz > radius * radius) continue;
    DrawInstance d;
    d.rot[0] = c.rot.x;
    d.rot[1] = c.rot.y;
    d.rot[2] = c.rot.z;
    d.rot[3] = c.rot.w;
    d.extra[0] = c.scorch;
    d.extra[1] = -100.0f;
    // Set for a car that is wrecked or crushed, using the same 0.7 limit as the crushing code.
    d.extra[2] = c.wrecked || c.squash < 0.7f ? 1.0f : 0.0f;
    // The id comes from the list index, not from the order of output, so a car keeps it as others
    // enter or leave the radius.
    d.id = draw_id::wrap(static_cast<std::uint32_t>(draw_id::kCarBase) + static_cast<std::uint32_t>(i));
    d.pos[0] = c.pos.x;
    d.pos[1] = c.pos.y;
    d.pos[2] = c.pos.z;
    d.scale[1] = c.squash;
    d.color[0] = c.colour.x;
    d.color[1] = c.colour.y;
    d.color[2] = c.colour.z;
    d.mesh = MeshKey::of(MeshTag::Car);
    d.mesh.a = c.kind;
    d.material = kCarMaterial;
    out.push_back(d);
  }
}

glm::vec2 steer_around(const std::vector<Car>& cars, Vec3 position, glm::vec2 direction) {
  const float len = std::hypot(direction.x, direction.y);
  if (len < 0.001f) return direction;
  glm::vec2 push{0.0f};
  for (const Car& c : cars) {
    // Flattened cars are no obstacle, and distant ones are dropped before the costlier footprint
    // test.
    if (!(c.squash > 0.7f) || std::fabs(c.pos.x - position.x) > 9.0f || std::fabs(c.pos.z - position.z) > 9.0f)
      continue;
    const FootprintPoint q = nearest_point(c, position.x, position.z);
    // Inside the footprint the distance is 0 and gives no direction to push in, so such a car is
    // skipped.
    if (q.distance >= 4.0f || q.distance < 0.001f) continue;
    const glm::vec2 away{(position.x - q.x) / q.distance, (position.z - q.z) / q.distance};
    // Only cars being walked towards push back. The push fades from 1.6 at the car's edge to 0.8
    // at 2 m and 0 at 4 m, and those of several cars add up.
    if (direction.x * away.x + direction.y * away.y < 0.0f) push += away * (1.6f * (1.0f - q.distance / 4.0f));
  }
  if (push == glm::vec2{0.0f}) return direction;
  const glm::vec2 sum = direction / len + push;
  const float sum_len = std::hypot(sum.x, sum.y);
  // Pushes can cancel the direction exactly, which would leave nothing to normalise; the walker
  // then keeps its old direction.
  if (!(sum_len > 0.0f) || !std::isfinite(sum_len)) return direction;
  return sum / sum_len * len;
}

std::strong_ordering cmp_distance(const std::vector<Car>& cars, float x, float z, std::size_t a, std::size_t b) {
  const Car& ca = car_at(cars, a);
  const Car& cb = car_at(cars, b);
  const float da = std::hypot(ca.pos.x - x, ca.pos.z - z);
  const float db = std::hypot(cb.pos.x - x, cb.pos.z - z);
  if (total_less(da, db)) return std::strong_ordering::less;
  if (total_less(db, da)) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::optional<std::size_t> nearest(const std::vector<Car>& cars, float x, float z) {
  if (cars.empty()) return std::nullopt;
  // Only a strictly nearer car replaces the best so far, which is how ties go to the lower index.
  std::size_t best = 0;
  for (std::size_t i = 1; i < cars.size(); ++i)
    if (cmp_distance(cars, x, z, best, i) == std::strong_ordering::greater) best = i;
  return best;
}

std::vector<std::size_t> awake_list(const std::vector<Car>& cars, std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  // The end is clipped to the list, and a start at or past the end gives an empty result.
  for (std::size_t i = from; i < std::min(to, cars.size()); ++i)
    if (cars[i].awake) out.push_back(i);
  return out;
}

void wake(World& w, std::size_t index) {
  // A car already awake keeps its awake_time, so repeated blasts don't extend its stay.
  if (car_at(w, index).awake) return;
  const std::vector<std::size_t> up = awake_list(w.cars.list, 0, w.cars.list.size());
  if (up.size() >= kMaxAwake) {
    // Among cars awake equally long the one with the highest index is chosen, because an equal
    // time also replaces the current pick.
    std::size_t oldest = up.front();
    for (std::size_t i : up)
      if (!total_less(w.cars.list[i].awake_time, w.cars.list[oldest].awake_time)) oldest = i;
    // Room is made before the new car wakes, so the count doesn't pass kMaxAwake here. Any caller
    // must expect that some other car may have become fixed.
    settle(w, oldest);
  }
  Car& c = w.cars.list[index];
  c.awake = true;
  c.awake_time = 0.0f;
  BodyMut body = w.physics.body_mut(c.body);
  if (!body->is_dynamic()) body->set_body_type(BodyType::Dynamic);
}

void settle(World& w, std::size_t index) {
  Car& c = car_at(w, index);
  if (!c.awake) return;
  // From here follow_bodies no longer copies the pose, so the car keeps the last one it took from
  // its body.
  c.awake = false;
  BodyMut body = w.physics.body_mut(c.body);
  if (body->type != BodyType::Fixed) body->set_body_type(BodyType::Fixed);
}

void fit_collider(World& w, std::size_t index) {
  const Car& c = car_at(w, index);
  const float half = 0.5f * c.height();
  ColliderMut col = w.physics.collider_mut(c.collider);
  col->shape = physics::cuboid({c.dims().half_width, half, c.dims().half_length});
  // The body's origin is on the underside, so the box is raised by half its height. A kind 0 wreck
  // at 0.86 is about 1.22 high and its box centre sits at 0.61.
  if (col->parent == c.body) col->local.translation = Vec3{0.0f, half, 0.0f};
}

void blast(World& w, Vec3 point, float strength) {
  // At strength 1, d is 9 and e is 11.7. Cars nearer than 7.2 are lit and woken, those up to 9
  // lose health and wake, and those up to 11.7 only lose health.
  const float d = 9.0f * std::sqrt(strength);
  const float e = 1.3f * d;
  for (std::size_t i = 0; i < w.cars.list.size(); ++i) {
    Car& c = w.cars.list[i];
    if (!(std::fabs(c.pos.x - point.x) <= e) || !(std::fabs(c.pos.z - point.z) <= e)) continue;
    const float ground = nearest_point(c, point.x, point.z).distance;
    // Only height above the car's centre adds distance; a blast below it counts as level.
    const float above = std::max(point.y - centre(c).y, 0.0f);
    const float j = std::sqrt(ground * ground + above * above);
    // A wreck has no health or fuse left to lose, so a near blast only sets it moving again.
    if (c.wrecked) {
      if (j < 0.6f * d) wake(w, i);
      continue;
    }
    if (j < 0.8f * d) {
      const float r = w.rng.next_f32();
      // Nearer cars go off sooner: the fuse is 0.15 to 0.65 s at the centre of the blast and up to
      // about 1.13 s at the edge of this band.
      light(c, 0.6f * j / d + 0.15f + 0.5f * r);
      wake(w, i);
    } else if (j < e) {
      // The loss falls with distance and reaches zero at e. At strength 1 it is 15 at 0.8 d and 9
      // at d, out of a fresh car's 22.
      c.health -= strength * 30.0f * (1.3f - j / d);
      if (c.health <= 0.0f) {
        const float r = w.rng.next_f32();
        light(c, 0.8f + 1.4f * r);
      }
      if (j < d) wake(w, i);
    }
  }
}

void damage(World& w, std::size_t index, Vec3 point, Vec3 dir, float amount) {
  Car& c = car_at(w, index);
  if (c.wrecked) return;
  c.health -= amount;
  // Further hits on a car that is already lit still cost health and throw sparks, but leave its
  // fuse as it is.
  if (c.health <= 0.0f && c.fuse < 0.0f) {
    const float r = w.rng.next_f32();
    light(c, 0.5f + 0.6f * r);
  }
  fx::Fx& f = w.fx;
  for (int i = 0; i < 4; ++i) {
    const float k = fx::r(f);
    const float a = fx::r(f);
    const float b = fx::r(f);
    const float cz = fx::r(f);
    // Subtracting the shot's direction throws the sparks back towards where it came from.
    push_spark(f, point, Vec3{3.0f * a - 1.5f, 2.0f * b + 0.5f, 3.0f * cz - 1.5f} - dir * (1.0f + 2.0f * k));
  }
}

void explode(World& w, std::size_t index) {
  Car& c = car_at(w, index);
  if (c.wrecked) return;
  // Marked as a wreck before the explosion is set off, so a blast that reaches this car again
  // takes the wreck branch, and a second explode call returns at once.
  c.wrecked = true;
  c.health = 0.0f;
  c.fuse = -1.0f;
  c.scorch = std::max(c.scorch, 0.95f);
  // A car crushed earlier keeps its lower height. The collider is refitted next because the height
  // may have changed.
  c.squash = std::min(c.squash, 0.86f);
  fit_collider(w, index);
  const float burn = w.rng.next_f32();
  c.burn = 10.0f + 8.0f * burn;
  const float smoulder = w.rng.next_f32();
  c.smoulder = 45.0f + 25.0f * smoulder;
  // The body must be dynamic before the launch velocities are set further down.
  wake(w, index);

  const Vec3 q = c.pos + rotate(c.rot, Vec3{0.0f, 1.0f, 0.0f}) * (0.5f * c.height()) + Vec3{0.0f, 0.3f, 0.0f};
  weapons::explode(w, q, 0.85f, {.no_city_blast = 1, .style = 4});

  const auto now = static_cast<float>(w.time);
  // Expired blasts are removed first, so the list holds only those of the last few seconds.
  std::erase_if(w.cars.recent_blasts, [now](const CarBlast& b) { return !(now - b.time < kChainWindow); });
  // Counted before this blast is added, so it doesn't count itself. The event then reports chain +
  // 1: a lone car gives 1, a second one nearby gives 2.
  const auto chain = static_cast<std::uint32_t>(std::count_if(
      w.cars.recent_blasts.begin(), w.cars.recent_blasts.end(),
      [q](const CarBlast& b) { return length(b.point - q) <= kChainReach; }));
  w.cars.recent_blasts.push_back({q, now});
  // Highlight layout: code at 4, the point at 8, the chain count at 20.
  w.events.push_back(
      WorldEvent::highlight(highlight::kCarExplodes).put_point(8, q.x, q.y, q.z).put_u32(20, chain + 1));

  blast_buildings(w, q, chain);

  const float r0 = w.rng.next_f32();
  const float r1 = w.rng.next_f32();
  const float r2 = w.rng.next_f32();
  const float r3 = w.rng.next_f32();
  const float r4 = w.rng.next_f32();
  const float a = kTau * r0;
  const float speed = 0.5f + 1.7f * r2;
  const float spin = 1.5f + 2.0f * r3;
  {
    BodyMut body = w.physics.body_mut(c.body);
    // Set after the explosion, so this launch replaces whatever velocity the body had: upwards at
    // 4 to 6.5, with a small drift in a random direction.
    body->set_linvel({math::cos(a) * speed, 4.0f + 2.5f * r1, math::sin(a) * speed});
    // The horizontal spin axis is at right angles to the drift, so the car tumbles along its line
    // of flight, with a little random yaw added.
    body->set_angvel({-spin * math::sin(a), 2.0f * r4 - 1.0f, spin * math::cos(a)});
  }

  fx::Fx& f = w.fx;
  for (int i = 0; i < 5; ++i) {
    const float vx = fx::r(f);
    const float vy = fx::r(f);
    const float vz = fx::r(f);
    const float size = fx::r(f);
    bodies::spawn_debris(w.debris_pools[bodies::kPlates], f.rng, q,
                         {14.0f * vx - 7.0f, 7.0f * vy + 4.0f, 14.0f * vz - 7.0f}, 0.35f + 0.45f * size, 25.0f, 1);
  }
}

void explode_nearest(World& w, float x, float z) {
  // Nothing happens on an empty list, or when the nearest car is already a wreck, since the search
  // doesn't skip wrecks.
  if (const std::optional<std::size_t> i = nearest(w.cars.list, x, z)) explode(w, *i);
}

}  // namespace kor::cars
