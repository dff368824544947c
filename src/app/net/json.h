#pragma once
// JSON that comes from outside (a server's answer, a manifest, an outbox line) read without
// exceptions: whatever the text holds, a number beyond a double's range included, the reader
// gets a value or the parser's reason, cut short where it quotes the text. Nesting is bounded, so
// that a text of brackets is refused as it is read instead of growing a tree as deep as the text
// is long.
#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kor::net {

inline constexpr std::size_t kMaxJsonDepth = 16;

// Refused with "nests deeper than {max_depth}" at the first array or object past the bound.
Result<nlohmann::json> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The value of `key` in the outermost object of a JSON text, found as the text is read: nothing
// else of it is kept, so that a text however wide costs no more than itself. Null when the text
// is no object or has no such member, and for a member that is an array or an object; the last
// one of a key given twice. A text the grammar refuses, or nested past the bound, is refused.
Result<nlohmann::json> top_level_member(std::string_view text, std::string_view key,
                                        std::size_t max_depth = kMaxJsonDepth);
// The same member's text as it stands in `text`, nothing built of it: for a reader that sees by
// its length alone that it is no value it takes. None where `top_level_member` gives null.
Result<std::optional<std::string_view>> top_level_member_text(std::string_view text, std::string_view key,
                                                              std::size_t max_depth = kMaxJsonDepth);

}  // namespace kor::net
