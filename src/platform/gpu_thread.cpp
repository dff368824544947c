/*
 * Unbinds the EGL context current on the calling thread, finding EGL's functions at run time.
 */
#include "platform/gpu_thread.h"

#include "platform/shared_library.h"

namespace kor::platform {

void release_gpu_context() {
#if defined(__linux__)
  // Opened on the first call and kept; a failed open leaves an empty library, so later calls
  // return without trying again.
  static const SharedLibrary egl = [] {
    auto lib = SharedLibrary::open("libEGL.so.1");
    return lib ? std::move(*lib) : SharedLibrary();
  }();
  if (!egl) return;
  using GetCurrentContext = void* (*)();
  using GetCurrentDisplay = void* (*)();
  using MakeCurrent = unsigned (*)(void*, void*, void*, void*);
  auto current_context = reinterpret_cast<GetCurrentContext>(egl.symbol("eglGetCurrentContext"));
  auto current_display = reinterpret_cast<GetCurrentDisplay>(egl.symbol("eglGetCurrentDisplay"));
  auto make_current = reinterpret_cast<MakeCurrent>(egl.symbol("eglMakeCurrent"));
  // With no context current there is nothing to unbind.
  if (!current_context || !current_display || !make_current || current_context() == nullptr) return;
  make_current(current_display(), nullptr, nullptr, nullptr);
#endif
}

}  // namespace kor::platform
