// The suite's shaders compiled once, before its other tests, into the seed they start from.
#include <gtest/gtest.h>

#include <filesystem>

#include "render_env.h"

namespace kor::render {
namespace {

TEST(RenderSeed, TheSuitesShadersAreCompiledOnceForItsOtherTests) {
  {
    // The full and the lite set, each with a frame for what the frame builds as it draws.
    const test::Output out = test::make_output(96, 54);
    const Camera cam = test::looking({0.0f, 60.0f, 120.0f}, {0.0f, 0.0f, 0.0f}, 96, 54);
    for (const bool lite : {false, true}) {
      SCOPED_TRACE(lite ? "lite" : "full");
      const Terrain terrain = Terrain::make(Map::Valley);
      Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, lite, {},
                                    Caps{});
      Look look = Look::for_quality(Look{}, 3);
      look.lite = lite;
      EXPECT_FALSE(test::draw(r, out, look, lite ? "seed_lite" : "seed", cam).rgba.empty());
    }
  }
  const std::size_t entries = test::blob_cache().entries();
  ASSERT_GT(entries, 0u) << "the device keeps what it compiles";
  app::PipelineCacheFile file{std::nullopt, test::blob_seed() / (test::kBlobSeedKey + ".bin")};
  app::pipecache::save(file, test::blob_cache().data());
  app::PipelineCache again;
  (void)app::pipecache::load(again, test::blob_seed(), test::kBlobSeedKey, std::nullopt);
  EXPECT_EQ(again.entries(), entries);
}

}  // namespace
}  // namespace kor::render
