#include "app/net/json.h"

#include <fmt/format.h>

namespace kor::net {
namespace {

// The library's own tree builder with exceptions off, keeping the reason it would have thrown,
// and stopping at the first array or object past the depth.
struct Builder : nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  Builder(nlohmann::json& out, std::size_t max) : json_sax_dom_parser(out, false), max_depth(max) {}
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    if (why.empty()) why = e.what();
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

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text, std::size_t max_depth) {
  nlohmann::json out;
  Builder builder(out, max_depth);
  const bool ok = nlohmann::json::sax_parse(text, &builder);
  if (!ok || builder.is_errored() || out.is_discarded())
    return fail("{}", builder.why.empty() ? std::string_view("not JSON") : std::string_view(builder.why));
  return out;
}

}  // namespace kor::net
