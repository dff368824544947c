/*
 * Runs an immediate-mode UI: screens declare their regions anew each frame and get the interaction
 * back at once. Because this frame's regions are not known when it begins, begin_frame settles
 * hover and press against those of the last frame, and region() then answers from that while
 * recording the new ones. end_frame drops a focus whose region is gone, applies a card's hold,
 * walks the focus by the keys and hands the regions on to the next frame. Painting runs beside
 * this through one draw list per layer, set up on its first use in a frame.
 */
#include "app/ui/context.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/ui/draw_list_painter.h"
#include "app/ui/font_library.h"
#include "app/ui/fonts.h"
#include "app/ui/glyph_cache.h"
#include "app/ui/recording.h"
#include "app/ui/text_layout.h"
#include "app/ui/textures.h"

namespace kor::ui {

// The painter holds a raw pointer to the list, and the tee refers to the painter and the recorder.
// Members are destroyed in reverse order, so each user goes before what it uses; keep the list
// first and the tee last.
struct Context::Layer {
  std::unique_ptr<ImDrawList> list;
  std::unique_ptr<DrawListPainter> painter;
  std::unique_ptr<RecordingPainter> record;  // while the context records
  std::unique_ptr<TeePainter> tee;
  std::uint64_t frame = 0;
  std::uint32_t seq = 0;
};

// Members are initialised in the order of their declaration, not of this list, so the fonts and
// textures must be declared ahead of the glyph cache and text layout built on them.
Context::Context()
    : fonts_(std::make_unique<FontLibrary>()),
      textures_(std::make_unique<TextureRegistry>()),
      glyphs_(std::make_unique<GlyphCache>(*fonts_, *textures_)),
      text_(std::make_unique<TextLayout>(*fonts_)) {
  fonts::install(*this);  // a context never lays out text without its fonts
}

// Defined here because destroying the layers needs the complete Layer type, which exists only in
// this source file.
Context::~Context() = default;

// Within one order the region made later lies on top.
bool Context::above(const RegionRecord& a, const RegionRecord& b) {
  if (a.order != b.order) return a.order > b.order;
  return a.seq > b.seq;
}

// What a screen sets for a frame (the cursor, a held focus, the arrow step, a repaint request) is
// cleared here, so it has to be set again in each frame that wants it.
void Context::begin_frame(const FrameInput& input) {
  input_ = input;
  ++frame_;
  cursor_ = Cursor::Default;
  repaint_.reset();
  glyphs_->begin_frame();
  regions_.clear();
  gained_.reset();
  standing_.reset();
  held_.clear();
  held_rests_first_ = true;
  arrow_step_ = nullptr;
  started_ = std::chrono::steady_clock::now();
  activate_.reset();
  focus_requested_ = false;

  // Hover: the topmost region of the last frame under the pointer.
  hovered_.reset();
  if (input_.pointer) {
    const RegionRecord* top = nullptr;
    for (const RegionRecord& r : last_regions_) {
      if (!r.rect.contains(*input_.pointer)) continue;
      // Over a toolkit window, regions below the Foreground order are passed over, so a click
      // there does not reach the screen behind.
      if (input_.over_toolkit_window && r.order < Order::Foreground) continue;
      if (top == nullptr || above(r, *top)) top = &r;
    }
    if (top != nullptr) hovered_ = top->id;
  }
  if (input_.pressed[0]) {
    press_.reset();
    if (hovered_) {
      const auto it = std::find_if(last_regions_.begin(), last_regions_.end(),
                                   [&](const RegionRecord& r) { return r.id == *hovered_; });
      // The press belongs to the topmost region alone. If that one senses neither click nor drag,
      // nothing is pressed, and a region beneath it does not get the click either.
      if (it != last_regions_.end() && (it->senses & (sense::kClick | sense::kDrag)) != 0) press_ = hovered_;
    }
  }
  // Enter and Space activate the region focused when the frame begins.
  if (focus_ && (key_pressed(key::kEnter) || key_pressed(key::kNumpadEnter) || key_pressed(key::kSpace)))
    activate_ = focus_;
}

// Tab and the arrows move the focus over the regions this frame made, so that a panel that
// replaced another in this frame is the one they walk.
void Context::navigate() {
  // While a card holds the focus, only its own regions can be walked; otherwise every region that
  // senses focus can.
  const auto walked = [&](const RegionRecord& r) {
    return (r.senses & sense::kFocus) != 0 && (held_.empty() || std::find(held_.begin(), held_.end(), r.id) != held_.end());
  };
  std::vector<const RegionRecord*> order;
  for (const RegionRecord& r : regions_)
    if (walked(r)) order.push_back(&r);
  // Tab order is the lower layer first and, within an order, the sequence in which the regions
  // were made.
  std::stable_sort(order.begin(), order.end(), [](const RegionRecord* a, const RegionRecord* b) {
    return a->order != b->order ? a->order < b->order : a->seq < b->seq;
  });
  if (order.empty()) return;
  const auto at = [&]() -> std::ptrdiff_t {
    if (!focus_) return -1;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i]->id == *focus_) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  // The standing region serves as a starting point only while nothing has the focus.
  const auto standing = [&]() -> std::ptrdiff_t {
    if (focus_ || !standing_) return -1;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i]->id == *standing_) return static_cast<std::ptrdiff_t>(i);
    return -1;
  };
  // Keys are taken one by one from wherever the last one left the focus, so two Tabs in one frame
  // move two places.
  for (const std::uint8_t k : input_.keys) {
    const std::ptrdiff_t chosen = standing();
    const std::ptrdiff_t i = chosen >= 0 ? chosen : at();
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    auto move_to = [&](std::ptrdiff_t j) {
      // The double modulo wraps both ways, as % keeps the sign in C++: with n = 3, -1 becomes 2
      // and 3 becomes 0.
      focus_ = order[static_cast<std::size_t>((j % n + n) % n)]->id;
      gained_ = focus_;
    };
    if (k == key::kTab) {
      if (i < 0) move_to(input_.shift ? n - 1 : 0);
      else move_to(input_.shift ? i - 1 : i + 1);
    } else if (k == key::kUp || k == key::kDown || k == key::kLeft || k == key::kRight) {
      // A screen's own arrow rule is asked first, except while a card holds the focus. Its
      // directions are 0 down, 1 left, 2 right, 3 up. An answer that is empty or not among the
      // walked regions falls through to the search by position.
      if (arrow_step_ && held_.empty()) {
        const std::uint8_t direction = k == key::kDown ? 0 : k == key::kLeft ? 1 : k == key::kRight ? 2 : 3;
        const std::optional<Id> from = i >= 0 ? std::optional(order[static_cast<std::size_t>(i)]->id) : std::nullopt;
        if (const std::optional<Id> to = arrow_step_(from, direction)) {
          const auto at_to = std::find_if(order.begin(), order.end(), [&](const RegionRecord* r) { return r->id == *to; });
          if (at_to != order.end()) {
            move_to(at_to - order.begin());
            continue;
          }
        }
      }
      if (i < 0) {
        move_to(0);
        continue;
      }
      const Vec2 dir = k == key::kUp ? Vec2{0, -1} : k == key::kDown ? Vec2{0, 1} : k == key::kLeft ? Vec2{-1, 0} : Vec2{1, 0};
      const Vec2 from = order[static_cast<std::size_t>(i)]->rect.center();
      float best = std::numeric_limits<float>::infinity();
      std::ptrdiff_t pick = -1;
      for (std::size_t j = 0; j < order.size(); ++j) {
        if (static_cast<std::ptrdiff_t>(j) == i) continue;
        const Vec2 d = order[j]->rect.center() - from;
        const float along = d.x * dir.x + d.y * dir.y;
        const float across = std::abs(d.x * dir.y - d.y * dir.x);
        // Only regions ahead, within twice as far sideways as forward, are candidates. Sideways
        // distance counts double: for the right arrow an offset of (100, 30) scores 100 + 60 = 160
        // and loses to (120, 0) with 120. On equal scores the earlier one in Tab order stays.
        if (along <= 0.5f || across > along * 2.0f) continue;  // outside the cone
        const float score = along + across * 2.0f;
        if (score < best) {
          best = score;
          pick = static_cast<std::ptrdiff_t>(j);
        }
      }
      if (pick >= 0) move_to(pick);
      else if (chosen >= 0) move_to(chosen);  // nothing that way: the chosen one takes the focus
    }
  }
}

