#pragma once
// Why no GPU could be used, and what the game does when something goes badly wrong: the crash
// hook, the contact dialog and its mail link, and the adapter label the mail carries.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kor::app {

// Backend bytes: 0 noop, 1 Vulkan, 2 Metal, 3 Direct3D 12, 4 OpenGL, 5 browser WebGPU, 255 none.
inline constexpr std::uint8_t kNoBackend = 255;

struct GpuFailure {
  std::string reason;
  std::optional<std::string> gpu;  // "{name} ({backend})"
  bool lost = false;
  std::uint8_t backend = kNoBackend;
};

}  // namespace kor::app

namespace kor::unsupported {

using Report = app::GpuFailure;

// "{reason} · {gpu}", or the reason alone: what the logs and the dialogs say of a failure.
std::string error_text(const Report& report);

// (title, body) of the screen and the dialogs, looked up in the current language.
std::pair<std::string, std::string> headline(bool lost);

// The mailto: link to the maker with the error, the platform, the GPU and the build in its body;
// `adapter` stands in when the report names no GPU.
std::string mail_link(const Report& report, std::string_view adapter);
// Builds the link with the remembered adapter label and opens it (on a TV: its code is shown).
void open_mail(const Report& report);
void set_adapter_label(std::string_view label);

// Logs, writes to standard error and, with a display and not headless, asks whether to write
// to the maker. The box blocks the calling thread until answered.
void contact_dialog(std::string_view title, std::string_view body, const Report& report);
// For when not even the unsupported-GPU screen can be shown.
void gpu_lost_dialog(const Report& report);

// Installs the crash hook in front of the panic hook installed before; call once, on the main
// thread, before any other thread starts.
void install_panic_hook();
// How a worker's crash reaches the main thread's dialog: `wake` nudges the event loop, which
// then calls `show_worker_crash`. Without it a worker's crash only writes its report.
void set_main_wake(std::function<void()> wake);
void show_worker_crash();

}  // namespace kor::unsupported
