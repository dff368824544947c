#include <gtest/gtest.h>

#include <cmath>

#include "sim/core/frame_uniforms.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

volcano::AshCloud cloud(float born, float life, float radius) {
  volcano::AshCloud c;
  c.start_x = 10.0f;
  c.start_z = 20.0f;
  c.vx = 1.0f;
  c.base_y = 30.0f;
  c.born = born;
  c.life = life;
  c.radius = radius;
  return c;
}

TEST(FrameUniforms, AbsentWithoutTheirFeature) {
  const World& valley = built(Map::Valley);
  EXPECT_EQ(fx::sky_uniform(valley, 1.0f, {0.0f, 0.0f}).present, 0u);
  EXPECT_EQ(volcano::plume_uniform(valley, 1.0f).present, 0u);
  EXPECT_EQ(volcano::vent_uniform(valley, 1.0f).present, 0u);
  EXPECT_EQ(volcano::plume_occlusion(valley, {0, 0, 0}, {100, 0, 0}), 0.0f);
}

TEST(FrameUniforms, TheStormSkyFlashesForTheNewestStrike) {
  World w = built(Map::Wind);
  w.farm->strikes.clear();
  Strike a, b, later;
  a.time = 9.0f;
  b.time = 9.89f;
  later.time = 12.0f;
  w.farm->strikes = {a, b, later};
  const SkyUniform s = fx::sky_uniform(w, 10.0f, {5.0f, 5.0f});
  EXPECT_EQ(s.present, 1u);
  EXPECT_NEAR(s.flash, std::exp(-0.11f / 0.11f), 1e-5f);  // the newest strike, 0.11 s ago; the later one adds nothing
  EXPECT_GE(s.shade, 0.45f);
  EXPECT_LE(s.shade, 0.85f);
}

TEST(FrameUniforms, PlumesGrowFadeAndOnlyFourCount) {
  World w = built(Map::Volcano);
  w.volcano->clouds = {cloud(10.0f, 60.0f, 20.0f), cloud(0.0f, 60.0f, 20.0f), cloud(0.0f, 60.0f, 20.0f),
                       cloud(0.0f, 60.0f, 20.0f), cloud(0.0f, 60.0f, 20.0f)};
  // Before it is born: radius 0.4 r, no thickness, at its start.
  PlumeUniform u = volcano::plume_uniform(w, 5.0f);
  EXPECT_FLOAT_EQ(u.plumes[0].w, 8.0f);
  EXPECT_EQ(u.thickness[0], 0.0f);
  EXPECT_FLOAT_EQ(u.plumes[0].x, 10.0f);
  // At L - 15 the fade has not begun: full thickness once risen; gone at L.
  EXPECT_FLOAT_EQ(volcano::plume_uniform(w, 45.0f).thickness[1], 1.0f);
  EXPECT_EQ(volcano::plume_uniform(w, 60.0f).thickness[1], 0.0f);

  // A segment through a risen plume's centre is hidden; one passing far above is not.
  w.time = 20.0;
  const PlumeUniform now = volcano::plume_uniform(w, 20.0f);
  const Vec3 c{now.plumes[1].x, now.plumes[1].y, now.plumes[1].z};
  const float through = volcano::plume_occlusion(w, c - Vec3{100.0f, 0.0f, 0.0f}, c + Vec3{100.0f, 0.0f, 0.0f});
  EXPECT_GT(through, 0.5f);
  EXPECT_LE(through, 1.7f);
  EXPECT_EQ(volcano::plume_occlusion(w, c + Vec3{-100.0f, 80.0f, 0.0f}, c + Vec3{100.0f, 80.0f, 0.0f}), 0.0f);
  // The fifth plume never counts: without the first four nothing hides the same line.
  World fifth = w;
  fifth.volcano->clouds.erase(fifth.volcano->clouds.begin(), fifth.volcano->clouds.begin() + 4);
  fifth.volcano->clouds.insert(fifth.volcano->clouds.begin(), 4, cloud(100.0f, 60.0f, 20.0f));
  EXPECT_EQ(volcano::plume_occlusion(fifth, c - Vec3{100.0f, 0.0f, 0.0f}, c + Vec3{100.0f, 0.0f, 0.0f}), 0.0f);
}

TEST(FrameUniforms, VentsGlowByState) {
  World w = built(Map::Volcano);
  w.volcano->vents.resize(3);
  w.volcano->vents[0].state = volcano::VentState::Idle;
  w.volcano->vents[1].state = volcano::VentState::Rumbling;
  w.volcano->vents[1].timer = 2.6f;
  w.volcano->vents[2].state = volcano::VentState::Erupting;
  w.volcano->vents[2].timer = 10.0f;
  const VentUniform u = volcano::vent_uniform(w, static_cast<float>(w.time));
  EXPECT_EQ(u.present, 1u);
  EXPECT_FLOAT_EQ(u.vents[0].w, 0.12f);
  EXPECT_FLOAT_EQ(u.vents[1].w, 1.0f);
  EXPECT_FLOAT_EQ(u.vents[2].w, 0.5f);
  EXPECT_EQ(u.vents[0].z, 9.0f);
  EXPECT_EQ(u.vents[3], glm::vec4(0.0f));
  EXPECT_EQ(u.vents[4], glm::vec4(0.0f));
}

}  // namespace
}  // namespace kor
