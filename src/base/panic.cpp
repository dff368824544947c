#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "base/log.h"
#include "base/panic.h"

namespace kor {
namespace {
std::atomic<PanicHook> g_hook{nullptr};
}

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }
PanicHook panic_hook() { return g_hook.load(); }

void panic(std::string_view message) {
  log::write(log::Level::Error, "kor::panic", message);
  log::flush();
  if (PanicHook hook = g_hook.load()) hook(message);
  std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace kor
