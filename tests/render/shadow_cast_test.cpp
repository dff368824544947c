// The sun's cascades sampled through one function taking the map as a parameter: the GL path
// compiles it, and a box darkens the ground it shades and the floor box under it.
#include <gtest/gtest.h>

#include "render_env.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

using scenery::mesh;

double mean_centre(const gpu::Image& image) {
  double s = 0.0;
  int n = 0;
  for (std::uint32_t y = image.height / 2 - 5; y < image.height / 2 + 5; ++y)
    for (std::uint32_t x = image.width / 2 - 5; x < image.width / 2 + 5; ++x) {
      const std::size_t i = (std::size_t{y} * image.width + x) * 4;
      s += image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2];
      ++n;
    }
  return s / n;
}

TEST(ShadowCast, ABoxShadesTheGroundAndAFloorInBothTapCounts) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  struct Case {
    const char* name;
    bool ground;  // the terrain receives, through the filtered lookup; else a floor box does
    bool ground_drawn;
    std::uint32_t taps;
  };
  // The floor over a drawn ground is shaded by a second shader module after the ground's.
  const Case cases[] = {{"ground, one tap", true, true, 1},
                        {"ground, twelve taps", true, true, 12},
                        {"floor", false, false, 12},
                        {"floor over the drawn ground", false, true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A floor on the ground would fight it for depth: it stands 2 m up there.
    const float y = c.ground || !c.ground_drawn ? 0.0f : 2.0f;
    const DrawInstance floor = scenery::instance(Quat{1, 0, 0, 0}, {0, y - 0.1f, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f},
                                                 mesh(MeshTag::RoundedBox, 0, 40000, 200, 40000, 20), 0);
    // The valley's sun stands low in the north-west: a box 3 m up shades the middle.
    const DrawInstance box = scenery::instance(Quat{1, 0, 0, 0}, {-3.5f, y + 3.0f, -5.2f}, {1, 1, 1},
                                               {0.5f, 0.5f, 0.5f}, mesh(MeshTag::RoundedBox, 0, 2500, 2500, 2500, 100), 0);
    Look look;
    look.shadow_taps = c.taps;
    look.fog_density = 0.0f;
    look.grass_mode = 3;
    look.debug_skip = 128 | (c.ground_drawn ? 0u : 4u) | (32768u << 10);  // no cloud shadows
    const Camera cam = c.ground ? test::looking_at({0, 30, 0.1f}, {0, 0, 0}, 160.0f / 90.0f)
                                : test::looking_at({0, y + 6, 10}, {0, y, 0}, 160.0f / 90.0f);
    std::vector<DrawInstance> lit, shaded = {box};
    if (!c.ground) {
      lit.push_back(floor);
      shaded.push_back(floor);
    }
    FrameScene a, b;
    a.instances = lit;
    b.instances = shaded;
    const std::string name = c.ground ? "shadow_ground" : c.ground_drawn ? "shadow_floor_over_ground" : "shadow_floor";
    const double dark = mean_centre(test::draw(r, out, look, name + "_shaded", cam, b));
    const double bright = mean_centre(test::draw(r, out, look, name + "_lit", cam, a));
    EXPECT_LT(dark, 0.8 * bright) << bright << " " << dark;
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

// Torn pieces cast into the near map above the low class and into the far one above medium, by
// the class of the look the game hands in, also where the weather leaves the look as drawn in no
// class at all.
TEST(ShadowCast, TornPiecesCastByTheClassOfTheLookHandedIn) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Desert);
  r.film = false;
  r.front.state = StormView::kActive;
  r.front.camera_density = 0.5f;
  const test::Output out = test::make_output(64, 36);
  const Camera cam = test::looking_at({0, 4, 12}, {0, 1, 0}, 64.0f / 36.0f);
  DrawInstance torn = scenery::instance(Quat{1, 0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0.4f, 0.2f, 0.1f},
                                        mesh(MeshTag::RoundedBox, 0, 3000, 2000, 3000, 100), 2);
  torn.extra[1] = -120;
  torn.extra[3] = 1000;
  torn.place[2] = 1;
  const std::vector<DrawInstance> pieces = {torn};
  struct Case {
    std::uint32_t preset;
    bool near, far;
  };
  const Case cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    const Look look = Look::for_quality(Look{}, c.preset);
    // Three frames each way hold one far refit: its cascade is drawn every third frame.
    std::array<std::uint32_t, 2> near{}, far{};
    for (int with = 0; with < 2; ++with) {
      FrameScene scene;
      if (with == 1) scene.instances = pieces;
      for (int f = 0; f < 3; ++f) {
        test::draw(r, out, look, "shadow_torn", cam, scene);
        for (const PassRecord& p : r.passes()) {
          if (p.label == "shadow") near[with] = p.draws;
          if (p.label == "far shadow") far[with] = p.draws;
        }
      }
    }
    EXPECT_FALSE(Look::preset_index(r.drawn().look).has_value()) << "the weather moved the look out of its class";
    EXPECT_EQ(near[1] - near[0], c.near ? 1u : 0u);
    EXPECT_EQ(far[1] - far[0], c.far ? 1u : 0u);
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
