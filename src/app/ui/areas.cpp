#include "app/ui/areas.h"

#include <algorithm>

#include "base/error.h"

namespace kor::ui {

bool lit(const Context& ctx, const Response& r, FocusLights lights) {
  return r.hovered || ((lights.tv || lights.pad_in_use) && r.has_focus && ctx.window_focused());
}

Response hit_area(Area& area, bool enabled, Vec2 size) {
  const Response r = area.region(area.id().with("hit"), size, enabled ? sense::kClickAndFocus : sense::kHover);
  if (enabled && r.hovered) area.context().set_cursor(Cursor::PointingHand);
  return r;
}

void store_temp(Context& ctx, Id id, std::uint64_t value) { ctx.memory().store<std::uint64_t>(id, value); }
std::optional<std::uint64_t> load_temp(Context& ctx, Id id) { return ctx.memory().load<std::uint64_t>(id); }

void focus_first(Context& ctx, std::span<const Id> ids) {
  if (ids.empty()) kor::panic("ui: focus_first with no ids");
  ctx.focus_first(ids);
}

namespace {

// The TV default: the focus stays within the set, else goes to its first region; and when no
// widget has it, to `idle_owner` if there is one.
void tv_defaults(Context& ctx, std::span<const Id> set, std::optional<Id> idle_owner, FocusLights lights) {
  if (!lights.tv) return;
  if (ctx.no_focus() && idle_owner) {
    ctx.request_focus(*idle_owner);
    return;
  }
  const auto f = ctx.focused_id();
  if (!f || std::find(set.begin(), set.end(), *f) == set.end()) ctx.focus_first(set);
}

}  // namespace

}  // namespace kor::ui

namespace kor::garage {
ui::Response area(ui::Area& area, ui::Vec2 size) { return area.region(area.id().with("drag"), size, ui::sense::kDrag); }
}  // namespace kor::garage

namespace kor::onboard {

void backdrop(ui::Area& area, ui::Rect screen, const std::array<Card, 2>& cards, bool ready, ui::FocusLights lights,
              std::optional<std::uint8_t>& lit, std::optional<std::uint8_t>& chosen) {
  ui::Context& ctx = area.context();
  if (!lights.tv) (void)area.region(ui::Id("onboard-backdrop"), screen, ui::sense::kClickAndFocus);
  const std::array<ui::Id, 2> ids = {ui::Id("onboard").with(cards[0].choice), ui::Id("onboard").with(cards[1].choice)};
  std::optional<ui::Id> idle_owner;
  for (std::size_t i = 0; i < 2; ++i)
    if (cards[i].choice == 0) idle_owner = ids[i];
  ui::tv_defaults(ctx, ids, idle_owner, lights);
  // The card takes every key: the focus walk stays on its two cards, the first holding the focus
  // until a key or the pointer moves it. A card the pointer moves onto takes the focus, so the
  // lit card is always the one Enter chooses.
  ctx.hold_focus(ids);
  for (std::size_t i = 0; i < 2; ++i) {
    const ui::Response r = area.region(ids[i], cards[i].rect, ui::sense::kClickAndFocus);
    if (r.hovered && ctx.pointer_moved()) ctx.request_focus(ids[i]);
    if (!ready) continue;
    if (r.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
    if (r.clicked) chosen = cards[i].choice;
  }
  if (ready)
    for (std::size_t i = 0; i < 2; ++i)
      if (ctx.focused_id() == ids[i]) lit = cards[i].choice;
}

}  // namespace kor::onboard

namespace kor::tutorial {

void graduation_area(ui::Area& area, ui::Rect first, ui::Rect second, ui::FocusLights lights,
                     std::optional<std::uint8_t>& lit, std::optional<std::uint8_t>& chosen) {
  ui::Context& ctx = area.context();
  const std::array<ui::Id, 2> ids = {ui::Id("graduation").with(0), ui::Id("graduation").with(1)};
  ui::tv_defaults(ctx, ids, ids[0], lights);
  const ui::Rect rects[2] = {first, second};
  for (std::uint8_t i = 0; i < 2; ++i) {
    const ui::Response r = area.region(ids[i], rects[i], ui::sense::kClickAndFocus);
    if (ui::lit(ctx, r, lights)) {
      lit = i;
      ctx.set_cursor(ui::Cursor::PointingHand);
    }
    if (r.clicked) chosen = i;
  }
}

}  // namespace kor::tutorial

namespace kor::unsupported {

void action_slot(ui::Area& area, ui::Vec2 size, std::uint8_t value, ui::FocusLights lights, bool& lit,
                 std::optional<std::uint8_t>& chosen) {
  ui::Context& ctx = area.context();
  ui::Response r = area.region(area.id().with("slot"), size, ui::sense::kClickAndFocus);
  if (value == 0) tv::focus_if_none(ctx, r, lights.tv);
  lit = ui::lit(ctx, r, lights);
  if (lit) ctx.set_cursor(ui::Cursor::PointingHand);
  if (r.clicked) chosen = value;
}

}  // namespace kor::unsupported

namespace kor::tv {

void focus_if_none(ui::Context& ctx, ui::Response& r, bool tv) {
  if (!tv || !ctx.no_focus()) return;
  ctx.request_focus(r.id);
  r.has_focus = r.gained_focus = true;
}

}  // namespace kor::tv
