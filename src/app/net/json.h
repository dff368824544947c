#pragma once
// JSON that comes from outside (a server's answer, a manifest, an outbox line) read without
// exceptions: whatever the text holds, a number beyond a double's range included, the reader
// gets a value or the parser's reason.
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kor::net {

Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace kor::net
