/*
 * Turns settings text into typed values by moving one cursor, `pos_`, over a view of the text.
 * Typed reads skip blanks and comments, then consume a token or throw a `Failure` with a byte
 * offset; `run` catches it, and line and column are counted at that point. Containers need their
 * calls in order: open, one call around each element, then the closing bracket, with the depth
 * rising at the first bracket and falling at the last. `read_value` builds a `TextValue` tree from
 * the same calls. Field names and identifiers are returned as views into the text, which must
 * outlive them.
 */
#include "app/settings/text_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/utf8.h"

namespace kor::text {
namespace {

bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes of the blank at `at`, 0 when none stands there.
std::size_t blank_length(std::string_view t, std::size_t at) {
  // `at` must lie inside the text, as the byte is read without a check. The range from '\t' to
  // '\r' also takes in line feed, vertical tab and form feed.
  const auto b = static_cast<unsigned char>(t[at]);
  if (b == ' ' || (b >= '\t' && b <= '\r')) return 1;
  const std::string_view rest = t.substr(at);
  if (rest.starts_with("\xC2\x85")) return 2;  // U+0085
  if (rest.starts_with("\xE2\x80\x8E") || rest.starts_with("\xE2\x80\x8F") ||
      rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
    return 3;  // U+200E, U+200F, U+2028, U+2029
  return 0;
}

std::string count_words(std::size_t n) {
  if (n == 0) return "zero elements";
  if (n == 1) return "one element";
  return fmt::format("{} elements", n);
}

}  // namespace

std::string ReadError::to_string() const {
  if (end) return fmt::format("{}:{}-{}:{}: {}", start.line, start.column, end->line, end->column,
                              message);
  return fmt::format("{}:{}: {}", start.line, start.column, message);
}

TextValue::TextValue() = default;
TextValue::TextValue(const TextValue&) = default;
TextValue::TextValue(TextValue&&) noexcept = default;
TextValue& TextValue::operator=(const TextValue&) = default;
TextValue& TextValue::operator=(TextValue&&) noexcept = default;
TextValue::~TextValue() = default;

// Finds the first entry whose key is not below `key`. An equal key has its value replaced, so the
// last duplicate wins; otherwise the new entry goes in front. `find` searches by halves and
// depends on this order, so entries must not be appended directly.
void TextValue::insert(std::string key, TextValue value) {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  if (it != entries.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries.emplace(it, std::move(key), std::move(value));
  }
}

const TextValue* TextValue::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const auto& e, std::string_view k) { return e.first < k; });
  return it != entries.end() && it->first == key ? &it->second : nullptr;
}

std::string_view kind_name(TextValue::Kind kind) {
  switch (kind) {
    case TextValue::Kind::Map: return "a struct";
    case TextValue::Kind::Seq: return "a sequence";
    case TextValue::Kind::Number: return "a number";
    case TextValue::Kind::Text: return "a string";
    case TextValue::Kind::Char: return "a char";
    case TextValue::Kind::Bytes: return "a byte string";
    case TextValue::Kind::Bool: return "a boolean";
    case TextValue::Kind::Option: return "an option";
    case TextValue::Kind::Unit: return "a unit value";
  }
  return "a value";
}

ReadResult<TextValue> parse_value(std::string_view text) {
  return Reader::run(text, [](Reader& r) { return r.read_value(); });
}

