#pragma once
// The developer's live tuning window: the toolkit's standard widgets editing the Tune record in
// place while the game runs (the frame saves tune.ron and applies the look), and the "Shader
// error" window with the last shader compile error.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kor::tune {
struct Tune;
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

// "16.7 ms · 60 fps", then the sections; every change goes straight into `tune`.
void window(tune::Tune& tune, const View& view, const std::optional<std::string>& shader_error);
void shader_error_window(const std::string& text);
// "adaptive resolution" with " (85 %)" while the adaptive scale is below 0.999.
std::string adaptive_label(float adaptive_scale);

}  // namespace kor::settings
