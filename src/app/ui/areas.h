#pragma once
// The shared pieces screens put in their floating areas (the caller builds the area: id, order,
// position): the lit rule, plain hit areas, the drag area, the choice regions of the onboarding,
// training-complete and unsupported-GPU screens, and the per-id memory and focus operations.
//
// Lit: a region is lit when the pointer hovers it, or when it holds the keyboard focus while the
// window has the input focus and TV mode is on or a gamepad is in use. A lit region shows the
// pointing hand. Activated: clicked with the primary button, or Enter/Space on the focused one.
// TV focus defaults: in TV mode a set of choice regions keeps the focus on itself (the first of
// the set takes it when the focus is elsewhere).
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/ui/context.h"

namespace kor::ui {

struct FocusLights {
  bool tv = false;          // TV mode
  bool pad_in_use = false;  // a gamepad or remote drives the menus
};
bool lit(const Context& ctx, const Response& r, FocusLights lights);

// One region of `size` at the area's position: click and focus while enabled (the pointing hand
// while hovered), hover only when not.
Response hit_area(Area& area, bool enabled, Vec2 size);

void store_temp(Context& ctx, Id id, std::uint64_t value);
std::optional<std::uint64_t> load_temp(Context& ctx, Id id);
inline std::optional<Id> focused_id(const Context& ctx) { return ctx.focused_id(); }
inline bool no_focus(const Context& ctx) { return ctx.no_focus(); }
// `ids` is never empty.
void focus_first(Context& ctx, std::span<const Id> ids);
inline void request_focus(Context& ctx, Id id) { ctx.request_focus(id); }
inline bool escape_pressed(const Context& ctx) { return ctx.escape_pressed(); }

}  // namespace kor::ui

namespace kor::tv {
// On a TV, a widget that finds no widget holding the keyboard focus takes it; elsewhere nothing.
// Its result then holds the focus already, so that it is lit in the frame that gave it.
void focus_if_none(ui::Context& ctx, ui::Response& r, bool tv);
}  // namespace kor::tv

namespace kor::garage {
// One region of `size` that senses drags only.
ui::Response area(ui::Area& area, ui::Vec2 size);
}  // namespace kor::garage

namespace kor::onboard {
struct Card {
  ui::Rect rect;
  std::uint8_t choice = 0;
};
// Outside TV mode a region over the whole screen under the cards takes the clicks that miss them.
// The cards hold the focus walk while they are up; the lit card is the focused one, under every
// input. Lit and chosen are written only while `ready`.
void backdrop(ui::Area& area, ui::Rect screen, const std::array<Card, 2>& cards, bool ready, ui::FocusLights lights,
              std::optional<std::uint8_t>& lit, std::optional<std::uint8_t>& chosen);
}  // namespace kor::onboard

namespace kor::tutorial {
void graduation_area(ui::Area& area, ui::Rect first, ui::Rect second, ui::FocusLights lights,
                     std::optional<std::uint8_t>& lit, std::optional<std::uint8_t>& chosen);
}  // namespace kor::tutorial

namespace kor::unsupported {
// Writes `lit` every frame (false when not lit).
void action_slot(ui::Area& area, ui::Vec2 size, std::uint8_t value, ui::FocusLights lights, bool& lit,
                 std::optional<std::uint8_t>& chosen);
}  // namespace kor::unsupported
