// The live match loop through game::update: jets in a fly run, how the player steers, the pad
// camera, the touch target and its steps, the heavy's weak point, the autopilot's end, stored
// runs played back, the automation hooks and the camera styles in play.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/match/game.h"
#include "app/shell/support.h"
#include "sim/camera/view.h"
#include "sim/mech/tether_groups.h"

namespace kor::game {
namespace {

constexpr double kFrame = 1.0 / 60.0;

std::unique_ptr<Game> running(std::optional<std::uint64_t> seed = std::nullopt) {
  auto g = make_game(Map::Valley);
  EXPECT_TRUE(g.has_value()) << g.error().message;
  (*g)->seed = seed;
  start(**g);
  for (int i = 0; i < 30; ++i) update(**g, kFrame, 640, 360, {});
  return std::move(*g);
}

const Mech* mech(const Game& g, std::int32_t id) {
  for (const Mech& m : g.world.mechs)
    if (m.id == id) return &m;
  return nullptr;
}

// A point on the ground at `distance` from the player, `turn` radians right of the camera's view.
Vec3 ahead(const Game& g, float distance, float turn) {
  const Vec3 f = rotate(g.drone.rotation, Vec3{0.0f, 0.0f, -1.0f});
  const float yaw = std::atan2(f.x, f.z) - turn;
  const Vec3 p = g.world.player().pos;
  return p + Vec3{std::sin(yaw), 0.0f, std::cos(yaw)} * distance;
}

LiveControls touch_play() {
  LiveControls c;
  c.touch_layout = c.touch_input = true;
  return c;
}

LiveControls pad_play() {
  LiveControls c;
  c.pad_present = c.pad_full = c.pad_used = c.pad_manual = true;
  return c;
}

float wrap(float a) {
  float r = std::fmod(a + kPi, 2.0f * kPi);
  if (r < 0.0f) r += 2.0f * kPi;
  return r - kPi;
}

TEST(LiveLoop, ShiftInAFlyRunLiftsTheMechAndNeverSlowsTime) {
  auto g = running();
  ASSERT_EQ(g->world.jet_option, 1) << "every run flies";
  const float ground = g->world.player().pos.y;
  LiveControls shift;
  shift.shift_held = true;
  float top = ground;
  for (int i = 0; i < 150; ++i) {
    update(*g, kFrame, 640, 360, shift);
    top = std::max(top, g->world.player().pos.y);
  }
  EXPECT_GT(top - ground, 3.0f);
  EXPECT_FALSE(g->slowmo_active);
  EXPECT_NEAR(g->world.time_scale, 0.82, 0.01);

  // The Fly button's press and the app's Shift request go to the jets too.
  for (const bool request : {false, true}) {
    LiveControls press;
    press.slowmo_pressed = !request;
    g->slowmo_request = request;
    const TickInput t = live_input(*g, press, kFrame, 640, 360);
    EXPECT_EQ(t.jet, 1);
    EXPECT_EQ(t.slowmo, 0);
    EXPECT_FALSE(g->slowmo_request);
  }
  // Without jets the same press starts slow motion.
  g->world.jet_option = 0;
  LiveControls press;
  press.slowmo_pressed = true;
  const TickInput t = live_input(*g, press, kFrame, 640, 360);
  EXPECT_EQ(t.jet, 0);
  EXPECT_EQ(t.slowmo, 1);
}

TEST(LiveLoop, InputFlagsFollowTheDevicesAndTheAimSettings) {
  struct Case {
    const char* name;
    LiveControls c;
    bool touch, touch_aiming, pad_aiming;
  };
  LiveControls grabbed = pad_play();
  grabbed.grabbed = true;
  grabbed.touch_layout = true;
  LiveControls idle_pad = pad_play();
  idle_pad.pad_used = false;
  LiveControls tv_pad = idle_pad;
  tv_pad.tv = true;
  LiveControls auto_pad = pad_play();
  auto_pad.pad_manual = false;
  LiveControls free_touch = touch_play();
  free_touch.free_aim = true;
  const Case cases[] = {
      {"mouse look", grabbed, false, false, false},
      {"pad never used", idle_pad, false, false, false},
      {"pad on a TV", tv_pad, true, true, true},
      {"pad, manual aim", pad_play(), true, true, true},
      {"pad, automatic aim", auto_pad, true, false, false},
      {"touch, lock-on", touch_play(), true, false, false},
      {"touch, free aim", free_touch, true, true, false},
  };
  auto g = running();
  for (const Case& k : cases) {
    (void)live_input(*g, k.c, kFrame, 640, 360);
    EXPECT_EQ(g->touch_controls, k.touch) << k.name;
    EXPECT_EQ(g->touch_aiming, k.touch_aiming) << k.name;
    EXPECT_EQ(g->pad_aiming, k.pad_aiming) << k.name;
  }
}

TEST(LiveLoop, APadStickTurnsThePadCameraAndAimsThroughItsCrosshair) {
  auto g = running();
  g->world.clear_enemies();
  LiveControls c = pad_play();
  update(*g, kFrame, 640, 360, c);
  ASSERT_TRUE(g->camera_yaw.has_value());
  const float start = *g->camera_yaw;
  c.right_stick = {0.5f, 1.0f};
  update(*g, kFrame, 640, 360, c);
  EXPECT_NEAR(wrap(*g->camera_yaw - (start - 2.4f * 0.5f / 60.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(g->crosshair_height, 0.38f - 0.45f / 60.0f, 1e-6f);
  // The drone flies the pad's yaw, and the sticks are taken in it.
  ASSERT_TRUE(g->drone.manual_yaw.has_value());
  EXPECT_EQ(*g->drone.manual_yaw, *g->camera_yaw);
  EXPECT_NEAR(wrap(g->drone.yaw - *g->camera_yaw), 0.0f, 1e-4f);
  c.right_stick = {};
  const TickInput t = live_input(*g, c, kFrame, 640, 360);
  EXPECT_EQ(t.yaw, *g->camera_yaw);
  ASSERT_TRUE(g->crosshair.has_value());
  EXPECT_EQ(*g->crosshair, glm::vec2(320.0f, g->crosshair_height * 360.0f));
  // The aim is the ground under the crosshair.
  ASSERT_TRUE(t.aim.has_value());
  const auto at = world_to_screen(*g, *t.aim, 640, 360);
  ASSERT_TRUE(at.has_value());
  EXPECT_NEAR(at->x, 320.0f, 1.0f);
  EXPECT_NEAR(at->y, g->crosshair_height * 360.0f, 1.0f);

  // A turn-around: half a turn at 450 degrees a second on top of the stick; a second press
  // while it runs adds nothing.
  const float before = *g->camera_yaw;
  c.turn_around = true;
  (void)live_input(*g, c, kFrame, 640, 360);
  EXPECT_NEAR(g->pending_half_turn, kPi - 2.5f * kPi / 60.0f, 1e-5f);
  (void)live_input(*g, c, kFrame, 640, 360);
  EXPECT_NEAR(g->pending_half_turn, kPi - 5.0f * kPi / 60.0f, 1e-5f);
  EXPECT_NEAR(wrap(*g->camera_yaw - before), 5.0f * kPi / 60.0f, 1e-4f);
}

TEST(LiveLoop, TheTouchAimTakesTheBotAheadATapAnotherAndStepsWalkRound) {
  auto g = running();
  World& w = g->world;
  w.clear_enemies();
  // Three bots before the camera, left to right.
  std::array<std::int32_t, 3> bots{};
  for (int i = 0; i < 3; ++i) {
    const Vec3 at = ahead(*g, 30.0f, 0.5f * static_cast<float>(i - 1));
    bots[static_cast<std::size_t>(i)] = w.spawn_mech(BotKind::Standard, at.x, at.z, 0.0f, false, 1.0f, 210.0f);
  }
  LiveControls c = touch_play();
  update(*g, kFrame, 640, 360, c);
  ASSERT_TRUE(g->touch_controls);
  ASSERT_FALSE(g->touch_aiming);
  ASSERT_TRUE(g->touch_target.has_value());
  // Untouched, the aim takes the bot nearest the player's facing.
  {
    const Mech& p = w.player();
    std::int32_t want = 0;
    float best = 1e9f;
    for (const std::int32_t id : bots) {
      const Mech* m = mech(*g, id);
      const float s = std::abs(wrap(std::atan2(m->pos.x - p.pos.x, m->pos.z - p.pos.z) - p.heading)) +
                      std::hypot(m->pos.x - p.pos.x, m->pos.z - p.pos.z) / 70.0f;
      if (s < best) {
        best = s;
        want = id;
      }
    }
    EXPECT_EQ(*g->touch_target, want);
  }

  // A tap takes the left one, with the target sound at its body.
  g->frame_events.clear();
  c.tapped = bots[0];
  update(*g, kFrame, 640, 360, c);
  EXPECT_EQ(*g->touch_target, bots[0]);
  ASSERT_FALSE(g->frame_events.empty());
  EXPECT_EQ(g->frame_events.front().kind(), 20);
  c.tapped.reset();
  const TickInput t = live_input(*g, c, kFrame, 640, 360);
  ASSERT_TRUE(t.aim.has_value());
  EXPECT_EQ(*t.aim, mech(*g, bots[0])->pos);

  // Steps go round by bearing: right, right again, then back left.
  for (const auto& [step, want] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{-1, 1}}) {
    c.target_step = static_cast<std::int8_t>(step);
    update(*g, kFrame, 640, 360, c);
    EXPECT_EQ(*g->touch_target, bots[static_cast<std::size_t>(want)]) << step;
  }
  c.target_step = 0;

  // A target beyond reach is dropped for one within 140 m; with none, no aim at all standing
  // still.
  w.clear_enemies();
  update(*g, kFrame, 640, 360, c);
  EXPECT_FALSE(g->touch_target.has_value());
  EXPECT_FALSE(live_input(*g, c, kFrame, 640, 360).aim.has_value());
  // Walking, the aim runs 25 m ahead along the stick.
  c.move_z = -1.0f;
  const TickInput walk = live_input(*g, c, kFrame, 640, 360);
  ASSERT_TRUE(walk.aim.has_value());
  EXPECT_NEAR(std::hypot(walk.aim->x - w.player().pos.x, walk.aim->z - w.player().pos.z), 25.0f, 1e-3f);
}

TEST(LiveLoop, TheAutomaticAimPicksTheHeavysWeakPoint) {
  auto g = running();
  World& w = g->world;
  w.clear_enemies();
  const Vec3 at = ahead(*g, 30.0f, 0.0f);
  const std::int32_t id = w.spawn_mech(BotKind::Heavy, at.x, at.z, 0.0f, false, 1.0f, 260.0f);
  LiveControls c = touch_play();
  c.tapped = id;
  struct Case {
    const char* name;
    bool facing;
    float left_leg, right_leg;
    std::uint8_t part;
  };
  for (const Case& k : {Case{"front", true, 1.0f, 1.0f, 3}, Case{"front, left leg lost", true, 0.0f, 1.0f, 4},
                        Case{"front, both legs lost", true, 0.0f, 0.0f, 0}, Case{"behind", false, 1.0f, 1.0f, 0}}) {
    Mech& heavy = const_cast<Mech&>(*mech(*g, id));
    const Vec3 to_player = w.player().pos - heavy.pos;
    heavy.heading = std::atan2(to_player.x, to_player.z) + (k.facing ? 0.0f : kPi);
    heavy.part_health[2] = k.left_leg;
    heavy.part_health[3] = k.right_leg;
    const TickInput t = live_input(*g, c, kFrame, 640, 360);
    EXPECT_EQ(g->aim_hit.id, id) << k.name;
    EXPECT_EQ(g->aim_hit.part, k.part) << k.name;
    EXPECT_EQ(t.target, id) << k.name;
    EXPECT_EQ(t.target_mode, k.part) << k.name;
  }
}

TEST(LiveLoop, TheAutopilotLetsGoAtTheRunsEndAndNeverWritesTheTally) {
  const auto base = app::test::fresh_data_base();
  auto g = running();
  g->autopilot = autopilot::start(g->world);
  for (int i = 0; i < 20; ++i) update(*g, kFrame, 640, 360, {});
  EXPECT_GT(g->autopilot->clock, 0.0f);
  g->radio.heard.counts["kick"] = 1;
  g->radio.heard.dirty = true;
  dev_award_medals(*g, true);
  ASSERT_TRUE(g->summary.has_value());
  ASSERT_GT(g->end_delay, 0.0f);
  const float clock = g->autopilot->clock;
  const std::uint64_t ticks = g->ticks_run;
  for (int i = 0; i < 20; ++i) update(*g, kFrame, 640, 360, {});
  EXPECT_GT(g->ticks_run, ticks) << "the end delay still ticks";
  EXPECT_EQ(g->autopilot->clock, clock) << "the player's own input drives the end delay";
  const auto tally = base / "Velmora" / "voice.txt";
  EXPECT_FALSE(std::filesystem::exists(tally));
  g->autopilot.reset();
  update(*g, kFrame, 640, 360, {});
  EXPECT_TRUE(std::filesystem::exists(tally));
}

TEST(LiveLoop, AStoredRunPlaysBackToTheSamePoseAndThenStops) {
  auto live = running(42);
  LiveControls walk;
  walk.move_z = -1.0f;
  walk.fire = true;
  walk.pointer = glm::vec2{300.0f, 170.0f};
  for (int i = 0; i < 200; ++i) {
    walk.move_x = i % 80 < 40 ? 0.6f : -0.6f;
    // A staged end near the close travels with the run and happens again at its tick.
    if (i == 190) live->pending_event = TickEvent{tick_event::kLose, {}};
    update(*live, kFrame, 640, 360, walk);
  }
  ASSERT_EQ(live->world.run_phase, RunPhase::Lost);
  ASSERT_TRUE(live->recording.log.has_value());
  auto stored = Playback::of(*live->recording.log);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  ASSERT_GT(stored->inputs.size(), 100u);

  // A fresh game of the same seed, fed the stored inputs from its run start.
  auto fresh = make_game(Map::Valley);
  ASSERT_TRUE(fresh.has_value());
  Game& replayed = **fresh;
  replayed.seed = 42;
  start(replayed);
  replayed.playback = std::move(*stored);
  // Frames of any length: the stored inputs set the pace.
  for (int i = 0; i < 400 && replayed.playback->position < replayed.playback->inputs.size(); ++i)
    update(replayed, 0.031, 320, 180, {});
  EXPECT_EQ(replayed.playback->position, replayed.playback->inputs.size());
  EXPECT_EQ(replayed.playback->diverged, 0u);
  EXPECT_EQ(replayed.world.player().pos, live->world.player().pos);
  EXPECT_EQ(replayed.world.run_phase, RunPhase::Lost);
  const std::uint64_t ticks = replayed.ticks_run;
  for (int i = 0; i < 10; ++i) update(replayed, kFrame, 320, 180, {});
  EXPECT_EQ(replayed.ticks_run, ticks) << "an exhausted stored run stops the ticks";
}

TEST(LiveLoop, FireHoldReadsSecondsAndRefusesCyclesWithoutLength) {
  struct Case {
    const char* text;
    std::optional<float> hold;
  };
  for (const Case& k : {Case{"1.5", 1.5f}, Case{" 2 ", 2.0f}, Case{"0", 0.0f}, Case{"-0.25", -0.25f},
                        Case{"-0.5", std::nullopt}, Case{"-3", std::nullopt}, Case{"nan", std::nullopt},
                        Case{"NaN", std::nullopt}, Case{"1.5s", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(parse_fire_hold(k.text), k.hold) << k.text;
  }
  // 1.5 s of fire in every 2 s; an unreadable value always fires.
  struct Fire {
    std::optional<float> hold;
    double time;
    bool fires;
  };
  for (const Fire& f : {Fire{1.5f, 0.0, true}, Fire{1.5f, 1.4, true}, Fire{1.5f, 1.6, false}, Fire{1.5f, 2.1, true},
                        Fire{1.5f, -0.3, false}, Fire{std::nullopt, 7.3, true}, Fire{0.0f, 3.0, false}}) {
    EXPECT_EQ(fixed_aim_fires(f.hold, f.time), f.fires) << f.time;
  }
}

TEST(LiveLoop, AutomationHooksSteerTheTickInput) {
  auto g = running();
  World& w = g->world;
  w.clear_enemies();
  const Mech& p = w.player();

  // The fixed aim: a ground point beside the player, fired at, with no heat on the first tick.
  g->fixed_aim = glm::vec2{10.0f, -5.0f};
  TickInput t = live_input(*g, {}, kFrame, 640, 360);
  ASSERT_TRUE(t.aim.has_value());
  EXPECT_EQ(t.aim->x, p.pos.x + 10.0f);
  EXPECT_EQ(t.aim->z, p.pos.z - 5.0f);
  EXPECT_EQ(t.target_mode, kNoTarget);
  EXPECT_EQ(t.clear_heat, 1);
  w.player().heat = 0.7f;
  update(*g, 0.034, 640, 360, {});
  g->fixed_aim.reset();

  // The forced target: fire at it; a dead one hands over to the nearest tether bot.
  const Vec3 at = ahead(*g, 40.0f, 0.0f);
  const std::int32_t standard = w.spawn_mech(BotKind::Standard, at.x, at.z, 0.0f, false, 1.0f, 210.0f);
  const std::vector<std::int32_t> tethers = w.spawn_group(2, at.x + 20.0f, at.z, 0.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_FALSE(tethers.empty());
  g->forced_target = static_cast<std::uint32_t>(standard);
  t = live_input(*g, {}, kFrame, 640, 360);
  EXPECT_EQ(t.fire, 1);
  EXPECT_EQ(t.target, standard);
  EXPECT_EQ(t.target_mode, 0);
  const_cast<Mech*>(mech(*g, standard))->mark_dead();
  g->forced_retarget = true;
  t = live_input(*g, {}, kFrame, 640, 360);
  ASSERT_TRUE(g->forced_target.has_value());
  EXPECT_NE(std::find(tethers.begin(), tethers.end(), static_cast<std::int32_t>(*g->forced_target)), tethers.end());
  EXPECT_EQ(t.target, static_cast<std::int32_t>(*g->forced_target));
  g->forced_target.reset();

  // The scripted kick holds kick from its time on, on every tick of the frame.
  g->scripted_kick = w.real_time + 1.0;
  EXPECT_EQ(live_input(*g, {}, kFrame, 640, 360).kick, 0);
  g->scripted_kick = w.real_time;
  t = live_input(*g, {}, kFrame, 640, 360);
  EXPECT_EQ(t.kick, 1);
  after_first_tick(*g, t, {});
  EXPECT_EQ(t.kick, 1);
  g->scripted_kick.reset();

  // The scripted dash arms on two wires and fires one second of world time later, once.
  g->scripted_dash = -1.0;
  w.tether_wires.resize(2);
  (void)live_input(*g, {}, kFrame, 640, 360);
  ASSERT_NEAR(*g->scripted_dash, w.time + 1.0, 1e-9);
  w.time += 1.0;
  t = live_input(*g, {}, kFrame, 640, 360);
  EXPECT_EQ(t.dodge, 1);
  EXPECT_EQ(t.move_x, 1.0f);
  EXPECT_TRUE(std::isinf(*g->scripted_dash));
  EXPECT_EQ(live_input(*g, {}, kFrame, 640, 360).dodge, 0);
}

TEST(CameraView, TheCutawayOpensWithTheDronesBlockageAndTheCalibrationCameraLooksAtItsTarget) {
  auto g = running();
  g->drone.blocked = 0.65f;
  EXPECT_EQ(update_camera_view(*g).cut, 0.65f);

  g->calibration_camera = CalibrationCamera{Vec3{10.0f, 60.0f, 20.0f}, Vec3{40.0f, 5.0f, -10.0f}};
  const CameraView v = update_camera_view(*g);
  EXPECT_EQ(v.pos, g->calibration_camera->eye);
  EXPECT_EQ(v.focus, g->calibration_camera->target);
  EXPECT_EQ(v.subject, g->calibration_camera->target);
  EXPECT_EQ(v.cut, 0.0f);
  EXPECT_EQ(v.stress, 0.0f);
  const glm::vec4 clip = v.proj * v.view * glm::vec4(g->calibration_camera->target, 1.0f);
  EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
  // The world's camera echo takes the calibration camera too.
  (void)live_input(*g, {}, kFrame, 640, 360);
  EXPECT_EQ(g->world.camera_pos, g->calibration_camera->eye);
  EXPECT_EQ(g->world.camera_target, g->calibration_camera->target);
}

TEST(CameraSubjects, EnemiesWrecksTetherGroupsAndTheMainSubject) {
  auto g = running();
  World& w = g->world;
  w.clear_enemies();
  const Vec3 a = ahead(*g, 40.0f, 0.0f), b = ahead(*g, 60.0f, 1.0f), s = ahead(*g, 50.0f, -1.0f);
  const std::int32_t front = w.spawn_mech(BotKind::Standard, a.x, a.z, 0.0f, false, 1.0f, 210.0f);
  const std::int32_t wreck = w.spawn_mech(BotKind::Standard, b.x, b.z, 0.0f, false, 1.0f, 210.0f);
  const std::int32_t spotter = w.spawn_mech(BotKind::Spotter, s.x, s.z, 0.0f, false, 1.0f, 32.0f);
  const std::vector<std::int32_t> tethers = w.spawn_group(2, b.x, b.z + 30.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_FALSE(tethers.empty());
  Mech& dead = const_cast<Mech&>(*mech(*g, wreck));
  dead.mark_dead();
  dead.dead_time = 0.85f;

  const auto weight_of = [&](std::uint32_t id) -> std::optional<float> {
    for (const Mark& m : g->drone.marks)
      if (m.id == id) return m.weight;
    return std::nullopt;
  };
  const auto height_of = [&](std::uint32_t id) -> std::optional<float> {
    for (const MarkHeight& h : g->drone.mark_heights)
      if (h.id == id) return h.height;
    return std::nullopt;
  };
  // Agile: the fresh wreck is framed whole and is the main subject.
  g->drone.style = CameraStyle::Agile;
  camera_subjects(*g, {});
  EXPECT_EQ(weight_of(static_cast<std::uint32_t>(front)), 1.0f);
  EXPECT_EQ(weight_of(static_cast<std::uint32_t>(wreck)), 1.0f);
  EXPECT_EQ(height_of(static_cast<std::uint32_t>(spotter)), 2.4f);
  for (const std::int32_t id : tethers) EXPECT_FALSE(weight_of(static_cast<std::uint32_t>(id)).has_value());
  const std::vector<TetherGroup> groups = tether::groups(w.mechs);
  ASSERT_EQ(groups.size(), 1u);
  const std::uint32_t group = groups[0].key | 0xFFFF0000u;
  EXPECT_EQ(weight_of(group), 1.0f);
  EXPECT_FLOAT_EQ(*height_of(group), 0.25f * std::min(groups[0].radius, 8.0f) + 1.9f);
  ASSERT_TRUE(g->drone.pin.has_value());
  EXPECT_EQ(*g->drone.pin, dead.pos);

  // Action: the wreck is half faded at 0.85 s, and the enemy the player faces is the subject.
  g->drone.style = CameraStyle::Action;
  camera_subjects(*g, {});
  EXPECT_NEAR(*weight_of(static_cast<std::uint32_t>(wreck)), 0.5f, 1e-6f);
  ASSERT_TRUE(g->drone.pin.has_value());
  EXPECT_EQ(*g->drone.pin, mech(*g, front)->pos);
  // A pointer target outranks the facing rule.
  g->pointer_target = static_cast<std::uint32_t>(spotter);
  camera_subjects(*g, {});
  EXPECT_EQ(*g->drone.pin, mech(*g, spotter)->pos);
  g->pointer_target.reset();

  // Portrait touch play leaves room for the controls; a free pointer holds the camera's yaw.
  g->aspect = 0.5f;
  LiveControls touch = touch_play();
  camera_subjects(*g, touch);
  EXPECT_EQ(g->drone.inset_low, 0.3f);
  EXPECT_EQ(g->drone.hold_yaw, 0);
  LiveControls mouse;
  mouse.pointer = glm::vec2{10.0f, 10.0f};
  camera_subjects(*g, mouse);
  EXPECT_EQ(g->drone.inset_low, 0.0f);
  EXPECT_EQ(g->drone.hold_yaw, 1);

  // Behind the title nothing is framed.
  g->run_active = false;
  camera_subjects(*g, {});
  EXPECT_TRUE(g->drone.marks.empty());
  EXPECT_FALSE(g->drone.pin.has_value());
}

TEST(CameraStyles, EachStyleFollowsThePlayerInPlay) {
  std::array<float, 4> height{};
  for (const CameraStyle style :
       {CameraStyle::Agile, CameraStyle::Action, CameraStyle::Cinema, CameraStyle::FirstPerson}) {
    auto g = running();
    g->drone.style = style;
    LiveControls walk;
    walk.move_z = -1.0f;
    for (int i = 0; i < 240; ++i) update(*g, kFrame, 640, 360, walk);
    const Mech& p = g->world.player();
    const Vec3 eye = g->drone.eye;
    ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << camera_style::key(style);
    EXPECT_GT(eye.y, g->world.terrain.height(eye.x, eye.z)) << camera_style::key(style);
    const CameraView v = update_camera_view(*g);
    if (style == CameraStyle::FirstPerson) {
      EXPECT_EQ(g->drone.fp_ready, 1u);
      EXPECT_LT(glm::length(eye - p.pos), 8.0f);
      EXPECT_NEAR(v.proj[1][1], 1.0f / std::tan(0.5f * view::vertical_fov(16.0f / 9.0f, true, 1.0f)), 1e-4f);
    } else {
      // The player's mech is in the picture.
      const auto at = world_to_screen(*g, p.body_point(), 640, 360);
      ASSERT_TRUE(at.has_value()) << camera_style::key(style);
      EXPECT_GT(at->x, 0.0f) << camera_style::key(style);
      EXPECT_LT(at->x, 640.0f) << camera_style::key(style);
      EXPECT_GT(at->y, 0.0f) << camera_style::key(style);
      EXPECT_LT(at->y, 360.0f) << camera_style::key(style);
    }
    height[static_cast<std::size_t>(style)] = eye.y - p.pos.y;
  }
  // The film styles stay low among the fight; the agile camera flies high above it.
  EXPECT_GT(height[0], height[1] + 10.0f);
  EXPECT_GT(height[0], height[2] + 10.0f);
}

}  // namespace
}  // namespace kor::game
