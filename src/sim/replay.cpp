#include "sim/replay.h"

#include "sim/world.h"

namespace kor::replay {

void apply_event(const TickEvent& event, World& world) {
  switch (event.kind) {
    case tick_event::kWin:
      world.run_phase = RunPhase::Won;
      world.events.push_back(WorldEvent::notice(notice::kRunWon));
      break;
    case tick_event::kLose:
      world.run_phase = RunPhase::Lost;
      world.events.push_back(WorldEvent::notice(notice::kRunLost));
      break;
    // collapse (collapse::topple_nearest with the player credited), car_boom
    // (cars::explode on the nearest car), topple and crane_drop (the port) act
    // here once the city, the cars and the port land; until then the world has
    // none of them and the events change nothing.
    default: break;
  }
}

void apply_and_step(const TickInput& input, World& world) {
  world.camera_target = input.cam_target;
  world.camera_pos = input.cam_pos;
  world.detail = input.detail;
  world.speeds = input.speeds;
  if (input.clear_heat == 1) world.player().heat = 0.0f;
  if (input.event.present()) apply_event(input.event, world);
  world.step(input, input.yaw);
}

}  // namespace kor::replay
