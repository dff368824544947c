// The failure paths' pictures, headless: the unsupported-GPU screen as the capture writes it and
// on a TV, and a crater that outlives a device loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/input/keys.h"
#include "app/match/game.h"
#include "app/screens/tv.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/failure.h"
#include "app/shell/support.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// The share of pixels whose colour passes `test`.
template <class F>
double share(const test::Shot& image, F test) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    if (test(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2])) ++n;
  return static_cast<double>(n) / static_cast<double>(image.width * image.height);
}

TEST(HeadlessFailurePictures, TheUnsupportedScreenIsCapturedAndTheRunEnds) {
  const auto base = test::fresh_data_base();
  const std::string path = (base / "u.png").string();
  auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_FAKE_UNSUPPORTED", "1"}, {"KOR_CAPTURE", path},
                                   {"KOR_SIZE", "640x360"}, {"KOR_SCALE", "1"}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_EQ(child->wait_exit(), 0) << child->output();
  const auto image = test::read_png(path);
  ASSERT_TRUE(image);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/unsupported.png", image->width, image->height, image->rgba);
  EXPECT_EQ(image->width, 640u);
  EXPECT_EQ(image->height, 360u);
  // Mostly the dark backdrop; the accent CONTACT ME plate, the red corners and white text on it.
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r + g + b < 90; }), 0.6);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r < 120 && g > 170 && b > 160; }), 0.03);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }), 0.0005);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }), 0.01);

  // A faked loss, as the README has it: no screen to capture headless, the run ends with 1.
  const std::string lost_path = (base / "lost.png").string();
  auto lost = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_FAKE_UNSUPPORTED", "lost"}, {"KOR_CAPTURE", lost_path},
                                  {"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"}});
  ASSERT_TRUE(lost) << lost.error().message;
  EXPECT_EQ(lost->wait_exit(), 1) << lost->output();
  EXPECT_NE(lost->output().find("device lost: device lost (faked)"), std::string::npos) << lost->output();
  EXPECT_FALSE(std::filesystem::exists(lost_path));
}

}  // namespace
}  // namespace kor::app

namespace kor::app {
namespace {

void frames(App& app, int n) {
  for (int i = 0; i < n; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
}

test::Shot picture(App& app) {
  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), app.gpu->config.width, app.gpu->config.height);
  EXPECT_TRUE(image) << image.error().message;
  if (!image) return {};
  return {image->width, image->height, std::move(image->rgba)};
}

// The unsupported-GPU screen of a headless App on a TV, `width` x `height` pixels at `scale`
// pixels a point before the TV's zoom; its window events go in as the window's would.
struct TvScreen {
  test::ScopedEnv video{"SDL_VIDEODRIVER", "dummy"}, tv{"KOR_TV", "1"}, headless{"KOR_HEADLESS", "1"};
  std::optional<platform::EventLoop> loop;
  std::unique_ptr<App> app;

