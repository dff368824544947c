// The audio feed's commands for a world and a listener, and the health the radio voice follows.
#include <gtest/gtest.h>

#include "app/match/audio_feed.h"
#include "app/match/game.h"
#include "app/replay/player.h"
#include "audio/audio.h"
#include "sim/core/replay.h"

namespace kor::game {
namespace {

namespace cmd = audio::cmd;

TEST(AudioFeed, StateCommandsInOrderThenTheFrameSoundsUnlessMuted) {
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  Game& g = **made;
  start(g);
  for (int i = 0; i < 5; ++i) update(g, 1.0 / 60.0, 640, 360, {});
  // The last field is the time scale. It differs from 1 so that the check on the first command
  // shows it was carried over.
  const Listener l{{1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, 0.82f};
  // What the handle queues for its engine, read back unapplied.
  auto audio = audio::Audio::offline(48000);
  for (const bool muted : {false, true}) {
    // The queue is emptied after the mute switch, so the exact counts below cover just what
    // audio_listen queues.
    audio->set_muted(muted);
    (void)audio->take_pending();
    std::vector<WorldEvent> sounds = {WorldEvent::sound(5, 4.0f, 5.0f, 6.0f, 1),
                                      WorldEvent::sound_amount(12, 0.0f, 1.0f, 0.0f, 0.7f)};
    // The sounds come from a local list, not from g.frame_events, so whatever the five updates
    // raised cannot change the count.
    audio_listen(*audio, g.world, l, 10.0f, 20.0f, sounds);
    // The list is consumed even when muted, so sounds raised during a mute are not left over to
    // play later.
    EXPECT_TRUE(sounds.empty());
    const std::vector<audio::Command> out = audio->take_pending();
    // Nine state commands go out in both cases; unmuted, the two sounds add one Play each, giving
    // 11.
    ASSERT_EQ(out.size(), muted ? 9u : 11u);
    // These are positions in the Command variant, so reordering its alternatives changes these
    // numbers even if the feed stays the same.
    const std::size_t order[] = {0, 6, 8, 10, 9, 1, 11, 12, 7};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(out[i].index(), order[i]) << i;
    EXPECT_EQ(std::get<cmd::Listener>(out[0]).time_scale, 0.82f);
    EXPECT_FALSE(std::get<cmd::OpenGround>(out[1]).on);
    EXPECT_FALSE(std::get<cmd::Town>(out[2]).on);
    EXPECT_EQ(std::get<cmd::Acoustics>(out[3]).room, 0.55f);
    EXPECT_EQ(std::get<cmd::Acoustics>(out[3]).echo, 0.35f);
    EXPECT_FALSE(std::get<cmd::Tunnel>(out[4]).on);
    const float gust = std::get<cmd::Motion>(out[5]).gust;
    EXPECT_GE(gust, 0.0f);
    EXPECT_LE(gust, 1.0f);
    // No front and no farm on the valley.
    EXPECT_EQ(std::get<cmd::Weather>(out[8]).wind, 0.0f);
    EXPECT_EQ(std::get<cmd::Weather>(out[8]).front, 0.0f);
    if (!muted) {
      // Plays follow the state commands in list order: kind 5 at index 9, then kind 12 at index
      // 10.
      const audio::Play& first = std::get<cmd::Play>(out[9]).play;
      EXPECT_EQ(first.kind, 5);
      EXPECT_EQ(first.flag, 1);
      EXPECT_EQ(first.position.x, 4.0f);
      EXPECT_EQ(std::get<cmd::Play>(out[10]).play.kind, 12);
    }
  }
}

TEST(AudioFeed, TheFrameFeedEmptiesTheSoundList) {
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value());
  Game& g = **made;
  auto audio = audio::Audio::offline(48000);
  g.frame_events.push_back(WorldEvent::sound(5, 0.0f, 0.0f, 0.0f));
  audio_frame(*audio, g);
  EXPECT_TRUE(g.frame_events.empty());
}

// The radio follows the player's mech on screen: its hull and parts, 0 once it is dead.
TEST(AudioFeed, TheRadioFollowsTheHealthOfTheMechOnScreen) {
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value());
  Game& g = **made;
  Mech& m = g.world.player();
  m.hull_max = 100.0f;
  m.part_health_max = {10.0f, 10.0f, 10.0f, 10.0f};
  struct Case {
    float hull;
    std::array<float, 4> parts;
    bool alive;
    float want;
  };
  // At full hull the parts move the result between 0.45 and 1: with 20 of 40 left it is 0.45 +
  // 0.55 * 0.5 = 0.725. Death gives 0 even with everything whole.
  for (const Case& c : {Case{100.0f, {10, 10, 10, 10}, true, 1.0f}, Case{25.0f, {10, 10, 10, 10}, true, 0.25f},
                        Case{100.0f, {0, 0, 0, 0}, true, 0.45f}, Case{100.0f, {10, 10, 0, 0}, true, 0.725f},
                        Case{100.0f, {10, 10, 10, 10}, false, 0.0f}}) {
    // One mech serves all cases, so each sets all three fields. The last case leaves it dead,
    // which the replay check below relies on.
    m.hull = c.hull;
    m.part_health = c.parts;
    m.alive = c.alive;
    EXPECT_NEAR(radio_health(g), c.want, 1e-6) << c.hull;
  }

  // A lost run replayed: the mech on screen is the replay's, whole, while the live one is dead.
  g.reel.emplace(replay::reel_style_by_name("drone"), std::vector<HighlightClip>{HighlightClip{}}, 1);
  // The clone is taken while the live mech is dead, so its copy must be revived and refilled.
  // Changes to the copy leave the live mech dead.
  g.reel->world = ReplayWorld{g.world.clone(), {}, {}, 0, 0};
  Mech& shown = g.reel->world->world.player();
  shown.alive = true;
  shown.hull = shown.hull_max;
  shown.part_health = shown.part_health_max;
  EXPECT_EQ(radio_health(g), 1.0f) << "the replayed mech, not the live one";
  shown.hull = 0.5f * shown.hull_max;
  EXPECT_NEAR(radio_health(g), 0.5f, 1e-6);
  // This destroys the replay world that `shown` refers into, so `shown` must not be used after it.
  g.reel.reset();
  EXPECT_EQ(radio_health(g), 0.0f) << "the live mech again once the replay is gone";
}

}  // namespace
}  // namespace kor::game
