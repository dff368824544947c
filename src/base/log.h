#pragma once
// The logging facade. Every record carries a target, the module path of its writer
// ("kor_sim::runlog"). Until a logger is installed, records go nowhere (a switch's warning
// waits for it).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace kor::log {

enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

std::string_view level_name(Level level);  // "ERROR" ... "TRACE"

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs the process-wide logger once; a second install drops the new logger and returns false.
bool install(std::unique_ptr<Logger> logger);
Logger* installed();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);
void flush();

template <class... A>
void emit(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
  if (!enabled(level, target)) return;
  write(level, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  emit(Level::Error, target, f, std::forward<A>(args)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  emit(Level::Warn, target, f, std::forward<A>(args)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  emit(Level::Info, target, f, std::forward<A>(args)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  emit(Level::Debug, target, f, std::forward<A>(args)...);
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  emit(Level::Trace, target, f, std::forward<A>(args)...);
}

// Text from outside (a switch's value) fit for one line of the log: control characters and
// bytes that are no UTF-8 escaped ("\n", "\x1b", "\u{9b}"), and cut after `most` characters
// with "… (<n> bytes)".
std::string printable(std::string_view text, std::size_t most);
inline constexpr std::size_t kShownValueChars = 200, kShownWhyChars = 600;

// A switch whose value does not read: one warning per switch and process,
// `NAME: "value" why`, where `why` says what is used instead. Both are shown `printable`. One
// made before a logger is installed is held and written when one is.
void bad_switch(std::string_view target, std::string_view name, std::string_view value, std::string_view why);
// As above, for a value that is not shown: `NAME: why`.
void bad_switch(std::string_view target, std::string_view name, std::string_view why);

// The filter: comma-separated directives, each "level", "target" or "target=level"; the
// longest target prefix (at a "::" boundary) wins. Levels: off, error, warn, info, debug,
// trace. A target is a module path of this program ("kor_app::bug").
class Filter {
 public:
  // Directives that do not read (a word that is no level and no target) are left out and,
  // when `bad` is given, listed there; a spec with none that reads, the empty one included,
  // is the default filter.
  static Filter parse(std::string_view spec, std::vector<std::string>* bad = nullptr);
  // With the variable unset: info, the GPU layer and its shader translator at warn.
  static Filter default_filter();
  // Warnings and errors of `kFilterTarget` whatever the directives say.
  bool admits(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;  // empty: every target
    std::uint8_t max;    // 0 = off
  };
  std::vector<Directive> directives_;
};

enum class Style : std::uint8_t { Auto, Always, Never };
Style parse_style(std::string_view value);  // "always", "never", anything else auto

// Names of the logger's two environment variables.
inline constexpr const char* kFilterVariable = "KOR_LOG";
// The target of warnings about the filter itself: every filter admits them, so that one that
// silences everything else still says which of its pieces did not read.
inline constexpr std::string_view kFilterTarget = "kor_app::log";
inline constexpr const char* kStyleVariable = "KOR_LOG_STYLE";

// The logger writing to standard error as the two variables' values say (none: unset). A filter
// holding directives that do not read lists them in `bad` (the default filter is used when none
// reads).
std::unique_ptr<Logger> make_env_logger(std::optional<std::string_view> filter, std::optional<std::string_view> style,
                                        std::vector<std::string>* bad = nullptr);
std::unique_ptr<Logger> make_stderr_logger(Filter filter, Style style);

}  // namespace kor::log
