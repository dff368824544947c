#pragma once
// The one view and projection rule: the frame's vertical field of view, the view
// matrix, the reverse-Z infinite projection, world-to-screen and the screen ray.
// The drone, the pointer and label queries and the HUD all go through here so that
// what is aimed at, marked and drawn lines up to the pixel.
#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "sim/common/transform.h"

namespace kor::view {

inline constexpr float kDeg60 = 1.0471976f;
inline constexpr float kDeg72 = 1.2566371f;
inline constexpr float kDeg88 = 1.5358897f;
inline constexpr float kDeg52 = 0.9075712f;
inline constexpr float kDeg36 = 0.62831855f;
inline constexpr float kDeg26 = 0.4537856f;
inline constexpr float kAspectFloor = 0.1f;
inline constexpr float kFirstPersonExtent = 1.0681967f;   // tan 31 deg x 16/9
inline constexpr float kThirdPersonExtent = 0.57763505f;  // tan 18 deg x 16/9

// Vertical field of view in radians.
float vertical_fov(float aspect, bool first_person, float zoom);
// Half of the unzoomed third-person angle: the framing routines' half angle.
float third_person_half_angle(float aspect);

// Width over height of a frame; a zero side counts as 1.
float frame_aspect(std::uint32_t width, std::uint32_t height);

// The camera pose a frame is seen from.
struct Camera {
  Vec3 eye{0.0f};
  Quat rotation = kIdentityQuat;
  float aspect = 16.0f / 9.0f;
  bool first_person = false;
  float zoom = 1.0f;

  float fov() const { return vertical_fov(aspect, first_person, zoom); }
};

// Inverse of translate(eye) x rotate(rotation), by cofactors.
glm::mat4 view_matrix(Vec3 eye, Quat rotation);
// Reverse-Z, infinite far plane, near plane at 1 m.
glm::mat4 projection(float fov, float aspect);
glm::mat4 view_projection(const Camera& c);

// Pixel position (origin top left, y down) of a world point; none behind the eye plane.
std::optional<glm::vec2> world_to_screen(const glm::mat4& view_proj, Vec3 p, std::uint32_t width, std::uint32_t height);

struct Ray {
  Vec3 origin{0.0f};
  Vec3 dir{0.0f, 0.0f, -1.0f};
};
// The ray through a screen point given in normalised device coordinates.
Ray screen_ray(const Camera& c, float ndc_x, float ndc_y);
// Pixel to normalised device coordinates.
glm::vec2 pixel_to_ndc(glm::vec2 px, std::uint32_t width, std::uint32_t height);

}  // namespace kor::view
