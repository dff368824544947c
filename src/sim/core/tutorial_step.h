#pragma once
// The training run's tick stage and what the HUD asks of it: the rings to reach and
// the dummy to aim at.
#include <cstdint>
#include <optional>
#include <vector>

namespace kor {

struct World;
struct TickInput;
enum class TutorialStage : std::uint8_t;

namespace tutorial {

struct Mark {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float radius = 0.0f;
  std::uint8_t kind = 0;  // 0 ground ring, 1 air ring, 2 landing ring
  bool operator==(const Mark&) const = default;
};

// The lesson the skip card moves on to: run goes with walk and jet with jump, so a skip
// from either half of such a card passes both.
TutorialStage skip_to(TutorialStage stage);
// Tick stage while the training runs: lessons advance on what the player does.
void step(World& w, const TickInput& input);
std::vector<Mark> hud_marks(const World& w);
std::optional<std::int32_t> stage_target(const World& w);
std::optional<std::int32_t> aim_dummy(const World& w);
// Puffs dust where each living one stands, then takes the mechs out of the world.
void remove_dummies(World& w, const std::vector<std::int32_t>& ids);

}  // namespace tutorial
}  // namespace kor
