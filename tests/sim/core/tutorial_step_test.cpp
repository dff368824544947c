#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/core/tutorial.h"
#include "sim/core/tutorial_step.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

World training() {
  World w = built(Map::Valley);
  w.player_control = 1;
  tutorial::begin(w);
  return w;
}

TutorialStage stage(const World& w) { return w.tutorial->stage; }

const Mech* find(const World& w, std::int32_t id) {
  const auto it = std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == id; });
  return it == w.mechs.end() ? nullptr : &*it;
}

// Steps until the stage changes or the budget runs out; the ticks taken.
int run_until_change(World& w, int budget, const auto& input_of) {
  const TutorialStage from = stage(w);
  int t = 0;
  while (stage(w) == from && t < budget) {
    w.step(input_of(w), 0.0f);
    ++t;
  }
  return t;
}

TickInput skip() {
  TickInput in;
  in.skip_card = 1;
  return in;
}

TEST(TutorialStep, LessonsAdvanceInOrderOnWhatThePlayerDoes) {
  World w = training();
  // Intro: 4 s and a silent co-pilot.
  const int intro = run_until_change(w, 600, [](const World&) {
    TickInput in;
    in.comms_idle = 1;
    return in;
  });
  EXPECT_EQ(stage(w), TutorialStage::Walk);
  EXPECT_NEAR(intro / 60.0f, 4.0f, 0.05f);
  ASSERT_EQ(tutorial::hud_marks(w).size(), 1u);
  EXPECT_EQ(tutorial::hud_marks(w)[0].radius, 5.0f);

  // Walk: the stick toward the ring.
  run_until_change(w, 20 * 60, [](const World& v) {
    TickInput in;
    const Vec3 p = v.player().pos;
    const float dx = 49.0f - p.x, dz = 58.0f - p.z, l = std::hypot(dx, dz);
    in.move_x = dx / l;
    in.move_z = dz / l;
    return in;
  });
  ASSERT_EQ(stage(w), TutorialStage::Run);

  // Run: a fast mover reaching the ring.
  w.tutorial->progress_time = 1.5f;
  w.place_player(100.68309f, 76.811104f, 0.0f);
  w.step(TickInput{}, 0.0f);
  ASSERT_EQ(stage(w), TutorialStage::Aim);
  ASSERT_EQ(w.tutorial->dummies.size(), 2u);
  for (const std::int32_t id : w.tutorial->dummies) {
    const Mech* d = find(w, id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->hull, 70.0f);
  }
  EXPECT_EQ(tutorial::aim_dummy(w), w.tutorial->dummies[0]);
  EXPECT_FALSE(tutorial::target(w)) << "no firing target while aiming";

  // Aim: hold each dummy in turn; the first waits for the co-pilot.
  const auto aim_at_target = [](const World& v) {
    TickInput in;
    in.comms_idle = 1;
    const std::int32_t id = *tutorial::aim_dummy(v);
    const auto it = std::find_if(v.mechs.begin(), v.mechs.end(), [&](const Mech& m) { return m.id == id; });
    in.aim = it->body_point();
    return in;
  };
  for (int t = 0; t < 120 && w.tutorial->step == 0; ++t) w.step(aim_at_target(w), 0.0f);
  EXPECT_EQ(w.tutorial->step, 1);
  EXPECT_EQ(stage(w), TutorialStage::Aim);
  run_until_change(w, 300, aim_at_target);
  ASSERT_EQ(stage(w), TutorialStage::Fire);
  ASSERT_EQ(w.tutorial->dummies.size(), 1u);
  const std::int32_t target = w.tutorial->dummies[0];
  EXPECT_EQ(tutorial::stage_target(w), target);
  EXPECT_EQ(tutorial::target(w), target);

  // Fire: the kept dummy goes down.
  for (std::size_t i = 1; i < w.mechs.size(); ++i)
    if (w.mechs[i].id == target) w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1000.0f, false, false);
  w.step(TickInput{}, 0.0f);
  ASSERT_EQ(stage(w), TutorialStage::Salvo);
  ASSERT_EQ(w.tutorial->dummies.size(), 3u);
  EXPECT_FALSE(tutorial::target(w));
  EXPECT_EQ(w.tutorial->rocket_hits_at_start, w.shot_hit_counts[1]);

  // Salvo: a rocket hit; the dummies stand 1.5 s more, then blow up.
  const std::vector<std::int32_t> salvo = w.tutorial->dummies;
  w.shot_hit_counts[1] += 1;
  w.step(TickInput{}, 0.0f);
  ASSERT_EQ(stage(w), TutorialStage::Dodge);
  ASSERT_TRUE(w.tutorial->gunner);
  ASSERT_TRUE(w.tutorial->kill_list);
  EXPECT_EQ(*w.tutorial->kill_list, salvo);
  for (int t = 0; t < 88; ++t) w.step(TickInput{}, 0.0f);
  EXPECT_TRUE(find(w, salvo[0])->alive);
  for (int t = 0; t < 3; ++t) w.step(TickInput{}, 0.0f);
  for (const std::int32_t id : salvo) EXPECT_FALSE(find(w, id)->alive);
  EXPECT_FALSE(w.tutorial->kill_list);

  // Dodge: the lobbed-shell stage counts the dodges; the step follows them.
  const std::int32_t gunner = *w.tutorial->gunner;
  w.tutorial->dodges = 1;
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.tutorial->step, 1);
  w.tutorial->dodges = 2;
  w.step(TickInput{}, 0.0f);
  ASSERT_EQ(stage(w), TutorialStage::Jump);
  EXPECT_FALSE(w.tutorial->gunner);
  EXPECT_FALSE(find(w, gunner));
  EXPECT_EQ(tutorial::hud_marks(w).size(), 2u);

  // Jump: off the ground on the jets.
  run_until_change(w, 180, [](const World&) {
    TickInput in;
    in.jet = 1;
    return in;
  });
  EXPECT_EQ(stage(w), TutorialStage::Jet);
  // Jet, then done by a skip.
  w.step(skip(), 0.0f);
  EXPECT_EQ(stage(w), TutorialStage::Done);
  EXPECT_EQ(w.tutorial->skipped, 1u << static_cast<unsigned>(TutorialStage::Jet));

  // Every change raised its notice, stage by stage in order.
  std::vector<std::uint8_t> stages;
  for (const WorldEvent& e : w.events)
    if (e.kind() == event_kind::kNotice && e.code() == notice::kTutorialStep && e.u8_at(5) == 0 &&
        (stages.empty() || stages.back() != e.u8_at(6)))
      stages.push_back(e.u8_at(6));
  EXPECT_EQ(stages, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(TutorialStep, SkipsTakeOneStagePerPressAndMarkWhatTheyJump) {
  World w = training();
  w.step(skip(), 0.0f);
  EXPECT_EQ(stage(w), TutorialStage::Walk);
  for (int t = 0; t < 30; ++t) w.step(skip(), 0.0f);  // held: nothing more
  EXPECT_EQ(stage(w), TutorialStage::Walk);
  w.step(TickInput{}, 0.0f);
  w.step(skip(), 0.0f);
  EXPECT_EQ(stage(w), TutorialStage::Aim);
  EXPECT_EQ(w.tutorial->skipped, 0b111u);  // Intro, Walk and Run
  EXPECT_EQ(w.tutorial->dummies.size(), 2u);
  // A skip out of Aim keeps the dummies; the firing lesson keeps slot 1 only.
  const std::vector<std::int32_t> aim = w.tutorial->dummies;
  w.step(TickInput{}, 0.0f);
  w.step(skip(), 0.0f);
  EXPECT_EQ(stage(w), TutorialStage::Fire);
  EXPECT_EQ(w.tutorial->dummies, (std::vector<std::int32_t>{aim[1]}));
  EXPECT_FALSE(find(w, aim[0]));
  EXPECT_TRUE(find(w, aim[1]));
  // A skip out of Fire removes the kept dummy.
  w.step(TickInput{}, 0.0f);
  w.step(skip(), 0.0f);
  EXPECT_EQ(stage(w), TutorialStage::Salvo);
  EXPECT_FALSE(find(w, aim[1]));
}

TEST(TutorialStep, DeadDummiesComeBackAfterTwoSeconds) {
  World w = training();
  for (int k = 0; k < 2; ++k) {
    w.step(skip(), 0.0f);
    w.step(TickInput{}, 0.0f);
  }
  ASSERT_EQ(stage(w), TutorialStage::Aim);
  const std::int32_t first = w.tutorial->dummies[0];
  const Vec3 at = find(w, first)->pos;
  for (std::size_t i = 1; i < w.mechs.size(); ++i)
    if (w.mechs[i].id == first) w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1000.0f, false, false);
  for (int t = 0; t < 119; ++t) w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.tutorial->dummies[0], first);
  w.step(TickInput{}, 0.0f);
  w.step(TickInput{}, 0.0f);
  const std::int32_t fresh = w.tutorial->dummies[0];
  EXPECT_NE(fresh, first);
  EXPECT_FALSE(find(w, first));
  ASSERT_TRUE(find(w, fresh));
  EXPECT_TRUE(find(w, fresh)->alive);
  EXPECT_NEAR(find(w, fresh)->pos.x, at.x, 0.5f);
}

}  // namespace
}  // namespace kor
