// The frame's quality decisions through App::frame on the software adapter, the frame times
// made by moving the previous frame's start back.
#include <gtest/gtest.h>

#include "app/match/game.h"
#include "app/perf/calibrate.h"
#include "app/perf/quality.h"
#include "app/settings/look_text.h"
#include "app/shell/app.h"
#include "platform/headless.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;


void frame_of(App& app, App::Clock::duration dt) {
  app.pacer.deadline.reset();
  app.last_frame = App::Clock::now() - dt;
  app.frame();
}

// The calibration merges KOR_CALIB_LOOK into the look of every frame it measures; a value that
// does not read is warned about once, not once a frame.
TEST(CalibrationLook, AnOverrideThatDoesNotReadIsWarnedAboutOnce) {
  test::clear_log();
  calibrate::Run run;
  run.phase = calibrate::kMeasure;
  for (int frame = 0; frame < 5; ++frame) {
    run.level = static_cast<std::uint64_t>(frame % 2);
    const render::Look merged = calibrate::apply_env_look(run, std::string("zzz: 1, shadow_size: 256"));
    EXPECT_EQ(merged.shadow_size, 256u) << "the fields that read still apply";
  }
  EXPECT_EQ(test::count_logged("KOR_CALIB_LOOK: look override zzz: 1, shadow_size: 256: no field zzz"), 1u);
}

TEST(HeadlessQuality, SlowPlayDropsThePresetOnceItsPipelinesAreBuiltOrAtABreak) {
  test::fresh_data_base();
  struct Case {
    bool pause;
    const char* reason;
  } cases[] = {{false, "its pipelines ready"}, {true, "a break in play"}};
  for (const Case& c : cases) {
    App app(std::nullopt);
    app.headless_scale = 1.0;
    app.restore_state();
    ASSERT_TRUE(app.game);
    auto gpu = test::headless_device(96, 54);
    ASSERT_TRUE(gpu);
    app.device_recovered(std::move(gpu));
    app.tune.look = render::Look::for_quality(app.tune.look, 3);  // the software adapter starts lower
    test::light_look(app);  // the decisions read the frame times given, not the picture
    game::start(*app.game);
    test::clear_log();
    // Two frames a second: after the probe's hold and window the look drops to the lowest preset.
    for (int i = 0; i < 40 && !app.held_look; ++i) frame_of(app, 500ms);
    ASSERT_TRUE(app.held_look) << c.reason;
    EXPECT_TRUE(test::logged("2 fps: preset 0"));
    EXPECT_TRUE(test::logged("held: preset Some(0) until its pipelines are built"));
    EXPECT_EQ(tune::exact_quality(app.tune.look), 3u);  // the old look meanwhile
    if (c.pause) app.set_paused(true);
    frame_of(app, 500ms);
    EXPECT_TRUE(test::logged(std::string("held step taken: preset Some(0), ") + c.reason)) << c.reason;
    EXPECT_EQ(tune::exact_quality(app.tune.look), 0u);
    EXPECT_FALSE(app.held_look);
    if (c.pause) continue;
    // The render scale sits at its floor and the world is drawn below the surface's size.
    for (int i = 0; i < 8; ++i) frame_of(app, 500ms);
    EXPECT_TRUE(app.adaptive.at_floor());
    EXPECT_LT(app.gpu->renderer->drawn().width, 96u);
    EXPECT_TRUE(test::logged("adaptive: "));
  }
}

TEST(HeadlessQuality, AStoredCalibrationSetsTheLevelForThisGpuOnly) {
  test::fresh_data_base();
  struct Case {
    bool same_gpu;
    std::optional<std::uint64_t> manual;
    bool applied;
  } cases[] = {{true, std::nullopt, true}, {false, std::nullopt, false}, {true, 2, false}};
  for (const Case& c : cases) {
    App app(std::nullopt);
    app.headless_scale = 1.0;
    auto gpu = test::headless_device(64, 36);
    ASSERT_TRUE(gpu);
    app.device_recovered(std::move(gpu));
    test::light_look(app);
    tune::Calib calib;
    calib.rev = 3;
    calib.gpu = c.same_gpu ? app.gpu->adapter_name : "another adapter";
    calib.costs = std::vector<float>(8, 10.0f);
    calib.at30 = {5, 1.0f};
    calib.at60 = {2, 0.9f};
    app.tune.calib = calib;
    app.tune.manual = c.manual;
    const render::Look before = app.tune.look;
    test::clear_log();
    frame_of(app, 16ms);
    frame_of(app, 16ms);
    EXPECT_EQ(test::logged("calibrated: MEDIUM · NO AA · 90 % at 60 fps"), c.applied);
    if (c.applied) {
      EXPECT_EQ(app.tune.look, quality::look_for_level(before, 2, 0.9f));
      // Unplugged below 45 fps: the safer of the two stored picks, logged once.
      app.tune.fps = 30;
      app.on_battery = true;
      app.power_checked_at = App::Clock::now() + 1h;  // no poll of the real power source meanwhile
      frame_of(app, 16ms);
      frame_of(app, 16ms);
      EXPECT_EQ(test::count_logged("calibrated: MEDIUM · NO AA · 90 % at 30 fps"), 1u);
    } else {
      EXPECT_EQ(app.tune.look, before);
    }
  }
}

}  // namespace
}  // namespace kor::app
