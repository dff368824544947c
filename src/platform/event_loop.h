#pragma once
// The window shell's event loop (SDL2): resumed and suspended, window events, redraws after the
// pending events, waiting for events or until an instant, and wake-ups posted from other threads.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/window.h"

namespace kor::platform {

class EventLoop;

enum class WindowEventKind : std::uint8_t {
  CloseRequested,
  RedrawRequested,
  Resized,
  Focused,
  Unfocused,
  Other,
  Key,          // key, pressed, repeat, text-free
  MouseButton,  // button, pressed
  CursorMoved,  // x, y
  CursorLeft,
  Wheel,        // x, y: steps across and up
  Touch,        // touch_id, phase, x, y
  Text,         // text: typed characters, UTF-8
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

struct WindowEvent {
  WindowEvent() = default;
  WindowEvent(WindowEventKind k) : kind(k) {}  // NOLINT: events are named by their kind
  WindowEventKind kind = WindowEventKind::Other;
  // Key: the physical key code (platform/keys.h), none when its position is unknown.
  std::optional<std::uint8_t> key;
  bool pressed = false;
  bool repeat = false;
  std::uint16_t modifiers = 0;  // shift 1, control 2, alt 4, super 8
  MouseButton button = MouseButton::Other;
  // Positions in physical pixels; wheel steps; touches in physical pixels as well.
  double x = 0, y = 0;
  std::uint64_t touch_id = 0;
  std::uint8_t phase = 0;  // touch: 0 started, 1 moved, 2 ended, 3 cancelled
  std::string text;
  // When the window took the event in, on the steady clock: presses made during a long frame
  // keep their own times. None when not known.
  std::optional<std::chrono::steady_clock::time_point> at;
};

// What the loop hands its handler, one at a time and in the order they came.
enum class LoopEventKind : std::uint8_t {
  Resumed,
  Suspended,
  Window,       // `window`
  Woken,        // a worker posted something through a Waker
  RawMotion,    // `dx`, `dy`: raw mouse motion while the cursor is held for mouse look
  AboutToWait,  // the events of the moment are all in
  Exiting,      // the loop ends: the last event
};

struct LoopEvent {
  LoopEventKind kind = LoopEventKind::Window;
  WindowEvent window;
  double dx = 0, dy = 0;
};

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void dispatch_event(EventLoop& loop, const LoopEvent& event) = 0;
};

// Wakes the loop from any thread.
class Waker {
 public:
  Waker() = default;
  explicit Waker(std::uint32_t type) : type_(type) {}
  void wake() const;

 private:
  std::uint32_t type_ = 0;
};

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  static Result<EventLoop> create();
  EventLoop(EventLoop&& other) noexcept;
  EventLoop& operator=(EventLoop&&) = delete;
  ~EventLoop();

  Waker waker() const { return Waker(wake_type_); }
  // The loop delivers the events of this window and runs its redraws.
  Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes);

  // Runs until exit(); Resumed comes first, Exiting last.
  Result<void> run(EventHandler& handler);
  void exit() { exit_ = true; }
  bool exit_requested() const { return exit_; }

  void wait() { wake_at_.reset(); }
  void wait_until(Clock::time_point at) { wake_at_ = at; }

 private:
  EventLoop() = default;
  void dispatch(EventHandler& handler, const void* event);
  void deliver(EventHandler& handler, LoopEventKind kind) { handler.dispatch_event(*this, LoopEvent{kind, {}, 0, 0}); }
  void deliver(EventHandler& handler, WindowEvent event) {
    handler.dispatch_event(*this, LoopEvent{LoopEventKind::Window, std::move(event), 0, 0});
  }
  std::uint32_t wake_type_ = 0;
  bool owns_sdl_ = false;
  bool exit_ = false;
  std::optional<Clock::time_point> wake_at_;
  std::shared_ptr<Window> window_;
};

}  // namespace kor::platform
