/*
 * Holes city facades around a blast and throws chips from the walls it opens. blast_city first
 * collects the full list of samples from the unchanged city, then applies them one by one, so a
 * wall opened by one sample never exposes another in the same blast. Wall seeds come from the
 * world's generator, chip motion from the effects' own.
 */
#include "sim/city/blast_city.h"

#include <array>
#include <cmath>
#include <vector>

#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::weapons {
namespace {

// Count factor of blast effects by detail (values above 4 read as 4).
constexpr std::array<float, 5> kBlastDetail = {0.45f, 0.6f, 0.8f, 1.0f, 1.15f};

// Zero, negative and NaN values give 0; any positive fraction rounds up to one piece.
std::uint32_t ceil_count(float v) { return v > 0.0f ? sat_cast<std::uint32_t>(std::ceil(v)) : 0; }

// Plaster chips and a few larger bits thrown off the holed wall toward the blast.
void throw_chips(World& w, const BlastSample& s) {
  fx::Fx& f = w.fx;
  bodies::DebrisPool& pool = w.debris_pools[bodies::kBricks];
  const float q = kBlastDetail[std::min<std::size_t>(w.detail, 4)];
  const Vec3 n = s.normal;
  auto throw_one = [&](float size, float life, std::uint8_t kind) {
    const float out = 1.5f + 3.0f * f.rng.next_f32();
    const float sx = 3.0f * f.rng.next_f32() - 1.5f;
    const float up = 1.5f + 3.5f * f.rng.next_f32();
    const float sz = 3.0f * f.rng.next_f32() - 1.5f;
    bodies::spawn_debris(pool, f.rng, s.point + n * 0.15f, {out * n.x + sx, up, out * n.z + sz}, size, life, kind);
  };
  // Falloff 0.5 at detail 3 gives ceil(2.5) = 3 chips and, below, ceil(2) = 2 larger bits.
  const std::uint32_t chips = ceil_count((3.0f * s.falloff + 1.0f) * q);
  for (std::uint32_t i = 0; i < chips; ++i) {
    const float size = 0.3f + 0.3f * f.rng.next_f32();
    throw_one(size, 8.0f, 0);
  }
  const std::uint32_t bits = ceil_count((2.0f * s.falloff + 1.0f) * q);
  for (std::uint32_t i = 0; i < bits; ++i) {
    const float size = 0.7f + 0.8f * f.rng.next_f32();
    throw_one(size, 20.0f, 1);
  }
}

}  // namespace

std::vector<BlastSample> city_blast_samples(const City& c, Vec3 p, float s, const std::optional<BodyContact>& contact) {
  const float reach = 7.0f * std::sqrt(s);
  const std::vector<BuildingContact> near = city::buildings_near(c, p, reach);
  float k = math::pow(s, 1.5f);
  if (!near.empty()) k *= 0.7f;

  std::vector<BlastSample> samples;
  for (const BuildingContact& e : near) {
    const Vec3 to = e.point - p;
    const float g = length(to);
    if (g > 0.001f) {
      const auto hit = city::raycast(c, p, to / g, g + 0.3f);
      // The 0.3 slack keeps the sampled face itself from counting as cover. This one ray decides
      // for all three heights.
      if (hit && hit->distance < g - 0.3f) continue;  // hidden behind something nearer
    }
    for (const float y : {e.point.y, e.point.y + 3.2f, e.point.y - 3.2f}) {
      if (!(y >= 2.3f)) continue;
      const Vec3 at{e.point.x, y, e.point.z};
      const float f = 1.0f - length(at - p) / reach;
      if (!(f > 0.0f)) continue;
      // For s = 1 reach is 7 and k is 0.7, so a sample 3.5 away has f = 0.5 and damage of about
      // 0.43; on the contact wall that falls to 0.15, still above the 0.12 cutoff.
      float dmg = math::pow(f, 0.7f) * k;
      if (contact && dot(e.normal, contact->normal) > 0.9f && length(at - contact->point) <= 0.5f) dmg *= 0.35f;
      if (s < 1.3f) dmg = std::min(dmg, 0.55f);
      if (dmg >= 0.12f) samples.push_back({at, e.normal, f, dmg});
    }
  }
  return samples;
}

void blast_city(World& w, Vec3 p, float s, const std::optional<BodyContact>& contact) {
  if (!w.terrain.city || w.terrain.city->is_static) return;
  City& c = *w.terrain.city;
  for (const BlastSample& smp : city_blast_samples(c, p, s, contact)) {
    // Drawn before the result is known, so the world's generator advances once per sample whether
    // or not the wall is hit.
    const std::uint32_t seed = w.rng.next_u32();
    const CityBlastResult r = city::blast(c, smp.point, 1.8f * smp.falloff + 1.2f, smp.damage, seed, true);
    if (!r.hit) continue;
    if (r.wall.opened > 0) fx::dirt_burst(w, {r.building, r.wall.opened, r.wall.centre}, r.wall.normal);
    if (r.wall.open_area > 0.0f) throw_chips(w, smp);
  }
}

}  // namespace kor::weapons
