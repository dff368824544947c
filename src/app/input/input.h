#pragma once
// The App's record of keys, mouse buttons, the cursor, touches, tap targets and pads, kept
// between window events and frames, and one frame's player actions from touch or pad. The
// match flow reads it when it builds the player's tick input.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/input/keys.h"
#include "app/input/touch_layout.h"

namespace kor::input {

using Point = std::array<float, 2>;

inline constexpr std::uint8_t kNoButton = 255;
enum class TouchButton : std::uint8_t { Dodge = 0, Salvo = 1, Fly = 2, Kick = 3 };
enum class TouchMode : std::uint32_t { Stick = 0, Aim = 1, Target = 2 };
enum class Phase : std::uint8_t { Started = 0, Moved = 1, Ended = 2, Cancelled = 3 };

struct Touch {
  std::uint64_t id = 0;
  Point start{}, origin{}, current{}, anchor{}, previous{};
  TouchMode mode = TouchMode::Stick;
  std::uint32_t target_key = 0;
  float age = 0, travel = 0, hold = 0, cooldown = 0;
  std::uint32_t swiping = 0;
  float swipe_time = 0;
  std::int8_t swipe_dir = 0;
  Point swipe_last{};
  std::uint8_t button = kNoButton;
};

struct TapTarget {
  float x = 0, y = 0;
  std::uint32_t key = 0;
};

// Bits of Actions::bits.
inline constexpr std::uint32_t kBitAim = 1u << 0;   // a free aiming touch, or the pad's fire
inline constexpr std::uint32_t kBitSalvo = 1u << 8;
inline constexpr std::uint32_t kBitDodge = 1u << 16;
inline constexpr std::uint32_t kBitFly = 1u << 24;  // pressed this frame

struct Actions {
  std::uint32_t select_flag = 0, select_key = 0;
  std::int32_t pad_code = 0;             // always 0
  std::array<float, 2> pad_right{};      // the raw right stick of the last pad
  std::uint32_t pad_marker = 0;          // 1 when the record came from the pads
  std::array<float, 2> stick{};          // movement, length at most 1
  std::array<float, 2> look{};           // aiming drag of this frame, points
  std::array<float, 2> look2{};          // the right stick in manual aim, -1..1
  std::uint32_t bits = 0;
  std::uint8_t fly = 0, kick = 0;
  std::uint8_t pad_flag = 0;             // left shoulder pressed in manual aim
  std::int8_t swipe = 0;                 // -1, 0, +1: switch target
  bool operator==(const Actions&) const = default;
};

struct InputState {
  std::vector<KeyCode> pressed;  // went down since the frame last took the list
  std::vector<Touch> touches;    // in order of arrival
  std::vector<TapTarget> targets;
  Actions actions;
  std::uint32_t tap_flag = 0, tap_key = 0;
  std::optional<Actions> pad;
  std::optional<touch::TouchLayout> layout;
  std::unordered_set<KeyCode> held;  // only tested for membership, never iterated
  std::optional<Point> cursor;        // physical pixels
  bool cursor_grabbed = false;
  std::array<bool, 3> mouse_buttons{};  // left, middle, right
  std::array<bool, 3> mouse_pressed{};  // went down since the frame last took them
  bool touch_used = false;
  bool pad_connected = false;
  bool pad_active = false;
  bool dodge_started = false, fly_started = false, kick_started = false;
  bool kick_available = false;
  std::int8_t pending_swipe = 0;

  bool is_held(KeyCode k) const { return held.contains(k); }
};

enum class KeyState : std::uint8_t { Pressed = 0, Released = 1 };

void key_state(InputState& in, KeyCode key, KeyState state);
void reset(InputState& in);
void touch_event(InputState& in, std::uint64_t id, Phase phase, float x, float y, touch::TouchLayout layout);
void touch_remove(InputState& in, std::uint64_t id);
void touch_gestures(InputState& in, float dt);

}  // namespace kor::input
