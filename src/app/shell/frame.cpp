// The frame: gates, device loss, pacing, timing, the surface and the submit.
#include <cmath>

#include "app/match/game.h"
#include "app/settings/tune.h"
#include "app/shell/app.h"
#include "app/shell/env.h"
#include "base/log.h"

namespace kor::app {
namespace {

constexpr std::string_view kTarget = "kor_app";
constexpr auto kPowerPoll = std::chrono::seconds(5);

}  // namespace

void App::frame() {
  if (is_suspended) return;
  idle = false;

  if (gpu) {
    const double age = std::chrono::duration<double>(Clock::now() - created).count();
    if (!lose_at.empty() && age >= lose_at.front()) {
      lose_at.erase(lose_at.begin());
      log::warn(kTarget, "losing the device on purpose (KOR_LOSE, ?lose)");
      gpu->loss->put_if_empty("faked: destroyed");
      gpu::api().device_destroy(gpu->gpu.device());
    }
    if (auto reason = gpu->loss->take()) {
      check_device_lost(std::move(*reason));
      return;
    }
  }

  const Clock::time_point now = Clock::now();
  if (!power_checked_at || now - *power_checked_at > kPowerPoll) {
    power_checked_at = now;
    if (window) {
      const int refresh = window->refresh_rate();
      if (refresh >= 20 && refresh <= 500) {
        pacer.display_period = 1.0 / refresh;
        pacer.display_known = true;
      }
    }
  }

  const double fps_setting = tune.fps;
  const double target =
      snap_target(fps_setting != 0 ? fps_setting : on_battery ? 30.0 : 60.0, pacer.display_rate());
  target_fps = target;
  const double period = pace_period_for(target, pacer.display_period);
  if (std::abs(period - pacer.pace_period) > 1e-6) {
    pacer.pace_period = period;
    pacer.deadline.reset();
  }
  if (gpu && !pacer.due(now)) return;

  if (!window && !headless_scale) return;
  if (!gpu) return;

  const double dt = std::max(std::chrono::duration<double>(now - last_frame).count(), 0.0);
  last_frame = now;
  idle_seconds = 0;
  frame_ms_ema = 0.95 * frame_ms_ema + 0.05 * (dt * 1000.0);
  fps = 1000.0 / std::max(frame_ms_ema, 0.01);

  if (++frame_count == 1)
    log::info(kTarget, "first frame {} ms after the start",
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - process_start()).count());

  surface_size();
  submit_frame(dt);

  // tune.ron at most once a second, however often the settings change.
  const auto since_save = Clock::now() - tune_saved_at;
  if (tune != tune_saved && since_save > std::chrono::seconds(1)) {
    tune_saved_at = Clock::now();
    (void)tune::save(tune);
    tune_saved = tune;
  }
}

void App::surface_size() {
  if (!window || !gpu->surface) return;
  auto [width, height] = window->inner_size();
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (width == gpu->config.width && height == gpu->config.height) return;
  auto configured = gpu::configure_surface(gpu->gpu, gpu->surface.get(), width, height);
  if (!configured) {
    log::warn(kTarget, "{}", configured.error().message);
    return;
  }
  gpu->config = {configured->format, configured->width, configured->height};
}

namespace {

render::Camera render_camera(const game::CameraView& v) {
  render::Camera c;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      c.view[col * 4 + row] = v.view[col][row];
      c.proj[col * 4 + row] = v.proj[col][row];
    }
  c.rot = {v.rot.x, v.rot.y, v.rot.z, v.rot.w};
  c.pos = {v.pos.x, v.pos.y, v.pos.z};
  c.focus = {v.focus.x, v.focus.y, v.focus.z};
  c.time = v.time;
  c.real_time = v.real_time;
  c.stress = v.stress;
  c.subject = {v.subject.x, v.subject.y, v.subject.z, v.cut};
  c.film = v.film;
  return c;
}

}  // namespace

void App::submit_frame(double dt) {
  gpu::Texture target;
  if (gpu->surface) {
    auto current = gpu::current_texture(gpu->surface.get());
    if (!current) {
      // An outdated surface is configured again next frame; a lost one shows as a device loss.
      gpu->config.width = 0;
      return;
    }
    target = std::move(*current);
  }
  gpu::CommandEncoder encoder = gpu->gpu.encoder("frame");
  if (game && gpu->renderer) {
    const std::uint32_t width = std::max(gpu->config.width, 1u), height = std::max(gpu->config.height, 1u);
    // No input record yet: the match runs on neutral controls.
    const game::CameraView view = game::frame(*game, dt, width, height, game::LiveControls{});
    draw_list.clear();
    game::draw_instances(*game, draw_list);
    const gpu::TextureView target_view = gpu->gpu.view(gpu->surface ? target.get() : gpu->offscreen.get());
    // The particles carried forward and the air stepped by the time since the last tick.
    World& world = game->world;
    const auto since = static_cast<float>(world.tick_accumulator);
    billow_list.clear();
    glow_list.clear();
    fx::write_instances(world.fx.billow, billow_list, since);
    fx::write_instances(world.fx.glow, glow_list, since);
    gpu->renderer->step_air(world.air, since);
    render::FrameScene scene;
    scene.instances = draw_list;
    scene.billows = billow_list;
    scene.glows = glow_list;
    scene.particle_time = since;
    gpu->renderer->render(encoder.get(), target_view.get(), width, height, render_camera(view), tune.look,
                          scene);
  }
  gpu->gpu.submit(std::move(encoder));
  if (gpu->surface) gpu::present(gpu->surface.get());
  gpu->gpu.poll();
}

}  // namespace kor::app
