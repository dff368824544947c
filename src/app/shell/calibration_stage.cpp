// The graphics calibration's place in the frame: its start (KOR_CALIBRATE or the options), its
// scene of burning wrecks on the valley, its step and its end, where the measured calibration is
// kept in tune.ron.
#include <cmath>
#include <numbers>

#include "app/match/game.h"
#include "app/perf/calibrate.h"
#include "app/settings/tune.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/telemetry/report_builder.h"
#include "audio/audio.h"
#include "base/log.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

float ground(const World& w, float x, float z) { return w.terrain.height(x, z); }

// Any standing building box in the square of half-width r around (x, z).
bool building_near(const World& w, float x, float z, float r) {
  if (!w.terrain.city) return false;
  const City& c = *w.terrain.city;
  for (const std::uint16_t i : city::boxes_in_rect(c, x - r, z - r, x + r, z + r)) {
    const CityBox& b = c.boxes[i];
    if (b.building >= 0 && b.standing() && b.max.x >= x - r && b.min.x <= x + r && b.max.z >= z - r &&
        b.min.z <= z + r)
      return true;
  }
  return false;
}

// Open, dry ground with buildings and water well away, trees around at a distance, close to the
// start: the spot the camera circles.
std::array<float, 2> scene_centre(const World& w, float sx, float sz) {
  const terrain::Layer& forest = w.terrain.layer(terrain::kForest);
  std::optional<float> best;
  std::array<float, 2> at{sx, sz};
  for (int i = -10; i <= 10; ++i)
    for (int j = -10; j <= 10; ++j) {
      const float x = sx + 15.0f * static_cast<float>(i), z = sz + 15.0f * static_cast<float>(j);
      if (ground(w, x, z) < 1.0f || building_near(w, x, z, 18.0f)) continue;
      int count = 0;
      for (int k = 0; k < 32; ++k) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 32.0f;
        for (const float d : {33.0f, 43.0f}) {
          const float px = x + d * std::sin(a), pz = z + d * std::cos(a);
          count += building_near(w, px, pz, 6.0f) ? 1 : 0;
          count += ground(w, px, pz) < 0.3f ? 1 : 0;
        }
      }
      float score = -3.0f * static_cast<float>(count);
      for (int k = 0; k < 48; ++k) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 48.0f;
        for (const float d : {55.0f, 75.0f, 100.0f, 130.0f})
          score += terrain::height_at(forest, x + d * std::sin(a), z + d * std::cos(a));
      }
      score -= 0.02f * std::hypot(x - sx, z - sz);
      if (!best || score > *best) {
        best = score;
        at = {x, z};
      }
    }
  return at;
}

// A fresh valley around its most open spot: two burning wrecks, the player's mech looking on and
// the camera on its path.
calibrate::Run calibration_scene(game::Game& g, const render::Look& look, bool gpu_timed, float target, bool on_battery,
                                 quality::Order order) {
  calibrate::Run run = calibrate::make(look, gpu_timed, target, on_battery, order);
  run.saved_map = static_cast<std::uint8_t>(g.world.map());
  constexpr auto kValley = static_cast<std::uint8_t>(Map::Valley);
  if (run.saved_map != kValley)
    game::set_map(g, kValley);
  else
    game::reset_world(g, kValley, false);
  World& w = g.world;
  const Vec3 start = w.player().pos;
  const auto [cx, cz] = scene_centre(w, start.x, start.z);
  const float cy = ground(w, cx, cz);
  run.centre = {cx, cy, cz};
  const std::array<std::array<float, 2>, 3> offsets{{{7.0f, -5.0f}, {-6.0f, 6.0f}, {1.0f, 1.0f}}};
  for (std::size_t k = 0; k < 3; ++k) {
    const float x = cx + offsets[k][0], z = cz + offsets[k][1];
    run.smoke[k] = {x, ground(w, x, z), z};
  }
  for (std::size_t k = 0; k < 2; ++k) w.kill_first_bot(run.smoke[k][0], run.smoke[k][2]);
  constexpr MechColors kColors = {Rgb{0.2705f, 0.2502f, 0.1946f}, Rgb{0.5711f, 0.1329f, 0.0116f},
                                  Rgb{1.0f, 0.8796f, 0.6724f}};
  const float px = cx - 13.0f, pz = cz + 15.0f;
  w.player() = Mech::create(world::kPlayerId, 0, true, kColors, px, pz, std::atan2(cx - px, cz - pz), world::kPlayerHull,
                            world::kPlayerSpeed, world::WorldGround(w.terrain));
  g.calibration_camera = game::CalibrationCamera{{cx, cy + 12.0f, cz + 38.0f}, {cx, cy, cz}};
  return run;
}

}  // namespace

