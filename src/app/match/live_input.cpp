// The frame's live tick input: movement, buttons and their latches, jets or slow motion, how the
// player steers, and the automation hooks of scripted runs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "base/log.h"
#include "platform/env.h"
#include "sim/terrain/terrain.h"

namespace kor::game {
namespace {

// Touch or pad play, manual or automatic aim, from the frame's devices and the aim settings.
void input_flags(Game& g, const LiveControls& c) {
  const bool pad_active = c.pad_present && (c.pad_used || c.tv);
  g.touch_controls = !c.grabbed && (c.touch_layout || pad_active);
  if (pad_active && c.pad_full && !c.grabbed && (c.pad_used || !c.touch_layout)) {
    g.touch_aiming = g.pad_aiming = c.pad_manual;
  } else {
    g.touch_aiming = !pad_active && !c.grabbed && c.touch_layout && c.free_aim;
    g.pad_aiming = false;
  }
}

// Slow motion drains its meter in real time and refills it otherwise; a press toggles it.
void slow_motion(Game& g, bool press, float dt) {
  if (g.slowmo_active) {
    g.slowmo_meter = std::max(g.slowmo_meter - dt, 0.0f);
    g.slowmo_seconds += dt;
    if (press || g.slowmo_meter <= 0.0f) g.slowmo_active = false;
  } else {
    g.slowmo_meter = std::min(g.slowmo_meter + dt, 10.0f);
    if (press && g.slowmo_meter >= 0.5f) {
      g.slowmo_active = true;
      ++g.slowmo_count;
    }
  }
}

const Mech* living(const World& w, std::int32_t id) {
  const Mech* m = find_mech(w, id);
  return m && m->alive ? m : nullptr;
}

// The forced target, the scripted dash and the fixed aim.
void automation(Game& g, TickInput& in) {
  World& w = g.world;
  const Mech& p = w.player();
  if (g.forced_target) {
    if (g.forced_retarget && !living(w, static_cast<std::int32_t>(*g.forced_target))) {
      const Mech* best = nullptr;
      for (const Mech& m : w.mechs)
        if (m.alive && !m.is_player && m.kind == BotKind::Tether &&
            (!best || glm::length(m.pos - p.pos) < glm::length(best->pos - p.pos)))
          best = &m;
      if (best) g.forced_target = static_cast<std::uint32_t>(best->id);
    }
    if (living(w, static_cast<std::int32_t>(*g.forced_target))) {
      in.fire = 1;
      in.target = static_cast<std::int32_t>(*g.forced_target);
      in.target_mode = part_tag::kHull;
    }
  }
  if (g.scripted_dash) {
    if (*g.scripted_dash < 0.0 && w.tether_wires.size() >= 2) {
      g.scripted_dash = w.time + 1.0;
    } else if (*g.scripted_dash > 0.0 && w.time >= *g.scripted_dash) {
      in.dodge = 1;
      in.move_x = 1.0f;
      g.scripted_dash = std::numeric_limits<double>::infinity();
    }
  }
  if (g.fixed_aim) {
    const float x = p.pos.x + g.fixed_aim->x, z = p.pos.z + g.fixed_aim->y;
    in.aim = Vec3{x, std::max(w.terrain.height(x, z), 0.0f), z};
    in.target_mode = kNoTarget;
    in.fire = fixed_aim_fires(fire_hold(), w.time) ? 1 : 0;
  }
}

}  // namespace

std::optional<float> parse_fire_hold(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A cycle of v + 0.5 s that is not positive has no remainder to take.
  if (std::isnan(v) || v <= -0.5f) return std::nullopt;
  return v;
}

std::optional<float> fire_hold() {
  static const std::optional<float> hold = [] {
    const std::optional<std::string> text = platform::env_text("KOR_FIRE_HOLD");
    if (!text) return std::optional<float>();
    const std::optional<float> hold = parse_fire_hold(*text);
    if (!hold) log::bad_switch(kGameTarget, "KOR_FIRE_HOLD", *text, "is not a number of seconds; the trigger held throughout");
    return hold;
  }();
  return hold;
}

bool fixed_aim_fires(std::optional<float> hold, double time) {
  if (!hold) return true;
  const double cycle = static_cast<double>(*hold) + 0.5;
  double r = std::fmod(time, cycle);
  if (r < 0.0) r += cycle;
  return static_cast<double>(*hold) > r;
}

TickInput live_input(Game& g, const LiveControls& c, double dt, std::uint32_t width, std::uint32_t height) {
  World& w = g.world;
  TickInput in;
  in.speeds = w.speeds;
  in.detail = w.detail;
  if (g.run_active) {
    const float fdt = static_cast<float>(std::max(std::isnan(dt) ? 0.0 : dt, 0.0));
    in.move_x = c.move_x;
    in.move_z = c.move_z;
    bool press = c.slowmo_pressed || g.slowmo_request;
    g.slowmo_request = false;
    // A fly run has jets where slow motion would be.
    if (w.jet_option == 1) {
      in.jet = press || c.jet || c.shift_held ? 1 : 0;
      press = false;
    }
    slow_motion(g, press, fdt);

    const Mech& p = w.player();
    // An EMP (the shock timer) overheats too, but is not the player's doing.
    const bool overheated = p.overheat_timer > 0.0f && !(p.shock_timer > 0.0f);
    if (overheated && !g.overheat_latch) ++g.overheat_count;
    g.overheat_latch = overheated;

    // A press the frame saw reaches a tick, however short it was and however few ticks the
    // frame has.
    g.salvo_latch = g.salvo_latch || c.salvo_pressed;
    g.dodge_latch = g.dodge_latch || c.dodge_pressed;
    g.kick_latch = g.kick_latch || c.kick_pressed;
    // The DODGE lesson's dash for the shell in the air, seen before the ticks: the frame's ticks
    // may burst it, and their events are walked before the tutorial's step.
    if (g.tutorial && g.tutorial->lesson == tutorial::Lesson::Dodge && g.dodge_latch && !w.lobs.empty())
      g.tutorial->dodged_this_shell = true;
    in.fire = c.fire ? 1 : 0;
    in.salvo = c.salvo || g.salvo_latch ? 1 : 0;
    in.dodge = g.dodge_latch || c.space_held ? 1 : 0;
    in.kick = g.kick_latch || c.q_held || scripted_kick_held(g) ? 1 : 0;
    in.slowmo = g.slowmo_active ? 1 : 0;
    in.skip_card = g.skip_latch ? 1 : 0;
    in.comms_idle = w.tutorial && !g.radio.current && g.radio.scripted.empty() ? 1 : 0;

    input_flags(g, c);
    aim(g, c, dt, width, height, in);
  } else {
    g.slowmo_active = false;
  }
  if (g.calibration_camera) {
    w.camera_target = g.calibration_camera->target;
    w.camera_pos = g.calibration_camera->eye;
  } else {
    w.camera_target = g.drone.focus;
    w.camera_pos = g.drone.eye;
  }
  in.cam_target = w.camera_target;
  in.cam_pos = w.camera_pos;
  if (g.run_active) {
    g.rec_clock += std::max(std::isnan(dt) ? 0.0 : dt, 0.0);
    automation(g, in);
    in.clear_heat = g.fixed_aim || g.forced_target ? 1 : 0;
  }
  return in;
}

void reset_live_state(Game& g) {
  g.touch_target.reset();
  g.touch_target_delay = 0.0f;
  g.orbit_yaw.reset();
  g.fp_look.reset();
  g.fp_aim_point.reset();
  g.slowmo_active = g.slowmo_request = false;
  g.slowmo_meter = 10.0f;
  g.rec_clock = 0.0;
  g.pending_event.reset();
  g.skip_latch = false;
}

bool scripted_kick_held(const Game& g) { return g.scripted_kick && g.world.real_time >= *g.scripted_kick; }

void after_first_tick(Game& g, TickInput& in, const LiveControls& c) {
  g.salvo_latch = g.dodge_latch = g.kick_latch = g.skip_latch = false;
  in.salvo = c.salvo ? 1 : 0;
  // A button held on the pad or the touch layout stays down through the frame's ticks: dropped
  // after the first, it would come down anew with the next frame and dodge again.
  in.dodge = c.dodge_byte || c.space_held ? 1 : 0;
  in.kick = c.kick_byte || c.q_held || scripted_kick_held(g) ? 1 : 0;
  in.skip_card = 0;
  in.clear_heat = 0;
}

}  // namespace kor::game
