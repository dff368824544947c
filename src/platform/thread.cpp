#include "platform/thread.h"

#include <algorithm>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kor::platform {
namespace {
thread_local char t_name[32] = {};
}

std::string_view thread_name() { return t_name; }

void name_this_thread(std::string_view name) {
  name.substr(0, sizeof t_name - 1).copy(t_name, sizeof t_name - 1);
  t_name[std::min(name.size(), sizeof t_name - 1)] = 0;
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
