// The world as the app's frame hands it to the renderer: the valley's trees and their shadows, a
// shaken tree moved in place, the flash lights of a blast, the black behind an export's card, and
// the hangar's own light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/export/export.h"
#include "app/match/game.h"
#include "app/replay/player.h"
#include "app/shell/app.h"
#include "app/ui/ui.h"
#include "app/shell/held_sink.h"
#include "app/shell/support.h"
#include "platform/png.h"
#include "render/globals.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

using test::frame_once;

constexpr std::uint32_t kW = 320, kH = 180;

void started(App& app) {
  app.headless_scale = 1.0;
  app.restore_state();
  auto gpu = test::headless_device(kW, kH);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  frame_once(app);
  ASSERT_TRUE(app.game);
  ASSERT_TRUE(app.gpu && app.gpu->renderer);
}

std::vector<std::uint8_t> picture(App& app, const std::string& name) {
  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), kW, kH);
  if (!image) {
    ADD_FAILURE() << image.error().message;
    return {};
  }
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name + ".png", kW, kH, image->rgba);
  return image->rgba;
}

// Pixels whose colour moved by more than a little between two pictures.
std::size_t changed_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return a.size() / 4;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    int d = 0;
    for (std::size_t c = 0; c < 3; ++c) d += std::abs(static_cast<int>(a[i + c]) - static_cast<int>(b[i + c]));
    n += d > 24 ? 1 : 0;
  }
  return n;
}

std::uint32_t instances(const render::MeshInstances& list) {
  std::uint32_t n = 0;
  for (const render::DrawRange& r : list.ranges()) n += r.end - r.first;
  return n;
}

std::array<float, 4> rot_of(const DrawInstance& d) { return {d.rot[0], d.rot[1], d.rot[2], d.rot[3]}; }

// The game's world held still and the screens over it left out, so that two frames differ only
// by what the look leaves out.
void hold(App& app) {
  app.game->paused = true;
  app.ui.reset();
  frame_once(app);
}

// A paused game shows the picture it holds: the frame after a change the test made to the world
// draws the scene again.
void redraw(App& app) {
  still_drop(app.still);
  frame_once(app);
}

TEST(HeadlessWorldFrame, TheValleyShowsItsTreesAndTheirShadows) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app);
  hold(app);
  const render::Renderer& r = *app.gpu->renderer;
  ASSERT_GT(r.vegetation().size(), 1000u) << "the valley's trees and shrubs reach the renderer";
  std::uint32_t seen = 0, casting = 0;
  for (std::size_t k = 0; k < 3; ++k) seen += instances(r.vegetation().list(k));
  for (std::size_t k = 3; k < 6; ++k) casting += instances(r.vegetation().list(k));
  EXPECT_GT(seen, 0u);
  EXPECT_GT(casting, 0u);
  EXPECT_GT(r.draw_counts().triangles, 0u);

  const std::vector<std::uint8_t> with = picture(app, "world_frame_trees");
  frame_once(app);
  const std::vector<std::uint8_t> again = picture(app, "world_frame_trees_again");
  app.tune.look.debug_skip |= 2;  // no vegetation
  frame_once(app);
  const std::vector<std::uint8_t> without = picture(app, "world_frame_no_trees");
  // The same frame drawn again barely moves; without its trees and shrubs it loses them all.
  const std::size_t noise = changed_pixels(with, again), trees = changed_pixels(with, without);
  EXPECT_GT(trees, 200u);
  EXPECT_GT(trees, 4 * noise + 100);
}

TEST(HeadlessWorldFrame, AShakenTreeMovesWithoutRebuildingTheVegetation) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app);
  hold(app);
  World& w = app.game->world;
  const render::Vegetation& v = app.gpu->renderer->vegetation();
  const std::uint64_t rebuilds = v.rebuilds;
  const std::size_t tree = w.trees.trees.size() / 2;
  ASSERT_LT(tree, v.size()) << "the trees reach the renderer";
  const std::array<float, 4> before = rot_of(v.item(tree));
  trees::hit(w.trees, tree, 1.0f, 0.0f, 0.6f);
  for (int i = 0; i < 6; ++i) {
    w.step(TickInput{}, 0.0f);
    redraw(app);
  }
  EXPECT_EQ(v.rebuilds, rebuilds);
  EXPECT_NE(rot_of(v.item(tree)), before) << "the shaken tree leans";
  EXPECT_EQ(rot_of(v.item(tree)), rot_of(trees::pose(w.trees, tree, app.game->tick_alpha)));
}

