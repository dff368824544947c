/*
 * Blades of randomly placed tufts are drawn as tapering strokes into float planes for coverage,
 * height and tint. These are then packed with the cloud values into one four-channel level, which
 * is written out as bytes and halved until it is one texel wide. The random numbers come from one
 * generator with a fixed seed, so adding, removing or reordering a draw changes all that follows
 * it.
 */
#include "render/ground/meadow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/common/rng.h"

namespace kor::render::meadow {
namespace {

constexpr float kTexel = kTile / static_cast<float>(kSide);
constexpr std::size_t kTexels = std::size_t{kSide} * kSide;

// Rounds to nearest and clamps both ends, so 0.5 becomes 128 and anything above 1 becomes 255.
std::uint8_t to_byte(float v) {
  const float b = std::max(v, 0.0f) * 255.0f + 0.5f;
  return static_cast<std::uint8_t>(std::min(b, 255.0f));
}

// The second remainder handles negative indices, for which % gives a negative result: -3 becomes
// 253.
int wrap(int i) { return ((i % kSide) + kSide) % kSide; }

}  // namespace

std::vector<std::vector<std::uint8_t>> build(std::span<const float> clouds) {
  std::vector<float> coverage(kTexels, 0.0f), best(kTexels, 0.0f), height(kTexels, 0.0f), tint(kTexels, 0.0f);
  Pcg32 rng = Pcg32::from_seed(0x6d656164);
  for (int tuft = 0; tuft < kTufts; ++tuft) {
    const float cx = kTile * rng.next_f32();
    const float cy = kTile * rng.next_f32();
    const float len = 0.022f + 0.028f * rng.next_f32();
    const float h = std::pow(rng.next_f32(), 0.8f);
    const float tuft_tint = rng.next_f32();
    // The high half of the 64-bit product scales the draw to 0 to 4, giving 4 to 8 blades.
    const int count = 4 + static_cast<int>((5ull * rng.next_u32()) >> 32);
    const float base_angle = 6.2831853f * rng.next_f32();
    for (int i = 0; i < count; ++i) {
      const float spread = 1.6f + 1.8f * rng.next_f32();
      const float a = spread * (static_cast<float>(i) / static_cast<float>(count) - 0.5f) + base_angle;
      const float lb = (0.6f + 0.4f * rng.next_f32()) * len;
      const float u = (0.7f + 0.6f * rng.next_f32()) * kTexel;
      const float g = std::clamp(h + 0.2f * rng.next_f32() - 0.1f, 0.0f, 1.0f);
      const float ca = std::cos(a), sa = std::sin(a);
      // Blades start a little way out from the tuft's centre, at 0.15 of its length, and end at
      // lb, which is at least 0.6 of it.
      const float p0x = cx + 0.15f * len * ca, p0y = cy + 0.15f * len * sa;
      const float p1x = cx + lb * ca, p1y = cy + lb * sa;
      const float dx = p1x - p0x, dy = p1y - p0y;
      // The floor keeps the division below finite if a blade had no length.
      const float len2 = std::max(dx * dx + dy * dy, 1e-12f);
      // Cover reaches zero at a distance of u or less, so a margin of 2u leaves no covered texel
      // outside the box. The indices may run past the tile and are wrapped on writing.
      const int k0 = static_cast<int>(std::floor((std::min(p0x, p1x) - 2.0f * u) / kTexel));
      const int k1 = static_cast<int>(std::ceil((std::max(p0x, p1x) + 2.0f * u) / kTexel));
      const int j0 = static_cast<int>(std::floor((std::min(p0y, p1y) - 2.0f * u) / kTexel));
      const int j1 = static_cast<int>(std::ceil((std::max(p0y, p1y) + 2.0f * u) / kTexel));
      for (int j = j0; j <= j1; ++j)
        for (int k = k0; k <= k1; ++k) {
          const float px = (static_cast<float>(k) + 0.5f) * kTexel, py = (static_cast<float>(j) + 0.5f) * kTexel;
          const float t = std::clamp(((px - p0x) * dx + (py - p0y) * dy) / len2, 0.0f, 1.0f);
          const float ex = px - (p0x + t * dx), ey = py - (p0y + t * dy);
          const float d = std::sqrt(ex * ex + ey * ey);
          // The half-width narrows from u at the root to 0.4u at the tip, with cover falling
          // linearly from the centre line.
          const float cover = std::clamp(1.0f - d / ((1.0f - 0.6f * t) * u), 0.0f, 1.0f);
          if (!(cover > 0.0f)) continue;
          // Tufts wrap across the tile's edges.
          const std::size_t n = static_cast<std::size_t>(wrap(j)) * kSide + static_cast<std::size_t>(wrap(k));
          // Overlaps build up without passing 1: two covers of 0.5 give 0.75.
          coverage[n] = 1.0f - (1.0f - cover) * (1.0f - coverage[n]);
          // Height and tint are not blended but come from the blade with the strongest cover; on a
          // tie the earlier blade stays.
          if (cover > best[n]) {
            best[n] = cover;
            height[n] = g;
            tint[n] = tuft_tint;
          }
        }
    }
  }

  std::vector<std::array<float, 4>> level(kTexels);
  for (std::size_t n = 0; n < kTexels; ++n) {
    const float c = n < clouds.size() ? clouds[n] : 0.0f;
    // Bare texels take a middle height and tint, so averaging in the smaller levels does not pull
    // grass edges towards zero.
    level[n] = coverage[n] > 0.0f ? std::array<float, 4>{coverage[n], height[n], tint[n], c}
                                  : std::array<float, 4>{0.0f, 0.5f, 0.5f, c};
  }
  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(kLevels);
  int side = kSide;
  for (int l = 0; l < kLevels; ++l) {
    std::vector<std::uint8_t> bytes(std::size_t{4} * side * side);
    for (std::size_t n = 0; n < level.size(); ++n)
      for (int c = 0; c < 4; ++c) bytes[4 * n + c] = to_byte(level[n][c]);
    out.push_back(std::move(bytes));
    // Side 1 is the ninth level; stopping here avoids halving it to 0.
    if (side == 1) break;
    const int half = side / 2;
    std::vector<std::array<float, 4>> next(std::size_t{static_cast<std::size_t>(half)} * half);
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x)
        for (int c = 0; c < 4; ++c) {
          const auto at = [&](int xx, int yy) { return level[static_cast<std::size_t>(yy) * side + xx][c]; };
          // Averages the float values rather than the written bytes, so rounding does not build up
          // from level to level.
          next[static_cast<std::size_t>(y) * half + x][c] =
              0.25f * at(2 * x, 2 * y) + 0.25f * at(2 * x + 1, 2 * y) + 0.25f * at(2 * x, 2 * y + 1) +
              0.25f * at(2 * x + 1, 2 * y + 1);
        }
    level = std::move(next);
    side = half;
  }
  return out;
}

}  // namespace kor::render::meadow
