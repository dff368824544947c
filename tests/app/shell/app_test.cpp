// The App driven as the headless run drives it: a device adopted, frames, losses made again in
// place; and the idle poll's decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/camera_style.h"
#include "app/telemetry/telemetry.h"
#include "app/shell/pipecache.h"
#include "platform/headless.h"
#include "support.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<GpuState> headless_device() { return test::headless_device(64, 36); }

TEST(HeadlessApp, FramesRunAndLossesAreMadeAgainInPlace) {
  App app(std::nullopt);
  app.headless_scale = 1.0;
  auto first = headless_device();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->offscreen ? first->config.format : gpu::abi::TextureFormat::Undefined,
            gpu::abi::TextureFormat::BGRA8Unorm);
  EXPECT_EQ(first->config.width, 64u);
  app.device_recovered(std::move(first));
  for (int i = 0; i < 3; ++i) app.frame();
  EXPECT_EQ(app.frame_count, 3u);
  EXPECT_TRUE(test::logged("first frame "));

  // Three scheduled losses: each is noticed by the next frame and made again at once.
  test::clear_log();
  app.lose_at = {0, 0, 0};
  for (int loss = 1; loss <= 3; ++loss) {
    app.frame();  // destroys the device and takes the reason in the same frame
    ASSERT_TRUE(app.gpu) << loss;
    // A new device (its handle may reuse the old one's freed address, so the log says it).
    EXPECT_EQ(test::count_logged("device made again in "), std::size_t(loss));
    EXPECT_EQ(app.loss_times.size(), std::size_t(loss));
    EXPECT_FALSE(app.lost_at);
  }
  EXPECT_EQ(test::count_logged("device made again in "), 3u);
  EXPECT_TRUE(test::logged("WARN kor_app: losing the device on purpose (KOR_LOSE, ?lose)"));
  EXPECT_TRUE(test::logged("ERROR kor_app: device lost: faked: destroyed"));

  const std::uint64_t frames = app.frame_count;
  app.frame();
  app.frame();
  EXPECT_EQ(app.frame_count, frames + 2);

  // A loss counted more than 60 s ago no longer counts against the next one.
  app.loss_times.front() -= 61s;
  app.lose_at = {0};
  app.frame();
  ASSERT_TRUE(app.gpu);
  EXPECT_EQ(app.loss_times.size(), 3u);
}

// Without a sound card the game runs silent and says so once, at info, however often the App
// restores its state.
TEST(HeadlessApp, NoOutputDeviceIsLoggedOnceAndTheGameGoesOnSilent) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  test::clear_log();
  App app(std::nullopt);
  app.headless_scale = 1.0;
  app.restore_state();
  if (app.audio) GTEST_SKIP() << "this machine has an output device";
  app.restore_state();
  auto gpu = headless_device();
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  for (int i = 0; i < 3; ++i) app.frame();
  EXPECT_EQ(app.frame_count, 3u);
  EXPECT_FALSE(app.audio);
  const std::vector<std::string> lines = test::log_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "INFO kor_audio: audio: no output device found; the game runs without sound"),
            1);
}

TEST(HeadlessApp, ALossPausesTheRunningMatchUnlessCapturing) {
  // One App loses its device twice, the second time while capturing.
  App app(std::nullopt);
  app.headless_scale = 1.0;
  auto g = game::make_game(Map::Valley);
  ASSERT_TRUE(g) << g.error().message;
  app.game = std::move(*g);
  app.game->run_active = true;
  auto device = headless_device();
  ASSERT_TRUE(device);
  app.device_recovered(std::move(device));
  for (const bool capture : {false, true}) {
    std::optional<test::ScopedEnv> env;
    if (capture) env.emplace("KOR_CAPTURE", "/tmp/x.png");
    app.set_paused(false);
    ASSERT_FALSE(app.game->paused);
    app.check_device_lost("faked");
    ASSERT_TRUE(app.gpu) << "made again in place";
    EXPECT_EQ(app.game->paused, !capture) << capture;
  }
}

