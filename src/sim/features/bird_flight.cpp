// The birds' life after construction: startling, flocking flight, landing and chirps.
// Every draw comes from the world generator in a fixed order.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/features/birds.h"
#include "sim/common/math.h"

namespace kor::birds {
namespace {

constexpr float kBound = 220.0f;  // targets and landing spots stay within +-220 m
constexpr std::uint8_t kTakeOffSound = 11;
constexpr std::uint8_t kChirpSound = 12;

// Each call advances the shared world generator, so the number and order of calls are part of the
// simulation's result. Keep to one draw per statement: C++ leaves the order of operands open.
float u(Pcg32& rng) { return rng.next_f32(); }
float bounded(float v) { return std::clamp(v, -kBound, kBound); }
float cover_at(const Terrain& t, float x, float z) { return terrain::height_at(t.layer(terrain::kGrass), x, z); }
float flat_length(float x, float z) { return std::sqrt(x * x + z * z); }
float flat_distance(Vec3 a, Vec3 b) { return flat_length(a.x - b.x, a.z - b.z); }
// The approach factor of an exponential ease over dt.
float ease(float rate, float dt) { return 1.0f - math::exp(-rate * dt); }

// The eases at rates 5 and 6 over one update's dt, the same for every bird.
struct Eases {
  // Fractions of the remaining gap closed this tick, about 0.095 for rate 5 at dt = 0.02. The
  // exponential makes two half steps close as much as one whole step.
  float rate5, rate6;
  explicit Eases(float dt) : rate5(ease(5.0f, dt)), rate6(ease(6.0f, dt)) {}
};

Quat yaw_pitch_roll(float yaw, float pitch, float roll) {
  return qmul(qmul(yaw_quat(yaw), pitch_quat(pitch)), roll_quat(roll));
}

// A new flight target 160 m around the old one once the leader has reached it.
void retarget(Flock& f, const Bird& leader, const Terrain& t, Pcg32& rng) {
  // Written as a negated "less than" so that a NaN distance also returns, without taking a draw.
  if (!(length(leader.position - f.target) < 18.0f)) return;
  f.target.x = bounded(f.target.x + (160.0f * u(rng) - 80.0f));
  f.target.z = bounded(f.target.z + (160.0f * u(rng) - 80.0f));
  // Read after x and z are clamped, so the height belongs to the final point; the target lies 14
  // to 24 m above that ground.
  f.target.y = t.height(f.target.x, f.target.z) + 14.0f + 10.0f * u(rng);
}

// A grassy dry spot near the target and away from the threat, or none in 60 tries.
std::optional<Vec3> landing_spot(const Flock& f, const Terrain& t, Pcg32& rng) {
  // Each try takes two draws whether or not it succeeds, so a failed search moves the world
  // generator on by 120.
  for (int attempt = 0; attempt < 60; ++attempt) {
    const float x = bounded(f.target.x + 120.0f * u(rng) - 60.0f);
    const float z = bounded(f.target.z + 120.0f * u(rng) - 60.0f);
    const float ground = t.height(x, z);
    if (!(cover_at(t, x, z) > 0.4f) || !(ground > 0.5f)) continue;
    // The threat outlives the flight it caused, so a flock keeps clear of its last disturbance.
    // Heights play no part in the distance.
    if (f.threat && !(flat_distance(Vec3{x, 0.0f, z}, *f.threat) > 70.0f)) continue;
    return Vec3{x, ground, z};
  }
  return std::nullopt;
}

// Steers the flock as a whole, before its birds move. While the flee timer runs the target
// wanders; once it is out a landing spot is sought, and from then on the target stays put and
// flight_step heads for the spot.
void update_flock(Birds& b, Flock& f, float dt, const Terrain& t, Pcg32& rng) {
  if (!f.active || f.members.empty()) return;
  const Bird& leader = b.birds[f.members.front()];
  f.flee_timer -= dt;
  if (f.landing) return;
  if (f.flee_timer <= 0.0f) {
    f.landing = landing_spot(f, t, rng);
    if (f.landing) return;
    // No spot found: fly on for 4 s before the next search. The target can move in that time, and
    // the search area with it.
    f.flee_timer = 4.0f;
  }
  retarget(f, leader, t, rng);
}

// One tick on the ground. When the idle timer runs out it is set to 0.8 to 4 s, and about one time
// in three the bird also turns by up to 1 rad and hops 0.25 m along its new heading, where heading
// 0 is +z.
void ground_step(Bird& bird, float dt, const Eases& eases, const Terrain& t, Pcg32& rng) {
  bird.idle_timer -= dt;
  if (bird.idle_timer < 0.0f) {
    bird.idle_timer = 0.8f + 3.2f * u(rng);
    if (u(rng) < 0.35f) {
      bird.hop_timer = 0.25f;
      bird.heading += 2.0f * u(rng) - 1.0f;
      bird.position.x += 0.25f * math::sin(bird.heading);
      bird.position.z += 0.25f * math::cos(bird.heading);
    }
  }
  bird.hop_timer = std::max(bird.hop_timer - dt, 0.0f);
  bird.wing_amp += (0.0f - bird.wing_amp) * eases.rate6;
  // The hop timer falls from 0.25 to 0, which takes the sine from pi down to 0: a single arc, 0.12
  // m high at 0.125 s and flat at both ends. A resting bird sits 0.06 m above the ground.
  bird.position.y = t.height(bird.position.x, bird.position.z) + 0.06f + 0.12f * math::sin(4.0f * kPi * bird.hop_timer);
  // Pecking tips the bird forward.
  bird.rotation = yaw_pitch_roll(bird.heading, bird.idle_timer < 0.3f ? 0.4f : 0.0f, 0.0f);
}

// A startled bird still waiting out its launch delay does not count as flying, so flock mates
// neither follow it nor keep their distance from it.
bool flying(const Bird& b) { return b.state != 0 && b.launch_delay <= 0.0f; }

// Adds up accelerations from flock mates, goal, take-off and ground clearance, then moves the
// bird, poses it and tests for touchdown. The velocity is updated and capped before the position
// uses it.
void flight_step(Birds& b, const Mates& mates, std::size_t index, float dt, const Eases& eases, const Terrain& t,
                 Pcg32& rng) {
  Bird& bird = b.birds[index];
  Flock& f = b.flocks[bird.flock];
  // Neighbours within 12 m steer together; those within 1.6 m push apart.
  const auto [count, vel_sum, pos_sum, push_y, push_xz] = mates.usable ? neighbours(mates, b, index) : neighbours(b, index);
  glm::vec2 steer_xz{0.0f};
  float steer_y = 0.0f;
  // Alone in the air there is no mean to steer by, and the division would be by zero.
  if (count >= 1) {
    const float n = static_cast<float>(count);
    const Vec3 mean_v = vel_sum / n, mean_p = pos_sum / n;
    steer_xz = 0.9f * glm::vec2{mean_v.x - bird.velocity.x, mean_v.z - bird.velocity.z} +
               0.6f * glm::vec2{mean_p.x - bird.position.x, mean_p.z - bird.position.z};
    steer_y = 0.6f * (mean_p.y - bird.position.y) + 0.9f * (mean_v.y - bird.velocity.y);
  }
  const bool landing = f.landing.has_value();
  Vec3 goal = landing ? *f.landing : f.target;
  const float dist = length(goal - bird.position);
  float a_y = 9.0f * push_y + steer_y;
  glm::vec2 a_xz = 9.0f * push_xz + steer_xz;
  // Aiming 3 m under the spot keeps the pull pointing down all the way to the ground. The distance
  // was taken before this, so the speed cap and the tests below still measure to the spot itself.
  if (landing && dist < 12.0f) goal.y -= 3.0f;
  const Vec3 to_goal = normalize_or(goal - bird.position, Vec3{0.0f});
  const float pull = landing ? 7.0f : 5.0f;
  a_y += pull * to_goal.y;
  a_xz += pull * glm::vec2{to_goal.x, to_goal.z};
  // The first tick in the air: a single kick of 14 on top of the burst, which adds 9 for the next
  // 0.8 to 1.6 s.
  if (bird.state == 1) {
    bird.state = 2;
    bird.burst = 0.8f + 0.8f * u(rng);
    a_y += 14.0f;
  }
  if (bird.burst > 0.0f) {
    bird.burst -= dt;
    a_y += 9.0f;
  }
  // Ground below height 0 counts as 0, so birds keep their clearance above that level too.
  const float gy = std::max(t.height(bird.position.x, bird.position.z), 0.0f);
  // Lifts a bird that is less than 3 m up, except close to its landing spot, where the lift would
  // hold it off the ground.
  if (bird.position.y < gy + 3.0f && !(landing && dist < 8.0f)) a_y += 10.0f;
  bird.velocity.y += a_y * dt;
  bird.velocity.x += a_xz.x * dt;
  bird.velocity.z += a_xz.y * dt;
  // Slows the approach in proportion to the distance: 13 at 15 m, 8 at 7.5 m and 3 at the spot, so
  // a landing bird keeps some speed to arrive with.
  const float cap = landing && dist < 15.0f ? dist * 10.0f / 15.0f + 3.0f : 14.0f;
  const float speed = length(bird.velocity);
  if (speed > cap) bird.velocity *= cap / speed;
  bird.position += bird.velocity * dt;

  // In level flight the wing phase also times the gliding. At rate 12 its 0.07 share runs at 0.84
  // rad/s, a cycle of about 7.5 s with some 3 s of it above 0.3. Adding the index keeps the birds
  // from gliding in step.
  float rate = 12.0f, amp = 0.75f;
  if (bird.velocity.y > 0.5f || bird.burst > 0.0f || (landing && dist < 10.0f)) {
    rate = 16.0f;
    amp = 1.05f;
  } else if (math::sin(static_cast<float>(index) + 0.07f * bird.wing_phase) > 0.3f) {
    amp = 0.08f;  // gliding
  }
  bird.wing_amp += (amp - bird.wing_amp) * eases.rate5;
  bird.wing_phase += rate * dt;

  const float heading = math::atan2(bird.velocity.x, bird.velocity.z);
  // Wrapped so that a heading crossing from +pi to -pi counts as the small turn it is and does not
  // throw the bird into a full bank.
  const float turn = wrap_angle(heading - bird.heading);
  // Banks against the sign of the turn; 0.2 rad in one tick already asks for the full 0.8 rad.
  bird.bank += (std::clamp(-4.0f * turn, -0.8f, 0.8f) - bird.bank) * eases.rate6;
  bird.heading = heading;
  const float flat_speed = flat_length(bird.velocity.x, bird.velocity.z);
  // Negative pitch raises the nose, the opposite of the pecking tilt, so a climbing bird points up
  // at 0.6 of its climb angle.
  bird.rotation = yaw_pitch_roll(heading, -0.6f * math::atan2(bird.velocity.y, flat_speed), bird.bank);

  if (landing && bird.position.y < gy + 0.4f && flat_distance(bird.position, *f.landing) < 12.0f) {
    bird.state = 0;
    bird.position.y = gy + 0.06f;
    bird.velocity = Vec3{0.0f};
    bird.idle_timer = 0.5f + 1.5f * u(rng);
    // This bird's state is already 0, so the scan finds only the others, including those still
    // waiting to launch. The last one down ends the flight and clears the spot, which lets the
    // flock chirp again.
    const bool aloft =
        std::any_of(f.members.begin(), f.members.end(), [&](std::uint64_t m) { return b.birds[m].state != 0; });
    if (!aloft) {
      f.active = false;
      f.landing.reset();
    }
  }
}

// At most one chirp per call, from the first resting flock in list order whose leader is within 90
// m of the camera target. The leader only decides the range; any member may be the one heard.
void chirp(Birds& b, Pcg32& rng, std::vector<WorldEvent>& events, Vec3 camera_target) {
  for (const Flock& f : b.flocks) {
    // The builder fills flocks in order until the bird cap is reached, so only empty ones follow
    // an empty one.
    if (f.members.empty()) return;
    if (f.active || !(flat_distance(b.birds[f.members.front()].position, camera_target) < 90.0f)) continue;
    // Scales a 32-bit draw to an index below the member count: with 20 members, a draw of 2^31
    // gives 10.
    const std::uint64_t pick = (static_cast<std::uint64_t>(rng.next_u32()) * f.members.size()) >> 32;
    const Vec3 p = b.birds[f.members[pick]].position;
    events.push_back(WorldEvent::sound(kChirpSound, p.x, p.y, p.z));
    return;
  }
}

}  // namespace

Neighbours neighbours(const Birds& b, std::size_t index) {
  const Bird& bird = b.birds[index];
  Neighbours n;
  for (std::uint64_t m : b.flocks[bird.flock].members) {
    if (m == index) continue;
    const Bird& o = b.birds[m];
    if (!flying(o)) continue;
    const Vec3 d = bird.position - o.position;
    const float d2 = dot(d, d);
    // Compares with 12 squared, sparing the root; the negated form also drops a NaN distance.
    if (!(d2 <= 144.0f)) continue;
    ++n.count;
    n.vel_sum += o.velocity;
    n.pos_sum += o.position;
    if (d2 <= 2.56f) {
      // The push is the offset over d2 + 0.1: about 1.43 at 0.5 m and 0.6 at 1.6 m. The 0.1 keeps
      // it finite for two birds at the same point, which then push with 0.
      const float k = d2 + 0.1f;
      n.push_y += d.y / k;
      n.push_xz += glm::vec2{d.x, d.z} / k;
    }
  }
  return n;
}

namespace {

constexpr float kAway = std::numeric_limits<float>::infinity();
// How many of a four-lane mask's lanes are set (without a processor count instruction).
constexpr std::uint32_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

}  // namespace

// Checks everything the fixed arrays and later lookups rely on before writing any slot. An early
// return leaves `usable` false, and the callers then walk the members instead.
Mates::Mates(const Birds& b) {
#if defined(__SSE2__)
  if (b.birds.size() > Birds::kMaxBirds || b.flocks.size() > Birds::kMaxFlocks) return;
  for (const Bird& bird : b.birds)
    if (bird.flock >= b.flocks.size()) return;
  std::size_t slots = 0;
  for (const Flock& f : b.flocks) {
    slots += f.members.size();
    for (std::uint64_t m : f.members)
      if (m >= b.birds.size()) return;
  }
  if (slots > kSlots) return;
  std::fill_n(first.begin(), b.birds.size(), -1);
  // Left without values: an entry is read only once first[m] is set, and both are written in the
  // same pass.
  std::array<std::int32_t, Birds::kMaxBirds> last;  // written with first
  std::uint32_t s = 0;
  for (std::size_t k = 0; k < b.flocks.size(); ++k) {
    begin[k] = s;
    for (std::uint64_t m : b.flocks[k].members) {
      fill(s, b.birds[m]);
      next[s] = -1;
      // Links the slots of a bird that is listed more than once. Listed in slots 2 and 9, bird 4
      // gets first[4] = 2, next[2] = 9 and next[9] = -1.
      if (first[m] < 0) first[m] = static_cast<std::int32_t>(s);
      else next[static_cast<std::size_t>(last[m])] = static_cast<std::int32_t>(s);
      last[m] = static_cast<std::int32_t>(s);
      ++s;
    }
  }
  begin[b.flocks.size()] = s;
  // The block of four read past the last slot.
  for (std::uint32_t k = s; k < s + 3; ++k) {
    x[k] = y[k] = z[k] = kAway;
    position[k] = velocity[k] = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  usable = true;
#else
  (void)b;
#endif
}

void Mates::fill(std::size_t k, const Bird& bird) {
  const bool away = !flying(bird);
  x[k] = away ? kAway : bird.position.x;
  y[k] = away ? kAway : bird.position.y;
  z[k] = away ? kAway : bird.position.z;
  position[k] = {bird.position.x, bird.position.y, bird.position.z, 0.0f};
  velocity[k] = {bird.velocity.x, bird.velocity.y, bird.velocity.z, 0.0f};
}

void Mates::put(const Birds& b, std::size_t i) {
  for (std::int32_t s = first[i]; s >= 0; s = next[static_cast<std::size_t>(s)])
    fill(static_cast<std::size_t>(s), b.birds[i]);
}

// Changes only the rows used for distances. The velocity and position lanes can stay, as a slot
// out of reach is masked out of the sums.
void Mates::hide(std::size_t i) {
  for (std::int32_t s = first[i]; s >= 0; s = next[static_cast<std::size_t>(s)]) {
    const auto k = static_cast<std::size_t>(s);
    x[k] = y[k] = z[k] = kAway;
  }
}

Neighbours neighbours(const Mates& mates, const Birds& b, std::size_t index) {
#if defined(__SSE2__)
  // Four slots at a time for the squared distances, the same products and sums per lane as the
  // member walk (x and y first); a slot at +inf is never within reach of a finite bird, and a
  // bird at an infinite or NaN point reaches none. The sums then take the slots in order, those
  // out of reach as +0: a sum that starts at +0 is never -0, and adding +0 leaves it as it is.
  const Bird& bird = b.birds[index];
  const Vec3 h = bird.position;
  const std::uint32_t end = mates.begin[bird.flock + 1];
  const __m128 hx = _mm_set1_ps(h.x), hy = _mm_set1_ps(h.y), hz = _mm_set1_ps(h.z);
  const __m128 reach = _mm_set1_ps(144.0f), close = _mm_set1_ps(2.56f);
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  __m128 vel_sum = _mm_setzero_ps(), pos_sum = _mm_setzero_ps();
  Neighbours n;
  for (std::uint32_t s = mates.begin[bird.flock]; s < end; s += 4) {
    const __m128 dx = _mm_sub_ps(hx, _mm_loadu_ps(&mates.x[s])), dy = _mm_sub_ps(hy, _mm_loadu_ps(&mates.y[s])),
                 dz = _mm_sub_ps(hz, _mm_loadu_ps(&mates.z[s]));
    const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    // Cuts off lanes past the flock's end, which may hold the next flock's birds. With 6 slots the
    // second block has end - s = 2, so only lanes 0 and 1 count.
    const __m128 ours = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<std::int32_t>(end - s))));
    const __m128 within = _mm_and_ps(_mm_cmple_ps(d2, reach), ours);
    const auto bits = static_cast<unsigned>(_mm_movemask_ps(within));
    if (bits == 0) continue;
    n.count += kLanesSet[bits];
    // `pick` holds one lane's mask spread over all four, so a mate's whole vector is added or none
    // of it. Taking the slots one by one keeps the member walk's order of additions, on which the
    // rounding depends.
    const auto take = [&](__m128 pick, std::uint32_t k) {
      vel_sum = _mm_add_ps(vel_sum, _mm_and_ps(pick, _mm_load_ps(mates.velocity[k].data())));
      pos_sum = _mm_add_ps(pos_sum, _mm_and_ps(pick, _mm_load_ps(mates.position[k].data())));
    };
    take(_mm_shuffle_ps(within, within, _MM_SHUFFLE(0, 0, 0, 0)), s);
    take(_mm_shuffle_ps(within, within, _MM_SHUFFLE(1, 1, 1, 1)), s + 1);
    take(_mm_shuffle_ps(within, within, _MM_SHUFFLE(2, 2, 2, 2)), s + 2);
    take(_mm_shuffle_ps(within, within, _MM_SHUFFLE(3, 3, 3, 3)), s + 3);
    auto pushing = static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(d2, close), within)));
    if (pushing == 0) continue;
    alignas(16) float q[4];
    _mm_store_ps(q, d2);
    // Takes the lowest set bit first and clears it, so pushes also add up in member order: bits
    // 1010 give lane 1, then lane 3.
    for (; pushing != 0; pushing &= pushing - 1u) {
      const auto j = static_cast<unsigned>(std::countr_zero(pushing));
      const std::uint32_t k = s + j;
      const float k2 = q[j] + 0.1f;
      n.push_y += (h.y - mates.y[k]) / k2;
      n.push_xz += glm::vec2{h.x - mates.x[k], h.z - mates.z[k]} / k2;
    }
  }
  alignas(16) float v[4], p[4];
  _mm_store_ps(v, vel_sum);
  _mm_store_ps(p, pos_sum);
  n.vel_sum = Vec3{v[0], v[1], v[2]};
  n.pos_sum = Vec3{p[0], p[1], p[2]};
  return n;
