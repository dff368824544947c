#pragma once
// Bytes as text for the outbox files and headers: the URL-safe alphabet ("-" and "_"), no
// padding. The decoder takes nothing outside the alphabet ("=", "+", "/", blanks and line breaks
// make it fail) and drops the bits left over after the last whole byte.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kor::base64url {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace kor::base64url
