/*
 * Passes log records on to an inner logger and keeps the recent lines in memory. A record the
 * inner filter accepts goes to that logger first, then is formatted, cut to length and pushed onto
 * a ring that drops its oldest lines when full. The ring is one process-wide object, and each
 * logbuf function takes its mutex. Installing reads the filter and style first and reports bad
 * values only afterwards, through the logger just installed.
 */
#include "app/shell/logger.h"

#include <deque>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/switches.h"

namespace kor::app {
namespace {

// The mutex guards both fields. `bytes` is the sum of the line lengths plus one per line, so
// whatever changes `lines` must change it under the same lock.
struct Ring {
  std::mutex mutex;
  std::deque<std::string> lines;
  std::size_t bytes = 0;
};

Ring& ring() {
  static Ring* r = new Ring();  // outlives every thread that may still log at exit
  return *r;
}

// The longest prefix of at most `limit` bytes that does not split a UTF-8 sequence.
std::size_t boundary_at_or_below(std::string_view s, std::size_t limit) {
  // Continuation bytes have 10 as their top two bits. With a three-byte character at bytes 3 to 5,
  // a limit of 5 steps back to 3, its lead byte; a string within the limit is kept whole.
  std::size_t n = std::min(limit, s.size());
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

AppLogger::AppLogger(std::unique_ptr<log::Logger> inner)
    : inner_(std::move(inner)), start_(env::reference_instant()) {}

bool AppLogger::enabled(log::Level level, std::string_view target) const {
  return inner_->enabled(level, target);
}

void AppLogger::flush() { inner_->flush(); }

std::string AppLogger::format_line(double seconds, const log::Record& r) {
  std::string line = fmt::format("{:9.3f} {:<5} {}: {}", seconds, log::level_name(r.level), r.target,
                                 r.message);
  if (line.size() > kLineBytes) {
    line.resize(boundary_at_or_below(line, kLineBytes));
    // Added after the cut, so a shortened line can be three bytes longer than kLineBytes.
    line += "\u2026";
  }
  return line;
}

void AppLogger::log(const log::Record& record) {
  if (!inner_->enabled(record.level, record.target)) return;
  inner_->log(record);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  logbuf::push(format_line(seconds, record));
}

bool install_logger() {
  // Read before there is a logger: a value that is not UTF-8 counts as unset, and its warning
  // waits for the logger.
  const std::optional<std::string> filter = env::text(log::kFilterVariable);
  const std::optional<std::string> style = env::text(log::kStyleVariable);
  std::vector<std::string> bad;
  if (!log::install(std::make_unique<AppLogger>(log::make_env_logger(filter, style, &bad)))) return false;
  if (filter) {
    std::size_t pieces = 0;
    for (std::string_view rest = *filter; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      // Blank pieces do not count: "a, ,b" gives 2. If both are in `bad`, no directive is left and
      // the default filter holds.
      pieces += rest.substr(0, comma).find_first_not_of(" \t") != std::string_view::npos;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (pieces == 0)
      log::bad_switch(log::kFilterTarget, log::kFilterVariable, *filter, "is empty; the default filter holds");
    else if (!bad.empty())
      log::bad_switch(log::kFilterTarget, log::kFilterVariable, *filter,
                      fmt::format("has directives that do not read ({}); {}", fmt::join(bad, ", "),
                                  bad.size() == pieces ? "the default filter holds" : "they are left out"));
  }
  if (style && !style->empty() && *style != "always" && *style != "never" && *style != "auto")
    log::bad_switch(kTarget, log::kStyleVariable, *style, "is not always, never or auto; colours as the terminal allows");
  return true;
}

namespace logbuf {

void push(std::string line) {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  r.bytes += line.size() + 1;
  r.lines.push_back(std::move(line));
  // The byte limit evicts only while two lines remain, so the newest line stays even when it alone
  // exceeds kRingBytes.
  while (r.lines.size() > kRingLines || (r.lines.size() >= 2 && r.bytes > kRingBytes)) {
    r.bytes -= r.lines.front().size() + 1;
    r.lines.pop_front();
  }
}

std::vector<std::string> snapshot() {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  return {r.lines.begin(), r.lines.end()};
}

std::size_t bytes() {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  return r.bytes;
}

void clear() {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  r.lines.clear();
  r.bytes = 0;
}

}  // namespace logbuf
}  // namespace kor::app
