#pragma once
// The translation tables' source files: parsing, the checks against the key list, and the
// generated C++ tables. Shared by the build-time compiler and its tests.
//
// File format, one entry per block:
//   [context] English key        (no "[context] " for the empty context)
//   = form 0                     (a "= " line per form: singular, then plural)
// Lines starting with "#" and empty lines are skipped. In the key list a plural key carries its
// English plural as its one form; every other key has none.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kor::langc {

struct Entry {
  std::string context;
  std::string english;
  std::vector<std::string> forms;
  int line = 0;  // where the key stands in its file
};

// The placeholder names of a text: each "{name}" with no brace inside the name.
std::set<std::string> placeholders(std::string_view text);

// The key as written in a file and in messages: "[context] English" or "English".
std::string key_label(const Entry& e);

// Control characters other than tab are refused: the text goes into C++ string literals.
Result<std::vector<Entry>> parse(std::string_view text, std::string_view file);

// A table argument of the command line, "<code>:<plural forms>:<file>".
struct TableArg {
  std::string code;  // lower-case letters, digits and "_", starting with a letter
  std::size_t plural_forms = 0;  // 1 to 6
  std::string path;
};
Result<TableArg> parse_table_arg(std::string_view arg);

// Checks the key list itself: no duplicates, plural forms with the key's placeholders.
Result<void> check_keys(const std::vector<Entry>& keys, std::string_view file);

// Checks a language's entries against the key list and returns them sorted by context, then
// English, as UTF-8 bytes. `plural_forms` is how many forms the language gives a plural key.
// Every fault is named in the message, one line each.
Result<std::vector<Entry>> check_table(const std::vector<Entry>& keys, std::vector<Entry> entries,
                                       std::size_t plural_forms, std::string_view file);

struct Table {
  std::string code;
  std::vector<Entry> entries;  // sorted
};

// C++ source defining `<code>_entries` for each table inside namespace kor::lang::generated.
std::string emit(const std::vector<Table>& tables);

}  // namespace kor::langc
