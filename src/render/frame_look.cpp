/*
 * Works on a copy of the app's look in a fixed order: map, weather front, grass fallback, then
 * target size and sample count. The front comes after the map because it scales the sun the map
 * has just set, and the grass fallback has to see a mode 3 the map forces. In the hangar neither
 * map nor front applies, and the fog has its own constant.
 */
#include "render/frame_look.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kor::render {
namespace {

using Rgb = std::array<float, 3>;

// Indexed by the numeric value of Map, so the rows must stay in the enum's order.
constexpr std::array<Rgb, kMapCount> kFog{{
    {0.56f, 0.5f, 0.42f},
    {0.74f, 0.64f, 0.5f},
    {0.6f, 0.6f, 0.6f},
    {0.008f, 0.01f, 0.014f},
    {0.6f, 0.66f, 0.74f},
    {0.3f, 0.32f, 0.35f},
    {0.13f, 0.075f, 0.062f},
    {0.7f, 0.57f, 0.44f},
}};
constexpr Rgb kHangarFog{0.012f, 0.016f, 0.022f};

// Some maps shift the look's sun and others replace it: port, volcano and canyon set a fixed
// elevation, so the look's own has no effect there.
void apply_map(Look& l, Map map) {
  float& e = l.sun_elevation_deg;
  float& a = l.sun_azimuth_deg;
  switch (map) {
    case Map::Valley:
      break;
    case Map::Desert:
      e = std::min(e + 6.0f, 70.0f);
      l.sun_intensity *= 1.12f;
      l.fog_density *= 0.85f;
      l.sun_color = {1.0f, 0.86f, 0.68f};
      l.grass_mode = 3;
      break;
    case Map::City:
      e = std::min(e + 19.0f, 70.0f);
      a += 11.0f;
      l.sun_intensity *= 1.04f;
      l.fog_density *= 1.1f;
      l.sun_color = {1.0f, 0.88f, 0.74f};
      break;
    case Map::Port:
      e = 52.0f;
      a += 40.0f;
      l.sun_intensity = 0.14f;
      l.fog_density *= 2.2f;
      l.exposure *= 3.4f;
      l.bloom *= 1.3f;
      l.sun_color = {0.62f, 0.72f, 1.0f};
      l.grass_mode = 3;
      break;
    case Map::Lake:
      e = std::max(e - 4.0f, 10.0f);
      a += 24.0f;
      l.sun_intensity *= 0.82f;
      l.fog_density *= 1.55f;
      l.exposure *= 0.86f;
      l.sun_color = {1.0f, 0.9f, 0.78f};
      l.grass_mode = 3;
      break;
    case Map::Wind:
      e = std::min(e + 8.0f, 60.0f);
      a -= 35.0f;
      l.sun_intensity *= 0.42f;
      l.fog_density *= 1.45f;
      l.exposure *= 1.25f;
      l.sun_color = {0.74f, 0.8f, 0.92f};
      break;
    case Map::Volcano:
      e = 11.0f;
      a += 22.0f;
      l.sun_intensity *= 0.95f;
      l.fog_density *= 0.78f;
      l.exposure *= 1.2f;
      l.bloom *= 1.5f;
      l.sun_color = {1.0f, 0.55f, 0.3f};
      l.grass_mode = 3;
      break;
    case Map::Canyon:
      e = 33.0f;
      a -= 70.0f;
      l.sun_intensity *= 1.05f;
      l.fog_density *= 0.55f;
      l.sun_color = {1.0f, 0.84f, 0.64f};
      l.grass_mode = 3;
      break;
  }
}

// Rounds down, so 1079 at 0.5 gives 539. NaN and out-of-range values are caught before the cast,
// which would be undefined for them.
std::uint32_t scaled(std::uint32_t size, float r) {
  const float v = static_cast<float>(size) * r;
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

DrawnLook look_as_drawn(const Look& look, Map map, bool hangar, const StormView& front,
                        DeviceLimits device, std::uint32_t width, std::uint32_t height) {
  DrawnLook out;
  out.look = look;
  Look& l = out.look;
  out.fog = hangar ? kHangarFog : kFog[static_cast<std::size_t>(map)];
  if (!hangar) apply_map(l, map);

  const bool weather_map = map == Map::Desert || map == Map::Lake;
  if (weather_map && !hangar && front.state != StormView::kNoFront) {
    out.weather = std::clamp(front.camera_density, 0.0f, 1.0f);
    // std::clamp lets a NaN through, so it is turned into no weather here.
    if (std::isnan(front.camera_density)) out.weather = 0.0f;
  }
  if (const float s = out.weather; s > 0.0f) {
    const Rgb tint = map == Map::Desert ? Rgb{1.0f, 0.7f, 0.45f} : Rgb{0.85f, 0.9f, 1.0f};
    // At full strength 28% of the sunlight is left, its colour is wholly the tint and the detail
    // distance is halved.
    l.sun_intensity *= 1.0f - 0.72f * s;
    for (std::size_t c = 0; c < 3; ++c) l.sun_color[c] = l.sun_color[c] * (1.0f - s) + tint[c] * s;
    l.lod_distance *= 1.0f - 0.5f * s;
  }

  // Lite overrides the map's choice too. Mode 0 needs indirect draws; without them it becomes mode
  // 1.
  if (l.lite)
    l.grass_mode = 3;
  else if (l.grass_mode == 0 && !device.indirect)
    l.grass_mode = 1;

  float r = l.render_scale;
  r = std::clamp(r, 0.25f, 2.0f);  // a NaN stays NaN and gives the 1-pixel targets
  out.width = scaled(width, r);
  out.height = scaled(height, r);
  out.low = r < 0.47f;

  // The count is 4 or 1, never between: a look asking for 4 on a device limited to 2 draws with 1
  // and sets samples_lowered.
  const std::uint32_t asked = l.msaa >= 4 ? 4 : 1;
  out.samples = asked <= device.hdr_samples ? asked : 1;
  out.samples_lowered = out.samples < asked;
  return out;
}

}  // namespace kor::render
