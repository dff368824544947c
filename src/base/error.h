#pragma once
// Errors are values: a short lower-case message with the subject's prefix.
#include <expected>
#include <source_location>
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

// States that cannot occur end here. The app later installs a hook (crash screen, telemetry); a
// hook installed later keeps the earlier one (`panic_hook`) and calls it first.
using PanicHook = void (*)(std::string_view message);
void set_panic_hook(PanicHook hook);
PanicHook panic_hook();
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());
// Where the panic in progress on this thread was raised, "file:line" (the file from the
// source folder down); empty outside a panic.
std::string_view panic_place();

}  // namespace kor
