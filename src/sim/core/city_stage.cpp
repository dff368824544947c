#include "sim/core/city_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::world {
namespace {

// Debris count factor by detail (values above 4 read as 4).
constexpr std::array<float, 5> kDebrisDetail = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};
constexpr float kMakeReach2 = 900.0f;   // 30 m
constexpr float kKeepReach2 = 2025.0f;  // 45 m

std::uint32_t ceil_count(float v) { return v > 0.0f ? sat_cast<std::uint32_t>(std::ceil(v)) : 0; }

void impact_debris(World& w, const WallImpact& m) {
  fx::Fx& f = w.fx;
  const float q = kDebrisDetail[std::min<std::size_t>(w.detail, 4)];
  const std::uint32_t count = ceil_count((1.0f + 1.5f * m.strength) * q);
  const Vec3 n = m.normal;
  const Vec3 t = std::fabs(n.x) <= 0.5f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
  const float scale = std::clamp(std::sqrt(m.strength), 1.0f, 1.8f);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float e1 = f.rng.next_f32();
    const float e2 = f.rng.next_f32();
    const float e3 = f.rng.next_f32();
    const float e4 = f.rng.next_f32();
    const float e5 = f.rng.next_f32();
    const float e6 = f.rng.next_f32();
    const float e7 = f.rng.next_f32();
    const Vec3 vel = n * (0.8f + 2.2f * e1) + t * (4.0f * e2 - 2.0f) + Vec3{0.0f, 2.5f * e3 - 0.5f, 0.0f};
    const Vec3 pos = m.pos + 0.15f * n + t * (1.2f * e4 - 0.6f) + Vec3{0.0f, 2.4f * e5 - 1.2f, 0.0f};
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, pos, vel, (0.6f + 0.79999995f * e6) * scale,
                         8.0f * e7 + 8.0f, 1);
  }
}

bool near_any(const std::vector<glm::vec2>& loose, Vec3 p, float reach2) {
  return std::any_of(loose.begin(), loose.end(), [&](glm::vec2 q) {
    const float dx = q.x - p.x, dz = q.y - p.z;
    return dx * dx + dz * dz < reach2;
  });
}

bool carries_parts(const Mech& m) {
  return m.alive && m.kind != BotKind::Spotter && m.kind != BotKind::Tether;
}

}  // namespace

void city_impacts(World& w) {
  if (!w.terrain.city) return;
  std::vector<WallImpact> impacts = std::exchange(w.terrain.city->walls.impacts, {});
  // The port's containers take these records here once the port record exists.
  for (const WallImpact& m : impacts) {
    if (m.damage > 0.0f) w.damage_source = DamageSource{1, w.player().id};
    else w.damage_source = DamageSource{};
    const std::uint32_t seed = w.rng.next_u32();
    const CityBlastResult b =
        city::blast_squared(*w.terrain.city, m.pos, 0.5f + 0.38f * std::min(m.strength, 6.0f),
                            0.34f * std::min(math::pow(m.strength, 0.62f), 2.6f), seed);
    if (m.damage > 0.0f)
      collapse::impact_building(w, m.pos, 0.45f * m.strength * m.damage,
                                0.8f * std::min(std::max(0.15f * (m.strength - 1.0f), 0.0f), 0.5f));
    impact_debris(w, m);
    if (b.hit && b.wall.opened > 0) fx::dirt_burst(w, {b.building, b.wall.opened, b.wall.centre}, m.normal);
    w.damage_source = DamageSource{};
  }
}

std::vector<glm::vec2> loose_positions(const World& w) {
  std::vector<glm::vec2> out;
  for (const wreck::WreckPiece& p : w.mech_bodies) out.emplace_back(p.pos.x, p.pos.z);
  for (const TreePiece& t : w.trees.falling)
    if (t.body) out.emplace_back(t.position.x, t.position.z);
  for (const collapse::CollapseChunk& c : w.chunks.collapse_chunks)
    if (c.body) out.emplace_back(c.position.x, c.position.z);
  for (const Car& c : w.cars.list)
    if (c.awake) out.emplace_back(c.pos.x, c.pos.z);
  // The port's loose containers join the list here with the port record.
  return out;
}

void part_bodies(World& w) {
  const std::vector<glm::vec2> loose = loose_positions(w);
  auto owner = [&w](std::int32_t id) -> const Mech* {
    for (const Mech& m : w.mechs)
      if (m.id == id) return &m;
    return nullptr;
  };
  for (std::size_t i = 0; i < w.mech_proxies.size();) {
    const Mech* m = owner(w.mech_proxies[i].mech_id);
    if (m && carries_parts(*m) && near_any(loose, m->pos, kKeepReach2)) {
      ++i;
      continue;
    }
    wreck::MechPieceSet set = std::move(w.mech_proxies[i]);
    if (i + 1 != w.mech_proxies.size()) w.mech_proxies[i] = std::move(w.mech_proxies.back());
    w.mech_proxies.pop_back();
    bodies::remove_queued(std::move(set), w.physics);
  }
  for (const Mech& m : w.mechs) {
    if (!carries_parts(m)) continue;
    if (std::any_of(w.falls.begin(), w.falls.end(), [&m](const Fall& f) { return f.mech_id == m.id; })) continue;
    auto set = std::find_if(w.mech_proxies.begin(), w.mech_proxies.end(),
                            [&m](const wreck::MechPieceSet& s) { return s.mech_id == m.id; });
    if (set != w.mech_proxies.end()) {
      wreck::follow_pose(*set, m, w.physics);
    } else if (near_any(loose, m.pos, kMakeReach2)) {
      w.mech_proxies.push_back(
          wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics));
    }
  }
}

}  // namespace kor::world
