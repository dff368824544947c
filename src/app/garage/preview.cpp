/*
 * One value behind a mutex carries the garage's stage and preview to the hangar. preview_input
 * overwrites the fields but adds to the drag; preview_take copies and zeroes that sum under one
 * lock, so movement from several UI frames is neither lost nor counted twice.
 */
#include "app/garage/preview.h"

#include <mutex>

namespace kor::garage {
namespace {

// Created on first use; a holder that failed leaves the values as they were, and the next user
// goes on with them.
struct Shared {
  std::mutex lock;
  GaragePreview state;
};

Shared& shared() {
  static Shared s;
  return s;
}

// Needs hi different from lo. A stage edge at 320 on a screen from 0 to 1280 gives 0.25.
float fraction(float v, float lo, float hi) { return (v - lo) / (hi - lo); }

}  // namespace

void preview_input(ui::Rect F, ui::Rect S, std::uint64_t slot, std::uint8_t preview_part, std::uint8_t preview_item,
                   std::uint8_t action_kind, float dx, bool dragged) {
  Shared& s = shared();
  const std::scoped_lock hold(s.lock);
  GaragePreview& p = s.state;
  p.stage_rect = {fraction(S.min_x, F.min_x, F.max_x), fraction(S.min_y, F.min_y, F.max_y),
                  fraction(S.max_x, F.min_x, F.max_x), fraction(S.max_y, F.min_y, F.max_y)};
  p.focus = slot == 2 ? 1 : slot == 3 ? 2 : 0;
  p.preview_kind = action_kind == 255 ? preview_part : kNoPreview;
  p.preview_item = preview_item;
  p.drag_total += dx;
  p.pressed = dragged;
}

void preview_reset() {
  Shared& s = shared();
  const std::scoped_lock hold(s.lock);
  // The stage rectangle, focus and drag sum stay as they were.
  s.state.preview_kind = kNoPreview;
}

GaragePreview preview_take() {
  Shared& s = shared();
  const std::scoped_lock hold(s.lock);
  GaragePreview copy = s.state;
  s.state.drag_total = 0.0f;
  return copy;
}

std::uint8_t preview_focus_for_build() {
  Shared& s = shared();
  const std::scoped_lock hold(s.lock);
  // Movement summed before the hangar existed must not turn the new mech.
  s.state.drag_total = 0.0f;
  return s.state.focus;
}

GaragePreview preview_peek() {
  Shared& s = shared();
  const std::scoped_lock hold(s.lock);
  return s.state;
}

}  // namespace kor::garage
