#pragma once

namespace kor::app {

// The program: logging, the crash hook, then a windowed or a headless run; the exit status.
int run();
void install_crash_hook();

}  // namespace kor::app
