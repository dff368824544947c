#pragma once
// The process environment and command line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kor::platform {

// The variable's value when it is set and is valid UTF-8; nothing otherwise. A value that is not
// UTF-8 is warned about once, naming the variable and never showing the value (an address in it
// by its scheme and host only).
std::optional<std::string> env_text(const char* name);
// A switch that names where something is sent. Set to a value that is not UTF-8, it is warned
// about as `env_text` warns and has no text: its sender sends nothing, as with an empty value,
// and never takes it for unset, which would mean the built-in address.
struct AddressSwitch {
  bool set = false;
  std::optional<std::string> text;  // set and UTF-8
};
AddressSwitch env_address(const char* name);
// An unsigned decimal count: digits only after one optional "+", no blanks, no overflow.
std::optional<std::uint64_t> parse_count(std::string_view text);
// The variable read as such a count; nothing when unset or when it does not read.
std::optional<std::uint64_t> env_count(const char* name);
// Whether the variable is set at all, whatever its value.
bool env_present(const char* name);
// The program's arguments, its own name first.
std::vector<std::string> command_line();
// The user's preferred interface languages, most preferred first ("de-DE", "en").
std::vector<std::string> preferred_languages();
// Milliseconds since 1970-01-01 UTC; 0 for a clock set before it.
long long unix_millis();

bool valid_utf8(std::string_view bytes);

}  // namespace kor::platform
