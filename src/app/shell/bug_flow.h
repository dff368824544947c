#pragma once
// A bug report in progress, one per App: asked for (from the pause panel, the options or the
// KOR_BUG timer), the frame copied and read back, then the form open until it is sent or
// cancelled. KOR_BUG_SEND fills the form by itself in its tenth frame.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/capture/capture.h"
#include "app/telemetry/bug.h"

namespace kor::app {

enum class BugSource : std::uint8_t { Shake = 0, PauseMenu, Options, Keyboard };
std::string_view bug_source_name(BugSource s);

struct BugFlow {
  enum class Phase : std::uint8_t { Idle, Requested, Open } phase = Phase::Idle;
  BugSource source = BugSource::PauseMenu;
  std::optional<capture::Readback> shot;
  std::optional<bug::Picture> picture;
  std::string state_json;
  report::Bytes repro;
  std::uint32_t frames = 0;
  bool scripted = false;
  bool focus_asked = false;
  std::string text, email;  // the game's form
  bool timer_fired = false;

  // The game's own form is on screen (a scripted report shows none).
  bool form_up() const { return phase == Phase::Open && !scripted; }
};

// The form's answer this frame.
struct BugFormResult {
  enum class Kind : std::uint8_t { None, Cancel, Send } kind = Kind::None;
  std::string text, email;
};

// KOR_BUG_FORM's word for the game's own form, which silences the native form hook.
inline constexpr std::string_view kInGameForm = "imgui";
// The native form hook: false when no form of the system's was shown, which is always here; with
// a window it says so in the log unless KOR_BUG_FORM asks for the game's form.
bool native_bug_form(bool has_window);

// The form's texts in the current language.
struct BugFormTexts {
  std::string title, subtitle, first_hint, second_hint, send, cancel;
};

// The game's own form, drawn in the UI pass while the flow is open and not scripted.
BugFormResult bug_form_window(BugFlow& flow);


}  // namespace kor::app

namespace kor::bug {
// The form's body inside its window, `width` across: the title, the subtitle, the report's field
// (which takes the focus once, when the form opens), the email's and the form's buttons, whose
// answer goes to `out`.
void form_panel(float width, const app::BugFormTexts& texts, app::BugFlow& flow, app::BugFormResult& out);
}  // namespace kor::bug
