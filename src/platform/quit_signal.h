#pragma once
// The requests to end the program that come from outside it: SIGTERM and SIGINT here, the
// console's close and break events on Windows. Once caught they are only noted; the run loop
// asks and ends the run itself, so the log is flushed and the saves are written.
#include <string_view>

namespace kor::platform {

// From now on the two requests are noted instead of ending the process at once.
void catch_quit_requests();
// The request noted so far ("SIGTERM", "SIGINT"), empty while none came.
std::string_view quit_requested();

}  // namespace kor::platform
