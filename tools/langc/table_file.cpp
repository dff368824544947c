#include "table_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

namespace kor::langc {

std::set<std::string> placeholders(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t i = 0; (i = text.find('{', i)) != std::string_view::npos;) {
    const std::size_t close = text.find_first_of("{}", i + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '}') names.emplace(text.substr(i + 1, close - i - 1));
    i = close;
  }
  return names;
}

std::string key_label(const Entry& e) {
  return e.context.empty() ? e.english : fmt::format("[{}] {}", e.context, e.english);
}

namespace {

// The control character starting at byte i, other than tab, as a code point: C0, DEL, and C1
// (two bytes in UTF-8).
std::optional<std::uint32_t> control_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if ((c < 0x20 && c != '\t') || c == 0x7F) return c;
  if (c == 0xC2 && i + 1 < s.size()) {
    const auto next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return next;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> control_in(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (const auto c = control_at(line, i)) return c;
  return std::nullopt;
}

// A text for messages: control characters shown as their code points.
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<std::uint32_t> c = control_at(text, i);
    if (!c) {
      out += text[i];
      continue;
    }
    out += fmt::format("<U+{:04X}>", *c);
    if (*c >= 0x80) ++i;
  }
  return out;
}

}  // namespace

Result<std::vector<Entry>> parse(std::string_view text, std::string_view file) {
  std::vector<Entry> out;
  int n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++n;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto control = [&](std::string_view key, std::uint32_t c) {
      return fail("langc: {}:{}: key \"{}\": control character U+{:04X}", file, n, printable(key), c);
    };
    if (line.front() == '=') {
      if (out.empty()) return fail("langc: {}:{}: a form before any key", file, n);
      if (const auto c = control_in(line)) return control(key_label(out.back()), *c);
      if (line.size() < 3 || line[1] != ' ')
        return fail("langc: {}:{}: key \"{}\": empty form", file, n, key_label(out.back()));
      out.back().forms.emplace_back(line.substr(2));
      continue;
    }
    if (const auto c = control_in(line)) return control(line, *c);
    Entry e;
    e.line = n;
    if (line.front() == '[') {
      const std::size_t close = line.find("] ");
      if (close == std::string_view::npos)
        return fail("langc: {}:{}: context without \"] \": {}", file, n, line);
      e.context = line.substr(1, close - 1);
      e.english = line.substr(close + 2);
    } else {
      e.english = line;
    }
    out.push_back(std::move(e));
  }
  return out;
}

Result<TableArg> parse_table_arg(std::string_view arg) {
  const auto bad = [&] { return fail("langc: bad table argument {}", printable(arg)); };
  const std::size_t a = arg.find(':');
  const std::size_t b = a == std::string_view::npos ? a : arg.find(':', a + 1);
  if (b == std::string_view::npos) return bad();
  TableArg t{std::string(arg.substr(0, a)), 0, std::string(arg.substr(b + 1))};
  const std::string_view forms = arg.substr(a + 1, b - a - 1);
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (t.code.empty() || !lower(t.code.front()) ||
      !std::all_of(t.code.begin(), t.code.end(), [&](char c) { return lower(c) || digit(c) || c == '_'; }))
    return bad();
  if (forms.size() != 1 || forms[0] < '1' || forms[0] > '6' || t.path.empty()) return bad();
  t.plural_forms = static_cast<std::size_t>(forms[0] - '0');
  return t;
}

namespace {

bool key_less(const Entry& a, const Entry& b) {
  // std::string compares as unsigned bytes, a proper prefix first: the table order.
  if (a.context != b.context) return a.context < b.context;
  return a.english < b.english;
}
bool same_key(const Entry& a, const Entry& b) { return a.context == b.context && a.english == b.english; }

std::string names(const std::set<std::string>& s) {
  if (s.empty()) return "none";
  std::string out;
  for (const auto& n : s) out += (out.empty() ? "{" : ", {") + n + "}";
  return out;
}

void check_forms(const Entry& key, const Entry& e, std::string_view file, std::vector<std::string>& faults) {
  const auto want = placeholders(key.english);
  for (std::size_t i = 0; i < e.forms.size(); ++i) {
    const auto got = placeholders(e.forms[i]);
    if (got != want)
      faults.push_back(fmt::format("langc: {}:{}: key \"{}\": form {} has placeholders {} where the key has {}",
                                   file, e.line, key_label(e), i + 1, names(got), names(want)));
  }
}

Result<void> report(std::vector<std::string>& faults) {
  if (faults.empty()) return {};
  std::string msg;
  for (const auto& f : faults) msg += (msg.empty() ? "" : "\n") + f;
  return std::unexpected(Error{std::move(msg)});
}

}  // namespace

