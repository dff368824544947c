#pragma once
// Environment switches and the start-up decisions read from them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kor::app {

// A variable counts as set only when present and valid UTF-8.
std::optional<std::string> env(const char* name);
bool env_set(const char* name);
// Set to anything but "0" (the empty value counts as on).
bool env_on(const char* name);

// KOR_HEADLESS on, or KOR_CAPTURE or KOR_EXPORT set unless KOR_WINDOW is on.
bool headless_wanted();
// The window size in points from KOR_SIZE ("1280x720"), 1440 x 810 when unset or malformed.
std::pair<double, double> env_size();
std::pair<double, double> parse_size(std::string_view text);
// KOR_LOSE: comma-separated seconds; parsing stops at the first piece that is not a number.
std::vector<double> parse_lose_list(std::string_view text);

[[noreturn]] void sleep_forever();
// Flushes the log and ends the process without running static destructors, so that no worker
// meets a half-destroyed library.
[[noreturn]] void exit_process(int code);

}  // namespace kor::app
