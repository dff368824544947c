// Scenes staged on the port for scripted shots: a bot waits in the dark yard ahead of
// the player, the lamps around both knocked out.
#include <cmath>
#include <optional>
#include <vector>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {

std::size_t spawn_bot_ahead(World& w, float x, float z) {
  const float r = w.rng.next_f32();
  w.spawn_mech(BotKind::Standard, x, z, r * kTau, false, 1.0f, 210.0f);
  const std::size_t index = w.mechs.size() - 1;
  Mech& bot = w.mechs[index];
  if (!bot.role) panic("port: a staged bot without a bot state");
  const Vec3 p = w.player().pos;
  bot.legs_yaw = bot.heading = math::atan2(p.x - x, p.z - z);
  // Its roaming point is its spot, and the timers after it never run out.
  bot.role->wander = Vec3{x, 0.0f, z};
  bot.role->burst = 1.0e9f;
  bot.role->pause = 1.0e9f;
  return index;
}

std::pair<bool, std::size_t> clear_ahead(World& w, float distance) {
  if (!w.port) return {false, 0};
  const Mech& player = w.player();
  const float px = player.pos.x, pz = player.pos.z;
  const float ax = px + math::sin(player.heading) * distance, az = pz + math::cos(player.heading) * distance;
  // Each pass puts a lamp out or finds one that a knock cannot put out (the cranes' and the
  // ship's floodlights), which later passes leave alone: at most one pass a lamp.
  std::vector<Lamp>& lamps = w.port->lamps;
  std::vector<bool> lasting(lamps.size(), false);
  for (std::size_t pass = 0; pass < lamps.size(); ++pass) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < lamps.size() && !found; ++i) {
      const Lamp& l = lamps[i];
      if (!l.on || lasting[i]) continue;
      if (math::hypot(l.pos.x - px, l.pos.z - pz) <= distance + 60.0f || math::hypot(l.pos.x - ax, l.pos.z - az) <= 60.0f)
        found = i;
    }
    if (!found) break;
    const Vec3 at = lamps[*found].pos;
    if (!knock_down_nearest_lamp(w, at.x, at.z).first) break;
    if (lamps[*found].on) lasting[*found] = true;
  }
  const std::size_t index = spawn_bot_ahead(w, ax, az);
  w.player().heat = 0.0f;
  w.mechs[index].heat = 0.0f;
  w.mechs[index].since_shot = 0.0f;
  return {true, index};
}

}  // namespace kor::port
