/*
 * Shows a modal question, starts the desktop's link handler as a child process, and sets up what
 * happens on fatal signals. The question brings SDL video up only for its own duration when it was
 * not already running. Starting a link returns a process id that the caller later passes to the
 * wait function, so the child is reaped. The signal handler shares a hook pointer and a re-entry
 * flag with the function that installs it.
 */
#include "platform/dialogs.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kor::platform {
namespace {

void (*g_signal_hook)(int) = nullptr;
std::atomic<bool> g_in_signal{false};

// Uses plain write because stdio may not be used in a signal handler. A short write continues with
// the rest; an error ends it silently.
void write_all(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void on_fatal_signal(int sig) {
  // A second fault inside the handler goes straight to the default action.
  if (!g_in_signal.exchange(true)) {
    write_all("fatal signal: ");
    write_all(sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : sig == SIGFPE ? "SIGFPE" : "SIGILL");
    write_all("\n");
    if (g_signal_hook) g_signal_hook(sig);
  }
  // The default action must be back before the raise, or the signal would come here again instead
  // of ending the process.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

std::optional<bool> ask_yes_no(std::string_view title, std::string_view text) {
  // A string_view need not end in a NUL, which SDL's C strings require, hence the copies.
  const std::string caption(title), body(text);
  const bool was_up = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!was_up && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
  };
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_ERROR, nullptr, caption.c_str(), body.c_str(),
                                static_cast<int>(std::size(buttons)), buttons, nullptr};
  int pressed = -1;
  const int shown = SDL_ShowMessageBox(&data, &pressed);
  // Undoes only the start made above; a video subsystem that was already up stays up.
  if (!was_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (shown != 0) return std::nullopt;
  // `pressed` starts at -1, so a box closed without a button counts as No.
  return pressed == 1;
}

Result<Child> start_link_handler(std::string_view url) {
  // An argument starting with "-" would be an option to the handler.
  if (url.empty() || url.front() == '-') return fail("link: refused");
  // A C argument ends at its first NUL, so the handler would see only the part before it.
  if (url.find('\0') != std::string_view::npos) return fail("link: refused");
  std::string arg(url);
  char program[] = "xdg-open";
  char* argv[] = {program, arg.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  // Looks the program up in PATH and returns the error number itself, leaving errno out of it.
  const int err = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return fail("link: xdg-open: {}", std::strerror(err));
  return Child{pid};
}

void wait_child(Child child) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended; only that case tries again.
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void install_fatal_signals(void (*hook)(int signal)) {
  // Set before the handlers are installed, so a signal arriving right after finds the hook.
  g_signal_hook = hook;
  struct sigaction action{};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  // RESETHAND restores the default action on entry, so the same fault inside the hook ends the
  // process. NODEFER leaves the signal unblocked, so the handler's raise takes effect at once.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &action, nullptr);
}

}  // namespace kor::platform
