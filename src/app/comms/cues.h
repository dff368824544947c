#pragma once
// The co-pilot's answers to single moments of a run: the event walk of the match flow hands
// each game event and each kill or destruction event here, as plain values.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/comms/comms.h"

namespace kor::comms::cues {

// The per-run cue state the match flow keeps: what the frame cues remember from the last frame,
// and the kill counters of the event cues.
struct CueState {
  std::vector<std::uint32_t> near_shells;  // shells that came within 9 m and still fly
  double last_damage_time = 0.0;
  std::uint64_t listed_enemies = 0;
  float lowest_hull = 1.0f;
  std::uint32_t kills_since_damage = 0;
  float previous_hull = 0.0f;  // hull points
  float hull_at_first_near_shell = 0.0f;
  bool critical_said = false, heat_said = false, lock_seen = false, tethered_seen = false;
  bool spotted_seen = false, drone_seen = false, shell_near = false, comeback = false;
  bool streak_said = false, half_said = false, rockets_reloading = false, dry_seen = false;
  bool quiet_said = false;
  bool objective_said = false;  // stays set for the rest of the run
  std::uint64_t multi_kills = 0;
  std::uint32_t chain = 0;
  double last_kill_time = 0.0;
  bool heavy_down_said = false;
};

// A point or mech as the frame cues see it: its clock hour from the player's heading and its
// 3-D distance from the player.
struct Bearing {
  std::uint8_t hour = 12;
  float distance = 0.0f;
};
// Hours 3 to 9, the sides included.
inline bool behind(std::uint8_t hour) { return hour >= 3 && hour <= 9; }

struct Shell {
  std::uint32_t id;
  float distance;  // horizontal, from the player
};

// The frame's state of a run in progress with a living player, read from the world.
struct Frame {
  float hull = 0.0f, hull_max = 0.0f;
  double real_time = 0.0;
  float heat = 0.0f, overheat_timer = 0.0f;
  float rocket_reload = 0.0f, pod_health = 0.0f;
  bool jets = false;
  float fuel = 1.0f;
  bool wave_running = false;  // phase 2, else the countdown
  bool contract = false;
  std::uint32_t enemies = 0;  // living mechs of another side
  std::optional<Bearing> locker;     // the nearest bot locking on
  std::uint8_t seen = 2;             // 0 unseen, 1 seen, 2 no sight model
  std::optional<Bearing> spotter;    // the enemy spotter that sees the player
  std::span<const Shell> shells;     // enemy shells in flight
  std::optional<Bearing> artillery;  // the nearest artillery mech
  std::uint32_t wires = 0;           // tether wires on the player
  std::uint32_t listed = 0;          // living enemies of the wave's list
  Bearing nearest_listed;            // the nearest of them
  bool enemy_near = false;           // a living enemy within 110 m, or one within 140 m aiming within 9 m
  // The running contract's first objective marker that has a place.
  struct Objective {
    std::uint8_t contract = 0;
    float distance = 0.0f;  // horizontal, m
    std::uint8_t hour = 12;
    bool drone = false;     // the marker is the spotter drone
  };
  std::optional<Objective> objective;
};
// Once a frame, after the event walk: the lines that answer states (hull, heat, lock-on,
// wires, sight, drones, shells, reloads, fuel, the last enemy, quiet, the contract's objective),
// each on its state's edge.
void frame(Comms& comms, CueState& state, const Frame& f);

// The kick hint is due while its tally is below 2 and nothing plays or waits; the caller then
// asks whether a kick has a target and says it.
bool kick_hint_due(const Comms& comms);
void kick_hint(Comms& comms, bool pad_prompts, bool touch);

// Wave start (kind 50, subtype 3): the bot-kind warnings, else the contact call or the
// next-wave line.
struct WaveStart {
  std::uint32_t wave, last_wave;
  std::uint8_t kinds;  // bit n: BotKind n, new in this wave
  std::uint8_t side;   // the clock hour it comes from
  float hull_fraction;
  bool contract;
  bool heavy_auto;  // touch controls without touch aiming
};
void wave_start(Comms& comms, CueState& state, const WaveStart& w);

// A buried wreck first come near (kind 50, subtype 16) and a lava pass closing (28).
void buried_wreck(Comms& comms, std::uint8_t side, bool digging_contract);
void lava_pass(Comms& comms, std::uint8_t side);

// A mech destroyed (kind 51, subtype 0); only kills the player made count.
struct Kill {
  bool by_player;
  double world_time;
  std::uint8_t cause;
  std::uint8_t victim_kind;
  float distance;  // from the player to the kill, in 3-D
};
void kill(Comms& comms, CueState& state, const Kill& k);

// The other destruction events of kind 51 (building block, turbine, lightning kill, bridge).
void destruction(Comms& comms, std::uint8_t subtype, std::uint8_t a, float r);

// Wave cleared (kind 50, subtype 4).
void wave_cleared(Comms& comms, const CueState& state, std::uint32_t wave);

// The game events of kind 50 with a fixed line: overheat (7), shelled (9), knocked down (10),
// part lost (11, a the part), weather front (13), front passed (15), wreck uncovered (17) and
// the map hazards 18 to 27 and 29. Others say nothing.
void game_event(Comms& comms, std::uint8_t subtype, std::uint8_t a, bool ice_world, bool digging_contract);

// The run's end (kind 50, subtypes 5 and 6); a forced end clears the queue instead.
void run_end(Comms& comms, bool won, bool forced);

}  // namespace kor::comms::cues
