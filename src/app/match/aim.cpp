// The frame's aim. A free pointer or mouse look aims along the ray through the crosshair; touch
// and pad play aim automatically at the touch target unless the crosshair is moved by hand (the
// right thumb, or the right stick with the pad camera); first person looks where the view looks.
#include <algorithm>
#include <cmath>

#include "app/match/game.h"
#include "app/settings/aim.h"
#include "sim/camera/screen.h"
#include "sim/common/math.h"
#include "sim/core/contract.h"
#include "sim/core/tutorial_step.h"
#include "sim/mech/mech.h"
#include "sim/terrain/terrain.h"

namespace kor::game {
namespace {

constexpr std::uint8_t kTargetChange = 20;  // the sound of a new target

using drone::wrap;

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

void target_changed(Game& g, const Mech& m) {
  const Vec3 b = m.body_point();
  g.frame_events.push_back(WorldEvent::sound(kTargetChange, b.x, b.y, b.z));
}

// A living mech, not the player, that the player can see by the map's sight rules.
const Mech* visible_mech(const World& w, std::optional<std::int32_t> id) {
  if (!id) return nullptr;
  const Mech* m = find_mech(w, *id);
  return m && m->alive && !m->is_player && visible(w, *m) ? m : nullptr;
}

bool enemy(const World& w, const Mech& m) { return m.alive && m.side != w.player().side && visible(w, m); }

// The frame's view, as the aim sees it.
struct View {
  view::Camera camera;
  std::uint32_t width = 1, height = 1;
  float w = 1.0f, h = 1.0f;
  glm::vec2 centre() const { return {0.5f * w, 0.5f * h}; }
};

float forward_yaw(const Drone& d) {
  const Vec3 f = rotate(d.rotation, Vec3{0.0f, 0.0f, -1.0f});
  return std::atan2(-f.x, -f.z);
}

// How near the nearest enemy lies to the screen point, in frame heights; none without one.
std::optional<float> nearest_enemy(const Game& g, const View& v, glm::vec2 at) {
  const view::ScreenQuery q = view::ScreenQuery::make(v.camera, v.width, v.height, at);
  std::optional<float> nearest;
  for (const Mech& m : g.world.mechs)
    if (enemy(g.world, m))
      if (const auto d = view::cursor_pick_distance(q, m); d && (!nearest || *d < *nearest)) nearest = *d;
  return nearest;
}

// The pad turns at the rate its assist setting gives near an enemy.
float pad_turn(const Game& g, const View& v, glm::vec2 at) {
  const std::optional<float> d = nearest_enemy(g, v, at);
  return aim::turn_factor(d.has_value(), d.value_or(1.0f));
}

// Aim by hand slows near an enemy: a mouse or a finger always, the pad as its assist says.
float assist(const Game& g, const View& v, glm::vec2 at) {
  if (g.pad_aiming) return pad_turn(g, v, at);
  const std::optional<float> d = nearest_enemy(g, v, at);
  return d && *d < 0.05f ? 0.6f : 1.0f;
}

// The ground or building point along a crosshair ray; a ray to the sky ends at a height the
// guns can still use.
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
  const Mech* best = nullptr;
  float best_d = 1.0f;
  for (const Mech& m : w.mechs) {
    if (!enemy(w, m)) continue;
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
    if (!enemy(w, m)) continue;
    const auto c = view::aim_candidate(*q, w, p, m);
    if (c && (!best || c->distance < best_d)) {
      best = &m;
      best_d = c->distance;
    }
  }
  if (!best) return;
  const bool held = g.pointer_target && find_mech(w, static_cast<std::int32_t>(*g.pointer_target));
  if (held && *g.pointer_target == static_cast<std::uint32_t>(best->id)) {
    g.pointer_target_distance = best_d;
    return;
  }
  if (held && !(best_d < 0.7f * g.pointer_target_distance)) return;
  g.pointer_target = static_cast<std::uint32_t>(best->id);
  g.pointer_target_distance = best_d;
  target_changed(g, *best);
}

// The ground frame of the camera that target steps are measured in.
view::BearingFrame bearing_frame(const World& w, const Drone& d) {
  Vec3 u = rotate(d.rotation, Vec3{1.0f, 0.0f, 0.0f}), v = rotate(d.rotation, Vec3{0.0f, 0.0f, -1.0f});
  u.y = v.y = 0.0f;
  return {&w.player(), normalize_or(u, Vec3{1.0f, 0.0f, 0.0f}), normalize_or(v, Vec3{0.0f, 0.0f, -1.0f})};
}

// The tap, the target step, the flicks and the tutorial's dummy; then the target is kept while
// in reach or replaced by the one nearest the player's facing.
void touch_target(Game& g, const LiveControls& c, const View& v) {
  const World& w = g.world;
  const Mech& p = w.player();
  if (c.tapped && visible_mech(w, c.tapped)) g.touch_target = c.tapped;
  if (c.target_step != 0) {
    if (const Mech* current = visible_mech(w, g.touch_target)) {
      const view::BearingFrame frame = bearing_frame(w, g.drone);
      const float reference = view::bearing_of(frame, *current, 0.0f);
      const std::vector<view::Bearing> around =
          view::enemy_bearings(w.mechs, 1, w, static_cast<std::uint32_t>(current->id), p, frame, reference);
      const view::Bearing* pick = nullptr;
      for (const view::Bearing& b : around)
        if (!pick || (c.target_step > 0 ? b.bearing < pick->bearing : b.bearing > pick->bearing)) pick = &b;
      if (pick) g.touch_target = static_cast<std::int32_t>(pick->id);
    }
  }
  if (c.flick)
    for (std::uint32_t i = 0; i < c.flicks; ++i)
      if (const auto id = flick_target(g, *c.flick, v.width, v.height)) g.touch_target = id;
  if (w.tutorial) {
    const TutorialProgress& t = *w.tutorial;
    const bool settling = t.stage == TutorialStage::Aim && t.step == 1 && t.stage_time - t.step_started < 25.0f;
    if (!settling)
      if (const auto dummy = tutorial::stage_target(w)) g.touch_target = dummy;
  }

  const Mech* kept = visible_mech(w, g.touch_target);
  if (kept && !(flat_distance(kept->pos, p.pos) < 220.0f && w.can_see(p, *kept, true))) kept = nullptr;
  if (!kept) {
    const Mech* best = nullptr;
    float best_score = 0.0f;
    if (w.mechs.size() >= 2)
      for (std::size_t i = 1; i < w.mechs.size(); ++i) {
        const Mech& m = w.mechs[i];
        if (!m.alive || !visible(w, m)) continue;
        const float d = flat_distance(m.pos, p.pos);
        if (!(d < 140.0f) || !w.can_see(p, m, false)) continue;
        const float score = std::abs(wrap(std::atan2(m.pos.x - p.pos.x, m.pos.z - p.pos.z) - p.heading)) + d / 70.0f;
        if (!best || score < best_score) {
          best = &m;
          best_score = score;
        }
      }
    if (best) g.touch_target = best->id;
    else g.touch_target.reset();
  }
}

// The pad's camera turns with the right stick and a half turn on request; the crosshair rides
// up and down the middle of the frame.
void pad_camera(Game& g, const LiveControls& c, const View& v, float dt) {
  const float f = assist(g, v, {0.5f * v.w, g.crosshair_height * v.h});
  float yaw = g.camera_yaw.value_or(forward_yaw(g.drone));
  if (c.turn_around && g.pending_half_turn == 0.0f) g.pending_half_turn = kPi;
  yaw += -2.4f * c.right_stick.x * f * dt;
  const float step = std::min(g.pending_half_turn, 2.5f * kPi * dt);
  g.pending_half_turn -= step;
  yaw += step;
  g.camera_yaw = wrap(yaw);
  g.crosshair_height = std::clamp(g.crosshair_height - 0.45f * c.right_stick.y * f * dt, 0.15f, 0.7f);
}

void orbit_yaw(Game& g, const LiveControls& c, const Mech* shown, float dt) {
  if (!g.touch_controls) {
    g.orbit_yaw.reset();
    return;
  }
  if (shown) {
    if (!g.orbit_yaw) g.orbit_yaw = g.world.player().heading + kPi;
  } else {
    const float ahead = forward_yaw(g.drone);
    if (!g.orbit_yaw) g.orbit_yaw = ahead;
    if (c.move_x == 0.0f && c.move_z == 0.0f)
      *g.orbit_yaw += wrap(ahead - *g.orbit_yaw) * (1.0f - std::exp(-4.0f * dt));
  }
  if (g.camera_yaw) g.orbit_yaw = g.camera_yaw;
}

// A dig site near the player, the touch target, or 25 m ahead of the walk; none standing still.
std::optional<Vec3> automatic_aim(const Game& g, const LiveControls& c, const Mech* shown) {
  const World& w = g.world;
  const Mech& p = w.player();
  const ContractDef* contract = contract::running(w);
  if (contract && contract->win == WinRule::Salvage && w.desert &&
      !(shown && glm::length(shown->pos - p.pos) < 22.0f)) {
    const DesertProp* site = nullptr;
    for (const DesertProp& d : w.desert->props) {
      const float r = std::hypot(d.x - p.pos.x, d.z - p.pos.z);
      if (d.progress < 1.0f && d.collected == 0 && r < 26.0f &&
          (!site || r < std::hypot(site->x - p.pos.x, site->z - p.pos.z)))
        site = &d;
    }
    if (site) return Vec3{site->x, site->y, site->z};
  }
  if (shown) return shown->pos;
  if (c.move_x != 0.0f || c.move_z != 0.0f) {
    // The stick turned into the world the way the tick turns it.
    const float yaw = g.orbit_yaw.value_or(p.heading + kPi);
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const glm::vec2 d = glm::normalize(glm::vec2{c.move_x * cy + c.move_z * sy, c.move_z * cy - c.move_x * sy});
    const float x = p.pos.x + 25.0f * d.x, z = p.pos.z + 25.0f * d.y;
    return Vec3{x, std::max(w.terrain.height(x, z), 0.0f), z};
  }
  return std::nullopt;
}

// The right thumb drags the crosshair, faster across wider frames, slower over an enemy.
glm::vec2 drag_crosshair(Game& g, const LiveControls& c, const View& v) {
  const glm::vec2 from = crosshair_screen_point(g, v.width, v.height).value_or(v.centre());
  const float gain = c.drag_kind != 2 && c.drag_reference > 0.0f ? 1.25f * v.w / c.drag_reference : 1.25f;
  const glm::vec2 p = from + gain * assist(g, v, from) * c.look_drag;
  const glm::vec2 at{std::clamp(p.x, 0.0f, v.w - 1.0f), std::clamp(p.y, 0.0f, v.h - 1.0f)};
  g.crosshair = at;
  return at;
}

void first_person(Game& g, const LiveControls& c, const View& v, float dt, const Mech* shown, TickInput& in) {
  const World& w = g.world;
  const Mech& p = w.player();
  const InterpolatedPose pose = World::interpolated_pose(p, g.tick_alpha);
  glm::vec2 look = g.fp_look.value_or(glm::vec2{pose.aim_yaw, -0.08f});
  bool pointer_turned = false;
  if (c.grabbed) {
    look.x -= 0.0016f * c.mouse.x;
    look.y -= 0.0016f * c.mouse.y;
  } else if (g.pad_aiming) {
    const float r = 2.0f * pad_turn(g, v, v.centre());
    look.x -= r * dt * c.right_stick.x;
    look.y += r * dt * c.right_stick.y;
  } else if (c.touch_layout) {
    if (c.tapped || c.flicks > 0 || c.target_step != 0) g.touch_target_delay = 0.0f;
    else if (c.look_drag != glm::vec2{0.0f}) g.touch_target_delay = 1.2f;
    else g.touch_target_delay = std::max(g.touch_target_delay - dt, 0.0f);
    const float f = g.touch_aiming ? assist(g, v, v.centre()) : 1.0f;
    look -= 0.005f * f * c.look_drag;
  } else if (c.pointer) {
    // The outer fifth of either side turns the view at up to 1 rad/s.
    const float x = 2.0f * c.pointer->x / v.w - 1.0f;
    const float turn = std::clamp((std::abs(x) - 0.6f) / 0.4f, 0.0f, 1.0f);
    pointer_turned = turn > 0.0f;
    look.x -= (x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f) * turn * dt;
  }

  // The look eases onto what the player fights, unless the player turns it.
  std::optional<Vec3> goal;
  if (g.autopilot && !g.summary) {
    goal = p.aim;
  } else if (shown) {
    goal = shown->body_point();
  } else if (const Mech* f = g.forced_target ? visible_mech(w, static_cast<std::int32_t>(*g.forced_target)) : nullptr) {
    goal = f->body_point();
  } else if (g.fixed_aim) {
    const float x = p.pos.x + g.fixed_aim->x, z = p.pos.z + g.fixed_aim->y;
    goal = Vec3{x, std::max(w.terrain.height(x, z), 0.0f) + 1.5f, z};
  }
  const Vec3 eye = World::yaw_offset_point(pose);
  if (goal && !c.grabbed && !pointer_turned) {
    const Vec3 to = *goal - eye;
    const float k = 1.0f - std::exp(-dt / 0.12f);
    look.x += wrap(std::atan2(to.x, to.z) - look.x) * k;
    look.y += (std::atan2(to.y, std::hypot(to.x, to.z)) - look.y) * k;
  }

  look.x = pose.aim_yaw + std::clamp(wrap(look.x - pose.aim_yaw), -0.5f, 0.5f);
  look.y = std::clamp(look.y, -0.6f, 0.7f);
  g.fp_look = look;
  g.orbit_yaw = look.x + kPi;
  g.held_aim.reset();
  g.crosshair.reset();
  g.fp_aim_point = pointer_turned ? *c.pointer : v.centre();
  if (shown) return;  // the automatic aim stands

  view::Ray r;
  if (pointer_turned) {
    const glm::vec2 ndc = view::pixel_to_ndc(*c.pointer, v.width, v.height);
    r = view::screen_ray(v.camera, ndc.x, ndc.y);
  } else {
    r.origin = eye;
    r.dir = Vec3{math::sin(look.x) * math::cos(look.y), math::sin(look.y), math::cos(look.x) * math::cos(look.y)};
  }
  const AimPick pick = w.aim_ray_hit(r.origin, r.dir);
  in.aim = pick.point;
  if (pick.mech_id != 0 && pick.tag != part_tag::kNone) g.aim_hit = {pick.mech_id, pick.tag};
}

}  // namespace

