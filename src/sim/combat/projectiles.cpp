// Rounds and rockets in flight, one tick at a time. A round falls at 5.88 m/s^2 and
// leaves a tracer; a rocket sags for its first 0.25 s, then turns ever harder onto
// its target with a slight wobble, gathers speed, smokes, drifts with the farm's wind
// and the weather fronts, and bursts on arrival or when its time runs out.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "sim/combat/projectiles.h"
#include "sim/combat/weapons.h"
#include "sim/weather/weather.h"
#include "sim/core/world.h"

namespace kor {
namespace {

constexpr float kSteerAfter = 0.25f;
constexpr float kArrival = 1.5f;
constexpr float kTrailSpacing = 0.32f;
// Puffs one tick lays at most: 20 m of trail, past anything that flies (78 m/s lays about four).
// A faster rocket, or one whose step swamps the spacing, drops the rest of its gap.
constexpr int kMostTrailPuffs = 64;
// Share of the trail puffs that linger, by effects detail.
constexpr std::array<float, 5> kLongTrail = {0.25f, 0.3f, 0.35f, 0.5f, 0.6f};

struct Thrust {
  float accel = 0.0f;  // m/s gained a tick
  float top = 0.0f;    // m/s
};
constexpr Thrust kPlayerThrust{0.9166667f, 78.0f};
constexpr Thrust kBotThrust{0.4666667f, 40.0f};

void trail_puff(fx::Fx& f, Vec3 at, Vec3 d, float t_back, float long_share) {
  const float ox = fx::range(f, -0.08f, 0.08f);
  const float oy = fx::range(f, -0.08f, 0.08f);
  const float oz = fx::range(f, -0.08f, 0.08f);
  const bool lingers = fx::r(f) < long_share;
  const float life = lingers ? 3.5f + 2.5f * fx::r(f) : 0.5f + 0.4f * fx::r(f);
  const float k = 1.0f + 2.0f * fx::r(f);
  const float vx = -0.4f + 0.8f * fx::r(f);
  const float vy = 0.2f + 0.6f * fx::r(f);
  const float vz = -0.4f + 0.8f * fx::r(f);
  fx::Particle p = fx::particle({0.55f, 0.54f, 0.52f}, 0.32f, at + Vec3{ox, oy, oz}, -k * d + Vec3{vx, vy, vz},
                                0.6f + 1.8f * t_back, 1.8f, 0.25f, life, {.drag = 1.2f, .wind = 0.35f},
                                {0.05f, 1.1f, 0.02f, 0.6f});
  fx::push_billow(f, fx::heated(p, 0.45f, 2.5f, -1.0f));
}

void exhaust_puff(fx::Fx& f, Vec3 at, Vec3 v, Vec3 d) {
  const float back = 0.35f + 0.5f * fx::r(f);
  const float jx = -0.6f + 1.2f * fx::r(f);
  const float jy = -0.6f + 1.2f * fx::r(f);
  const float jz = -0.6f + 1.2f * fx::r(f);
  const float size = 0.32f + 0.2f * fx::r(f);
  const float life = 0.08f + 0.08f * fx::r(f);
  fx::Particle p = fx::particle({0.4f, 0.38f, 0.36f}, 0.7f, at - back * d, 0.6f * v - 6.0f * d + Vec3{jx, jy, jz},
                                size, 2.5f, 0.0f, life, {.drag = 3.0f}, {0.0f, 0.8f, 0.1f, 0.4f});
  fx::push_billow(f, fx::heated(p, 1.0f, 5.0f, 1.0f));
}

// Turns a rocket past its first quarter second onto the point `to` away.
void steer(Projectile& s, Vec3 to, float dist, const Thrust& thrust) {
  const float turn = std::min(1.0f, kDt * (2.5f * s.age + 1.2f));
  const float speed_now = length(s.vel);
  const Vec3 ahead = speed_now > 0.0f ? s.vel / speed_now : Vec3{0.0f};
  Vec3 dir = normalize_or(ahead * (1.0f - turn) + to / std::max(dist, 0.0001f) * turn, ahead);
  dir.x += 0.02f * math::sin(13.0f * s.age + s.phase);
  dir.y += 0.015f * math::cos(11.0f * s.age + s.phase);
  dir = normalize_or(dir, ahead);
  s.vel = dir * std::min(speed_now + thrust.accel, thrust.top);
}

// Steering, wind, smoke and the arrival test of one rocket before it moves.
void fly_rocket(World& w, Projectile& s, std::int32_t player_id, float long_share) {
  s.age += kDt;
  const Vec3 to = weapons::rocket_aim(s) - s.pos;
  const float dist = length(to);

  if (s.age > kSteerAfter)
    steer(s, to, dist, s.shooter == player_id ? kPlayerThrust : kBotThrust);
  else
    s.vel.y -= 0.033333335f;

  if (w.farm) {
    const glm::vec2 wind = weather::wind_vector(s.pos.x, s.pos.z, w.time);
    const float dx = wind.x * 0.24f * kDt, dz = wind.y * 0.24f * kDt;
    s.pos.x += dx;
    s.pos.z += dz;
    s.target.x += dx;
    s.target.z += dz;
  }

  const Vec3 step = s.vel / 60.0f;
  const float len = length(step);
  const Vec3 d = normalize_or(s.vel, Vec3{0.0f});
  const Vec3 next = s.pos + step;
  s.trail -= len;
  for (int puffs = 0; s.trail <= 0.0f; ++puffs) {
    if (puffs == kMostTrailPuffs) {
      s.trail = kTrailSpacing;
      break;
    }
    const float t_back = len > 0.0001f ? (-s.trail / len) / 60.0f : 0.0f;
    trail_puff(w.fx, next + s.trail * d, d, t_back, long_share);
    s.trail += kTrailSpacing;
  }
  exhaust_puff(w.fx, next, s.vel, d);
  exhaust_puff(w.fx, next, s.vel, d);
  fx::push_glow(w.fx, fx::frozen_glow({9.0f, 5.5f, 2.2f}, 1.0f, next - 0.4f * d, 0.35f, Vec3{0.0f}, -d, 1.1f));

  if (dist < kArrival) s.life = 0.0f;
}

// The sandstorm or blizzard carries a rocket along the weather axis inside its band.
void storm_push(const World& w, Projectile& s) {
  const StormFront* front = w.weather_front();
  if (!front || !front->active()) return;
  const float push = 4.5f * front->density_at(s.pos.x, s.pos.z, static_cast<float>(w.time));
  s.pos.x += 0.82110924f * push / 60.0f;
  s.pos.z -= 0.57077104f * push / 60.0f;
}

// A shot that ran out of time: a rocket bursts where it is, a round just ends.
void expire(World& w, const Projectile& s) {
  w.shot_hits.clear();
  if (s.explosive != 0) {
    weapons::note_near_miss(w, s, s.pos);
    w.damage_source = DamageSource{1, s.shooter};
    weapons::explode(w, s.pos, 1.0f, weapons::ExplosionOpts{});
    w.damage_source = DamageSource{};
  }
  world::record_shot(w, static_cast<std::uint32_t>(s.serial), s.explosive, SegmentHit{}, s.pos);
}

}  // namespace

Vec3 weapons::rocket_aim(const Projectile& s) {
  Vec3 aim = s.target;
  if (s.lofted != 0) aim.y += std::min(0.8f * std::hypot(aim.x - s.pos.x, aim.z - s.pos.z), 30.0f);
  return aim;
}

void world::projectile_stage(World& w) {
  if (w.projectiles.empty()) return;
  const std::int32_t player_id = w.mechs.front().id;
  const float long_share = kLongTrail[std::min<std::size_t>(w.detail, 4)];
  std::vector<Projectile> flying = std::exchange(w.projectiles, {});
  std::vector<Projectile> kept;
  kept.reserve(flying.size());

  for (Projectile s : flying) {
    const Vec3 start = s.pos;
    s.life -= kDt;
    if (s.explosive != 0)
      fly_rocket(w, s, player_id, long_share);
    else
      s.vel.y -= 0.098f;
    s.pos += s.vel / 60.0f;
    if (s.explosive != 0)
      storm_push(w, s);
    else
      fx::push_glow(w.fx, fx::frozen_glow({9.0f, 4.2f, 1.4f}, 1.0f, s.pos, 0.16f, s.vel, s.vel, 0.022f));

    const SegmentHit hit = w.trace_segment(start, s.pos, s.shooter);
    if (hit.hit())
      weapons::on_projectile_hit(w, s, hit);
    else if (s.life <= 0.0f)
      expire(w, s);
    else
      kept.push_back(s);
  }

  // Shots fired by what the hits set off come after the survivors.
  kept.insert(kept.end(), w.projectiles.begin(), w.projectiles.end());
  w.projectiles = std::move(kept);
}

}  // namespace kor
