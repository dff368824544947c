// The frame: gates, device loss, pacing, timing, the surface and the submit.
#include <cmath>

#include "app/export/export.h"
#include "app/hud/hud.h"
#include "app/match/audio_feed.h"
#include "app/match/game.h"
#include "app/match/haptics.h"
#include "app/perf/bench.h"
#include "app/perf/calibrate.h"
#include "app/settings/aim.h"
#include "app/settings/switches.h"
#include "app/settings/tune.h"
#include "app/shell/app.h"
#include "app/shell/ui_input.h"
#include "app/shell/camera_style.h"
#include "app/shell/controls.h"
#include "app/screens/pass.h"
#include "app/shell/logger.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"
#include "gpu/cleared_pass.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "audio/audio.h"
#include "base/log.h"
#include "render/world_input.h"
#include "sim/combat/kick.h"

namespace kor::app {
namespace {

constexpr std::uint32_t kBackdropGroup = 5;  // the pass timer's group of passes drawn without a world
constexpr auto kPowerPoll = std::chrono::seconds(5);

// The hangar's own light over the frame's look: a high warm sun from the front left, a thin haze,
// no grass.
void hangar_light(render::Look& look) {
  look.sun_elevation_deg = 48.0f;
  look.sun_azimuth_deg = -32.0f;
  look.sun_intensity = 2.7f;
  look.sun_color = {1.0f, 0.9f, 0.78f};
  look.fog_density = 0.011f;
  look.exposure *= 1.05f;
  look.bloom = 0.16f;
  look.grass_mode = 3;
}

}  // namespace

game::LiveControls App::input_stage(double dt) {
  if (game) {
    input.kick_available = game->run_active && kick::player_target(game->world).has_value();
    if (input.layout) {
      const float s = ui_scale();
      input.layout = touch::layout(static_cast<float>(gpu->config.width) / s, static_cast<float>(gpu->config.height) / s,
                                   safe_insets());
    }
  }
  input::touch_gestures(input, static_cast<float>(dt));
  pad_unread = false;
  frame_pressed.swap(input.pressed);
  game::LiveControls controls = live_controls(input, frame_pressed);
  controls.pad_prompts = input.pad_active;
  controls.touch_forced = touch_ui;
  controls.touch_layout = controls.touch_layout || touch_ui;
  controls.tv = kor::env::tv_step() == 2;
  controls.free_aim = aim::is_free();
  controls.pad_manual = aim::pad_manual();
  frame_pressed.clear();
  input.mouse_pressed = {};
  return controls;
}

void App::frame() {
  if (is_suspended) return;
  // The pads first, so that their keys (the confirm as Enter) reach this frame's key stages as a
  // keyboard's do.
  gamepad_state();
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
    // A pipeline the renderer gave up on is made again with a new device.
    if (auto failed = gpu->renderer ? gpu->renderer->take_pipeline_error() : std::nullopt) {
      telemetry::error_event("pipeline", *failed, "");
      check_device_lost(std::move(*failed));
      return;
    }
    check_uncaptured();
  }

  const Clock::time_point now = Clock::now();
  if (!power_checked_at || now - *power_checked_at > kPowerPoll) {
    power_checked_at = now;
    power_stage(now);
  }

  const double target = frame_target(tune.fps, autoq.fps30, on_battery, pacer::display_rate(pacer));
  target_fps = target;
  // A calibration measures what the device can do, so every redraw runs a frame while it lasts.
  const double period = pace_period_for(calibration ? 0.0 : target, pacer.display_period);
  if (std::abs(period - pacer.pace_period) > 1e-6) {
    pacer.pace_period = period;
    pacer.deadline.reset();
  }
  if (gpu && !pacer::frame_due(pacer, now)) return;

  if (!window && !headless_scale) return;
  if (!gpu) return;

