// The frames that are not ordinary frames, driven through the App as the headless run drives
// it: a device lost while paused or calibrating, the first device without a match record, a
// calibration on a fast display, and the monitors and quality while an export runs.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>
#include <thread>

#include "app/export/export.h"
#include "app/input/keys.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/perf/calibrate.h"
#include "app/perf/perfmon.h"
#include "app/settings/store.h"
#include "app/shell/app.h"
#include "app/shell/held_sink.h"
#include "app/shell/support.h"
#include "audio/audio.h"
#include "sim/control/autopilot.h"
#include "sim/fixtures/recorded_run.h"

namespace kor::app {
namespace {

using test::frame_once;
using namespace std::chrono_literals;
constexpr std::uint32_t kLossW = 320, kLossH = 180;

std::vector<std::uint8_t> loss_picture(App& app, const std::string& name) {
  return test::texture_picture(app, app.gpu->offscreen.get(), kLossW, kLossH,
                             app.gpu->config.format == gpu::abi::TextureFormat::BGRA8Unorm, name);
}

// The mean of each colour channel: the same scene drawn on two devices agrees within a level.
std::array<double, 3> loss_means(const std::vector<std::uint8_t>& rgba) {
  std::array<double, 3> sum{};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) sum[c] += rgba[i + c];
  const double n = std::max<double>(static_cast<double>(rgba.size() / 4), 1.0);
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The spread of the green channel: a scene is far from one flat colour, a black picture is not.
double green_spread(std::span<const std::uint8_t> rgba) {
  int lo = 255, hi = 0;
  for (std::size_t i = 1; i < rgba.size(); i += 4) {
    lo = std::min<int>(lo, rgba[i]);
    hi = std::max<int>(hi, rgba[i]);
  }
  return hi - lo;
}

// The same over the lowest third, below the overlays.
double picture_spread(const std::vector<std::uint8_t>& rgba) {
  const std::size_t from = std::min(std::size_t{kLossW} * (kLossH * 2 / 3) * 4, rgba.size());
  return green_spread(std::span(rgba).subspan(from));
}

// The scene beside the pause panel: the picture's left eighth, below the recording mark.
std::vector<std::uint8_t> beside_panel(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = kLossH / 6; y < kLossH * 5 / 6 && rgba.size() == std::size_t{kLossW} * kLossH * 4; ++y) {
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * kLossW * 4);
    out.insert(out.end(), row, row + kLossW / 8 * 4);
  }
  return out;
}

class HeadlessLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = test::fresh_data_base();
    ASSERT_TRUE(test::start_headless(app_, kLossW, kLossH));
    frame_once(app_);
    ASSERT_TRUE(app_.game && app_.gpu && app_.gpu->renderer);
    // The first device is adopted with the held picture's pipeline, before any pause asks for it.
    ASSERT_TRUE(app_.still.pipeline);
    EXPECT_FALSE(app_.still.still);
  }
  // Loses the device in a frame of its own, which ends once the headless App made a new one in
  // place.
  void lose_device() {
    const std::uint64_t frames = app_.frame_count;
    app_.lose_at = {0};
    app_.pacer.deadline.reset();
    app_.frame();
    ASSERT_EQ(app_.frame_count, frames) << "the loss's frame went on past the loss";
    ASSERT_TRUE(app_.gpu);
    EXPECT_TRUE(test::logged("ERROR kor_app: device lost: faked: destroyed"));
    EXPECT_TRUE(test::logged("device made again in "));
  }
  // The same, and the next frame drawn on the new device.
  void lose() {
    lose_device();
    frame_once(app_);
  }
  std::filesystem::path base_;
  App app_{std::nullopt};
};

