#pragma once
// The App's small state around the match: the options screen's actions, the quality the player
// picked, toasts, the overlay and tap targets the screens register, and the pointer captures.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/camera_style.h"

namespace kor::app {

enum class OptionKind : std::uint8_t {
  Options, Back, Stats, Calibrate, Graphics, Quality, Languages, Pick, Site, Mail, Legal, Bug, Update,
  Snooze, Version, Developer, DevOff, Camera, Drone, Aim, AimPick, PadAimPick, PadAssist, GpuSmoke,
  Progress, MechModel, Sound, Volume,
};

// One action of the options screen with its payload.
struct OptionsAction {
  OptionKind kind = OptionKind::Back;
  std::optional<std::uint64_t> quality;  // Quality: none is automatic
  std::optional<std::uint8_t> lang;      // Pick: none follows the system
  std::uint8_t value = 0;                // Drone: the style; Volume: 0..100
  bool flag = false;                     // Update: from the banner; AimPick, PadAimPick; Volume: commit
};

// The action as its variant's name with its payload as tuple fields: "Back", "Quality(2)",
// "Quality(none)", "Pick(3)", "Drone(1)", "Volume(40, true)".
std::string debug_text(const OptionsAction& action);
std::ostream& operator<<(std::ostream& out, const OptionsAction& action);

// The menu event an options action sends before it takes effect; empty for none (the version
// line, and a volume that is not committed).
std::string option_menu_name(const OptionsAction& action, bool pad_assist_now);

// The options' graphics choice, taken by the next frame.
struct QualityPick {
  std::optional<std::uint64_t> level;  // none is automatic
};

struct Toast {
  std::string text;
  double seconds = 0;
};

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool contains(float x, float y, float grow) const {
    return x >= left - grow && x <= right + grow && y >= top - grow && y <= bottom + grow;
  }
};

// What the screens put on top of the world, kept up to date by the frame and its UI pass.
struct Overlay {
  std::array<float, 2> pause_anchor{0, 0};
  std::optional<Rect> skip_card;
  bool hud_hidden = false;
  bool touch_controls = false;
  bool fullscreen_button = true;  // outside TV mode
};

// Tap targets registered by the screens in the last UI pass.
struct TapTargets {
  struct MapTile {
    Rect rect;
    std::uint8_t map = 0;  // 255: the tutorial
  };
  struct OptionRow {
    Rect rect;
    OptionsAction action;
  };
  struct PauseCard {
    Rect rect;
    std::uint8_t code = 0, argument = 0;
  };
  struct Card {
    Rect rect;
    std::uint8_t choice = 0;
  };
  std::vector<MapTile> map_tiles;
  std::vector<OptionRow> option_rows;
  std::vector<PauseCard> pause_cards;
  std::vector<Card> onboarding_cards;
  std::vector<Rect> consent_cards;
};

struct PointerCapture {
  bool held = false;
  std::uint64_t pointer = 0;  // a touch id, or kMousePointer
};
inline constexpr std::uint64_t kMousePointer = ~std::uint64_t{0};

// The volume slider as the options screen drew it this frame.
struct VolumeSlider {
  bool valid = false;
  Rect rect;
  float track_left = 0, track_right = 0;
  PointerCapture drag;
};

// The volume a slider drag at x gives: 0 to 100 in steps of ten, halves away from zero.
std::uint8_t slider_value(float x, float track_left, float track_right);

}  // namespace kor::app

