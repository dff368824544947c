#pragma once
// Names the calling thread for debuggers and crash reports; best effort. Short threads the
// program starts and does not wait for while they run.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

namespace kor::platform {

void name_this_thread(std::string_view name);
// The name given to the calling thread by name_this_thread; empty when none was.
std::string_view thread_name();

// Threads that each do one short piece of work (wait for a program, write a file) on their own;
// the caller goes on at once. Those that ended are let go at the next start; `join` waits for the
// rest (at exit, in tests).
class ShortThreads {
 public:
  // Runs `body` on a new thread; the program stops with "failed to spawn thread" when none can
  // be started.
  void start(std::function<void()> body);
  void join();

 private:
  struct Slot {
    std::jthread thread;
    std::atomic<bool> done{false};
  };
  std::mutex mutex_;
  std::list<Slot> slots_;
};

}  // namespace kor::platform
