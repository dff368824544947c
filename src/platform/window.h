#pragma once
// A desktop window (SDL2) for the GPU layer to draw into.
#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/native_window.h"

struct SDL_Window;

namespace kor::platform {

class Window {
 public:
  static Result<Window> open(const std::string& title, int width, int height);

  Window(Window&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  NativeWindow native() const;
  // Handles pending events; false once the window was asked to close.
  bool pump();

 private:
  explicit Window(SDL_Window* window) : window_(window) {}
  void close();
  SDL_Window* window_ = nullptr;
};

}  // namespace kor::platform