void Context::end_frame() {
  // The press is cleared only now because region() needed it during the frame to report the click
  // or the end of a drag.
  if (input_.released[0]) press_.reset();
  // A focused region that was not made this frame is gone, unless the focus was just asked for
  // or a modal window hides the screens (which may not draw behind it).
  if (focus_ && !focus_requested_ && !input_.modal) {
    // A region that is still made but no longer senses focus, such as a disabled one, loses it
    // too.
    const bool seen = std::any_of(regions_.begin(), regions_.end(), [&](const RegionRecord& r) {
      return r.id == *focus_ && (r.senses & sense::kFocus) != 0;
    });
    if (!seen) focus_.reset();
  }
  // A card held the focus: it stays on the card's regions, or on none of them.
  if (!held_.empty() && focus_ && std::find(held_.begin(), held_.end(), *focus_) == held_.end()) focus_.reset();
  // This comes before navigate(), so an arrow pressed in the card's first frame already moves on
  // from its first region.
  if (!held_.empty() && !focus_ && held_rests_first_) {
    focus_ = held_.front();
    gained_ = focus_;
  }
  held_last_ = !held_.empty();
  // The walk reads regions_, so it must run before the swap below.
  navigate();
  last_regions_.swap(regions_);
  regions_.clear();  // between frames the last frame's regions are the ones there are
  // Behind a modal window the pointer is not seen: where it was before stays, so that it counts
  // as moved afterwards only when it did.
  if (!input_.modal) last_pointer_ = input_.pointer;
  text_->end_frame();
}

