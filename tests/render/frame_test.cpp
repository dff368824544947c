// Whole frames through Renderer::render on the software adapter, read back from the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render_env.h"

namespace kor::render {
namespace {

constexpr std::uint32_t kW = 160, kH = 90;

// The record covers the latest frame only, so read it before the next draw.
std::vector<std::string> labels(const Renderer& r) {
  std::vector<std::string> out;
  for (const PassRecord& p : r.passes()) out.push_back(p.label);
  return out;
}

// Adds one label per bloom pass and one more for the post, which carries the same label. With 0
// bloom passes a single "fullscreen" remains.
std::vector<std::string> with_bloom_and_post(std::vector<std::string> head, int bloom_passes) {
  for (int i = 0; i < bloom_passes + 1; ++i) head.push_back("fullscreen");
  return head;
}

// The output's encoding: gamma 2.2, then rounding to a byte, so 0.56 becomes 196. Negative input
// is held at 0 because pow would return NaN for it. Nothing limits the top, so callers must stay
// at or below 1; the largest product here is 0.56 x 1.7 = 0.952.
std::uint8_t to_byte(float linear_times_exposure) {
  return static_cast<std::uint8_t>(std::lround(std::pow(std::max(linear_times_exposure, 0.0f), 1.0f / 2.2f) * 255.0f));
}

// The suite's renderer is made on first use: the tests that make their own do not pay for it.
class Frame : public ::testing::Test {
 protected:
  // Runs once after the suite's last test. Deleting null is fine if no test asked for the
  // renderer, and the reset lets a repeated run build a new one.
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  // The suite keeps ownership; the reference is good until the teardown.
  static Renderer& renderer() {
    if (!shared_) {
      shared_ = new Renderer(test::make_renderer(Map::Valley));
      shared_->film = false;
    }
    return *shared_;
  }
  // Undoes what an earlier test left on the shared renderer, such as the hangar flag from the fog
  // cases. It returns early when there is no renderer yet, so that it never causes one to be
  // built.
  void SetUp() override {
    if (!shared_) return;
    shared_->hangar = false;
    shared_->film = false;
  }
  static Renderer* shared_;
};
Renderer* Frame::shared_ = nullptr;

// With bit 256 set the post does not run, but the output must still be written: the frame clears
// it to opaque black and records that as its last pass.
TEST_F(Frame, SkippedPostIsOpaqueBlack) {
  const test::Output out = test::make_output(kW, kH);
  Look look;
  look.debug_skip = 256;
  const gpu::Image image = test::draw(renderer(), out, look, "frame_no_post");
  ASSERT_EQ(image.rgba.size(), std::size_t{kW} * kH * 4);
  // ASSERT stops at the first wrong pixel instead of reporting thousands.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    ASSERT_EQ(image.rgba[i], 0);
    ASSERT_EQ(image.rgba[i + 1], 0);
    ASSERT_EQ(image.rgba[i + 2], 0);
    ASSERT_EQ(image.rgba[i + 3], 255);
  }
  EXPECT_EQ(labels(renderer()).back(), "post cleared");
}

// With nothing to draw, each pixel is the fog colour after exposure and gamma, so the expected
// byte can be worked out on the CPU.
TEST_F(Frame, EmptySceneShowsTheFogColour) {
  struct Case {
    const char* name;
    bool hangar;
    float exposure;
    std::array<float, 3> fog;
  };
  const Case cases[] = {
      {"valley", false, 1.0f, {0.56f, 0.5f, 0.42f}},
      {"valley, brighter", false, 1.7f, {0.56f, 0.5f, 0.42f}},
      {"hangar", true, 1.0f, {0.012f, 0.016f, 0.022f}},
  };
  const test::Output out = test::make_output(kW, kH);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer().hangar = c.hangar;
    Look look;
    look.debug_skip = 128;  // the plain post: exposure and gamma only
    look.exposure = c.exposure;
    const gpu::Image image = test::draw(renderer(), out, look, std::string("frame_fog_") + (c.hangar ? "hangar" : "valley"));
    ASSERT_FALSE(image.rgba.empty());
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const int want = to_byte(c.fog[ch] * c.exposure);
      // The globals hold the fog before exposure, which is applied later, in the post.
      EXPECT_EQ(renderer().last_globals().fog_col[ch], c.fog[ch]);
      // Looks at every 97th pixel, 149 for each channel. 97 shares no factor with the width of
      // 160, so the samples wander over all columns instead of staying in a few.
      for (std::size_t i = ch; i < image.rgba.size(); i += 4 * 97)
        ASSERT_NEAR(image.rgba[i], want, 1) << "channel " << ch << " at " << i / 4;
    }
  }
}