const Mech* find_mech(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.id == id) return &m;
  return nullptr;
}

std::optional<std::int32_t> flick_target(const Game& g, glm::vec2 direction, std::uint32_t width,
                                         std::uint32_t height) {
  const float len = std::hypot(direction.x, direction.y);
  if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
  const glm::vec2 along = direction / len, across{-along.y, along.x};
  const std::vector<view::EnemyScreenPoint> points = view::enemy_screen_points(g, g.world, width, height);
  glm::vec2 from{0.5f * static_cast<float>(std::max(width, 1u)), 0.5f * static_cast<float>(std::max(height, 1u))};
  for (const view::EnemyScreenPoint& p : points)
    if (g.touch_target && p.id == *g.touch_target) from = {p.x, p.y};
  std::optional<std::int32_t> best;
  float best_score = 0.0f;
  for (const view::EnemyScreenPoint& p : points) {
    if (g.touch_target && p.id == *g.touch_target) continue;
    const glm::vec2 d{p.x - from.x, p.y - from.y};
    const float forward = glm::dot(d, along), side = std::abs(glm::dot(d, across));
    // Ahead along the flick and within 60 degrees of it.
    if (!(forward > 0.001f) || !(forward * 1.7320508f >= side)) continue;
    const float score = forward + 2.0f * side;
    if (!best || score < best_score || (score == best_score && p.id < *best)) {
      best = p.id;
      best_score = score;
    }
  }
  return best;
}

