#pragma once
// The developer's live tuning window: the toolkit's standard widgets editing the Tune record in
// place while the game runs (the frame saves tune.ron and applies the look), and the "Shader
// error" window with the last shader compile error.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/drone_tune.h"

namespace kor::tune {
struct Tune;
struct MechTune;
}
namespace kor::render {
struct Look;
}

namespace kor::settings {

struct View {
  std::string status;               // the Quality section's first line
  std::optional<std::string> note;  // under the frame time line
  float ms = 0, fps = 0;
  float adaptive_scale = 1;
  bool msaa_allowed = true, tufts_allowed = true, shadows_shown = true;
  bool can_vibrate = false;
  // The haptics of the last frames, oldest first: body, sharpness and pulse, each 0..1.
  std::vector<std::array<float, 3>> haptics;
};

// The window's content: "16.7 ms · 60 fps", the note, the sections and Defaults.
void tabs(tune::Tune& tune, const View& view);
// The sections' bodies; every change goes straight into the fields they are given.
void sun_panel(render::Look& look);                         // Light
void exposure_panel(render::Look& look);                    // Camera
void shot_panel(DroneTune& drone);                    // Drone
void speed_panel(tune::MechTune& mechs);                    // Mechs
void meadow_panel(render::Look& look, bool tufts_allowed);  // Grass
void trees_section(render::Look& look);                     // Trees
void renderer_panel(tune::Tune& tune, const View& view);    // Quality
void haptics_panel(bool& haptics_off, const View& view);    // Haptics
// The rows inside them, each on one line.
void sun_colour_panel(render::Look& look);
void grass_panel(render::Look& look, bool tufts_allowed);
void trees_panel(render::Look& look);
void frame_rate_panel(std::uint32_t& fps);
void antialias_panel(render::Look& look);
void shadow_panel(render::Look& look);
void smoke_panel(render::Look& look);
// The look's preset, "(custom)" after the five when it matches none; a click keeps the look's
// other fields.
void quality_panel(render::Look& look);
// The "Shader error" window, and its content: the text as written, in red.
void shader_error_window(const std::string& text);
void shader_error_text(const std::string& text);
// "adaptive resolution" with " (85 %)" while the adaptive scale is below 0.999.
std::string adaptive_label(float adaptive_scale);

}  // namespace kor::settings

namespace kor::ui {
// The developer's settings window over `tune`, and the "Shader error" window when a text is given.
void settings_window(tune::Tune& tune, const settings::View& view, const std::optional<std::string>& shader_error);
}  // namespace kor::ui