TEST_F(HeadlessLoss, WhilePausedTheHeldPictureIsDrawnAgainOnTheNewDevice) {
  app_.headless_scale = 0.5;
  game::start(*app_.game);
  for (int i = 0; i < 3; ++i) frame_once(app_);
  app_.set_paused(true);
  frame_once(app_);
  frame_once(app_);
  ASSERT_EQ(app_.still.counts, (std::array<std::uint64_t, 2>{1, 1})) << "drawn once, then copied";
  const auto before = loss_picture(app_, "loss_paused_before");

  test::clear_log();
  lose_device();
  // The new device comes with the held picture's pipeline, made for its format; the picture
  // itself is the old device's and gone.
  ASSERT_TRUE(app_.still.pipeline) << "the adoption left the pipeline to the first paused frame";
  EXPECT_EQ(app_.still.pipeline->format, app_.gpu->config.format);
  EXPECT_FALSE(app_.still.still);
  frame_once(app_);
  EXPECT_TRUE(app_.game->paused) << "the match waits for the player";
  // The frame after the loss draws the scene once on the new device; the next ones copy it.
  EXPECT_EQ(app_.still.counts, (std::array<std::uint64_t, 2>{1, 0}));
  frame_once(app_);
  frame_once(app_);
  EXPECT_EQ(app_.still.counts, (std::array<std::uint64_t, 2>{1, 2}));
  const auto after = loss_picture(app_, "loss_paused_after");
  // The held scene shows beside the panel, as before the loss.
  const auto scene_before = beside_panel(before), scene_after = beside_panel(after);
  EXPECT_GT(green_spread(scene_after), 20.0) << "a scene, not a flat colour";
  const auto a = loss_means(scene_before), b = loss_means(scene_after);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 3.0) << "channel " << c;
  const auto whole_a = loss_means(before), whole_b = loss_means(after);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(whole_a[c], whole_b[c], 3.0) << "channel " << c;
}

TEST_F(HeadlessLoss, ACalibrationEndsWithNothingKeptAndTheTitleShowsAgain) {
  const std::optional<tune::Calib> calib = app_.tune.calib;
  const render::Look look = app_.tune.look;
  frame_once(app_);
  const auto before = loss_picture(app_, "loss_calibration_title_before");
  app_.calibration_request = true;
  frame_once(app_);
  frame_once(app_);
  ASSERT_TRUE(app_.calibration);

  test::clear_log();
  lose();
  EXPECT_FALSE(app_.calibration);
  EXPECT_FALSE(app_.parked_profile) << "the old device's pass timer goes with it";
  EXPECT_TRUE(test::logged("calibration: cancelled, nothing kept"));
  EXPECT_EQ(app_.tune.calib, calib);
  EXPECT_EQ(app_.tune.look, look);
  EXPECT_FALSE(app_.game->calibration_camera);
  for (int i = 0; i < 3; ++i) frame_once(app_);
  EXPECT_FALSE(app_.calibration);
  const auto after = loss_picture(app_, "loss_calibration_title_after");
  EXPECT_GT(picture_spread(after), 20.0);
  const auto a = loss_means(before), b = loss_means(after);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 6.0) << "channel " << c;
}

// A run the autopilot plays into the game's own recording, with a staged collapse now and then,
// then ended as won.
void loss_played_run(game::Game& g, int ticks) {
  game::start(g);
  autopilot::Autopilot pilot = autopilot::start(g.world);
  for (int t = 0; t < ticks; ++t) {
    TickInput in = autopilot::drive_player(pilot, g.world);
    std::vector<WorldEvent> staged;
    if (t % 200 == 150) staged.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
    kor::test::recorded_tick(g.recording, g.world, in, true, staged);
    g.world.events.clear();
  }
  game::dev_award_medals(g, true);
}

TEST_F(HeadlessLoss, DuringTheReelItPlaysOnOnTheNewDevice) {
  test::ScopedEnv reel("KOR_REEL", "steady");
  loss_played_run(*app_.game, 640);
  ASSERT_TRUE(app_.game->summary);
  for (int i = 0; i < 2000 && !app_.game->reel; ++i) {
    app_.game->end_delay = std::min(app_.game->end_delay, 0.01f);
    frame_once(app_);
  }
  ASSERT_TRUE(app_.game->reel);
  // Until its first shot shows steadily: the replay's world set up, filmed and faded in.
  const auto steady = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const auto x = loss_means(a), y = loss_means(b);
    return picture_spread(b) > 40.0 && std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]) < 3.0;
  };
  std::vector<std::uint8_t> earlier, before;
  for (int i = 0; i < 600 && app_.game->reel && !steady(earlier, before); ++i) {
    frame_once(app_);
    earlier = std::exchange(before, loss_picture(app_, "loss_reel_before"));
  }
  ASSERT_TRUE(app_.game->reel);
  ASSERT_TRUE(steady(earlier, before));

  test::clear_log();
  lose();
  ASSERT_TRUE(app_.game->reel) << "the reel goes on";
  EXPECT_FALSE(app_.game->paused) << "nothing to resume: no run is open";
  const auto after = loss_picture(app_, "loss_reel_after");
  EXPECT_GT(picture_spread(after), 40.0);
  const auto a = loss_means(before), b = loss_means(after);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 6.0) << "channel " << c;
}