TEST(HeadlessApp, SettingsAreWrittenAtMostOnceASecondAndAFailedWriteIsRetried) {
  const auto base = test::fresh_data_base();
  const auto file = base / "Velmora" / "tune.ron";
  App app(std::nullopt);
  app.headless_scale = 1.0;
  app.device_recovered(headless_device());
  app.game.reset();
  // The saver's clock is the time since `created`: moving it by hours puts a frame well within
  // or well past the second, however long the frame itself takes.
  const auto within = [&] { app.created += 1h; };
  const auto past = [&] { app.created -= 2h; };
  app.created = App::Clock::now() + 1h;  // the start itself
  app.tune.haptics_off = !app.tune.haptics_off;
  app.frame();
  EXPECT_FALSE(std::filesystem::exists(file));  // within a second of the start
  past();
  app.frame();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(app.saver.last_saved(), app.tune);
  std::filesystem::remove(file);
  app.tune.mechs = {};
  app.tune.haptics_off = !app.tune.haptics_off;
  within();
  app.frame();
  EXPECT_FALSE(std::filesystem::exists(file));  // changed again within the second
  // A folder in the file's place makes the write fail; it is tried again a second later.
  std::filesystem::create_directories(file);
  past();
  app.frame();
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_NE(app.saver.last_saved(), app.tune);
  std::filesystem::remove(file);
  within();
  app.frame();
  EXPECT_FALSE(std::filesystem::exists(file)) << "not before the second is over";
  past();
  app.frame();
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(app.saver.last_saved(), app.tune);
}

TEST(HeadlessApp, ABenchRunSavesNothing) {
  const auto base = test::fresh_data_base();
  test::ScopedEnv bench("KOR_BENCH", "1");
  App app(std::nullopt);
  app.headless_scale = 1.0;
  app.device_recovered(headless_device());
  app.tune.haptics_off = !app.tune.haptics_off;
  app.created -= 2s;
  app.frame();
  app.save_state();
  EXPECT_FALSE(std::filesystem::exists(base / "Velmora" / "tune.ron"));
  EXPECT_FALSE(std::filesystem::exists(base / "Velmora" / "state.ron"));
}

// Headless, a frame ends only once the frame before it has run on the GPU: one frame in flight.
TEST(HeadlessApp, AHeadlessFrameWaitsForTheFrameBefore) {
  App app(std::nullopt);
  app.headless_scale = 1.0;
  app.device_recovered(headless_device());
  for (int i = 0; i < 4; ++i) {
    test::frame_once(app);
    const FrameMarks& f = app.gpu->frame_marks;
    EXPECT_EQ(f.slots[f.next].load(), gpu::MapState::Idle) << "the frame before is still on the GPU, frame " << i;
    EXPECT_NE(f.slots[1 - f.next].load(), gpu::MapState::Idle) << "this frame left no mark, frame " << i;
  }
}

// The services start in their order: the review's record is read right after telemetry, before
// the settings of the screens (the camera style among them) are loaded.
TEST(HeadlessApp, TheReviewStartsRightAfterTelemetry) {
  test::fresh_data_base();
  test::clear_log();
  App app(std::nullopt);
  const std::vector<std::string> lines = test::log_lines();
  const auto at = [&](const std::string& part) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  const auto review = at("review: session day"), camera = at("camera: ");
  ASSERT_NE(review, lines.end());
  ASSERT_NE(camera, lines.end());
  EXPECT_LT(review, camera);
}

// Each frame keeps the settings it runs at in the telemetry's session context: the preset or
// "custom", the samples and scale, the target, the camera style, the pacer and the adaptive scale.
TEST(HeadlessApp, EachFrameKeepsItsSettingsInTheSessionContext) {
  test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 64, 36));
  test::frame_once(app);
  ASSERT_TRUE(app.game);
  app.tune.look = render::Look::for_quality(app.tune.look, 2);
  camera::set_style(0);
  app.adaptive.scale = 0.8f;
  test::frame_once(app);
  telemetry::SessionContext c = telemetry::session_context();
  EXPECT_EQ(c.preset, "medium");
  EXPECT_EQ(c.msaa, app.tune.look.msaa);
  EXPECT_FLOAT_EQ(c.render_scale, app.tune.look.render_scale);
  EXPECT_DOUBLE_EQ(c.target_fps, app.target_fps);
  EXPECT_EQ(c.drone, "agile");
  EXPECT_EQ(c.pacer, "timer");
  EXPECT_FLOAT_EQ(c.adaptive, app.adaptive.scale);
  app.tune.look.grass_k += 1;  // no preset has it
  camera::set_style(3);
  test::frame_once(app);
  c = telemetry::session_context();
  EXPECT_EQ(c.preset, "custom");
  EXPECT_EQ(c.drone, "first-person");
  camera::set_style(2);
}

TEST(HeadlessApp, AFakedLossIsPendingAtTheFirstFrame) {
  test::ScopedEnv fake("KOR_FAKE_UNSUPPORTED", "lost");
  auto state = headless_device();
  ASSERT_TRUE(state);
  auto reason = state->loss->take();
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "device lost (faked)");
}

