// The replay director: the candidate table and cameras, the shot preferences, the edit's
// programme and its resumption, the finish, the job on its worker and inline, and the step camera
// that plays an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "app/match/game.h"
#include "app/replay/director.h"
#include "app/replay/step_camera.h"
#include "app/settings/switches.h"
#include "app/shell/support.h"
#include "sim/control/autopilot.h"
#include "sim/core/recorder.h"
#include "sim/core/world.h"
#include "sim/fixtures/recorded_run.h"

namespace kor::replay {
namespace {

namespace rd = replay_director;
using namespace std::chrono_literals;

// The defaults make a plain kill with `killed` at 0, so a test spells out only what it checks. A
// non-zero `killed` is what sets the multi-kill moments in the key event test apart.
HighlightMoment moment(std::uint64_t tick, float weight, HighlightKind kind = HighlightKind::Kill,
                       std::uint32_t killed = 0) {
  HighlightMoment m;
  m.tick = tick;
  m.weight = weight;
  m.kind = kind;
  m.killed = killed;
  return m;
}

// A job without a world: `n` samples from tick 600 on, every candidate scoring by `score`.
template <class F>
HighlightJob scored_job(std::size_t n, F score) {
  // Only the fields the edit needs are filled: the tracks get their `clear` flags but no eyes,
  // targets or fields of view. A test that wants smoothed fields of view has to add them itself.
  HighlightJob job;
  // The moment lies beyond the last sample, so the biases see every sample as before the action.
  // With n = 16 the samples run from tick 600 to 690 and the moment is at 1080. A test that wants
  // samples after the action replaces `highlight.moments`.
  job.highlight.moments = {moment(600 + 30 * n, 1.0f)};
  job.highlight.start = 600;
  job.key = job.highlight.moments.front();
  job.cands = rd::candidate_table();
  job.cand_count = job.cands.size();
  job.tracks.assign(job.cands.size(), {});
  for (auto& s : job.samples) s.assign(job.cands.size(), {});
  for (std::size_t i = 0; i < n; ++i) job.sample_ticks.push_back(600 + 6 * i);
  for (std::size_t c = 0; c < job.cands.size(); ++c)
    for (std::size_t i = 0; i < n; ++i) {
      // `clear` is pushed once per sample, outside the side loop, because it belongs to the
      // camera's path and is shared by both framings. The scores and spoil flags are kept per
      // framing.
      job.tracks[c].clear.push_back(1);
      for (std::size_t side = 0; side < 2; ++side) job.samples[side][c].push_back(score(c, i, side));
    }
  return job;
}

// A repeatable mix without random numbers, so two jobs built from it are identical and their edits
// can be compared. Scores stay between 0.1 and 0.9. Along one candidate each flag comes up every
// eleventh sample, since 7 and 11 share no factor: candidate 0 on side 0 has its first flag set at
// samples 0, 11, 22 and so on.
ShotSample varied_sample(std::size_t c, std::size_t i, std::size_t side) {
  const float s = 0.5f + 0.4f * std::sin(0.37f * static_cast<float>(c) + 0.21f * static_cast<float>(i) +
                                          static_cast<float>(side));
  const auto bit = [&](std::size_t salt) { return static_cast<std::uint8_t>((c * 31 + i * 7 + salt) % 11 == 0); };
  return ShotSample{s, bit(side), bit(3), bit(5 + side)};
}

// Checks the rules an edit must keep whatever the scores are: half-open cuts [start, end) that
// join without gap or overlap from sample 0 to n. A failed ASSERT here leaves only this helper,
// and the calling test goes on.
void expect_covering(const std::vector<Cut>& cuts, std::uint64_t n, std::size_t cand_count) {
  ASSERT_FALSE(cuts.empty());
  EXPECT_EQ(cuts.front().start, 0u);
  EXPECT_EQ(cuts.back().end, n);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_LT(cuts[i].start, cuts[i].end);
    EXPECT_LT(cuts[i].cand, cand_count);
    // Alternates are what the step camera may fall back on when the view is blocked, so the chosen
    // candidate must not be among its own.
    EXPECT_LE(cuts[i].alternates.size(), 4u);
    for (std::uint64_t a : cuts[i].alternates) EXPECT_NE(a, cuts[i].cand);
    if (i + 1 < cuts.size()) {
      EXPECT_EQ(cuts[i].end, cuts[i + 1].start);
      // Only bounds between two cuts must be even. The last cut ends at n, which may be odd, as
      // with the 9 and 47 samples used below.
      EXPECT_EQ(cuts[i].end % 2, 0u) << "inner cut bounds sit on even samples";
      EXPECT_NE(cuts[i].cand, cuts[i + 1].cand) << "a cut always changes candidate";
    }
  }
}

// Other tests address candidates by plain index, so the order matters as much as the count. From
// the block sizes below, Wide takes 0 to 33 and Track 34 to 45, which is why 0 and 7 mean a Wide
// shot and 34 and 40 a Track shot further down.
TEST(DirectorCandidates, TheTableHas69CandidatesASideInShotOrder) {
  const std::vector<Cand> cands = rd::candidate_table();
  ASSERT_EQ(cands.size(), 138u);
  std::array<int, kShotCount> per_shot{};
  for (const Cand& c : cands) ++per_shot[static_cast<std::size_t>(c.shot)];
  EXPECT_EQ(per_shot, (std::array<int, kShotCount>{34, 12, 12, 12, 22, 12, 12, 12, 10}));
  EXPECT_TRUE(std::ranges::is_sorted(cands, {}, &Cand::shot));
  // Each shot's block is its +1 half, then the same rows with side -1.
  std::size_t at = 0;
  for (std::size_t s = 0; s < kShotCount; ++s) {
    const std::size_t half = static_cast<std::size_t>(per_shot[s]) / 2;
    for (std::size_t k = 0; k < half; ++k) {
      // Copies, so that `b.side` can be overwritten and the two rows then compared whole: apart
      // from the side they must agree in every field.
      Cand a = cands[at + k], b = cands[at + half + k];
      EXPECT_EQ(a.side, 1.0f);
      EXPECT_EQ(b.side, -1.0f);
      b.side = 1.0f;
      EXPECT_EQ(a, b);
    }
    at += 2 * half;
  }
  EXPECT_EQ(cand_debug(cands[0]), "Cand { shot: Wide, side: 1.0, scale: 1.0, turn: 0.0, lift: 0.0 }");
  // Wide has 34 rows, 17 a side. Index 16 is therefore the last row of the +1 half and 17 the
  // first of the -1 half.
  EXPECT_EQ(cands[16].turn, 2.9f);  // the widest turn only one way
  EXPECT_EQ(cands[17].side, -1.0f);
}

// The key event is the moment the cameras are built around. NaN compares false with everything, so
// a plain search for the maximum could keep one by accident of order; here it stands both before
// and after the real weight.
TEST(DirectorCandidates, KeyEventIsTheHeaviestLaterOnTiesAndNeverNaN) {
  HighlightClip h;
  h.moments = {moment(10, 2.0f), moment(20, 2.0f), moment(30, 1.0f)};
  EXPECT_EQ(rd::key_event(h).tick, 20u);
  h.moments = {moment(10, std::numeric_limits<float>::quiet_NaN()), moment(20, 0.5f),
               moment(30, std::numeric_limits<float>::quiet_NaN())};
  EXPECT_EQ(rd::key_event(h).tick, 20u) << "a NaN weight must not win";
  h.kind = HighlightKind::MultiKill;
  // In a multi-kill the moments that name a killed machine come first: the one at tick 30 weighs 9
  // but has `killed` 0 and loses. Between the two equal kills the later one, at 20, wins.
  h.moments = {moment(10, 1.0f, HighlightKind::Kill, 1), moment(20, 1.0f, HighlightKind::Kill, 1), moment(30, 9.0f)};
  EXPECT_EQ(rd::key_event(h).tick, 20u);
  h.moments = {moment(10, 3.0f), moment(20, 1.0f)};
  EXPECT_EQ(rd::key_event(h).tick, 10u) << "a multi-kill about places keeps the heaviest";
}

// The bias is a preference added to a candidate's score by shot type. The rows walk the distance
// to the only moment, at tick 600: 100 ticks before, 36 before, on it, 90 after (still near) and
// 91 after (the action is over).
TEST(DirectorCandidates, ShotBiasByMomentDistanceStructureAndHistory) {
  HighlightJob job = scored_job(1, varied_sample);
  // Replaces the moment `scored_job` put at 630, so that the ticks in the rows can be read
  // directly as distances from 600.
  job.highlight.moments = {moment(600, 1.0f)};
  job.structural = false;
  struct Row {
    std::uint64_t tick;
    Shot shot;
    float bias;
  };
  auto index_of = [&](Shot s) {
    // The first candidate of the shot is enough, as the bias is about the shot and not the side or
    // scale. The search always finds one because the table holds every shot.
    return static_cast<std::uint64_t>(std::ranges::find(job.cands, s, &Cand::shot) - job.cands.begin());
  };
  for (const Row& r : {Row{600, Shot::Low, 0.35f}, Row{564, Shot::Reverse, 0.3f}, Row{690, Shot::Behind, -0.3f},
                       Row{691, Shot::Hero, 0.25f}, Row{691, Shot::Wide, 0.1f}, Row{660 + 31, Shot::Orbit, 0.2f},
                       Row{500, Shot::Track, 0.25f}, Row{600, Shot::Crane, -0.25f}, Row{500, Shot::Crane, -0.25f}}) {
    // One sample tick at a time, so the sample index passed to `shot_bias` is 0 throughout.
    job.sample_ticks = {r.tick};
    EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(r.shot), 0), r.bias) << shot_name(r.shot) << " at " << r.tick;
  }
  // The same Crane shot at the same tick moves from -0.25 to 0.35: it is worth taking only when
  // the highlight is about a structure.
  job.structural = true;
  job.sample_ticks = {600};
  EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(Shot::Crane), 0), 0.35f);
  // 1.5 s after the last moment still counts as near it; 90 ticks after is not after the action.
  job.sample_ticks = {690};
  EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(Shot::Wide), 0), -0.1f);
  job.sample_ticks = {400};
  EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(Shot::Wide), 0), 0.15f);
  // Repeating a shot costs, but not without bound: two Wide shots in the history take off 0.2,
  // while twelve take off 0.4 and not six times as much.
  job.history.assign(12, Shot::Wide);
  EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(Shot::Wide), 0), 0.15f - 0.4f);
  job.history = {Shot::Wide, Shot::Hero, Shot::Wide};
  EXPECT_FLOAT_EQ(rd::shot_bias(job, index_of(Shot::Wide), 0), 0.15f - 0.2f);
}