// The export's last frame, as the sink would get it.
std::vector<std::uint8_t> export_picture(App& app, const std::string& name) {
  return test::texture_picture(app, app.video_export->export_texture.get(), video::kWidth, video::kHeight,
                             app.video_export->bgra, name);
}

// An export of the reel, held a little way into its highlights, loses its targets and frames in
// flight with the device: it starts over on the new one, comes to the same place, and the game
// goes on.
TEST_F(HeadlessLoss, DuringAnExportItStartsOverOnTheNewDevice) {
  test::ScopedEnv reel("KOR_REEL", "steady");
  // One run every time: what the cold open's search renders, and so the test's cost, follows the
  // run's seed.
  app_.game->seed = 7;
  loss_played_run(*app_.game, 640);
  for (int i = 0; i < 2000 && !app_.game->reel; ++i) {
    app_.game->end_delay = std::min(app_.game->end_delay, 0.01f);
    frame_once(app_);
  }
  ASSERT_TRUE(app_.game->reel);
  test::ScopedEnv target("KOR_EXPORT", (base_ / "v.mp4").string());
  test::ScopedEnv hold("KOR_EXPORT_HOLD", "0.01");
  // The export's frames are 720x1280 whatever the window's size: the light look without the
  // particles (the sky, the water, the rocks, the mechs and the overlay) keeps a scene to compare
  // across the two devices at a third of the full look's cost.
  test::light_look(app_, test::skip::kParticles);
  app_.export_auto_started = true;
  app_.export_wanted = true;  // the reel's share
  frame_once(app_);
  ASSERT_TRUE(app_.video_export);
  const auto held = [&] {
    for (int i = 0; i < 400 && app_.video_export && !app_.video_export->held; ++i) frame_once(app_);
    return app_.video_export && app_.video_export->held;
  };
  ASSERT_TRUE(held());
  const std::uint64_t frames = app_.video_export->frames_rendered;
  ASSERT_GT(frames, 21u) << "past the cold open";
  const auto before = export_picture(app_, "loss_export_before");

  test::clear_log();
  lose();
  EXPECT_TRUE(test::logged(fmt::format("export: the device went after {} frames; it starts again on the next one", frames)));
  ASSERT_TRUE(app_.video_export) << "started over in the frame after the loss";
  EXPECT_TRUE(video::active(app_.video_export->phase));
  ASSERT_TRUE(held());
  EXPECT_TRUE(test::logged("export: held at 1 %"));
  // The hold is looked at between slices of work, so it may stop a frame or two apart.
  EXPECT_GT(app_.video_export->frames_rendered, 21u);
  const auto after = export_picture(app_, "loss_export_after");
  EXPECT_GT(green_spread(after), 40.0) << "a scene, not a flat colour";
  const auto a = loss_means(before), b = loss_means(after);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 3.0) << "channel " << c;
  EXPECT_FALSE(test::logged("export: poll: device lost"));
  EXPECT_FALSE(capture::stop_requested()) << "an automated export that fails ends the program";
}

TEST(HeadlessFirstDevice, WithoutAMatchRecordOneIsMadeFirst) {
  test::fresh_data_base();
  App app(std::nullopt);
  app.headless_scale = 1.0;
  ASSERT_FALSE(app.game);
  auto gpu = test::headless_device(kLossW, kLossH);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  ASSERT_TRUE(app.game);
  frame_once(app);
  frame_once(app);
  EXPECT_GT(picture_spread(loss_picture(app, "first_device_title")), 20.0) << "the title's battlefield is drawn";
}