TEST(HeadlessApp, AFakedUnsupportedGpuFailsTheBringUp) {
  test::ScopedEnv fake("KOR_FAKE_UNSUPPORTED", "1");
  platform::use_headless_gpu();
  GpuRequest request;
  auto made = bringup::init_headless(std::move(request));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().reason, "unsupported GPU, missing: compute shaders (faked)");
  EXPECT_FALSE(made.error().lost);
  ASSERT_TRUE(made.error().gpu);
  EXPECT_TRUE(made.error().gpu->ends_with("(Gl)")) << *made.error().gpu;
  EXPECT_EQ(unsupported::error_text(made.error()), made.error().reason + " \u00b7 " + *made.error().gpu);

  auto screen = bringup::unsupported_headless(0, 0, 2.0, made.error(), 7);
  ASSERT_TRUE(screen) << screen.error();
  EXPECT_TRUE((*screen)->offscreen);
  EXPECT_EQ((*screen)->config.format, gpu::abi::TextureFormat::BGRA8Unorm);
  EXPECT_EQ((*screen)->config.width, 1u);  // a 0 x 0 target is made 1 x 1
  EXPECT_EQ((*screen)->pass_through, 7);
  EXPECT_TRUE(test::logged("INFO kor_app::unsupported: the error screen on "));
}

// The renderer's compiled shaders go to the file at the end of the bring-up and come back for
// the next device, which builds the same pipelines from them without storing anything new.
TEST(HeadlessPipelineCache, WrittenAndReadBackByTheNextDevice) {
  const auto base = test::fresh_data_base(false);
  const char* wgsl = "@compute @workgroup_size(1) fn main() {}";
  std::filesystem::path file;
  for (int run = 0; run < 2; ++run) {
    test::clear_log();
    auto state = headless_device();
    ASSERT_TRUE(state);
    ASSERT_TRUE(state->renderer);
    ASSERT_TRUE(state->cache && state->cache_file);
    file = state->cache_file->path;
    EXPECT_EQ(file.parent_path(), base / "Velmora" / "cache");
    EXPECT_EQ(test::logged("pipeline cache: 0 kB read from"), run == 0) << run;
    EXPECT_EQ(test::logged("kB saved"), run == 0) << run;
    EXPECT_GT(state->cache->entries(), 0u);
    auto module = state->gpu.shader("probe", wgsl);
    ASSERT_TRUE(module) << module.error().message;
    auto pipeline = state->gpu.compute_pipeline("probe", nullptr, module->get(), "main");
    ASSERT_TRUE(pipeline);
    state->gpu.poll();
    EXPECT_EQ(state->cache->take_changed(), run == 0) << run;
    pipecache::save(*state->cache_file, state->cache->data());
  }
  EXPECT_TRUE(std::filesystem::exists(file));
  {
    test::ScopedEnv off("KOR_PIPELINE_CACHE", "0");
    auto state = headless_device();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->cache);
    EXPECT_FALSE(state->cache_file);
  }
}

TEST(UserEvents, ABringUpsPanicIsRaisedOnTheLoopsThread) {
  App app(std::nullopt);
  EXPECT_THROW(app.user_event(std::make_exception_ptr(std::runtime_error("bring-up"))), std::runtime_error);
}

TEST(CheckLimits, NamesWhatIsShort) {
  gpu::abi::Limits l{};
  l.max_storage_buffers_per_shader_stage = 8;
  l.max_storage_textures_per_shader_stage = 1;
  l.max_sampled_textures_per_shader_stage = 16;
  l.max_bind_groups = 4;
  l.max_texture_dimension_2d = 4096;
  l.max_uniform_buffer_binding_size = 16384;
  l.max_compute_invocations_per_workgroup = 64;
  l.max_compute_workgroup_size_x = 64;
  l.max_compute_workgroup_size_y = 8;
  l.max_compute_workgroups_per_dimension = 1024;
  bringup::DownlevelFlags flags;
  EXPECT_FALSE(bringup::check_limits(flags, l));
  flags.indirect = flags.compare = flags.base_vertex = false;
  EXPECT_FALSE(bringup::check_limits(flags, l)) << "the renderer goes without these";
  l.max_bind_groups = 3;
  l.max_texture_dimension_2d = 2048;
  EXPECT_EQ(bringup::check_limits(flags, l),
            "unsupported GPU, missing: max_bind_groups 3 < 4, max_texture_dimension_2d 2048 < 4096");
  // The capabilities come first, in their order.
  l.max_bind_groups = 2;
  l.max_texture_dimension_2d = 4096;
  flags.compute_shaders = false;
  EXPECT_EQ(bringup::check_limits(flags, l), "unsupported GPU, missing: compute shaders, max_bind_groups 2 < 4");
  flags.vertex_storage = false;
  l.max_bind_groups = 4;
  EXPECT_EQ(bringup::check_limits(flags, l), "unsupported GPU, missing: compute shaders, vertex storage buffers");
}

