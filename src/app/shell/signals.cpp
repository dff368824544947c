#include "app/shell/signals.h"

#include <mutex>
#include <thread>

#include "app/shell/process.h"
#include "platform/thread.h"

namespace kor::signals {

perfmon::Signals start() {
  static std::once_flag started;
  // It only sleeps and touches nothing, so it may outlive everything else: it is let go, and the
  // process's end takes it.
  std::call_once(started, [] {
    std::thread([] {
      platform::name_this_thread("signals");
      app::sleep_forever();
    }).detach();
  });
  return {};
}

}  // namespace kor::signals
