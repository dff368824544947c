/*
 * Flattens the camera, the drawn look and the frame's sources into one uniform block. The sky,
 * front, vents and clouds are gated here by map and hangar, so a record left filled for another
 * map has no effect. The drawn look must be made for the same map and hangar, because its weather
 * strength and fog are used without a second check. Several clamps and sizes repeat those of the
 * shadow cascades and the grass shells and must stay equal to them.
 */
#include "render/globals.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "render/frame_input.h"
#include "render/frame_look.h"
#include "render/ground/clouds.h"
#include "render/renderer.h"
#include "sim/common/map.h"
#include "sim/weather/storm_view.h"

namespace kor::render {
namespace {

// Both sides are column-major, so the sixteen floats are copied straight across without a
// transpose.
glm::mat4 to_glm(const Mat4& m) { return glm::make_mat4(m.data()); }
Mat4 from_glm(const glm::mat4& m) {
  Mat4 out;
  const float* p = glm::value_ptr(m);
  std::copy(p, p + 16, out.begin());
  return out;
}

Vec4 v4(glm::vec3 v, float w) { return {v.x, v.y, v.z, w}; }

std::array<float, 3> dust_colour(Map map) {
  return map == Map::Lake ? std::array<float, 3>{0.44f, 0.48f, 0.55f}
                          : std::array<float, 3>{0.26f, 0.16f, 0.08f};
}

}  // namespace

// Half the height left over when a 2.39:1 picture fills the width, as a share of the frame: 16:9
// gives about 0.128, 2.39 or wider gives 0, and 3:2 would give 0.186 but stops at 0.13. Square,
// upright or NaN aspects take the fixed 0.075.
float Renderer::film_bar(float aspect) {
  if (!(aspect > 1.0f)) return 0.075f;
  return std::min(0.13f, std::max(0.0f, (1.0f - aspect / 2.39f) * 0.5f));
}

Globals fill_globals(const Camera& camera, const DrawnLook& drawn, const GlobalsSources& src) {
  const Look& l = drawn.look;
  const Map map = static_cast<Map>(src.map);
  const bool hangar = src.hangar;
  Globals g;

  const glm::mat4 view = to_glm(camera.view);
  const glm::mat4 view_proj = to_glm(camera.proj) * view;
  g.view_proj = from_glm(view_proj);
  g.inv_view_proj = from_glm(glm::inverse(view_proj));
  g.shadow_mat = src.shadow_near;
  g.view = camera.view;
  g.cam_pos = {camera.pos[0], camera.pos[1], camera.pos[2], l.fog_density};

  // Degrees to radians. Azimuth 0 points along +z and 90 along +x; elevation lifts the vector
  // towards +y.
  const float e = l.sun_elevation_deg * 0.01745329f;
  const float a = l.sun_azimuth_deg * 0.01745329f;
  g.sun_dir = {std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e), 0.0f};
  g.sun_col = {l.sun_color[0] * l.sun_intensity, l.sun_color[1] * l.sun_intensity,
               l.sun_color[2] * l.sun_intensity, l.lite ? 0.0f : l.bloom};
  // Rounded as in cascades::map_size but without its halving, so the ratio shows how far the maps
  // were reduced: 4096 asked and 2048 in use gives 2.
  const std::uint32_t asked = std::bit_ceil(std::clamp(l.shadow_size, 512u, 4096u));
  g.amb_col = {0.085f, 0.1f, 0.12f,
               static_cast<float>(asked) / static_cast<float>(std::max(src.shadow_size, 1u))};

