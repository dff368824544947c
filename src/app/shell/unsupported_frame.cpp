// The unsupported-GPU screen's frame loop: the UI toolkit's renderer alone, into the window's
// surface or, headless, the off-screen texture; and its window events.
#include <atomic>

#include "app/capture/capture.h"
#include "app/input/keys.h"
#include "app/match/script.h"
#include "app/screens/tv.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/scale.h"
#include "app/ui/ui.h"
#include "app/shell/ui_input.h"
#include "base/log.h"

namespace kor::unsupported {
namespace {

using K = platform::WindowEventKind;
namespace abi = gpu::abi;
constexpr std::string_view kUnsupportedTarget = "kor_app::unsupported";
constexpr std::uint64_t kCaptureFrame = 20;  // the 21st frame drawn while KOR_CAPTURE is set

std::atomic<std::uint64_t> g_capture_frames{0};

// Records a pass with no draws: its Clear load operation alone fills the target. It goes in ahead
// of the UI's painting, which lands on top.
void clear_pass(abi::CommandEncoder encoder, abi::TextureView target) {
  abi::RenderPassColorAttachment color{};
  color.view = target;
  color.load_op = abi::LoadOp::Clear;
  color.store_op = abi::StoreOp::Store;
  color.clear_value = {22.0 / 255.0, 20.0 / 255.0, 15.0 / 255.0, 1.0};
  abi::RenderPassDescriptor desc{};
  desc.label = gpu::sv("unsupported");
  desc.color_attachment_count = 1;
  desc.color_attachments = &color;
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, desc);
  gpu::api().render_pass_end(pass.get());
}

}  // namespace

// Draws one frame and returns the button action the screen reports, or kNone. The target is the
// window's surface, else the off-screen texture; with neither, nothing is drawn. `window` must be
// set whenever `u.surface` is, because its size is read unchecked.
std::uint8_t run_frame(app::UnsupportedState& u, platform::Window* window, ui::Ui& ui, double dt) {
  // Keeps the surface's texture owned until the function returns; `texture` is a bare handle to
  // this or to `u.offscreen`.
  gpu::Texture acquired;
  abi::Texture texture = nullptr;
  if (u.surface) {
    const auto [w, h] = window->inner_size();
    // A 0 by 0 window counts as 1 by 1, so the width of 0 stored after a failed acquire never
    // matches and forces a new configuration. `u.config` changes only on success, so a failed
    // configuration is tried again on the next call.
    if (std::max(w, 1u) != u.config.width || std::max(h, 1u) != u.config.height) {
      auto configured = gpu::configure_surface(u.gpu, u.surface.get(), std::max(w, 1u), std::max(h, 1u));
      if (configured) u.config = {configured->format, configured->width, configured->height};
    }
    auto current = gpu::current_texture(u.surface.get());
    if (!current) {
      // Outdated or lost: configured again for the next frame.
      u.config.width = 0;
      return kNone;
    }
    acquired = std::move(*current);
    texture = acquired.get();
  } else if (u.offscreen) {
    texture = u.offscreen.get();
  } else {
    return kNone;
  }

  fonts::ensure_for_language(ui.context());
  const env::Tv& tv = env::tv();
  // A window scale of 2 with a TV zoom of 1.5 gives 3 pixels per point. The margins are divided by
  // the zoom because each point is that much larger.
  const float ppp = static_cast<float>(window ? window->scale_factor() : u.scale) * (tv.on ? tv.zoom : 1.0f);
  std::array<float, 4> margins{};
  if (tv.on) {
    margins = tv::safe_margins({0, 1, 2, 3}, {0, 0, 0, 0});
    for (float& m : margins) m /= tv.zoom;
  }
  ui::take_input(ui, ppp, u.config.width, u.config.height, dt);
  const std::uint8_t action = screen(u.screen, u.failure, ui.context(), margins, {tv.on, u.pad_in_use});
  // On a TV the mail CONTACT ME opened shows as a code, and the focused button has its ring.
  (void)tv::qr_panel(ui.context(), tv.on, u.pad_in_use);
  tv::focus_ring(ui.context(), tv.on);
  ui.end_frame();
  if (window) {
    using Icon = platform::Window::CursorIcon;
    window->set_cursor_icon(ui.context().cursor() == ui::Cursor::PointingHand ? Icon::Hand : Icon::Arrow);
  }

  const gpu::TextureView view = u.gpu.view(texture);
  gpu::CommandEncoder encoder = u.gpu.encoder("unsupported");
  clear_pass(encoder.get(), view.get());
  if (auto painted = ui.paint(u.gpu, encoder.get(), view.get(), u.config.format, u.config.width, u.config.height);
      !painted)
    log::warn(kUnsupportedTarget, "{}", painted.error().message);
  // KOR_CAPTURE keeps the 21st frame drawn with it set.
  std::optional<capture::Readback> copy;
  // The counter moves only while the variable is set, and fetch_add gives the value before adding,
  // so 20 is the 21st frame. The copy is recorded here but can be read only after the submit
  // below.
  if (env::is_set("KOR_CAPTURE") && g_capture_frames.fetch_add(1) == kCaptureFrame)
    copy = capture::copy_frame(u.gpu, encoder.get(), texture, u.config.width, u.config.height);
  u.gpu.submit(std::move(encoder));
  ++u.frames;
  if (copy) {
    const auto next = capture::write_frame(*copy, u.gpu, u.config.format);
    if (!next) capture::request_stop({1, next.error().message});
    else if (*next == capture::Next::Exit) capture::request_stop({0, {}});
  }
  if (u.surface) gpu::present(u.surface.get());
  u.gpu.poll();
  if (window) window->request_redraw();  // the screen animates; presents keep the pace
  return action;
}