TEST(DirectorCandidates, PointSpringSnapsThenFollowsCriticallyDamped) {
  // A fresh spring has no position yet, so its first step lands on the goal instead of travelling
  // there from the origin.
  PointSpring s;
  EXPECT_EQ(rd::spring_step(s, Vec3{5.0f, 0.0f, 0.0f}, 2.0f), (Vec3{5.0f, 0.0f, 0.0f}));
  s = PointSpring{Vec3{0.0f}, Vec3{0.0f}, false};
  const Vec3 p = rd::spring_step(s, Vec3{10.0f, 0.0f, 0.0f}, 2.0f);
  // One implicit step with rate 2 over 0.1 s, the six ticks between samples. The divisor is (1 + 2
  // · 0.1)² = 1.44, so the velocity becomes 2² · 0.1 · 10 / 1.44 = 2.78 and the position 0.1 times
  // that, 0.278.
  EXPECT_NEAR(p.x, 10.0f * 0.04f / 1.44f, 1e-5f);
  EXPECT_NEAR(s.velocity.x, 4.0f / 1.44f, 1e-5f);
  // The spring stands at about 0.28, so the goal is nearly 60 m off. Snapping also clears the
  // velocity; otherwise the next step would carry on with the old motion from the new place.
  EXPECT_EQ(rd::spring_step(s, Vec3{60.0f, 0.0f, 0.0f}, 2.0f).x, 60.0f) << "a jump over 40 m snaps";
  EXPECT_EQ(s.velocity, Vec3{0.0f});
}

// Gives each test its own valley world. It sits in an optional because creating a world can fail;
// a failed ASSERT in `SetUp` makes gtest skip the test body, so the tests may dereference it
// unchecked.
class DirectorCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = World::create(Map::Valley, false);
    ASSERT_TRUE(made.has_value());
    world.emplace(std::move(*made));
  }
  std::optional<World> world;
};

