/*
 * Turns a camera pose into the matrices and rays that tie world points to pixels. The field of
 * view follows from aspect, mode and zoom; projection and screen_ray both take it from
 * Camera::fov, so a ray cast through a pixel meets the points world_to_screen puts there.
 */
#include "sim/camera/view.h"

#include <algorithm>
#include <cmath>

#include <glm/matrix.hpp>

#include "sim/common/math.h"

namespace kor::view {

namespace {
// At 16:9 the arctangent gives 36 degrees, which wider frames keep; squarer ones open up until the
// 52 degree cap, reached at an aspect of about 1.18.
float landscape_third(float a) { return std::min(std::max(2.0f * math::atan(kThirdPersonExtent / a), kDeg36), kDeg52); }
}  // namespace

float third_person_half_angle(float aspect) { return aspect < 1.0f ? kDeg26 : 0.5f * landscape_third(aspect); }

float vertical_fov(float a, bool first_person, float z) {
  if (first_person) {
    const float cap = a >= 1.0f ? kDeg72 : kDeg88;
    return std::min(cap, std::max(kDeg60, 2.0f * math::atan(kFirstPersonExtent / std::max(a, kAspectFloor))));
  }
  // Unzoomed angles skip the trip through tan and atan2 and stay exact. Otherwise zoom scales the
  // tangent: 0.5 at 16:9 turns 36 degrees into about 18.5.
  if (z == 1.0f) return a < 1.0f ? kDeg52 : landscape_third(a);
  const float h = third_person_half_angle(a);
  return 2.0f * math::atan2(math::tan(h) * z, 1.0f);
}

float frame_aspect(std::uint32_t width, std::uint32_t height) {
  const float w = static_cast<float>(width == 0 ? 1u : width);
  const float h = static_cast<float>(height == 0 ? 1u : height);
  return w / h;
}

glm::mat4 view_matrix(Vec3 eye, Quat rotation) {
  const Vec3 x = rotate(rotation, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 y = rotate(rotation, Vec3{0.0f, 1.0f, 0.0f});
  const Vec3 z = rotate(rotation, Vec3{0.0f, 0.0f, 1.0f});
  glm::mat4 world{1.0f};
  world[0] = glm::vec4{x, 0.0f};
  world[1] = glm::vec4{y, 0.0f};
  world[2] = glm::vec4{z, 0.0f};
  world[3] = glm::vec4{eye, 1.0f};
  return glm::inverse(world);
}

glm::mat4 projection(float fov, float aspect) {
  const float half = 0.5f * fov;
  const float f = math::cos(half) / math::sin(half);
  glm::mat4 m{0.0f};
  m[0][0] = f / aspect;
  m[1][1] = f;
  // Clip w becomes the distance in front of the eye and clip z stays 1, so depth is 1 / distance:
  // 1 at 1 m, 0.1 at 10 m.
  m[2][3] = -1.0f;
  m[3][2] = 1.0f;
  return m;
}

glm::mat4 view_projection(const Camera& c) { return projection(c.fov(), c.aspect) * view_matrix(c.eye, c.rotation); }

std::optional<glm::vec2> world_to_screen(const glm::mat4& view_proj, Vec3 p, std::uint32_t width,
                                         std::uint32_t height) {
  const glm::vec4 clip = view_proj * glm::vec4{p, 1.0f};
  // The negated test also rejects NaN. Points outside the frame still get a position, beyond its
  // edges.
  if (!(clip.w > 0.0f)) return std::nullopt;
  const float nx = clip.x / clip.w, ny = clip.y / clip.w;
  return glm::vec2{(nx + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - ny) * 0.5f * static_cast<float>(height)};
}

Ray screen_ray(const Camera& c, float ndc_x, float ndc_y) {
  const float t = math::tan(0.5f * c.fov());
  const Vec3 v{ndc_x * c.aspect * t, ndc_y * t, -1.0f};
  const Quat q = c.rotation;
  const Vec3 u{q.x, q.y, q.z};
  // This expansion scales the vector by the quaternion's squared length, which the normalising
  // below removes.
  const Vec3 r = v * (q.w * q.w - dot(u, u)) + u * (2.0f * dot(u, v)) + cross(u, v) * (2.0f * q.w);
  return Ray{c.eye, normalize_or(r, Vec3{0.0f, 0.0f, -1.0f})};
}

glm::vec2 pixel_to_ndc(glm::vec2 px, std::uint32_t width, std::uint32_t height) {
  const float w = static_cast<float>(width == 0 ? 1u : width);
  const float h = static_cast<float>(height == 0 ? 1u : height);
  return {px.x / w * 2.0f - 1.0f, 1.0f - px.y / h * 2.0f};
}

}  // namespace kor::view
