#pragma once
// Ending and holding the process.

namespace kor::app {

[[noreturn]] void sleep_forever();
// Flushes the log and ends the process without running static destructors, so that no worker
// meets a half-destroyed library.
[[noreturn]] void exit_process(int code);

}  // namespace kor::app