// Outside touch mode clicks go through the toolkit and come back as run_frame's action on a
// redraw. In touch mode the buttons have no toolkit regions, so taps and clicks are tested here
// against the rectangles of the last drawn frame.
void on_window_event(app::UnsupportedState& u, platform::EventLoop& loop, platform::Window* window, ui::Ui* ui,
                     const platform::WindowEvent& event) {
  ScreenState& st = u.screen;
  const float s = ui::window_scale(window ? std::optional(window->scale_factor()) : std::nullopt, env::tv().on,
                                   env::tv().zoom);
  if (event.kind != K::RedrawRequested && ui) (void)ui::on_window_event(*ui, event, s);
  // While the pairing panel is up it alone takes taps and clicks, its BACK through the toolkit.
  const bool panel_up = tv::link_shown();
  std::uint8_t action = kNone;
  switch (event.kind) {
    case K::CloseRequested:
      loop.exit();
      return;
    case K::Key:
      if (event.pressed && event.key == input::key::kEscape) loop.exit();
      return;
    case K::CursorMoved:
      st.pointer = ui::Vec2{static_cast<float>(event.x) / s, static_cast<float>(event.y) / s};
      return;
    case K::CursorLeft:
      st.pointer.reset();
      return;
    case K::MouseButton:
      if (event.button != platform::MouseButton::Left || !st.touch_mode) return;
      if (event.pressed) {
        st.armed = true;
        return;
      }
      // A release counts only after a press seen in touch mode, and it disarms whether or not it
      // hit.
      if (st.armed && st.pointer && !panel_up) action = hit(st, *st.pointer);
      st.armed = false;
      break;
    case K::Touch:
      st.touch_mode = true;
      // One touch is followed at a time: if id 7 begins after id 4, lifting 4 does nothing and
      // lifting 7 acts.
      if (event.phase == 0) st.touch = event.touch_id;
      if (event.phase == 2 && st.touch == event.touch_id) {
        st.touch.reset();
        if (!panel_up) action = hit(st, {static_cast<float>(event.x) / s, static_cast<float>(event.y) / s});
      }
      if (event.phase == 3) st.touch.reset();
      break;
    case K::RedrawRequested: {
      if (!ui) return;
      const auto now = std::chrono::steady_clock::now();
      action = run_frame(u, window, *ui, std::chrono::duration<double>(now - u.last_frame).count());
      // `last_frame` takes the time from before the drawing, so the next frame's step includes
      // what this one cost.
      u.last_frame = now;
      break;
    }
    default:
      return;
  }
  // Reached only by the cases that break; a stop requested by run_frame's capture is honoured here
  // right after that frame.
  if (action == kQuit || capture::stop_requested()) loop.exit();
  if (action == kContact) open_mail(u.failure);
}

}  // namespace kor::unsupported
