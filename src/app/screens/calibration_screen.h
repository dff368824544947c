#pragma once
// The graphics calibration's overlay: the band with its title, status and progress, the cancel
// hint, and at the end the card with the quality that was set. Paints only.
#include "app/ui/geometry.h"

namespace kor::calibrate {
struct Run;
}
namespace kor::ui {
class Context;
}

namespace kor::screens {

struct Insets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

void calibration_screen(const calibrate::Run& run, ui::Context& ctx, bool touch_ui, Insets insets);

}  // namespace kor::screens
