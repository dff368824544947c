/*
 * Looks up environment switches and turns their text into values, with a fallback where the text
 * does not parse. The size and time-list parsers work on plain text and share one strict number
 * reader, so they can be used without the environment. The process's final wait and exit are here
 * too.
 */
#include "app/shell/env.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/settings/switches.h"
#include "base/log.h"
#include "platform/env.h"

namespace kor::app {
namespace {

// A decimal number as a whole text: no blanks, no trailing characters.
std::optional<double> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Comparing end with the end of the text refuses "12px", of which only 12 was read. from_chars
  // does accept "nan", so a caller that cannot use it must test for it.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> env(const char* name) { return platform::env_text(name); }

bool env_set(const char* name) { return env(name).has_value(); }

bool env_on(const char* name) {
  const auto value = env(name);
  return value && *value != "0";
}

bool headless_wanted() { return kor::env::headless_wanted(); }

std::pair<double, double> parse_size(std::string_view text) {
  constexpr std::pair<double, double> kDefault{1440.0, 810.0};
  // The split is at the first x, so "1280x720x2" leaves "720x2" as the height, and one bad half
  // discards both.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return kDefault;
  const auto width = parse_number(text.substr(0, x));
  const auto height = parse_number(text.substr(x + 1));
  if (!width || !height) return kDefault;
  return {*width, *height};
}

std::pair<double, double> env_size() {
  const auto value = env("KOR_SIZE");
  return parse_size(value ? std::string_view(*value) : std::string_view());
}

std::vector<double> parse_lose_list(std::string_view text) {
  std::vector<double> times;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    const auto value = parse_number(piece);
    // A NaN would break the ordering that the sort below relies on. Pieces before the stop are
    // kept: "3, 1.5,x,9" returns 1.5 and 3.
    if (!value || std::isnan(*value)) break;
    times.push_back(*value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(times.begin(), times.end());
  return times;
}

void sleep_forever() {
  while (true) std::this_thread::sleep_for(std::chrono::seconds(5));
}

void exit_process(int code) {
  // _Exit does not promise to flush open streams, so whatever is still buffered has to be written
  // out first.
  log::flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kor::app
