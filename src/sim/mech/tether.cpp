#include "sim/mech/tether.h"

#include <algorithm>

#include "sim/core/world.h"

namespace kor::tether {
namespace {

constexpr std::uint8_t kSnapSound = 41;

// A glow is drawn from its position back along streak x velocity. The streak's
// velocity is kept small enough that the glow stays on the wire while it fades.
constexpr float kStreakSpeed = 0.01f;

Mech* find_mech(World& w, std::int32_t id) {
  auto it = std::find_if(w.mechs.begin(), w.mechs.end(), [id](const Mech& m) { return m.id == id; });
  return it == w.mechs.end() ? nullptr : &*it;
}

}  // namespace

Vec3 player_end(const Mech& player, const TetherWire& wire) {
  return player.part_to_world(static_cast<std::size_t>(wire.bone), wire.offset);
}

std::optional<WireEnds> wire_ends(const World& w, const TetherWire& wire) {
  const auto bot = std::find_if(w.mechs.begin(), w.mechs.end(),
                                [&](const Mech& m) { return m.alive && m.id == wire.bot; });
  if (bot == w.mechs.end()) return std::nullopt;
  WireEnds e;
  e.bot = bot->nose_point();
  e.player = player_end(w.player(), wire);
  e.stretch = std::min(length(e.bot - e.player) / std::max(wire.length, 0.1f), 1.0f);
  e.id = wire.id;
  return e;
}

void cut_wire(World& w, std::int32_t bot_id) {
  auto it = std::find_if(w.tether_wires.begin(), w.tether_wires.end(),
                         [bot_id](const TetherWire& t) { return t.bot == bot_id; });
  if (it == w.tether_wires.end()) return;
  const TetherWire wire = *it;
  w.tether_wires.erase(it);
  const Vec3 a = player_end(w.player(), wire);
  Mech* bot = find_mech(w, bot_id);
  wire_break_fx(w, bot ? bot->nose_point() : a, a);
  if (bot && bot->role) bot->role->wired = false;
}

void wire_break_fx(World& w, Vec3 bot_end, Vec3 player_end) {
  fx::emit_sparks(w.fx, player_end, 8, 0.7f);
  // The streak spans the wire: its head at the player's end, its tail at the bot's.
  fx::Particle p;
  p.color = Vec3{5.0f, 4.0f, 3.0f};
  p.alpha = 0.7f;
  p.position = player_end;
  p.velocity = (player_end - bot_end) * kStreakSpeed;
  p.streak = 1.0f / kStreakSpeed;
  p.size = 0.25f;
  p.life = 0.15f;
  p.fade_in = 0.08f;
  p.fade_power = 2.0f;
  p.erosion_start = 0.05f;
  p.erosion_end = 0.45f;
  fx::push_glow(w.fx, p);
  const Vec3 mid = (player_end + bot_end) * 0.5f;
  w.events.push_back(WorldEvent::sound(kSnapSound, mid.x, mid.y, mid.z));
}

}  // namespace kor::tether
