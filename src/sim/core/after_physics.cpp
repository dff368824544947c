// Right after the physics step: bodies that entered water throw up spray and leave a
// ripple, and in the city the heavy loose bodies of mechs that strike a building hard
// damage it, each body at most once in half a second.
#include <algorithm>
#include <array>
#include <utility>

#include "sim/city/blast_structures.h"
#include "sim/core/physics_stage.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::world {

namespace {

constexpr std::uint32_t kBuildingKind = 6;
constexpr std::uint8_t kSplashSound = 10;

struct BuildingStrike {
  std::int32_t tag;
  Vec3 point;
  float strength;
};

}  // namespace

void splash_stage(World& w, const std::vector<physics::Splash>& splashes) {
  const float now = static_cast<float>(w.time);
  for (const physics::Splash& s : splashes) {
    if (!(s.speed > 1.5f)) continue;
    const float size = std::min(1.4f, std::max(0.3f, 0.125f * s.speed));
    fx::emit_splash(w.fx, s.pos.x, s.pos.z, size);
    w.fx.ripples.put(s.pos.x, s.pos.z, now, 0.2f + 0.35f * size);
    w.events.push_back(WorldEvent::sound_amount(kSplashSound, s.pos.x, 0.0f, s.pos.z, size));
  }
}

void building_strikes(World& w) {
  if (!w.terrain.city) return;
  const float now = static_cast<float>(w.time);
  std::erase_if(w.recent_strikers, [now](const RecentStriker& r) { return !(now - r.time < 0.5f); });

  std::vector<BuildingStrike> strikes;
  for (const ContactRecord& c : w.physics.contacts) {
    const std::array<std::pair<bool, std::uint32_t>, 2> sides = {
        std::pair{c.kind1 == wreck::kWreckPieceKind && c.kind2 == kBuildingKind, c.tag1},
        std::pair{c.kind2 == wreck::kWreckPieceKind && c.kind1 == kBuildingKind, c.tag2}};
    for (const auto& [body_side, raw] : sides) {
      if (!body_side) continue;
      const auto tag = static_cast<std::int32_t>(raw);
      const std::optional<std::size_t> i = bodies::piece_index(w.mech_bodies, tag);
      if (!i) continue;
      const float m = w.mech_bodies[*i].mass;
      const float strength = std::min(3.0f, m * (c.impulse / m - 3.0f) / 30.0f);
      const auto same = [tag](const auto& r) { return r.tag == tag; };
      if (strength > 0.3f && std::none_of(w.recent_strikers.begin(), w.recent_strikers.end(), same) &&
          std::none_of(strikes.begin(), strikes.end(), same))
        strikes.push_back(BuildingStrike{tag, c.point, strength});
    }
  }

  for (const BuildingStrike& s : strikes) {
    w.recent_strikers.push_back(RecentStriker{s.tag, now});
    // The wall the body pushes against takes the blow, facing the body.
    if (const std::optional<BodyContact> wall = city::body_contact(*w.terrain.city, s.point, 1.0f))
      port::blast_structures(w, wall->point, wall->normal, s.strength);
  }
}

}  // namespace kor::world
