#pragma once
// Where the on-screen touch controls sit for a screen size: a pure function of the size and the
// insets, recomputed by every caller that needs it.
#include <cstdint>

namespace kor::touch {

struct Insets {
  float left = 0, top = 0, right = 0, bottom = 0;  // points
};

struct Button {
  float x = 0, y = 0, radius = 0;
  bool operator==(const Button&) const = default;
};

struct TouchLayout {
  float width = 0;  // the left/right split of the touch code reads it
  float size = 0;   // button size, stick radius and the unit of the offsets
  float fire_x = 0, fire_y = 0;
  float fire_radius = 0;
  Button salvo, dodge, fly, kick;
  float stick_x = 0, stick_y = 0;
  std::uint8_t kick_shown = 0;
  bool operator==(const TouchLayout&) const = default;
};

TouchLayout layout(float width, float height, Insets insets = {});

}  // namespace kor::touch
