#pragma once
// The control legends under the title's logo: a dark band of equal cells (pictogram, action
// name, optional hint) for the device in use, with a footer line under it. Each returns the y
// where it ends. Drawing only; nothing is kept between frames.
#include <array>
#include <cstdint>
#include <string_view>

#include "app/ui/painter.h"

namespace kor::title {

// Cells per row and rows for `entries` cells of 4.4 u on `available` points: all in one row, else
// 4 and 3 (seven entries) or 3 and 3 (six).
struct LegendGrid {
  std::uint32_t per_row = 0, rows = 1;
};
LegendGrid legend_grid(std::uint32_t entries, float unit, float available);

float legend_gamepad(ui::Painter& p, float cx, float top, float unit, float available, std::uint8_t family,
                     bool pad_manual);
// The keyboard legend's footer: each shortcut key and what it does, as the game answers it.
struct Shortcut {
  std::string_view key, label;
};
std::array<Shortcut, 4> keyboard_shortcuts();

float legend_keyboard(ui::Painter& p, float cx, float top, float unit, float available, double time);
float legend_remote(ui::Painter& p, float cx, float top, float unit, float available);

}  // namespace kor::title

namespace kor::ui {
// The mouse pictogram: button 0 right, 1 left, 2 none lit; breathing arrows when `arrows`.
void paint_mouse_glyph(Painter& p, float x, float y, float size, std::uint8_t button, bool arrows, double time);
}  // namespace kor::ui