// Pressed and released speak of the primary button, while the held flag is true for any of the
// three.
PointerReading Context::pointer() const {
  return {input_.pressed[0], input_.released[0], input_.down[0] || input_.down[1] || input_.down[2], input_.pointer,
          input_.time};
}

// The old position is replaced in end_frame, so the answer is the same all through a frame. A
// pointer that has just appeared counts as moved; without a pointer the answer is false.
bool Context::pointer_moved() const {
  return input_.pointer && (!last_pointer_ || input_.pointer->x != last_pointer_->x || input_.pointer->y != last_pointer_->y);
}

// Pointer movement and buttons merely held down do not count as input.
bool Context::took_input() const {
  const auto any = [](const std::array<bool, 3>& b) { return b[0] || b[1] || b[2]; };
  return any(input_.pressed) || any(input_.released) || !input_.keys.empty();
}

bool Context::key_pressed(std::uint8_t k) const {
  return std::find(input_.keys.begin(), input_.keys.end(), k) != input_.keys.end();
}

Painter& Context::painter(LayerId layer) {
  auto& slot = layers_[{layer.order, layer.id.value()}];
  if (!slot) slot = std::make_unique<Layer>();
  // The first request in a frame empties the layer and rebuilds its painter; later ones return the
  // same painter and add to the list. A reference kept into a later frame dangles once the layer
  // is asked for again.
  if (slot->frame != frame_) {
    if (!slot->list) slot->list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    slot->list->_ResetForNewFrame();
    slot->list->PushClipRect({input_.screen.min_x, input_.screen.min_y}, {input_.screen.max_x, input_.screen.max_y});
    // Draw commands carry a texture and a clip rectangle, so the cleared list gets the atlas and
    // the full screen as its base for both.
    slot->list->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kAtlasTexture)));
    slot->painter = std::make_unique<DrawListPainter>(slot->list.get(), text_.get(), glyphs_.get(),
                                                      input_.pixels_per_point);
    slot->tee.reset();
    slot->record.reset();
    if (record_) {
      slot->record = std::make_unique<RecordingPainter>(text_.get(), input_.screen);
      slot->tee = std::make_unique<TeePainter>(*slot->painter, *slot->record);
    }
    slot->frame = frame_;
    // Layers of one order stack by their first request in the frame, so the sequence in which
    // screens ask for painters matters.
    slot->seq = layer_seq_++;
  }
  if (slot->tee) return *slot->tee;
  return *slot->painter;
}

