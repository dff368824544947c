/*
 * Keeps an outside request to end the program as one atomic number, written by the handler and
 * turned into a name when asked. Nothing resets it.
 */
#include "platform/quit_signal.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace kor::platform {
namespace {

// 0 none, else the request's number in kNames; written from a signal handler, so lock-free.
std::atomic<int> g_request{0};
static_assert(std::atomic<int>::is_always_lock_free);
constexpr std::string_view kNames[] = {"", "SIGTERM", "SIGINT"};

#if defined(_WIN32)
BOOL WINAPI on_console(DWORD event) {
  // FALSE hands other events on to the next handler.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  int none = 0;
  g_request.compare_exchange_strong(none, event == CTRL_C_EVENT ? 2 : 1);
  return TRUE;
}
#else
void on_signal(int sig) {
  int none = 0;
  // Swaps only from 0, so the first request stays: a SIGINT after a SIGTERM leaves 1.
  g_request.compare_exchange_strong(none, sig == SIGINT ? 2 : 1);
}
#endif

}  // namespace

void catch_quit_requests() {
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // Lets interrupted system calls that can be restarted go on instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
#endif
}

std::string_view quit_requested() { return kNames[g_request.load()]; }

}  // namespace kor::platform