// Counts from the start of the text, so the cost falls on failures and not on reading. UTF-8
// continuation bytes (10xxxxxx) add no column: in "é: 1" the colon has byte offset 2 and column 2.
// An offset beyond the text is taken as its end.
Pos Reader::position(std::size_t offset) const {
  Pos p;
  offset = std::min(offset, text_.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const auto b = static_cast<unsigned char>(text_[i]);
    if (b == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

ReadError Reader::error_at(const Failure& f) const {
  ReadError e{position(f.at), std::nullopt, f.message};
  if (f.to) e.end = position(*f.to);
  return e;
}

void Reader::fail_at(std::size_t at, std::string message) const {
  throw Failure{at, std::nullopt, std::move(message)};
}

void Reader::fail_eof() const { fail_at(pos_, "Unexpected end of input"); }

// `read_value` recurses for each open bracket, so this limit also bounds the call stack. The 128th
// open level passes and the 129th fails. Each call needs one `leave` at the closing bracket.
void Reader::enter() {
  if (++depth_ > kNestingLimit) fail("Exceeded recursion limit");
}

bool Reader::eat(char c) {
  // `peek` gives '\0' at the end of the text, so the `at_end` test keeps the end from passing for
  // a real zero byte.
  if (peek() != c || at_end()) return false;
  ++pos_;
  return true;
}

void Reader::expect(char c, const char* message) {
  if (eat(c)) return;
  if (at_end()) fail_eof();
  fail(message);
}

void Reader::skip() {
  while (!at_end()) {
    if (const std::size_t n = blank_length(text_, pos_)) {
      pos_ += n;
      continue;
    }
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("//")) {
      // A last line without '\n' makes the comment run to the end of the text.
      const std::size_t nl = text_.find('\n', pos_);
      pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
      continue;
    }
    if (rest.starts_with("/*")) {
      const std::size_t start = pos_;
      int open = 0;
      do {
        if (at_end()) fail_at(start, "Unclosed block comment");
        const std::string_view r = text_.substr(pos_);
        if (r.starts_with("/*")) {
          ++open;
          pos_ += 2;
        } else if (r.starts_with("*/")) {
          --open;
          pos_ += 2;
        } else {
          ++pos_;
        }
      } while (open > 0);
      continue;
    }
    break;
  }
}

// Neither moves the cursor nor skips blanks; an empty view means that no identifier starts here.
std::string_view Reader::peek_identifier() const {
  if (at_end() || !is_ident_start(text_[pos_])) return {};
  std::size_t end = pos_ + 1;
  while (end < text_.size() && is_ident_char(text_[end])) ++end;
  return text_.substr(pos_, end - pos_);
}

std::string_view Reader::read_identifier() {
  skip();
  const std::string_view id = peek_identifier();
  if (id.empty()) {
    if (at_end()) fail_eof();
    fail("Expected identifier");
  }
  pos_ += id.size();
  return id;
}

void Reader::finish() {
  skip();
  if (!at_end()) fail("Non-whitespace trailing characters");
}

// The name may be left out, but a different one is refused and reported at its first byte. The
// level is entered only once "(" is consumed, and `next_field` leaves it at ")".
void Reader::open_record(std::string_view name) {
  skip();
  const std::size_t start = pos_;
  const std::string_view id = peek_identifier();
  if (!id.empty()) {
    if (id != name) fail_at(start, fmt::format("Expected struct `{}` but found `{}`", name, id));
    pos_ += id.size();
    skip();
    if (!eat('(')) {
      if (at_end()) fail_eof();
      fail(fmt::format("Expected opening `(` for struct `{}`", name));
    }
  } else {
    expect('(', "Expected opening `(`");
  }
  enter();
}

// After a name the cursor stands right behind the colon, so the caller must read the value and
// call `after_field` before asking again. On ")" the level is left here, so the caller must not
// call `leave` for it.
std::optional<std::string_view> Reader::next_field() {
  skip();
  if (eat(')')) {
    leave();
    return std::nullopt;
  }
  const std::string_view id = read_identifier();
  skip();
  expect(':', "Expected colon");
  return id;
}

// Consumes a comma but leaves ")" for `next_field`, which ends the record. So "(a: 1)" and "(a:
// 1,)" both pass, while "(a: 1 b: 2)" fails at b.
void Reader::after_field() {
  skip();
  if (eat(',') || peek() == ')') return;
  if (at_end()) fail_eof();
  fail("Expected comma");
}

// The number's characters from the cursor: sign, digits and underscores, fraction, exponent.
std::string_view Reader::number_text(bool* fraction) {
  // A digit is not required here: "-" or "." comes back as it stands, and the callers test for
  // that.
  const std::size_t start = pos_;
  std::size_t i = pos_;
  auto digits = [&] {
    while (i < text_.size() && (is_digit(text_[i]) || text_[i] == '_')) ++i;
  };
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  digits();
  *fraction = false;
  if (i < text_.size() && text_[i] == '.') {
    *fraction = true;
    ++i;
    digits();
  }
  // An exponent is taken only if a digit follows the "e" and its optional sign. "2e" yields "2"
  // and leaves the cursor on the "e".
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
    if (j < text_.size() && is_digit(text_[j])) {
      *fraction = true;
      i = j;
      digits();
    }
  }
  pos_ = i;
  return text_.substr(start, i - start);
}

// Returns the magnitude unsigned, so that all 64 bits are usable, and tells the sign apart in
// `negative`. Where negatives are not allowed "-0" still passes, since its value is 0. Failures
// point at the number's first byte.
std::uint64_t Reader::read_magnitude(std::uint64_t max, bool allow_negative, bool* negative) {
  skip();
  const std::size_t start = pos_;
  if (at_end()) fail_eof();
  std::size_t i = pos_;
  *negative = false;
  if (text_[i] == '+' || text_[i] == '-') {
    *negative = text_[i] == '-';
    ++i;
  }
  if (i < text_.size() && text_[i] == '_') fail_at(start, "Unexpected leading underscore in a number");
  if (i >= text_.size() || !is_digit(text_[i])) fail_at(start, "Expected integer");
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text_.size() && (is_digit(text_[i]) || text_[i] == '_'); ++i) {
    if (text_[i] == '_') continue;
    const auto d = static_cast<std::uint64_t>(text_[i] - '0');
    // Tested before multiplying, as the unsigned product would wrap silently. With `value` at
    // 1844674407370955161, the digit 5 gives exactly the largest 64-bit number and passes, while 6
    // sets the flag. The loop goes on to the last digit, so a "." after it is still told as
    // "Expected integer" and not as a bound.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
    value = value * 10 + d;
  }
  if (i < text_.size() && (text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E'))
    fail_at(start, "Expected integer");
  pos_ = i;
  if (overflow || value > max || (*negative && value != 0 && !allow_negative))
    fail_at(start, "Integer is out of bounds");
  return value;
}

std::uint32_t Reader::read_u32() {
  bool negative = false;
  return static_cast<std::uint32_t>(
      read_magnitude(std::numeric_limits<std::uint32_t>::max(), false, &negative));
}

std::uint64_t Reader::read_u64() {
  bool negative = false;
  return read_magnitude(std::numeric_limits<std::uint64_t>::max(), false, &negative);
}

std::int64_t Reader::read_i64() {
  // Blanks are skipped first so that the second bound check points at the number and not at the
  // space before it.
  const std::size_t start = (skip(), pos_);
  bool negative = false;
  // The magnitude may reach 2^63 because -9223372036854775808 needs it; without a minus that
  // magnitude is refused below. Negating as 0 - m in unsigned arithmetic holds for 2^63 too, where
  // negating a signed value would overflow.
  const std::uint64_t m =
      read_magnitude(std::uint64_t{1} << 63, true, &negative);
  if (!negative && m > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    fail_at(start, "Integer is out of bounds");
  return negative ? static_cast<std::int64_t>(0 - m) : static_cast<std::int64_t>(m);
}

double Reader::read_f64() {
  skip();
  const std::size_t start = pos_;
  if (at_end()) fail_eof();
  bool negative = false;
  std::size_t i = pos_;
  if (text_[i] == '+' || text_[i] == '-') {
    negative = text_[i] == '-';
    ++i;
  }
  if (i < text_.size() && text_[i] == '_') fail_at(start, "Unexpected leading underscore in a number");
  // The word is looked for behind the sign, so "-inf" is read here, and the whole identifier must
  // match: "info" is refused. `pos_` still stands on the sign, so `number_text` below takes it in.
  if (i < text_.size() && is_ident_start(text_[i])) {
    std::size_t end = i;
    while (end < text_.size() && is_ident_char(text_[end])) ++end;
    const std::string_view word = text_.substr(i, end - i);
    if (word == "inf" || word == "NaN") {
      pos_ = end;
      const double v = word == "inf" ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
      return negative ? -v : v;
    }
    fail_at(start, "Expected float");
  }
  bool fraction = false;
  const std::string_view t = number_text(&fraction);
  // `std::from_chars` takes neither underscores nor a plus sign, so the copy leaves both out:
  // "1_000" becomes "1000" and "+1e+5" becomes "1e5". Underscores pass only without fraction or
  // exponent, so "1_0.5" fails.
  std::string clean;
  bool any_digit = false;
  for (char c : t) {
    if (c == '_') {
      if (fraction) fail_at(start, "Unexpected underscore in float");
      continue;
    }
    if (is_digit(c)) any_digit = true;
    if (c != '+') clean += c;
  }
  if (!any_digit) {
    pos_ = start;
    fail_at(start, "Expected float");
  }
  double v = 0.0;
  const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: infinity or zero, by the exponent's sign.
    const bool tiny = clean.find("e-") != std::string::npos || clean.find("E-") != std::string::npos;
    v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) v = -v;
  } else if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) {
    fail_at(start, "Expected float");
  }
  return v;
}

