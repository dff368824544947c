#pragma once
// The record the UI pass fills for the HUD before it draws and reads back afterwards, and the
// App's side of it (what the HUD keeps from frame to frame). Light on purpose: the App holds it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/input/touch_layout.h"
#include "app/ui/geometry.h"

namespace kor::hud {

// An edge marker drawn this frame: its point in UI points and the mech it stands for.
struct ThreatPoint {
  ui::Vec2 at;
  std::uint32_t mech_id = 0;
};

inline constexpr std::uint8_t kBatteryDischarging = 0, kBatteryCharging = 1, kBatteryUnknown = 2;

struct HudInput {
  // The minimap's relief texture, kept from frame to frame (255: none made yet).
  std::uint8_t minimap_map = 255;
  std::optional<std::uint32_t> minimap_texture;
  // Written: the edge markers of this frame.
  std::vector<ThreatPoint> threat_points;
  std::optional<std::string> banner;
  float banner_alpha = 0.0f;
  float battery_level = 1.0f;  // 0..1
  std::uint8_t battery_state = kBatteryUnknown;
  std::array<float, 4> safe_insets{};  // left, top, right, bottom, points
  // Written every frame: the tutorial panel's skip button, or none.
  std::optional<ui::Rect> tutorial_card;
  std::optional<ui::Vec2> pointer_aim;  // points
  bool pause_options_open = false;
  bool touch_ui = false;
  // For the touch controls and what keeps clear of them.
  std::optional<touch::TouchLayout> touch_layout;
  // The current pad family byte: 0 no gamepad in use, 1..4 its family + 1 (larger: the first).
  std::uint8_t pad_family = 0;
};

// What the App keeps for the HUD: the record from frame to frame.
struct HudFeed {
  HudInput input;
};

}  // namespace kor::hud
