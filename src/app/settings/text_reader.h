#pragma once
// Reading the struct-like text notation of the settings and state files: a cursor over the
// text with typed reads, and the generic value that any well-formed text reads to.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kor::text {

inline constexpr int kNestingLimit = 128;

struct Pos {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool operator==(const Pos&) const = default;
};

struct ReadError {
  Pos start;
  std::optional<Pos> end;  // set when the error covers a stretch of the text
  std::string message;
  // "3:12: Expected colon", or "1:2-1:5: ..." for a stretch.
  std::string to_string() const;
  bool operator==(const ReadError&) const = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

// The notation's value read without knowing its record type.
struct TextValue {
  enum class Kind : std::uint8_t { Map, Seq, Number, Text, Char, Bytes, Bool, Option, Unit };
  Kind kind = Kind::Unit;
  bool integer = false;         // Number: written without fraction or exponent
  bool negative = false;        // Number, integer: sign of `magnitude`
  std::uint64_t magnitude = 0;  // Number, integer
  double real = 0.0;            // Number: the value (also set for integers)
  bool flag = false;            // Bool
  char32_t character = 0;       // Char
  std::string text;             // Text, Bytes
  std::vector<TextValue> items;  // Seq; Option: empty for None, one item for Some
  std::vector<std::pair<std::string, TextValue>> entries;  // Map, ascending by key

  // Defined in the .cpp, where TextValue is complete: the members above hold it.
  TextValue();
  TextValue(const TextValue&);
  TextValue(TextValue&&) noexcept;
  TextValue& operator=(const TextValue&);
  TextValue& operator=(TextValue&&) noexcept;
  ~TextValue();

  // Inserts or replaces, keeping the keys in ascending order.
  void insert(std::string key, TextValue value);
  const TextValue* find(std::string_view key) const;
};

std::string_view kind_name(TextValue::Kind kind);

// Reads one whole value; only blanks and comments may follow it.
ReadResult<TextValue> parse_value(std::string_view text);

// A read fails by throwing `Failure` inside the reader; `run` turns it into the error value, so
// that record codecs read straight-line and callers only see results.
struct Failure {
  std::size_t at;
  std::optional<std::size_t> to;
  std::string message;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Runs `body(reader)` over the whole text, then refuses trailing characters.
  template <class F>
  static auto run(std::string_view text, F&& body)
      -> ReadResult<decltype(body(std::declval<Reader&>()))> {
    Reader r(text);
    try {
      auto value = body(r);
      r.finish();
      return value;
    } catch (const Failure& f) {
      return std::unexpected(r.error_at(f));
    }
  }

  // Skips blanks, line comments and nested block comments.
  void skip();
  [[noreturn]] void fail(std::string message) const { fail_at(pos_, std::move(message)); }
  [[noreturn]] void fail_at(std::size_t at, std::string message) const;
  std::size_t offset() const { return pos_; }
  std::size_t offset_of(std::string_view inside) const {
    return static_cast<std::size_t>(inside.data() - text_.data());
  }

  // Records: an optional own name, then "(". `next_field` gives the next field name or none
  // once ")" is read; `after_field` takes the "," or checks for the ")" after a value.
  void open_record(std::string_view name);
  std::optional<std::string_view> next_field();
  void after_field();

  float read_f32();
  double read_f64();
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  std::int64_t read_i64();
  bool read_bool();
  std::string read_string();
  // "None" gives false; "Some(" gives true and the value follows, then `close_option`.
  bool open_option();
  void close_option();
  std::string_view read_identifier();

  void open_list();
  bool list_has_item();  // false once "]" is read
  void after_list_item();

  void open_tuple();
  void tuple_item(std::size_t index, std::size_t count);
  void close_tuple();

  TextValue read_value();

  void enter();  // nesting limit
  void leave() { --depth_; }

 private:
  void finish();
  ReadError error_at(const Failure& f) const;
  Pos position(std::size_t offset) const;
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool eat(char c);
  void expect(char c, const char* message);
  std::string_view peek_identifier() const;
  std::string_view number_text(bool* fraction);
  std::uint64_t read_magnitude(std::uint64_t max, bool allow_negative, bool* negative);
  [[noreturn]] void fail_eof() const;
  TextValue read_group();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace kor::text
