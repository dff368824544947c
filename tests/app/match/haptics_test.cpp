// Pad rumble: the shock of a blast arrives at the speed of sound, hull losses and death kick,
// the strongest kick of a frame wins, and nothing plays out of play or without a pad.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/match/game.h"
#include "app/match/haptics.h"
#include "app/shell/support.h"

namespace kor::game {
namespace {

struct Frame {
  double now = 0.0;
  std::vector<Blast> blasts;
  float hull = 1.0f;
  bool alive = true;
  bool live = true;
  bool pad = true;
};

struct Case {
  std::string name;
  std::vector<Frame> frames;
  bool enabled = true;
  std::optional<Rumble> last;  // the last frame's rumble
  std::size_t pending = 0;     // blasts still on their way after it
};

std::optional<Rumble> run(HapticsState& state, const Case& c) {
  state.enabled = c.enabled;
  std::optional<Rumble> r;
  for (const Frame& f : c.frames) {
    HapticsInput in;
    in.blasts = f.blasts;
    in.now = f.now;
    in.player = Vec3{10.0f, 0.0f, 20.0f};
    in.hull_ratio = f.alive ? f.hull : 0.0f;
    in.live = f.live;
    in.alive = f.alive;
    in.pad_in_use = f.pad;
    r = haptics_kick(state, in);
  }
  return r;
}

Blast at(float dx, float strength) { return Blast{Vec3{10.0f + dx, 0.0f, 20.0f}, strength}; }

TEST(Haptics, KicksByTable) {
  const std::vector<Case> cases = {
      {"a blast on the player is felt at once", {{5.0, {at(0, 1.0f)}}}, true, Rumble{1.0f, 500}, 0},
      {"36 m away it is weak and short", {{5.0, {at(36, 1.0f)}}, {5.2, {}}}, true, Rumble{0.21218f, 212}, 0},
      {"343 m away it is not felt before a second", {{5.0, {at(343, 50.0f)}}, {5.9, {}}}, true, std::nullopt, 1},
      {"343 m away it is felt after a second", {{5.0, {at(343, 50.0f)}}, {5.9, {}}, {6.0, {}}}, true, Rumble{0.54405f, 309}, 0},
      {"700 m away it expires unfelt", {{5.0, {at(700, 50.0f)}}, {6.9, {}}, {7.0, {}}}, true, std::nullopt, 0},
      {"a faint blast is felt without a kick", {{5.0, {at(0, 0.08f)}}}, true, std::nullopt, 0},
      {"a hull drop of 0.1", {{1.0, {}, 0.9f}, {1.1, {}, 0.8f}}, true, Rumble{0.85f, 120}, 0},
      {"a hull drop of 0.13 is full strength", {{1.0, {}, 0.9f}, {1.1, {}, 0.77f}}, true, Rumble{1.0f, 120}, 0},
      {"a drop within the noise", {{1.0, {}, 0.5f}, {1.1, {}, 0.49995f}}, true, std::nullopt, 0},
      {"death", {{1.0, {}, 0.4f}, {1.1, {}, 0.0f, false}}, true, Rumble{1.0f, 600}, 0},
      {"death once", {{1.0, {}, 0.4f}, {1.1, {}, 0.0f, false}, {1.2, {}, 0.0f, false}}, true, std::nullopt, 0},
      {"a blast as strong as death keeps its kick", {{1.0, {}, 0.4f}, {1.1, {at(0, 1.0f)}, 0.0f, false}}, true,
       Rumble{1.0f, 500}, 0},
      {"a new run's first frame after a death", {{1.0, {}, 0.0f, false}, {1.1, {}, 0.6f}}, true, std::nullopt, 0},
      {"switched off", {{5.0, {at(0, 1.0f)}}}, false, std::nullopt, 0},
      {"no pad in use", {{5.0, {at(0, 1.0f)}, 1.0f, true, true, false}}, true, std::nullopt, 0},
      {"out of play", {{5.0, {at(0, 1.0f)}, 1.0f, true, false}}, true, std::nullopt, 0},
      {"death out of play", {{1.0, {}, 0.4f}, {1.1, {}, 0.0f, false, false}}, true, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HapticsState state;
    const auto r = run(state, c);
    ASSERT_EQ(r.has_value(), c.last.has_value());
    if (r) {
      EXPECT_NEAR(r->strength, c.last->strength, 1e-4f);
      EXPECT_EQ(r->duration_ms, c.last->duration_ms);
    }
    EXPECT_EQ(state.pending.size(), c.pending);
  }
}

// The Game's side: the event walk's blasts and the player's hull reach the rumble.
TEST(Haptics, TheInputComesFromTheGame) {
  app::test::fresh_data_base();
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  Game& g = **made;
  start(g);
  g.world.player().hull = g.world.player().hull_max * 0.5f;
  g.blasts.push_back(Blast{g.world.player().pos, 1.0f});
  HapticsInput in = haptics_input(g, true, false);
  EXPECT_TRUE(in.live);
  EXPECT_FLOAT_EQ(in.hull_ratio, 0.5f);
  EXPECT_EQ(in.blasts.size(), 1u);
  HapticsState state;
  const auto r = haptics_kick(state, in);
  ASSERT_TRUE(r.has_value());  // the blast beats the hull drop
  EXPECT_EQ(r->duration_ms, 500u);
  EXPECT_FALSE(haptics_input(g, true, true).live);
  g.paused = true;
  EXPECT_FALSE(haptics_input(g, true, false).live);
}

// The settings window's plot: one frame per call, the kick as a pulse and then as the body while
// it lasts, nothing while play is not live, and the last 240 frames kept.
TEST(Haptics, TheHistoryKeepsTheLastFramesOfWhatPlayAskedFor) {
  HapticsState state;
  const Case hit{"hull lost", {{1.0, {}, 1.0f}, {1.05, {}, 0.9f}, {1.1, {}, 0.9f}, {1.3, {}, 0.9f}}, true, {}, 0};
  (void)run(state, hit);
  ASSERT_EQ(state.history.size(), 4u);
  EXPECT_FLOAT_EQ(state.history[0].pulse, 0.0f);
  EXPECT_FLOAT_EQ(state.history[1].pulse, 0.85f);
  EXPECT_FLOAT_EQ(state.history[1].body, 0.85f);
  EXPECT_FLOAT_EQ(state.history[2].body, 0.85f) << "the kick of 0.12 s still rumbles";
  EXPECT_FLOAT_EQ(state.history[3].body, 0.0f) << "and then it is over";
  const Case paused{"paused", {{2.0, {at(0, 1.0f)}, 0.9f, true, false}}, true, {}, 0};
  (void)run(state, paused);
  EXPECT_FLOAT_EQ(state.history.back().pulse, 0.0f) << "no kick out of play";
  Case many{"many", {}, true, {}, 0};
  for (int i = 0; i < 300; ++i) many.frames.push_back({3.0 + i / 60.0, {}});
  (void)run(state, many);
  EXPECT_EQ(state.history.size(), kHapticHistory);
}

// A lost run's death kick rumbles its 0.6 s on the plot and no longer, though the next run's
// world clock starts again from nothing; a blast of the world before is not felt in the next.
TEST(Haptics, TheDeathKickEndsOnThePlotWhenTheNextRunStarts) {
  HapticsState state;
  const Case death{"death", {{95.0, {}, 0.5f}, {95.1, {at(343, 50.0f)}, 0.0f, false}}, true, Rumble{1.0f, 600}, 1};
  const std::optional<Rumble> kick = run(state, death);
  ASSERT_TRUE(kick);
  EXPECT_FLOAT_EQ(kick->strength, 1.0f);
  EXPECT_EQ(kick->duration_ms, 600u);
  EXPECT_FLOAT_EQ(state.history.back().body, 1.0f);
  Case next{"next run", {}, true, {}, 0};
  for (int i = 0; i <= 10; ++i) next.frames.push_back({0.1 * i, {}});
  EXPECT_FALSE(run(state, next).has_value()) << "the blast of the lost run was felt in the next";
  EXPECT_FLOAT_EQ(state.history.back().body, 0.0f) << "the death kick still on the plot a second into the next run";
  EXPECT_TRUE(state.pending.empty());
}

}  // namespace
}  // namespace kor::game
