/*
 * Overwrites an EGL_PLATFORM already set; on Windows it does nothing.
 */
#include "platform/headless.h"

#include <cstdlib>

namespace kor::platform {

void use_headless_gpu() {
#ifndef _WIN32
  setenv("EGL_PLATFORM", "surfaceless", 1);
#endif
}

}  // namespace kor::platform
