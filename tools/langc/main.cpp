// Checks the translation tables against the key list and writes them as sorted C++ tables.
// Usage: kor_langc <out.inc> <keys.txt> <code>:<plural forms>:<file>...
// Any fault fails the build with every key and reason named.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "table_file.h"

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kor::langc;
  if (argc < 3) {
    std::fprintf(stderr, "usage: kor_langc <out.inc> <keys.txt> <code>:<forms>:<file>...\n");
    return 2;
  }
  std::string text;
  const std::string keys_path = argv[2];
  if (!read_file(keys_path, text)) {
    std::fprintf(stderr, "langc: cannot read %s\n", keys_path.c_str());
    return 1;
  }
  auto keys = parse(text, base_name(keys_path));
  if (!keys) {
    std::fprintf(stderr, "%s\n", keys.error().message.c_str());
    return 1;
  }
  if (auto ok = check_keys(*keys, base_name(keys_path)); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    return 1;
  }
  std::vector<Table> tables;
  bool failed = false;
  for (int i = 3; i < argc; ++i) {
    const auto table = parse_table_arg(argv[i]);
    if (!table) {
      std::fprintf(stderr, "%s\n", table.error().message.c_str());
      return 2;
    }
    const std::string& code = table->code;
    const std::string& path = table->path;
    const std::size_t forms = table->plural_forms;
    if (!read_file(path, text)) {
      std::fprintf(stderr, "langc: cannot read %s\n", path.c_str());
      return 1;
    }
    auto entries = parse(text, base_name(path));
    if (!entries) {
      std::fprintf(stderr, "%s\n", entries.error().message.c_str());
      failed = true;
      continue;
    }
    auto sorted = check_table(*keys, std::move(*entries), forms, base_name(path));
    if (!sorted) {
      std::fprintf(stderr, "%s\n", sorted.error().message.c_str());
      failed = true;
      continue;
    }
    tables.push_back({code, std::move(*sorted)});
  }
  if (failed) return 1;
  const std::string out = emit(tables);
  // Rewrite only on change, so an edit to one comment does not rebuild the library.
  std::string old;
  if (read_file(argv[1], old) && old == out) return 0;
  std::ofstream o(argv[1], std::ios::binary | std::ios::trunc);
  o << out;
  return o ? 0 : 1;
}
