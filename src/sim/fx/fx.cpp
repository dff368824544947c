/*
 * Admits particles to the two pools and turns the pools into records for the renderer. An emitter
 * hands a particle to a push function, which drops it if the pool is full, or else fills its open
 * values from the shared generator and appends it. Between ticks write_instances extrapolates
 * fades, size and rotation without changing the pool. Draw order and pool order must stay fixed
 * for replays to match.
 */
#include "sim/fx/fx.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"

namespace kor::fx {

ParticlePool::ParticlePool(std::uint64_t lim, bool stretch) : limit(lim), stretch_by_air(stretch) {
  particles.reserve(limit);
}

// A plain vector copy need not keep the spare capacity, so the limit is reserved before the
// elements are copied.
ParticlePool::ParticlePool(const ParticlePool& o) : limit(o.limit), stretch_by_air(o.stretch_by_air) {
  particles.reserve(std::max<std::uint64_t>(limit, o.particles.size()));
  particles.assign(o.particles.begin(), o.particles.end());
}

ParticlePool& ParticlePool::operator=(const ParticlePool& o) {
  if (this != &o) {
    limit = o.limit;
    stretch_by_air = o.stretch_by_air;
    particles.reserve(std::max<std::uint64_t>(limit, o.particles.size()));
    particles.assign(o.particles.begin(), o.particles.end());
  }
  return *this;
}

Fx::Fx(bool lite)
    : billow(lite ? kBillowLimitLite : kBillowLimit, true), glow(kGlowLimit, false) {
  for (auto& e : ripples.entries) e = {0.0f, 0.0f, -100.0f, 0.0f};
  for (auto& e : scorch.entries) e = {0.0f, 0.0f, 1.0f, 0.0f};
  for (auto& e : feet) e = {0.0f, 0.0f, 1.0f, 0.0f};
  feet_prev = feet;
}

void apply_map_look(Fx& fx, Map map) {
  fx.sandy = map == Map::Desert;
  fx.grey = map == Map::City;
  fx.snowy = map == Map::Lake;
  fx.warm_on = map == Map::Port;
  switch (map) {
    case Map::Desert: fx.blast_dust = glm::vec3(0.74f, 0.62f, 0.45f); break;
    case Map::Volcano: fx.blast_dust = glm::vec3(0.34f, 0.31f, 0.29f); break;
    case Map::Canyon: fx.blast_dust = glm::vec3(0.52f, 0.42f, 0.32f); break;
    default: fx.blast_dust.reset(); break;
  }
}

// Life must be final by now, since it becomes the base of every fade. Draws are conditional:
// presetting angle, spin or seed shifts all later values of the generator.
void prepare(Fx& fx, Particle& p) {
  p.life_total = p.life;
  if (p.angle == 0.0f) p.angle = r(fx) * kTau;
  if (p.spin == 0.0f) p.spin = r(fx) * 0.6f - 0.3f;
  if (p.emissive < 0.0f) p.emissive = p.heat > 0.0f ? 1.0f : 0.0f;
  if (p.seed < 0.0f) p.seed = r(fx) * 4.0f;
}

namespace {

void push(Fx& fx, ParticlePool& pool, Particle& p) {
  if (pool.full()) return;
  prepare(fx, p);
  pool.particles.push_back(p);
}

void drop_frozen(std::vector<Particle>& ps) {
  std::erase_if(ps, [](const Particle& p) { return p.frozen != 0; });
}

}  // namespace

void push_billow(Fx& fx, Particle p) { push(fx, fx.billow, p); }
void push_glow(Fx& fx, Particle p) { push(fx, fx.glow, p); }

void drop_frozen(Fx& fx) {
  drop_frozen(fx.billow.particles);
  drop_frozen(fx.glow.particles);
}

void write_instances(const ParticlePool& pool, std::vector<ParticleInstance>& out, float t) {
  static constexpr glm::vec3 kSmokeGrey{0.15f, 0.142f, 0.135f};
  out.reserve(out.size() + pool.particles.size());
  for (const Particle& p : pool.particles) {
    const bool frozen = p.frozen != 0;
    const float tt = frozen ? 0.0f : t;
    // With life_total 2, life 0.5 and t 0.1, lf is 0.2; a non-positive total counts as fresh.
    const float lf = p.life_total <= 0.0f ? 1.0f : std::max(p.life - tt, 0.0f) / p.life_total;
    const float fi = p.fade_in <= 0.0f ? 1.0f : std::min((p.age + tt) / p.fade_in, 1.0f);
    float alpha = p.alpha;
    glm::vec3 c = p.color;
    if (!frozen) {
      alpha = fi * alpha * math::pow(lf, p.fade_power);
      // Dark colours drift towards smoke grey with age, by 0.55 x (1 - lf)^1.5: about 0.07 at lf
      // 0.75, 0.55 at the end.
      if (0.3f * c.x + 0.5f * c.y + 0.2f * c.z < 0.08f) {
        const float k = (1.0f - lf) * 0.55f * std::sqrt(1.0f - lf);
        c += k * (kSmokeGrey - c);
      }
    }
    // Without cooling the heat passes unchanged, which keeps the ring kind that glows store there.
    const float heat = p.cooling > 0.0f ? std::max(p.heat - p.cooling * tt, 0.0f) : p.heat;
    glm::vec3 streak = p.streak * p.velocity;
    // Replaces the particle's own streak; air_velocity.y holds the z component.
    if (pool.stretch_by_air && p.wind_coupling > 0.0f)
      streak = {p.velocity.x - p.air_velocity.x, p.velocity.y, p.velocity.z - p.air_velocity.y};
    const glm::vec3 motion = frozen ? p.anchor_velocity : p.velocity;
    out.push_back(ParticleInstance{
        .color = {c.x, c.y, c.z},
        .alpha = alpha,
        .heat = heat,
        .emissive = p.emissive,
        .seed = p.seed,
        .erosion = p.erosion_end + (p.erosion_start - p.erosion_end) * lf,
        .position = {p.position.x, p.position.y, p.position.z},
        .size = p.size + p.growth * tt,
        .streak = {streak.x, streak.y, streak.z},
        .rotation = p.angle + p.spin * tt,
        .motion = {motion.x, motion.y, motion.z},
    });
  }
}

}  // namespace kor::fx
