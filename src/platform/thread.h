#pragma once
// Names the calling thread for debuggers and crash reports; best effort.
#include <string_view>

namespace kor::platform {

void name_this_thread(std::string_view name);

}  // namespace kor::platform
