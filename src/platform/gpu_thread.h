#pragma once
// The GPU driver's per-thread state, for devices made on one thread and used on another.

namespace kor::platform {

// Lets go of the GL context the driver left current on this thread (EGL), so that the thread
// that takes the device over can make it current; nothing on other drivers.
void release_gpu_context();

}  // namespace kor::platform
