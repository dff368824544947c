// Aim through the match update: the pointer's ray, the mech and part under it, the pointer
// target, lock-on leaving the mouse's aim alone, the first-person look and its limits, and the
// field of view of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/match/game.h"
#include "app/settings/aim.h"
#include "app/shell/support.h"
#include "app/tutorial/tutorial.h"
#include "sim/camera/view.h"

namespace kor::game {
namespace {

std::unique_ptr<Game> running() {
  auto g = make_game(Map::Valley);
  EXPECT_TRUE(g.has_value()) << g.error().message;
  start(**g);
  for (int i = 0; i < 30; ++i) update(**g, 1.0 / 60.0, 640, 360, {});
  return std::move(*g);
}

TEST(Aim, ThePointerAimsAtTheGroundAndPicksTheMechUnderIt) {
  auto g = running();
  LiveControls c;
  c.pointer = glm::vec2{320.0f, 200.0f};
  TickInput in = live_input(*g, c, 1.0 / 60, 640, 360);
  ASSERT_TRUE(in.aim.has_value());
  EXPECT_NEAR(in.aim->y, g->world.terrain.height(in.aim->x, in.aim->z), 0.5f);
  EXPECT_EQ(in.target_mode, kNoTarget);
  EXPECT_FALSE(g->pointer_target.has_value());

  // A bot under the pointer: its id and a part, the pointer target and its sound.
  const Vec3 ahead = g->drone.focus + (g->drone.rotation * Vec3{0.0f, 0.0f, -1.0f}) * Vec3{1, 0, 1} * 20.0f;
  const std::int32_t id = g->world.spawn_enemy(BotKind::Standard, ahead.x, ahead.z);
  update(*g, 1.0 / 60.0, 640, 360, {});
  const Mech* bot = nullptr;
  for (const Mech& m : g->world.mechs)
    if (m.id == id) bot = &m;
  ASSERT_NE(bot, nullptr);
  const auto px = world_to_screen(*g, bot->pos + Vec3{0.0f, 4.0f, 0.0f}, 640, 360);
  ASSERT_TRUE(px.has_value());
  c.pointer = *px;
  g->frame_events.clear();
  in = live_input(*g, c, 1.0 / 60, 640, 360);
  EXPECT_EQ(in.target, id);
  EXPECT_NE(in.target_mode, kNoTarget);
  ASSERT_TRUE(g->pointer_target.has_value());
  EXPECT_EQ(*g->pointer_target, static_cast<std::uint32_t>(id));
  ASSERT_FALSE(g->frame_events.empty());
  EXPECT_EQ(g->frame_events.back().kind(), 20);
  // No pointer: no aim and no pointer target.
  in = live_input(*g, {}, 1.0 / 60, 640, 360);
  EXPECT_FALSE(in.aim.has_value());
  EXPECT_FALSE(g->pointer_target.has_value());
  EXPECT_FLOAT_EQ(in.yaw, g->world.player().heading + kPi);
}

// Lock-on, the default, is touch's: the mouse's guns and salvo still go where the pointer is,
// not to the mech ahead, as the aim lesson and the README tell a mouse player.
TEST(Aim, UnderLockOnTheMouseAimsWhereItPoints) {
  app::test::fresh_data_base();
  aim::save(false);
  ASSERT_FALSE(aim::is_free());
  auto g = running();
  const Vec3 ahead = g->drone.focus + (g->drone.rotation * Vec3{0.0f, 0.0f, -1.0f}) * Vec3{1, 0, 1} * 20.0f;
  const std::int32_t id = g->world.spawn_enemy(BotKind::Standard, ahead.x, ahead.z);
  update(*g, 1.0 / 60.0, 640, 360, {});
  LiveControls c;
  c.pointer = glm::vec2{60.0f, 330.0f};  // the ground at the bottom left, away from the bot
  const TickInput in = live_input(*g, c, 1.0 / 60, 640, 360);
  ASSERT_TRUE(in.aim.has_value());
  EXPECT_EQ(in.target_mode, kNoTarget);
  EXPECT_NE(in.target, id);
  EXPECT_NEAR(in.aim->y, g->world.terrain.height(in.aim->x, in.aim->z), 0.5f);
  const auto under = world_to_screen(*g, *in.aim, 640, 360);
  ASSERT_TRUE(under.has_value());
  EXPECT_NEAR(under->x, 60.0f, 2.0f);
  EXPECT_NEAR(under->y, 330.0f, 2.0f);

  const std::vector<comms::RadioLine> lesson = tutorial::lesson_radio(tutorial::Lesson::Aim, 0, tutorial::ControlScheme::Keys);
  ASSERT_EQ(lesson.size(), 2u);
  EXPECT_TRUE(lesson[1].english.starts_with("Your guns follow the mouse.")) << lesson[1].english;
  std::stringstream readme;
  readme << std::ifstream(KOR_README_PATH).rdbuf();
  EXPECT_NE(readme.str().find("| Aim | move the mouse: the guns fire where the crosshair points"), std::string::npos);
  EXPECT_NE(readme.str().find("touch aim for this session (the mouse always aims where it points)"), std::string::npos);
}

TEST(Aim, MouseLookMovesAKeptCrosshairWithinTheFrame) {
  auto g = running();
  g->drone.style = CameraStyle::Action;  // the crosshair keeps its screen spot
  LiveControls c;
  c.grabbed = true;
  c.mouse = {30.0f, -10.0f};
  TickInput in;
  aim(*g, c, 1.0 / 60, 640, 360, in);
  ASSERT_TRUE(g->crosshair.has_value());
  EXPECT_EQ(*g->crosshair, glm::vec2(350.0f, 0.38f * 360.0f - 10.0f));
  c.mouse = {5000.0f, 5000.0f};
  aim(*g, c, 1.0 / 60, 640, 360, in);
  EXPECT_EQ(*g->crosshair, glm::vec2(639.0f, 359.0f));
  EXPECT_FALSE(g->held_aim.has_value());
  EXPECT_TRUE(in.aim.has_value());
}

TEST(Aim, FirstPersonLookStopsAtItsLimits) {
  auto g = running();
  g->drone.style = CameraStyle::FirstPerson;
  const InterpolatedPose pose = World::interpolated_pose(g->world.player(), g->tick_alpha);
  struct Case {
    glm::vec2 mouse;
    float yaw_off, pitch;
  };
  for (const Case& c : {Case{{-100000.0f, 0.0f}, 0.5f, -0.08f}, Case{{100000.0f, 0.0f}, -0.5f, -0.08f},
                        Case{{0.0f, 100000.0f}, 0.0f, -0.6f}, Case{{0.0f, -100000.0f}, 0.0f, 0.7f},
                        Case{{100.0f, 50.0f}, -0.16f, -0.16f}}) {
    g->fp_look.reset();
    LiveControls in;
    in.grabbed = true;
    in.mouse = c.mouse;
    TickInput t;
    aim(*g, in, 1.0 / 60, 640, 360, t);
    ASSERT_TRUE(g->fp_look.has_value());
    EXPECT_NEAR(g->fp_look->x - pose.aim_yaw, c.yaw_off, 1e-4) << c.mouse.x << " " << c.mouse.y;
    EXPECT_NEAR(g->fp_look->y, c.pitch, 1e-4) << c.mouse.x << " " << c.mouse.y;
    EXPECT_TRUE(t.aim.has_value());
    EXPECT_NEAR(t.yaw, g->fp_look->x + kPi, 1e-6);
    EXPECT_FALSE(g->crosshair.has_value());
  }
  // Through the update the cockpit view takes the look.
  update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_TRUE(g->drone.cockpit.has_value());
}

TEST(Aim, FieldOfViewOfTheFrame) {
  auto g = running();
  struct Case {
    std::uint32_t w, h;
    float degrees;
  };
  for (const Case& c : {Case{640, 360, 36.0f}, Case{360, 640, 52.0f}, Case{400, 400, 52.0f}, Case{1280, 400, 36.0f},
                        Case{540, 400, 2.0f * std::atan(0.57763505f / 1.35f) * 57.29578f}}) {
    update(*g, 0.0, c.w, c.h, {});
    const CameraView v = update_camera_view(*g);
    EXPECT_NEAR(2.0f * std::atan(1.0f / v.proj[1][1]) * 57.29578f, c.degrees, 0.01f) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace kor::game
