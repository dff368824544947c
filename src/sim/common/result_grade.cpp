/*
 * Copies the tally's counters, then splits on the phase: a won run adds bonuses to its kill and
 * dodge points, while any other phase keeps those points alone and leaves hull and won at 0.
 */
#include "sim/common/result_grade.h"

#include <algorithm>

#include "sim/common/num.h"

namespace kor::world {

RunResult result_grade(const RunTally& run, float hull_fraction) {
  RunResult r;
  r.kills = static_cast<std::int32_t>(run.run_kills);
  r.dodges = static_cast<std::int32_t>(run.salvo_dodges);
  r.time = run.run_clock;
  r.kills_by_kind = run.kills_by_kind;
  r.tethered_time = run.tethered_time;
  r.wires_snapped = run.wires_snapped;
  const std::uint32_t base = 100u * run.run_kills + 50u * run.salvo_dodges;
  if (run.run_phase == RunPhase::Won) {
    // NaN counts as no hull left.
    const float h = hull_fraction > 0.0f ? std::min(hull_fraction, 1.0f) : 0.0f;
    // Three points for each second under 480: a clock of 300 gives 540, one past 480 gives 0.
    const auto time_bonus = std::max(sat_cast<std::int32_t>((480.0f - run.run_clock) * 3.0f), 0);
    r.score = static_cast<std::uint32_t>(time_bonus) + base +
              static_cast<std::uint32_t>(sat_cast<std::int32_t>(600.0f * h)) + 1000u;
    r.grade = (h > 0.5f && run.run_clock < 300.0f) ? 'S' : 'A';
    r.waves = 5;
    r.hull = h;
    r.won = 1;
  } else {
    r.score = base;
    r.waves = static_cast<std::int32_t>(run.wave - 1u);
    // Losing in wave 4 means 3 waves and a B, in wave 3 a C.
    r.grade = static_cast<std::uint32_t>(r.waves) < 3u ? 'C' : 'B';
  }
  return r;
}

}  // namespace kor::world
