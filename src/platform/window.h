#pragma once
// A desktop window (SDL2) for the GPU layer to draw into.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/native_window.h"

struct SDL_Window;

namespace kor::platform {

// The largest window, in points a side, that SDL makes.
inline constexpr double kLargestWindow = 16384;

struct WindowAttributes {
  std::string title;
  double width = 1440;  // logical points
  double height = 810;
  bool resizable = true;
};

// Where a window of `width` x `height` points opens in a screen's usable room (x, y, w, h in
// points): a window that does not fit it takes the largest size of its shape that does, centred
// in the room; one that fits keeps its size and is placed by the system (`placed` false).
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool placed = false;
};
WindowPlace place_window(int width, int height, const std::array<int, 4>& room);

class Window {
 public:
  static Result<Window> open(const std::string& title, int width, int height);
  static Result<Window> open(const WindowAttributes& attributes);

  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  NativeWindow native() const;
  // Handles pending events; false once the window was asked to close.
  bool pump();

  // Size in pixels and pixels per point. Cached on the event-loop thread (at creation and on each
  // resize) so that workers may read them.
  std::pair<std::uint32_t, std::uint32_t> inner_size() const;
  double scale_factor() const;
  void refresh_size();
  // The current display's refresh rate in hertz, 0 when unknown. Event-loop thread only.
  int refresh_rate() const;
  std::uint32_t id() const;
  // The screen's room the window was made smaller for, when it did not fit: x, y, w, h in points.
  const std::optional<std::array<int, 4>>& shrunk_for() const { return shrunk_for_; }

  // Borderless full screen on the monitor that holds the window; never an exclusive mode.
  bool is_fullscreen() const;
  Result<void> set_fullscreen(bool on);
  // The cursor locked to the window with raw motion (on), or free (off).
  Result<void> set_cursor_grab(bool on);
  void show_cursor(bool visible);
  // The pointer's look over the window: the arrow, the pointing hand, an open or a closed grab.
  enum class CursorIcon : std::uint8_t { Arrow, Hand, Grab, Grabbing };
  void set_cursor_icon(CursorIcon icon);

  // The event loop runs a redraw once it has handled the pending events.
  void request_redraw() { redraw_.store(true); }
  bool take_redraw() { return redraw_.exchange(false); }

 private:
  explicit Window(SDL_Window* window) : window_(window) { refresh_size(); }
  void close();
  SDL_Window* window_ = nullptr;
  std::atomic<std::uint32_t> width_{0}, height_{0};
  std::atomic<double> scale_{1.0};
  std::atomic<bool> redraw_{false};
  CursorIcon icon_ = CursorIcon::Arrow;
  std::array<int, 2> windowed_{0, 0};  // the size in points before full screen
  std::optional<std::array<int, 4>> shrunk_for_;
};

}  // namespace kor::platform
