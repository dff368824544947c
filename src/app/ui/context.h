#pragma once
// The interaction core of the game's screens, on top of the toolkit's frame:
// - layers: painters by (order, id), merged in order (background, middle, the toolkit's own
//   windows, foreground, tooltip; then a modal window of the toolkit's with its own layers, above
//   every screen);
// - regions: rectangles with an id that sense hover, clicks, drags and keyboard focus. Hover goes
//   to the topmost region of the last frame under the pointer; a click is a primary press and
//   its release over the same region (the input queue hands them to separate frames);
// - one global keyboard focus over every focusable region of every layer: Tab and Shift+Tab step
//   in the order the regions were made, the arrows move to the nearest region in that direction
//   (both at the end of the frame, over the regions it made; a screen may give the arrows a
//   step of its own, and a card in front of it may hold the walk on its own regions), Enter and
//   Space activate the region focused when the next frame begins (a click by the keyboard). The
//   shell feeds a pad's or remote's directions and its confirm button as those keys; the input
//   queue hands over one key press a frame, never in a frame with a button's edge, so they keep
//   their order;
// - per-id memory, the cursor the screens ask for, and repaint requests for the pacer;
// - the fonts (installed for the current language when the context is made, see fonts.h), the
//   glyph cache and the text layout every painter of the context uses.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/ui/geometry.h"
#include "app/ui/id.h"
#include "app/ui/memory.h"

struct ImDrawList;

namespace kor::ui {

class Painter;
class DrawListPainter;
struct Shape;
class FontLibrary;
class GlyphCache;
class TextLayout;
class TextureRegistry;

// Modal: what a modal window of the toolkit's own paints over itself (its texts in the game's
// fonts), merged right after that window.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Modal };

struct LayerId {
  Order order = Order::Middle;
  Id id;
  bool operator==(const LayerId&) const = default;
};

// What a region senses; every region senses hover.
namespace sense {
inline constexpr std::uint8_t kHover = 0, kClick = 1, kFocus = 2, kDrag = 4;
inline constexpr std::uint8_t kClickAndFocus = kClick | kFocus;
}  // namespace sense

enum class Cursor : std::uint8_t { Default, PointingHand, Grab, Grabbing };

struct Response {
  Id id;
  Rect rect;
  bool hovered = false;
  bool clicked = false;            // primary click, or Enter/Space on the focused region
  bool secondary_clicked = false;
  bool pressed = false;            // the primary button went down on it this frame
  bool drag_started = false, dragging = false, drag_stopped = false;
  Vec2 drag_delta;                 // pointer movement this frame while dragging
  bool has_focus = false;
  bool gained_focus = false;
};

// Keys the focus reads (physical key codes of the window shell).
namespace key {
inline constexpr std::uint8_t kEnter = 57, kSpace = 62, kTab = 63, kDown = 79, kLeft = 80, kRight = 81, kUp = 82,
                              kNumpadEnter = 101, kEscape = 114;
}

// One frame's input as the core reads it.
struct FrameInput {
  Rect screen;
  float pixels_per_point = 1;
  double time = 0;
  double dt = 0;  // the frame's time step
  bool window_focused = true;
  std::optional<Vec2> pointer;
  std::array<bool, 3> down{}, pressed{}, released{};  // primary, secondary, middle
  std::vector<std::uint8_t> keys;                     // keys that went down this frame
  bool shift = false;
  bool over_toolkit_window = false;  // the pointer is over one of the toolkit's own windows
  // A modal window of the toolkit's own is up: the screens behind it get no keys and no pointer,
  // and the focus stays on the region that held it, drawn this frame or not.
  bool modal = false;
  // When the window took in this frame's primary release and its key press: a slow frame hands
  // over presses made while it ran.
  std::optional<std::chrono::steady_clock::time_point> released_at, key_at;
};

// A pointer reading for routines that do their own hit tests.
struct PointerReading {
  bool primary_pressed = false, primary_released = false, any_down = false;
  std::optional<Vec2> pos;
  double time = 0;
};

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void begin_frame(const FrameInput& input);
  void end_frame();
  std::uint64_t frame() const { return frame_; }

  Rect screen_rect() const { return input_.screen; }
  float pixels_per_point() const { return input_.pixels_per_point; }
  double time() const { return input_.time; }
  double frame_time() const { return input_.dt; }
  bool window_focused() const { return input_.window_focused; }
  PointerReading pointer() const;
  // The pointer came in or moved since the last frame.
  bool pointer_moved() const;
  // The frame took a button's press or release, or a key press: what they chose is applied
  // after the frame drew, so the next frame is the first to show it.
  bool took_input() const;
  bool key_pressed(std::uint8_t key) const;
  bool shift() const { return input_.shift; }
  bool escape_pressed() const { return key_pressed(key::kEscape); }

