/*
 * Builds notation text by appending to `out_`, with floats and strings formatted by free
 * functions. A record or list is opened, `field` or `item` comes before each value, and a close
 * call ends it; separators and indentation follow from the depth and one flag per level. Excess
 * depth does not stop the writing but sets a flag that `take` turns into an error, so `take` must
 * come last, and it moves the text out.
 */
#include "app/settings/text_writer.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

namespace kor::text {
namespace {

struct Digits {
  bool negative = false;
  std::string digits;  // shortest significant digits, no leading or trailing zeros but "0"
  int exponent = 0;    // value = d.ddd x 10^exponent
};

// `v` must be finite, as "inf" has no 'e' to split at. 1234.5 is printed as "1.2345e+03" and gives
// digits "12345" with exponent 3. The '+' is stepped over because `std::from_chars` refuses it.
template <class F>
Digits shortest(F v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  Digits d;
  if (s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exponent);
  return d;
}

template <class F>
std::string positional(F v) {
  if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  const Digits d = shortest(v);
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // 0.00125 has digits "125" and exponent -3, so `point` is -2 and two zeros follow "0.". 1200 has
  // digits "12" and `point` 4, so two zeros and ".0" are added. Zero takes that second branch too
  // and gives "0.0".
  const int point = d.exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += d.digits;
  } else if (point >= n) {
    out += d.digits;
    out.append(static_cast<std::size_t>(point - n), '0');
    out += ".0";
  } else {
    out += d.digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

bool printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

// One code point from `s` at `i`, or U+FFFD for a byte that starts none.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // On a bad sequence `i` moves by one byte, so decoding resumes at the very next one. It moves in
  // every case, which the loop in `quote` needs to end.
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  i += static_cast<std::size_t>(len);
  return c;
}

}  // namespace

std::string format_f32(float v) { return positional(v); }
std::string format_f64(double v) { return positional(v); }

std::string debug_f32(float v) {
  const float a = std::fabs(v);
  if (!std::isfinite(v) || v == 0.0f || (a >= 1e-4f && a < 1e16f)) return positional(v);
  const Digits d = shortest(v);
  std::string out = d.negative ? "-" : "";
  out += d.digits.substr(0, 1);
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  return out + "e" + std::to_string(d.exponent);
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const char b = s[i];
    switch (b) {
      case '"': case '\\': case '\'': out += '\\'; out += b; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\0': out += "\\0"; ++i; continue;
      default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += b;
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = decode(s, i);
    if (!printable(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

void Writer::indent(int levels) {
  for (int i = 0; i < levels; ++i) out_ += "    ";
}

void Writer::open(char c) {
  out_ += c;
  if (++depth_ > 128) too_deep_ = true;
  // The bound keeps the index inside `has_entry_`; deeper levels share its last slot in
  // `separator` and `close`.
  if (depth_ < 130) has_entry_[depth_] = false;
}

void Writer::separator() {
  bool& has = has_entry_[depth_ < 130 ? depth_ : 129];
  if (pretty_) {
    out_ += has ? ",\r\n" : "\r\n";
    indent(depth_);
  } else if (has) {
    out_ += ',';
  }
  has = true;
}

void Writer::field(std::string_view name) {
  separator();
  out_ += name;
  out_ += pretty_ ? ": " : ":";
}

void Writer::item() { separator(); }

void Writer::tuple_item() {
  // One flag is enough for nested tuples: an inner tuple leaves it false after its first item, so
  // the next outer item gets its comma.
  if (!tuple_first_) out_ += pretty_ ? ", " : ",";
  tuple_first_ = false;
}

void Writer::close(char c) {
  // Flag and indent belong to the level being closed, so both are used before `depth_` drops. An
  // empty record stays "()" without a line break.
  if (pretty_ && has_entry_[depth_ < 130 ? depth_ : 129]) {
    out_ += ",\r\n";
    indent(depth_ - 1);
  }
  --depth_;
  out_ += c;
}

WriteResult<std::string> Writer::take() {
  if (too_deep_) return std::unexpected(WriteError{"Exceeded recursion limit"});
  return std::move(out_);
}

}  // namespace kor::text
