#pragma once
// The user's preferred UI languages as locale tags, in the user's order.
#include <string>
#include <vector>

namespace kor::platform {

// Windows: the user's preferred UI languages. Elsewhere: LANGUAGE's list, then the first of
// LC_ALL, LC_MESSAGES and LANG that is set. Empty when nothing is known.
std::vector<std::string> preferred_ui_languages();

}  // namespace kor::platform
