// What a start no longer makes itself: the noise volume filled at build time and the textures'
// pixels made once a process hold the very bytes the fills give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "content/blobs.h"
#include "render/air/noise_volume.h"
#include "render/ground/clouds.h"
#include "render/ground/meadow.h"
#include "render/resources.h"
#include "render/texture_pixels.h"
#include "sim/common/noise.h"

namespace kor::render {
namespace {

TEST(StartContent, TheBuiltNoiseVolumeIsTheFilledOne) {
  const std::span<const std::uint8_t> built = content::noise_volume();
  const std::vector<std::uint8_t> filled = particles::noise_volume();
  ASSERT_EQ(built.size(), particles::kVolumeBytes);
  EXPECT_TRUE(std::equal(built.begin(), built.end(), filled.begin()));
  // Not a flat fill: every channel spreads.
  for (std::size_t ch = 0; ch < 4; ++ch) {
    std::uint8_t lo = 255, hi = 0;
    for (std::size_t k = ch; k < built.size(); k += 4) {
      lo = std::min(lo, built[k]);
      hi = std::max(hi, built[k]);
    }
    EXPECT_GT(hi - lo, 100) << ch;
  }
}

// The lattice bake takes its hash in pieces and rounds without the library; every byte is still
// round(255 * hash12) of the point, folded to -2048..2047 on both axes.
TEST(StartContent, TheLatticeIsTheRoundedHashOfEachFoldedPoint) {
  const std::vector<std::uint8_t> baked = bake_lattice();
  ASSERT_EQ(baked.size(), std::size_t{kLatticeSide} * kLatticeSide);
  auto folded = [](std::uint32_t i) { return i < kLatticeSide / 2 ? double(i) : double(i) - kLatticeSide; };
  std::size_t wrong = 0;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint32_t r = 0; r < kLatticeSide; ++r)
    for (std::uint32_t c = 0; c < kLatticeSide; ++c) {
      const std::uint8_t byte = baked[std::size_t{r} * kLatticeSide + c];
      const double v = std::clamp(std::round(255.0 * noise::hash12(folded(c), folded(r))), 0.0, 255.0);
      if (byte != static_cast<std::uint8_t>(v) && wrong++ < 5) ADD_FAILURE() << "column " << c << ", row " << r;
      hash = (hash ^ byte) * 0x100000001b3ull;
    }
  EXPECT_EQ(wrong, 0u);
  // FNV-1a 64 of the bytes the bake gave before it was taken apart.
  EXPECT_EQ(hash, 0x1153e028ef724819ull);
}

TEST(StartContent, TexturePixelsAreMadeOnceAndEqualTheirBakes) {
  // Asked from several threads at once, as the start and the device's thread do.
  std::vector<const TexturePixels*> seen(4, nullptr);
  {
    std::vector<std::jthread> askers;
    for (auto& s : seen) askers.emplace_back([&s] { s = &texture_pixels(); });
  }
  for (const TexturePixels* s : seen) EXPECT_EQ(s, seen[0]);
  const TexturePixels& p = *seen[0];

  EXPECT_EQ(p.lattice, bake_lattice());
  const std::vector<float> field = clouds::build();
  EXPECT_EQ(p.clouds_level, clouds::threshold(field, 0.3f));
  EXPECT_EQ(p.blades, meadow::build(field));
  ASSERT_EQ(p.blades.size(), static_cast<std::size_t>(meadow::kLevels));
  EXPECT_EQ(p.ice, ice_rows());
  EXPECT_EQ(p.lattice.size(), std::size_t{kLatticeSide} * kLatticeSide);
}

}  // namespace
}  // namespace kor::render
