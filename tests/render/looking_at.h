#pragma once
// The aimed camera of the renderer's GPU suites and benchmarks; free of the test framework.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/frame_input.h"

namespace kor::render::test {

// A camera at `eye` looking at `target` with a 60 degree vertical view, reverse-Z infinite; a
// view straight down keeps north up.
inline Camera looking_at(glm::vec3 eye, glm::vec3 target, float aspect) {
  Camera cam;
  const glm::vec3 fwd = glm::normalize(target - eye);
  const glm::vec3 up = std::abs(fwd.y) > 0.999f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  const glm::mat4 view = glm::lookAt(eye, target, up);
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  glm::mat4 proj(0.0f);
  proj[0][0] = f / aspect;
  proj[1][1] = f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  std::copy_n(glm::value_ptr(view), 16, cam.view.begin());
  std::copy_n(glm::value_ptr(proj), 16, cam.proj.begin());
  const glm::quat rot = glm::quat_cast(glm::mat3(glm::inverse(view)));
  cam.rot = {rot.x, rot.y, rot.z, rot.w};
  cam.pos = {eye.x, eye.y, eye.z};
  cam.focus = {target.x, target.y, target.z};
  return cam;
}

}  // namespace kor::render::test
