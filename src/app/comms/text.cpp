// Reading-time estimates and sentence-start casing of radio lines.
#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/comms/comms.h"
#include "app/lang/lang.h"

namespace kor::comms::text {
namespace {

std::u32string chars_of(std::string_view s) {
  std::u32string out;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, n, c);
    // U8_NEXT gives a negative value for malformed UTF-8 and still moves i on, so a bad byte
    // becomes U+FFFD and the loop always ends.
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  std::int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), len, 4, c, error);
  if (!error) out.append(buf, static_cast<std::size_t>(len));
}

bool white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Length in spoken words: a run between white space counts one once it holds a letter or digit
// below U+2E80, so a lone dash adds nothing. Each character from U+2E80 up, punctuation included,
// adds a third. "Go 3機" gives two words and one third, 2.33.
float units(std::string_view text) {
  const std::u32string s = chars_of(text);
  std::size_t k = 0, w = 0;
  bool in_word = false, counted = false;
  for (const char32_t c : s) {
    if (c >= 0x2E80) ++k;
    if (white(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      counted = false;
    }
    const auto u = static_cast<UChar32>(c);
    const bool alnum = u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (!counted && c < 0x2E80 && alnum) {
      counted = true;
      ++w;
    }
  }
  return static_cast<float>(k) / 3.0f + static_cast<float>(w);
}

}  // namespace

// Five words give 5 * 0.34 + 0.8 = 2.5 s; empty text gets the 1.4 s floor, and the 5 s cap holds
// from about 12.4 units.
float speak_seconds(std::string_view text) { return std::clamp(units(text) * 0.34f + 0.8f, 1.4f, 5.0f); }

float speak_seconds_words(std::string_view text) { return std::clamp(units(text) * 0.36f + 1.0f, 2.2f, 9.0f); }

std::string normalize_for_speech(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool start = true;
  for (const char32_t c : chars_of(text)) {
    const auto u = static_cast<UChar32>(c);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xAA && u_hasBinaryProperty(u, UCHAR_ALPHABETIC));
    // Only the first letter of a sentence is raised. In "3 left" the digit has already cleared
    // start, so the l stays small.
    if (start && letter) {
      std::string one;
      append_utf8(one, u);
      out += lang::upper(one);
      start = false;
      continue;
    }
    append_utf8(out, u);
    if (c == '.' || c == '!' || c == '?') {
      // White space, opening quotes and inverted marks leave start as it was, so the letter after
      // them still counts as the first.
      start = true;
    } else if (white(c) || c == 0xA1 || c == 0xAB || c == 0xBF || c == '"' || c == 0x201C) {
    } else {
      start = false;
    }
  }
  return out;
}

}  // namespace kor::comms::text
