// The suite's shaders compiled once, before its other tests, into the seed they start from.
#include <gtest/gtest.h>

#include <cstdio>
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
  const std::filesystem::path seed = test::blob_seed();
  ASSERT_TRUE(test::blob_cache().write(seed)) << seed;
  test::BlobCache again;
  ASSERT_TRUE(again.read(seed));
  EXPECT_EQ(again.entries(), entries);

  // A damaged seed is not read: its hash no longer matches.
  const std::filesystem::path damaged = seed.string() + ".damaged";
  std::filesystem::copy_file(seed, damaged, std::filesystem::copy_options::overwrite_existing);
  if (std::FILE* f = std::fopen(damaged.c_str(), "r+b")) {
    std::fseek(f, -1, SEEK_END);
    const int last = std::fgetc(f);
    std::fseek(f, -1, SEEK_END);
    std::fputc(last ^ 0x5a, f);
    std::fclose(f);
  }
  test::BlobCache other;
  EXPECT_FALSE(other.read(damaged));
  EXPECT_EQ(other.entries(), 0u);
  EXPECT_FALSE(other.read(seed.string() + ".missing"));
  std::filesystem::remove(damaged);
}

}  // namespace
}  // namespace kor::render
