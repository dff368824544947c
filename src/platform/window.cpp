#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace kor::platform {

Result<Window> Window::open(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("window: {}", SDL_GetError());
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("window: {}", why);
  }
  return Window(window);
}

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    close();
    window_ = std::exchange(other.window_, nullptr);
  }
  return *this;
}

Window::~Window() { close(); }

void Window::close() {
  if (window_ == nullptr) return;
  SDL_DestroyWindow(std::exchange(window_, nullptr));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

NativeWindow Window::native() const {
  SDL_SysWMinfo info;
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
    default:
      return {};
  }
}

bool Window::pump() {
  bool open = true;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
      open = false;
  }
  return open;
}

}  // namespace kor::platform