  const double measured = std::max(std::chrono::duration<double>(now - last_frame).count(), 0.0);
  const double dt = capture_step(measured);
  last_frame = now;
  // Time spent idle went to the heartbeat already.
  telemetry::heartbeat(std::max(dt - std::exchange(idle_seconds, 0.0), 0.0));
  if (!game || !game->paused) {
    frame_ms_ema = 0.95 * frame_ms_ema + 0.05 * (dt * 1000.0);
    fps = 1000.0 / std::max(frame_ms_ema, 0.01);
  }

  quality_stage(dt);
  const std::optional<bool> calibration_end = calibration_stage(dt);
  update::poll(!(game && game->run_active));
  bug_ask();
  // The form over a run in play pauses it, which frees the cursor for the form.
  if (bug_flow.phase == BugFlow::Phase::Open && game && game->run_active && !game->summary && !game->paused)
    set_paused(true);

  if (++frame_count == 4) telemetry::frame_probe();
  if (frame_count == 1)
    log::info(kTarget, "first frame {} ms after the start",
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - process_start()).count());
  perf_line(now);
  if (toast && (toast->seconds -= dt) <= 0.0) toast.reset();
  const bool was_running = game && game->run_active;
  developer_keys();
  auto_quality_stage(dt);
  bench_hold();
  bench_stage(dt, measured);

  surface_size();
  submit_frame(dt, now);
  cursor_stage(was_running);
  report_stage();
  session_context_stage();
  perf_stage(measured);
  if (calibration_end) end_calibration(*calibration_end);

  // tune.ron at most once a second, however often the settings change; a failed write is tried
  // again a second later. A calibration's levels are not the player's (nor is a bench's look).
  if (!calibration) saver.frame(tune, std::max(std::chrono::duration<double>(Clock::now() - created).count(), 0.0));
  idle_stage(now);
}

