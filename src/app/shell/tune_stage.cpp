// The settings the match reads every frame: the drone's tuning and style, the walk speeds and
// the effects detail of the look, and the developer's handling model.
#include <algorithm>

#include "app/match/game.h"
#include "app/perf/bench.h"
#include "app/settings/dev.h"
#include "app/shell/app.h"
#include "app/shell/camera_style.h"

namespace kor::app {

void App::tune_stage() {
  Drone& drone = game->drone;
  drone.tune = tune.drone;
  drone.style = bench ? bench->settings.camera : static_cast<CameraStyle>(camera::style());
  // The walk speeds as the settings give them; the drone keeps up with a faster player.
  World& world = game->world;
  world.speeds = Speeds{tune.mechs.player_kmh / 3.6f, tune.mechs.enemy_kmh / 3.6f / 3.9f};
  const float v = tune.mechs.player_kmh / 3.6f * 12.5f / 6.4f;
  if (1.3f * v > drone.tune.speed) {
    if (drone.tune.speed > 0.0f) drone.tune.accel *= 1.3f * v / drone.tune.speed;
    drone.tune.speed = 1.3f * v;
  }
  drone.tune.lag *= std::clamp(6.4f / v, 0.2f, 1.0f);
  world.detail = static_cast<std::uint8_t>(render::Look::quality(tune.look));
  // KOR_BOOM's handling model in place of the run's, 255 for none; a run played so is not
  // replayed alike.
  world.handling_override = dev::mech_model().value_or(255);
}

}  // namespace kor::app
