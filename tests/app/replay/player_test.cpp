// The replay player over recorded runs: every highlight of an autopilot run on every map replays
// onto its recorded places bit for bit, a copy stepped on another thread agrees with one stepped
// here, and the player's clock, seek and vote rules.
#include <gtest/gtest.h>

#include <thread>

#include "app/match/game.h"
#include "app/replay/reel.h"
#include "app/shell/support.h"
#include "app/replay/player.h"
#include "render/look.h"
#include "sim/control/autopilot.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/fixtures/recorded_run.h"

namespace kor::replay {
namespace {

// Steps a player at 60 frames a second until its reel is over; the highlights it began.
int play_through(Replay& player, int frame_limit) {
  int begun = 0;
  std::uint64_t last = ~0ull;
  for (int f = 0; f < frame_limit && !player.over(); ++f) {
    player.step(1.0f / 60.0f);
    if (player.phase != Phase::Loading && player.index != last) {
      ++begun;
      last = player.index;
    }
  }
  return begun;
}

class EveryMap : public ::testing::TestWithParam<Map> {};

TEST_P(EveryMap, EveryHighlightOfAnAutopilotRunReplaysOntoItsRecordedPlaces) {
  Recorder r = test::autopilot_recorded_run(GetParam(), 840);
  std::vector<HighlightClip> clips = sorted_events(r);
  ASSERT_GE(clips.size(), 2u);
  bool crosses = false;
  for (const HighlightClip& c : clips) {
    for (std::uint64_t k = c.keyframe.tick + 150; k < c.end; k += 150) crosses = crosses || k > c.start;
    EXPECT_FALSE(c.trail.empty());
  }
  EXPECT_TRUE(crosses);  // a clip re-simulates past a keyframe tick of the recording
  Replay player(reel_style_by_name("steady"), clips, 7);
  const int begun = play_through(player, 60 * 120);
  EXPECT_TRUE(player.over());
  EXPECT_EQ(begun, static_cast<int>(clips.size()));
  EXPECT_FALSE(player.diverged) << "a highlight went another way";
  EXPECT_GT(player.revision, 7u);  // every rebuilt world drawn as new
}

INSTANTIATE_TEST_SUITE_P(Replay, EveryMap,
                         ::testing::Values(Map::Valley, Map::Desert, Map::City, Map::Port, Map::Lake, Map::Wind,
                                           Map::Volcano, Map::Canyon),
                         [](const auto& info) { return std::string(map_key(info.param)); });

TEST(ReplayWorld, ACopySteppedOnAWorkerAgreesWithOneSteppedHere) {
  const Recorder r = test::autopilot_recorded_run(Map::City, 520);
  const std::vector<HighlightClip> clips = sorted_events(r);
  ASSERT_FALSE(clips.empty());
  ReplayWorld here = snapshot(clips.back());
  ReplayWorld there = snapshot(clips.back());
  std::vector<std::uint64_t> there_hashes;
  std::thread worker([&] {
    while (there.step()) there_hashes.push_back(world::state_hash(there.world));
  });
  std::vector<std::uint64_t> here_hashes;
  while (here.step()) here_hashes.push_back(world::state_hash(here.world));
  worker.join();
  EXPECT_EQ(here_hashes, there_hashes);
  EXPECT_EQ(here_hashes.size(), clips.back().inputs.size());
}

// A player over one synthetic clip, its world never built: the clock rules alone.
HighlightClip quiet_clip(std::uint64_t start, std::uint64_t end) {
  HighlightClip c;
  c.start = start;
  c.end = end;
  c.kind = HighlightKind::Kill;
  return c;
}

TEST(ReplayPlayer, PreviousAndVoteFollowTheShotClock) {
  std::vector<HighlightClip> clips(6, quiet_clip(0, 100));
  Replay p(reel_style_by_name("drone"), clips, 0);
  struct Case {
    std::uint64_t index;
    Phase phase;
    float shown;
    std::uint64_t expected;
  };
  for (const Case& c : {Case{3, Phase::Playing, 0.5f, 2}, Case{3, Phase::Playing, 1.5f, 3},
                        Case{0, Phase::Playing, 1.5f, 0}, Case{0, Phase::Loading, 0.0f, 0},
                        Case{3, Phase::Loading, 2.0f, 2}}) {
    p.index = c.index;
    p.phase = c.phase;
    p.shown = c.shown;
    p.previous();
    EXPECT_EQ(p.index, c.expected) << c.index << " " << c.shown;
    EXPECT_EQ(p.phase, Phase::Loading);
  }

  p.index = 4;
  p.phase = Phase::Playing;
  p.timer = 0.5f;
  EXPECT_FALSE(p.vote(1).first);  // the first second takes none
  p.timer = 1.2f;
  p.play_time = 9.0f;
  EXPECT_EQ(p.vote(1), (std::pair<bool, std::uint64_t>{true, 4}));
  EXPECT_EQ(p.votes, (std::vector<std::uint8_t>{2, 2, 2, 2, 1, 2}));
  EXPECT_EQ(p.last_vote, (std::pair<std::uint64_t, float>{4, 9.0f}));
  EXPECT_FALSE(p.vote(0).first);  // one vote a highlight
  p.phase = Phase::Closing;
  p.index = 5;
  p.timer = 0.1f;
  EXPECT_TRUE(p.vote(0).first);  // closing takes one at once
  p.index = 6;
  EXPECT_FALSE(p.vote(0).first);  // the reel is over
}

// A camera whose look factors are known.
class GradedCamera final : public ShotCamera {
 public:
  void update(const World&, const ShotContext&, const ShotFrame&) override {}
  void shake(Vec3, float) override {}
  game::CameraView view(float, float, float) const override { return {}; }
  Vec3 eye() const override { return Vec3{0.0f}; }
  Vec3 target() const override { return Vec3{0.0f}; }
  std::uint32_t cut_count() const override { return 0; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return {2.0f, 0.5f}; }
};

// The shot camera grades the frame's look (the app's and the export's) once it films.
TEST(ReplayPlayer, TheCameraGradesTheLookOnceTheShotIsLoaded) {
  Replay p(reel_style_by_name("drone"), std::vector<HighlightClip>(2, quiet_clip(0, 100)), 0);
  struct Case {
    bool camera;
    Phase phase;
    float exposure, bloom;
  };
  for (const Case& c : {Case{true, Phase::Playing, 2.0f, 0.5f}, Case{true, Phase::Closing, 2.0f, 0.5f},
                        Case{true, Phase::Loading, 1.0f, 1.0f}, Case{false, Phase::Playing, 1.0f, 1.0f}}) {
    p.camera = c.camera ? std::make_unique<GradedCamera>() : nullptr;
    p.phase = c.phase;
    render::Look look;
    look.exposure = 0.8f;
    look.bloom = 0.6f;
    p.apply_grade(look);
    EXPECT_EQ(look.exposure, 0.8f * c.exposure) << c.camera << " " << static_cast<int>(c.phase);
    EXPECT_EQ(look.bloom, 0.6f * c.bloom) << c.camera << " " << static_cast<int>(c.phase);
  }
}

TEST(ReplayPlayer, AShotAdvancesByTheSpeedAndCarriesTheRemainder) {
  const Recorder r = test::autopilot_recorded_run(Map::Valley, 520);
  std::vector<HighlightClip> clips = sorted_events(r);
  ASSERT_FALSE(clips.empty());
  clips.resize(1);
  Replay p(reel_style_by_name("steady"), clips, 0);
  for (int f = 0; f < 600 && p.phase == Phase::Loading; ++f) p.step(1.0f / 60.0f);
  ASSERT_EQ(p.phase, Phase::Playing);
  ASSERT_TRUE(p.camera);
  EXPECT_EQ(p.world->tick, clips[0].start);
  EXPECT_FLOAT_EQ(p.fade, 1.0f);
  // Away from its moments the clip runs at 0.82: 0 or 1 tick a frame at 60 Hz, 2 or 3 at 20 Hz.
  for (int f = 0; f < 10; ++f) {
    const std::uint64_t before = p.world->tick;
    p.step(1.0f / 60.0f);
    EXPECT_LE(p.world->tick - before, 1u);
  }
  for (int f = 0; f < 4; ++f) {
    const std::uint64_t before = p.world->tick;
    p.step(0.05f);
    const std::uint64_t ran = p.world->tick - before;
    EXPECT_TRUE(ran == 2 || ran == 3 || p.speed < 0.8) << ran;
  }
  EXPECT_LT(p.fade, 1.0f);
  const std::optional<Listener> ear = p.view_center();
  ASSERT_TRUE(ear.has_value());
  EXPECT_NEAR(glm::length(ear->right), 1.0f, 1e-5f);
  ASSERT_TRUE(p.camera_view(16.0f / 9.0f).has_value());
  EXPECT_EQ(p.camera_view(16.0f / 9.0f)->film, 1.0f);
  std::vector<DrawInstance> drawn;
  p.collect_draw(drawn);
  EXPECT_FALSE(drawn.empty());
  // A seek drops the world and its camera and starts loading.
  p.seek(0);
  EXPECT_FALSE(p.world.has_value());
  EXPECT_FALSE(p.camera);
  EXPECT_EQ(p.progress(), 0.0f);
  p.seek(1);
  EXPECT_TRUE(p.over());
  EXPECT_EQ(p.progress(), 1.0f);
}

// The first checkpoint that the re-simulation misses is logged with its distance in metres to
// two decimals; later misses of the same player, in later highlights too, are not.
TEST(ReplayPlayer, TheFirstMissedCheckpointIsLoggedOnceInMetres) {
  const Recorder r = test::autopilot_recorded_run(Map::Valley, 840);
  const std::vector<HighlightClip> recorded = sorted_events(r);
  ASSERT_GE(recorded.size(), 2u);
  struct Case {
    float off;
    const char* shown;
  };
  for (const Case c : {Case{123.4f, "(123.40 m off)"}, Case{0.0001f, "(0.00 m off)"}}) {
    std::vector<HighlightClip> clips = recorded;
    std::uint64_t first_miss = 0;
    for (HighlightClip& clip : clips) {
      const auto played = std::ranges::find_if(clip.trail, [&](const TrailPoint& t) { return t.tick > clip.start; });
      ASSERT_NE(played, clip.trail.end());
      played->position.x += c.off;
      if (first_miss == 0) first_miss = played->tick;
    }
    app::test::clear_log();
    Replay player(reel_style_by_name("steady"), clips, 0);
    play_through(player, 60 * 120);
    ASSERT_TRUE(player.over());
    EXPECT_TRUE(player.diverged);
    std::vector<std::string> warned;
    for (const std::string& line : app::test::log_lines())
      if (line.find("went another way") != std::string::npos) warned.push_back(line);
    ASSERT_EQ(warned.size(), 1u) << c.shown;
    const std::string want = fmt::format("replay: {} went another way at step {} {}", kind_name(clips[0].kind),
                                         first_miss, c.shown);
    EXPECT_NE(warned[0].find(want), std::string::npos) << warned[0] << " should hold " << want;
  }
}

TEST(ReplayPlayer, FillLevelsAndSmoothstep) {
  EXPECT_EQ(fill_levels(4, 1, 0.25f), (std::vector<float>{1.0f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(fill_levels(2, 5, 0.5f), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(smoothstep(0.0f, 2.0f, 1.0f), 0.5f);
  EXPECT_EQ(smoothstep(0.0f, 2.0f, -1.0f), 0.0f);
}

}  // namespace
}  // namespace kor::replay