float Reader::read_f32() {
  // `read_f64` checks the number and moves the cursor past it; the bytes from `start` to `pos_`
  // are then read a second time. Skipping blanks first puts `start` on the number itself, which
  // the indexing below relies on.
  skip();
  const std::size_t start = pos_;
  const double wide = read_f64();
  if (std::isnan(wide)) return static_cast<float>(wide);
  std::size_t first = start;
  if (text_[first] == '+' || text_[first] == '-') ++first;
  if (is_ident_start(text_[first])) return static_cast<float>(wide);  // "inf" as written
  // Parse the text again at single precision: rounding through a double could differ in the
  // last bit from the nearest float.
  std::string clean;
  for (std::size_t i = start; i < pos_; ++i)
    if (text_[i] != '_' && text_[i] != '+') clean += text_[i];
  float v = 0.0f;
  const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ec != std::errc()) {
    // Out of range: below it the double rounds to a float; above it the conversion is
    // undefined, so such a number is refused rather than read as infinity.
    if (std::fabs(wide) >= 1.0) fail_at(start, "number out of range for a 32-bit float");
    v = static_cast<float>(wide);
  }
  return v;
}

bool Reader::read_bool() {
  skip();
  // The whole identifier is compared, so "trueish" is refused.
  const std::string_view id = peek_identifier();
  if (id == "true" || id == "false") {
    pos_ += id.size();
    return id == "true";
  }
  if (at_end()) fail_eof();
  fail("Expected boolean");
}

