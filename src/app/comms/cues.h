#pragma once
// The co-pilot's answers to single moments of a run: the event walk of the match flow hands
// each game event and each kill or destruction event here, as plain values.
#include <cstdint>

#include "app/comms/comms.h"

namespace kor::comms::cues {

// The per-run cue state the match flow keeps.
struct CueState {
  float lowest_hull = 1.0f;
  bool comeback = false;
  std::uint64_t multi_kills = 0;
  std::uint32_t chain = 0;
  double last_kill_time = 0.0;
  std::uint32_t kills_since_damage = 0;
  bool heavy_down_said = false;
};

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
