// Aim with the pointer or mouse look: the crosshair, the aim point, the mech and part under it,
// the pointer target, and the first-person look.
#include <algorithm>
#include <cmath>

#include "app/match/game.h"
#include "sim/camera/screen.h"
#include "sim/common/math.h"

namespace kor::game {
namespace {

constexpr std::uint8_t kTargetChange = 20;  // the sound of a new target

float wrap(float a) {
  float r = std::fmod(a + kPi, 2.0f * kPi);
  if (r < 0.0f) r += 2.0f * kPi;
  return r - kPi;
}

void target_changed(Game& g, const Mech& m) {
  const Vec3 b = m.body_point();
  g.frame_events.push_back(WorldEvent::sound(kTargetChange, b.x, b.y, b.z));
}

const Mech* find(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.id == id) return &m;
  return nullptr;
}

// The ground or building point along a crosshair ray; a ray to the sky ends at a height
// the guns can still use.
Vec3 ray_point(const World& w, const view::Ray& r) {
  if (auto hit = World::segment_building_hit(w.terrain, r.origin, r.dir)) return *hit;
  float t = 250.0f;
  const float py = w.player().pos.y;
  if (r.dir.y > 0.001f && r.origin.y < py + 13.0f) t = std::clamp((py + 13.0f - r.origin.y) / r.dir.y, 40.0f, 250.0f);
  return r.origin + r.dir * t;
}

// The enemy whose body lies nearest the crosshair, and the part under it.
void ray_hit(Game& g, const view::ScreenQuery& q, const view::Ray& r, Vec3& point) {
  const World& w = g.world;
  const Mech& p = w.player();
  const Mech* best = nullptr;
  float best_d = 1.0f;
  for (const Mech& m : w.mechs) {
    if (!m.alive || m.side == p.side) continue;
    if (auto u = view::cursor_distance_to_mech(q, m); u && u->distance < best_d) {
      best = &m;
      best_d = u->distance;
    }
  }
  if (best) {
    const HitSphereList spheres = best->hit_spheres();
    std::optional<view::PartUnderCursor> part;
    for (std::size_t i = 0; i < spheres.size(); ++i)
      if (auto u = view::project_marker(q, spheres.items[i]); u && u->distance < 1.0f && (!part || u->distance < part->distance))
        part = u;
    if (part) {
      g.aim_hit = {best->id, part->tag};
      point = part->centre;
      return;
    }
  }
  const AimPick pick = w.aim_ray_hit(r.origin, r.dir);
  if (pick.mech_id != 0 && pick.tag != part_tag::kNone) {
    g.aim_hit = {pick.mech_id, pick.tag};
    point = pick.point;
  }
}

// A new pointer target must be clearly nearer the crosshair than the one held.
void pick_pointer_target(Game& g, const view::ScreenQuery* q) {
  if (!q) {
    g.pointer_target.reset();
    return;
  }
  const World& w = g.world;
  const Mech& p = w.player();
  const Mech* best = nullptr;
  float best_d = 0.0f;
  for (const Mech& m : w.mechs) {
    if (!m.alive || m.side == p.side) continue;
    const auto c = view::aim_candidate(*q, w, p, m);
    if (c && (!best || c->distance < best_d)) {
      best = &m;
      best_d = c->distance;
    }
  }
  if (!best) return;
  const bool held = g.pointer_target && find(w, static_cast<std::int32_t>(*g.pointer_target));
  if (held && *g.pointer_target == static_cast<std::uint32_t>(best->id)) {
    g.pointer_target_distance = best_d;
    return;
  }
  if (held && !(best_d < 0.7f * g.pointer_target_distance)) return;
  g.pointer_target = static_cast<std::uint32_t>(best->id);
  g.pointer_target_distance = best_d;
  target_changed(g, *best);
}

void first_person(Game& g, const LiveControls& c, double dt, std::uint32_t width, std::uint32_t height,
                  TickInput& in) {
  const World& w = g.world;
  const InterpolatedPose pose = World::interpolated_pose(w.player(), g.tick_alpha);
  glm::vec2 look = g.fp_look.value_or(glm::vec2{pose.aim_yaw, -0.08f});
  bool pointer_turned = false;
  if (c.grabbed) {
    look.x -= 0.0016f * c.mouse.x;
    look.y -= 0.0016f * c.mouse.y;
  } else if (c.pointer) {
    // The outer fifth of either side turns the view at up to 1 rad/s.
    const float x = 2.0f * c.pointer->x / static_cast<float>(width) - 1.0f;
    const float turn = std::clamp((std::abs(x) - 0.6f) / 0.4f, 0.0f, 1.0f);
    pointer_turned = turn > 0.0f;
    look.x -= (x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f) * turn * static_cast<float>(dt);
  }
  look.x = pose.aim_yaw + std::clamp(wrap(look.x - pose.aim_yaw), -0.5f, 0.5f);
  look.y = std::clamp(look.y, -0.6f, 0.7f);
  g.fp_look = look;
  g.held_aim.reset();
  g.crosshair.reset();
  g.fp_aim_point = pointer_turned ? *c.pointer
                                  : glm::vec2{0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height)};

