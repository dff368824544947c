#include "platform/thread.h"

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kor::platform {

void name_this_thread(std::string_view name) {
#if defined(_WIN32)
  std::wstring w(name.begin(), name.end());
  SetThreadDescription(GetCurrentThread(), w.c_str());
#else
  // Linux keeps 15 bytes of a name.
  const std::string n(name.substr(0, 15));
  pthread_setname_np(pthread_self(), n.c_str());
#endif
}

}  // namespace kor::platform
