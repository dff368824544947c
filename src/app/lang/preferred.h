#pragma once
// The user's preferred interface languages, read from the system once and kept for the life of
// the process. One of the switches' cells (app/settings/switches.h), kept here with its reader,
// the language choice, which the settings build on.
#include <string>
#include <vector>

namespace kor::env {

// The system's list in its order; a tag that is not UTF-8 is left out.
const std::vector<std::string>& preferred_languages();
// Forgets the list read, for `reset_for_tests`.
void forget_preferred_languages();

}  // namespace kor::env
