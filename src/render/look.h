#pragma once
// How the world is drawn and what the drawing costs: the sun, haze, exposure and bloom, and the
// quality settings. A plain value, copied freely; the settings store one, the frame reads one.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kor::render {

// Fields in the order of the text form and of the equality test.
struct Look {
  float sun_elevation_deg = 25.5f;
  float sun_azimuth_deg = -146.3f;
  float sun_intensity = 3.3f;
  std::array<float, 3> sun_color{1.0f, 0.76f, 0.52f};  // linear rgb
  float fog_density = 0.0021f;                         // per metre
  float exposure = 1.0f;
  float bloom = 0.12f;  // 0 turns bloom off
  std::uint32_t msaa = 4;  // 1 or 4
  float render_scale = 1.0f;
  std::uint32_t grass_k = 160;  // tufts in thousands
  std::uint32_t grass_mode = 1;  // 0 tufts, 1 field, 2 shells, 3 none
  std::uint32_t meadow_steps = 12;
  float meadow_height = 0.6f;  // metres
  std::uint32_t tree_detail = 2;  // 0 light, 1 medium, 2 full
  float lod_distance = 1.0f;
  std::uint32_t shadow_taps = 12;
  std::uint32_t shadow_taps_far = 6;
  std::uint32_t shadow_size = 2048;
  std::uint32_t smoke_detail = 1;  // 0 light, 1 detailed, 2 volumetric
  bool gpu_smoke = false;
  float puff_scale = 1.0f;
  float puff_cap = 0.0f;  // share of the screen's height one puff may fill; 0 no limit
  bool puff_lens = false;
  bool lite = false;
  bool adaptive = true;
  std::uint32_t debug_skip = 0;  // bits below 1024 leave passes out, the rest shading parts

  // Floats compare as floats: 0.0 equals -0.0, a NaN equals nothing.
  friend bool operator==(const Look&, const Look&) = default;

  // A copy of `base` with the fourteen preset fields of preset `preset` (above 4 taken as 4).
  static Look for_quality(const Look& base, std::uint32_t preset);
  // The quality class 0..4; multisampling and render scale never decide it.
  static std::uint32_t quality(const Look& look);
  // The preset the look is exactly, every preset field counted.
  static std::optional<std::uint32_t> preset_index(const Look& look);
  // The five presets' names, "very low" to "ultra"; "custom" for none or beyond them.
  static constexpr std::array<std::string_view, 5> kPresetNames{"very low", "low", "medium", "high", "ultra"};
  static constexpr std::string_view preset_name(std::optional<std::uint32_t> preset) {
    return preset && *preset < kPresetNames.size() ? kPresetNames[*preset] : std::string_view("custom");
  }
  // All 26 fields equal.
  static bool eq(const Look& a, const Look& b);
};

inline constexpr std::uint32_t kPresetCount = 5;  // very low, low, medium, high, ultra
inline constexpr std::uint32_t kHighPreset = 3;

}  // namespace kor::render
