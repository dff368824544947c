/*
 * Fits two square orthographic boxes along the sun's direction, both centred ahead of the camera's
 * focus. Centres are snapped to whole shadow texels so that shadow edges do not shimmer as the
 * focus moves, which works only if `size` is the real size of the maps.
 */
#include "render/ground/cascades.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace kor::render::cascades {
namespace {

// Looking straight up or down, or a NaN rotation, leaves no level heading; -z is used then.
glm::vec3 forward_flat(const Camera& c) {
  const glm::quat q(c.rot[3], c.rot[0], c.rot[1], c.rot[2]);
  const glm::vec3 f = q * glm::vec3(0, 0, -1);
  const glm::vec2 h(f.x, f.z);
  const float len = glm::length(h);
  if (!(len > 1e-6f) || !std::isfinite(len)) return {0, 0, -1};
  return {h.x / len, 0, h.y / len};
}

Mat4 to_mat(const glm::mat4& m) {
  Mat4 out{};
  const float* p = glm::value_ptr(m);
  for (int k = 0; k < 16; ++k) out[static_cast<std::size_t>(k)] = p[k];
  return out;
}

float snap(float v, float step) { return std::round(v / step) * step; }

}  // namespace

std::uint32_t map_size(std::uint32_t look_size, bool compare, std::uint32_t width, std::uint32_t height) {
  if (!compare) return 4;
  // A 1280 by 720 scene allows 3840, so a look asking for 4096 gets 2048. The product is 64-bit so
  // that a huge width cannot wrap.
  const std::uint64_t limit = std::max<std::uint64_t>(1024, 3ull * std::max(width, height));
  std::uint32_t n = std::bit_ceil(std::clamp(look_size, 512u, 4096u));
  while (n > limit) n /= 2;
  return n;
}

Mat4 near_cascade(const Camera& camera, const std::array<float, 3>& sun_in, std::uint32_t size) {
  const glm::vec3 sun = glm::normalize(glm::vec3(sun_in[0], sun_in[1], sun_in[2]));
  const float texel = 2.0f * kNearHalf / static_cast<float>(size);
  const glm::vec3 focus(camera.focus[0], camera.focus[1], camera.focus[2]);
  const glm::vec3 c = focus + 8.0f * forward_flat(camera);
  // Snapped on the world's x and z; the height follows the focus unrounded.
  const glm::vec3 target(snap(c.x, texel), focus.y, snap(c.z, texel));
  const glm::mat4 view = glm::lookAtRH(target + 160.0f * sun, target, glm::vec3(0, 1, 0));
  // With the eye 160 m towards the sun, the depth range runs from 150 m on the sun's side of the
  // target to 240 m beyond it.
  const glm::mat4 proj = glm::orthoRH_ZO(-kNearHalf, kNearHalf, -kNearHalf, kNearHalf, 10.0f, 400.0f);
  return to_mat(proj * view);
}

Mat4 far_cascade(const Camera& camera, const std::array<float, 3>& sun_in, std::uint32_t size) {
  const glm::vec3 sun = glm::normalize(glm::vec3(sun_in[0], sun_in[1], sun_in[2]));
  const glm::vec3 focus(camera.focus[0], camera.focus[1], camera.focus[2]);
  const glm::vec3 c = focus + 150.0f * forward_flat(camera);
  // This view depends on the sun alone, so its texel grid stays put while the camera moves.
  const glm::mat4 light = glm::lookAtRH(sun, glm::vec3(0), glm::vec3(0, 1, 0));
  glm::vec4 lc = light * glm::vec4(c, 1.0f);
  const float texel = 2.0f * kFarHalf / static_cast<float>(size);
  // Sideways axes are snapped; depth is left alone because moving along the light shifts no texel.
  lc.x = snap(lc.x, texel);
  lc.y = snap(lc.y, texel);
  const glm::vec3 snapped = glm::vec3(glm::inverse(light) * lc);
  const glm::mat4 view = glm::lookAtRH(snapped + 800.0f * sun, snapped, glm::vec3(0, 1, 0));
  const glm::mat4 proj = glm::orthoRH_ZO(-kFarHalf, kFarHalf, -kFarHalf, kFarHalf, 1.0f, 1700.0f);
  return to_mat(proj * view);
}

}  // namespace kor::render::cascades
