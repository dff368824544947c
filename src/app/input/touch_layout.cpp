/*
 * Anchors the fire button to the right and bottom edges, sets the four other buttons around it in
 * multiples of the button size, and puts the stick near the left edge at the fire button's height.
 */
#include "app/input/touch_layout.h"

#include <algorithm>
#include <cmath>

namespace kor::touch {
namespace {

// std::max keeps its first argument when the comparison fails, so a NaN bottom inset would
// otherwise run through into fire_y and the height of each control.
float inset(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

TouchLayout layout(float w, float h, Insets insets) {
  const bool landscape = w > h;
  const bool portrait = h > w;
  const float s = std::isnan(h) ? w : std::min(w, h);
  // A 390 by 844 screen gives 58.5, and a 300 by 600 one gives 48 instead of 45. A square screen
  // takes 0.16 and the offsets of the non-portrait branch.
  const float size = std::clamp(s * (portrait ? 0.15f : 0.16f), 48.0f, 72.0f);
  const float side = landscape ? 44.0f : 20.0f;
  const float right = std::max(side, inset(insets.right));
  const float left = std::max(side, inset(insets.left));
  const float bottom = std::max(inset(insets.bottom) + 6.0f, 28.0f);
  const float k = portrait ? 1.5f : 1.8f;
  const float fx = w - right - k * size;
  const float fy = h - bottom - 1.6f * size;
  const float r = std::max(0.62f * size, 34.0f);

  TouchLayout t;
  t.width = w;
  t.size = size;
  t.fire_x = fx;
  t.fire_y = fy;
  t.fire_radius = 0.9f * size;
  auto at = [&](float ox, float oy, float radius) { return Button{fx + ox * size, fy + oy * size, radius}; };
  if (portrait) {
    t.salvo = at(0.55f, -1.95f, r);
    t.dodge = at(-1.15f, -1.55f, 0.95f * r);
    t.fly = at(-0.5f, -3.3f, 0.8f * r);
    t.kick = at(-1.3f, 1.0f, 0.92f * (0.95f * r));
  } else {
    t.salvo = at(0.75f, -1.95f, r);
    t.dodge = at(-1.2f, -1.5f, 0.95f * r);
    t.fly = at(-2.7f, -1.2f, 0.8f * r);
    t.kick = at(-1.5f, 0.75f, 0.92f * (0.95f * r));
  }
  t.stick_x = left + 1.8f * size;
  t.stick_y = fy;
  t.kick_shown = 0;
  return t;
}

}  // namespace kor::touch