std::optional<bool> App::calibration_stage(double dt) {
  // A request from the options, or KOR_CALIBRATE once ten frames have run.
  bool wanted = std::exchange(calibration_request, false);
  if (frame_count == 10 && env::text("KOR_CALIBRATE")) wanted = true;
  if (wanted && !calibration && game && !game->run_active && gpu->renderer) {
    render::GpuProfile& prof = gpu->renderer->profile();
    const bool timed = prof.state() != render::GpuProfile::State::Off && env::text("KOR_CALIB_GPU").has_value();
    if (prof.state() != render::GpuProfile::State::Off && !timed) {
      // Frame times measure the run: the pass timer waits in a spare slot until it ends.
      parked_profile = std::make_unique<render::GpuProfile>(std::move(prof));
      prof = render::GpuProfile{};
    }
    const float target = tune.fps != 0 ? static_cast<float>(tune.fps) : on_battery ? 30.0f : 60.0f;
    calibration = std::make_unique<calibrate::Run>(
        calibration_scene(*game, tune.look, timed, target, on_battery, static_cast<quality::Order>(screen)));
    adaptive = adaptive::State{};
    autoq.state.reset();
    if (audio) audio->start();  // the scene's explosions are heard
    log::info(calibrate::kTarget, "calibration: started, {} at {:.0f} fps", timed ? "GPU timestamps" : "frame times",
              target);
  }
  if (!calibration) return std::nullopt;

  calibrate::Run& run = *calibration;
  if (std::exchange(calibration_skip, false)) {
    if (run.phase != calibrate::kDone) return false;
    run.countdown = 0.0f;
    return true;
  }
  std::optional<calibrate::GpuReading> reading;
  if (run.gpu_timed) {
    const render::GpuProfile& prof = gpu->renderer->profile();
    if (prof.reads > 0) reading = calibrate::GpuReading{prof.reads, prof.frame_total};
  }
  const calibrate::Scene scene{game->world, game->calibration_camera};
  calibrate::step(run, &scene, dt, reading, pacer.display_period, gpu->config.width, gpu->config.height,
                  gpu->adapter_name);
  tune.look = calibrate::apply_env_look(run);
  if (run.phase == calibrate::kDone && run.countdown <= 0.0f) return true;
  return std::nullopt;
}

void App::end_calibration(bool finished) {
  if (!calibration) return;
  const std::unique_ptr<calibrate::Run> run = std::move(calibration);
  if (parked_profile && gpu && gpu->renderer) gpu->renderer->profile() = std::move(*parked_profile);
  parked_profile.reset();
  tune.look = run->saved_look;
  if (game) {
    game->calibration_camera.reset();
    if (static_cast<std::uint8_t>(game->world.map()) != run->saved_map)
      game::set_map(*game, run->saved_map);
    else
      game::rebuild_current_map(*game);
  }
  if (!finished || !run->result) {
    log::info(calibrate::kTarget, "calibration: cancelled, nothing kept");
  } else {
    tune.calib = run->result;
    telemetry::calib_event(*run->result, run->target);
    tune.manual.reset();
    quality_key.reset();  // the new record applies at once
    const quality::Pick p = quality::pick_for_fps(*run->result, run->target, run->on_battery, run->order);
    log::info(calibrate::kTarget, "calibration: kept {} at {:.0f} fps",
              quality::level_label(p.level, p.factor, run->order), run->target);
  }
  // The scale and the automatic quality start over from the look restored, with no key or
  // click of the calibration left held; the settings and the position are saved.
  autoq.state.reset();
  adaptive = adaptive::State{};
  input::reset(input);
  save_state();
}

}  // namespace kor::app
