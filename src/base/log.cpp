/*
 * Filters log records by comma-separated directives and writes the admitted ones to standard
 * error. A call goes through the free functions to the one installed Logger, found through an
 * atomic pointer; with none installed, it does nothing. Warnings about unreadable switches take a
 * side path: they are deduplicated by name, held under a mutex of their own while there is no
 * logger, and written by install once it has published the pointer.
 */
#include "base/log.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace kor::log {
namespace {

std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;
std::unique_ptr<Logger> g_owned;

// Case matters. An unknown word returns 0 just as "off" does, so callers must look at `ok` before
// using the number. The numbers match the Level values, which lets admits compare the two
// directly.
std::uint8_t level_number(std::string_view word, bool* ok) {
  *ok = true;
  if (word == "off") return 0;
  if (word == "error") return 1;
  if (word == "warn") return 2;
  if (word == "info") return 3;
  if (word == "debug") return 4;
  if (word == "trace") return 5;
  *ok = false;
  return 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A module path of this program, as every record's target is: "kor_" words joined by "::".
bool is_target(std::string_view name) {
  if (!name.starts_with("kor_")) return false;
  // Each pass checks one word up to the next separator. "kor_app::bug" passes as "kor_app", then
  // "bug"; "kor_app::" fails because the word after the separator is empty, and "kor_app:bug"
  // fails on its single colon.
  while (true) {
    const std::size_t sep = name.find("::");
    const std::string_view word = name.substr(0, sep);
    if (word.empty() || word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string_view::npos)
      return false;
    if (sep == std::string_view::npos) return true;
    name.remove_prefix(sep + 2);
  }
}

// The length of the UTF-8 sequence at the front of `s`, or 0 when it is none.
std::size_t sequence_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would pass
  // U+10FFFF, so these give 0.
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) ||
      (lead == 0xF4 && b(1) > 0x8F))
    return 0;
  return n;
}

bool target_matches(std::string_view prefix, std::string_view target) {
  if (prefix.empty()) return true;
  // A target shorter than the prefix fails here, so the substr below starts within the target.
  // With prefix "kor_gpu", "kor_gpu::dawn" matches and "kor_gpux" does not.
  if (target.substr(0, prefix.size()) != prefix) return false;
  return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

class StderrLogger final : public Logger {
 public:
  StderrLogger(Filter filter, Style style) : filter_(std::move(filter)) {
    auto mode = style == Style::Always  ? spdlog::color_mode::always
                : style == Style::Never ? spdlog::color_mode::never
                                        : spdlog::color_mode::automatic;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    logger_ = std::make_shared<spdlog::logger>("kor", std::move(sink));
    // spdlog's own default level, info, would drop debug and trace records that the filter
    // admitted.
    logger_->set_level(spdlog::level::trace);
    logger_->set_pattern("%^%-5l%$ %v");
  }
  bool enabled(Level level, std::string_view target) const override {
    return filter_.admits(level, target);
  }
  void log(const Record& r) override {
    // write() calls log without asking enabled, so the filter has to be applied here too.
    if (!enabled(r.level, r.target)) return;
    logger_->log(to_spdlog(r.level), "{}: {}", r.target, r.message);
  }
  void flush() override { logger_->flush(); }

 private:
  Filter filter_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

Filter Filter::parse(std::string_view spec, std::vector<std::string>* bad) {
  Filter f;
  while (!spec.empty()) {
    auto comma = spec.find(',');
    std::string_view item = trim(spec.substr(0, comma));
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    if (item.empty()) continue;
    auto eq = item.find('=');
    bool ok = false;
    if (eq == std::string_view::npos) {
      // A bare word is a level for every target, or a target enabled at every level.
      const std::uint8_t n = level_number(item, &ok);
      if (ok) f.directives_.push_back({"", n});
      else if (is_target(item)) f.directives_.push_back({std::string(item), 5});
      else if (bad) bad->emplace_back(item);
    } else {
      // "=debug" has an empty target and works like a bare "debug"; "kor_app=" has no level and is
      // listed as bad.
      const std::string_view target = trim(item.substr(0, eq));
      const std::uint8_t n = level_number(trim(item.substr(eq + 1)), &ok);
      if (ok && (target.empty() || is_target(target))) f.directives_.push_back({std::string(target), n});
      else if (bad) bad->emplace_back(item);
    }
  }
  // Nothing that reads (an empty filter included): the default, so that its lines still show.
  if (f.directives_.empty()) return default_filter();
  return f;
}

// parse falls back to this function when no directive reads, so at least one piece of this string
// must stay readable, or the two would call each other without end.
Filter Filter::default_filter() { return parse("info,kor_gpu::dawn=warn,kor_gpu::tint=warn"); }

bool Filter::admits(Level level, std::string_view target) const {
  if (level <= Level::Warn && target == kFilterTarget) return true;
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (!target_matches(d.target, target)) continue;
    // On equal length the later directive wins: "info,debug" admits debug.
    if (!best || d.target.size() >= best->target.size()) best = &d;
  }
  // With no matching directive the record is refused. Under the default filter, Info (3) for
  // "kor_gpu::dawn" meets the longer directive's 2 and is refused, though the empty target would
  // allow 3.
  return best && static_cast<std::uint8_t>(level) <= best->max;
}

Style parse_style(std::string_view value) {
  if (value == "always") return Style::Always;
  if (value == "never") return Style::Never;
  return Style::Auto;
}

std::unique_ptr<Logger> make_stderr_logger(Filter filter, Style style) {
  return std::make_unique<StderrLogger>(std::move(filter), style);
}

std::unique_ptr<Logger> make_env_logger(std::optional<std::string_view> filter, std::optional<std::string_view> style,
                                        std::vector<std::string>* bad) {
  Filter f = filter ? Filter::parse(*filter, bad) : Filter::default_filter();
  return make_stderr_logger(std::move(f), parse_style(style.value_or("")));
}

std::string printable(std::string_view text, std::size_t most) {
  std::string out;
  const std::size_t whole = text.size();
  for (std::size_t chars = 0; !text.empty(); ++chars) {
    // Tested only while text remains, so a text of exactly `most` characters comes out whole,
    // without the ellipsis.
    if (chars == most) {
      out += fmt::format("\u2026 ({} bytes)", whole);
      break;
    }
    const std::size_t n = sequence_length(text);
    const auto lead = static_cast<unsigned char>(text.front());
    // Control characters (C0, DEL and C1) would reach a terminal as commands or break the line;
    // bytes that are no UTF-8 are shown as bytes.
    if (n == 0 || lead < 0x20 || lead == 0x7F) {
      if (lead == '\n') out += "\\n";
      else if (lead == '\r') out += "\\r";
      else if (lead == '\t') out += "\\t";
      else out += fmt::format("\\x{:02x}", lead);
      text.remove_prefix(1);
    } else if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[1]));
      text.remove_prefix(2);
    } else {
      out += text.substr(0, n);
      text.remove_prefix(n);
    }
  }
  return out;
}

