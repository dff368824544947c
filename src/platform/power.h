#pragma once
// The machine's power source and battery as the system reports them, in the terms of the
// Windows power status record: the frame polls it every few seconds, and the HUD's gauge and the
// telemetry's device record read the frame's reading or ask the same call.
#include <cstdint>
#include <optional>
#include <string>

namespace kor::platform {

struct PowerStatus {
  std::uint8_t ac_line = 255;       // 0 offline, 1 online, 255 unknown
  std::uint8_t battery_flag = 128;  // 128: no system battery; 8: charging
  std::uint8_t percent = 255;       // 0..100, 255 unknown
};

// None when the system does not say.
std::optional<PowerStatus> power_status();
// The same from a Linux power-supply folder (/sys/class/power_supply): mains adapters by their
// "online" file, system batteries by "capacity" and "status"; a device's own battery (a mouse,
// a pad) does not count. None when the folder cannot be read.
std::optional<PowerStatus> power_status_from(const std::string& supplies);

struct Battery {
  float level = 1.0f;  // 0..1
  bool charging = false;  // plugged in
  bool operator==(const Battery&) const = default;
};

// The battery reading of a status: none without a battery or a percentage.
std::optional<Battery> battery_of(const std::optional<PowerStatus>& status);
// True on battery, false on mains power, none when the system does not say.
std::optional<bool> on_battery();

}  // namespace kor::platform
