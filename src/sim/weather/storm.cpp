/*
 * Moves a storm front along a fixed axis and tells how dense or how near it is at a point. advance
 * arms the front, reports its start and the player's crossings, and ends it; the density and
 * approach queries derive everything from the stored start, offset and width, so they work for any
 * time while it is active.
 */
#include "sim/weather/storm.h"

#include <algorithm>

#include "sim/common/rng.h"

namespace kor {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

float StormFront::density_at(float x, float z, float t) const {
  if (!active()) return 0.0f;
  const float lead = lead_at(t);
  const float a = axis_position(x, z);
  // Two ramps subtracted: with the lead at 100 and a width of 200, density is 0.5 at 86, 1 at 0
  // and 0.5 again at -114.
  return clamp01((lead - a) / 28.0f) - clamp01((lead - band_width - a) / 28.0f);
}

float StormFront::approach_at(float x, float z, float t) const {
  if (!active()) return 0.0f;
  const float lead = lead_at(t);
  const float a = axis_position(x, z);
  if (lead - band_width - 28.0f > a) return 0.0f;
  return clamp01(1.0f - (a - lead) / 170.0f);
}

void StormFront::advance(RunPhase phase, std::uint32_t current_wave, float player_x, float player_z, float time,
                         float dt, float farthest, std::uint64_t seed, std::vector<WorldEvent>& events) {
  // A front still active from an earlier wave delays arming until it has ended, if the new wave is
  // still running.
  if (phase == RunPhase::Wave && current_wave >= 2 && wave != current_wave && !active()) {
    wave = current_wave;
    Pcg32 g = Pcg32::from_seed(seed + std::uint64_t{current_wave} * 7919u);
    const float delay = 3.0f + 9.0f * g.next_f32();
    start_time = time + delay;
    // When it starts moving, the edge is 170 m plus 9 m per second of delay behind the player's
    // position at arming: 197 m for a 3 s delay.
    offset = axis_position(player_x, player_z) - 170.0f - 9.0f * delay;
    band_width = 200.0f + 140.0f * g.next_f32();
    flags |= 1u;
  }
  if (!active()) return;

  const float trail = lead_at(time) - band_width;
  // The start falls in one tick's interval only, so the notice comes once.
  if (time >= start_time && start_time > time - dt) events.push_back(WorldEvent::notice(notice::kFrontMoves));
  const float d = density_at(player_x, player_z, time);
  // Entering needs more than 0.5 and leaving less than 0.25, so hovering at the edge doesn't
  // repeat the notices.
  if (d > 0.5f && player_inside == 0) {
    player_inside = 1;
    events.push_back(WorldEvent::notice(notice::kFrontEntered));
  } else if (d < 0.25f && player_inside == 1) {
    player_inside = 0;
    events.push_back(WorldEvent::notice(notice::kFrontLeft));
  }
  if (trail - 28.0f > farthest + 60.0f) {
    flags &= ~1u;
    player_inside = 0;
  }
}

float storm::front_density_on_line(const glm::vec3& a, const glm::vec3& b, const StormFront& front, float t) {
  float best = 0.0f;
  for (int k = 0; k <= 4; ++k) {
    const float s = static_cast<float>(k) * 0.25f;
    best = std::max(best, front.density_at(a.x + (b.x - a.x) * s, a.z + (b.z - a.z) * s, t));
  }
  return best;
}

}  // namespace kor
