// The frame's camera from the drone, and world points on the screen through the same rule.
#include <cmath>

#include "app/match/game.h"
#include "sim/camera/view.h"
#include "sim/core/replay.h"

namespace kor::game {
view::Camera frame_camera(const Game& g) {
  return view::Camera{.eye = g.drone.eye,
                      .rotation = g.drone.rotation,
                      .aspect = g.aspect,
                      .first_person = g.drone.cockpit.has_value(),
                      .zoom = g.drone.zoom};
}

CameraView update_camera_view(const Game& g) {
  const World& w = g.world;
  const view::Camera cam = frame_camera(g);
  CameraView v;
  v.proj = view::projection(cam.fov(), g.aspect);
  v.view = view::view_matrix(cam.eye, cam.rotation);
  v.focus = g.drone.focus;
  if (cam.first_person) {
    const Vec3 fwd = cam.rotation * Vec3{0.0f, 0.0f, -1.0f};
    const float inv = 1.0f / std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    glm::vec2 dir{0.0f, 1.0f};
    if (std::isfinite(inv) && inv > 0.0f) dir = {fwd.x * inv, fwd.z * inv};
    const float x = cam.eye.x + dir.x * 40.0f, z = cam.eye.z + dir.y * 40.0f;
    v.focus = Vec3{x, std::max(w.terrain.height(x, z), 0.0f), z};
  }
  const Mech& p = w.player();
  if (p.alive) {
    const Vec3 d = p.pos - g.prev_player_pos;
    const Vec3 body = glm::length(d) < 5.0f ? g.prev_player_pos + d * g.tick_alpha : p.pos;
    v.subject = body + Vec3{0.0f, 4.5f, 0.0f};
  } else {
    v.subject = g.drone.focus;
  }
  v.pos = cam.eye;
  v.rot = cam.rotation;
  v.time = static_cast<float>(w.time + w.tick_accumulator);
  v.real_time = static_cast<float>(w.real_time);
  v.stress = g.camera_stress;
  v.cut = 0.0f;
  v.film = 0.0f;
  return v;
}

std::optional<glm::vec2> world_to_screen(const Game& g, Vec3 p, std::uint32_t width, std::uint32_t height) {
  return view::world_to_screen(view::view_projection(frame_camera(g)), p, width, height);
}

}  // namespace kor::game