// A display of 144 Hz with the automatic rate holds 72 frames a second, except while a
// calibration measures: then every redraw runs a frame.
TEST(HeadlessCalibration, RunsUnpacedOnAFastDisplay) {
  test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, kLossW, kLossH));
  app.pacer.display_period = 1.0 / 144.0;
  app.pacer.display_known = true;
  app.tune.fps = 0;
  app.on_battery = false;
  app.power_checked_at = App::Clock::now() + 1h;  // no power poll changes the display here
  frame_once(app);
  EXPECT_NEAR(app.pacer.pace_period, 2.0 / 144.0, 1e-9);
  // A paced redraw before its deadline runs nothing.
  app.pacer.deadline = App::Clock::now() + 1h;
  std::uint64_t frames = app.frame_count;
  app.frame();
  EXPECT_EQ(app.frame_count, frames);

  app.calibration_request = true;
  frame_once(app);
  ASSERT_TRUE(app.calibration);
  frame_once(app);
  EXPECT_EQ(app.pacer.pace_period, 0.0);
  // Each redraw is a measured frame, however soon after the last.
  for (int i = 0; i < 3; ++i) {
    app.pacer.deadline = App::Clock::now() + 1h;
    frames = app.frame_count;
    app.frame();
    EXPECT_EQ(app.frame_count, frames + 1) << i;
  }
  // The developer keys are dropped while it runs, not kept for later.
  app.input.pressed.push_back(input::key::function(1));
  frame_once(app);
  EXPECT_FALSE(app.dev_overlay);
  app.calibration_skip = true;
  frame_once(app);
  ASSERT_FALSE(app.calibration);
  frame_once(app);
  EXPECT_NEAR(app.pacer.pace_period, 2.0 / 144.0, 1e-9) << "paced again";
  EXPECT_FALSE(app.dev_overlay);
}

// An export's frames take its budget: slow frames that say nothing of the device. The render
// scale, automatic quality and the performance monitor leave them alone, the live sound holds,
// and the developer keys are dropped.
TEST(HeadlessExporting, SlowExportFramesTripNoMonitorAndHoldTheSound) {
  test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, kLossW, kLossH));
  app.audio = audio::Audio::offline(48000);
  game::start(*app.game);
  frame_once(app);
  ASSERT_TRUE(app.tune.look.adaptive);
  const render::Look look = app.tune.look;
  const float scale = app.adaptive.scale;

  HighlightClip clip;
  clip.start = 0;
  clip.end = 600;
  clip.score = 1;
  app.video_export = video::assemble(std::make_unique<test::HeldSink>(),
                                     std::make_unique<replay::Replay>(replay::reel_style_by_name("drone"),
                                                                      std::vector<HighlightClip>{clip}, 1),
                                     std::nullopt, std::nullopt);
  app.video_export->hold = 0.0f;
  const std::size_t recorded = app.perf_monitor ? app.perf_monitor->ring_count : 0;
  app.saver.close(app.tune);  // a write still waiting on its second lands before the export
  const std::string tune_file = test::slurp(store::path("tune.ron"));
  test::clear_log();
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(60ms);  // as long as an export's frame at least
    if (i == 20) app.input.pressed.push_back(input::key::function(1));
    frame_once(app);
  }
  ASSERT_TRUE(app.video_export);
  EXPECT_EQ(app.adaptive.scale, scale);
  EXPECT_EQ(app.tune.look, look);
  EXPECT_EQ(test::slurp(store::path("tune.ron")), tune_file);
  ASSERT_TRUE(app.perf_monitor);
  EXPECT_EQ(app.perf_monitor->ring_count, recorded) << "no frame of the export is recorded";
  EXPECT_FALSE(test::logged("adaptive: "));
  EXPECT_FALSE(test::logged("perfmon: "));
  EXPECT_TRUE(app.audio->is_paused());
  EXPECT_FALSE(app.dev_overlay);

  // Its end lets the sound go on and says what it held.
  video::cancel(*app.video_export);
  frame_once(app);
  EXPECT_FALSE(app.video_export);
  EXPECT_TRUE(test::logged("export: the live sound held "));
  EXPECT_EQ(app.export_sound.frames, 0u);
  frame_once(app);
  EXPECT_FALSE(app.audio->is_paused());
}

}  // namespace
}  // namespace kor::app
