/*
 * Turns SDL events into the handler's own events and runs the loop that delivers them. Each round
 * drains the queue, delivers a pending redraw, announces that it is about to wait, and then sleeps
 * until an event, a wake-up or the set instant. The handler runs on the loop's thread and steers
 * it through the loop it is given, by asking for an exit or a wake time. Other threads only push
 * an event of a registered type, which comes out as Woken.
 */
#include "platform/event_loop.h"

#include "platform/audio_output.h"

#include <SDL.h>

#include "platform/keys.h"

#include <algorithm>
#include <cmath>

namespace kor::platform {
namespace {

// An event's stamp (milliseconds since SDL started) on the steady clock.
std::chrono::steady_clock::time_point taken_at(Uint32 stamp) {
  // A stamp of 0xFFFFFFF0 read at tick 0x10 gives an age of 32 ms, since unsigned subtraction
  // wraps.
  const Uint32 age = SDL_GetTicks() - stamp;  // wraps as the stamps do
  return std::chrono::steady_clock::now() - std::chrono::milliseconds(age);
}

}  // namespace

void Waker::wake() const {
  // A default-made Waker has type 0 and does nothing.
  if (type_ == 0) return;
  SDL_Event event{};
  event.type = type_;
  // A full queue drops the wake-up, never a payload: those wait in the poster's own channel, and
  // the loop drains it on the next event it does get.
  SDL_PushEvent(&event);
}

Result<EventLoop> EventLoop::create() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail("event loop: {}", SDL_GetError());
  EventLoop loop;
  // Set before the next step can fail, so the destructor gives SDL back on that path too.
  loop.owns_sdl_ = true;
  loop.wake_type_ = SDL_RegisterEvents(1);
  // SDL answers with all bits set when no event types are left.
  if (loop.wake_type_ == static_cast<std::uint32_t>(-1)) return fail("event loop: no user event");
  return loop;
}

EventLoop::EventLoop(EventLoop&& other) noexcept
    : wake_type_(other.wake_type_),
      owns_sdl_(std::exchange(other.owns_sdl_, false)),
      exit_(other.exit_),
      wake_at_(other.wake_at_),
      window_(std::move(other.window_)) {}

