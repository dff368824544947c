#pragma once
// Writing the struct-like text notation: the pretty form of tune.ron ("\r\n", four blanks per
// level, a comma after every field) and the compact form of every other record.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kor::text {

struct WriteError {
  std::string message;
};

template <class T>
using WriteResult = std::expected<T, WriteError>;

// Shortest text that reads back to the same value, never with an exponent, ".0" on whole values.
std::string format_f32(float v);
std::string format_f64(double v);
// The same digits in exponent form below 1e-4 and from 1e16 on, as the log shows them.
std::string debug_f32(float v);
// Double-quoted, with the notation's escapes.
std::string quote(std::string_view s);

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}

  void open_record() { open('('); }
  void field(std::string_view name);
  void close_record() { close(')'); }
  void open_list() { open('['); }
  void item();
  void close_list() { close(']'); }
  // Tuples stay on one line in both forms.
  void open_tuple() { out_ += '('; tuple_first_ = true; }
  void tuple_item();
  void close_tuple() { out_ += ')'; }

  void raw(std::string_view s) { out_ += s; }
  void f32(float v) { out_ += format_f32(v); }
  void f64(double v) { out_ += format_f64(v); }
  void u64(std::uint64_t v) { out_ += std::to_string(v); }
  void i64(std::int64_t v) { out_ += std::to_string(v); }
  void boolean(bool v) { out_ += v ? "true" : "false"; }
  void string(std::string_view s) { out_ += quote(s); }

  WriteResult<std::string> take();

 private:
  void open(char c);
  void close(char c);
  void separator();
  void indent(int levels);

  bool pretty_;
  int depth_ = 0;
  bool too_deep_ = false;
  bool tuple_first_ = false;
  // Per open bracket: whether an entry was written yet (depth is small, a fixed stack suffices).
  bool has_entry_[130] = {};
  std::string out_;
};

}  // namespace kor::text
