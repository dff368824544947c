#pragma once

namespace kor::app {

// The program: logging, the crash hook, then a windowed or a headless run.
void run();
void install_crash_hook();

}  // namespace kor::app
