#pragma once
// Running without a display: the GPU opens on an offscreen platform.

namespace kor::platform {

// Call before the GPU library is opened; on Linux it selects the surfaceless EGL platform.
void use_headless_gpu();

}  // namespace kor::platform
