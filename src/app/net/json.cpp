#include "app/net/json.h"

namespace kor::net {
namespace {

// The library's own tree builder with exceptions off, keeping the reason it would have thrown.
struct Builder : nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  explicit Builder(nlohmann::json& out) : json_sax_dom_parser(out, false) {}
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    if (why.empty()) why = e.what();
    return json_sax_dom_parser::parse_error(at, token, e);
  }
  std::string why;
};

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text) {
  nlohmann::json out;
  Builder builder(out);
  const bool ok = nlohmann::json::sax_parse(text, &builder);
  if (!ok || builder.is_errored() || out.is_discarded())
    return fail("{}", builder.why.empty() ? std::string_view("not JSON") : std::string_view(builder.why));
  return out;
}

}  // namespace kor::net
