/*
 * Keeps a thread's name in thread-local storage besides giving it to the system, and runs short
 * tasks on threads held in a locked list until they are joined.
 */
#include "platform/thread.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/error.h"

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
  // At most 31 bytes are kept, leaving room for the terminator: a 40-byte name ends at index 31.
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

void ShortThreads::start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  // Erasing a slot joins its thread, which is brief because done is set after the body has
  // returned.
  std::erase_if(slots_, [](const Slot& s) { return s.done.load(); });
  // A list never moves its elements, so the thread's reference to its slot holds while others come
  // and go.
  Slot& slot = slots_.emplace_back();
  try {
    slot.thread = std::jthread([&slot, body = std::move(body)] {
      body();
      slot.done.store(true);
    });
  } catch (const std::system_error&) {
    slots_.pop_back();
    kor::panic("failed to spawn thread");
  }
}

void ShortThreads::join() {
  std::list<Slot> taken;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined outside it, so a body that calls start meanwhile is not
    // blocked.
    taken.swap(slots_);
  }
  taken.clear();  // each jthread joins
}

}  // namespace kor::platform
