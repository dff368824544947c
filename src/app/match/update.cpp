// The match update: live input, the smoothed time factor, fixed ticks and the camera.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/match/game.h"
#include "app/settings/store.h"
#include "base/log.h"
#include "sim/camera/view.h"
#include "sim/combat/kick.h"
#include "sim/core/collect_instances.h"
#include "sim/core/replay.h"

namespace kor::game {
namespace {

constexpr double kTick = 1.0 / 60.0;

using Clock = std::chrono::steady_clock;
float ms_since(Clock::time_point t0) {
  return std::chrono::duration<float, std::milli>(Clock::now() - t0).count();
}

// A replay playing: the live world stands still, the reel steps and its sounds join the frame's.
CameraView update_reel(Game& g, double dt) {
  const double dtc = std::clamp(std::isnan(dt) ? 0.0 : dt, 0.0, 0.05);
  g.world.real_time += dtc;
  replay::Replay& r = *g.reel;
  r.aspect = g.aspect;
  r.step(static_cast<float>(dtc));
  g.frame_events.insert(g.frame_events.end(), r.events.begin(), r.events.end());
  r.events.clear();
  if (r.over()) skip_replay(g, false);
  return update_camera_view(g);
}

}  // namespace

CameraView update(Game& g, double dt, std::uint32_t width, std::uint32_t height, const LiveControls& controls) {
  if (g.world.mechs.empty()) panic("game: the live world has no player mech");
  if (!g.run_active) poll_prebuilt_world(g);
  g.aspect = view::frame_aspect(width, height);
  if (g.paused) return update_camera_view(g);
  if (g.reel) return update_reel(g, dt);

  World& w = g.world;
  g.scheme = control_scheme(controls);
  const TickInput live = live_input(g, controls, dt, width, height);
  camera_subjects(g, controls);

  // Time scale: 82 % of wall clock, 30 % in slow motion, times the world's own factor.
  const double dtc = std::clamp(std::isnan(dt) ? 0.0 : dt, 0.0, 0.05);
  w.real_time += dtc;
  const double base = g.slowmo_active ? 0.3 : 0.82;
  const double target = base * w.slowmo_request;
  const double rate = w.slowmo_request < 1.0 ? 12.0 : 2.5;
  w.time_scale += (target - w.time_scale) * (1.0 - std::exp(-rate * dtc));
  w.slowmo_request += (1.0 - w.slowmo_request) * (1.0 - std::exp(-1.1 * dtc));
  const double game_dt = dtc * w.time_scale;
  w.tick_accumulator += game_dt;
  int n = 0;
  while (w.tick_accumulator >= kTick) {
    w.tick_accumulator -= kTick;
    ++n;
  }

  g.timings = {};
  TickInput player = live;
  bool played_at_start = false;
  std::vector<DrawInstance> gathered;
  for (int i = 0; i < n; ++i) {
    if (i == n - 1) {
      const auto t0 = Clock::now();
      g.prev_player_pos = w.player().pos;
      gathered.clear();
      world::collect_instances(w, gathered);
      g.prev_poses.remember(gathered);
      g.timings.gather_ms += ms_since(t0);
    }
    // A stored run's inputs first, then the autopilot until the run has its summary, then the
    // player. A stored run that runs out stops the ticks for good.
    TickInput input;
    if (g.playback) {
      std::optional<TickInput> stored = playback::next_input(*g.playback, w);
      if (!stored) break;
      input = *stored;
    } else if (g.autopilot && g.run_active && !g.summary) {
      // The autopilot plays the player's part in world space; the frame's camera and view stay.
      input = autopilot::drive_player(*g.autopilot, w);
      input.cam_target = w.camera_target;
      input.cam_pos = w.camera_pos;
      input.speeds = w.speeds;
      input.detail = w.detail;
      input.yaw = 0.0f;
      input.clear_heat = 0;
    } else {
      input = player;
    }
    // A stored run brings its own staged events, at the ticks they happened.
    if (g.pending_event) {
      input.event = *g.pending_event;
      g.pending_event.reset();
    } else if (!g.playback) {
      input.event = TickEvent{};
    }
    const bool playing = w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave || w.tutorial;
    // A run that ends on one tick of a frame has no summary until the events are walked after
    // the loop; the frame's later ticks are recorded too, or the run log skips them.
    if (i == 0) played_at_start = playing;
    const bool record = g.run_active && ((!g.summary && (playing || played_at_start)) || g.end_delay > 0.0f);
    if (record) {
      const auto t0 = Clock::now();
      g.recording.record(w, input);
      g.timings.record_ms += ms_since(t0);
    }
    w.camera_target = input.cam_target;
    w.camera_pos = input.cam_pos;
    w.speeds = input.speeds;
    w.detail = input.detail;
    if (input.clear_heat) w.player().heat = 0.0f;
    if (input.event.present()) replay::apply_event(input.event, w);
    const std::size_t events_before = w.events.size();
    const auto t0 = Clock::now();
    w.step(input, input.yaw);
    g.timings.step_ms += ms_since(t0);
    ++g.ticks_run;
    if (record) {
      const auto t1 = Clock::now();
      g.recording.record_tick_samples(w, events_before);
      if (g.end_delay > 0.0f) {
        g.end_delay -= static_cast<float>(kTick);
        if (g.end_delay <= 0.0f || (g.recording.keyframes.empty() && g.recording.inputs.empty())) {
          g.end_delay = 0.0f;
          queue_reel(g);
        }
      }
      g.timings.record_ms += ms_since(t1);
    }
    if (i == 0) after_first_tick(g, player, controls);
  }
  g.tick_alpha = static_cast<float>(w.tick_accumulator / kTick);
  // Once a second of ticks, where the player's mech and the camera stand: scripted runs read it.
  if (g.run_active && n > 0 && g.ticks_run / 60 != (g.ticks_run - static_cast<std::uint64_t>(n)) / 60) {
    const Vec3 at = w.player().pos;
    log::debug("kor_app::match", "player at {:.2f} {:.2f} {:.2f}", at.x, at.y, at.z);
    const Vec3 eye = g.drone.eye;
    log::debug("kor_app::match", "camera {} at {:.2f} {:.2f} {:.2f}", camera_style::key(g.drone.style), eye.x, eye.y,
               eye.z);
  }

  dispatch_events(g);
  frame_cues(g);
  tutorial_frame(g, static_cast<float>(dtc));
  if (g.run_active && comms::cues::kick_hint_due(g.radio) && kick::player_target(w)) {
    comms::cues::kick_hint(g.radio, controls.pad_prompts, g.touch_controls);
  }

  // Heard lines written when they change, never for the autopilot's runs.
  if (g.radio.heard.dirty && !g.autopilot) {
    g.radio.heard.dirty = false;
    (void)store::write("voice.txt", g.radio.heard.to_text());
  }

  // Camera: the player between its last two ticks, 16 m off to -x behind the title.
  const Mech& p = w.player();
  Vec3 focus = p.pos;
  if (glm::length(g.prev_player_pos - p.pos) <= 5.0f)
    focus = g.prev_player_pos * (1.0f - g.tick_alpha) + p.pos * g.tick_alpha;
  Vec3 velocity = p.vel;
  if (p.alive) {
    // A mech on the ground or getting up leads with its torso.
    if (p.fall != MechFall::Standing) {
      const Vec3 torso = p.prev_bones[0].pos * (1.0f - g.tick_alpha) + p.bones[0].pos * g.tick_alpha;
      const glm::vec2 lead{torso.x - focus.x, torso.z - focus.z};
      if (glm::length(lead) <= 8.0f * p.size) focus += Vec3{0.6f * lead.x, 0.0f, 0.6f * lead.y};
    }
  } else {
    focus = g.drone.focus;
    velocity = Vec3{0.0f};
  }
  if (!g.run_active) focus.x -= 16.0f;
  g.drone.scan_spots(w.trees, focus, 80.0f);
  g.drone.cockpit.reset();
  if (g.fp_look && g.drone.style == CameraStyle::FirstPerson && g.run_active && p.alive) {
    const InterpolatedPose pose = World::interpolated_pose(p, g.tick_alpha);
    g.drone.cockpit = CockpitPose{g.fp_look->x, g.fp_look->y, pose.position, pose.body_yaw};
  }
  g.drone.update(w.terrain, focus, p.heading, velocity, w.time + w.tick_accumulator, game_dt, w.real_time, dtc);

  g.camera_stress = std::max(0.0f, g.camera_stress - 1.8f * static_cast<float>(dtc));
  g.radio.tick(static_cast<float>(dtc));
  return update_camera_view(g);
}

CameraView frame(Game& g, double dt, std::uint32_t width, std::uint32_t height, const LiveControls& controls) {
  CameraView view = update(g, dt, width, height, controls);
  hangar_frame(g, dt, controls, view);
  return view;
}

void draw_instances(const Game& g, std::vector<DrawInstance>& out) {
  if (g.reel) {
    g.reel->collect_draw(out);
    return;
  }
  if (g.garage_open && g.hangar) {
    g.hangar->append_instances(out);
    return;
  }
  const std::size_t first = out.size();
  world::collect_instances(g.world, out);
  g.prev_poses.blend(std::span<DrawInstance>(out).subspan(first), g.tick_alpha);
}

}  // namespace kor::game