  // The sky record counts on the wind map only; the front on the desert and the lake.
  const bool sky_on = map == Map::Wind && !hangar && src.sky != nullptr;
  // The record is read only behind sky_on, which also covers a null pointer.
  const float flash = sky_on ? src.sky->flash : 0.0f;
  const float rain = sky_on ? src.sky->rain : 0.0f;
  const float s = drawn.weather;
  const std::array<float, 3> dust = dust_colour(map);
  // A flash of 1 brightens the fog 2.1 times; a front at full strength keeps a fifth of it and
  // adds 80% of the dust colour.
  for (std::size_t c = 0; c < 3; ++c)
    g.fog_col[c] = drawn.fog[c] * (1.0f + 1.1f * flash) * (1.0f - 0.8f * s) + dust[c] * 0.8f * s;

  g.wind = {src.wind_dir[0], src.wind_dir[1], 1.0f / 521.25f, 0.5f};
  const float w = static_cast<float>(std::max(drawn.width, 1u));
  const float h = static_cast<float>(std::max(drawn.height, 1u));
  g.res = {w, h, 1.0f / w, 1.0f / h};

  // The glm constructor takes w first, while the camera stores it last.
  const glm::quat rot(camera.rot[3], camera.rot[0], camera.rot[1], camera.rot[2]);
  g.cam_right = v4(rot * glm::vec3(1, 0, 0), 0.0f);
  g.cam_up = v4(rot * glm::vec3(0, 1, 0), 0.0f);
  g.params = {camera.time, camera.real_time, l.exposure, camera.stress};

  const glm::vec3 fwd = rot * glm::vec3(0, 0, -1);
  // The grass field centres 10 m ahead of the focus along the level heading. Looking straight up
  // or down leaves no heading, and the zero vector then keeps the centre on the focus.
  glm::vec2 flat(fwd.x, fwd.z);
  const float flat_len = glm::length(flat);
  flat = flat_len > 0.0f ? flat / flat_len : glm::vec2(0.0f);
  const float texels = static_cast<float>(std::max(src.shadow_size, 1u));
  // 150 m is the near cascade's full width, twice kNearHalf, so a 2048 map has texels of about
  // 0.073 m. Change the two together.
  g.params2 = {150.0f / texels, 150.0f, camera.focus[0] + 10.0f * flat.x,
               camera.focus[2] + 10.0f * flat.y};
  // The step bounds match grass::shell_layers, so the shader's step count equals the number of
  // layers.
  g.meadow = {static_cast<float>(std::min(l.grass_mode, 3u)),
              static_cast<float>(std::clamp(l.meadow_steps, 2u, 48u)),
              std::clamp(l.meadow_height, 0.05f, 1.5f), hangar ? 1.0f : 0.0f};
  g.air = src.air;
  g.drift = src.drift;
  g.sand = hangar ? Vec4{0, 0, 0, 9} : Vec4{src.sand[0], src.sand[1], src.sand[2], static_cast<float>(src.map)};

  g.sh = src.sh;
  // One factor per colour channel goes over all nine coefficients, so the sky light changes in
  // brightness and tint but keeps its directions. A flash of 1 gives 3.6, 3.9 and 4.8, bluest
  // last; a full front gives 1.05, 0.9 and 0.74, which is warmer.
  for (Vec4& c : g.sh) {
    float k[3] = {1.0f, 1.0f, 1.0f};
    if (hangar) k[0] = k[1] = k[2] = 0.22f;
    if (sky_on && src.sky->flag != 0) {
      k[0] *= 1.0f + 2.6f * flash;
      k[1] *= 1.0f + 2.9f * flash;
      k[2] *= 1.0f + 3.8f * flash;
    }
    if (s > 0.0f) {
      k[0] *= 1.0f + 0.05f * s;
      k[1] *= 1.0f - 0.1f * s;
      k[2] *= 1.0f - 0.26f * s;
    }
    for (int i = 0; i < 3; ++i) c[i] *= k[i];
  }

  // Lights are packed without gaps: a black or NaN one takes no slot, lit ones past the sixth are
  // dropped, and unused slots stay zero.
  std::size_t slot = 0;
  for (const FrameLight& fl : src.lights) {
    if (slot == 6) break;
    const glm::vec3 col = glm::vec3(fl.r, fl.g, fl.b) * fl.intensity;
    if (!(glm::dot(col, col) > 0.0f)) continue;
    g.lights[2 * slot] = {fl.x, fl.y, fl.z, 0.0f};
    g.lights[2 * slot + 1] = v4(col, 0.0f);
    ++slot;
  }