EventLoop::~EventLoop() {
  // The loop's share of the window goes before the video subsystem it was made with.
  window_.reset();
  if (owns_sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Result<std::shared_ptr<Window>> EventLoop::create_window(const WindowAttributes& attributes) {
  auto window = Window::open(attributes);
  if (!window) return std::unexpected(window.error());
  // A second window replaces the first here, and from then on only the new one's window events are
  // delivered.
  window_ = std::make_shared<Window>(std::move(*window));
  return window_;
}

void EventLoop::dispatch(EventHandler& handler, const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  // The type is known only at run time, so it cannot be a case label below.
  if (event.type == wake_type_) {
    deliver(handler, LoopEventKind::Woken);
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      // By default SDL also sends a quit when the last window closes, so the handler can get
      // CloseRequested twice and must cope with that.
      deliver(handler, {WindowEventKind::CloseRequested});
      return;
    case SDL_APP_DIDENTERBACKGROUND:
      deliver(handler, LoopEventKind::Suspended);
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      deliver(handler, LoopEventKind::Resumed);
      return;
    case SDL_MOUSEMOTION:
      if (SDL_GetRelativeMouseMode())
        handler.dispatch_event(*this, LoopEvent{LoopEventKind::RawMotion, {}, static_cast<double>(event.motion.xrel),
                                                static_cast<double>(event.motion.yrel)});
      // SDL also makes mouse events out of touches; those are skipped because the finger events
      // already report them. With the cursor held, its position means nothing, so no CursorMoved
      // is sent.
      if (window_ != nullptr && event.motion.which != SDL_TOUCH_MOUSEID && !SDL_GetRelativeMouseMode()) {
        WindowEvent e{WindowEventKind::CursorMoved};
        // SDL gives window coordinates: at a scale of 1.5, x = 200 becomes 300 physical pixels.
        const double s = window_->scale_factor();
        e.x = event.motion.x * s;
        e.y = event.motion.y * s;
        deliver(handler, e);
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (window_ == nullptr) return;
      WindowEvent e{WindowEventKind::Key};
      // The scancode is the key's position, so the keyboard layout does not change it.
      e.key = key_code(event.key.keysym.scancode);
      e.pressed = event.type == SDL_KEYDOWN;
      e.repeat = event.key.repeat != 0;
      e.at = taken_at(event.key.timestamp);
      const Uint16 mod = event.key.keysym.mod;
      // Left and right keys count alike; shift with control gives 1 | 2 = 3.
      e.modifiers = static_cast<std::uint16_t>(((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) |
                                               ((mod & KMOD_ALT) ? 4 : 0) | ((mod & KMOD_GUI) ? 8 : 0));
      deliver(handler, e);
      return;
    }
    case SDL_TEXTINPUT: {
      WindowEvent e{WindowEventKind::Text};
      e.text = event.text.text;
      deliver(handler, e);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (window_ == nullptr || event.button.which == SDL_TOUCH_MOUSEID) return;
      WindowEvent e{WindowEventKind::MouseButton};
      e.pressed = event.type == SDL_MOUSEBUTTONDOWN;
      e.at = taken_at(event.button.timestamp);
      e.button = event.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                 : event.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                 : event.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                            : MouseButton::Other;
      const double s = window_->scale_factor();
      e.x = event.button.x * s;
      e.y = event.button.y * s;
      deliver(handler, e);
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (window_ == nullptr || event.wheel.which == SDL_TOUCH_MOUSEID) return;
      WindowEvent e{WindowEventKind::Wheel};
      // A flipped ("natural") wheel reports the opposite sign; multiplying by -1 brings both kinds
      // to one direction.
      const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      e.x = event.wheel.x * flip;
      e.y = event.wheel.y * flip;
      deliver(handler, e);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (window_ == nullptr) return;
      WindowEvent e{WindowEventKind::Touch};
      const auto [w, h] = window_->inner_size();
      // Finger positions are fractions of the window: 0.25 across a width of 1920 is 480.
      e.x = event.tfinger.x * w;
      e.y = event.tfinger.y * h;
      e.touch_id = static_cast<std::uint64_t>(event.tfinger.fingerId);
      e.phase = event.type == SDL_FINGERDOWN ? 0 : event.type == SDL_FINGERMOTION ? 1 : 2;
      e.at = taken_at(event.tfinger.timestamp);
      deliver(handler, e);
      return;
    }
    case SDL_AUDIODEVICEREMOVED:
      if (event.adevice.iscapture == 0) output_device_removed(event.adevice.which);
      return;
    case SDL_WINDOWEVENT:
      break;
    default:
      return;
  }
  // Only SDL_WINDOWEVENT gets this far, as the other cases return. Events of other windows are
  // dropped.
  if (window_ == nullptr || event.window.windowID != window_->id()) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      deliver(handler, {WindowEventKind::CloseRequested});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Refreshed first, so a handler that asks for the size on Resized gets the new one.
      window_->refresh_size();
      deliver(handler, {WindowEventKind::Resized});
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // Only asks for a redraw; the loop delivers it once the queue is empty.
      window_->request_redraw();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      deliver(handler, {WindowEventKind::Focused});
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      deliver(handler, {WindowEventKind::Unfocused});
      break;
    case SDL_WINDOWEVENT_LEAVE:
      deliver(handler, {WindowEventKind::CursorLeft});
      break;
    default:
      break;
  }
}

Result<void> EventLoop::run(EventHandler& handler) {
  deliver(handler, LoopEventKind::Resumed);
  SDL_Event event;
  while (!exit_) {
    while (!exit_ && SDL_PollEvent(&event)) dispatch(handler, &event);
    if (!exit_ && window_ != nullptr && window_->take_redraw())
      deliver(handler, {WindowEventKind::RedrawRequested});
    if (exit_) break;
    deliver(handler, LoopEventKind::AboutToWait);
    // The handler may have asked to exit just now; without this check the loop could sleep with no
    // event coming to end it.
    if (exit_) break;
    // A redraw asked for during the last two deliveries must not wait for an event. Taking the
    // request clears it, so it is put back for the next round to deliver.
    if (window_ != nullptr && window_->take_redraw()) {
      window_->request_redraw();  // redraw at once, after the events that came meanwhile
      continue;
    }
    int got = 0;
    if (wake_at_) {
      const auto left = *wake_at_ - Clock::now();
      // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero waits until the instant
      // comes.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      // The instant stays set after it passes. The handler must move or clear it on AboutToWait,
      // or the loop keeps going round without sleeping.
      if (ms <= 0) continue;
      // The cap keeps the value within an int, at about 12.4 days; a longer wait just goes round
      // again.
      got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<long long>(ms, 1 << 30)));
    } else {
      got = SDL_WaitEvent(&event);
    }
    // Zero means a timeout or an error, and then `event` holds nothing to dispatch.
    if (got != 0) dispatch(handler, &event);
  }
  // `exit_` stays true, so running the same loop again would deliver only Resumed and Exiting.
  deliver(handler, LoopEventKind::Exiting);
  return {};
}

}  // namespace kor::platform
