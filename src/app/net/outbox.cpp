/*
 * Joins records into TAB-separated lines and cuts such text back into lines and fields. What the
 * two cutting functions return are views into the caller's text, which must outlive them.
 */
#include "app/net/outbox.h"

#include "app/net/text.h"

namespace kor::outbox {

bool append_line(std::string& out, std::initializer_list<std::string_view> fields) {
  // All fields are checked before the first is written, so a refusal leaves no half line.
  for (const std::string_view f : fields)
    if (f.find_first_of("\t\r\n") != std::string_view::npos) return false;
  bool first = true;
  for (const std::string_view f : fields) {
    if (!first) out += '\t';
    out += f;
    first = false;
  }
  out += '\n';
  return true;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Only a line that a line feed ends loses its CR: "a\r\nb\r" gives "a" and "b\r".
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  // An empty line still gives one empty field.
  for (;;) {
    const std::size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return out;
}

bool header_field(std::string_view field) { return net::printable_ascii(field); }

}  // namespace kor::outbox
