#pragma once
// Named settings: a developer or automation value given in the environment (korBenchFps as
// KOR_BENCH_FPS) or on the command line (-korBenchFps 45). Read afresh on every call.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kor::tune {

// "korBenchFps" gives "KOR_BENCH_FPS".
std::string setting_env_name(std::string_view key);
// The value from the environment, else from the program's command line.
std::optional<std::string> setting(std::string_view key);
// The same with the arguments given (the program's name first).
std::optional<std::string> setting(std::string_view key, std::span<const std::string> args);

}  // namespace kor::tune
