/*
 * Builds the language list from the system's own settings: on Windows from the API's UTF-16 list,
 * turned into UTF-8, elsewhere from environment variables. Tags are passed on as found, so forms
 * such as de_DE.UTF-8 and repeats reach the caller.
 */
#include "platform/languages.h"

#include <cstdlib>
#include <cwchar>
#include <string_view>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace kor::platform {

#ifdef _WIN32

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> out;
  ULONG count = 0, size = 0;
  // Without a buffer the call only reports the size needed, in wide characters; the second call
  // fills the buffer.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return out;
  std::wstring buf(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &size)) return out;
  // A list of NUL-terminated names ending with an empty one.
  for (const wchar_t* p = buf.c_str(); *p; p += std::wcslen(p) + 1) {
    const int n = static_cast<int>(std::wcslen(p));
    // The explicit length n keeps the terminator out of both the count and the tag.
    const int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, p, n, nullptr, 0, nullptr, nullptr);
    if (len <= 0) continue;  // not valid text
    std::string tag(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, p, n, tag.data(), len, nullptr, nullptr);
    out.push_back(std::move(tag));
  }
  return out;
}

#else

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      // Empty entries are skipped: "de::en" gives de and en.
      if (colon != 0) out.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty does not end the search.
    if (v && *v) {
      out.emplace_back(v);
      break;
    }
  }
  return out;
}

#endif

}  // namespace kor::platform
