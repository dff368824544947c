#include "app/net/json.h"

#include <fmt/format.h>

#include "app/net/text.h"
#include "platform/env.h"

namespace kor::net {
namespace {

// How much of the library's reason a refusal keeps.
constexpr std::size_t kMaxReason = 160;

// The library's own tree builder with exceptions off, keeping the reason it would have thrown,
// and stopping at the first array or object past the depth.
struct Builder : nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  Builder(nlohmann::json& out, std::size_t max) : json_sax_dom_parser(out, false), max_depth(max) {}
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    // The library's reason quotes the token it stopped at, however long: a cut of it goes on.
    if (why.empty()) why = excerpt(e.what(), kMaxReason);
    return json_sax_dom_parser::parse_error(at, token, e);
  }
  bool deeper() {
    if (++depth <= max_depth) return true;
    why = fmt::format("nests deeper than {}", max_depth);
    return false;
  }
  bool start_object(std::size_t n) { return deeper() && json_sax_dom_parser::start_object(n); }
  bool start_array(std::size_t n) { return deeper() && json_sax_dom_parser::start_array(n); }
  bool end_object() {
    --depth;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth;
    return json_sax_dom_parser::end_array();
  }
  std::size_t max_depth, depth = 0;
  std::string why;
};

// Follows a JSON text by its grammar and keeps nothing but where it is: the library's lexer keeps
// every run of brackets and blanks that it passes, so that its memory grows with a wide text.
// Only one member of the outermost object is kept, as the place of its text.
struct MemberScan {
  MemberScan(std::string_view text, std::string_view k, std::size_t max) : s(text), key(k), max_depth(max) {}
  std::string_view s, key;
  std::size_t max_depth, at = 0;
  std::string why;
  std::optional<std::string_view> found;  // the last such member's text; "null" for an array or object

  bool refuse(std::string_view what) {
    if (why.empty()) why = fmt::format("{} at byte {}", what, at);
    return false;
  }
  bool next_is(char c) const { return at < s.size() && s[at] == c; }
  bool eat(char c) {
    if (!next_is(c)) return false;
    ++at;
    return true;
  }
  bool digit() const { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }
  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }

  // `member`: this value is the one asked for.
  bool value(std::size_t depth, bool member) {
    blanks();
    if (at >= s.size()) return refuse("the text ends early");
    const std::size_t start = at;
    if (next_is('{') || next_is('[')) {
      if (depth + 1 > max_depth) {
        why = fmt::format("nests deeper than {}", max_depth);
        return false;
      }
      if (member) found = "null";
      return next_is('{') ? object(depth + 1) : array(depth + 1);
    }
    bool ok = false;
    if (next_is('"')) ok = text();
    else if (next_is('-') || digit()) ok = number();
    else ok = word("true") || word("false") || word("null") || refuse("no value");
    if (ok && member) found = s.substr(start, at - start);
    return ok;
  }
  bool object(std::size_t depth) {
    ++at;
    blanks();
    if (eat('}')) return true;
    for (;;) {
      blanks();
      if (!next_is('"')) return refuse("no key");
      const std::size_t start = at;
      if (!text()) return false;
      const bool member = depth == 1 && is_key(s.substr(start, at - start));
      blanks();
      if (!eat(':')) return refuse("no colon after a key");
      if (!value(depth, member)) return false;
      blanks();
      if (eat('}')) return true;
      if (!eat(',')) return refuse("no comma or closing brace");
    }
  }
  bool array(std::size_t depth) {
    ++at;
    blanks();
    if (eat(']')) return true;
    for (;;) {
      if (!value(depth, false)) return false;
      blanks();
      if (eat(']')) return true;
      if (!eat(',')) return refuse("no comma or closing bracket");
    }
  }
  bool is_key(std::string_view quoted) const {
    if (quoted.find('\\') == std::string_view::npos) return quoted.substr(1, quoted.size() - 2) == key;
    // No byte of the key takes more than six to escape: a longer text is another key, not built.
    if (quoted.size() > key.size() * 6 + 2) return false;
    const Result<nlohmann::json> k = parse_json(quoted);  // one key, as short as the server made it
    return k && k->is_string() && k->get_ref<const std::string&>() == key;
  }
  // Four hexadecimal digits after "\u".
  std::optional<unsigned> unit() {
    unsigned u = 0;
    for (int i = 0; i < 4; ++i, ++at) {
      if (at >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[at]))) return std::nullopt;
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[at])));
      u = u * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return u;
  }
  bool text() {
    const std::size_t start = ++at;
    for (;;) {
      if (at >= s.size()) return refuse("a text is not closed");
      const auto c = static_cast<unsigned char>(s[at]);
      if (c == '"') break;
      if (c < 0x20) return refuse("a control character in a text");
      if (c != '\\') {
        ++at;
        continue;
      }
      ++at;
      if (at >= s.size()) return refuse("a text is not closed");
      const char e = s[at++];
      if (e != 'u') {
        if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) return refuse("a bad escape");
        continue;
      }
      // A surrogate comes in pairs, the high one first.
      const std::optional<unsigned> u = unit();
      if (!u || (*u >= 0xDC00 && *u <= 0xDFFF)) return refuse("a bad escape");
      if (*u >= 0xD800 && *u <= 0xDBFF) {
        if (!eat('\\') || !eat('u')) return refuse("a lone surrogate");
        const std::optional<unsigned> low = unit();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return refuse("a lone surrogate");
      }
    }
    if (!platform::valid_utf8(s.substr(start, at - start))) return refuse("a text that is not UTF-8");
    ++at;
    return true;
  }
  bool digits() {
    if (!digit()) return refuse("a number without digits");
    while (digit()) ++at;
    return true;
  }
  bool number() {
    eat('-');
    if (!eat('0') && !digits()) return false;
    if (eat('.') && !digits()) return false;
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      return digits();
    }
    return true;
  }
  bool word(std::string_view w) {
    if (s.substr(at, w.size()) != w) return false;
    at += w.size();
    return true;
  }
};

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text, std::size_t max_depth) {
  nlohmann::json out;
  Builder builder(out, max_depth);
  const bool ok = nlohmann::json::sax_parse(text, &builder);
  if (!ok || builder.is_errored() || out.is_discarded())
    return fail("{}", builder.why.empty() ? std::string_view("not JSON") : std::string_view(builder.why));
  return out;
}

Result<std::optional<std::string_view>> top_level_member_text(std::string_view text, std::string_view key,
                                                              std::size_t max_depth) {
  MemberScan scan(text, key, max_depth);
  if (text.starts_with("\xEF\xBB\xBF")) scan.at = 3;  // a byte order mark, as the library skips it
  if (!scan.value(0, false)) return fail("{}", scan.why);
  scan.blanks();
  if (scan.at != text.size()) {
    (void)scan.refuse("more after the value");
    return fail("{}", scan.why);
  }
  if (!scan.found || *scan.found == "null") return std::optional<std::string_view>();
  return scan.found;
}

Result<nlohmann::json> top_level_member(std::string_view text, std::string_view key, std::size_t max_depth) {
  const Result<std::optional<std::string_view>> found = top_level_member_text(text, key, max_depth);
  if (!found) return std::unexpected(found.error());
  // The member's own text, read as the library reads a value.
  if (!*found) return nlohmann::json();
  return parse_json(**found);
}

}  // namespace kor::net