TEST_F(DirectorCamera, ShotPlacementsFollowTheTable) {
  const World& w = *world;
  rd::ShotPoints pts;
  pts.key = Vec3{40.0f, 2.0f, 60.0f};
  pts.player = Vec3{30.0f, 2.0f, 60.0f};
  pts.focus = pts.key;
  pts.mid = 0.5f * (pts.player + pts.focus);
  // The player stands 10 m from the key point along +x, so `line` is the direction between them on
  // the ground and `side` is its perpendicular. Offsets along the line thus show up in x and
  // sideways ones in z.
  const glm::vec2 line{1.0f, 0.0f}, side{0.0f, 1.0f};
  // The height the eyes are measured from: the terrain, but not less than 0, so an eye over ground
  // that dips below zero is still placed from zero.
  auto floor = [&](Vec3 e) { return std::max(w.terrain.height(e.x, e.z), 0.0f); };

  const auto [eye, target] = rd::shot_camera(w, Cand{Shot::Track, 1.0f, 0.55f, 0.0f, 0.0f}, line, side, pts);
  EXPECT_NEAR(eye.z - pts.player.z, 8.25f, 1e-4f);
  EXPECT_NEAR(eye.x - pts.player.x, -5.0f, 1e-4f);
  EXPECT_NEAR(eye.y, floor(eye) + 3.2f, 1e-4f);
  // The Track shot aims between player and focus, nearer the player: 0.7 · 30 + 0.3 · 40 gives x =
  // 33.
  EXPECT_NEAR(glm::length(target - (0.7f * pts.player + 0.3f * pts.focus)), 0.0f, 1e-4f);

  // The Crane shot follows the lift point around the key moment, here half a second before it. By
  // 2.5 s after, it aims at the key point again although `lift` is still set.
  pts.since_key = -0.5f;
  pts.lift = Vec3{40.0f, 20.0f, 60.0f};
  EXPECT_EQ(rd::shot_camera(w, Cand{Shot::Crane, 1.0f, 1.0f, 0.0f, 0.0f}, line, side, pts).second, *pts.lift);
  pts.since_key = 2.5f;
  EXPECT_EQ(rd::shot_camera(w, Cand{Shot::Crane, -1.0f, 1.0f, 0.0f, 0.0f}, line, side, pts).second, pts.key);

  // A turn keeps the distance to the target and the height over the ground, and adds the lift.
  const Cand plain{Shot::Wide, 1.0f, 1.0f, 0.0f, 0.0f}, turned{Shot::Wide, 1.0f, 1.0f, 0.55f, 6.0f};
  const auto [e0, t0] = rd::shot_camera(w, plain, line, side, pts);
  const auto [e1, t1] = rd::shot_camera(w, turned, line, side, pts);
  EXPECT_EQ(t0, t1);
  const auto flat = [](Vec3 v) { return glm::vec2{v.x, v.z}; };
  // Compared on the ground plane only, because the turned eye stands over different terrain and 6
  // m higher. For the same reason the heights below are each taken over the eye's own ground.
  EXPECT_NEAR(glm::length(flat(e0) - flat(t0)), glm::length(flat(e1) - flat(t1)), 1e-3f);
  EXPECT_NEAR(e1.y - floor(e1), e0.y - floor(e0) + 6.0f, 1e-3f);
}

// An edit may be spread over many frames, so stopping must not change the result. One job runs
// without a deadline, its twin in slices, and cuts, shares and relaxed flags must come out equal.
// The history is set on both so that its cost is carried across the stops too.
TEST(DirectorEdit, CutsCoverTheSamplesAndDeadlinesGiveTheUninterruptedEdit) {
  for (const std::size_t n : {std::size_t{9}, std::size_t{16}, std::size_t{47}, std::size_t{120}}) {
    HighlightJob whole = scored_job(n, varied_sample);
    whole.history = {Shot::Hero};
    HighlightJob sliced = scored_job(n, varied_sample);
    sliced.history = whole.history;
    ASSERT_TRUE(rd::edit(whole, std::nullopt));
    int calls = 0;
    // 1 ms slices, and for the short ones a deadline already past: one step a call.
    const auto slice = n < 50 ? 0ms : 1ms;
    while (!rd::edit(sliced, rd::Clock::now() + slice)) ++calls;
    // `calls` counts only the calls that returned unfinished. Without this check the comparison
    // could pass with an edit that never stopped and resumed.
    EXPECT_GT(calls, 1);
    ASSERT_EQ(whole.cut_lists.size(), 2u);
    EXPECT_EQ(whole.cut_lists, sliced.cut_lists) << n << " samples";
    EXPECT_EQ(whole.shares, sliced.shares);
    EXPECT_EQ(whole.relaxed, sliced.relaxed);
    for (const std::vector<Cut>& cuts : whole.cut_lists) expect_covering(cuts, n, whole.cands.size());
    // Of the lengths tried only 9 is this short: there is no room for a second shot after the
    // opening one.
    if (n < 16) {
      EXPECT_EQ(whole.cut_lists[0].size(), 1u) << "only an opening shot over everything";
    }
    EXPECT_TRUE(rd::edit(whole, rd::Clock::now())) << "done stays done";
  }
}

TEST(DirectorEdit, ACleanViewOfSixteenSamplesIsOneCut) {
  // One candidate sees clearly, every other one is spoiled throughout.
  HighlightJob job = scored_job(16, [](std::size_t c, std::size_t, std::size_t) {
    return c == 40 ? ShotSample{1.0f, 0, 0, 0} : ShotSample{0.0f, 1, 1, 1};
  });
  ASSERT_TRUE(rd::edit(job, std::nullopt));
  ASSERT_EQ(job.cut_lists[0].size(), 1u);
  // The fields are alternates, start, end and candidate. The alternates are empty because no other
  // candidate offers a usable sample to switch to.
  EXPECT_EQ(job.cut_lists[0][0], (Cut{{}, 0, 16, 40}));
  EXPECT_FALSE(job.relaxed[0]);
  EXPECT_EQ(job.shares[0], 0.0f);
}

