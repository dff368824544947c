/*
 * Checks how look_as_drawn turns a requested look into the one a frame uses. Each test passes it a
 * look, a map, the hangar flag, a storm view, the device limits and an output size, then compares
 * the returned record with expected numbers. No renderer or GPU is involved and the tests share
 * only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "render/frame_look.h"

namespace kor::render {
namespace {

// The first limit decides whether grass mode 0 may be used, the second is the highest sample
// count.
constexpr DeviceLimits kFull{true, 4};
const StormView kNoFront{};

// Builds an active front; a default StormView, as in kNoFront, yields no weather.
StormView front(float strength) {
  StormView f;
  f.state = StormView::kActive;
  f.camera_density = strength;
  return f;
}

TEST(FrameLook, MapRows) {
  Look look;
  look.sun_elevation_deg = 12.0f;
  struct Case {
    Map map;
    bool hangar;
    float elevation, azimuth, intensity, exposure;
    std::uint32_t grass_mode;
    std::array<float, 3> fog;
  };
  // Azimuths are expected as offsets from the look's own default, so that default may change
  // without touching the table.
  const float a = look.sun_azimuth_deg;
  const Case cases[] = {
      {Map::Valley, false, 12.0f, a, 3.3f, 1.0f, 1, {0.56f, 0.5f, 0.42f}},
      {Map::Lake, false, 10.0f, a + 24.0f, 3.3f * 0.82f, 0.86f, 3, {0.6f, 0.66f, 0.74f}},  // 12 - 4 held at 10
      {Map::Port, false, 52.0f, a + 40.0f, 0.14f, 3.4f, 3, {0.008f, 0.01f, 0.014f}},
      {Map::City, false, 31.0f, a + 11.0f, 3.3f * 1.04f, 1.0f, 1, {0.6f, 0.6f, 0.6f}},
      {Map::Volcano, false, 11.0f, a + 22.0f, 3.3f * 0.95f, 1.2f, 3, {0.13f, 0.075f, 0.062f}},
      {Map::Port, true, 12.0f, a, 3.3f, 1.0f, 1, {0.012f, 0.016f, 0.022f}},  // the hangar keeps the look
  };
  // The scalars allow for a few units of float rounding because they are products or sums; the fog
  // must match exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.map));
    const DrawnLook d = look_as_drawn(look, c.map, c.hangar, kNoFront, kFull, 100, 100);
    EXPECT_FLOAT_EQ(d.look.sun_elevation_deg, c.elevation);
    EXPECT_FLOAT_EQ(d.look.sun_azimuth_deg, c.azimuth);
    EXPECT_FLOAT_EQ(d.look.sun_intensity, c.intensity);
    EXPECT_FLOAT_EQ(d.look.exposure, c.exposure);
    EXPECT_EQ(d.look.grass_mode, c.grass_mode);
    EXPECT_EQ(d.fog, c.fog);
  }
}

// The strength is held to 0..1, so 1.7 counts as 1. NaN has to become 0: if it got through, it
// would spread into everything multiplied by it.
TEST(FrameLook, WeatherFront) {
  const Look look;
  struct Case {
    const char* name;
    Map map;
    StormView front;
    float weather;
  };
  const Case cases[] = {
      {"full desert front", Map::Desert, front(1.0f), 1.0f},
      {"strength above one", Map::Desert, front(1.7f), 1.0f},
      {"no front", Map::Desert, kNoFront, 0.0f},
      {"valley ignores it", Map::Valley, front(1.0f), 0.0f},
      {"nan strength", Map::Lake, front(std::numeric_limits<float>::quiet_NaN()), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawnLook d = look_as_drawn(look, c.map, false, c.front, kFull, 100, 100);
    EXPECT_EQ(d.weather, c.weather);
  }
  const DrawnLook d = look_as_drawn(look, Map::Desert, false, front(1.0f), kFull, 100, 100);
  // The factors multiply: 3.3 x 1.12 x 0.28 is about 1.035.
  EXPECT_FLOAT_EQ(d.look.sun_intensity, 3.3f * 1.12f * 0.28f);
  EXPECT_EQ(d.look.sun_color, (std::array<float, 3>{1.0f, 0.7f, 0.45f}));
  EXPECT_FLOAT_EQ(d.look.lod_distance, 0.5f);
}

// The scale is held to 0.25..2 before it multiplies the output, and the size is cut to whole
// pixels: 0.1 becomes 0.25, and 50 rows become 12.5, then 12. Samples end up as 1 or 4. Only a
// device limit sets samples_lowered; rounding 2 down to 1 does not.
TEST(FrameLook, ScaleSamplesAndGrass) {
  struct Case {
    const char* name;
    float scale;
    std::uint32_t msaa;
    DeviceLimits device;
    std::uint32_t w, h, samples;
    bool low, lowered;
  };
  const Case cases[] = {
      {"twice the output at most", 3.0f, 4, kFull, 200, 100, 4, false, false},
      {"a quarter at least", 0.1f, 1, kFull, 25, 12, 1, true, false},
      {"0.47 is not low", 0.47f, 1, kFull, 47, 23, 1, false, false},
      {"two samples are one", 1.0f, 2, kFull, 100, 50, 1, false, false},
      {"eight are four", 1.0f, 8, kFull, 100, 50, 4, false, false},
      {"a device without them", 1.0f, 4, {true, 1}, 100, 50, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look look;
    look.render_scale = c.scale;
    look.msaa = c.msaa;
    const DrawnLook d = look_as_drawn(look, Map::Valley, false, kNoFront, c.device, 100, 50);
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
    EXPECT_EQ(d.samples, c.samples);
    EXPECT_EQ(d.low, c.low);
    EXPECT_EQ(d.samples_lowered, c.lowered);
  }
  Look tufts;
  tufts.grass_mode = 0;
  // Mode 0 falls back to 1 on a device whose first limit is false.
  EXPECT_EQ(look_as_drawn(tufts, Map::Valley, false, kNoFront, {false, 4}, 8, 8).look.grass_mode, 1u);
  // Lite gives mode 3 even on a full device, although the look still asks for 0.
  tufts.lite = true;
  EXPECT_EQ(look_as_drawn(tufts, Map::Valley, false, kNoFront, kFull, 8, 8).look.grass_mode, 3u);
}

}  // namespace
}  // namespace kor::render
