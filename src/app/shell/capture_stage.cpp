// The scripted run's steps inside the app frame.
#include "app/capture/capture.h"
#include "app/input/touch_layout.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/shell/app.h"
#include "audio/audio.h"

namespace kor::app {

double App::capture_step(double measured) const {
  if (!game) return measured;
  return capture::fixed_step(*game).value_or(measured);
}

void App::capture_scene() {
  if (!game) return;
  if (capture::pause(*game)) {
    set_paused(true);
    if (const auto page = capture::pause_options_page()) {
      options_open = true;
      options_page = *page;
    }
  }
  if (capture::menu(*game)) continue_request = true;
  const float s = ui_scale();
  // value_or evaluates its argument even when the record has a layout, so gpu must exist here
  // whenever a match does. The fallback turns pixels into points: 1280 pixels at scale 2 make a
  // layout 640 wide.
  const touch::TouchLayout layout = input.layout.value_or(
      touch::layout(static_cast<float>(gpu->config.width) / s, static_cast<float>(gpu->config.height) / s, safe_insets()));
  capture::touch(*game, input, layout);
  capture::stage(*game);
  capture::bot(*game);
  capture::fire_place(*game);
  capture::replay(*game, input);
}

void App::capture_sound(double dt) {
  if (!audio || audio->mode() != audio::Audio::Mode::Offline) return;
  if (auto written = capture::write_audio(*audio, dt); !written) capture::request_stop({1, written.error().message});
}

void App::capture_frame(gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame, std::uint32_t width,
                        std::uint32_t height) {
  // The copy goes through the frame's own encoder and its handle waits in capture_copy, so
  // capture_write has to run after that encoder is submitted.
  if (game && capture::drive(*game)) capture_copy = capture::copy_frame(gpu->gpu, encoder, frame, width, height);
}

void App::capture_write() {
  if (!capture_copy) return;
  const auto next = capture::write_frame(*capture_copy, gpu->gpu, gpu->config.format);
  // Dropped whether or not the write succeeded, so that a later call cannot write the same frame
  // again. A failed write stops the run with code 1, Exit stops it with 0, and other answers let
  // it go on.
  capture_copy.reset();
  if (!next) capture::request_stop({1, next.error().message});
  else if (*next == capture::Next::Exit) capture::request_stop({0, {}});
}

}  // namespace kor::app
