#pragma once
// The replay reel overlay's vote row, laid out left to right from the area's origin with 6
// points between items: "Thanks" and the arrow of the vote cast once voted, else an up and a
// down button that write the reel action (kind 5, argument 1 for up, 0 for down).
#include <cstdint>
#include <optional>
#include <span>

#include "app/ui/context.h"

namespace kor::hud {

struct ReelVote {
  std::optional<float> voted;           // the thanks fade 0..1 once voted
  std::span<const std::int8_t> votes;   // per shot: non-zero up, zero down
  std::size_t shot = 0;
  bool compact = false;
  float fade = 1;    // the overlay's
  float height = 0;  // the row's, which is also each button's side
};

// The arrow shown once voted: up for a shot without an entry or with a non-zero one.
inline bool vote_shows_up(std::span<const std::int8_t> votes, std::size_t shot) {
  return shot >= votes.size() || votes[shot] != 0;
}

// `action` gets (5, 1) or (5, 0) when a button is activated.
void reel_area(ui::Area& area, const ReelVote& vote, std::optional<std::pair<std::uint8_t, std::uint8_t>>& action);

}  // namespace kor::hud