TEST(DirectorEdit, SpoiledRunsRelaxTheTierAndNothingUsableFallsBack) {
  // A run of four spoiled samples in the only good candidate: no clean shot, a relaxed one.
  HighlightJob job = scored_job(20, [](std::size_t c, std::size_t i, std::size_t) {
    if (c != 7) return ShotSample{0.0f, 1, 1, 1};
    // Samples 6 to 9 of the 20 are spoiled, a run too long for the clean tier. The edit then
    // accepts it under looser rules rather than giving up the one candidate that scores.
    return ShotSample{1.0f, static_cast<std::uint8_t>(i >= 6 && i < 10), 0, 0};
  });
  ASSERT_TRUE(rd::edit(job, std::nullopt));
  EXPECT_EQ(job.cut_lists[0], (std::vector<Cut>{Cut{{}, 0, 20, 7}}));
  EXPECT_TRUE(job.relaxed[0]);
  // The first two shares are the part of each framing filmed under the relaxed rules, here all of
  // it. The third is the part of the landscape edit foreseen as hidden: 4 of 20 samples, 0.2.
  EXPECT_FLOAT_EQ(job.shares[0], 1.0f);
  EXPECT_FLOAT_EQ(job.shares[2], 4.0f / 20.0f);

  // No camera usable anywhere: the one with the most usable samples (the later on a tie).
  HighlightJob none = scored_job(20, [](std::size_t, std::size_t, std::size_t) { return ShotSample{0.0f, 1, 1, 1}; });
  for (auto& t : none.tracks) std::ranges::fill(t.clear, 0);
  // Candidates 3 and 90 each get one usable sample, which makes the tie. The later index wins and
  // is held for all 20 samples, with no cutting between the two.
  none.tracks[3].clear[0] = none.tracks[90].clear[5] = 1;
  ASSERT_TRUE(rd::edit(none, std::nullopt));
  EXPECT_EQ(none.cut_lists[0], (std::vector<Cut>{Cut{{}, 0, 20, 90}}));
  EXPECT_TRUE(none.relaxed[1]);
  EXPECT_EQ(none.shares[1], 1.0f);

  // No samples is a valid job: the edit finishes at once and still leaves one list for each
  // framing, both empty, so callers may index them.
  HighlightJob empty = scored_job(0, varied_sample);
  ASSERT_TRUE(rd::edit(empty, std::nullopt));
  EXPECT_TRUE(empty.cut_lists[0].empty() && empty.cut_lists[1].empty());
}

TEST(DirectorEdit, TheLastShotOfTheHistoryCostsTheOpeningShotOnly) {
  // Two clean candidates after the action: Wide (bias 0.1) beats Track (0.05) by 0.8 over 16
  // samples, until the history's last shot is Wide and its opening shot pays 3.0.
  auto two = [](std::size_t c, std::size_t, std::size_t) {
    return c == 0 || c == 34 ? ShotSample{1.0f, 0, 0, 0} : ShotSample{0.0f, 1, 1, 1};
  };
  HighlightJob job = scored_job(16, two);
  // Moves the moment to 500 ticks before the first sample, which puts every sample after the
  // action. Where `scored_job` puts it, the biases for the time before the action would apply.
  job.highlight.moments = {moment(100, 1.0f)};
  ASSERT_EQ(job.cands[34].shot, Shot::Track);
  ASSERT_TRUE(rd::edit(job, std::nullopt));
  EXPECT_EQ(job.cut_lists[0].front().cand, 0u);
  HighlightJob again = scored_job(16, two);
  again.highlight.moments = {moment(100, 1.0f)};
  again.history = {Shot::Wide};
  ASSERT_TRUE(rd::edit(again, std::nullopt));
  EXPECT_EQ(again.cut_lists[0].front().cand, 34u);
  // The loser is not dropped: it is clean too, so it is kept as the alternate of the cut.
  EXPECT_EQ(again.cut_lists[0].front().alternates, std::vector<std::uint64_t>{0});
}

TEST(DirectorEdit, ADeadlineAfterTheLandscapePassLeavesOneList) {
  HighlightJob job = scored_job(24, varied_sample);
  EXPECT_TRUE(rd::edit(job, rd::Clock::now() + 60s));
  EXPECT_EQ(job.cut_lists.size(), 2u);
  HighlightJob late = scored_job(24, varied_sample);
  while (late.cut_lists.empty()) rd::edit(late, rd::Clock::now());
  EXPECT_EQ(late.cut_lists.size(), 1u) << "a past deadline stops after the landscape pass";
}

TEST(DirectorFinish, SmoothsFieldsOfViewAndKeepsTheStartWithoutSamples) {
  HighlightJob job = scored_job(0, varied_sample);
  // Without sample ticks there is no first sample to take the tick from, so the edit falls back on
  // the highlight's start.
  job.highlight.start = 321;
  job.tracks[0].fov_landscape = {std::numeric_limits<float>::quiet_NaN()};
  // Smoothing runs in two steps. Each value first becomes the largest within six samples either
  // side, so the view is already wide when it is needed; then it is averaged over three samples
  // either side, with the windows cut off at the ends. p[4] averages indices 1 to 7, six ones and
  // a zero: 6/7.
  job.tracks[0].fov_portrait = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f};
  const HighlightEdit e = rd::finish(std::move(job));
  EXPECT_EQ(e.first_tick, 321u);
  EXPECT_EQ(e.tracks[0].fov_landscape, std::vector<float>{0.0f});
  const std::vector<float>& p = e.tracks[0].fov_portrait;
  ASSERT_EQ(p.size(), 15u);
  // Widened: 1 up to index 6, 0 at 7, 2 from 8 on; then averaged over windows of 4, 5, 6, 7 ...
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[4], 6.0f / 7.0f);
  EXPECT_FLOAT_EQ(p[14], 2.0f);
  EXPECT_TRUE(e.cuts[0].empty() && e.cuts[1].empty());
}

