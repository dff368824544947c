/*
 * Checks how particles become GPU instances, how the grid of billows is built and queried, how the
 * tiling noise is made, and what whole frames show of it. The batch tests hand a list to upload
 * and then read the batch's instances, count, capacity and grid; the culling, grid and noise tests
 * call the particles functions on small inputs with results worked out by hand. The last test
 * draws through a Renderer and compares pictures, counts and pass labels. All GPU work goes
 * through one shared device.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/air/noise_volume.h"
#include "render/air/particles.h"
#include "render/render_env.h"

namespace kor::render {
namespace {

// The streak stays zero through p{}, so a test that needs one sets it afterwards. The tests below
// rely on the defaults of 2 m and alpha 0.8 in their expected numbers, so changing either one
// breaks them.
ParticleInstance billow(float x, float y, float z, float size = 2.0f, float seed = 0.3f) {
  ParticleInstance p{};
  p.color[0] = p.color[1] = p.color[2] = 0.3f;
  p.alpha = 0.8f;
  p.seed = seed;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.size = size;
  return p;
}

// The eye at the origin looking down -z: view-space z is the world's.
const Mat4 kView = kIdentity;

TEST(Particles, UploadKeepsBackToFrontOrderAndCullsBehindTheEye) {
  ParticleBatch batch(test::shared_gpu());
  for (int n : {5, 20, 21, 300}) {
    std::vector<ParticleInstance> list;
    // 37 shares no factor with the four list lengths, so (k * 37) % n visits each depth once, in
    // mixed order. For n = 5 the z values are -1, -3, -5, -2, -4, which upload then has to sort.
    for (int k = 0; k < n; ++k) list.push_back(billow(0.0f, 0.0f, -1.0f - static_cast<float>((k * 37) % n)));
    list.push_back(billow(0.0f, 0.0f, 10.0f));  // behind the eye
    const std::uint32_t count =
        batch.upload(test::shared_gpu(), list, 0.0f, kView, {}, true, false, false);
    ASSERT_EQ(count, static_cast<std::uint32_t>(n)) << n;
    // Back to front means that z rises along the list, from the most negative value to the one
    // nearest the eye.
    for (std::size_t k = 1; k < batch.instances.size(); ++k)
      ASSERT_LE(batch.instances[k - 1].a[2], batch.instances[k].a[2]) << n << " at " << k;
    EXPECT_EQ(batch.grid.spheres.size(), static_cast<std::size_t>(n));
  }
}

TEST(Particles, CullingAtTheEdgesOfTheExtent) {
  struct Case {
    std::string name;
    ParticleInstance p;
    bool glows;
    bool kept;
  };
  // 1.25 x 2 + 0.5 = 3 m for a billow of 2 m; a glow's 1.5 x 2 + |streak| + 0.5.
  ParticleInstance streaky = billow(0.0f, 0.0f, 4.5f);
  // The extent becomes 3 + 1 + 0.5 = 4.5 m, exactly its distance behind the eye, so the case also
  // fixes that a particle just touching the limit is kept. Without the streak it would reach 3.5 m
  // and be culled.
  streaky.streak[0] = 1.0f;
  const std::vector<Case> cases = {
      {"billow just inside behind", billow(0.0f, 0.0f, 2.99f), false, true},
      {"billow just past behind", billow(0.0f, 0.0f, 3.01f), false, false},
      {"glow reaches by its streak", streaky, true, true},
      {"outside the plane within its extent", billow(-2.9f, 0.0f, -20.0f), false, true},
      {"outside the plane beyond it", billow(-3.1f, 0.0f, -20.0f), false, false},
  };
  const std::vector<std::array<float, 4>> planes = {{1.0f, 0.0f, 0.0f, 0.0f}};  // keeps x >= 0
  for (const Case& c : cases) {
    BillowGrid grid;
    particles::Context ctx{0.0f, c.glows, false, &kView, planes, &grid};
    KeyedParticle k;
    EXPECT_EQ(particles::to_instance(ctx, c.p, k), c.kept) << c.name;
    // A kept billow leaves one sphere in the grid; a glow or a culled billow leaves none.
    EXPECT_EQ(grid.spheres.size(), c.kept && !c.glows ? 1u : 0u) << c.name;
  }
}

TEST(Particles, ThinningKeepsNegativeSeedsUnboostedAndBoostsTheRest) {
  ParticleBatch batch(test::shared_gpu());
  std::vector<ParticleInstance> list = {billow(0, 0, -5, 2.0f, -1.0f), billow(0, 0, -6, 2.0f, 0.0f),
                                        billow(0, 0, -7, 2.0f, 0.1f)};
  // High enough for the 1.12 boost to give 1.064 and meet the cap; the default 0.8 would reach
  // only 0.896.
  list[1].alpha = 0.95f;
  // frac(7.31 x 0.1) = 0.731: dropped; seed 0 kept and boosted.
  ASSERT_EQ(batch.upload(test::shared_gpu(), list, 0.0f, kView, {}, true, true, false), 2u);
  EXPECT_EQ(batch.instances[0].a[3], 2.0f * 1.15f);  // seed 0, farthest
  EXPECT_EQ(batch.instances[0].b[3], 1.0f);          // 0.95 x 1.12 capped
  EXPECT_EQ(batch.instances[1].a[3], 2.0f);          // the negative seed keeps its size
  EXPECT_EQ(batch.instances[1].b[3], 0.8f);
}

TEST(Particles, TheBufferGrowsInPowersOfTwo) {
  ParticleBatch batch(test::shared_gpu());
  std::vector<ParticleInstance> list(2048, billow(0, 0, -5));
  batch.upload(test::shared_gpu(), list, 0.0f, kView, {}, false, false, false);
  EXPECT_EQ(batch.capacity, 2048u);
  list.push_back(billow(0, 0, -5));
  batch.upload(test::shared_gpu(), list, 0.0f, kView, {}, false, false, false);
  EXPECT_EQ(batch.capacity, 4096u);
  EXPECT_EQ(batch.count, 2049u);
  // An empty list still has to reset the count, or the 2049 particles of the upload before would
  // pass for current ones.
  batch.upload(test::shared_gpu(), {}, 0.0f, kView, {}, true, false, false);
  EXPECT_EQ(batch.count, 0u);
  EXPECT_EQ(batch.capacity, 4096u);  // never shrinks
  EXPECT_EQ(particles::grown_capacity(1), 1u);
}

TEST(Particles, BillowGridCellsAndOverlap) {
  BillowGrid one;
  // The sphere spans y from 2 to 8. The cases turn on that upper end: a sphere at y 10 with radius
  // 1.5 reaches down to 8.5 and misses, while one at y 9 with radius 1 reaches exactly 8 and
  // counts as a hit.
  one.spheres = {{{0.0f, 5.0f, 0.0f}, 3.0f}};
  particles::build_grid(one);
  EXPECT_EQ(one.nx * one.nz, 1u);
  EXPECT_EQ(one.cell, 8.0f);
  struct Case {
    std::string name;
    std::array<float, 3> c;
    float r;
    bool hit;
  };
  for (const Case& c : std::vector<Case>{{"inside", {0, 5, 0}, 1, true},
                                         {"above the cell's span", {0, 10, 0}, 1.5f, false},
                                         {"touching from above", {0, 9, 0}, 1.0f, true},
                                         {"beside the box", {20, 5, 0}, 2, false}})
    EXPECT_EQ(particles::overlap_cells(one, c.c, c.r), c.hit) << c.name;
  BillowGrid wide;
  // The centres stretch over 1950 m by 1209 m. Cells of 8 m would need more than 240 along x, so
  // build_grid has to use larger ones to stay within the bounds checked here.
  for (int k = 0; k < 40; ++k) wide.spheres.push_back({{static_cast<float>(k) * 50.0f, 0.0f, static_cast<float>(k) * 31.0f}, 2.0f});
  particles::build_grid(wide);
  EXPECT_LE(wide.nx, 49u);
  EXPECT_LE(wide.nz, 49u);
  BillowGrid empty;
  particles::build_grid(empty);
  EXPECT_FALSE(particles::overlap_cells(empty, {0, 0, 0}, 100.0f));
}

TEST(Particles, ScreenFill) {
  ParticleBatch batch(test::shared_gpu());
  EXPECT_EQ(particles::screen_fill(batch, {0, 0, 0}, 1.0f, 1.7f, 0.0f, false), 0.0f);
  // A 30 m billow one metre from the eye would cover far more than the view, which brings out the
  // limit. The limit holds for each billow, not for the sum: the frame test below expects more
  // than 4 from twelve billows.
  batch.upload(test::shared_gpu(), std::vector<ParticleInstance>{billow(0, 0, -1, 30.0f)}, 0.0f, kView, {}, true,
               false, false);
  EXPECT_EQ(particles::screen_fill(batch, {0, 0, 0}, 1.0f, 1.7f, 0.0f, false), 1.0f);  // at most one screen
  EXPECT_EQ(particles::screen_fill(batch, {0, 0, 0}, 1.0f, 1.7f, 0.0f, true), 0.0f);   // at the lens
  EXPECT_EQ(particles::screen_fill(batch, {0, 0, 0}, 1.0f, 1.7f, 0.2f, false), 0.0f);  // over the cap
}

TEST(NoiseVolume, TilesAndItsSecondLevelAverages) {
  // The noises wrap with their periods.
  for (int period : {4, 8, 16}) {
    // The noise repeats over a coordinate span of 1, so 0.999 and -0.001 name the same point and
    // may differ only by rounding.
    EXPECT_NEAR(particles::gradient_noise({0.999f, 0.3f, 0.6f}, period, 3),
                particles::gradient_noise({-0.001f, 0.3f, 0.6f}, period, 3), 1e-3f);
    EXPECT_NEAR(particles::cellular_noise({0.9999f, 0.2f, 0.7f}, period, 5),
                particles::cellular_noise({-0.0001f, 0.2f, 0.7f}, period, 5), 2e-3f);
    EXPECT_LE(particles::cellular_noise({0.4f, 0.1f, 0.8f}, period, 5), 3.0f);
  }
  // The 7 is a marker: the range from 5 to 5 is empty, so no byte may change. The call after it
  // fills the first two slices, which are all that the checks below read.
  std::vector<std::uint8_t> bytes(particles::kVolumeBytes, 7);
  particles::fill_noise_volume(5, 5, bytes);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 7; }));
  particles::fill_noise_volume(0, 2, bytes);
  // Neighbouring voxels across the x seam differ no more than neighbours inside.
  for (std::size_t ch = 0; ch < 4; ++ch) {
    const int seam = std::abs(int(bytes[63 * 4 + ch]) - int(bytes[ch]));
    EXPECT_LT(seam, 40) << ch;
  }
  const std::vector<std::uint8_t> mip = particles::noise_volume_mip(bytes);
  ASSERT_EQ(mip.size(), particles::kVolumeMipBytes);
  // The bits of k pick slice, row and voxel in a 2 x 2 x 2 block: 64 voxels of 4 bytes make a row
  // of 256, and 64 rows a slice of 16384. For k = 5 that is slice 1, row 0, voxel 1, at byte
  // 16388. Starting at 4 makes the shift round to nearest: values totalling 12 give 16 >> 3 = 2.
  unsigned sum = 4;
  for (std::size_t k = 0; k < 8; ++k)
    sum += bytes[(k >> 2) * 16384 + ((k >> 1) & 1) * 256 + (k & 1) * 4];
  EXPECT_EQ(mip[0], sum >> 3);
}

std::vector<std::string> labels(const Renderer& r) {
  std::vector<std::string> out;
  for (const PassRecord& p : r.passes()) out.push_back(p.label);
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(ParticleFrame, BillowsAndGlowsAreDrawnAndManyBillowsSwitchToThePuffs) {
  constexpr std::uint32_t kW = 160, kH = 90;
  const std::vector<std::uint8_t> noise = particles::noise_volume();
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, Terrain::make(Map::Valley), 1,
                                false, noise, Caps{});
  r.hangar = true;  // a plain backdrop; the ground still fades the billows, so they float over it
  const float g = Terrain::make(Map::Valley).height(0.0f, 0.0f);
  const test::Output out = test::make_output(kW, kH);
  const Camera cam = test::looking_at({0, g + 4, 20}, {0, g + 4, 0}, float(kW) / float(kH));
  // The same view without particles; both later pictures are measured against it.
  const gpu::Image empty = test::draw(r, out, Look{}, "particles_none", cam);

  std::vector<ParticleInstance> billows;
  for (int k = 0; k < 5; ++k) {
    ParticleInstance b = billow(-6.0f + 3.0f * float(k), g + 4.0f, -float(k), 3.0f, 0.2f * float(k));
    b.color[0] = b.color[1] = b.color[2] = 0.6f;
    b.alpha = 1.0f;
    billows.push_back(b);
  }
  ParticleInstance spark = billow(0.0f, g + 7.0f, 5.0f, 0.6f);
  spark.color[0] = 40.0f;
  spark.color[1] = 12.0f;
  spark.alpha = 1.0f;
  ParticleInstance streak = spark;
  streak.position[0] = 4.0f;
  streak.streak[0] = 3.0f;
  const std::vector<ParticleInstance> glows = {spark, streak};
  FrameScene scene;
  scene.billows = billows;
  scene.glows = glows;
  const gpu::Image drawn = test::draw(r, out, Look{}, "particles_billows_glows", cam, scene);
  EXPECT_EQ(r.billow_batch().count, 5u);
  EXPECT_EQ(r.glow_batch().count, 2u);
  EXPECT_GT(test::changed(empty, drawn), std::size_t{kW * kH / 40});
  EXPECT_FALSE(r.puffs_on());

  // Billows filling the screen many times over: drawn into the smaller picture and laid over.
  Look puffs;
  puffs.puff_scale = 0.5f;
  std::vector<ParticleInstance> wall;
  // Twelve billows of 14 m lie along the camera's axis, 12 to 17.5 m in front of it. As each adds
  // at most one screen, at least five must count for the fill to pass 4.
  for (int k = 0; k < 12; ++k) wall.push_back(billow(0.0f, g + 4.0f, 8.0f - 0.5f * float(k), 14.0f, 0.1f));
  scene.billows = wall;
  const gpu::Image thick = test::draw(r, out, puffs, "particles_puffs", cam, scene);
  EXPECT_GT(r.screen_fill(), 4.0f);
  EXPECT_TRUE(r.puffs_on());
  const std::vector<std::string> passes = labels(r);
  EXPECT_TRUE(has(passes, "puffs"));
  EXPECT_TRUE(has(passes, "puffs laid over"));
  EXPECT_GT(test::changed(empty, thick), std::size_t{kW * kH / 4});
}

}  // namespace
}  // namespace kor::render
