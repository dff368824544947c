// The player through the tick: a scripted stick walks the mech across a map, a held
// kick knocks a bot down, and the mortar lobs onto a locked bot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

World arena(Map map) {
  World w = built(map);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  return w;
}

// The 480 ticks are 8 s, split evenly between the two sticks. Where the legs are at right angles,
// as in the valley, about 29 m on each is enough, since the straight line between the ends is then
// 41 m.
TEST(PlayerWalk, AScriptedStickWalksThePlayerAcrossTheMap) {
  struct Case {
    Map map;
    float yaw;
    XzPoint first, second;  // the stick for the first and the last 4 s
    float min_distance;     // m after 8 s
  };
  const Case cases[] = {
      {Map::Valley, 0.5f, {0.0f, 1.0f}, {1.0f, 0.0f}, 40.0f},
      {Map::City, 0.0f, {1.0f, 0.0f}, {1.0f, 0.0f}, 40.0f},
      {Map::City, 0.0f, {-1.0f, 0.0f}, {0.0f, -1.0f}, 40.0f},
  };
  for (const Case& c : cases) {
    World w = arena(c.map);
    const Vec3 start = w.player().pos;
    for (int t = 0; t < 480; ++t) {
      const XzPoint stick = t < 240 ? c.first : c.second;
      TickInput in;
      in.move_x = stick.x;
      in.move_z = stick.z;
      // Moves along with the mech, always 30 m off towards -z, so the walk is tested with an aim
      // that does not follow the path.
      in.aim = w.player().pos + Vec3{0.0f, 0.0f, -30.0f};
      in.cam_target = w.player().pos;
      w.step(in, c.yaw);
    }
    const Mech& p = w.player();
    EXPECT_TRUE(p.alive) << map_key(c.map);
    EXPECT_GT(std::hypot(p.pos.x - start.x, p.pos.z - start.z), c.min_distance) << map_key(c.map);
    EXPECT_NEAR(p.pos.y, world::ground_height_at(w.terrain, p.pos.x, p.pos.z, p.pos.y), 1.0f) << map_key(c.map);
  }
}

TEST(PlayerWalk, AHeldKickKnocksABotInReachDown) {
  World w = arena(Map::Valley);
  const Mech& p = w.player();
  w.wave_ids = {w.spawn_enemy(BotKind::Standard, p.pos.x, p.pos.z - 4.0f)};
  const float hull = w.mechs[1].hull;
  int t = 0;
  // Stops on the tick the bot leaves its feet, so the root position taken below belongs to the
  // start of the fall.
  for (; t < 120 && w.mechs[1].fall == MechFall::Standing; ++t) {
    TickInput in;
    in.kick = 1;
    in.aim = w.mechs[1].pos;
    in.cam_target = w.player().pos;
    w.step(in, 0.0f);
  }
  EXPECT_EQ(w.mechs[1].fall, MechFall::Falling) << "after " << t << " ticks";
  EXPECT_LT(w.mechs[1].hull, hull);
  EXPECT_EQ(w.knockdowns[1], 1u);
  ASSERT_EQ(w.falls.size(), 1u);
  const Vec3 root = w.mechs[1].bones[0].pos;
  // Empty inputs release the kick, so the root's movement over this second comes from the fall
  // already begun.
  for (int k = 0; k < 60; ++k) w.step(TickInput{}, 0.0f);
  EXPECT_GT(length(w.mechs[1].bones[0].pos - root), 0.2f) << "the fall plays";
}

TEST(PlayerWalk, TheMortarLobsOntoALockedBot) {
  World w = arena(Map::Valley);
  Mech& p = w.player();
  p.gun = Gun::Mortar;
  // The player's position is read before the spawn, and p is not used after it, since adding a
  // mech may move the list's elements.
  w.wave_ids = {w.spawn_enemy(BotKind::Heavy, p.pos.x, p.pos.z - 50.0f)};
  const float hull = w.mechs[1].hull;
  bool launched = false;
  for (int t = 0; t < 600 && w.mechs[1].hull >= hull; ++t) {
    TickInput in;
    in.fire = 1;
    in.target = w.mechs[1].id;
    in.target_mode = part_tag::kHull;
    in.aim = w.mechs[1].pos;
    in.cam_target = w.player().pos;
    w.step(in, 0.0f);
    // Remembered across ticks, because the list of shells in flight can be empty again by the time
    // the damage is seen.
    launched = launched || !w.lobs.empty();
  }
  EXPECT_EQ(w.mortar_lock, 1u);
  EXPECT_EQ(w.mortar_lock_id, w.mechs[1].id);
  EXPECT_TRUE(launched);
  EXPECT_LT(w.mechs[1].hull, hull) << "a shell landed on it";
}

}  // namespace
}  // namespace kor
