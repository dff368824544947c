#pragma once
// Errors are values: a short lower-case message with the subject's prefix.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace kor {

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

template <class... A>
std::unexpected<Error> fail(fmt::format_string<A...> f, A&&... args) {
  return std::unexpected(Error{fmt::format(f, std::forward<A>(args)...)});
}

// States that cannot occur end here. The app later installs a hook (crash screen, telemetry).
using PanicHook = void (*)(std::string_view message);
void set_panic_hook(PanicHook hook);
[[noreturn]] void panic(std::string_view message);

}  // namespace kor