  // A painter of the layer, clipped to the screen; the same one for the rest of the frame.
  Painter& painter(LayerId layer);
  // The layers painted this frame of one order, in the order they were first painted.
  std::vector<ImDrawList*> draw_lists(Order order) const;
  // While on, what the layers paint from the next layer use on is recorded as well.
  void record_painting(bool on) { record_ = on; }
  // What was recorded this frame: the layers by order, each in the order first painted; only
  // those of `only` when it names any.
  std::vector<const Shape*> recorded(std::initializer_list<LayerId> only = {}) const;

  Response region(LayerId layer, Id id, Rect rect, std::uint8_t senses);

  std::optional<Id> focused_id() const { return focus_; }
  bool no_focus() const { return !focus_.has_value(); }
  void request_focus(Id id);
  void focus_first(std::span<const Id> ids);
  void clear_focus() { focus_.reset(); }
  // A card in front of a screen: for this frame the focus walk goes only over these regions,
  // and a focus held anywhere else moves to the first of them, or, when `rest_on_first` is
  // clear, goes until a key walks onto one. Asked for every frame.
  void hold_focus(std::span<const Id> ids, bool rest_on_first = true);
  // The last frame held the focus so: nothing behind the card may take it.
  bool focus_held() const { return held_last_; }
  // A screen's own arrow step for this frame: the region an arrow (0 down, 1 left, 2 right,
  // 3 up) moves the focus to from the focused one (none when nothing holds it); none leaves
  // the arrow to the nearest region that way.
  using ArrowStep = std::function<std::optional<Id>(std::optional<Id> focused, std::uint8_t direction)>;
  void set_arrow_step(ArrowStep step) { arrow_step_ = std::move(step); }
  // The region shown as chosen while nothing holds the focus, the one Enter acts on then: the
  // first step of the focus walk leaves it instead of landing on it. Asked for every frame.
  void set_standing(Id id) { standing_ = id; }
  // When the press that acts in this frame came in: the key's for a keyboard activation, the
  // button's release for a click; the frame's own start when neither is known.
  std::chrono::steady_clock::time_point input_at() const;
  // The rectangle of a region made this frame, else last frame.
  std::optional<Rect> rect_of(Id id) const;

  void set_cursor(Cursor c) { cursor_ = c; }
  Cursor cursor() const { return cursor_; }
  void request_repaint() { request_repaint_after(0); }
  void request_repaint_after(double seconds);
  // Seconds after this frame at which the screens want another frame, if they do.
  std::optional<double> repaint_after() const { return repaint_; }
  // The pointer is over a region or a press on one is held: the game should not take it.
  bool wants_pointer() const;
  // A pointer put down at `p` now would land on a region of the last frame.
  bool region_at(Vec2 p) const;

  Memory& memory() { return memory_; }
  FontLibrary& fonts() { return *fonts_; }
  TextureRegistry& textures() { return *textures_; }
  GlyphCache& glyphs() { return *glyphs_; }
  TextLayout& text() { return *text_; }

 private:
  struct Layer;
  struct RegionRecord {
    Id id;
    Rect rect;
    Order order;
    std::uint32_t seq;
    std::uint8_t senses;
  };
  static bool above(const RegionRecord& a, const RegionRecord& b);
  void navigate();

  FrameInput input_;
  std::uint64_t frame_ = 0;
  std::unique_ptr<FontLibrary> fonts_;
  std::unique_ptr<TextureRegistry> textures_;
  std::unique_ptr<GlyphCache> glyphs_;
  std::unique_ptr<TextLayout> text_;
  Memory memory_;
  std::map<std::pair<Order, std::uint64_t>, std::unique_ptr<Layer>> layers_;
  std::uint32_t layer_seq_ = 0;
  std::vector<RegionRecord> regions_, last_regions_;
  std::optional<Id> hovered_, press_, focus_, activate_;
  std::optional<Id> gained_, standing_;
  std::vector<Id> held_;
  bool held_rests_first_ = true;
  bool held_last_ = false;
  ArrowStep arrow_step_;
  std::chrono::steady_clock::time_point started_;
  bool focus_requested_ = false;
  std::optional<Vec2> last_pointer_;
  Cursor cursor_ = Cursor::Default;
  std::optional<double> repaint_;
  bool record_ = false;
};

// The painter and the regions of one floating area: a layer and an origin.
class Area {
 public:
  Area(Context& ctx, Id id, Order order, Vec2 pos) : ctx_(&ctx), layer_{order, id}, pos_(pos) {}
  Painter& painter() { return ctx_->painter(layer_); }
  Context& context() { return *ctx_; }
  LayerId layer() const { return layer_; }
  Vec2 pos() const { return pos_; }
  Id id() const { return layer_.id; }
  // A region of `size` at the area's origin, or at `rect` in screen points.
  Response region(Id id, Vec2 size, std::uint8_t senses) { return ctx_->region(layer_, id, Rect::from_size(pos_, size), senses); }
  Response region(Id id, Rect rect, std::uint8_t senses) { return ctx_->region(layer_, id, rect, senses); }

 private:
  Context* ctx_;
  LayerId layer_;
  Vec2 pos_;
};

}  // namespace kor::ui
