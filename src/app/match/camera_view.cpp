// The frame's camera: the calibration's fixed camera or the drone, and world points on the screen
// through the same rule.
#include <cmath>

#include "app/match/game.h"
#include "sim/camera/view.h"
#include "sim/terrain/terrain.h"

namespace kor::game {

// Both the drawn matrices and the projected points build on this one conversion of the drone, so a
// change to its field of view or zoom moves the picture and the points on it together.
view::Camera frame_camera(const Game& g) {
  return view::Camera{.eye = g.drone.eye,
                      .rotation = g.drone.rotation,
                      .aspect = g.aspect,
                      .first_person = g.drone.fp_ready != 0,
                      .zoom = g.drone.zoom};
}

// The sources are tried in order: reel, calibration camera, hangar, drone. A reel without a shot
// for this moment falls through to the next source, and the early returns leave the stress, cut
// and film fields as they were.
CameraView update_camera_view(const Game& g) {
  const World& w = g.world;
  CameraView v;
  v.time = static_cast<float>(w.time + w.tick_accumulator);
  v.real_time = static_cast<float>(w.real_time);
  if (g.reel)
    if (std::optional<CameraView> shot = g.reel->camera_view(g.aspect)) return *shot;
  if (g.calibration_camera) {
    const CalibrationCamera& c = *g.calibration_camera;
    v.rot = drone::look_rotation(c.eye, c.target);
    v.view = view::view_matrix(c.eye, v.rot);
    v.proj = view::projection(view::vertical_fov(g.aspect, false, 1.0f), g.aspect);
    v.pos = c.eye;
    v.focus = v.subject = c.target;
    return v;
  }
  if (g.garage_open && g.hangar) {
    hangar::view_matrices(v, *g.hangar, v.time, v.real_time);
    return v;
  }

  const view::Camera cam = frame_camera(g);
  v.proj = view::projection(cam.fov(), g.aspect);
  v.view = view::view_matrix(cam.eye, cam.rotation);
  v.focus = g.drone.focus;
  if (cam.first_person) {
    const Vec3 fwd = cam.rotation * Vec3{0.0f, 0.0f, -1.0f};
    // Looking straight up or down leaves no horizontal part, so the division gives infinity; the
    // finite test below then keeps the default +z direction instead of spreading NaN into the
    // focus.
    const float inv = 1.0f / std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    glm::vec2 dir{0.0f, 1.0f};
    if (std::isfinite(inv) && inv > 0.0f) dir = {fwd.x * inv, fwd.z * inv};
    const float x = cam.eye.x + dir.x * 40.0f, z = cam.eye.z + dir.y * 40.0f;
    v.focus = Vec3{x, std::max(w.terrain.height(x, z), 0.0f), z};
  }
  const Mech& p = w.player();
  if (p.alive) {
    const Vec3 d = p.pos - g.prev_player_pos;
    // Blends the last two tick positions: from x 10 to 12 at alpha 0.25 the body is drawn at 10.5.
    // A step of 5 or more counts as a jump and shows the new position at once, with no slide
    // across the map.
    const Vec3 body = glm::length(d) < 5.0f ? g.prev_player_pos + d * g.tick_alpha : p.pos;
    v.subject = body + Vec3{0.0f, 4.5f, 0.0f};
  } else {
    v.subject = g.drone.focus;
  }
  v.pos = cam.eye;
  v.rot = cam.rotation;
  v.stress = g.camera_stress;
  v.cut = g.drone.blocked;
  v.film = 0.0f;
  return v;
}

std::optional<glm::vec2> world_to_screen(const Game& g, Vec3 p, std::uint32_t width, std::uint32_t height) {
  return view::world_to_screen(view::view_projection(frame_camera(g)), p, width, height);
}

std::optional<glm::vec2> crosshair_screen_point(const Game& g, std::uint32_t width, std::uint32_t height) {
  // A held aim point that does not project falls back to the stored crosshair.
  if (g.held_aim)
    if (auto at = world_to_screen(g, *g.held_aim, width, height)) return at;
  return g.crosshair;
}

}  // namespace kor::game

namespace kor::view {

std::vector<EnemyScreenPoint> enemy_screen_points(const game::Game& g, const World& w, std::uint32_t width,
                                                  std::uint32_t height) {
  std::vector<EnemyScreenPoint> out;
  if (w.mechs.empty()) return out;
  const Mech& p = w.player();
  const float fw = static_cast<float>(std::max(width, 1u)), fh = static_cast<float>(std::max(height, 1u));
  const glm::mat4 vp = view_projection(game::frame_camera(g));
  const Vec3 right = g.drone.rotation * Vec3{1.0f, 0.0f, 0.0f};
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || !game::visible(w, m)) continue;
    const float dx = m.pos.x - p.pos.x, dz = m.pos.z - p.pos.z;
    // Written as a negated "less than", so a NaN distance is rejected too; the sight test runs
    // only within range.
    if (!(std::sqrt(dx * dx + dz * dz) < 220.0f) || !w.can_see(p, m, true)) continue;
    if (const auto at = world_to_screen(vp, m.body_point(), width, height)) {
      out.push_back({m.id, at->x, at->y});
    } else {
      // Behind the eye: off the screen on the side it lies.
      const float side = glm::dot(m.pos - g.drone.eye, right);
      // On a 1920 by 1080 screen this gives x 2880 for the right side or -960 for the left, and y
      // 2160, so the point cannot be mistaken for one in view.
      out.push_back({m.id, side >= 0.0f ? 1.5f * fw : -0.5f * fw, 2.0f * fh});
    }
  }
  return out;
}

}  // namespace kor::view
