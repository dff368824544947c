#include "app/shell/run.h"

#include <cstdlib>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "app/capture/capture.h"
#include "app/match/script.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/process.h"
#include "app/shell/failure.h"
#include "app/shell/headless.h"
#include "app/shell/logger.h"
#include "app/shell/gpu_state.h"
#include "platform/window.h"
#include "base/error.h"
#include "base/log.h"
#include "platform/dialogs.h"

namespace kor::app {
namespace {

// An exception nobody caught (a bring-up's panic re-raised here among them) ends in the panic
// path, which logs it before the process aborts.
[[noreturn]] void on_terminate() {
  std::string what = "terminate";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = fmt::format("uncaught exception: {}", e.what());
    } catch (...) {
      what = "uncaught exception";
    }
  }
  kor::panic(what);
}

}  // namespace

void install_crash_hook() { std::set_terminate(on_terminate); }

std::pair<double, double> within_largest_window(std::pair<double, double> size) {
  const auto fitted = bringup::fit_within(size.first, size.second, platform::kLargestWindow);
  if (fitted.first < size.first || fitted.second < size.second)
    log::bad_switch(kTarget, "KOR_SIZE", env::text("KOR_SIZE").value_or(""),
                    fmt::format("is past the largest window ({} points a side); {}x{} instead", platform::kLargestWindow,
                                fitted.first, fitted.second));
  return fitted;
}

int run() {
  mark_process_start();
  // A write past the file size limit fails, and its "not saved" path runs, instead of the
  // signal ending the game.
  platform::ignore_file_size_signal();
  install_logger();
  install_crash_hook();
  unsupported::install_panic_hook();
  // Detached workers may still run when the headless App is gone: no static destructors.
  if (env::headless_wanted()) exit_process(run_headless());

  // The device's start needs some content of its own: made while the window and the App are.
  const std::vector<std::jthread> ahead = bringup::prefetch();
  auto loop = platform::EventLoop::create();
  if (!loop) kor::panic("event loop");
  EventProxy proxy{std::make_shared<UserChannel>(), loop->waker()};
  App app(std::move(proxy));
  if (auto ran = loop->run(app); !ran) kor::panic("run");
  const auto stop = capture::stop_requested();
  return stop ? stop->code : 0;
}

}  // namespace kor::app
