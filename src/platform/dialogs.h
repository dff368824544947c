#pragma once
// Operating-system dialogs and links: a modal Yes/No error box, opening a link with the
// desktop's default handler, and the handlers of fatal signals.
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kor::platform {

// A modal error box with Yes and No; true for Yes. None when no box could be shown (no display).
std::optional<bool> ask_yes_no(std::string_view title, std::string_view text);

// A program started and not yet waited for.
struct Child {
  int pid = -1;
};
// Starts the desktop's link handler with `url` as its one argument (no shell in between), its
// standard streams on nothing, and returns at once. The caller checks the link: this only
// refuses one that could be read as an option.
Result<Child> start_link_handler(std::string_view url);
// Waits for the program to end (its status ignored) and lets go of what named it.
void wait_child(Child child);

// A write past the process's file size limit fails with an error instead of ending the process.
void ignore_file_size_signal();

// SIGSEGV, SIGBUS, SIGFPE and SIGILL write `what` and the signal's name to standard error, run
// `hook` once (nothing in it may allocate or lock) and end the process with the default action.
void install_fatal_signals(void (*hook)(int signal));

}  // namespace kor::platform
