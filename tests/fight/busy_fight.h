#pragma once
// A busy fight on one map: the autopilot's player among six bots, one of each kind, a bot sent
// in for each that falls, and a blast by a bot every second and a half, so that wrecks, debris,
// pits and startled birds come besides the shots and salvos.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sim/combat/weapons.h"
#include "sim/control/autopilot.h"
#include "sim/core/world.h"

namespace kor::test {

inline constexpr int kBusyBots = 6;

struct BusyFight {
  World world;
  autopilot::Autopilot pilot;
  int tick = 0;
  int sent = 0;  // bots sent in, the first six included
  // What the fight came to, so that a quiet one shows.
  bool salvos = false;
  bool birds_up = false;
  std::size_t most_bodies = 0;  // loose part bodies at once
};

// Bot number n of the fight, of kind n mod 6, 30 to 42 m from the player on a bearing of its own.
inline void send_bot(BusyFight& f) {
  World& w = f.world;
  const int n = f.sent++;
  const Vec3 p = w.player().pos;
  const float a = w.player().heading + 1.0471976f * static_cast<float>(n % kBusyBots) + 0.3f * static_cast<float>(n / kBusyBots);
  const float d = 30.0f + 3.0f * static_cast<float>(n % 5);
  w.wave_ids.push_back(
      w.spawn_enemy(static_cast<BotKind>(n % kBusyBots), p.x + d * math::sin(a), p.z + d * math::cos(a)));
}

inline BusyFight busy_fight(const World& built) {
  BusyFight f{built.clone(), {}};
  World& w = f.world;
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  // The player outlasts the fight, so that it goes on to its end.
  w.player().hull = w.player().hull_max = 1.0e7f;
  for (int n = 0; n < kBusyBots; ++n) send_bot(f);
  f.pilot = autopilot::start(w);
  return f;
}

inline void busy_step(BusyFight& f) {
  World& w = f.world;
  const int t = f.tick++;
  TickInput in = autopilot::drive_player(f.pilot, w);
  in.cam_target = w.player().pos;
  in.cam_pos = w.player().pos + Vec3{-20.0f, 14.0f, 0.0f};
  w.camera_target = in.cam_target;
  w.camera_pos = in.cam_pos;
  f.salvos = f.salvos || in.salvo != 0;
  w.step(in, 0.0f);
  if (t % 90 == 45) {
    const std::size_t n = w.mechs.size();
    const Vec3 at = n > 1 ? w.mechs[1 + static_cast<std::size_t>(t / 90) % (n - 1)].pos
                          : w.player().pos + Vec3{8.0f, 0.0f, 8.0f};
    weapons::explode(w, at + Vec3{1.5f, 0.5f, -1.0f}, 2.0f, weapons::ExplosionOpts{});
  }
  f.most_bodies = std::max(f.most_bodies, w.mech_bodies.size());
  f.birds_up = f.birds_up || std::any_of(w.birds.birds.begin(), w.birds.birds.end(), [](const Bird& b) { return b.state != 0; });
  const auto alive = std::count_if(w.mechs.begin(), w.mechs.end(), [](const Mech& m) { return m.alive && !m.is_player; });
  for (auto k = alive; k < kBusyBots; ++k) send_bot(f);
}

}  // namespace kor::test