  TvScreen(std::uint32_t width, std::uint32_t height, double scale) {
    env::reset_for_tests();
    tv::clear_link();
    platform::use_headless_gpu();
    auto made = platform::EventLoop::create();
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return;
    loop.emplace(std::move(*made));
    auto screen = bringup::unsupported_headless(width, height, scale,
                                                GpuFailure{"unsupported GPU, missing: compute shaders", "Tiny (Gl)"}, 0);
    EXPECT_TRUE(screen) << screen.error();
    if (!screen) return;
    app = std::make_unique<App>(std::nullopt);
    app->headless_scale = 1.0;
    app->unsupported = std::move(*screen);
  }
  ~TvScreen() {
    app.reset();
    tv::clear_link();
    env::reset_for_tests();
  }
  bool ready() const { return app != nullptr; }
  void send(const platform::WindowEvent& e) { app->window_event(*loop, e); }
  void redraws(int n) {
    for (int i = 0; i < n; ++i) send(platform::WindowEvent{platform::WindowEventKind::RedrawRequested});
  }
  // The screen's last frame, RGBA, kept as <name>.png.
  test::Shot shot(const std::string& name) {
    UnsupportedState& u = *app->unsupported;
    auto image = u.gpu.read_texture(u.offscreen.get(), u.config.width, u.config.height);
    EXPECT_TRUE(image) << image.error().message;
    test::Shot s{u.config.width, u.config.height, image ? image->rgba : std::vector<std::uint8_t>{}};
    for (std::size_t i = 0; i + 3 < s.rgba.size(); i += 4) std::swap(s.rgba[i], s.rgba[i + 2]);  // BGRA
    if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
      (void)platform::write_png(std::string(dir) + "/" + name + ".png", s.width, s.height, s.rgba);
    return s;
  }
};

// On a TV the unsupported-GPU screen's focused button has its ring, and the remote's Enter on
// CONTACT ME shows the mail as a code to scan, over the screen.
TEST(HeadlessFailurePictures, OnATvContactMeShowsItsCodeAndTheFocusHasItsRing) {
  const auto base = test::fresh_data_base();
  TvScreen t(1280, 720, 1.0);
  ASSERT_TRUE(t.ready());
  t.redraws(4);
  const test::Shot focused = t.shot("unsupported_tv");
  // The ring: bright accent 4 to 6 points above CONTACT ME, where the plate itself never reaches.
  const std::vector<unsupported::Target>& targets = t.app->unsupported->screen.targets;
  ASSERT_FALSE(targets.empty());
  const unsupported::Target& contact = targets.front();
  ASSERT_EQ(contact.action, unsupported::kContact);
  const float ppp = 2.0f;  // the TV's zoom over one pixel a point
  std::size_t ring = 0;
  const auto y = static_cast<std::uint32_t>((contact.rect.min_y - 5.0f) * ppp);
  for (auto x = static_cast<std::uint32_t>(contact.rect.min_x * ppp); x < contact.rect.max_x * ppp; ++x) {
    const std::uint8_t* px = &focused.rgba[(static_cast<std::size_t>(y) * focused.width + x) * 4];
    ring += px[0] > 100 && px[1] > 200 && px[2] > 100 ? 1 : 0;
  }
  EXPECT_GT(ring, 20u) << "no focus ring over CONTACT ME";

  t.send(test::key_event(input::key::kEnter, true));
  t.redraws(1);
  t.send(test::key_event(input::key::kEnter, false));
  t.redraws(3);
  ASSERT_TRUE(tv::link_shown()) << "CONTACT ME opened no code";
  const test::Shot code = t.shot("unsupported_tv_code");
  const auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
  EXPECT_GT(share(code, white), share(focused, white) + 0.03) << "the code's white card is not on the screen";
}

// On a TV the pairing panel over the unsupported-GPU screen alone takes taps and clicks: one on
// the panel over QUIT quits nothing and one over CONTACT ME publishes nothing again; its BACK
// takes the panel away and leaves the screen.
TEST(HeadlessFailurePictures, TheTvPanelTakesTheTapsMeantForTheButtonsUnderIt) {
  const auto base = test::fresh_data_base();
  TvScreen t(640, 360, 0.5);  // a point a pixel on the TV's zoom of 2
  ASSERT_TRUE(t.ready());
  // Without a window an event's positions are points.
  const auto tap = [&](ui::Vec2 at, std::uint64_t finger) {
    for (const std::uint8_t phase : {std::uint8_t{0}, std::uint8_t{2}}) {
      t.send(test::touch_event(finger, phase, at.x, at.y));
      t.redraws(1);
    }
  };
  const auto click = [&](ui::Vec2 at) {
    t.send(test::cursor_event(at.x, at.y));
    for (const bool pressed : {true, false}) {
      t.send(test::button_event(pressed));
      t.redraws(1);
    }
  };
  t.redraws(3);
  const std::vector<unsupported::Target> targets = t.app->unsupported->screen.targets;
  ASSERT_EQ(targets.size(), 2u);
  const ui::Vec2 contact = targets[0].rect.center(), quit = targets[1].rect.center();
  tap(contact, 1);
  t.redraws(2);
  ASSERT_TRUE(tv::link_shown()) << "CONTACT ME showed no code";
  (void)t.shot("unsupported_tv_panel");
  const auto back = t.app->ui->context().rect_of(ui::Id("tv-qr").with("back"));
  ASSERT_TRUE(back);

  tap(quit, 2);
  click(quit);
  EXPECT_FALSE(t.loop->exit_requested()) << "a tap or click on the panel quit through it";
  tv::clear_link();
  t.redraws(1);
  tv::publish_link("https://velmora.example/shown");
  t.redraws(2);
  tap(contact, 3);
  ui::Context& ctx = t.app->ui->context();
  ctx.record_painting(true);
  t.redraws(1);
  std::string shown;
  for (const ui::Shape* shape : ctx.recorded({{ui::Order::Tooltip, "tv-qr"}})) shown += shape->text;
  ctx.record_painting(false);
  EXPECT_NE(shown.find("velmora.example/shown"), std::string::npos)
      << "a tap on the panel over CONTACT ME published the mail again: " << shown;

  tap(back->center(), 4);
  t.redraws(2);
  EXPECT_FALSE(tv::link_shown()) << "BACK left the panel up";
  EXPECT_FALSE(t.loop->exit_requested()) << "BACK quit through the panel";
}

TEST(HeadlessFailurePictures, ACraterOutlivesADeviceLoss) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 320, 180));
  app.ui.reset();  // the ground alone
  frames(app, 3);
  ASSERT_TRUE(app.game);
  const test::Shot before = picture(app);

  // Deep craters around the player's mech, dug into the ground without a blast's flash or smoke.
  World& world = app.game->world;
  const Vec3 at = world.player().pos;
  for (float dx : {-8.0f, 0.0f, 8.0f})
    for (float dz : {-8.0f, 0.0f, 8.0f}) world.terrain.blast_crater(at.x + dx, at.z + dz, 5.0f, 3.0f);
  frames(app, 3);
  const test::Shot cratered = picture(app);

  app.check_device_lost("faked");
  ASSERT_TRUE(app.gpu);
  app.ui.reset();
  frames(app, 3);
  const test::Shot recovered = picture(app);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
    (void)platform::write_png(std::string(dir) + "/loss_before.png", 320, 180, before.rgba);
    (void)platform::write_png(std::string(dir) + "/loss_cratered.png", 320, 180, cratered.rgba);
    (void)platform::write_png(std::string(dir) + "/loss_recovered.png", 320, 180, recovered.rgba);
  }
  // Bare soil (redder than the grass) where the craters are, before and after the loss; the
  // title's camera drifts, so the share of such pixels is compared, not the pixels.
  const auto soil = [](int r, int g, int) { return r > g + 4; };
  const double none = share(before, soil), dug = share(cratered, soil), kept = share(recovered, soil);
  EXPECT_GT(dug, none + 0.015) << none << " " << dug;
  EXPECT_GT(kept, none + 0.75 * (dug - none)) << none << " " << dug << " " << kept;
}

}  // namespace
}  // namespace kor::app

namespace kor::app {
namespace {

TEST(HeadlessFailureDeathTest, AGpuErrorOutsideEveryScopeEndsInTheCrashHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ::setenv("KOR_HEADLESS", "1", 1);
        unsupported::install_panic_hook();
        test::fresh_data_base();
        App app(std::nullopt);
        if (!test::start_headless(app, 64, 36)) return;
        // Map-read storage is no valid buffer: the device reports it outside any error scope.
        const auto bad = app.gpu->gpu.buffer("bad", gpu::abi::buffer_usage::kMapRead | gpu::abi::buffer_usage::kStorage, 16);
        for (int i = 0; i < 3; ++i) {
          app.gpu->gpu.poll();
          app.pacer.deadline.reset();
          app.frame();
        }
      },
      "VELMORA CRASHED(.|\n)*panicked: dawn error: uncaptured GPU error");
}

}  // namespace
}  // namespace kor::app
