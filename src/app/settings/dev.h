#pragma once
// Developer switches: developer mode (the menus show their testing tools) and the textured mech
// model (the mechs drawn from the built-in textured model). Read once at start from KOR_DEV and
// KOR_MECH_MODEL, else from developer.ron and mech-model.ron, which are on only when they hold
// exactly "on"; changed from the options and stored at once. Event-loop thread only.
#include <chrono>
#include <cstdint>
#include <optional>

namespace kor::dev {

void start();
bool developer();
bool textured_mech();
// The handling model of KOR_BOOM (0 classic .. 3 hollywood), none without one.
std::optional<std::uint8_t> mech_model();
void set_developer(bool on);
void set_mech_model(bool on);

// A press of the options' version entry: presses in quick succession turn developer mode on.
// True when this press did.
bool version_tap();
bool version_tap(std::chrono::steady_clock::time_point now);
inline constexpr int kUnlockTaps = 7;
inline constexpr float kTapInterval = 0.6f;  // seconds between presses that still count

}  // namespace kor::dev
