#include "app/shell/failure.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/settings/switches.h"
#include "app/shell/link.h"
#include "base/panic.h"
#include "base/log.h"
#include "platform/dialogs.h"
#include "platform/os.h"

namespace kor::unsupported {
namespace {

constexpr std::string_view kTarget = "kor_app::unsupported";
constexpr std::size_t kErrorChars = 600;
constexpr std::string_view kBuild = "681";

std::mutex g_label_mutex;
std::string g_label;

std::thread::id g_main_thread;
PanicHook g_previous = nullptr;
std::atomic<bool> g_in_hook{false};

// A worker's crash waiting for the main thread's dialog.
struct Handoff {
  std::mutex mutex;
  std::condition_variable answered;
  std::function<void()> wake;
  std::optional<std::string> description;
  bool picked = false;  // the main thread has taken it
  bool done = false;
};
Handoff g_handoff;

// The first `limit` Unicode scalar values of valid UTF-8 text, or none when it is shorter.
std::optional<std::string_view> utf8_prefix(std::string_view text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == limit) return text.substr(0, i);
  }
  return std::nullopt;
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) out += ch;
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

void crash_dialog(std::string_view description) {
  const Report report{fmt::format("crash: {}", description), std::nullopt, false, app::kNoBackend};
  const std::string body =
      fmt::format("{}\n\n{}", lang::t("Velmora crashed. Write to me: the email already holds the details."),
                  description);
  contact_dialog(lang::t("VELMORA CRASHED"), body, report);
}

void crash_hook(std::string_view message) {
  if (g_previous) g_previous(message);
  // A panic inside the hook (or in two threads at once) goes its way without a second dialog.
  if (g_in_hook.exchange(true)) return;
  const std::string description = fmt::format("panicked: {}", message);
  if (std::this_thread::get_id() == g_main_thread || env::headless_wanted()) {
    crash_dialog(description);
    return;
  }
  // A worker's crash is shown by the main thread, which the worker waits for before it ends the
  // process; without a loop to ask, only the report is written.
  std::unique_lock lock(g_handoff.mutex, std::try_to_lock);
  if (!lock.owns_lock() || !g_handoff.wake) {
    std::fprintf(stderr, "%s\n", description.c_str());
    return;
  }
  g_handoff.description = description;
  g_handoff.wake();
  // A main thread that does not take it soon is stuck itself; one that shows the dialog is
  // waited for while the player reads it.
  if (g_handoff.answered.wait_for(lock, std::chrono::seconds(10), [] { return g_handoff.picked || g_handoff.done; }))
    g_handoff.answered.wait_for(lock, std::chrono::minutes(10), [] { return g_handoff.done; });
}

}  // namespace

std::pair<std::string, std::string> headline(bool lost) {
  if (lost)
    return {std::string(lang::t("GPU LOST")),
            std::string(lang::t("The GPU stopped responding. Restart the game; if it happens again, write to me: "
                                "the email already holds the details."))};
  const std::string needs(lang::t("it needs DirectX 12 or Vulkan, with compute shaders"));
  std::string body = lang::fill(lang::t("Velmora can't run on this GPU: {needs}."), {{"needs", needs}});
  body += lang::t(" Updating the graphics drivers may help.");
  return {std::string(lang::t("GPU NOT SUPPORTED")), std::move(body)};
}

std::string mail_link(const Report& report, std::string_view adapter) {
  std::string gpu = report.gpu ? *report.gpu : std::string(adapter);
  if (gpu.empty()) gpu = "none found";
  std::string error = report.reason;
  if (const auto cut = utf8_prefix(error, kErrorChars)) error = std::string(*cut) + "\u2026";
  const std::string body = fmt::format("{}\n\n\n---\nError: {}\nPlatform: {} {}\nGPU: {}\nVersion: Velmora {}\n",
                                       lang::t("(What happened, if you like.)"), error, platform::kOsName,
                                       platform::kArch, gpu, kBuild);
  std::string crlf;
  crlf.reserve(body.size() + 16);
  for (char c : body) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return fmt::format("mailto:{}?subject=Velmora&body={}", link::kContactAddress, percent_encode(crlf));
}

void open_mail(const Report& report) {
  std::string adapter;
  {
    // Also read inside the crash hook: a lock another thread holds counts as no label.
    std::unique_lock lock(g_label_mutex, std::try_to_lock);
    if (lock.owns_lock()) adapter = g_label;
  }
  link::open(mail_link(report, adapter));
}

void set_adapter_label(std::string_view label) {
  std::lock_guard lock(g_label_mutex);
  g_label = label;
}

void contact_dialog(std::string_view title, std::string_view body, const Report& report) {
  log::error(kTarget, "{}: {}", title, error_text(report));
  std::fprintf(stderr, "%.*s\n\n%.*s\n\n%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(body.size()), body.data(), static_cast<int>(lang::t("CONTACT ME").size()),
               lang::t("CONTACT ME").data(), static_cast<int>(link::kContactAddress.size()),
               link::kContactAddress.data());
  std::fflush(stderr);
  if (env::headless_wanted()) return;
  const std::string text =
      fmt::format("{}\n\n{}", body, lang::t("Contact me by email? (Yes opens a message already filled in.)"));
  if (platform::ask_yes_no(title, text) == true) open_mail(report);
}

void gpu_lost_dialog(const Report& report) {
  const auto [title, text] = headline(report.lost);
  contact_dialog(title, fmt::format("{}\n\n{}", text, error_text(report)), report);
}

void install_panic_hook() {
  g_main_thread = std::this_thread::get_id();
  g_previous = panic_hook();
  set_panic_hook(crash_hook);
  platform::install_fatal_signals(nullptr);
}

void set_main_wake(std::function<void()> wake) {
  std::lock_guard lock(g_handoff.mutex);
  g_handoff.wake = std::move(wake);
  // No loop to show it any more: a waiting worker goes its way.
  if (!g_handoff.wake) {
    g_handoff.done = true;
    g_handoff.answered.notify_all();
  }
}

void show_worker_crash() {
  std::optional<std::string> description;
  {
    std::lock_guard lock(g_handoff.mutex);
    if (g_handoff.picked || g_handoff.done) return;
    description = g_handoff.description;
    g_handoff.picked = description.has_value();
    g_handoff.answered.notify_all();
  }
  if (!description) return;
  crash_dialog(*description);
  std::lock_guard lock(g_handoff.mutex);
  g_handoff.done = true;
  g_handoff.answered.notify_all();
}

}  // namespace kor::unsupported
