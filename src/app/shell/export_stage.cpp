// The video export inside the app frame: asked for by the reel's share or, with KOR_EXPORT, once
// a run is over; advanced a slice a frame before the frame's target; its card drawn in the UI
// pass over the backdrop blurred on its first frame; and its end, which with KOR_EXPORT ends the
// process.
#include <chrono>

#include "app/export/blur.h"
#include "app/export/export.h"
#include "app/export/overlay.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/logger.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/ui.h"
#include "base/log.h"
#include "render/world_input.h"

namespace kor::app {
namespace {

constexpr double kToastSeconds = 5.0;

std::string_view start_why(std::string_view message) {
  if (message == "no highlights") return "no_highlights";
  if (message == "no video encoder on this platform") return "no_encoder";
  return "start";
}

bool automated() { return env::is_set("KOR_EXPORT"); }

}  // namespace

void App::share_video(const std::filesystem::path& video, platform::Window* /*window*/, std::optional<Toast>& shown) {
  // The platform's share step: here the file itself is handed over, its place the message.
  const Result<std::string> said = video::hand_over_file(video);
  if (!said) {
    log::error(kTarget, "export: share: {}", said.error().message);
    shown = Toast{std::string(lang::t("The video could not be shared")), kToastSeconds};
  } else if (!said->empty()) {
    shown = Toast{*said, kToastSeconds};
  }
}

void App::export_start() {
  if (!std::exchange(export_wanted, false) || video_export || !game || !gpu) return;
  // The player asked once; a start over after a device loss is no new request.
  if (!std::exchange(export_again, false)) {
    telemetry::ShareStep tap;
    tap.kind = telemetry::ShareStep::Kind::Tap;
    tap.text = game->reel ? "reel" : "debrief";
    if (game->summary) tap.grade = static_cast<char>(game->summary->result.grade);
    telemetry::share_event(tap);
  }
  game::stop_replay(*game);
  auto started = video::start(gpu->gpu, gpu->config.format, *game, video::target_from_env());
  if (!started) {
    const std::string& message = started.error().message;
    log::error(kTarget, "export: {}", message);
    telemetry::ShareStep failed;
    failed.kind = telemetry::ShareStep::Kind::Failed;
    failed.text = std::string(start_why(message));
    telemetry::share_event(failed);
    if (automated()) capture::request_stop({1, "export: " + message});
    else toast = Toast{std::string(lang::t("The video could not be made")), kToastSeconds};
    return;
  }
  video_export = std::move(*started);
  pending_video.reset();
}

void App::export_step() {
  if (!video_export || !gpu || !gpu->renderer) return;
  video::Frame frame{gpu->gpu, &*gpu->renderer,
                     [this](gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target, const video::WorldDraw& d) {
                       draw_list.assign(d.instances.begin(), d.instances.end());
                       render_world(encoder, target, video::kWidth, video::kHeight, *d.world, d.view, d.look, d.since,
                                    d.alpha, nullptr, 1);
                     },
                     [this](const video::WorldDraw& d) {
                       (void)render::hand_world(*gpu->renderer, *d.world,
                                                {{d.view.pos.x, d.view.pos.y, d.view.pos.z}, d.view.time, d.since, d.alpha},
                                                billow_list, glow_list);
                     }};
  const auto budget = headless_scale ? std::chrono::milliseconds(400) : std::chrono::milliseconds(45);
  video::update(*video_export, frame, tune.look, budget);
}

void App::export_card() {
  card_action = video::kNoAction;
  if (!ui || (!video_export && !pending_video)) return;
  const std::uint8_t a = video_export ? export_ui::card_closure(ui->context(), backdrop_image, *video_export)
                                      : export_ui::ready_card_closure(ui->context(), backdrop_image);
  // A making card answers only Cancel; a ready one its three buttons.
  const bool taken = video_export ? a == video::kCancelExport : a <= video::kCloseCard;
  card_action = taken ? a : static_cast<std::uint8_t>(video::kNoAction);
}

void App::export_backdrop(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width,
                          std::uint32_t height, bool started) {
  namespace abi = gpu::abi;
  if (!started || backdrop || !video_export || !ui) return;
  // A window's surface must allow copies out of it; the off-screen target always does.
  // The surface format's sRGB form, or the format itself where that form cannot be drawn into.
  for (const abi::TextureFormat format : {video::blur_format(gpu->config.format), gpu->config.format}) {
    if (blur && (blur->format == format || blur->format == gpu->config.format)) break;
    auto made = video::blur_pipeline(gpu->gpu, format);
    if (made) {
      blur = std::make_unique<video::BlurPipelines>(std::move(*made));
      break;
    }
    log::info(kTarget, "export: the backdrop's blur in {}: {}", static_cast<int>(format), made.error().message);
  }
  if (!blur) return;
  const abi::TextureFormat format = blur->format;
  gpu::TextureDesc td;
  td.label = "frozen screen";
  td.size = {width, height, 1};
  td.format = format;
  td.usage = abi::texture_usage::kCopyDst | abi::texture_usage::kTextureBinding;
  auto frozen = gpu->gpu.checked([&] { return gpu->gpu.texture(td); });
  if (!frozen) {
    log::warn(kTarget, "export: no backdrop: {}", frozen.error().message);
    return;
  }
  const gpu::TextureView frozen_view = gpu->gpu.view(frozen->get());
  const auto copy = [&](abi::CommandEncoder e) {
    abi::TexelCopyTextureInfo src{};
    src.texture = frame;
    abi::TexelCopyTextureInfo dst{};
    dst.texture = frozen->get();
    const abi::Extent3D extent{width, height, 1};
    gpu::api().command_encoder_copy_texture_to_texture(e, &src, &dst, &extent);
  };
  copy(encoder);
  backdrop = std::make_unique<video::BlurTargets>(
      video::blur_passes(*blur, encoder, gpu->gpu, frozen_view.get(), width, height));
  backdrop_image = ui->bind_view(backdrop->eighth_a.view.get());
  if (!automated()) return;
  // Measured on encoders of their own, each waited for.
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    gpu::CommandEncoder own = gpu->gpu.encoder("blur");
    const video::BlurTargets timed = video::blur_passes(*blur, own.get(), gpu->gpu, frozen_view.get(), width, height);
    // One texel of the result read back: the map waits until the passes are done.
    const gpu::Buffer probe = gpu->gpu.buffer("blur probe", abi::buffer_usage::kCopyDst | abi::buffer_usage::kMapRead, 256);
    abi::TexelCopyTextureInfo src{};
    src.texture = timed.eighth_a.texture.get();
    abi::TexelCopyBufferInfo dst{};
    dst.buffer = probe.get();
    dst.layout.bytes_per_row = 256;
    dst.layout.rows_per_image = 1;
    const abi::Extent3D one{1, 1, 1};
    gpu::api().command_encoder_copy_texture_to_buffer(own.get(), &src, &dst, &one);
    gpu->gpu.submit(std::move(own));
    if (auto waited = gpu->gpu.read_buffer(probe.get(), 0, 256); !waited) {
      log::warn(kTarget, "export: the backdrop's blur: {}", waited.error().message);
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    log::info(kTarget, "export: the backdrop's blur, {}x{}, run {}: {:.2f} ms", width, height, run, ms);
  }
}

void App::export_end() {
  if (video_export && card_action == video::kCancelExport) video::cancel(*video_export);
  if (!video_export && pending_video) {
    switch (card_action) {
      case video::kShareVideo: share_video(*pending_video, window.get(), toast); break;
      case video::kCloseCard: pending_video.reset(); break;
      default: break;  // saving has no place of its own on this platform
    }
  }
  card_action = video::kNoAction;
  if (video_export && !video::active(video_export->phase)) {
    std::unique_ptr<video::Export> done = std::move(video_export);
    if (game) game::bump_world_revision(*game, done->revision);
    log::info(kTarget, "export: the live sound held {} frames, none of the game's {} sounds played meanwhile",
              export_sound.frames, export_sound.sounds);
    export_sound = {};
    if (const auto* failed = std::get_if<video::Failed>(&done->phase)) {
      if (automated()) capture::request_stop({1, "export: " + failed->message});
      else {
        log::warn(kTarget, "export: no video: {}", failed->message);
        toast = Toast{std::string(lang::t("The video could not be made")), kToastSeconds};
      }
    } else if (const auto* made = std::get_if<video::Done>(&done->phase)) {
      if (automated()) {
        log::info(kTarget, "export: done, {}", made->path.string());
        log::flush();
        capture::request_stop({0, {}});
      } else {
        pending_video = made->path.string();
      }
    }
  }
  if (!video_export && !pending_video && backdrop) {
    if (ui) ui->unbind_view(backdrop_image);
    backdrop_image = 0;
    backdrop.reset();
  }
}

}  // namespace kor::app