TEST_F(Frame, PassesFollowTheFixedOrder) {
  // The far cascade's refits depend on how many frames the renderer has drawn, so this test cannot
  // use the shared one.
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(kW, kH);
  const Look look;
  test::draw(r, out, look, "frame_passes");
  // Prefilter, five down and five up, then the post.
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "far shadow", "scene"}, 11));
  // The far cascade waits two frames before it is refitted again.
  test::draw(r, out, look, "frame_passes_2");
  // The far cascade is drawn in frames 1 and 4; frames 2 and 3 go without.
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "scene"}, 11));
  test::draw(r, out, look, "frame_passes_3");
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "scene"}, 11));
  test::draw(r, out, look, "frame_passes_4");
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "far shadow", "scene"}, 11));

  // The hangar never refits the far cascade and draws no water.
  r.hangar = true;
  test::draw(r, out, look, "frame_hangar");
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "scene"}, 11));
  // Index 1 is the scene only because no far shadow pass comes before it here.
  EXPECT_EQ(r.passes()[1].draws, 0u);

  struct Case {
    const char* name;
    std::uint32_t bits;
    float bloom;
    bool lite;
    std::vector<std::string> want;
  };
  r.hangar = true;  // no far shadow in any of these
  // Bit 8, a bloom of 0 and the lite look each remove all the bloom passes and leave the post. Bit
  // 256 removes the post as well, so the last row spells out its labels instead of using the
  // helper.
  const Case cases[] = {
      {"no bloom bit", 8, 0.12f, false, with_bloom_and_post({"shadow", "scene"}, 0)},
      {"bloom off", 0, 0.0f, false, with_bloom_and_post({"shadow", "scene"}, 0)},
      {"lite", 0, 0.12f, true, with_bloom_and_post({"shadow", "scene"}, 0)},
      {"no post", 8 | 256, 0.12f, false, {"shadow", "scene", "post cleared"}},
  };
  // The cases run on one renderer, so the row after the lite one also checks that the full
  // pipeline set comes back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look l;
    l.debug_skip = c.bits;
    l.bloom = c.bloom;
    l.lite = c.lite;
    test::draw(r, out, l, std::string("frame_case"));
    EXPECT_EQ(labels(r), c.want);
    EXPECT_EQ(r.lite(), c.lite);  // the lite look swapped its own pipeline set in
    EXPECT_EQ(r.set().lite, c.lite);
  }
}