void App::surface_size() {
  if (!window || !gpu->surface) return;
  auto [width, height] = window->inner_size();
  // A window larger than the GPU's largest texture draws into one that fits.
  const auto fitted = bringup::fit_pixels(width, height, gpu->gpu.limits().max_texture_dimension_2d);
  if (fitted.first == gpu->config.width && fitted.second == gpu->config.height) return;
  std::tie(width, height) = bringup::target_size(gpu->gpu, width, height);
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

void App::submit_frame(double dt, Clock::time_point frame_start) {
  capture_scene();
  game::LiveControls controls = input_stage(dt);
  controls.grabbed = cursor_grabbed;
  controls.mouse = {mouse_delta[0], mouse_delta[1]};
  mouse_delta = {0, 0};
  if (input.cursor && !cursor_grabbed) controls.pointer = glm::vec2{(*input.cursor)[0], (*input.cursor)[1]};
  const std::uint32_t width = std::max(gpu->config.width, 1u), height = std::max(gpu->config.height, 1u);
  std::array<Clock::time_point, 7> at{frame_start};  // the frame's instants, for its stage times
  at[1] = Clock::now();
  // The world ticks and the sound is fed before the texture is asked for, so a slow acquire
  // never holds the match back.
  std::optional<game::CameraView> view;
  if (game && gpu->renderer) {
    tune_stage();
    view = game::frame(*game, dt, width, height, controls);
    haptics.enabled = !tune.haptics_off;
    game::haptics(haptics, game::haptics_input(*game, input.pad_active, dev_overlay));
    sound_stage(dt);
    game->frame_events.clear();
    game->blasts.clear();
  }
  export_step();
  at[2] = Clock::now();

  gpu::Texture target;
  const Clock::time_point acquire = Clock::now();
  if (gpu->surface) {
    auto current = gpu::current_texture(gpu->surface.get());
    if (!current) {
      // An outdated surface is configured again next frame; a lost one shows as a device loss.
      gpu->config.width = 0;
      return;
    }
    target = std::move(*current);
  }
  const double wait_ms = std::chrono::duration<double, std::milli>(Clock::now() - acquire).count();
  // A performance run that records frames times the frame's stages and the renderer's.
  render_stages.reset();
  if (bench && bench->perf && bench->perf->started)
    frame_stages.emplace();
  else
    frame_stages.reset();
  gpu::CommandEncoder encoder = gpu->gpu.encoder("frame");
  const gpu::TextureView target_view = gpu->gpu.view(gpu->surface ? target.get() : gpu->offscreen.get());
  held_picture = false;
  // While an export runs its card covers the screen, and the renderer keeps the export's world.
  if (view && !video_export) {
    // A world installed this frame brings its ground ready-made.
    if (auto ground = std::exchange(game->ground_snapshot, std::nullopt))
      gpu->renderer->keep_ground(std::move(*ground));
    // A paused game draws its scene once and then copies that picture.
    const bool hold =
        game->paused && still_prepare(still, gpu->gpu, width, height, gpu->config.format);
    if (!game->paused) still_drop(still);
    if (hold && video::still_params(*still.still, width, height, gpu->config.format, tune.look)) {
      ++still.counts[1];
      // The held picture's pass is timed as the backdrop group, then the timer closes the frame.
      render::GpuProfile& profile = gpu->renderer->profile();
      profile.poll();
      const std::optional<gpu::abi::PassTimestampWrites> stamps = profile.pass_writes(kBackdropGroup);
      video::still_pass(*still.still, *still.pipeline, encoder.get(), target_view.get(), stamps ? &*stamps : nullptr);
      profile.resolve(encoder.get());
    } else {
      render_scene(encoder.get(), hold ? still.still->view.get() : target_view.get(), width, height, *view);
      if (hold) {
        ++still.counts[0];
        still.still->look = tune.look;
        video::still_pass(*still.still, *still.pipeline, encoder.get(), target_view.get());
      }
    }
    held_picture = hold;
  } else if (gpu->renderer) {
    // No world drawn: a running export's card goes over black, and the pass timer still reads
    // its finished slots and closes the frame.
    if (video_export) {
      const gpu::RenderPass backdrop = gpu::begin_cleared_pass(encoder.get(), target_view.get(), "export backdrop");
      gpu::api().render_pass_end(backdrop.get());
    }
    gpu->renderer->profile().poll();
    gpu->renderer->profile().resolve(encoder.get());
  }
  const bool exporting = video_export != nullptr;
  at[3] = at[4] = Clock::now();
  ui_pass(encoder.get(), target_view.get(), width, height, dt);
  if (gpu->renderer) gpu->renderer->film = !env::clean();  // KOR_CLEAN: the reel's bars left out
  export_backdrop(encoder.get(), gpu->surface ? target.get() : gpu->offscreen.get(), width, height,
                  !exporting && video_export);
  capture_frame(encoder.get(), gpu->surface ? target.get() : gpu->offscreen.get(), width, height);
  bug_copy(encoder.get(), gpu->surface ? target.get() : gpu->offscreen.get(), width, height);
  at[5] = Clock::now();
  if (!gpu->surface) mark_frame(encoder.get());
  gpu->gpu.submit(std::move(encoder));
  at[6] = Clock::now();
  if (!gpu->surface) await_frame_before();
  if (gpu->renderer) {
    gpu->renderer->profile().read_back();
    gpu->renderer->after_submit();
  }
  capture_write();
  bug_after_submit();
  if (gpu->surface) gpu::present(gpu->surface.get());
  ++presented;
  gpu->gpu.poll();
  const Clock::time_point presented_at = Clock::now();
  for (std::size_t k = 0; k < at.size(); ++k)
    frame_stage_ms[k] = std::chrono::duration<float, std::milli>((k + 1 < at.size() ? at[k + 1] : presented_at) - at[k]).count();
  frame_stage_ms[7] = std::chrono::duration<float, std::milli>(presented_at - frame_start).count();
  frame_wait_ms = static_cast<float>(wait_ms);
  drawable_wait_ms = 0.9 * drawable_wait_ms + 0.1 * wait_ms;
  const double busy_ms = std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count() - wait_ms;
  cpu_ms = 0.9 * cpu_ms + 0.1 * busy_ms;
}

void App::mark_frame(gpu::abi::CommandEncoder encoder) {
  FrameMarks& f = gpu->frame_marks;
  if (!f.source) {
    namespace usage = gpu::abi::buffer_usage;
    f.source = gpu->gpu.buffer("frame mark", usage::kCopySrc, 4);
    for (gpu::Buffer& b : f.marks) b = gpu->gpu.buffer("frame mark", usage::kMapRead | usage::kCopyDst, 4);
  }
  // A mark whose map never answered is not written again.
  f.copied = f.slots[f.next] == gpu::MapState::Idle;
  if (f.copied) gpu::api().command_encoder_copy_buffer_to_buffer(encoder, f.source.get(), 0, f.marks[f.next].get(), 0, 4);
}

void App::await_frame_before() {
  FrameMarks& f = gpu->frame_marks;
  const std::size_t now = f.next, before = 1 - now;
  if (f.copied) gpu->gpu.map_read_async(f.marks[now].get(), 0, 4, f.slots[now]);
  if (f.slots[before] == gpu::MapState::Pending)
    if (auto waited = gpu->gpu.wait([&] { return f.slots[before] != gpu::MapState::Pending; }, "the frame before");
        !waited)
      log::warn(kTarget, "{}", waited.error().message);
  if (f.slots[before] == gpu::MapState::Ready) gpu::api().buffer_unmap(f.marks[before].get());
  if (f.slots[before] != gpu::MapState::Pending) f.slots[before] = gpu::MapState::Idle;
  f.next = before;
}

void App::sound_stage(double dt) {
  // An export mixes its own sound: the live sound stands still until it ends, and the game's
  // sounds of those frames are counted, not played.
  const bool exporting = video_export != nullptr;
  if (audio && exporting != sound_held) {
    audio->set_paused(exporting || game->paused);
    sound_held = exporting;
  }
  if (exporting) {
    ++export_sound.frames;
    export_sound.sounds += game->frame_events.size();
  } else if (audio) {
    game::audio_frame(*audio, *game);
    capture_sound(dt);
  }
}

void App::render_scene(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
                       std::uint32_t height, const game::CameraView& view) {
  const auto stage = [this](const char* label) {
    if (frame_stages) frame_stages->mark(label);
  };
  // Drawn at the look's scale, the display's density and the adaptive scale.
  render::Look look = tune.look;
  if (game->reel) game->reel->apply_grade(look);
  look.render_scale *= static_cast<float>(std::min(1.5 / scale_factor(), 1.0)) * adaptive.scale;
  stage("look");
  draw_list.clear();
  game::draw_instances(*game, draw_list);
  stage("instances");
  // The particles carried forward and the air stepped by the time since the last tick.
  World& world = game::shown_world(*game);
  const auto since = static_cast<float>(world.tick_accumulator);
  // The garage's hangar is drawn in place of the map, in its own light, with its own particles
  // and lamps.
  const hangar::Hangar* hangar = game->garage_open && game->hangar ? &*game->hangar : nullptr;
  if (hangar) hangar_light(look);
  stage("stage");
  gpu->renderer->set_bloom_levels(static_cast<std::uint32_t>(adaptive::bloom_levels(adaptive.at_floor())));
  // A calibration measuring by frame times draws a light level several times a frame.
  const std::uint32_t draws = calibrate::draws_of(calibration.get());
  render_world(encoder, target, width, height, world, view, look, since, game->tick_alpha, hangar, draws);
}

void App::render_world(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
                       std::uint32_t height, World& world, const game::CameraView& view, const render::Look& look,
                       float since, float alpha, const hangar::Hangar* hangar, std::uint32_t draws) {
  render::Renderer& renderer = *gpu->renderer;
  // The garage's hangar is drawn with its own particles and lamps; its air field stands still.
  renderer.hangar = hangar != nullptr;
  if (frame_stages) renderer.stage_times.emplace();
  std::array<render::FrameLight, 6> lights =
      render::hand_world(renderer, world, {{view.pos.x, view.pos.y, view.pos.z}, view.time, since, alpha}, billow_list,
                         glow_list);
  if (hangar) {
    billow_list = hangar->billow_particles;
    glow_list = hangar->glow_particles;
    lights = hangar->lights;
  }
  render::FrameScene scene;
  scene.instances = draw_list;
  scene.billows = billow_list;
  scene.glows = glow_list;
  scene.particle_time = since;
  scene.lights = lights;
  for (std::uint32_t n = draws; n > 0; --n)
    renderer.render(encoder, target, width, height, render_camera(view), look, scene);
  if (renderer.stage_times) render_stages = std::exchange(renderer.stage_times, std::nullopt);
}

void App::cursor_stage(bool was_running) {
  // The cursor is free outside play and whenever touch, a pause or the developer overlay rules
  // aiming out; a run that starts takes it for aiming.
  if (!game || !game->run_active || game->summary.has_value() || touch_ui || input.touch_used || game->paused ||
      dev_overlay)
    update_window(false);
  else if (!was_running)
    update_window(true);
}

void App::ui_pass(gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, std::uint32_t width,
                  std::uint32_t height, double dt) {
  if (!ui) return;
  const float ppp = static_cast<float>(scale_factor()) * (env::tv().on ? env::tv().zoom : 1.0f);
  // Touch controls: shown in a run played by touch while no pad is in use.
  if (touch_ui && (env::touch_aim() || env::touch_tutorial())) input.touch_used = true;
  overlay.touch_controls = game && game->run_active && input.touch_used && !input.pad_active;
  // A language picked last frame brings its fonts before any of its texts show.
  fonts::ensure_for_language(ui->context());
  ui->set_modal_window(bug_flow.form_up());
  ui::take_input(*ui, ppp, width, height, dt);
  screens::UiActions actions = run_ui_pass();
  ui->end_frame();
  const bool end_screen = game && game->run_active && game->summary && game->end_delay <= 0.0f && !game->reel;
  end_screen_new = end_screen && !end_screen_since;
  if (!end_screen) end_screen_since.reset();
  else if (!end_screen_since) end_screen_since = Clock::now();
  note_screen();
  if (window && !cursor_grabbed) {
    using Icon = platform::Window::CursorIcon;
    const ui::Cursor c = ui->context().cursor();
    window->set_cursor_icon(c == ui::Cursor::PointingHand ? Icon::Hand
                            : c == ui::Cursor::Grab       ? Icon::Grab
                            : c == ui::Cursor::Grabbing   ? Icon::Grabbing
                                                          : Icon::Arrow);
  }
  // A screen that animates asks for the next frame; the pacer still decides when it runs.
  if (const auto after = ui->context().repaint_after(); after && window && *after <= pacer.pace_period)
    window->request_redraw();

  hud::tap_targets(*this, width, height, ppp);

  if (auto painted = ui->paint(gpu->gpu, encoder, target, gpu->config.format, width, height); !painted)
    log::warn(kTarget, "{}", painted.error().message);
  apply_ui_actions(std::move(actions));
  // KOR_EXPORT: once a replay has played a second, or once a finished run's end delay is over.
  if (game && !export_auto_started && env::is_set("KOR_EXPORT") &&
      ((game->reel && game->reel->play_time > 1.0f) ||
       (game->summary && game->end_delay <= 0.0f && game->finished_log))) {
    export_auto_started = true;
    export_wanted = true;
  }
  export_start();
  export_end();
}

}  // namespace kor::app
