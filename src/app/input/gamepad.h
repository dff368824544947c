#pragma once
// Gamepads: the pad record, the family that picks the button glyphs, the change test, and the
// mapping of sticks and buttons to menu codes and game actions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/input/input.h"

namespace kor::gamepad {

enum class PadFamily : std::uint8_t { Unknown = 0, Xbox = 1, PlayStation = 2, Nintendo = 3 };

struct PadState {
  float dpad_x = 0, dpad_y = 0;  // up positive
  float left_x = 0, left_y = 0;
  float right_x = 0, right_y = 0;
  PadFamily family = PadFamily::Unknown;
  std::uint8_t connected = 0;
  std::uint8_t south = 0, east = 0, west = 0, north = 0;
  std::uint8_t left_shoulder = 0, right_shoulder = 0;
  std::uint8_t left_trigger = 0, right_trigger = 0;
  std::uint8_t start = 0;
  bool operator==(const PadState&) const = default;
};

// What the pad library reports of one pad, before the rules below make a PadState of it.
struct RawPad {
  std::string name;
  std::optional<std::uint16_t> vendor;
  bool dpad_up = false, dpad_down = false, dpad_left = false, dpad_right = false;
  float dpad_axis_x = 0, dpad_axis_y = 0;  // pads that report the d-pad as axes
  float left_x = 0, left_y = 0, right_x = 0, right_y = 0;  // up positive
  std::optional<float> left_trigger_value, right_trigger_value;  // analog, when reported
  bool left_trigger = false, right_trigger = false;
  bool south = false, east = false, west = false, north = false;
  bool left_shoulder = false, right_shoulder = false, start = false;
};

PadFamily family_of(std::optional<std::uint16_t> vendor, std::string_view name);
// The pad as the game reads it; on an axis where a d-pad button is down, the left stick is the
// d-pad's.
PadState pad_state(const RawPad& raw);
// The test pad of KOR_PAD: "used", or "x,y" for the right stick; the family from KOR_PAD_FAMILY.
PadState virtual_pad(std::string_view value, std::optional<std::string_view> family);

enum class MenuCode : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Start = 5 };

struct PadRecord {
  PadState previous;
  bool nav_latched = false;
  bool flick_latched = false;
};

struct PadMapper {
  std::vector<PadRecord> pads;
  bool had_pads = false;
  bool pad_used = false;
  bool manual_aim = false;
  std::optional<PadFamily> family_in_use;
  // Published for the screens: a pad is connected; outside a run, the first pad's right stick x.
  bool connected = false;
  float menu_right_x = 0;
};

struct Mapped {
  std::optional<input::Actions> actions;
  std::vector<MenuCode> codes;
};

bool pads_changed(const PadMapper& mapper, const std::vector<PadState>& pads);
Mapped map_pads(PadMapper& mapper, const std::vector<PadState>& pads, float dt, bool playing);
// `next` with the one-shot presses of `unread`, a record that no frame read: the jets' press, the
// turn and the target step.
input::Actions keep_presses(const input::Actions& unread, input::Actions next);

// Rumble: magnitude 0..65535 and the number of 50 ms ticks for a strength and a duration.
struct Rumble {
  std::uint16_t magnitude = 0;
  std::uint32_t ticks = 0;
};
std::optional<Rumble> rumble_of(float strength, std::uint32_t duration_ms);

}  // namespace kor::gamepad
