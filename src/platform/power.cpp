#include "platform/power.h"

#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kor::platform {
namespace {

#if !defined(_WIN32)
std::optional<std::string> first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}
#endif

}  // namespace

std::optional<bool> on_battery() {
#if defined(_WIN32)
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status) || status.ACLineStatus == 255) return std::nullopt;
  return status.ACLineStatus == 0;
#else
  // A mains supply that says whether it is online decides; a machine without one says nothing.
  std::error_code ec;
  std::filesystem::directory_iterator it("/sys/class/power_supply", ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    if (first_line(entry.path() / "type") != "Mains") continue;
    if (const auto online = first_line(entry.path() / "online")) return *online == "0";
  }
  return std::nullopt;
#endif
}

}  // namespace kor::platform
