#pragma once
// Names the calling thread for debuggers and crash reports; best effort.
#include <string_view>

namespace kor::platform {

void name_this_thread(std::string_view name);
// The name given to the calling thread by name_this_thread; empty when none was.
std::string_view thread_name();

}  // namespace kor::platform
