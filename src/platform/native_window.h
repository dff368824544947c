#pragma once
// What the GPU layer needs of a window to draw into it: the system's own handles.
#include <cstdint>

namespace kor::platform {

struct NativeWindow {
  enum class Kind : std::uint8_t { None, Xlib, Win32 };
  Kind kind = Kind::None;
  void* display = nullptr;       // Xlib: Display*; Win32: HINSTANCE
  std::uint64_t window = 0;      // Xlib: Window; Win32: HWND
};

}  // namespace kor::platform
