#pragma once
#include <utility>

namespace kor::app {

// A size in points past the largest window (16384 points a side) brought within it, its shape
// kept, with a warning naming KOR_SIZE; a size within it as it is. Both runs, windowed and
// headless, start from it.
std::pair<double, double> within_largest_window(std::pair<double, double> size);

// The program: logging, the crash hook, then a windowed or a headless run; the exit status.
int run();
void install_crash_hook();

}  // namespace kor::app
