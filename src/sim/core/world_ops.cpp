// What the ground does to a bot's move before the mech step: map features, sand
// circles and parked cars.
#include <cmath>
#include <vector>

#include "sim/city/city.h"
#include "sim/features/farm_live.h"
#include "sim/features/ice.h"
#include "sim/mech/obstacles.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor {
namespace {

// The unit vector of (x, z), or none when it has no usable length.
std::optional<XzPoint> unit(float x, float z) {
  const float l = std::sqrt(x * x + z * z);
  if (!(l > 0.0f) || !std::isfinite(1.0f / l)) return std::nullopt;
  return XzPoint{x / l, z / l};
}

// An engaged bot closing on the player walks straight through the sand.
bool charging_player(const World& w, const Mech& m, XzPoint move) {
  if (!m.role || m.role->alert != 1) return false;
  const Vec3& player = w.player().pos;
  const auto to_player = unit(player.x - m.pos.x, player.z - m.pos.z);
  const auto along = unit(move.x, move.z);
  return to_player && along && to_player->x * along->x + to_player->z * along->z > 0.7f;
}

XzPoint around_sand(const Sand& sand, const Mech& m, XzPoint move) {
  const std::array<float, 2> v = sand.around_soft_spots(m.pos.x, m.pos.z, move.x, move.z);
  return {v[0], v[1]};
}

}  // namespace

MechControl world::feature_effects(const World& w, std::size_t index, MechControl control) {
  control = ice::mech_effect(w, index, control);
  control = farm::mech_effect(w, index, control);
  control = volcano::mech_effect(w, index, control);
  control = canyon::mech_effect(w, index, control);
  return control;
}

bool world::car_turn_clear(const Terrain& t, const Mech& m, XzPoint turned) {
  if (!t.city) return true;
  return !city::building_within(*t.city, m.pos.x + 1.5f * turned.x, m.pos.z + 1.5f * turned.z,
                                0.9f * 2.4f * m.size, m.pos.y);
}

MechControl World::ground_effects(std::size_t index, MechControl control) const {
  const Mech& m = mechs[index];
  if (m.kind == BotKind::Spotter || m.kind == BotKind::Tether) return control;
  control = world::feature_effects(*this, index, control);
  if (sand && !charging_player(*this, m, control.move)) control.move = around_sand(*sand, m, control.move);
  const glm::vec2 turned = cars::steer_around(cars.list, m.pos, {control.move.x, control.move.z});
  if ((turned.x != control.move.x || turned.y != control.move.z) &&
      world::car_turn_clear(terrain, m, {turned.x, turned.y}))
    control.move = {turned.x, turned.y};
  return control;
}

}  // namespace kor