// The output's size limits the shadow map's size, and a change of size forces a refit of the far
// cascade outside its usual rhythm.
TEST_F(Frame, ShadowMapsFollowTheLookAndNewMapsRefitTheFarOne) {
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(kW, kH);
  Look look;
  look.shadow_size = 4096;
  test::draw(r, out, look, "frame_shadow_size");
  // 160 x 90 uses no more than 1024 texels; the filter widens by what the look asked over that.
  EXPECT_EQ(r.shadow_map_size(), 1024u);
  // 4096 asked over 1024 used gives 4. Below, 512 is under the limit and is used as asked, which
  // gives 1.
  EXPECT_EQ(r.last_globals().amb_col[3], 4.0f);
  test::draw(r, out, look, "frame_shadow_size_2");
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "scene"}, 11));
  // Smaller maps are made again, and the far cascade is refitted into them at once.
  look.shadow_size = 512;
  test::draw(r, out, look, "frame_shadow_size_3");
  EXPECT_EQ(r.shadow_map_size(), 512u);
  EXPECT_EQ(r.last_globals().amb_col[3], 1.0f);
  // A third frame would normally skip the far shadow, so its presence here comes from the new
  // maps, which hold no depth yet.
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "far shadow", "scene"}, 11));

  // Without comparison samplers the maps are placeholders.
  const Terrain terrain = Terrain::make(Map::Valley);
  // Built through create directly, to pass capabilities with the second flag off.
  Renderer plain = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {},
                                    Caps{true, false, true});
  plain.film = false;
  test::draw(plain, out, look, "frame_shadow_off");
  // The look still asks for 512, but the placeholder is just 4 texels wide.
  EXPECT_EQ(plain.shadow_map_size(), 4u);
}

TEST_F(Frame, FourSamplesAreDrawnWithOneAndSaySo) {
  // The log is shared with the other tests, so only lines added after this point count; an earlier
  // renderer may have written the same message.
  const std::size_t before = test::KeptLog::get().lines().size();
  Renderer r = test::make_renderer(Map::Valley, 4);
  EXPECT_EQ(r.samples(), 1u);
  const auto lines = test::KeptLog::get().lines();
  const bool said = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [](const auto& l) {
    return l.target == "kor_render" && l.message == "msaa 4: the device draws the scene with 1 sample";
  });
  EXPECT_TRUE(said);
  const test::Output out = test::make_output(kW, kH);
  Look look;
  // The checks below need a look that asks for four samples; with a default of 1 there would be
  // nothing to lower.
  ASSERT_EQ(look.msaa, 4u);
  const gpu::Image image = test::draw(r, out, look, "frame_msaa4");
  ASSERT_FALSE(image.rgba.empty());
  ASSERT_NE(r.targets(), nullptr);
  EXPECT_EQ(r.targets()->samples, 1u);
  EXPECT_TRUE(r.drawn().samples_lowered);
  EXPECT_FALSE(r.build_error().has_value());
  // Something other than black came out of the full post.
  bool lit = false;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) lit = lit || image.rgba[i] > 40;
  EXPECT_TRUE(lit);
}

// The targets are rebuilt when their size or contents change and are otherwise reused. A quarter
// of one pixel would round down to 0, so each side is held at 1 at least.
TEST_F(Frame, TargetsFollowTheRenderScale) {
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(1, 1);
  Look look;
  look.render_scale = 0.25f;
  test::draw(r, out, look, "frame_tiny");
  ASSERT_NE(r.targets(), nullptr);
  EXPECT_EQ(r.targets()->width, 1u);
  EXPECT_EQ(r.targets()->height, 1u);
  const std::uint32_t made = r.targets_made();
  test::draw(r, out, look, "frame_tiny");
  // The same look and output again must not build anything.
  EXPECT_EQ(r.targets_made(), made);
  look.puff_scale = 0.5f;  // the puffs' picture is wanted now
  test::draw(r, test::make_output(kW, kH), look, "frame_puffs");
  // Both the size and the puffs changed, yet the targets are made once, not once per change. The
  // new width is 160 / 4 = 40.
  EXPECT_EQ(r.targets_made(), made + 1);
  EXPECT_EQ(r.targets()->width, kW / 4);
  EXPECT_TRUE(r.targets()->puffs);
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

// The mean of one channel over the rows [y0, y1).
double mean(const gpu::Image& image, std::size_t channel, std::uint32_t y0, std::uint32_t y1) {
  // The row range must not be empty, since the sum is divided by the number of pixels in it.
  double sum = 0.0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) sum += image.rgba[(std::size_t{y} * image.width + x) * 4 + channel];
  return sum / (double(y1 - y0) * image.width);
}