  view::Ray r;
  if (pointer_turned) {
    const view::Camera cam = frame_camera(g);
    const glm::vec2 ndc = view::pixel_to_ndc(*c.pointer, width, height);
    r = view::screen_ray(cam, ndc.x, ndc.y);
  } else {
    r.origin = World::yaw_offset_point(pose);
    r.dir = Vec3{math::sin(look.x) * math::cos(look.y), math::sin(look.y), math::cos(look.x) * math::cos(look.y)};
  }
  const AimPick pick = w.aim_ray_hit(r.origin, r.dir);
  in.aim = pick.point;
  if (pick.mech_id != 0 && pick.tag != part_tag::kNone) g.aim_hit = {pick.mech_id, pick.tag};
}

}  // namespace

void aim(Game& g, const LiveControls& c, double dt, std::uint32_t width, std::uint32_t height, TickInput& in) {
  World& w = g.world;
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const view::Camera cam = frame_camera(g);
  g.aim_hit = {};
  in.aim.reset();

  const bool fp = g.drone.style == CameraStyle::FirstPerson && w.player().alive;
  if (fp) {
    first_person(g, c, dt, width, height, in);
  } else {
    g.fp_look.reset();
    g.fp_aim_point.reset();

    std::optional<glm::vec2> cross;
    if (c.grabbed) {
      // Mouse look: the crosshair starts where the held ground point now shows.
      std::optional<glm::vec2> from;
      if (g.held_aim) from = view::world_to_screen(view::view_projection(cam), *g.held_aim, width, height);
      if (!from) from = g.crosshair;
      if (!from) from = c.pointer;
      glm::vec2 p = from.value_or(glm::vec2{0.5f * fw, 0.38f * fh}) + c.mouse;
      p = {std::clamp(p.x, 0.0f, fw - 1.0f), std::clamp(p.y, 0.0f, fh - 1.0f)};
      g.crosshair = p;
      cross = p;
    } else {
      cross = c.pointer;
      g.crosshair.reset();
      g.held_aim.reset();
    }
    if (g.drone.style == CameraStyle::Action || g.drone.style == CameraStyle::Cinema) g.held_aim.reset();

    std::optional<view::ScreenQuery> query;
    if (cross) {
      const glm::vec2 ndc = view::pixel_to_ndc(*cross, width, height);
      const view::Ray r = view::screen_ray(cam, ndc.x, ndc.y);
      Vec3 point = ray_point(w, r);
      if (g.drone.style == CameraStyle::Agile && c.grabbed) g.held_aim = point;
      query = view::ScreenQuery::make(cam, width, height, *cross);
      ray_hit(g, *query, r, point);
      in.aim = point;
    }
    pick_pointer_target(g, query ? &*query : nullptr);
  }

  in.target = g.aim_hit.id;
  in.target_mode = g.aim_hit.part == part_tag::kNone ? kNoTarget : g.aim_hit.part;
  // Sticks are taken under the camera: the view's yaw in first person, else behind the mech.
  in.yaw = g.fp_look ? g.fp_look->x + kPi : w.player().heading + kPi;
}

}  // namespace kor::game