  g.shadow_far = src.shadow_far;
  // Taps run from 1 to 12, and the far map never gets more than the near one: 4 near and 8 far
  // gives 4 and 4.
  const std::uint32_t taps = l.shadow_taps == 0 ? 1 : std::min(l.shadow_taps, 12u);
  const std::uint32_t far_taps =
      l.shadow_taps_far == 0 ? 1 : std::min({l.shadow_taps_far, std::max(l.shadow_taps, 1u), 12u});
  // proj[5] is the cotangent of half the vertical field of view, so the last value is the view's
  // height at unit distance over its pixels: 0.002 for 90 degrees and 1000 rows.
  g.quality = {static_cast<float>(taps), static_cast<float>(far_taps),
               static_cast<float>(std::min(l.smoke_detail, 2u)), 2.0f / (camera.proj[5] * h)};
  g.subject = camera.subject;

  const bool weather_map = (map == Map::Desert || map == Map::Lake) && !hangar;
  const StormView none{};
  // An empty front stands in for a null one or one on another map, so the reads below need no
  // checks of their own.
  const StormView& front = weather_map && src.front != nullptr ? *src.front : none;
  const bool band = (front.state & 1u) != 0;
  // The front's band takes precedence, then the rain's direction, then a fixed default.
  if (band)
    g.storm = {0.8211092f, -0.5707710f, front.lead, front.trail};
  else if (rain > 0.0f)
    g.storm = {src.sky->rain_dir[0], src.sky->rain_dir[1], -1000000.0f, -1000000.0f};
  else
    g.storm = {1.0f, 0.0f, -1000000.0f, -1000000.0f};
  g.storm2 = {band ? (map == Map::Lake ? 0.004f * 0.8f : 0.004f) : 0.0f,
              map == Map::Lake ? 0.00015f : 0.0002f, 28.0f, std::max(s, rain)};
  g.storm_col = rain > 0.0f ? Vec4{0.5f, 0.54f, 0.6f, 0.0f} : Vec4{dust[0], dust[1], dust[2], 0.0f};
  if (front.state != StormView::kNoFront)
    for (std::size_t i = 0; i < 4; ++i) g.quick[i] = front.spots[i];

  const float bar = src.film ? Renderer::film_bar(w / h) : 0.0f;
  // The bars grow in with the film look. The shift leaves 22 bits, which a float holds exactly.
  g.film = {camera.film, bar * camera.film, static_cast<float>(l.debug_skip >> 10), flash};

  const bool cloudy = map == Map::Valley && !hangar;
  const auto layers = clouds::uniform(cloudy, src.clouds_level, camera.time);
  g.clouds[0] = layers[0];
  g.clouds[1] = layers[1];
  g.clouds[2] = {1.0f / 1300.0f, 1.0f / 560.0f, 0.38f, 0.7f};

  if (map == Map::Volcano && !hangar && src.vents != nullptr && src.vents->flag != 0) g.vents = src.vents->vents;
  g.volc = {40.0f, 0.0f, 0.0f, 0.0f};
  // Ash is left out wherever the valley's cloud layers are drawn.
  if (src.plume != nullptr && src.plume->flag != 0 && !cloudy) {
    g.ash = src.plume->plumes;
    g.ash_d = src.plume->thickness;
  }
  if (src.floods != nullptr) g.floods = *src.floods;
  if (src.tops != nullptr) g.tops = *src.tops;
  g.puffs = {src.puff_ratio, std::max(l.puff_cap, 0.0f), l.puff_lens ? 1.0f : 0.0f, 0.0f};
  return g;
}

}  // namespace kor::render
