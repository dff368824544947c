/*
 * Checks, trims and cuts text byte by byte, finding UTF-8 characters by their lead bytes without
 * validating them.
 */
#include "app/net/text.h"

#include <algorithm>

namespace kor::net {

bool printable_ascii(std::string_view v, bool tab) {
  // Bytes from 0x80 up fail whether char is signed or not; empty text passes.
  return std::all_of(v.begin(), v.end(), [tab](char c) { return (tab && c == '\t') || (c >= 0x20 && c <= 0x7e); });
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls just
  // before character n + 1.
  for (; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n) break;
  return std::string(text.substr(0, i));
}

std::string excerpt(std::string_view text, std::size_t n) {
  std::string out = first_chars(text, n);
  if (out.size() < text.size()) out += "…";
  return out;
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace kor::net
