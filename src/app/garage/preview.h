#pragma once
// What the garage screen hands the hangar each frame, through one process-wide value behind a
// lock: the stage's place on the screen, the slot in focus, the item previewed, the stage drag
// summed since the hangar last took it and whether the stage is held. Neither side calls the
// other; the screen writes during the UI pass and the hangar reads in the next game frame.
#include <array>
#include <cstdint>

#include "app/ui/geometry.h"

namespace kor::garage {

inline constexpr std::uint8_t kNoPreview = 255;

struct GaragePreview {
  std::array<float, 4> stage_rect{0.0f, 0.0f, 1.0f, 1.0f};  // fractions of the screen
  float drag_total = 0.0f;                                  // points
  std::uint8_t preview_kind = kNoPreview;                   // 0 legs, 1 gun, 2 paint
  std::uint8_t preview_item = 0;
  std::uint8_t focus = 0;  // 0 legs, 1 gun, 2 paint
  bool pressed = false;
};

// The garage's parts page, once a frame: `slot` 0 LEGS, 1 LEFT ARM, 2 RIGHT ARM, 3 PAINT;
// `action_kind` 255 when the screen returned nothing this frame (any action drops the preview).
void preview_input(ui::Rect screen, ui::Rect stage, std::uint64_t slot, std::uint8_t preview_part,
                   std::uint8_t preview_item, std::uint8_t action_kind, float dx, bool dragged);
// Nothing previewed.
void preview_reset();

// The hangar's side: a copy of the state with the drag total then zeroed.
GaragePreview preview_take();
// The hangar's build: zeroes the drag total and gives the focus.
std::uint8_t preview_focus_for_build();
// A copy without changing anything (tests).
GaragePreview preview_peek();

}  // namespace kor::garage