namespace {

struct Switches {
  std::mutex mutex;
  std::set<std::string, std::less<>> warned;
  // Warnings of switches read before a logger was installed (the logger's own among them),
  // written once one is.
  std::vector<std::pair<std::string, std::string>> held;
};
Switches& switches() {
  static Switches* s = new Switches();  // outlives every thread that may still read a switch at exit
  return *s;
}

}  // namespace

namespace {

void warn_switch(std::string_view target, std::string_view name, std::optional<std::string_view> value,
                 std::string_view why) {
  Switches& s = switches();
  std::string message;
  {
    std::lock_guard lock(s.mutex);
    // Keyed by name alone: a second warning about the same switch is dropped even if its value,
    // reason or target differs.
    if (!s.warned.emplace(name).second) return;
    message = value ? fmt::format("{}: \"{}\" {}", name, printable(*value, kShownValueChars), printable(why, kShownWhyChars))
                    : fmt::format("{}: {}", name, printable(why, kShownWhyChars));
    // Checked under the mutex that install takes after publishing the logger. A warning that finds
    // no logger is therefore queued before install swaps the list out, and is not left behind.
    if (installed() == nullptr) {
      s.held.emplace_back(target, std::move(message));
      return;
    }
  }
  // Written after the lock is released, as a logger that itself reported a bad switch would
  // otherwise lock the same mutex twice.
  if (enabled(Level::Warn, target)) write(Level::Warn, target, message);
}

}  // namespace

void bad_switch(std::string_view target, std::string_view name, std::string_view value, std::string_view why) {
  warn_switch(target, name, value, why);
}

void bad_switch(std::string_view target, std::string_view name, std::string_view why) {
  warn_switch(target, name, std::nullopt, why);
}

bool install(std::unique_ptr<Logger> logger) {
  {
    std::lock_guard lock(g_install_mutex);
    if (g_owned) return false;
    g_owned = std::move(logger);
    // The release pairs with the acquire in installed(), so a thread that sees the pointer also
    // sees the fully built logger.
    g_logger.store(g_owned.get(), std::memory_order_release);
  }
  std::vector<std::pair<std::string, std::string>> held;
  {
    std::lock_guard lock(switches().mutex);
    held.swap(switches().held);
  }
  // A held warning still has to pass the new logger's filter; refused ones are gone, since the
  // list has already been emptied.
  for (const auto& [target, message] : held)
    if (enabled(Level::Warn, target)) write(Level::Warn, target, message);
  return true;
}

Logger* installed() { return g_logger.load(std::memory_order_acquire); }

bool enabled(Level level, std::string_view target) {
  Logger* l = installed();
  return l && l->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (Logger* l = installed()) l->log(Record{level, target, message});
}

void flush() {
  if (Logger* l = installed()) l->flush();
}

}  // namespace kor::log