#else
  (void)mates;
  return neighbours(b, index);
#endif
}

void startle(Birds& b, float x, float z, float radius, const Terrain& t, Pcg32& rng,
             std::vector<WorldEvent>& events) {
  const Vec3 at{x, 0.0f, z};
  for (Flock& f : b.flocks) {
    const bool near = std::any_of(f.members.begin(), f.members.end(), [&](std::uint64_t m) {
      const Bird& bird = b.birds[m];
      return bird.state == 0 && flat_distance(bird.position, at) < radius;
    });
    // A flock with no grounded bird in range is left as it is, and no draws are taken for it.
    if (!near) continue;
    f.threat = at;
    f.active = true;
    // Drops a spot already chosen, so members still in the air turn away with the rest.
    f.landing.reset();
    f.flee_timer = 10.0f + 8.0f * u(rng);
    // Away from the noise, 120 m on, with 40 m of scatter either way.
    const Vec3 lp = b.birds[f.members.front()].position;
    const float dx = lp.x - x, dz = lp.z - z;
    const float d = flat_length(dx, dz);
    float tx = lp.x, tz = lp.z;
    // A noise right at the leader gives no direction; the target is then the leader's own place
    // plus the scatter.
    if (d > 0.0f && std::isfinite(d)) {
      tx += 120.0f * (dx / d);
      tz += 120.0f * (dz / d);
    }
    f.target.x = bounded(tx + (80.0f * u(rng) - 40.0f));
    f.target.z = bounded(tz + (80.0f * u(rng) - 40.0f));
    f.target.y = t.height(f.target.x, f.target.z) + 16.0f + 10.0f * u(rng);
    std::uint32_t launched = 0;
    for (std::uint64_t m : f.members) {
      Bird& bird = b.birds[m];
      if (bird.state != 0) continue;
      // Nearer birds go first: at half the radius the delay is 0.15 s plus up to 0.35 s. The
      // radius is above 0 here, since a bird was found strictly inside it. Grounded members
      // outside it launch too, later still.
      bird.launch_delay = flat_distance(bird.position, at) / radius * 0.3f + 0.35f * u(rng);
      bird.state = 1;
      bird.velocity = Vec3{0.0f};
      ++launched;
    }
    if (launched > 0) events.push_back(WorldEvent::sound(kTakeOffSound, lp.x, lp.y, lp.z).put_u32(16, launched));
  }
}

