#pragma once
// Where the title and the options put what the player chose in a frame: the options action, the
// option rows as touch targets (touch layout) or as focusable widgets (desktop), and the volume
// slider's touch target. The frame applies it after the UI pass.
#include <optional>
#include <utility>
#include <vector>

#include "app/shell/window_state.h"
#include "app/ui/geometry.h"
#include "app/ui/id.h"

namespace kor::screens {

struct VolumeTarget {
  app::Rect rect;  // where a touch takes the slider
  float track_left = 0, track_right = 0;
};

struct Collector {
  std::optional<app::OptionsAction> action;
  std::vector<app::TapTargets::OptionRow> option_targets;        // touch layout
  std::vector<std::pair<app::OptionsAction, ui::Id>> acts;       // desktop layout
  std::optional<VolumeTarget> volume;
};

inline app::Rect app_rect(const ui::Rect& r) { return {r.min_x, r.min_y, r.max_x, r.max_y}; }

}  // namespace kor::screens
