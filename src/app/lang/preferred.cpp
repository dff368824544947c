/*
 * Reads the system's language list on first use and hands out one filtered, cached list until it
 * is forgotten.
 */
#include "app/lang/preferred.h"

#include <algorithm>

#include "base/once_cell.h"
#include "platform/env.h"

namespace kor::env {
namespace {

OnceCell<std::vector<std::string>> g_languages;

}  // namespace

const std::vector<std::string>& preferred_languages() {
  return g_languages.get([] {
    std::vector<std::string> list = platform::preferred_languages();
    // The remaining tags keep their order, and the list may end up empty.
    std::erase_if(list, [](const std::string& tag) { return !platform::valid_utf8(tag); });
    return list;
  });
}

void forget_preferred_languages() { g_languages.reset(); }

}  // namespace kor::env
