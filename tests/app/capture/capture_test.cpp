// The capture's decisions and conversions: which frames are kept, where they go, how a padded
// read-back becomes RGBA and how many sound frames a frame step makes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "app/capture/capture.h"
#include "app/capture/scene.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/shell/support.h"
#include "sim/control/autopilot.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor::capture {
namespace {

TEST(CaptureDue, EachTimeOnceInOrderAndTheLastEndsTheList) {
  Shots p;
  const std::vector<double> times{1.0, 2.0};
  EXPECT_FALSE(due(p, times, 0.99, false));
  EXPECT_TRUE(due(p, times, 1.0, false));
  EXPECT_FALSE(p.done);
  p.index = 1;  // the frame was written
  EXPECT_FALSE(due(p, times, 1.5, false));
  EXPECT_TRUE(due(p, times, 2.5, false));  // a late frame still takes the time
  EXPECT_TRUE(p.done);
  p.index = 2;
  EXPECT_FALSE(due(p, times, 9.0, false));
}

TEST(CaptureDue, APausedRunIsKeptFromItsTwentyFirstPausedFrameOn) {
  Shots p;
  const std::vector<double> times{100.0, 200.0, 300.0};
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(due(p, times, 5.0, true)) << i;
  EXPECT_TRUE(due(p, times, 5.0, true));
  p.index = 1;
  EXPECT_TRUE(due(p, times, 5.0, true));  // the counter is never reset
  EXPECT_FALSE(due(p, times, 5.0, false));
  p.index = 2;
  EXPECT_TRUE(due(p, times, 5.0, true));
  EXPECT_TRUE(p.done);
}

TEST(CaptureList, ReplayTimesAreToldApart) {
  EXPECT_TRUE(uses_replay_clock("r2,r4"));
  EXPECT_TRUE(uses_replay_clock("1, r2"));
  EXPECT_FALSE(uses_replay_clock("1,2..3@10"));
  EXPECT_FALSE(uses_replay_clock("mark"));
  EXPECT_FALSE(uses_replay_clock(""));
}

TEST(CapturePictures, OneTimeKeepsThePathSeveralNumberTheFiles) {
  EXPECT_EQ(picture_path("shots/title.png", 0, 1), "shots/title.png");
  EXPECT_EQ(picture_path("shots/title.png", 2, 3), "shots/title_2.png");
  EXPECT_EQ(picture_path("t.png", 0, 2), "t_0.png");
  EXPECT_EQ(picture_path("/tmp/a.b/shot.jpeg", 1, 2), "/tmp/a.b/shot_1.png");
}

TEST(CapturePictures, PaddedRowsBecomeTightRgbaWithFullAlpha) {
  // Two rows of three pixels, each row padded to 16 bytes.
  std::vector<std::byte> rows(32, std::byte{0xEE});
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 3; ++x) {
      std::byte* px = rows.data() + y * 16 + x * 4;
      px[0] = std::byte(10 + x);  // blue in a BGRA frame
      px[1] = std::byte(20 + y);
      px[2] = std::byte(30);
      px[3] = std::byte(7);
    }
  const auto bgra = pack_rgba(rows, 16, 3, 2, gpu::abi::TextureFormat::BGRA8Unorm);
  ASSERT_EQ(bgra.size(), 24u);
  EXPECT_EQ((std::array{bgra[0], bgra[1], bgra[2], bgra[3]}), (std::array<std::uint8_t, 4>{30, 20, 10, 255}));
  EXPECT_EQ((std::array{bgra[20], bgra[21], bgra[22], bgra[23]}), (std::array<std::uint8_t, 4>{30, 21, 12, 255}));
  const auto rgba = pack_rgba(rows, 16, 3, 2, gpu::abi::TextureFormat::RGBA8Unorm);
  EXPECT_EQ((std::array{rgba[12], rgba[13], rgba[14], rgba[15]}), (std::array<std::uint8_t, 4>{10, 21, 30, 255}));
}

TEST(CaptureSound, TheFractionIsCarriedSoTheCountFollowsTheTime) {
  double carry = 0.0;
  EXPECT_EQ(sample_frames(1.0 / 60.0, carry), 800u);
  carry = 0.0;
  std::uint64_t total = 0;
  bool short_frame = false, long_frame = false;
  for (int i = 0; i < 144; ++i) {
    const std::uint64_t n = sample_frames(1.0 / 144.0, carry);
    short_frame |= n == 333;
    long_frame |= n == 334;
    EXPECT_TRUE(n == 333 || n == 334) << n;
    total += n;
  }
  EXPECT_TRUE(short_frame && long_frame);
  EXPECT_NEAR(static_cast<double>(total), 48000.0, 1.0);
  carry = 0.25;
  EXPECT_EQ(sample_frames(-1.0, carry), 0u);  // a step that makes no sense makes no sound
  EXPECT_EQ(carry, 0.0);
}

}  // namespace
}  // namespace kor::capture

