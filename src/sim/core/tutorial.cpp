/*
 * Resets the world for the training run with a fresh player and a fresh progress record, and reads
 * the firing lesson's target back from that record.
 */
#include "sim/core/tutorial.h"

#include <algorithm>

#include "sim/core/world.h"

namespace kor::tutorial {

std::optional<std::int32_t> target(const World& w) {
  if (!w.tutorial || w.tutorial->stage != TutorialStage::Fire || w.tutorial->dummies.empty()) return std::nullopt;
  return w.tutorial->dummies.front();
}

void begin(World& w) {
  w.clear_enemies();
  w.run_phase = RunPhase::Tutorial;
  w.wave_countdown = 0.0f;
  w.mechs.front() = Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, world::kPlayerX,
                                 world::kPlayerZ, kPi * 0.5f, world::kPlayerHull, world::kPlayerSpeed,
                                 world::WorldGround(w.terrain));
  constexpr float kRingX = 49.0f, kRingZ = 58.0f;
  w.aim_point = Vec3{59.0f, std::max(w.terrain.height(kRingX, kRingZ), 0.0f) + 3.0f, 58.0f};
  w.tutorial = TutorialProgress{};
  // Bytes 5 and 6 hold sub-step and stage, both 0 like the fresh record, in the layout push_step
  // uses later.
  w.events.push_back(WorldEvent::notice(notice::kTutorialStep).put_u8(5, 0).put_u8(6, 0));
}

}  // namespace kor::tutorial
