#pragma once
// Physical key codes, one byte each, in the window shell's key-code order (the order of the
// keyboard's physical positions: the writing keys, the functional keys, the control pad, the
// arrows, the numpad, then the rest). Only the keys the game reads are named.
#include <cstdint>

namespace kor::input {

using KeyCode = std::uint8_t;

namespace key {
inline constexpr KeyCode kDigit0 = 5;  // Digit1..Digit9 follow
inline constexpr KeyCode kA = 19;      // the letters follow in order, Z is 44
constexpr KeyCode letter(char c) { return static_cast<KeyCode>(kA + (c - 'A')); }
inline constexpr KeyCode kAltLeft = 50;
inline constexpr KeyCode kAltRight = 51;
inline constexpr KeyCode kBackspace = 52;
inline constexpr KeyCode kControlLeft = 55;
inline constexpr KeyCode kControlRight = 56;
inline constexpr KeyCode kEnter = 57;
inline constexpr KeyCode kShiftLeft = 60;
inline constexpr KeyCode kShiftRight = 61;
inline constexpr KeyCode kSpace = 62;
inline constexpr KeyCode kTab = 63;
inline constexpr KeyCode kDelete = 72;
inline constexpr KeyCode kEnd = 73;
inline constexpr KeyCode kHome = 75;
inline constexpr KeyCode kPageDown = 77;
inline constexpr KeyCode kPageUp = 78;
inline constexpr KeyCode kArrowDown = 79;
inline constexpr KeyCode kArrowLeft = 80;
inline constexpr KeyCode kArrowRight = 81;
inline constexpr KeyCode kArrowUp = 82;
inline constexpr KeyCode kNumpadEnter = 101;
inline constexpr KeyCode kEscape = 114;
inline constexpr KeyCode kF1 = 159;  // F2..F12 follow
constexpr KeyCode function(int n) { return static_cast<KeyCode>(kF1 + (n - 1)); }
}  // namespace key

}  // namespace kor::input
