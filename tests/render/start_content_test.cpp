// What a start no longer makes itself: the noise volume filled at build time and the textures'
// pixels made once a process hold the very bytes the fills give.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "content/blobs.h"
#include "render/air/noise_volume.h"
#include "render/ground/clouds.h"
#include "render/ground/meadow.h"
#include "render/resources.h"
#include "render/texture_pixels.h"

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
