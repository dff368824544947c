/*
 * Derives one power reading from whatever the system offers: a walk over the supply folders on
 * Linux, SDL's power state elsewhere. Facts gathered from all the supplies are first merged into
 * flags and sums, and only then turned into a status, so the order of the folders does not matter.
 * The battery gauge and the on-battery question are both answered from that status.
 */
#include "platform/power.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#if !defined(__linux__)
#include <SDL.h>
#endif

namespace kor::platform {
namespace {

// The first line of a small sysfs file, without its line end.
std::optional<std::string> line_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The whole line must be a number: "87" gives 87, while "87%" or an empty line gives none.
std::optional<int> number_of(const std::filesystem::path& file) {
  const auto text = line_of(file);
  if (!text) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PowerStatus> power_status_from(const std::string& supplies) {
  std::error_code ec;
  std::filesystem::directory_iterator it(supplies, ec);
  if (ec) return std::nullopt;
  bool mains_seen = false, mains_online = false, battery = false, plugged = false, charging = false,
       discharging = false;
  int percent_sum = 0, percents = 0;
  for (const auto& entry : it) {
    const std::filesystem::path& dir = entry.path();
    const std::string type = line_of(dir / "type").value_or("");
    if (type == "Mains" || type == "USB") {
      mains_seen = true;
      // One adapter online is enough; a missing or unreadable file does not equal 1 and so counts
      // as offline.
      mains_online = mains_online || number_of(dir / "online") == 1;
    } else if (type == "Battery") {
      if (line_of(dir / "scope") == "Device") continue;  // a peripheral's own battery
      // Only a plain 0 rules the battery out; without this file it still counts.
      if (number_of(dir / "present") == 0) continue;
      battery = true;
      const std::string status = line_of(dir / "status").value_or("");
      charging = charging || status == "Charging";
      plugged = plugged || status == "Charging" || status == "Full" || status == "Not charging";
      discharging = discharging || status == "Discharging";
      if (const auto c = number_of(dir / "capacity"); c && *c >= 0) {
        percent_sum += std::min(*c, 100);
        ++percents;
      }
    }
  }
  PowerStatus s;
  // An adapter's word outranks the batteries' status. Without an adapter, one discharging battery
  // outweighs another that is full, and a battery with none of the known statuses leaves the line
  // at 255.
  if (mains_seen) s.ac_line = mains_online ? 1 : 0;
  else if (discharging) s.ac_line = 0;
  else if (plugged || !battery) s.ac_line = 1;  // a desktop without any supply runs on mains
  if (battery) {
    s.battery_flag = s.ac_line == 1 && charging ? 8 : 0;
    // A plain average, rounded down: batteries at 80 and 45 give 125 / 2 = 62.
    if (percents > 0) s.percent = static_cast<std::uint8_t>(percent_sum / percents);
  }
  return s;
}

std::optional<PowerStatus> power_status() {
#if defined(__linux__)
  return power_status_from("/sys/class/power_supply");
#else
  int percent = -1;
  PowerStatus s;
  switch (SDL_GetPowerInfo(nullptr, &percent)) {
    case SDL_POWERSTATE_ON_BATTERY: s.ac_line = 0; s.battery_flag = 0; break;
    case SDL_POWERSTATE_CHARGING: s.ac_line = 1; s.battery_flag = 8; break;
    case SDL_POWERSTATE_CHARGED: s.ac_line = 1; s.battery_flag = 0; break;
    case SDL_POWERSTATE_NO_BATTERY: s.ac_line = 1; break;
    default: return std::nullopt;
  }
  // Without a battery the flag is still 128, so the percentage stays unknown.
  if (s.battery_flag < 128 && percent >= 0) s.percent = static_cast<std::uint8_t>(std::min(percent, 100));
  return s;
#endif
}

std::optional<Battery> battery_of(const std::optional<PowerStatus>& s) {
  // The unknown percentage, 255, is caught by the range test, so it never reaches the gauge as a
  // full battery.
  if (!s || s->percent >= 101 || s->battery_flag >= 128) return std::nullopt;
  return Battery{std::min(static_cast<float>(s->percent) / 100.0f, 1.0f), s->ac_line == 1};
}

std::optional<bool> on_battery() {
  const auto s = power_status();
  if (!s) return std::nullopt;
  return s->ac_line == 0;
}

}  // namespace kor::platform
