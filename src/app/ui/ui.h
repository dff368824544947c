#pragma once
// The UI toolkit's context, owned by the App: window input goes into a queue that hands a press
// and its release to separate frames (the toolkit loses a click that goes down and up within one
// frame), each frame is begun and ended here, and its output is painted by the UI renderer.
// The game's screens draw through `context()` (context.h): its layers are merged with the
// toolkit's own windows, and every colour is premultiplied (the toolkit's windows are converted
// after each frame), blended as source + destination x (1 - source alpha).
#include <cstdint>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "app/ui/painter.h"
#include "gpu/gpu.h"

struct ImGuiContext;

namespace kor::ui {

class Renderer;
class Context;

// Keys the toolkit's widgets read, by the window shell's physical key codes.
struct KeyEvent {
  std::uint8_t key = 0;
  bool pressed = false;
};

class Ui {
 public:
  Ui();
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // Input, in points. Each returns whether the toolkit takes the event, judged by the last frame:
  // pointer events over one of its windows, keys and text while a text field is being edited.
  // Presses carry when the window took them in, now when that is not known.
  using Instant = std::chrono::steady_clock::time_point;
  bool on_cursor(float x, float y);
  void on_cursor_left();
  // A button while the cursor is outside the window is nobody's: it is dropped.
  bool on_button(int button, bool pressed, std::optional<Instant> at = {});  // 0 left, 1 right, 2 middle
  // A touch is the primary button at its point: down where it starts, up where it ends, then no
  // pointer. It leaves the cursor's own record alone. The toolkit keeps a touch that began over
  // one of its regions or windows until it ends.
  enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
  bool on_touch(std::uint64_t id, TouchPhase phase, float x, float y, std::optional<Instant> at = {});
  bool on_wheel(float dx, float dy);
  bool on_key(std::uint8_t key, bool pressed, std::uint16_t modifiers, std::optional<Instant> at = {});
  bool on_text(std::string_view utf8);
  void on_focus(bool focused);
  std::size_t queued() const { return queue_.size(); }
  // A region holds the keyboard focus, or a Tab or arrow press waiting in the queue will give
  // one the focus in a coming frame: Enter then belongs to the UI.
  bool keyboard_focus_ahead() const;
  // One of the toolkit's own windows (a form, the settings) was drawn last frame.
  bool window_shown() const { return window_shown_; }
  // While a modal window of the toolkit's own is up (the bug form), the keys and the pointer are
  // its alone: the screens behind it neither walk their focus, nor activate, nor take clicks, and
  // their focus waits for them. Once it is down, what its fields held of the keyboard goes at
  // once: the next key is the screens' even before another frame ran.
  void set_modal_window(bool up);

  // Starts a frame of `width` x `height` points at `pixels_per_point`; takes queued input up to
  // the first event that would change a button or key a second time in this frame, press a
  // second key, or put a key press and a button's edge in one frame.
  void begin_frame(float width, float height, float pixels_per_point, double dt);
  void end_frame();
  // Paints the ended frame over `target`; builds the renderer on first use for this device.
  Result<void> paint(const gpu::Gpu& gpu, gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target,
                     gpu::abi::TextureFormat format, std::uint32_t width, std::uint32_t height);
  // A render target drawn under a texture id of its own (the caller keeps the view alive).
  TextureId bind_view(gpu::abi::TextureView view);
  void unbind_view(TextureId id);
  // The device went: the renderer goes with it.
  void drop_renderer();
  ImGuiContext* imgui() const { return context_; }
  Context& context() { return *core_; }

 private:
  struct Event {
    enum class Kind : std::uint8_t { Cursor, Left, Button, Wheel, Key, Text, Focus };
    explicit Event(Kind k, std::optional<Instant> when = {})
        : kind(k), at(when.value_or(std::chrono::steady_clock::now())) {}
    Kind kind;
    Instant at;
    float x = 0, y = 0;
    int code = 0;
    bool down = false;
    std::uint16_t modifiers = 0;
    std::string text;
  };
  void apply_queue();
  bool wants_pointer() const;
  bool wants_pointer_at(float x, float y) const;
  bool wants_keyboard() const;

  void merge();
  void build_atlas();

  ImGuiContext* context_ = nullptr;
  std::unique_ptr<Context> core_;
  struct Merged;
  std::unique_ptr<Merged> merged_;
  std::array<bool, 512> keys_before_{};
  std::optional<Instant> released_at_, key_at_;  // of the frame being begun
  std::deque<Event> queue_;
  std::unique_ptr<Renderer> renderer_;
  std::map<std::uint64_t, gpu::abi::TextureView> views_;  // handed to each new renderer
  const gpu::Gpu* renderer_gpu_ = nullptr;
  bool frame_open_ = false;
  bool focused_ = true;
  bool pointer_in_ = false;
  bool window_shown_ = false;
  bool modal_window_ = false;
  std::optional<std::uint64_t> touch_owner_;
  std::optional<std::uint8_t> atlas_lang_;
  std::vector<std::uint16_t> ranges_;  // the atlas's glyph ranges, alive as long as it uses them
};

}  // namespace kor::ui
