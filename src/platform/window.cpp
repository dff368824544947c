/*
 * Owns an SDL window together with one reference to SDL's video subsystem, both taken in open and
 * given back in close. Size and scale are copied from SDL into atomics by refresh_size, which is
 * what the getters read, so they are only as fresh as its last call. A moved-from window holds
 * null, and the methods that need a window test for that.
 */
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>

namespace kor::platform {

Result<Window> Window::open(const std::string& title, int width, int height) {
  return open(WindowAttributes{title, double(width), double(height), false});
}

WindowPlace place_window(int width, int height, const std::array<int, 4>& room) {
  const auto [rx, ry, rw, rh] = room;
  // A room without area means the screen is unknown. Here x and y are only fillers, to be ignored
  // while placed is false.
  if (rw <= 0 || rh <= 0 || (width <= rw && height <= rh)) return {0, 0, width, height, false};
  // The tighter side sets the scale: 1600x1000 in a 1280x750 room at (0, 30) has factors 0.8 and
  // 0.75, so it becomes 1200x750 at (40, 30).
  const double k = std::min(static_cast<double>(rw) / width, static_cast<double>(rh) / height);
  const int w = std::clamp(static_cast<int>(std::floor(width * k)), 1, rw);
  // Very flat or narrow shapes can round down to 0, so each side keeps at least 1.
  const int h = std::clamp(static_cast<int>(std::floor(height * k)), 1, rh);
  return {rx + (rw - w) / 2, ry + (rh - h) / 2, w, h, true};
}

Result<Window> Window::open(const WindowAttributes& attributes) {
  // SDL counts these calls, so each window holds its own reference and closing one leaves the
  // others' video running.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("window: {}", SDL_GetError());
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int width = std::max(1, static_cast<int>(std::lround(attributes.width)));
  const int height = std::max(1, static_cast<int>(std::lround(attributes.height)));
  // The first screen's room less its panels; a system that cannot say leaves the window as asked.
  SDL_Rect usable{};
  const std::array<int, 4> room = SDL_GetDisplayUsableBounds(0, &usable) == 0
                                      ? std::array<int, 4>{usable.x, usable.y, usable.w, usable.h}
                                      : std::array<int, 4>{0, 0, 0, 0};
  const WindowPlace at = place_window(width, height, room);
  SDL_Window* window = SDL_CreateWindow(attributes.title.c_str(), at.placed ? at.x : int(SDL_WINDOWPOS_UNDEFINED),
                                        at.placed ? at.y : int(SDL_WINDOWPOS_UNDEFINED), at.width, at.height, flags);
  if (window == nullptr) {
    // Copied before the subsystem is released, since further SDL calls may replace the message.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("window: {}", why);
  }
  // The constructor reads the size and scale at once, so they are valid before the first resize
  // event.
  Window made(window);
  if (at.placed) made.shrunk_for_ = room;
  return made;
}

// Atomics cannot be moved, so each value is loaded and stored by itself; no other thread may be
// using the source meanwhile.
Window::Window(Window&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)),
      width_(other.width_.load()),
      height_(other.height_.load()),
      scale_(other.scale_.load()),
      redraw_(other.redraw_.load()),
      windowed_(other.windowed_),
      shrunk_for_(other.shrunk_for_) {}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    // The window held so far must go first, or it and its video reference would leak.
    close();
    window_ = std::exchange(other.window_, nullptr);
    width_ = other.width_.load();
    height_ = other.height_.load();
    scale_ = other.scale_.load();
    redraw_ = other.redraw_.load();
    windowed_ = other.windowed_;
    shrunk_for_ = other.shrunk_for_;
  }
  return *this;
}

Window::~Window() { close(); }

void Window::close() {
  // Makes a second close, or one on a moved-from window, do nothing, which keeps SDL's count
  // balanced.
  if (window_ == nullptr) return;
  SDL_DestroyWindow(std::exchange(window_, nullptr));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

NativeWindow Window::native() const {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in beforehand and fails the query otherwise.
  SDL_VERSION(&info.version);
  if (window_ == nullptr || !SDL_GetWindowWMInfo(window_, &info)) return {};
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      return {NativeWindow::Kind::Xlib, info.info.x11.display,
              static_cast<std::uint64_t>(info.info.x11.window)};
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      return {NativeWindow::Kind::Win32, info.info.win.hinstance,
              reinterpret_cast<std::uintptr_t>(info.info.win.window)};
#endif
    // Other window systems give Kind::None, the same answer as no window.
    default:
      return {};
  }
}

bool Window::pump() {
  bool open = true;
  SDL_Event event;
  // The queue is emptied even after a close request; events of other kinds are taken off and
  // dropped.
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
      open = false;
  }
  return open;
}

std::pair<std::uint32_t, std::uint32_t> Window::inner_size() const {
  return {width_.load(), height_.load()};
}

double Window::scale_factor() const { return scale_.load(); }

void Window::refresh_size() {
  if (window_ == nullptr) return;
  int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(window_, &points_w, &points_h);
  SDL_GetWindowSizeInPixels(window_, &pixels_w, &pixels_h);
  width_ = static_cast<std::uint32_t>(std::max(pixels_w, 0));
  height_ = static_cast<std::uint32_t>(std::max(pixels_h, 0));
  // 2880 pixels over 1440 points give 2.0. A size of zero falls back to 1.0, which also avoids
  // dividing by zero.
  scale_ = points_w > 0 && pixels_w > 0 ? double(pixels_w) / double(points_w) : 1.0;
}

int Window::refresh_rate() const {
  if (window_ == nullptr) return 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  // SDL itself gives a rate of 0 when the mode does not specify one.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

std::uint32_t Window::id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

bool Window::is_fullscreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

Result<void> Window::set_fullscreen(bool on) {
  if (window_ == nullptr) return fail("window: none");
  // Saved only on the way in: asking for full screen twice would otherwise record the screen's
  // size as the window's.
  if (on && !is_fullscreen()) SDL_GetWindowSize(window_, &windowed_[0], &windowed_[1]);
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return fail("window: {}", SDL_GetError());
  // Back in a window, its own size again: where no window manager resized it for full screen,
  // SDL would go on reporting the full screen's size.
  if (!on && windowed_[0] > 0 && windowed_[1] > 0) SDL_SetWindowSize(window_, windowed_[0], windowed_[1]);
  // Callers see the new size on return, without waiting for the resize event.
  refresh_size();
  return {};
}

Result<void> Window::set_cursor_grab(bool on) {
  if (window_ == nullptr) return fail("window: none");
  // SDL's relative mode also hides the cursor while it is on.
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) return fail("{}", SDL_GetError());
  return {};
}

void Window::show_cursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void Window::set_cursor_icon(CursorIcon icon) {
  if (icon == icon_) return;
  icon_ = icon;
  // System cursors live as long as the process: made once each.
  static SDL_Cursor* made[4] = {};
  // The enum's value indexes both tables, so their order must follow CursorIcon and a new icon
  // needs an entry in each.
  const auto i = static_cast<std::size_t>(icon);
  if (made[i] == nullptr) {
    constexpr SDL_SystemCursor kinds[4] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_SIZEALL,
                                           SDL_SYSTEM_CURSOR_SIZEALL};
    made[i] = SDL_CreateSystemCursor(kinds[i]);
  }
  // If SDL could not make the cursor, the previous one stays.
  if (made[i] != nullptr) SDL_SetCursor(made[i]);
}

}  // namespace kor::platform
