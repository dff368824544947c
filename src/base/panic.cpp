/*
 * Ends the process on a state that cannot occur: panic notes the place for its thread, logs and
 * flushes, calls the hook if one is set, prints to standard error and aborts.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "base/log.h"
#include "base/panic.h"

namespace kor {
namespace {
std::atomic<PanicHook> g_hook{nullptr};
thread_local char t_place[160] = {};
}

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }
PanicHook panic_hook() { return g_hook.load(); }
std::string_view panic_place() { return t_place; }

void panic(std::string_view message, std::source_location where) {
  // The build folder above "src/" says nothing about the panic.
  std::string_view file = where.file_name();
  if (const std::size_t src = file.rfind("src/"); src != std::string_view::npos) file.remove_prefix(src);
  // Filled in before the hook runs, so that the hook can read panic_place(); a longer place is cut
  // to 159 characters.
  std::snprintf(t_place, sizeof t_place, "%.*s:%u", static_cast<int>(file.size()), file.data(),
                static_cast<unsigned>(where.line()));
  log::write(log::Level::Error, "kor::panic", message);
  log::flush();
  if (PanicHook hook = g_hook.load()) hook(message);
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace kor
