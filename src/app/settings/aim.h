#pragma once
// How the guns aim, for mouse and keyboard and for the gamepad: process-wide values of the
// event-loop thread, loaded at start and stored at every change in aim.ron and pad_aim.ron
// (plain words).
#include <cstdint>
#include <optional>
#include <string_view>

namespace kor::aim {

enum class AimMode : std::uint8_t { Lock, Free };

// "lock"/"lock-on" and "free"/"free-aim", trimmed, case-sensitive.
std::optional<AimMode> parse_mode(std::string_view text);

void load();
void save(bool free);
void save_pad(bool manual, bool assist);
void set_pad_manual(bool manual);
void toggle_assist();

bool is_free();
bool pad_manual();
bool pad_assist();
// Slower turning near an enemy while aim assist is on.
float turn_factor(bool near_enemy, float offset);

// Texts of the options screen and the aim tutorial, in the current language; the labels and
// descriptions are of the value in force unless the caller names one (a row of each choice).
std::string_view mode_label(bool free = is_free());
std::string_view mode_description(bool free = is_free());
std::string_view pad_label(bool manual = pad_manual());
std::string_view pad_description(bool manual = pad_manual());
std::string_view assist_label(bool assist = pad_assist());
std::string_view assist_hint();
std::string_view tutorial_touch_hint();
std::string_view tutorial_touch_fire_hint();
std::string_view tutorial_pad_hint();
std::string_view tutorial_pad_fire_hint();

}  // namespace kor::aim
