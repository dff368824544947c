#pragma once
// The installed logger: the environment-configured one writing to standard error, plus an
// in-memory ring of the recent lines that bug reports attach.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace kor::app {

// The shell's own log target.
inline constexpr std::string_view kTarget = "kor_app";

inline constexpr std::size_t kRingLines = 2000;
inline constexpr std::size_t kRingBytes = 512000;
inline constexpr std::size_t kLineBytes = 2000;

class AppLogger final : public log::Logger {
 public:
  explicit AppLogger(std::unique_ptr<log::Logger> inner);
  bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override;

  // "   12.345 INFO  kor_app: message", cut at 2000 bytes on a character boundary.
  static std::string format_line(double seconds, const log::Record& record);

 private:
  std::unique_ptr<log::Logger> inner_;
  std::chrono::steady_clock::time_point start_;
};

// Installs AppLogger over the environment-configured logger; false when one was installed.
bool install_logger();

namespace logbuf {
void push(std::string line);
std::vector<std::string> snapshot();
std::size_t bytes();
void clear();
}  // namespace logbuf

}  // namespace kor::app