// Of the adapter's flags, this build reads storage in vertex shaders and the base vertex, and
// says at the bring-up which it cannot read.
TEST(HeadlessApp, TheBringUpReadsTheFlagsItCanAndNamesTheOthers) {
  platform::use_headless_gpu();
  test::clear_log();
  auto made = bringup::init_headless(GpuRequest{});
  ASSERT_TRUE(made) << unsupported::error_text(made.error());
  const bringup::DownlevelFlags flags = bringup::downlevel_flags((*made)->gpu);
  EXPECT_EQ(flags.vertex_storage, (*made)->gpu.stage_storage_limits().max_storage_buffers_in_vertex_stage > 0);
  EXPECT_EQ(flags.base_vertex, (*made)->caps.base_instance);
  EXPECT_EQ(flags.indirect, (*made)->caps.indirect);
  EXPECT_EQ(flags.unreported,
            (std::vector<std::string_view>{"compute shaders", "indirect execution", "comparison samplers"}));
  EXPECT_TRUE(test::logged("INFO kor_app: gpu: this WebGPU build has no flag for compute shaders, indirect execution, "
                           "comparison samplers; taken as WebGPU gives them to every device"));
}

// A report reads as its words and, when it names one, its adapter; KOR_DEGRADED set to anything
// but "0" takes the renderer's three capabilities away, else they follow the adapter's.
TEST(UnsupportedSwitches, TheErrorTextAndTheDegradedSwitch) {
  EXPECT_EQ(unsupported::error_text({"device lost", std::nullopt}), "device lost");
  EXPECT_EQ(unsupported::error_text({"short", "Tiny (Gl)"}), "short \u00b7 Tiny (Gl)");

  bringup::DownlevelFlags full;
  bringup::DownlevelFlags no_base;  // a compatibility device without a first instance
  no_base.base_vertex = false;
  bringup::DownlevelFlags no_compare;
  no_compare.compare = false;
  struct Case {
    std::optional<std::string> value;
    bringup::DownlevelFlags adapter;
    std::string caps;
  };
  const Case cases[] = {
      {std::nullopt, full, "Caps { indirect: true, compare: true, base_instance: true }"},
      {std::nullopt, no_base, "Caps { indirect: true, compare: true, base_instance: false }"},
      {std::nullopt, no_compare, "Caps { indirect: true, compare: false, base_instance: true }"},
      {"0", no_base, "Caps { indirect: true, compare: true, base_instance: false }"},
      {"1", full, "Caps { indirect: false, compare: false, base_instance: false }"},
      {"yes", full, "Caps { indirect: false, compare: false, base_instance: false }"},
      {"", full, "Caps { indirect: false, compare: false, base_instance: false }"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv degraded("KOR_DEGRADED", c.value);
    EXPECT_EQ(render::debug_form(unsupported::degraded_switch(c.adapter)), c.caps) << c.value.value_or("unset");
  }
}

TEST(IdlePoll, WhenToWake) {
  App app(std::nullopt);
  const auto now = App::Clock::now();
  EXPECT_FALSE(app.poll_background(now));  // not idle

  app.idle = true;
  app.last_poll = now;
  app.next_poll = now + 250ms;
  EXPECT_EQ(app.poll_background(now), now + 250ms);

  app.wake_at = now + 100ms;  // a toast that ends first
  EXPECT_EQ(app.poll_background(now), now + 100ms);
  EXPECT_FALSE(app.poll_background(now + 100ms));
  EXPECT_FALSE(app.idle);

  // A poll that is due moves the next one on and counts the idle time.
  app.idle = true;
  app.wake_at.reset();
  app.fast_poll = true;
  EXPECT_EQ(app.poll_background(now + 300ms), now + 400ms);
  EXPECT_NEAR(app.idle_seconds, 0.3, 1e-6);

  app.is_suspended = true;
  EXPECT_FALSE(app.poll_background(now + 1s));
}

}  // namespace
}  // namespace kor::app
