#pragma once
// Operating-system dialogs and links: a modal Yes/No error box, opening a link with the
// desktop's default handler, and the handlers of fatal signals.
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kor::platform {

// A modal error box with Yes and No; true for Yes. None when no box could be shown (no display).
std::optional<bool> ask_yes_no(std::string_view title, std::string_view text);

// Starts the desktop's link handler with `url` as its one argument (no shell in between) and
// returns at once; the started program is waited for on a thread of its own. The caller checks
// the link: this only refuses one that could be read as an option.
Result<void> open_url(std::string_view url);
// Waits for the programs open_url started; for tests.
void join_url_openers();

// SIGSEGV, SIGBUS, SIGFPE and SIGILL write `what` and the signal's name to standard error, run
// `hook` once (nothing in it may allocate or lock) and end the process with the default action.
void install_fatal_signals(void (*hook)(int signal));

}  // namespace kor::platform
