/*
 * Keeps the list of wires between tether bots and the player, and sorts living tethers into
 * groups. Attaching adds a record to the world's list and raises the bot's wired flag; cutting
 * removes the record, plays the break effect and lowers the flag, so the two should change through
 * these calls together. Wire ends are not stored but computed from the current bones, which means
 * poses must be up to date before they are asked for.
 */
#include "sim/mech/tether.h"

#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/mech/tether_groups.h"

namespace kor::tether {
namespace {

constexpr std::uint8_t kSnapSound = 41;

// A glow is drawn from its position back along streak x velocity. The streak's
// velocity is kept small enough that the glow stays on the wire while it fades.
constexpr float kStreakSpeed = 0.01f;

// Finds dead mechs as well, unlike wire_ends. The pointer goes into w.mechs and lasts until that
// vector is changed.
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
  // Ends 3 apart on a wire of length 6 give 0.5; anything past the full length stays at 1.
  e.stretch = std::min(length(e.bot - e.player) / std::max(wire.length, 0.1f), 1.0f);
  e.id = wire.id;
  return e;
}

void attach_wire(World& w, std::size_t bot_index, std::uint64_t bone, Vec3 offset) {
  Mech& bot = w.mechs[bot_index];
  TetherWire wire;
  wire.bone = bone;
  wire.offset = offset;
  wire.bot = bot.id;
  // player_end reads bone and offset, so both are filled in first. A bot 2 away still gets a wire
  // of 3, which starts at a stretch of about 0.67.
  wire.length = std::max(length(player_end(w.player(), wire) - bot.nose_point()), 3.0f);
  w.next_id += 1;
  wire.id = static_cast<std::int32_t>(w.next_id);
  wire.strain_timer = 0.6f;
  w.tether_wires.push_back(wire);
  if (bot.role) bot.role->wired = true;
}

void cut_wire(World& w, std::int32_t bot_id) {
  auto it = std::find_if(w.tether_wires.begin(), w.tether_wires.end(),
                         [bot_id](const TetherWire& t) { return t.bot == bot_id; });
  if (it == w.tether_wires.end()) return;
  // Copied before the erase, which destroys the record that the player's end is computed from.
  const TetherWire wire = *it;
  w.tether_wires.erase(it);
  const Vec3 a = player_end(w.player(), wire);
  Mech* bot = find_mech(w, bot_id);
  // With the bot gone both ends are the same point, so the streak has no length.
  wire_break_fx(w, bot ? bot->nose_point() : a, a);
  if (bot && bot->role) bot->role->wired = false;
}

void wire_break_fx(World& w, Vec3 bot_end, Vec3 player_end) {
  fx::emit_sparks(w.fx, player_end, 8, 0.7f);
  // The streak spans the wire: its head at the player's end, its tail at the bot's.
  fx::push_glow(w.fx, fx::flash(Vec3{5.0f, 4.0f, 3.0f}, 0.7f, player_end, (player_end - bot_end) * kStreakSpeed, 0.25f,
                                0.15f, 2.0f, 1.0f / kStreakSpeed));
  const Vec3 mid = (player_end + bot_end) * 0.5f;
  w.events.push_back(WorldEvent::sound(kSnapSound, mid.x, mid.y, mid.z));
}

std::vector<TetherGroup> groups(const std::vector<Mech>& mechs) {
  std::vector<TetherGroup> out;
  for (std::size_t i = 0; i < mechs.size(); ++i) {
    const Mech& m = mechs[i];
    if (!m.alive || m.kind != BotKind::Tether) continue;
    // Tethers without a role share key 0 with any group whose value is 0.
    const auto key = m.role ? static_cast<std::uint8_t>(m.role->group) : std::uint8_t{0};
    auto g = std::find_if(out.begin(), out.end(), [key](const TetherGroup& t) { return t.key == key; });
    if (g == out.end()) {
      out.push_back(TetherGroup{{}, Vec3{0.0f}, 0.0f, key});
      // push_back may move the storage, so the iterator is taken anew.
      g = out.end() - 1;
    }
    g->members.push_back(i);
  }
  for (TetherGroup& g : out) {
    Vec3 sum{0.0f};
    for (const std::uint64_t i : g.members) sum += mechs[i].pos;
    // A group is created just as its first member is added, so the count is never zero.
    g.centre = sum / static_cast<float>(g.members.size());
    // Needs the finished centre, hence a second pass. The radius is the horizontal distance to the
    // farthest member, and 0 for a lone tether.
    for (const std::uint64_t i : g.members) {
      const float dx = mechs[i].pos.x - g.centre.x, dz = mechs[i].pos.z - g.centre.z;
      g.radius = std::max(g.radius, std::sqrt(dx * dx + dz * dz));
    }
  }
  return out;
}

void set_wire_cooldown(World& w, std::int32_t bot_id, float value) {
  Mech* bot = find_mech(w, bot_id);
  // An unknown id or a bot without a role is passed over silently.
  if (bot && bot->role) bot->role->wire_cooldown = value;
}

}  // namespace kor::tether