// Copies bytes as they stand, line breaks included, up to an unescaped quote. A string cut off by
// the end of the text is reported at its opening quote, a bad escape at its backslash.
std::string Reader::read_string() {
  skip();
  const std::size_t start = pos_;
  if (at_end()) fail_eof();
  if (!eat('"')) fail("Expected string");
  std::string out;
  for (;;) {
    if (at_end()) fail_at(start, "Expected end of string");
    const char c = text_[pos_++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at_end()) fail_at(start, "Expected end of string");
    const std::size_t esc = pos_ - 1;
    switch (text_[pos_++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'u': {
        if (!eat('{')) fail_at(esc, "Invalid escape sequence");
        char32_t code = 0;
        int n = 0;
        while (!at_end() && std::isxdigit(static_cast<unsigned char>(peek())) && n < 6) {
          const char h = text_[pos_++];
          code = code * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++n;
        }
        if (n == 0 || !eat('}') || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
          fail_at(esc, "Invalid escape sequence");
        append_utf8(out, code);
        break;
      }
      default: fail_at(esc, "Invalid escape sequence");
    }
  }
}

// After true one level is open and needs `close_option`. After false nothing is open, and calling
// it would look for a ")" that belongs to something else.
bool Reader::open_option() {
  skip();
  const std::string_view id = peek_identifier();
  if (id == "None") {
    pos_ += id.size();
    return false;
  }
  if (id == "Some") {
    pos_ += id.size();
    skip();
    expect('(', "Expected opening `(`");
    enter();
    return true;
  }
  if (at_end()) fail_eof();
  fail("Expected option");
}

void Reader::close_option() {
  skip();
  expect(')', "Expected closing `)`");
  leave();
}

void Reader::open_list() {
  skip();
  expect('[', "Expected opening `[`");
  enter();
}

// Ask before each item, the first included: that is how "[]" gives no items and "[1,]" gives one.
bool Reader::list_has_item() {
  skip();
  if (eat(']')) {
    leave();
    return false;
  }
  if (at_end()) fail_eof();
  return true;
}

void Reader::after_list_item() {
  skip();
  if (eat(',') || peek() == ']') return;
  if (at_end()) fail_eof();
  fail("Expected comma");
}

void Reader::open_tuple() {
  skip();
  expect('(', "Expected opening `(`");
  enter();
}

// Call before reading item `index`, counted from 0. A ")" in place of the comma is let through to
// the last check, so that the message can name the length: "(1, 2)" read as three items fails at
// index 2 with "found 2 elements".
void Reader::tuple_item(std::size_t index, std::size_t count) {
  skip();
  if (index > 0) {
    if (!eat(',')) {
      if (peek() != ')') {
        if (at_end()) fail_eof();
        fail("Expected comma");
      }
    }
    skip();
  }
  if (peek() == ')' && !at_end())
    fail(fmt::format("Expected a tuple of {} elements but found {} instead", count,
                     count_words(index)));
}

// Accepts a trailing comma. A further item makes `expect` fail, so a tuple that is too long is
// refused as well.
void Reader::close_tuple() {
  skip();
  eat(',');
  skip();
  expect(')', "Expected closing `)`");
  leave();
}

// After "(": a unit, a struct with named fields, or a tuple.
TextValue Reader::read_group() {
  // Any name before the "(" was consumed by the caller and is not kept, so a named empty group
  // reads as the same unit as "()".
  enter();
  TextValue v;
  skip();
  if (eat(')')) {
    leave();
    return v;
  }
  const std::string_view id = peek_identifier();
  bool is_struct = false;
  // Looks past the first identifier for a colon, then puts the cursor back: "(a: 1)" is a struct
  // and "(a, 1)" a tuple.
  if (!id.empty()) {
    const std::size_t save = pos_;
    pos_ += id.size();
    skip();
    is_struct = peek() == ':';
    pos_ = save;
  }
  if (is_struct) {
    v.kind = TextValue::Kind::Map;
    while (auto name = next_field()) {
      TextValue item = read_value();
      v.insert(std::string(*name), std::move(item));
      after_field();
    }
    // `next_field` has already left the level at ")", so a `leave` here would count it twice.
    return v;
  }
  v.kind = TextValue::Kind::Seq;
  for (;;) {
    skip();
    if (eat(')')) break;
    v.items.push_back(read_value());
    skip();
    if (eat(',')) continue;
    if (eat(')')) break;
    if (at_end()) fail_eof();
    fail("Expected comma");
  }
  leave();
  return v;
}

// Chooses by the first character, and the order of cases matters: true, false, inf, NaN, None and
// Some are tested before the general identifier case, which would take them for bare variants.
TextValue Reader::read_value() {
  skip();
  if (at_end()) fail_eof();
  const char c = peek();
  TextValue v;
  if (c == '(') {
    ++pos_;
    return read_group();
  }
  if (c == '[') {
    open_list();
    v.kind = TextValue::Kind::Seq;
    while (list_has_item()) {
      v.items.push_back(read_value());
      after_list_item();
    }
    return v;
  }
  if (c == '"') {
    v.kind = TextValue::Kind::Text;
    v.text = read_string();
    return v;
  }
  if (c == '\'') {
    // A character literal: one code point or one escape, kept only to be skipped or compared.
    const std::size_t start = pos_++;
    if (at_end()) fail_eof();
    // The search starts behind the first character, or behind two if that is a backslash, so that
    // in '\'' the escaped quote is not taken for the end.
    const std::size_t close = text_.find('\'', pos_ + (text_[pos_] == '\\' ? 2 : 1));
    if (close == std::string_view::npos) fail_at(start, "Expected end of character literal");
    const std::string body = "\"" + std::string(text_.substr(pos_, close - pos_)) + "\"";
    // Putting the body in double quotes reuses the string escapes. As the text then begins with a
    // quote, the inner reader takes the string case and nests no deeper.
    const ReadResult<TextValue> inner = parse_value(body);
    if (!inner || inner->kind != TextValue::Kind::Text || inner->text.empty())
      fail_at(start, "Invalid character literal");
    pos_ = close + 1;
    v.kind = TextValue::Kind::Char;
    v.character = static_cast<unsigned char>(inner->text[0]);
    return v;
  }
  // An identifier may begin with an underscore, so without this test "_1" would read as a bare
  // variant.
  if (c == '_' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))
    fail("Unexpected leading underscore in a number");
  const std::string_view id = peek_identifier();
  if (!id.empty()) {
    if (id == "true" || id == "false") {
      pos_ += id.size();
      v.kind = TextValue::Kind::Bool;
      v.flag = id == "true";
      return v;
    }
    if (id == "inf" || id == "NaN") {
      v.kind = TextValue::Kind::Number;
      v.real = read_f64();
      return v;
    }
    if (id == "None" || id == "Some") {
      v.kind = TextValue::Kind::Option;
      if (open_option()) {
        v.items.push_back(read_value());
        close_option();
      }
      return v;
    }
    pos_ += id.size();
    skip();
    if (eat('(')) return read_group();  // a named struct or tuple
    return v;                           // a bare variant reads as a unit
  }
  if (is_digit(c) || c == '+' || c == '-' || c == '.') {
    const std::size_t start = pos_;
    bool fraction = false;
    const std::string_view t = number_text(&fraction);
    // A signed word such as -inf.
    if (t.size() <= 1 && !t.empty() && !is_digit(t[0])) {
      // `number_text` stopped behind the sign because no digit follows, so the cursor goes back
      // for `read_f64` to take sign and word together. A lone sign or "." comes this way too and
      // fails with "Expected float".
      pos_ = start;
      v.kind = TextValue::Kind::Number;
      v.real = read_f64();
      return v;
    }
    pos_ = start;
    v.kind = TextValue::Kind::Number;
    if (fraction) {
      v.real = read_f64();
      return v;
    }
    // A whole number keeps both forms: "-5" gives `negative` true, `magnitude` 5 and `real` -5.0.
    // Above 2^53 the double may be rounded, so exact uses need the magnitude. Above
    // 18446744073709551615 the read fails and does not fall back to a float.
    v.integer = true;
    v.magnitude = read_magnitude(std::numeric_limits<std::uint64_t>::max(), true, &v.negative);
    v.real = v.negative ? -static_cast<double>(v.magnitude) : static_cast<double>(v.magnitude);
    return v;
  }
  // The lead byte gives the length of the UTF-8 character, so the message shows it whole; `substr`
  // shortens the piece if the text ends sooner.
  std::size_t len = 1;
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xF0) len = 4; else if (b >= 0xE0) len = 3; else if (b >= 0xC0) len = 2;
  fail(fmt::format("Unexpected char '{}'", text_.substr(pos_, len)));
}

}  // namespace kor::text
