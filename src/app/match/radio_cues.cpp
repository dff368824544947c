// The co-pilot's frame cues: the live world read into the plain frame record the radio cues
// take, and the clock hours of points and directions around the player.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/comms/cues.h"
#include "app/lang/prompts.h"
#include "app/match/game.h"
#include "app/match/objective_markers.h"
#include "app/match/telemetry_events.h"
#include "sim/common/math.h"
#include "sim/core/sight.h"

namespace kor::game {
namespace {

bool enemy_of(const Mech& m, const Mech& player) { return m.alive && !m.is_player && m.side != player.side; }

// The hour ignores height, while the distance is in 3-D.
comms::cues::Bearing bearing_of(const Mech& player, Vec3 p) {
  return {clock_side(player, p), glm::length(p - player.pos)};
}

// The nearest mech that passes `keep`, by 3-D distance.
template <class Keep>
std::optional<comms::cues::Bearing> nearest(const World& w, Keep keep) {
  // The search starts at index 1, returns none if nothing passes, and keeps the earlier mech on a
  // tie.
  const Mech& p = w.player();
  const Mech* best = nullptr;
  float best_d = 0.0f;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!keep(m)) continue;
    const float d = glm::length(m.pos - p.pos);
    if (best == nullptr || d < best_d) {
      best = &m;
      best_d = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return bearing_of(p, best->pos);
}

}  // namespace

// Turns a ground direction into a clock hour relative to the player's heading, where 12 is
// straight ahead. At heading 0, dx 0 and dz 1 give 0 degrees and 12; dx -1 and dz 0 give 90
// degrees and 3; dx 1 and dz 0 give -90 degrees, then -3, and 9 after adding 12.
std::uint8_t direction_clock(const Mech& player, float dx, float dz) {
  const float s = math::sin(player.heading), c = math::cos(player.heading);
  const float deg = math::atan2(s * dz - c * dx, c * dz + s * dx) * (180.0f / kPi);
  // Rounding centres each hour on its direction, so 12 reaches about 15 degrees to either side.
  int k = static_cast<int>(std::fmod(std::round(deg / 30.0f), 12.0f));
  if (k < 0) k += 12;
  return k == 0 ? 12 : static_cast<std::uint8_t>(k);
}

std::uint8_t clock_side(const Mech& player, Vec3 point) {
  return direction_clock(player, point.x - player.pos.x, point.z - player.pos.z);
}

// Does nothing unless the player is alive in a running countdown or wave. It only gathers the
// facts; comms::cues::frame gets them at the end, together with the radio and the cue state kept
// in g.
void frame_cues(Game& g) {
  const World& w = g.world;
  const Mech& p = w.player();
  if (!g.run_active || !p.alive || (w.run_phase != RunPhase::Countdown && w.run_phase != RunPhase::Wave)) return;

  comms::cues::Frame f;
  f.hull = p.hull;
  f.hull_max = p.hull_max;
  f.real_time = w.real_time;
  f.heat = p.heat;
  f.overheat_timer = p.overheat_timer;
  f.rocket_reload = p.rocket_cooldown;
  f.pod_health = p.part_health[1];
  f.jets = p.jets;
  f.fuel = p.fuel;
  f.wave_running = w.run_phase == RunPhase::Wave;
  f.contract = w.contract.has_value();
  for (const Mech& m : w.mechs) {
    if (!enemy_of(m, p)) continue;
    ++f.enemies;
    const float d = glm::length(m.pos - p.pos);
    // An enemy is near within 110 m, or within 140 m if its aim point lies at most 9 m from the
    // player. At 130 m, one aiming 5 m beside the player counts and one aiming 20 m beside does
    // not.
    if (d <= 110.0f || (d <= 140.0f && glm::length(m.aim - p.pos) <= 9.0f)) f.enemy_near = true;
  }

  // A bot charging its rockets at the player is locking on.
  f.locker = nearest(w, [](const Mech& m) { return m.alive && m.role && m.role->attack_timer > 0.0f; });
  // Without a port, seen keeps its default, which is not the same as setting it to 0.
  if (w.port) {
    f.seen = std::any_of(w.port->alerts.begin(), w.port->alerts.end(), [](const IdTimer& t) { return t.value > 0.0f; })
                 ? 1
                 : 0;
  }
  if (const std::optional<Vec3> s = roles::spotter_seeing_player(w)) f.spotter = bearing_of(p, *s);

  // Enemy shells only: the player's own start at the player.
  std::vector<comms::cues::Shell> shells;
  // The distance is over the ground, so a shell high above the player counts as close.
  for (const Lob& l : w.lobs) {
    if (l.from_player == 0) shells.push_back({l.id, math::hypot(l.pos.x - p.pos.x, l.pos.z - p.pos.z)});
  }
  f.shells = shells;
  f.artillery = nearest(w, [](const Mech& m) { return m.alive && m.kind == BotKind::Artillery; });
  f.wires = static_cast<std::uint32_t>(w.tether_wires.size());

  // Used for both the count and the nearest one, so that the two follow the same rule.
  const auto listed = [&](const Mech& m) { return alive_and_listed(w.wave_ids, m).first; };
  for (const Mech& m : w.mechs) f.listed += listed(m) ? 1 : 0;
  if (const auto n = nearest(w, listed)) f.nearest_listed = *n;
  if (w.contract) {
    const std::vector<contracts::ObjectiveMarker> markers = contracts::objective_markers(g);
    if (!markers.empty()) {
      // The front marker is the zone if the contract has one, or the living spotter that guides
      // it. The drone flag is read from the label alone, so that marker has to keep
      // lang::drone_label().
      const contracts::ObjectiveMarker& m = markers.front();
      f.objective = comms::cues::Frame::Objective{.contract = w.contract->index,
                                                  .distance = math::hypot(m.pos.x - p.pos.x, m.pos.z - p.pos.z),
                                                  .hour = clock_side(p, m.pos),
                                                  .drone = m.label == lang::drone_label()};
    }
  }
  comms::cues::frame(g.radio, g.cues, f);
}

}  // namespace kor::game