Result<void> check_keys(const std::vector<Entry>& keys, std::string_view file) {
  std::vector<std::string> faults;
  std::vector<Entry> sorted = keys;
  std::stable_sort(sorted.begin(), sorted.end(), key_less);
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (same_key(sorted[i - 1], sorted[i]))
      faults.push_back(fmt::format("langc: {}:{}: duplicate key \"{}\" (first at line {})", file, sorted[i].line,
                                   key_label(sorted[i]), sorted[i - 1].line));
  for (const auto& k : keys) {
    if (k.forms.size() > 1)
      faults.push_back(fmt::format("langc: {}:{}: key \"{}\": more than one plural", file, k.line, key_label(k)));
    check_forms(k, k, file, faults);
  }
  return report(faults);
}

Result<std::vector<Entry>> check_table(const std::vector<Entry>& keys, std::vector<Entry> entries,
                                       std::size_t plural_forms, std::string_view file) {
  std::vector<std::string> faults;
  std::stable_sort(entries.begin(), entries.end(), key_less);
  std::vector<const Entry*> sorted_keys;
  for (const auto& k : keys) sorted_keys.push_back(&k);
  std::sort(sorted_keys.begin(), sorted_keys.end(), [](const Entry* a, const Entry* b) { return key_less(*a, *b); });

  for (std::size_t i = 1; i < entries.size(); ++i)
    if (same_key(entries[i - 1], entries[i]))
      faults.push_back(fmt::format("langc: {}:{}: duplicate key \"{}\" (first at line {})", file, entries[i].line,
                                   key_label(entries[i]), entries[i - 1].line));

  // Walk both sorted lists together: what only the table has is extra, what only the key list
  // has is missing.
  std::size_t k = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i > 0 && same_key(entries[i - 1], e)) continue;
    while (k < sorted_keys.size() && key_less(*sorted_keys[k], e)) {
      faults.push_back(fmt::format("langc: {}: missing key \"{}\"", file, key_label(*sorted_keys[k])));
      ++k;
    }
    if (k == sorted_keys.size() || !same_key(*sorted_keys[k], e)) {
      faults.push_back(fmt::format("langc: {}:{}: extra key \"{}\", not in the key list", file, e.line, key_label(e)));
      continue;
    }
    const Entry& key = *sorted_keys[k++];
    const std::size_t want = key.forms.empty() ? 1 : plural_forms;
    if (e.forms.size() != want)
      faults.push_back(fmt::format("langc: {}:{}: key \"{}\": {} form(s) where {} {} needed", file, e.line,
                                   key_label(e), e.forms.size(), want, want == 1 ? "is" : "are"));
    check_forms(key, e, file, faults);
  }
  for (; k < sorted_keys.size(); ++k)
    faults.push_back(fmt::format("langc: {}: missing key \"{}\"", file, key_label(*sorted_keys[k])));

  if (auto r = report(faults); !r) return std::unexpected(r.error());
  return entries;
}

namespace {

std::string literal(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string emit(const std::vector<Table>& tables) {
  std::string out = "// Generated from src/app/lang/tables by kor_langc. Do not edit.\n";
  out += "namespace kor::lang::generated {\n";
  for (const auto& t : tables) {
    out += fmt::format("inline constexpr std::string_view {}_forms[] = {{\n", t.code);
    for (const auto& e : t.entries)
      for (const auto& f : e.forms) out += "  " + literal(f) + ",\n";
    out += "};\n";
    out += fmt::format("inline constexpr LangEntry {}_entries[] = {{\n", t.code);
    std::size_t at = 0;
    for (const auto& e : t.entries) {
      out += fmt::format("  {{{}, {}, std::span<const std::string_view>({}_forms + {}, {})}},\n", literal(e.context),
                         literal(e.english), t.code, at, e.forms.size());
      at += e.forms.size();
    }
    out += "};\n";
  }
  out += "}  // namespace kor::lang::generated\n";
  return out;
}

}  // namespace kor::langc