// An empty list means every layer. The shapes come back to front and still belong to the
// recorders, which painter() replaces when a layer is first used in a later frame.
std::vector<const Shape*> Context::recorded(std::initializer_list<LayerId> only) const {
  std::vector<std::pair<std::pair<Order, std::uint32_t>, const RecordingPainter*>> found;
  for (const auto& [key, layer] : layers_) {
    const bool wanted = only.size() == 0 || std::any_of(only.begin(), only.end(), [&](const LayerId& l) {
                          return l.order == key.first && l.id.value() == key.second;
                        });
    if (wanted && layer->frame == frame_ && layer->record) found.push_back({{key.first, layer->seq}, layer->record.get()});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Shape*> out;
  for (const auto& f : found)
    for (const Shape& s : f.second->shapes) out.push_back(&s);
  return out;
}

std::vector<ImDrawList*> Context::draw_lists(Order order) const {
  std::vector<std::pair<std::uint32_t, ImDrawList*>> found;
  // Layers not asked for this frame still exist with their old contents; the frame check keeps
  // those from being drawn again.
  for (const auto& [key, layer] : layers_)
    if (key.first == order && layer->frame == frame_ && !layer->list->CmdBuffer.empty() &&
        layer->list->VtxBuffer.Size > 0)
      found.emplace_back(layer->seq, layer->list.get());
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ImDrawList*> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

Response Context::region(LayerId layer, Id id, Rect rect, std::uint8_t senses) {
  // Hit tests use the part on the screen, while the response returns the full rectangle.
  const Rect clipped = rect.intersect(input_.screen);
  regions_.push_back({id, clipped, layer.order, static_cast<std::uint32_t>(regions_.size()), senses});
  Response r;
  r.id = id;
  r.rect = rect;
  // Hover was found with the last frame's rectangles, so the region must also contain the pointer
  // where it is now. A region made for the first time is not hovered until the next frame.
  r.hovered = hovered_ == id && input_.pointer && clipped.contains(*input_.pointer);
  const bool mine = press_ == id;
  if ((senses & sense::kClick) != 0) {
    r.pressed = mine && input_.pressed[0];
    // A click needs press and release on the same region; sliding off before the release cancels
    // it. The secondary button looks only at where it is released.
    r.clicked = mine && input_.released[0] && r.hovered;
    r.secondary_clicked = r.hovered && input_.released[1];
  }
  if ((senses & sense::kDrag) != 0 && mine) {
    r.drag_started = input_.pressed[0];
    // A drag goes on outside the region, and the release frame still counts as dragging so that
    // the last movement is delivered.
    r.dragging = input_.down[0] || input_.released[0];
    r.drag_stopped = input_.released[0];
    if (input_.pointer && last_pointer_) r.drag_delta = *input_.pointer - *last_pointer_;
  }
  if ((senses & sense::kFocus) != 0) {
    r.has_focus = focus_ == id;
    r.gained_focus = r.has_focus && gained_ == id;
    // The region was fixed when the frame began, so moving the focus during the frame does not
    // redirect Enter or Space.
    if (activate_ == id) r.clicked = true;
  }
  return r;
}

std::chrono::steady_clock::time_point Context::input_at() const {
  // A key activation takes precedence over a release, and without a recorded time the start of the
  // frame stands in.
  if (activate_ && input_.key_at) return *input_.key_at;
  if (input_.released[0] && input_.released_at) return *input_.released_at;
  return started_;
}

void Context::request_focus(Id id) {
  if (focus_ != id) gained_ = id;
  focus_ = id;
  // The flag spares this focus from the check in end_frame, so a region can be asked for before it
  // is made. It lasts one frame; by the next the region has to exist.
  focus_requested_ = true;
}

// Several calls in one frame add up their regions, but the last call alone decides whether the
// focus rests on the first.
void Context::hold_focus(std::span<const Id> ids, bool rest_on_first) {
  held_.insert(held_.end(), ids.begin(), ids.end());
  held_rests_first_ = rest_on_first;
}

void Context::focus_first(std::span<const Id> ids) {
  if (!ids.empty()) request_focus(ids.front());
}

// This frame's regions are searched first, so a region already made gives its new place and one
// not yet made its last. The rectangle is the part on the screen.
std::optional<Rect> Context::rect_of(Id id) const {
  for (const RegionRecord& r : regions_)
    if (r.id == id) return r.rect;
  for (const RegionRecord& r : last_regions_)
    if (r.id == id) return r.rect;
  return std::nullopt;
}

void Context::request_repaint_after(double seconds) {
  seconds = std::max(seconds, 0.0);
  // The earliest request wins: after 0.5 and then 0.2 the repaint is due in 0.2 seconds.
  repaint_ = repaint_ ? std::min(*repaint_, seconds) : seconds;
}

// A held press counts as well, so a drag that has left its region keeps the pointer with the UI.
bool Context::wants_pointer() const { return hovered_.has_value() || press_.has_value(); }

bool Context::region_at(Vec2 p) const {
  // This looks at the last finished set of regions and counts any of them, whatever its order or
  // senses.
  return std::any_of(last_regions_.begin(), last_regions_.end(), [&](const RegionRecord& r) { return r.rect.contains(p); });
}

}  // namespace kor::ui