TEST(Post, FilmLetterboxBarsAreBlack) {
  Renderer r = test::make_renderer(Map::Valley);
  r.film = true;
  Camera camera;
  camera.film = 1.0f;
  const test::Output out = test::make_output(kW, kH);  // 16:9, bars of 12.8 % each
  const gpu::Image image = test::draw(r, out, Look{}, "post_letterbox", camera);
  ASSERT_FALSE(image.rgba.empty());
  for (std::size_t c = 0; c < 3; ++c) {
    // 12.8 % of 90 rows is 11.52, so rows 0 to 10 lie wholly in the top bar. The bottom bar starts
    // at 78.48, and row 80 is safely within it. The rows near either edge are left out because a
    // bar may cover them in part.
    EXPECT_EQ(mean(image, c, 0, 11), 0.0) << c;
    EXPECT_EQ(mean(image, c, 80, kH), 0.0) << c;
    EXPECT_GT(mean(image, c, 20, 70), 60.0) << c;
  }
}

TEST(Post, PortFeedIsThermal) {
  Renderer r = test::make_renderer(Map::Port);
  r.film = false;
  const test::Output out = test::make_output(kW, kH);
  const gpu::Image image = test::draw(r, out, Look{}, "post_port");
  ASSERT_FALSE(image.rgba.empty());
  // A cold scene maps to the ramp's deep blue.
  EXPECT_GT(mean(image, 2, 0, kH), mean(image, 0, 0, kH) + 20.0);
  EXPECT_EQ(r.last_globals().sand[3], 3.0f);
}

TEST(Post, OneBloomLevelRunsThePrefilterAlone) {
  // The renderer reads the variable while it is being made, so it is set before and removed
  // straight after, which keeps it from the tests that follow. bloom_env still gives 1 afterwards
  // because the value was kept.
  setenv("KOR_BLOOM_LEVELS", "1", 1);
  Renderer r = test::make_renderer(Map::Valley);
  unsetenv("KOR_BLOOM_LEVELS");
  EXPECT_EQ(r.bloom_env(), 1u);
  const test::Output out = test::make_output(kW, kH);
  test::draw(r, out, Look{}, "post_one_level");
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "far shadow", "scene"}, 1));
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

// A billow adds the smoke depth pass between the shadow and the scene.
TEST(FrameScene, BillowsAndLightsReachTheFrame) {
  Renderer r = test::make_renderer(Map::Valley);
  r.hangar = true;  // no far cascade to keep the sequence short
  const test::Output out = test::make_output(kW, kH);
  const ParticleInstance billow{};
  const FrameLight lights[] = {{0, 0, 0, 0, 0, 0, 1}, {1, 2, 3, 0.5f, 0.5f, 0.5f, 2}};
  FrameScene scene;
  scene.billows = std::span(&billow, 1);
  scene.lights = lights;
  test::draw(r, out, Look{}, "scene_billow", Camera{}, scene);
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "smoke depth", "scene"}, 11));
  // The black light at the origin does not take the first slot; the second light does. A slot is a
  // position followed by the colour times the last field: 0.5 x 2 = 1.
  EXPECT_EQ(r.last_globals().lights[0], (Vec4{1, 2, 3, 0}));
  EXPECT_EQ(r.last_globals().lights[1], (Vec4{1, 1, 1, 0}));
  EXPECT_EQ(r.last_globals().sand, (Vec4{0, 0, 0, 9}));
  Look no_particles;
  no_particles.debug_skip = 32;
  // The scene still holds the billow, so it is bit 32 that removes the smoke depth pass.
  test::draw(r, out, no_particles, "scene_billow_skipped", Camera{}, scene);
  EXPECT_EQ(labels(r), with_bloom_and_post({"shadow", "scene"}, 11));
}

}  // namespace
}  // namespace kor::render
