#pragma once
// The tutorial's step panel in the HUD's top-left corner: the step out of six and its label,
// what to do, the control to use on the player's device, pulsing, and after a minute in one
// lesson a "Skip this step" button under it.
#include <cstdint>
#include <optional>

#include "app/tutorial/tutorial.h"
#include "app/ui/geometry.h"

namespace kor::ui {
class Painter;
}

namespace kor::tutorial {

struct TutorialPanelResult {
  ui::Rect panel;  // empty at (x, y) when nothing was drawn
  bool skip = false;
  ui::Rect skip_rect;
};

struct PanelInput {
  const TutorialState* state = nullptr;
  bool shell_incoming = false;  // the World has a shell on its way
  ControlScheme scheme = ControlScheme::Keys;
  std::uint8_t pad_family = 0;  // the current pad family byte
  AimModes aim;
};

// The header line ("3/6  ·  FIRE") and the instruction of the state's lesson; empty for Intro
// and Done.
std::string panel_header(Lesson l);
std::string panel_instruction(Lesson l, std::uint8_t variant, ControlScheme s, AimModes aim);
// The control glyph's width, 0 for none.
float glyph_width(ControlScheme s, Lesson l, AimModes aim, std::uint8_t pad_family);

TutorialPanelResult panel(ui::Painter& p, const PanelInput& in, float x, float y, float max_width, double time);

}  // namespace kor::tutorial
