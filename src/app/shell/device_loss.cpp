// A lost device is dropped at the start of the next frame and made again, at most three times a
// minute; a made device is adopted here, at start and after every loss.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/export/blur.h"
#include "app/export/export.h"
#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/process.h"
#include "app/shell/logger.h"
#include "app/ui/ui.h"
#include "app/telemetry/telemetry.h"
#include "base/log.h"
#include "gpu/error_prefix.h"

namespace kor::app {
namespace {
constexpr auto kLossWindow = std::chrono::seconds(60);
constexpr std::size_t kRecoveriesPerWindow = 3;
constexpr std::uint64_t kEarlyFrames = 600;
}  // namespace

void App::check_device_lost(std::string message) {
  log::error(kTarget, "device lost: {}", message);
  // A calibration measured the old device: it ends with nothing kept, and its parked pass timer
  // goes with that device.
  end_calibration(false);
  if (!gpu) return;
  GpuFailure failure{fmt::format("device lost: {}", message), gpu->adapter_name, true, gpu->backend};
  const std::uint32_t width = gpu->config.width, height = gpu->config.height;
  if (ui) ui->drop_renderer();
  // An export's textures and frames in flight belong to the lost device: its output goes, and
  // it starts over once a new device is adopted.
  if (video_export && video::active(video_export->phase)) {
    log::warn(kTarget, "export: the device went after {} frames; it starts again on the next one",
              video_export->frames_rendered);
    video_export->sink->cancel();
    export_again = true;
  }
  video_export.reset();
  export_end();
  if (ui && backdrop_image != 0) ui->unbind_view(backdrop_image);
  backdrop_image = 0;
  backdrop.reset();
  blur.reset();
  still = HeldPicture{};
  gpu.reset();

  const auto now = Clock::now();
  std::erase_if(loss_times, [&](Clock::time_point t) { return t <= now && now - t >= kLossWindow; });
  const bool recover = loss_times.size() < kRecoveriesPerWindow && !bringup::fake_switch();
  if (recover) {
    loss_times.push_back(now);
    lost_at = now;
  }
  // The match waits for the new device; the player resumes it from the pause panel.
  if (!env::text("KOR_CAPTURE")) set_paused(true);

  if (window) {
    if (failure.backend == kBackendD3D12 && frame_count < kEarlyFrames && !bringup::fake_switch())
      start_gpu_init(true, std::nullopt, false);
    else
      start_gpu_init(false, std::move(failure), recover);
    return;
  }
  if (!recover) exit_process(1);
  GpuRequest request;
  request.look = GivenLook{tune.look.msaa, tune.look.lite};
  request.width = width;
  request.height = height;
  auto made = bringup::init_headless(std::move(request));
  if (!made) {
    log::error(kTarget, "{}", unsupported::error_text(made.error()));
    exit_process(1);
  }
  device_recovered(std::move(*made));
}

void App::check_uncaptured() {
  const std::uint32_t seen = gpu->gpu.uncaptured_errors();
  if (seen == gpu->uncaptured_seen) return;
  gpu->uncaptured_seen = seen;
  // Errors of a device that is going are its loss's echo.
  if (gpu->gpu.lost()) {
    log::warn(kTarget, "GPU errors while the device is lost: {}", seen);
    return;
  }
  kor::panic(fmt::format("{}: uncaptured GPU error (the device's {} so far)", gpu::kErrorPrefix, seen));
}

void App::device_recovered(std::unique_ptr<GpuState> state) {
  // The match record comes first, so the first frame on the device has a world to draw.
  if (!game) restore_state();
  if (window) {
    if (state->surface) {
      const auto [width, height] = window->inner_size();
      auto configured = gpu::configure_surface(state->gpu, state->surface.get(), std::max(width, 1u),
                                               std::max(height, 1u));
      if (configured) state->config = {configured->format, configured->width, configured->height};
    }
    window->request_redraw();
  }
  // The first device of the process is the one the device record tells of.
  if (!lost_at && !device_told) {
    device_told = true;
    const std::uint32_t width = window ? window->inner_size().first : state->config.width;
    const std::uint32_t height = window ? window->inner_size().second : state->config.height;
    telemetry::set_device(telemetry::device_info(fmt::format("{} ({})", state->adapter_name, backend_name(state->backend)),
                                                 window.get(), width, height));
  }
  if (const auto since = std::exchange(lost_at, std::nullopt)) {
    const float seconds = std::max(std::chrono::duration<float>(Clock::now() - *since).count(), 0.0f);
    log::info(kTarget, "device made again in {:.1f} s", seconds);
    telemetry::error_event("device_recovered", fmt::format("{:.1f} s, {} this minute", seconds, loss_times.size()), "");
    // Everything the old device held of the worlds is uploaded again, and the UI starts over
    // with a context of its own: its textures belonged to the old device.
    if (game) game::invalidate_after_device_loss(*game);
    ui = std::make_unique<ui::Ui>();
    // The next frame sees its look as changed and restarts its frame-time windows; the new
    // device's pass timer counts from zero.
    look_flags = {UINT32_MAX, 0};
    gpu_reads_seen = 0;
  }
  tune.adopt_gpu(state->adapter_name, state->profile);
  // The held picture belonged to the old device; its pipeline is made for this one now, so the
  // first paused frame only draws. A pipeline that cannot be made is tried again by that frame.
  (void)still_renew(still, state->gpu, state->config.format);
  // An export cut short by the loss starts over.
  if (export_again) export_wanted = true;
  idle = false;
  if (ui) ui->drop_renderer();
  gpu = std::move(state);
  last_frame = Clock::now();
}

}  // namespace kor::app
