/*
 * Looks a named setting up in the environment and then among the arguments, the first hit winning.
 */
#include "app/settings/setting.h"

#include <vector>

#include "platform/env.h"

namespace kor::tune {

std::string setting_env_name(std::string_view key) {
  std::string_view rest = key;
  // "KOR_" is put in front at the end, so without this "korBenchFps" would become
  // KOR_KOR_BENCH_FPS.
  if (rest.size() >= 3 && rest.starts_with("kor")) rest.remove_prefix(3);
  std::string snake;
  for (char c : rest) {
    if (c >= 'A' && c <= 'Z') {
      if (!snake.empty()) snake += '_';
      snake += c;
    } else if (c >= 'a' && c <= 'z') {
      snake += static_cast<char>(c - 'a' + 'A');
    } else {
      snake += c;
    }
  }
  return "KOR_" + snake;
}

std::optional<std::string> setting(std::string_view key, std::span<const std::string> args) {
  if (auto v = platform::env_text(setting_env_name(key).c_str())) return v;
  const std::string flag = "-" + std::string(key);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    // A flag that ends the line counts as given, with empty text. Otherwise the next argument is
    // the value, even if it begins with "-".
    return i + 1 < args.size() ? args[i + 1] : std::string();
  }
  return std::nullopt;
}

std::optional<std::string> setting(std::string_view key) {
  const std::vector<std::string> args = platform::command_line();
  return setting(key, args);
}

}  // namespace kor::tune
