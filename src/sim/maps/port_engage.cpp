// The bots' questions to the dark yard: how far they engage and where they head.
#include <algorithm>

#include "sim/control/bots.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {

// Without a sighting b stays 0, giving the lowest range, 26, and rate, 0.55. A sighting at 60
// gives 51 and about 0.70; the rate peaks at 125.
Engage engage_params(const World& w, std::size_t index) {
  if (!w.port || roles::spotter_seeing_player(w)) return Engage{};
  const Port& p = *w.port;
  const auto player_id = static_cast<std::uint32_t>(w.player().id);
  float b = 0.0f;
  for (const PortSighting& s : p.sightings)
    if (s.id == player_id) {
      b = s.range;
      break;
    }
  Engage e;
  e.range = std::min(85.0f, std::max(26.0f, 0.85f * b));
  e.rate = std::min(1.0f, std::max(0.0f, (b - 28.0f) / 97.0f)) * 0.45f + 0.55f;
  e.alerted = false;
  const auto id = static_cast<std::uint32_t>(w.mechs[index].id);
  for (const IdTimer& t : p.alerts)
    if (t.id == id) {
      e.alerted = t.value > 0.0f;
      break;
    }
  return e;
}

// A track goal comes before everything else. Otherwise an alerted bot heads straight for its
// target, which is the player unless its role has another, and one that is not alerted takes a
// flanking route.
Vec3 bot_goal(const World& w, std::size_t index) {
  if (const std::optional<Vec3> track = world::track_goal(w, index)) return *track;
  const Mech& m = w.mechs[index];
  const Vec3 r = m.role && !m.role->sees ? roles::target_point(w, *m.role) : w.player().pos;
  if (engage_params(w, index).alerted) return r;
  return world::flank_goal(w, index, r, static_cast<float>(w.time));
}

}  // namespace kor::port
