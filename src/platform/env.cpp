/*
 * Reads the environment, the command line, the language preferences and the wall clock, giving
 * text as UTF-8. Text variables pass through one reader that checks the encoding and warns about
 * bad values; the text, address and count functions differ in what they make of its answer. The
 * command line and the languages have separate Windows and POSIX branches. Nothing is cached, so a
 * later call sees the environment as it is then.
 */
#include "platform/env.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <fmt/format.h>

#include "base/log.h"
#include "platform/http.h"

namespace kor::platform {
namespace {

constexpr std::string_view kEnvTarget = "kor_app::env";

// A value that is not UTF-8 is never shown, not even escaped: it may be an address with a user and
// a password in it. An address is named by its scheme and host, when both are ones (bytes that are
// not UTF-8 in the host leave it unnamed).
void warn_not_text(const char* name, std::string_view value, std::string_view instead) {
  if (const std::optional<std::string> origin = http::known_origin(value))
    log::bad_switch(kEnvTarget, name, fmt::format("the value, an address at {}, is not UTF-8 text; {}", *origin, instead));
  else
    log::bad_switch(kEnvTarget, name, fmt::format("the value is not UTF-8 text; {}", instead));
}

}  // namespace

// Decodes each sequence by hand: the lead byte gives the length and the smallest code point that
// may use it, then each following byte adds six bits. For E2 82 AC the length is 3 and c goes 0x2,
// 0x82, 0x20AC, which is at least 0x800 and passes. An empty string is valid.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b >> 5) == 6) {
      len = 2, min = 0x80;
    } else if ((b >> 4) == 14) {
      len = 3, min = 0x800;
    } else if ((b >> 3) == 30) {
      len = 4, min = 0x10000;
    } else {
      // A continuation byte with no lead, or a lead of 0xF8 and up.
      return false;
    }
    // The sequence is cut off by the end of the text; checked before the loop reads those bytes.
    if (i + len > s.size()) return false;
    // Keeps the lead byte's payload: the mask is 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
    char32_t c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past Unicode's end and
    // UTF-16 surrogates.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

namespace {

// The variable as it is set; a value that is not UTF-8 is warned about, saying what comes `instead`.
AddressSwitch env_read(const char* name, std::string_view instead) {
  const char* v = std::getenv(name);
  if (v == nullptr) return {};
  std::string s(v);
  if (!valid_utf8(s)) {
    warn_not_text(name, s, instead);
    // Set but without text, so an address reader can tell this from an unset variable.
    return {.set = true, .text = std::nullopt};
  }
  return {.set = true, .text = std::move(s)};
}

}  // namespace

std::optional<std::string> env_text(const char* name) { return env_read(name, "taken as unset").text; }

AddressSwitch env_address(const char* name) { return env_read(name, "nothing is sent"); }

std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars alone would stop at the first non-digit and still succeed, so "12x" is caught here;
  // "++5" fails too, as only one sign was removed.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Digits can still overflow: 18446744073709551616 is one past the largest value and gives
  // nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> env_count(const char* name) {
  const std::optional<std::string> v = env_text(name);
  return v ? parse_count(*v) : std::nullopt;
}

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

std::vector<std::string> command_line() {
  std::vector<std::string> out;
#if defined(_WIN32)
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 0; argv != nullptr && i < n; ++i) {
    // With -1 as the input length the count includes the final NUL, so the string is made one
    // shorter.
    const int len = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(len > 0 ? static_cast<std::size_t>(len - 1) : 0, '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), len, nullptr, nullptr);
    out.push_back(std::move(s));
  }
  if (argv != nullptr) LocalFree(argv);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each argument ends with a NUL, so "kor\0-v\0" gives "kor" and "-v", and an empty argument is
    // kept as an empty string. An unreadable file gives an empty list.
    if (all[i] != '\0') continue;
    out.push_back(all.substr(start, i - start));
    start = i + 1;
  }
#endif
  return out;
}

std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
#if defined(_WIN32)
  ULONG count = 0, size = 0;
  // The first call only asks for the buffer size, in wide characters.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring buf(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &size)) {
      // The names lie one after another, each ending in a NUL, and an empty name ends the list.
      for (const wchar_t* p = buf.c_str(); *p != 0; p += wcslen(p) + 1) {
        std::string s;
        for (const wchar_t* q = p; *q != 0; ++q) s += static_cast<char>(*q);
        out.push_back(std::move(s));
      }
    }
  }
#else
  // LANGUAGE lists several ("de_DE:en"); the locale variables name one.
  auto add = [&](std::string_view tag) {
    // Drops the encoding and modifier: "de_DE.UTF-8@euro" becomes "de_DE", then "de-DE" below. "C"
    // and "POSIX" name no language.
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") return;
    std::string s(tag);
    for (char& c : s)
      if (c == '_') c = '-';
    out.push_back(std::move(s));
  };
  if (auto list = env_text("LANGUAGE"); list && !list->empty()) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      // For "de_DE:en" the rest becomes "en", then empty, which ends the loop; empty entries
      // between colons are skipped by `add`.
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
  }
  if (out.empty()) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (auto v = env_text(name); v && !v->empty()) {
        add(*v);
        // The first non-empty variable decides even when it adds nothing: LC_ALL=C with LANG=de_DE
        // gives an empty list.
        break;
      }
    }
  }
#endif
  return out;
}

long long unix_millis() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace kor::platform
