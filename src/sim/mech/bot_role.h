#pragma once
// BotRole: a bot's memory, held in Mech.role. One layout serves every kind; each
// kind's behaviour reads and writes its own fields. The player never has one.
//
// The world's names for the same record (its bot "brain"; present = Mech.role set):
//   last_seen / last_seen_time   = last_known / seen_time
//   sees_player / lost_player    = sees / hunting
//   burst_timer / pause_timer    = burst / pause
//   pause_factor                 = tempo
//   charge_left                  = attack_timer
//   hunt / mode                  = wanders / alert (0 roaming, 1 engaged, 2 held)
//   strafe_dir / strafe_timer    = roam_strafe_dir / roam_strafe_timer
//   a tether's group byte / side / spacing = group / orbit_sign / orbit_radius
#include <cstdint>
#include <optional>

#include "sim/common/transform.h"

namespace kor {

struct XzPoint {
  float x = 0.0f, z = 0.0f;
};

struct BotRole {
  std::optional<XzPoint> steer;  // tether: cached steering point
  float crouch = 0.0f;           // brawler, s
  float leap = 0.0f;             // brawler, s
  XzPoint lunge_dir;             // brawler
  float stomp_cooldown = 0.0f;   // brawler, s
  float side = 0.0f;             // brawler, artillery: +1 or -1
  float strafe_timer = 0.0f;     // brawler, s
  float reload = 0.0f;           // artillery, s
  Vec3 perch{0.0f};              // artillery firing position
  float relocate_timer = 0.0f;   // artillery, s
  float orbit_angle = 0.0f;      // spotter, rad
  float orbit_sign = 0.0f;       // spotter, tether
  float orbit_radius = 0.0f;     // spotter, tether, m
  float replan_timer = 0.0f;     // spotter, tether, s
  float last_hull = 0.0f;        // spotter; 0 = orbit not started
  float ping_timer = 0.0f;       // spotter, s
  float perch_timer = 0.0f;      // spotter, s
  float wire_cooldown = 0.0f;    // tether, s
  float windup = 0.0f;           // tether: wire wind-up left, s
  float windup_start = 0.0f;     // tether: world time the wind-up began
  float sight_timer = 0.0f;      // tether, s
  float steer_timer = 0.0f;      // tether, s
  float retreat_clock = 0.0f;    // tether, s; 0 when not retreating
  float leave_timer = 0.0f;      // tether: s since its wave released it; 0 while it fights
  bool holding = false;          // tether
  bool wired = false;            // tether
  bool clear_shot = false;       // tether
  std::uint32_t group = 0;       // tether; low byte groups tethers
  Vec3 last_known{0.0f};         // where the player was last seen
  float seen_time = 0.0f;        // world time the player was last seen
  bool sees = false;
  bool hunting = false;
  float burst = 0.0f;            // s left of the running gun burst
  float pause = 0.0f;            // s until a burst may start
  float tempo = 0.0f;            // factor on random pauses and reloads
  // The world's default behaviour of standard and heavy bots.
  Vec3 wander{0.0f};             // current roaming point
  Vec3 home{0.0f};               // roaming centre
  float rocket_cooldown = 0.0f;  // s
  float roam_strafe_dir = 0.0f;  // -1, 0 or +1
  float roam_strafe_timer = 0.0f;  // s
  float charge_total = 0.0f;     // s of the rocket charge
  float beep_timer = 0.0f;       // s
  float salvo_hold = 0.0f;       // s
  Vec3 salvo_aim{0.0f};
  std::uint8_t listed = 0;       // bit 0: member of the wave's tether group
  float attack_timer = 0.0f;     // standard, heavy: the world step's countdown
  bool wanders = false;          // brawler, artillery
  std::uint8_t alert = 0;        // 0 calm, 1 alert, 2 dormant
};

}  // namespace kor