namespace kor::capture {
namespace {

// The mark mode's subject: a shell more than half-way to its landing is bright enough.
TEST(CaptureMark, AShellPastHalfItsFlightIsTheSubject) {
  World w = built(Map::Valley);
  w.lobs.clear();
  EXPECT_FALSE(next_subject(autopilot::Dangers(w)));
  Lob shell;
  shell.flight_time = 2.6f;
  shell.elapsed = 1.3f;  // exactly half: not yet
  w.lobs.push_back(shell);
  EXPECT_FALSE(next_subject(autopilot::Dangers(w)));
  w.lobs.back().elapsed = 1.4f;
  EXPECT_TRUE(next_subject(autopilot::Dangers(w)));
}

// KOR_PLACE puts the mech down and KOR_FIRE holds its aim on the ground 30 m east of it: every
// shot the run's ticks fire leaves the placed mech eastwards.
// A staged event finds what it acts on only on the maps that have it: buildings that fall and
// cars on the city, cranes and container stacks on the port (whose buildings stand for good).
TEST(StagedEvents, EachFindsWhatItActsOnOnlyWhereTheMapHasIt) {
  struct Case {
    Map map;
    bool building, car, crane, stack;
  };
  const Case cases[] = {{Map::Valley, false, false, false, false},
                        {Map::City, true, true, false, false},
                        {Map::Port, false, false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(map_key(c.map));
    const World& w = built(c.map);
    const Vec3 p = w.player().pos;
    EXPECT_EQ(finds_target(w, TickEvent{tick_event::kCollapse, {p.x, p.z, 0, 0}}), c.building);
    EXPECT_EQ(finds_target(w, nearest_car_boom(w, p.x, p.z)), c.car);
    EXPECT_EQ(finds_target(w, TickEvent{tick_event::kCraneDrop, {p.x, p.z, 0, 0}}), c.crane);
    EXPECT_EQ(finds_target(w, container_topple(p.x, p.z, 0, w.port ? &*w.port : nullptr)), c.stack);
  }
  EXPECT_FALSE(finds_target(built(Map::City), std::nullopt));
}

TEST(ScriptedFire, ShotsLeaveThePlacedMechForTheGroundBesideIt) {
  app::test::ScopedEnv fire("KOR_FIRE", " 30 , 0"), place("KOR_PLACE", "100, 76, 90");
  auto made = game::make_game(Map::Valley);
  ASSERT_TRUE(made) << made.error().message;
  game::Game& g = **made;
  fire_place(g);
  EXPECT_FALSE(g.fixed_aim) << "no run yet";
  game::start(g);
  g.world.clear_enemies();
  fire_place(g);
  ASSERT_TRUE(g.fixed_aim);
  EXPECT_EQ(*g.fixed_aim, glm::vec2(30.0f, 0.0f));
  const Vec3 placed = g.world.player().pos;
  EXPECT_NEAR(placed.x, 100.0f, 1e-3f);
  EXPECT_NEAR(placed.z, 76.0f, 1e-3f);
  const std::int32_t player = g.world.player().id;
  std::size_t shots = 0;
  for (int frame = 0; frame < 120; ++frame) {
    game::update(g, 1.0 / 30.0, 640, 360, {});
    for (const Projectile& p : g.world.projectiles) {
      if (p.shooter != player || p.explosive != 0) continue;
      ++shots;
      const glm::vec2 d = glm::normalize(glm::vec2(p.vel.x, p.vel.z));
      EXPECT_GT(d.x, 0.95f) << d.x << ", " << d.y;
      EXPECT_LT(std::abs(p.pos.z - placed.z), 3.0f) << p.pos.z;
    }
  }
  EXPECT_GT(shots, 0u);
  // Once set, the aim stays: a second call neither moves the mech nor aims anew.
  g.world.player().pos.x += 5.0f;
  fire_place(g);
  EXPECT_NEAR(g.world.player().pos.x, 105.0f, 1.0f);
}

}  // namespace
}  // namespace kor::capture
