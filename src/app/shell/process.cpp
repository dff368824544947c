/*
 * Holds a thread in endless sleep, or ends the process after flushing what std::_Exit need not
 * flush.
 */
#include "app/shell/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/log.h"

namespace kor::app {

void sleep_forever() {
  while (true) std::this_thread::sleep_for(std::chrono::seconds(5));
}

void exit_process(int code) {
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kor::app