void update(Birds& b, float dt, const Terrain& t, Pcg32& rng, std::vector<WorldEvent>& events,
            Vec3 camera_target) {
  // Flocks go first, so that a target or landing spot chosen this tick already guides the birds
  // below.
  for (Flock& f : b.flocks) update_flock(b, f, dt, t, rng);
  const Eases eases(dt);
  Mates mates(b);
  // Birds move in index order, and each sees the new positions of those before it. Changing the
  // order changes the flight.
  for (std::size_t i = 0; i < b.birds.size(); ++i) {
    Bird& bird = b.birds[i];
    bird.prev_position = bird.position;
    bird.prev_rotation = bird.rotation;
    if (bird.state == 0) {
      ground_step(bird, dt, eases, t, rng);
    } else if (bird.launch_delay > 0.0f) {
      bird.launch_delay -= dt;
      bird.position.y = t.height(bird.position.x, bird.position.z) + 0.06f;
      bird.rotation = yaw_quat(bird.heading);
    } else {
      // The slot sums do not compare indices, so without this the bird would count itself as a
      // neighbour.
      if (mates.usable) mates.hide(i);
      flight_step(b, mates, i, dt, eases, t, rng);
    }
    // Brings the slots up to date for the birds still to come, also for one that has just landed
    // or whose delay has just run out.
    if (mates.usable) mates.put(b, i);
  }
  b.chirp_timer -= dt;
  if (b.chirp_timer < 0.0f) {
    // Restarted whether or not a flock is near enough to be heard.
    b.chirp_timer = 1.5f + 3.5f * u(rng);
    chirp(b, rng, events, camera_target);
  }
}

}  // namespace kor::birds
