#pragma once
// The result of a finished wave run: its letter grade, score and debrief numbers.
#include <array>
#include <cstdint>

namespace kor {

// RunPhase values of the wave machine.
enum class RunPhase : std::uint8_t { Idle = 0, Countdown = 1, Wave = 2, Won = 3, Lost = 4, Tutorial = 5 };

namespace world {

// The part of the World's run state the grade reads.
struct RunTally {
  RunPhase run_phase = RunPhase::Idle;
  std::uint32_t wave = 0;
  float run_clock = 0.0f;  // seconds
  std::uint32_t run_kills = 0;
  std::uint32_t salvo_dodges = 0;
  std::array<std::uint32_t, 6> kills_by_kind{};
  float tethered_time = 0.0f;
  std::uint32_t wires_snapped = 0;
};

struct RunResult {
  std::uint32_t grade = 'C';  // 'S', 'A', 'B' or 'C'
  std::int32_t waves = 0;
  std::int32_t kills = 0;
  std::int32_t dodges = 0;
  float hull = 0.0f;
  float time = 0.0f;
  std::uint32_t score = 0;
  std::array<std::uint32_t, 6> kills_by_kind{};
  float tethered_time = 0.0f;
  std::uint32_t wires_snapped = 0;
  std::uint8_t won = 0;
};

// hull_fraction: the player's hull over its maximum while alive, 0 when dead.
RunResult result_grade(const RunTally& run, float hull_fraction);

}  // namespace world
}  // namespace kor
