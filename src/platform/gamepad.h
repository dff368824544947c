#pragma once
// Gamepads through SDL's game controller API, on the event-loop thread only: the library starts
// on first use (once per thread, no retry), polls the connected pads and plays rumble.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kor::platform {

struct PadReading {
  std::string name;
  std::optional<std::uint16_t> vendor;
  bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
  float left_x = 0, left_y = 0, right_x = 0, right_y = 0;  // -1..1, up positive
  float left_trigger = 0, right_trigger = 0;                // 0..1, analog
  bool south = false, east = false, west = false, north = false;
  bool left_shoulder = false, right_shoulder = false, start = false;
};

// The connected pads, in the library's order; none when the library could not start.
std::optional<std::vector<PadReading>> poll_pads();
// Stops the rumble still playing, then plays both motors at `magnitude` for `ticks` of 50 ms on
// every connected pad; zero ticks only stops.
void rumble_pads(std::uint16_t magnitude, std::uint32_t ticks);
// Whether a pad opened by the last poll has rumble motors.
bool pads_rumble();

}  // namespace kor::platform
