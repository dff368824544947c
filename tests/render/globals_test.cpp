/*
 * Feeds hand-picked looks, cameras and sources through look_as_drawn and fill_globals, then checks
 * single slots of the resulting Globals on the CPU, with no device involved. A Look has to pass
 * through the drawn helper first, since fill_globals takes the DrawnLook. The hangar flag is given
 * both to that helper and to GlobalsSources, so a case that changes it must keep the two in step.
 * The last test checks the film look's bar height as a plain function of the aspect ratio.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/frame_input.h"
#include "render/frame_look.h"
#include "render/globals.h"

namespace kor::render {
namespace {

DrawnLook drawn(const Look& look, Map map = Map::Valley, bool hangar = false) {
  return look_as_drawn(look, map, hangar, StormView{}, {true, 4}, 320, 180);
}

TEST(Globals, QualityTapsAndShadowShrink) {
  struct Case {
    std::uint32_t taps, far, size;
    float x, y, shrink;
  };
  // Near taps clamp to 1 to 12 and far taps never exceed the near ones: 4 near with 6 far gives 4
  // and 4, while 12 near with 0 far still gives 1.
  const Case cases[] = {
      {0, 6, 2048, 1, 1, 1}, {4, 6, 2048, 4, 4, 1}, {20, 20, 2048, 12, 12, 1}, {12, 0, 3000, 12, 1, 2},
  };
  for (const Case& c : cases) {
    Look look;
    look.shadow_taps = c.taps;
    look.shadow_taps_far = c.far;
    look.shadow_size = c.size;
    const Globals g = fill_globals(Camera{}, drawn(look), GlobalsSources{});
    EXPECT_EQ(g.quality[0], c.x) << c.taps;
    EXPECT_EQ(g.quality[1], c.y) << c.taps;
    EXPECT_EQ(g.amb_col[3], c.shrink) << c.size;
  }
}

TEST(Globals, HangarAndLiteOverrides) {
  Look look;
  GlobalsSources src;
  src.map = static_cast<std::uint8_t>(Map::Valley);
  src.hangar = true;
  src.sh[0] = {1.0f, 2.0f, 3.0f, 0.0f};
  src.sand = {5, 6, 7, 0};
  Camera cam;
  cam.time = 1300.0f;
  const Globals hangar = fill_globals(cam, drawn(look, Map::Valley, true), src);
  EXPECT_EQ(hangar.sand, (Vec4{0, 0, 0, 9}));
  EXPECT_EQ(hangar.meadow[3], 1.0f);
  EXPECT_FLOAT_EQ(hangar.sh[0][1], 2.0f * 0.22f);
  EXPECT_EQ(hangar.clouds[0], (Vec4{}));
  EXPECT_EQ(hangar.clouds[1], (Vec4{}));
  EXPECT_FLOAT_EQ(hangar.fog_col[0], 0.012f);

  src.hangar = false;
  const Globals valley = fill_globals(cam, drawn(look), src);
  EXPECT_NEAR(valley.clouds[0][0], 0.7477646f, 1e-5f);
  EXPECT_NEAR(valley.clouds[0][1], 0.0046027f, 1e-5f);
  EXPECT_EQ(valley.sand[3], 0.0f);
  EXPECT_EQ(valley.sun_col[3], look.bloom);
  look.lite = true;
  EXPECT_EQ(fill_globals(cam, drawn(look), src).sun_col[3], 0.0f);
}

TEST(Globals, WeatherWithoutAFrontAndDebugBits) {
  Look look;
  // 1023 fills the low ten bits, which stay out of film[2]; 1024 is the next bit up and arrives
  // there as 1.
  look.debug_skip = 1023;
  const Globals calm = fill_globals(Camera{}, drawn(look), GlobalsSources{});
  EXPECT_EQ(calm.storm, (Vec4{1, 0, -1000000, -1000000}));
  EXPECT_EQ(calm.storm2, (Vec4{0, 0.0002f, 28, 0}));
  EXPECT_EQ(calm.film[2], 0.0f);
  for (const Vec4& q : calm.quick) EXPECT_EQ(q, (Vec4{}));
  look.debug_skip = 1024;
  EXPECT_EQ(fill_globals(Camera{}, drawn(look), GlobalsSources{}).film[2], 1.0f);
}

TEST(Globals, OnlyLitLightsTakeSlots) {
  // A light with no colour or a zero last value is skipped without leaving a gap, so the second
  // entry lands in slot 0. Each slot spans two vectors, position then colour times the last value:
  // (1, 0, 0) by 2 gives (2, 0, 0). The sixth lit light therefore starts at index 10.
  const FrameLight lights[] = {{1, 2, 3, 1, 1, 1, 0}, {4, 5, 6, 1, 0, 0, 2}, {7, 8, 9, 0, 0, 0, 5},
                               {1, 1, 1, 0, 1, 0, 1}, {2, 2, 2, 0, 0, 1, 1}, {3, 3, 3, 1, 1, 0, 1},
                               {4, 4, 4, 1, 0, 1, 1}, {5, 5, 5, 0, 1, 1, 1}, {6, 6, 6, 1, 1, 1, 1}};
  GlobalsSources src;
  src.lights = lights;
  const Globals g = fill_globals(Camera{}, drawn(Look{}), src);
  EXPECT_EQ(g.lights[0], (Vec4{4, 5, 6, 0}));
  EXPECT_EQ(g.lights[1], (Vec4{2, 0, 0, 0}));
  EXPECT_EQ(g.lights[10], (Vec4{5, 5, 5, 0}));  // the sixth lit one; the seventh is left out
}

TEST(Globals, FilmBar) {
  EXPECT_EQ(Renderer::film_bar(1.0f), 0.075f);
  EXPECT_EQ(Renderer::film_bar(0.5f), 0.075f);
  // Bars bring the picture to 2.39: (1 - 1.7778 / 2.39) / 2 is about 0.128. Just above square the
  // same sum would give 0.29, hence the cap checked at 1.0001.
  EXPECT_NEAR(Renderer::film_bar(16.0f / 9.0f), 0.128f, 0.001f);
  EXPECT_EQ(Renderer::film_bar(2.39f), 0.0f);
  EXPECT_EQ(Renderer::film_bar(3.0f), 0.0f);
  EXPECT_LE(Renderer::film_bar(1.0001f), 0.13f);
}

}  // namespace
}  // namespace kor::render