TEST(HeadlessWorldFrame, ABlastLightsTheFrame) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app);
  hold(app);
  const render::Globals& g = app.gpu->renderer->last_globals();
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(g.lights[2 * k + 1], (render::Vec4{0, 0, 0, 0})) << k;
  const std::vector<std::uint8_t> dark = picture(app, "world_frame_before_blast");

  World& w = app.game->world;
  const Vec3 p = w.player().pos + Vec3{0.0f, 2.0f, 6.0f};
  weapons::explode(w, p, 1.0f, {});
  w.step(TickInput{}, 0.0f);
  redraw(app);
  const render::Vec4& at = g.lights[0];
  const render::Vec4& colour = g.lights[1];
  EXPECT_NEAR(at[0], p.x, 3.0f);
  EXPECT_NEAR(at[2], p.z, 3.0f);
  EXPECT_GT(colour[0] + colour[1] + colour[2], 1.0f) << "the blast's flash is lit";
  (void)picture(app, "world_frame_blast");
}

// While an export runs its card stands over a black backdrop, not over the frame before.
TEST(HeadlessWorldFrame, AnExportRunsOverABlackBackdrop) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app);
  app.ui.reset();  // the card left out
  frame_once(app);
  const auto lit = [](const std::vector<std::uint8_t>& rgba) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] + rgba[i + 1] + rgba[i + 2] > 0 ? 1 : 0;
    return n;
  };
  const std::vector<std::uint8_t> world = picture(app, "export_before");
  ASSERT_GT(lit(world), world.size() / 8) << "no world drawn before the export";
  app.video_export = video::assemble(
      std::make_unique<test::HeldSink>(),
      std::make_unique<replay::Replay>(replay::reel_style_by_name("drone"), std::vector<HighlightClip>{}, 1),
      std::nullopt, std::nullopt);
  frame_once(app);
  EXPECT_EQ(lit(picture(app, "export_backdrop")), 0u) << "the export's backdrop is not black";
  app.video_export.reset();
}

// The garage's hangar is drawn in a light of its own, whatever the settings' sun says; the field
// behind a closed garage is lit by the settings' sun again.
TEST(HeadlessWorldFrame, TheHangarHasItsOwnLight) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app);
  app.ui.reset();  // the garage's screens left out
  game::open_garage(*app.game);
  const auto lit_by = [&](float elevation, float azimuth, const std::string& name) {
    app.tune.look.sun_elevation_deg = elevation;
    app.tune.look.sun_azimuth_deg = azimuth;
    for (int i = 0; i < 3; ++i) frame_once(app);
    return picture(app, name);
  };
  const std::vector<std::uint8_t> low = lit_by(8.0f, 120.0f, "hangar_settings_low_sun");
  ASSERT_TRUE(app.game->hangar.has_value());
  const std::vector<std::uint8_t> high = lit_by(75.0f, -60.0f, "hangar_settings_high_sun");
  const render::Globals& g = app.gpu->renderer->last_globals();
  const float e = 48.0f * 0.01745329f, a = -32.0f * 0.01745329f;
  EXPECT_NEAR(g.sun_dir[0], std::sin(a) * std::cos(e), 1e-5f);
  EXPECT_NEAR(g.sun_dir[1], std::sin(e), 1e-5f) << "the hangar's sun stands at 48 degrees";
  EXPECT_NEAR(g.sun_dir[2], std::cos(a) * std::cos(e), 1e-5f);
  EXPECT_NEAR(g.sun_col[0], 2.7f, 1e-5f);
  EXPECT_NEAR(g.sun_col[2], 0.78f * 2.7f, 1e-5f);
  EXPECT_NEAR(g.sun_col[3], app.tune.look.lite ? 0.0f : 0.16f, 1e-6f) << "its bloom";
  EXPECT_NEAR(g.cam_pos[3], 0.011f, 1e-6f) << "its haze";
  EXPECT_NEAR(g.params[2], app.tune.look.exposure * 1.05f, 1e-5f);
  EXPECT_EQ(g.meadow[0], 3.0f) << "no grass";
  // The mech idles, so the pictures are compared by their mean level, not pixel by pixel.
  const auto level = [](const std::vector<std::uint8_t>& rgba) {
    double sum = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) sum += rgba[i] + rgba[i + 1] + rgba[i + 2];
    return sum / static_cast<double>(rgba.size() / 4 * 3);
  };
  EXPECT_NEAR(level(low), level(high), 1.0) << "the settings' sun lights the hangar";

  app.game->garage_open = false;
  const std::vector<std::uint8_t> field_low = lit_by(8.0f, 120.0f, "field_settings_low_sun");
  const std::vector<std::uint8_t> field_high = lit_by(75.0f, -60.0f, "field_settings_high_sun");
  EXPECT_NEAR(app.gpu->renderer->last_globals().sun_dir[1], std::sin(75.0f * 0.01745329f), 1e-5f);
  EXPECT_GT(std::abs(level(field_low) - level(field_high)), 10.0) << "the field keeps the settings' sun";
}

}  // namespace
}  // namespace kor::app
