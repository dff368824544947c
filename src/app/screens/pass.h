#pragma once
// The UI pass: once a frame the whole UI, the screens and overlays in a fixed order, each of
// which returns what the player chose into the frame's action slots. No screen changes the game;
// the frame applies the slots after the pass.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/collector.h"
#include "app/screens/common.h"
#include "app/screens/options.h"
#include "app/screens/pause.h"
#include "app/screens/settings_window.h"

namespace kor::game {
struct Game;
}
namespace kor::onboard {
struct OnboardScreen;
}
namespace kor::consent {
struct ConsentScreen;
}
namespace kor::calibrate {
struct Run;
}
namespace kor::tune {
struct Tune;
}
namespace kor::hud {
struct HudInput;
}
namespace kor::input {
struct InputState;
}

namespace kor::screens {

// The frame's UI record as the screens read it.
struct FrameInfo {
  Margins margins;
  std::optional<Rect> skip_card;  // the tutorial's skip card while the HUD shows one
  bool touch_ui = false;          // the on-screen touch controls are shown
  bool touch_seen = false;        // touch input was seen
  bool overlay_hidden = false;
  std::optional<Vec2> pointer;    // points
  bool fullscreen = false, fullscreen_offered = true;
  std::optional<std::string> toast;
  float toast_left = 0;
};

struct PassInputs {
  const game::Game* game = nullptr;
  FrameInfo info;
  // The HUD's record as its step filled it (none while the HUD is hidden) and the frame's input
  // record with the touch layout: the touch controls are drawn from them.
  const hud::HudInput* hud = nullptr;
  const input::InputState* input = nullptr;
  bool cursor_grabbed = false;
  bool touch_forced = false;
  bool pad_active = false;        // a pad or remote has taken over from touch
  std::uint8_t pad_family = 0;    // 0 none, 1..4
  bool tv = false;
  std::uint8_t display_kind = 1;  // 2: no fullscreen button (a TV, or no window)
  // The pause state.
  bool developer_open = false, pause_options_open = false;
  bool pause_allowed = true;      // no form is open over the game
  bool title_options_open = false;
  bool banner_due = false;        // the title's update banner, for this build
  std::uint64_t banner_build = 0;
  const options::Context* options = nullptr;
  const options::View* view = nullptr;
  const std::string* worker_error = nullptr;
  bool smoke_on = false, smoke_blocked = false;
  bool developer = false;
  // The settings window.
  tune::Tune* tune = nullptr;
  bool settings_open = false;
  const settings::View* settings = nullptr;
  const std::optional<std::string>* shader_error = nullptr;
  // The onboarding card's state while it is up: the pass draws it over the title.
  onboard::OnboardScreen* onboard = nullptr;
  // The consent question while it is open, and a running calibration, whose screen stands in the
  // title's place.
  consent::ConsentScreen* consent = nullptr;
  const calibrate::Run* calibration = nullptr;
  // A video being made or made: its card stands in place of the HUD and the end of the run.
  bool export_shown = false;
  std::function<void()> export_card;
  // The bug form, drawn over the game; its answer is the frame's. While it is up the focus it
  // walks is its own, and no ring marks a screen behind it.
  std::function<void()> bug_form;
  bool bug_form_up = false;
};

struct UiActions {
  bool start_requested = false;
  std::uint8_t map_choice = 254;       // 0..7 a map, 255 the tutorial
  std::uint8_t menu_action = 255;
  std::pair<std::uint8_t, std::uint8_t> garage_action{255, 0};
  std::optional<app::OptionsAction> options_action;
  std::vector<app::TapTargets::MapTile> map_targets;
  std::vector<app::TapTargets::OptionRow> option_targets;
  std::optional<VolumeTarget> volume_target;
  bool skip_tutorial = false;
  std::optional<std::uint8_t> onboard_choice;  // 0 learn the basics, 1 skip
  std::uint8_t consent_choice = 255;           // the level chosen, 255 none
  bool first_operation = false;
  bool leave_to_title = false;
  bool play_again = false;
  std::pair<std::uint8_t, std::uint8_t> reel_action{254, 0};
  pause::Action pause_action;
  std::vector<app::TapTargets::PauseCard> pause_targets;  // emptied whenever the pause screen is not called
  std::optional<std::uint64_t> banner_seen;  // the update banner of that build was on screen
};

// Touch-style screens: touch was seen or is forced, and no pad has taken over.
inline bool touch_mode(const PassInputs& in) { return (in.info.touch_seen || in.touch_forced) && !in.pad_active; }

}  // namespace kor::screens

namespace kor::ui {
// The whole UI of a frame, run once by the toolkit's frame.
void frame_closure(Context& ctx, const screens::PassInputs& in, screens::UiActions& out);
}  // namespace kor::ui
