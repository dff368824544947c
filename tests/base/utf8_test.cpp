/*
 * Checks append_utf8 at the first and last code point of each encoded length, from one byte to
 * four.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

TEST(Utf8, EachWidthEndsWhereItsRangeEnds) {
  const struct {
    char32_t code;
    const char* bytes;
  } cases[] = {
      {U'\0', "\x00"},           {U'A', "A"},
      {U'\x7F', "\x7F"},         {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},   {U'\u0800', "\xE0\xA0\x80"},
      {U'\u20AC', "\xE2\x82\xAC"}, {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"}, {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // Text already there must survive, since the function appends.
    std::string out = "x";
    append_utf8(out, c.code);
    // A string built from a char pointer stops at the first NUL, so code 0 needs its one byte
    // spelled out.
    const std::string want = std::string("x") + (c.code == 0 ? std::string(1, '\0') : std::string(c.bytes));
    EXPECT_EQ(out, want) << "U+" << std::hex << static_cast<std::uint32_t>(c.code);
  }
}

}  // namespace
}  // namespace kor
