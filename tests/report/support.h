/*
 * Turns hex text into bytes and bytes into upper-case hex pairs split by single spaces, a form
 * that reads back to the same bytes.
 */
#pragma once
// Bytes written as hex text, for byte-exact expectations.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kor::report::test {

inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    // Other characters are skipped without ending a pair, so "4 1" gives 0x41.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  // A single digit still held in high is dropped: "12 3" gives just 0x12.
  return out;
}

inline std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

}  // namespace kor::report::test