TEST(DirectorFinish, DebugAndSummaryLinesNameTheCuts) {
  HighlightJob job = scored_job(16, [](std::size_t c, std::size_t, std::size_t) {
    return c == 40 ? ShotSample{1.0f, 0, 0, 0} : ShotSample{0.0f, 1, 1, 1};
  });
  job.highlight.kind = HighlightKind::Collapse;
  job.highlight.score = 12.4f;
  job.evaluations = 2208;
  job.hidden_by[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // No `edit` call came before this one: `finish` works out the cut lists that are still to be
  // made. It also consumes the job, clip included, which is why the clip for the log lines is
  // built anew below.
  const HighlightEdit e = rd::finish(std::move(job));
  HighlightClip h;
  h.kind = HighlightKind::Collapse;
  h.score = 12.4f;
  EXPECT_EQ(rd::edit_debug_lines(h, e),
            "director Collapse: 16 samples, 138 cands, edit [(0, Track, 16)]\n"
            "  hidden by [ground, building, still, tree, mech, smoke, frame] [1, 2, 3, 4, 5, 6, 7, 8, 9] of 2208\n"
            "director Collapse: 16 samples, 138 cands, edit [(0, Track, 16)]\n"
            "  hidden by [ground, building, still, tree, mech, smoke, frame] [0, 0, 0, 0, 0, 0, 0, 0, 0] of 2208\n");
  // The rounded numbers can be traced: the score 12.4 prints as 12, and the landscape counters add
  // up to 45 of 138 · 16 = 2208 evaluations, 2 %. The portrait counters were left at zero.
  EXPECT_EQ(rd::summary_line(2, h, e),
            "director: highlight 2 Collapse (12: drama 0 action 0 danger 0), 138 candidates × 16 samples in 0 ms (0 "
            "stepping); landscape [Track] (hidden 0 % foreseen), portrait [Track] (hidden 0 % foreseen); "
            "candidate-samples hidden 2 % / 0 %");
  // A copy with only the portrait framing relaxed, so the extra remark has to appear in the
  // portrait part of the line.
  HighlightEdit fell = e;
  fell.relaxed[1] = true;
  fell.shares[1] = 1.0f;
  EXPECT_NE(rd::summary_line(2, h, fell).find("portrait [Track] (none clear over 100 %) (hidden 0 % foreseen)"),
            std::string::npos);
}

// A short autopilot run with a staged collapse moment: one highlight or two.
std::vector<HighlightClip> recorded_highlights(Map map, int ticks) {
  Recorder r = test::autopilot_recorded_run(map, ticks);
  return sorted_events(r);
}

// Recorded once, on first use, and shared by the tests, because the run simulates 480 ticks. The
// list is const; a test that wants fewer or repeated clips changes its own copy.
const std::vector<HighlightClip>& valley_highlights() {
  static const std::vector<HighlightClip> clips = recorded_highlights(Map::Valley, 480);
  return clips;
}

TEST(DirectorJob, ARecordedHighlightIsSampledEverySixTicksForEveryCandidate) {
  const std::vector<HighlightClip>& clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  const HighlightClip& h = clips.back();
  HighlightJob job = rd::prepare(h, {});
  EXPECT_EQ(job.world->world.revision, 0u);
  int calls = 1;
  // Progress must not depend on the deadline. If a past one did no work, a director with no time
  // to spare in its frames would never finish.
  bool done = rd::evaluate(job, rd::Clock::now());  // a past deadline still steps a tick
  EXPECT_GT(job.world->tick, h.keyframe.tick);
  while (!done) {
    done = rd::evaluate(job, rd::Clock::now() + 1ms);
    ++calls;
  }
  EXPECT_GT(calls, 2);
  // The replay can go no further than its recorded inputs reach from the keyframe, so the clip's
  // end or the end of the inputs counts, whichever comes first.
  const std::uint64_t last = std::min(h.end, h.keyframe.tick + h.inputs.size());
  ASSERT_FALSE(job.sample_ticks.empty());
  EXPECT_EQ(job.sample_ticks.front(), h.start);
  for (std::size_t i = 0; i < job.sample_ticks.size(); ++i) EXPECT_EQ(job.sample_ticks[i], h.start + 6 * i);
  // Another step of six ticks would pass the last tick that can be sampled, so the sampling did
  // not stop early.
  EXPECT_GT(job.sample_ticks.back() + 6, last - 1);
  const std::size_t n = job.sample_ticks.size();
  // One evaluation covers both framings of a candidate at a sample, hence no factor of two.
  EXPECT_EQ(job.evaluations, 138u * n);
  for (std::size_t c = 0; c < 138; ++c) {
    EXPECT_EQ(job.samples[0][c].size(), n);
    EXPECT_EQ(job.samples[1][c].size(), n);
    EXPECT_EQ(job.tracks[c].eyes.size(), n);
    EXPECT_EQ(job.tracks[c].fov_portrait.size(), n);
    EXPECT_EQ(job.tracks[c].clear.size(), n);
  }
  const std::uint64_t before = job.world->tick;
  EXPECT_TRUE(rd::evaluate(job, rd::Clock::now()));
  EXPECT_EQ(job.world->tick, before) << "a finished evaluation steps nothing";
  std::uint32_t usable = 0;
  for (std::size_t c = 0; c < 138; ++c)
    for (const ShotSample& s : job.samples[0][c]) usable += s.spoiled == 0 ? 1 : 0;
  EXPECT_GT(usable, 0u) << "some candidate sees the highlight";
  const HighlightEdit e = rd::finish(std::move(job));
  for (const std::vector<Cut>& cuts : e.cuts) expect_covering(cuts, n, 138);
}

// A fallen piece of a tree whose crown lies just behind a candidate's eye spoils that sample as
// near: the crown is the piece's base carried along plus its height share, out of the eye's line.
TEST(DirectorJob, AFallingCrownBehindTheEyeSpoilsTheShot) {
  const std::vector<HighlightClip>& clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  const HighlightClip& h = clips.back();
  HighlightJob plain = rd::prepare(h, {});
  while (plain.sample_ticks.empty()) rd::evaluate(plain, rd::Clock::now());
  // A candidate with a usable first sample in both framings, and the tallest tree of the map.
  std::optional<std::size_t> pick;
  // The candidate must start unspoiled in both framings, or finding it spoiled later would prove
  // nothing.
  for (std::size_t c = 0; c < plain.cands.size() && !pick; ++c)
    if (plain.samples[0][c][0].spoiled == 0 && plain.samples[1][c][0].spoiled == 0) pick = c;
  ASSERT_TRUE(pick) << "some candidate sees the highlight";
  const World& w0 = plain.world->world;
  std::uint32_t tall = 0;
  for (std::uint32_t i = 0; i < w0.trees.trees.size(); ++i)
    if (w0.trees.trees[i].height > w0.trees.trees[tall].height) tall = i;
  const TreeRecord& tree = w0.trees.trees[tall];
  const Vec3 eye = plain.tracks[*pick].eyes[0];
  const Vec3 fwd = glm::normalize(plain.tracks[*pick].targets[0] - eye);
  const float reach = std::max(0.8f, 0.8f * tree.crown);  // the line test's
  // Halfway between the reach of the line test and the tree's crown plus 1.5, so the point is
  // outside the first and inside the second. With a crown of 3 these are 2.4 and 4.5, and the
  // point lies 3.45 behind the eye.
  const Vec3 crown = eye - fwd * (0.5f * (reach + tree.crown + 1.5f));
  ASSERT_GT(0.5f * tree.height, tree.crown + 4.0f) << "the piece's base is far below its crown";

  HighlightJob job = rd::prepare(h, {});
  TreePiece piece;  // frozen: no body, it stays where it lies
  piece.tree = tall;
  piece.lo = 0.5f;
  piece.hi = 1.0f;
  // The position is worked back from where the crown has to be, 0.64 of the tree's height below
  // it. The assertion above makes sure the low end is too far from the eye to spoil the sample
  // itself.
  piece.position = piece.prev_position = crown - Vec3{0.0f, 0.64f * tree.height, 0.0f};
  job.world->world.trees.falling.push_back(piece);
  while (job.sample_ticks.empty()) rd::evaluate(job, rd::Clock::now());
  // The added piece must not have shifted the camera path, since the crown was placed from the eye
  // of the untouched run.
  ASSERT_EQ(job.tracks[*pick].eyes[0], eye);
  for (std::size_t side = 0; side < 2; ++side) {
    EXPECT_EQ(job.samples[side][*pick][0].spoiled, 1) << side;
    // Compared with the untouched run rather than with zero, because other candidates may already
    // be counted as near something.
    EXPECT_GT(job.hidden_by[side][static_cast<std::size_t>(rd::HiddenBy::Near)],
              plain.hidden_by[side][static_cast<std::size_t>(rd::HiddenBy::Near)])
        << side;
  }
}

// The worker and the frame loop must produce the same edit, as which one does the work depends
// only on whether a thread could be had.
TEST(DirectorJob, InlineEqualsThreadedAndPriorEditsAreKept) {
  std::vector<HighlightClip> clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  clips.resize(1);
  std::vector<SharedEdit> threaded;
  {
    rd::Director d(clips, {});
    ASSERT_TRUE(d.threaded());
    d.step(1s);  // nothing while the worker works
    EXPECT_FALSE(d.job.has_value());
    ASSERT_TRUE(kor::test::eventually([&] { return rd::cut_at(d, 0) != nullptr; }, kor::test::kHang, 5ms));
    threaded = rd::results(d);
  }
  ASSERT_EQ(threaded.size(), 1u);
  ASSERT_TRUE(threaded[0]);
  // The flag is shared by all directors and is read while one is constructed, so it is set just
  // around the construction and put back at once.
  rd::Director::refuse_threads = true;
  rd::Director inline_director(clips, {});
  rd::Director::refuse_threads = false;
  ASSERT_FALSE(inline_director.threaded());
  int frames = 0;
  while (!rd::cut_at(inline_director, 0)) {
    inline_director.step(4ms);
    ++frames;
  }
  EXPECT_GT(frames, 1);
  const HighlightEdit& a = *threaded[0];
  const HighlightEdit& b = *rd::cut_at(inline_director, 0);
  EXPECT_EQ(a.cuts, b.cuts);
  EXPECT_EQ(a.tracks, b.tracks);
  EXPECT_EQ(a.hidden_by, b.hidden_by);
  EXPECT_EQ(a.first_tick, b.first_tick);
  // The history grows by one shot for each landscape cut; the portrait cuts add nothing.
  EXPECT_EQ(inline_director.history().size(), a.cuts[0].size());
  EXPECT_EQ(rd::cut_at(inline_director, 1), nullptr);

  // A director over edits it already has publishes nothing and learns their shots.
  rd::Director::refuse_threads = true;
  // Two earlier edits are passed for a single clip. The surplus one is ignored: the results have
  // one entry and its shots enter the history once.
  rd::Director again(clips, {threaded[0], threaded[0]});
  rd::Director::refuse_threads = false;
  again.step(4ms);
  EXPECT_FALSE(again.job.has_value());
  EXPECT_EQ(rd::results(again), threaded);
  EXPECT_EQ(again.history().size(), a.cuts[0].size());

  rd::Director nothing({}, {});
  nothing.step(4ms);
  EXPECT_TRUE(rd::results(nothing).empty());
}

TEST(DirectorJob, AFailedWorkerLeavesTheRestOfTheWorkToTheFrame) {
  std::vector<HighlightClip> clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  clips.resize(1);
  clips.push_back(clips.front());
  rd::Director d(clips, {});
  ASSERT_TRUE(d.threaded());
  {
    const std::lock_guard lock(d.edits->mutex);
    // Set under the mutex that guards the slots, since the real worker is running meanwhile. The
    // next `step` finds the flag, gives up the thread and works on the open slots within its time
    // budget.
    d.edits->failed = true;  // as the worker leaves it when it ends on an error
  }
  // The frame count is bounded so that a director that never takes over fails the test instead of
  // hanging it.
  for (int f = 0; f < 20000 && !(rd::cut_at(d, 0) && rd::cut_at(d, 1)); ++f) d.step(4ms);
  EXPECT_FALSE(d.threaded());
  EXPECT_TRUE(rd::cut_at(d, 0) && rd::cut_at(d, 1));
}

TEST(DirectorJob, DroppingTheDirectorMidRunPublishesAtMostOneMoreSlot) {
  std::vector<HighlightClip> clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  while (clips.size() < 4) clips.push_back(clips.front());
  std::shared_ptr<rd::Slots> slots;
  std::size_t seen = 0;
  {
    rd::Director d(clips, {});
    slots = d.edits;
    std::this_thread::sleep_for(30ms);
    // Counted while the director still lives. The worker may be in the middle of one highlight at
    // the drop, so one more edit may appear afterwards, but not two.
    for (const SharedEdit& e : rd::results(d)) seen += e ? 1 : 0;
  }
  // Once the worker has noticed the drop it lets go of the slot list; what it published stays so.
  ASSERT_TRUE(kor::test::eventually([&] { return slots.use_count() == 1; }));
  std::size_t after = 0;
  for (const SharedEdit& e : slots->slots) after += e ? 1 : 0;
  EXPECT_LE(after, seen + 1);
  EXPECT_LT(after, clips.size());
}

// The drop never waits for the worker: here the worker is held in the log line of its first
// edit, and the drop still returns. The worker then publishes that edit and ends.
TEST(DirectorJob, DroppingTheDirectorNeverWaitsForItsWorker) {
  std::vector<HighlightClip> clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  clips.resize(1);
  clips.push_back(clips.front());
  // Set up before the director, so the worker cannot get past its first log line before the gate
  // exists.
  app::test::LogGate gate("director: highlight 0 ");
  auto d = std::make_unique<rd::Director>(clips, std::vector<SharedEdit>{});
  ASSERT_TRUE(d->threaded());
  const std::shared_ptr<rd::Slots> slots = d->edits;
  ASSERT_TRUE(gate.wait_reached()) << "the worker finished its first edit";
  // The drop runs on another thread so that a destructor that blocks shows up as a timeout here.
  // The gate is opened before `dropped.wait()`, which lets even a waiting drop end and the test
  // report the failure.
  auto dropped = std::async(std::launch::async, [&] { d.reset(); });
  const bool returned = dropped.wait_for(kor::test::kHang) == std::future_status::ready;
  gate.open();
  dropped.wait();
  EXPECT_TRUE(returned) << "the drop waited for the worker";
  ASSERT_TRUE(kor::test::eventually([&] { return slots.use_count() == 1; }));
  EXPECT_TRUE(slots->slots[0]) << "the edit in hand is published";
  EXPECT_FALSE(slots->slots[1]) << "nothing after the drop";
}

TEST(DirectorJob, TheDirectorStyleFilmsWithTheEditAndLogsItsLines) {
  std::vector<HighlightClip> clips = valley_highlights();
  ASSERT_FALSE(clips.empty());
  clips.resize(1);
  app::test::ScopedEnv debug("KOR_REEL_DEBUG", "1");
  env::reset_for_tests();
  app::test::clear_log();
  // Stays set for the player's whole life and not just around one constructor, because the player
  // makes its director itself.
  rd::Director::refuse_threads = true;  // inline, in the player's frames
  testing::internal::CaptureStderr();
  bool stepped = false;
  {
    Replay player(reel_style_by_name("director"), clips, 1);
    // At most 30 s of frames, so a replay that never ends cannot hang the test. The camera is
    // looked at only after loading, and one frame filmed by the step camera is enough.
    for (int f = 0; f < 60 * 30 && !player.over(); ++f) {
      player.step(1.0f / 60.0f);
      if (player.phase != Phase::Loading && player.camera) {
        stepped = stepped || dynamic_cast<const StepCamera*>(player.camera.get()) != nullptr;
        if (player.phase == Phase::Closing) break;
      }
    }
    ASSERT_TRUE(player.director);
    EXPECT_FALSE(player.director->threaded());
    ASSERT_EQ(player.cuts().size(), 1u);
    EXPECT_TRUE(player.cuts()[0]);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  rd::Director::refuse_threads = false;
  env::reset_for_tests();
  EXPECT_TRUE(stepped) << "the step camera filmed the highlight";
  EXPECT_NE(err.find("director Collapse: "), std::string::npos) << err;
  EXPECT_NE(err.find("  hidden by [ground, building, still, tree, mech, smoke, frame] ["), std::string::npos);
  EXPECT_NE(err.find("director hold: shot "), std::string::npos);
  EXPECT_TRUE(app::test::logged("director: highlight 0 Collapse ("));
  EXPECT_FALSE(app::test::logged("filmed without its edit"));
}

// An edit of two candidates over 10 samples: a straight path each, cut at sample 4.
SharedEdit two_cut_edit() {
  auto e = std::make_shared<HighlightEdit>();
  e->cands = {Cand{Shot::Wide, 1.0f, 1.0f, 0.0f, 0.0f}, Cand{Shot::Hero, -1.0f, 1.0f, 0.0f, 0.0f},
              Cand{Shot::Low, 1.0f, 1.0f, 0.0f, 0.0f}};
  e->tracks.resize(3);
  for (std::size_t c = 0; c < 3; ++c)
    for (int i = 0; i < 10; ++i) {
      e->tracks[c].eyes.push_back(Vec3{24.0f + static_cast<float>(c) * 10.0f, 40.0f, 20.0f + static_cast<float>(i)});
      e->tracks[c].targets.push_back(Vec3{24.0f, 2.0f, 58.0f});
      e->tracks[c].fov_landscape.push_back(0.6f);
      e->tracks[c].fov_portrait.push_back(0.9f);
      e->tracks[c].clear.push_back(1);
    }
  e->cuts[0] = {Cut{{2}, 0, 4, 0}, Cut{{2}, 4, 10, 1}};
  e->cuts[1] = {Cut{{}, 0, 10, 2}};
  e->first_tick = 600;
  e->sample_count = 10;
  e->cand_count = 3;
  return e;
}

TEST(StepCamera, PathsPointsAndFramingRules) {
  const std::vector<Vec3> p{Vec3{0.0f}, Vec3{1.0f, 0.0f, 0.0f}, Vec3{2.0f, 0.0f, 0.0f}, Vec3{3.0f, 0.0f, 0.0f}};
  // The parameter counts in points, so 1.5 lies midway between the second and third. An empty path
  // gives the origin, and values off either end are held at the end point.
  EXPECT_EQ(path::catmull_rom({}, 1.0f), Vec3{0.0f});
  EXPECT_NEAR(path::catmull_rom(p, 1.5f).x, 1.5f, 1e-6f);
  EXPECT_EQ(path::catmull_rom(p, -3.0f), p.front());
  EXPECT_EQ(path::catmull_rom(p, 9.0f), p.back());

  const Vec3 eye{0.0f}, target{0.0f, 0.0f, 10.0f};
  // The only point is behind the eye and cannot be framed, so it is ignored: no shift and a zoom
  // of 1.
  const auto [none, z0] = step_camera::frame_points(eye, {Vec3{0.0f, 0.0f, -5.0f}}, target, 0.7f, 1.7777778f);
  EXPECT_EQ(none, glm::vec2{0.0f});
  EXPECT_EQ(z0, 1.0f);
  // A point well off to the right: the aim moves toward it; two points far apart need a zoom.
  const auto [shift, z1] = step_camera::frame_points(eye, {Vec3{8.0f, 0.0f, 10.0f}}, target, 0.7f, 1.7777778f);
  // Right is (-1, 0, 0) for a view along +z: the point sits at -0.8 of the tangent frame.
  const float hh = 1.7777778f * std::tan(0.35f) * 0.84f;
  // The aim moves only as far as it must to bring the point to the edge of the inner frame, not to
  // the centre. That edge is at 0.545, so the shift is -0.8 + 0.545 = -0.255.
  EXPECT_NEAR(shift.x, -0.8f + hh, 1e-5f);
  EXPECT_EQ(z1, 1.0f);
  const auto [centre, z2] =
      step_camera::frame_points(eye, {Vec3{0.0f, -9.0f, 10.0f}, Vec3{0.0f, 9.0f, 10.0f}}, target, 0.7f, 0.5625f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
  // The points sit at 0.9 above and below the axis, a spread of 1.8, while the inner frame has
  // room for about 0.52. No shift can help, so the view has to widen by about 3.45.
  EXPECT_NEAR(z2, 1.8f / (2.0f * 0.85f * std::tan(0.35f) * 0.84f), 1e-4f);

  StepCamera cam(two_cut_edit());
  EXPECT_EQ(cam.cut_at_sample(0.0f, 1.7f), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  // The pair is the cut's index and its candidate. Cuts are half-open, so sample 4 already belongs
  // to the second; a sample past the end stays in the last one. The aspect picks the landscape or
  // the portrait list.
  EXPECT_EQ(cam.cut_at_sample(4.0f, 1.7f), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  EXPECT_EQ(cam.cut_at_sample(99.0f, 1.7f), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  EXPECT_EQ(cam.cut_at_sample(3.0f, 0.5625f), (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(cam.grade(), (std::pair<float, float>{1.0f, 1.0f}));
}

TEST_F(DirectorCamera, TheStepCameraPlaysTheEditFromTheFirstFrame) {
  StepCamera cam(two_cut_edit());
  ShotContext ctx;
  std::vector<SmokePuff> smoke;
  ctx.smoke = &smoke;
  ShotFrame f;
  f.player = world->player().body_point();
  f.subject = Vec3{24.0f, 2.0f, 58.0f};
  f.aspect = 16.0f / 9.0f;
  // Before the first sample (tick - 1 below the first tick): the first sample, no underflow.
  f.tick = 600;
  cam.update(*world, ctx, f);
  EXPECT_EQ(cam.current(), std::optional<std::uint64_t>{0});
  EXPECT_EQ(cam.cut_count(), 0u);
  EXPECT_NEAR(cam.eye().z, 20.0f, 1e-4f);
  f.dt = 1.0f / 60.0f;
  // The last tick is 631, so the position reaches (630 - 600) / 6 = 5, past the cut at sample 4.
  // The first shot does not count as a cut, so the counter ends at 1.
  for (std::uint64_t t = 601; t <= 600 + 6 * 5 + 1; ++t) {
    f.tick = t;
    cam.update(*world, ctx, f);
  }
  EXPECT_EQ(cam.current(), std::optional<std::uint64_t>{1});
  EXPECT_EQ(cam.cut_count(), 1u);
  EXPECT_LE(cam.fov(), 1.0821041f + 1e-6f);
  // The framing may change in the middle of playing, as when a window is turned upright. The next
  // update takes the portrait list, whose only cut shows candidate 2.
  f.aspect = 0.5625f;
  cam.update(*world, ctx, f);
  EXPECT_EQ(cam.current(), std::optional<std::uint64_t>{2});
  EXPECT_LE(cam.fov(), 1.4660766f + 1e-6f);
}

TEST_F(DirectorCamera, ABlockedViewMovesTheCutToAClearAlternateAfterHalfASecond) {
  // The edit is shared as const, but the object was created non-const, so the cast may be used to
  // change it. This is done before the camera receives it.
  auto e = std::const_pointer_cast<HighlightEdit>(two_cut_edit());
  // Candidate 0 looks at the sky from under the ground: blocked every frame.
  for (Vec3& t : e->tracks[0].targets) t = Vec3{24.0f, 400.0f, 58.0f};
  StepCamera cam(e);
  ShotContext ctx;
  std::vector<SmokePuff> smoke;
  ctx.smoke = &smoke;
  ShotFrame f;
  f.player = world->player().body_point();
  f.subject = f.player;
  f.tick = 601;
  // An eighth of a second is exact in binary, so four updates add up to exactly 0.5 and test the
  // limit itself. The tick stays at 601, which keeps the camera in the first cut.
  f.dt = 0.125f;
  for (int i = 0; i < 4; ++i) cam.update(*world, ctx, f);
  EXPECT_TRUE(cam.overrides().empty()) << "0.5 s of blocked view is not enough";
  EXPECT_NEAR(cam.blocked_time(), 0.5f, 1e-5f);
  cam.update(*world, ctx, f);
  // The fifth update passes the limit and records candidate 2, the cut's only alternate, in place
  // of candidate 0. The blocked time starts over, and the picture itself changes on the following
  // update.
  EXPECT_EQ(cam.overrides().at({0, 0}), 2u);
  EXPECT_EQ(cam.blocked_time(), 0.0f);
  cam.update(*world, ctx, f);
  EXPECT_EQ(cam.current(), std::optional<std::uint64_t>{2});
  EXPECT_EQ(cam.cut_count(), 1u);
}

// Every map's autopilot highlights get an edit on the worker thread: cuts that cover the samples
// in both framings, each highlight logged.
class DirectorEveryMap : public ::testing::TestWithParam<Map> {};

TEST_P(DirectorEveryMap, TheWorkerEditsEveryHighlightOfAnAutopilotRun) {
  // The run is longer than the valley one, 840 ticks, so that it yields at least two highlights
  // and the worker has to go on from one job to the next.
  const std::vector<HighlightClip> clips = recorded_highlights(GetParam(), 840);
  ASSERT_GE(clips.size(), 2u);
  app::test::clear_log();
  rd::Director director(clips, {});
  ASSERT_TRUE(director.threaded());
  std::vector<SharedEdit> done;
  // The result of the wait is not checked here. `done` keeps the last poll, so on a timeout the
  // assertions below name the highlight that has no edit.
  kor::test::eventually(
      [&] {
        done = rd::results(director);
        return done.size() == clips.size() && std::ranges::all_of(done, [](const SharedEdit& e) { return e != nullptr; });
      },
      kor::test::kHang, 100ms);
  ASSERT_EQ(done.size(), clips.size());
  for (std::size_t h = 0; h < done.size(); ++h) {
    ASSERT_TRUE(done[h]) << "highlight " << h;
    const HighlightEdit& e = *done[h];
    EXPECT_EQ(e.cand_count, 138u);
    for (const std::vector<Cut>& cuts : e.cuts) {
      ASSERT_FALSE(cuts.empty()) << "highlight " << h;
      EXPECT_EQ(cuts.front().start, 0u);
      EXPECT_EQ(cuts.back().end, e.sample_count);
      for (std::size_t c = 1; c < cuts.size(); ++c) EXPECT_EQ(cuts[c].start, cuts[c - 1].end);
    }
    // The space after the number keeps highlight 1 from being matched by the line for highlight
    // 10.
    EXPECT_TRUE(app::test::logged("director: highlight " + std::to_string(h) + " ")) << "highlight " << h;
  }
}

// One test per map, named by the map's key so that a failure shows which one it was. gtest takes
// only letters, digits and underscores in these names, and they must differ.
INSTANTIATE_TEST_SUITE_P(Reel, DirectorEveryMap,
                         ::testing::Values(Map::Valley, Map::Desert, Map::City, Map::Port, Map::Lake, Map::Wind,
                                           Map::Volcano, Map::Canyon),
                         [](const auto& info) { return std::string(map_key(info.param)); });

}  // namespace
}  // namespace kor::replay