void aim(Game& g, const LiveControls& c, double dt_in, std::uint32_t width, std::uint32_t height, TickInput& in) {
  World& w = g.world;
  const float dt = static_cast<float>(std::max(std::isnan(dt_in) ? 0.0 : dt_in, 0.0));
  View v;
  v.camera = frame_camera(g);
  v.width = std::max(width, 1u);
  v.height = std::max(height, 1u);
  v.w = static_cast<float>(v.width);
  v.h = static_cast<float>(v.height);
  g.aim_hit = {};
  in.aim.reset();
  const Mech& p = w.player();
  const bool fp = g.drone.style == CameraStyle::FirstPerson && p.alive;
  const bool automatic = g.touch_controls && !g.touch_aiming;
  const bool manual_touch = g.touch_controls && g.touch_aiming && !g.pad_aiming;
  const std::optional<std::int32_t> target_before = g.touch_target;

  // The crosshair of mouse look, or the free pointer's.
  std::optional<glm::vec2> cross;
  const std::optional<glm::vec2> pointer = c.touch_layout ? std::nullopt : c.pointer;
  if (c.grabbed) {
    const glm::vec2 start = pointer.value_or(glm::vec2{0.5f * v.w, 0.38f * v.h});
    glm::vec2 at = crosshair_screen_point(g, v.width, v.height).value_or(start) + c.mouse;
    at = {std::clamp(at.x, 0.0f, v.w - 1.0f), std::clamp(at.y, 0.0f, v.h - 1.0f)};
    g.crosshair = at;
    cross = at;
  } else {
    cross = pointer;
    if (!g.touch_aiming) {
      g.crosshair.reset();
      g.held_aim.reset();
    }
  }
  // The crosshair keeps its spot on the ground only with the agile camera and by hand.
  const bool may_hold = g.drone.style == CameraStyle::Agile && !g.pad_aiming;
  if (!may_hold) g.held_aim.reset();

  if (automatic) touch_target(g, c, v);
  if (g.pad_aiming && !fp) {
    pad_camera(g, c, v, dt);
  } else {
    g.camera_yaw.reset();
    g.pending_half_turn = 0.0f;
  }
  const Mech* shown = automatic && g.touch_target_delay <= 0.0f ? visible_mech(w, g.touch_target) : nullptr;
  orbit_yaw(g, c, shown, dt);

  std::optional<view::ScreenQuery> query;
  if (automatic) {
    in.aim = automatic_aim(g, c, shown);
    cross.reset();
    if (shown && shown->kind == BotKind::Heavy) {
      std::uint8_t part = mech::heavy_hit_side(*shown, p.pos);
      if (part != part_tag::kHull && !(shown->part_health[part - 1] > 0.0f)) part = part_tag::kHull;
      g.aim_hit = {shown->id, part};
    }
  } else if (!fp) {
    if (g.pad_aiming) {
      cross = glm::vec2{0.5f * v.w, g.crosshair_height * v.h};
      g.crosshair = cross;
    } else if (manual_touch) {
      cross = drag_crosshair(g, c, v);
    }
    if (cross) {
      const glm::vec2 ndc = view::pixel_to_ndc(*cross, v.width, v.height);
      const view::Ray r = view::screen_ray(v.camera, ndc.x, ndc.y);
      Vec3 point = ray_point(w, r);
      if (may_hold && (c.grabbed || manual_touch)) g.held_aim = point;
      query = view::ScreenQuery::make(v.camera, v.width, v.height, *cross);
      ray_hit(g, *query, r, point);
      in.aim = point;
    }
  }
  if (!fp) pick_pointer_target(g, query ? &*query : nullptr);
  else g.pointer_target.reset();

  if (g.touch_target && g.touch_target != target_before)
    if (const Mech* m = find_mech(w, *g.touch_target)) target_changed(g, *m);

  if (fp) {
    first_person(g, c, v, dt, shown, in);
  } else {
    g.fp_look.reset();
    g.fp_aim_point.reset();
    g.touch_target_delay = 0.0f;
  }

  in.target = g.aim_hit.id;
  in.target_mode = g.aim_hit.part == part_tag::kNone ? kNoTarget : g.aim_hit.part;
  // Sticks are taken under the camera around the player, else behind the mech.
  in.yaw = g.orbit_yaw && (g.touch_controls || g.fp_look) ? *g.orbit_yaw : p.heading + kPi;
}

}  // namespace kor::game
