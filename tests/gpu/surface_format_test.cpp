/*
 * Runs pick_surface_format over a table of format lists and expects the first entry that is not
 * sRGB, or nothing when there is none. List order decides: in the first case BGRA8Unorm wins over
 * the later RGBA8Unorm.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gpu/surface_format.h"

namespace kor::gpu {
namespace {

using F = abi::TextureFormat;

F raw(std::uint32_t v) { return static_cast<F>(v); }

TEST(SurfaceFormat, FirstFormatThatIsNotSrgb) {
  struct Case {
    std::vector<F> formats;
    std::optional<F> picked;
  };
  const std::vector<Case> cases = {
      {{F::BGRA8UnormSrgb, F::BGRA8Unorm, F::RGBA8Unorm}, F::BGRA8Unorm},
      {{F::RGBA16Float, F::BGRA8Unorm}, F::RGBA16Float},
      {{F::RGBA8UnormSrgb, F::BGRA8UnormSrgb}, std::nullopt},
      {{raw(0x2D), raw(0x39), raw(0x3F), raw(0x45), raw(0x5F), raw(0x5E)}, raw(0x5E)},
      {{raw(0x2C)}, raw(0x2C)},  // linear BC1
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_surface_format(c.formats), c.picked);
}

}  // namespace
}  // namespace kor::gpu
