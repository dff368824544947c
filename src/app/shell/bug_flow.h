#pragma once
// A bug report in progress, one per App: asked for (from the pause panel, the options, F8 or the
// KOR_BUG timer), the frame copied and mapped back while the form is up, then the form open until
// it is sent or cancelled. KOR_BUG_SEND fills the form by itself in its tenth frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/capture/capture.h"
#include "app/telemetry/bug.h"
#include "gpu/gpu.h"

namespace kor::ui {
class Context;
}

namespace kor::app {

enum class BugSource : std::uint8_t { Shake = 0, PauseMenu, Options, Keyboard };
std::string_view bug_source_name(BugSource s);

// The form's texts in the current language.
struct BugFormTexts {
  std::string title, intro, text_hint, email_hint, send, cancel;
};

// The frame copied into a buffer and mapped back for reading; the map's completion holds its own
// share of the slot, which it may still write after the shot is gone.
struct BugShot {
  capture::Readback copy;
  gpu::abi::TextureFormat format{};  // the frame's
  std::shared_ptr<gpu::MapSlot> slot = std::make_shared<gpu::MapSlot>(gpu::MapState::Idle);

  BugShot() = default;
  BugShot(BugShot&&) = default;
  BugShot& operator=(BugShot&&) = default;
  // A map still on its way is cancelled, and its buffer let go.
  ~BugShot();
};

struct BugFlow {
  enum class Phase : std::uint8_t { Idle, Requested, Open } phase = Phase::Idle;
  BugSource source = BugSource::PauseMenu;
  std::optional<BugShot> shot;
  std::optional<bug::Picture> picture;
  std::string state_json;
  report::Bytes repro;
  BugFormTexts texts;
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

}  // namespace kor::app

namespace kor::bugform {

// The native form hook: false when no form of the system's was shown, which is always here; with
// a window it says so in the log unless KOR_BUG_FORM asks for the game's form.
bool native(bool has_window, const app::BugFormTexts& texts, std::string_view email);

}  // namespace kor::bugform

namespace kor::bug {

// Asks for a report from Idle: logged and told to telemetry; true when newly asked.
bool request(app::BugFlow& state, app::BugSource source);
// The KOR_BUG timer on the game's frame clock: true once, when the clock reaches its seconds.
bool hotkey(bool& fired, double clock);
// Records the copy of the frame into the encoder; none for a format it cannot read.
std::optional<app::BugShot> copy_frame(const gpu::Gpu& gpu, gpu::abi::CommandEncoder encoder, gpu::abi::Texture frame,
                                       gpu::abi::TextureFormat format, std::uint32_t width, std::uint32_t height);
app::BugFormTexts form_texts();
// Opens the form when asked for: the shot's map begun, the device polled for up to 2 s. In any
// other phase what it was given is dropped.
void open_form(app::BugFlow& state, const gpu::Gpu& gpu, std::optional<app::BugShot> shot, std::string state_json,
               report::Bytes repro, bool has_window);
// The form's panel: the caller's modal window `area` (opened, placed and `width` across) shown in
// the panel's frame with its body: the title and the subtitle in the game's fonts, painted in the
// context's foreground layer of the same name, the report's field (which takes the focus once,
// when the form opens), the email's and the form's buttons, whose answer goes to `out`.
void form_panel(ui::Context& ctx, const char* area, float width, const app::BugFormTexts& texts, app::BugFlow& flow,
                app::BugFormResult& out);
// The game's own form, drawn in the UI pass while the flow is open and not scripted.
app::BugFormResult form_window(ui::Context& ctx, app::BugFlow& state);
// Once a frame: the picture taken once its map completed, then the form's answer acted on (the
// scripted one from the tenth frame). True when the form closed this frame.
bool update(app::BugFlow& state, app::BugFormResult result);

}  // namespace kor::bug
