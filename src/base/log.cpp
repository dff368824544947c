#include "base/log.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace kor::log {
namespace {

std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;
std::unique_ptr<Logger> g_owned;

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

bool target_matches(std::string_view prefix, std::string_view target) {
  if (prefix.empty()) return true;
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
    logger_->set_level(spdlog::level::trace);
    logger_->set_pattern("%^%-5l%$ %v");
  }
  bool enabled(Level level, std::string_view target) const override {
    return filter_.admits(level, target);
  }
  void log(const Record& r) override {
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
      std::uint8_t n = level_number(item, &ok);
      // A bare word that is no level names a target, enabled at every level.
      f.directives_.push_back(ok ? Directive{"", n} : Directive{std::string(item), 5});
    } else {
      std::uint8_t n = level_number(trim(item.substr(eq + 1)), &ok);
      if (ok) f.directives_.push_back({std::string(trim(item.substr(0, eq))), n});
      else if (bad) bad->emplace_back(item);
    }
  }
  if (f.directives_.empty()) f.directives_.push_back({"", 1});  // errors only, as an empty filter
  return f;
}

Filter Filter::default_filter() { return parse("info,kor_gpu::dawn=warn,kor_gpu::tint=warn"); }

bool Filter::admits(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const Directive& d : directives_) {
    if (!target_matches(d.target, target)) continue;
    if (!best || d.target.size() >= best->target.size()) best = &d;
  }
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

std::unique_ptr<Logger> make_env_logger(std::vector<std::string>* bad) {
  const char* filter = std::getenv(kFilterVariable);
  const char* style = std::getenv(kStyleVariable);
  std::vector<std::string> unread;
  Filter f = filter ? Filter::parse(filter, &unread) : Filter::default_filter();
  if (!unread.empty()) {
    // Nothing but mistakes: the default, so that the warning about them and the rest show.
    std::size_t items = 0;
    for (std::string_view spec = filter; !spec.empty();) {
      const std::size_t comma = spec.find(',');
      items += !trim(spec.substr(0, comma)).empty();
      spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
    }
    if (items == unread.size()) f = Filter::default_filter();
  }
  if (bad) *bad = std::move(unread);
  return make_stderr_logger(std::move(f), parse_style(style ? style : ""));
}

void bad_switch(std::string_view target, std::string_view name, std::string_view value, std::string_view why) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> warned;
  {
    std::lock_guard lock(mutex);
    if (!warned.emplace(name).second) return;
  }
  warn(target, "{}: \"{}\" {}", name, value, why);
}

bool install(std::unique_ptr<Logger> logger) {
  std::lock_guard lock(g_install_mutex);
  if (g_owned) return false;
  g_owned = std::move(logger);
  g_logger.store(g_owned.get(), std::memory_order_release);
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
