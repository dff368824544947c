#pragma once
// Small texts shared by several screens and the co-pilot: camera mode names, the tutorial's pad
// prompts, objective lines and progress counters, each in the language in effect.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/lang/lang.h"

namespace kor::lang {

// `style` is the camera style byte: 0 agile, 1 action, 2 cinema, 3 first person.
std::string_view camera_mode_name(std::uint8_t style);
std::string_view camera_mode_blurb(std::uint8_t style);

// Pad prompts; each button stands as one private-use glyph that the text layout draws as a chip.
char32_t button_glyph(std::uint32_t button);
std::string fire_prompt();
std::string jump_prompt();
std::string kick_prompt();
std::string rockets_prompt();
std::string switch_target_prompt();
std::string press_button(std::uint32_t button);

// `kind` is the running contract's index (0 to 5); `alternative` picks the spotter line of kind 4.
std::string objective_line(std::uint8_t kind, float distance_m, ClockSide side, bool alternative);
std::string objective_line_in_english(std::uint8_t kind, float distance_m, ClockSide side, bool alternative);

std::string_view drone_label();

std::string objective_counter(std::uint8_t kind, std::uint8_t sub_kind, float value, float target);
std::string objective_counter(std::uint8_t kind, std::uint8_t sub_kind, std::uint32_t value, std::uint32_t target);
std::string objective_counter_extra(std::uint8_t kind, std::uint8_t sub_kind, float value, float target);

// The counters' number forms: whole counts cut towards zero and clamped to u32, times as m:ss.
std::uint32_t whole_count(float v);
std::string clock_time(float seconds);

}  // namespace kor::lang
