/*
 * Samples the sky over the whole sphere of directions, projects its radiance onto nine basis
 * functions and scales the sums into coefficients for diffuse light. The colours come from a table
 * picked by map, with a glow around the sun added to them. The three nine-entry lists, kBasis,
 * kBand and poly, share one order and must be rearranged together.
 */
#include "render/ground/sky.h"

#include <algorithm>
#include <cmath>

namespace kor::render::sky {
namespace {

using V3 = std::array<float, 3>;
struct Colours {
  V3 zenith, horizon, ground;
};
constexpr std::array<Colours, 8> kSky{{
    {{0.11f, 0.2f, 0.42f}, {0.78f, 0.62f, 0.46f}, {0.16f, 0.13f, 0.09f}},
    {{0.2f, 0.32f, 0.55f}, {0.86f, 0.74f, 0.58f}, {0.42f, 0.34f, 0.24f}},
    {{0.14f, 0.24f, 0.44f}, {0.74f, 0.72f, 0.7f}, {0.24f, 0.23f, 0.21f}},
    {{0.012f, 0.018f, 0.04f}, {0.06f, 0.055f, 0.055f}, {0.025f, 0.025f, 0.028f}},
    {{0.2f, 0.3f, 0.46f}, {0.74f, 0.78f, 0.84f}, {0.5f, 0.53f, 0.58f}},
    {{0.3f, 0.32f, 0.36f}, {0.56f, 0.58f, 0.62f}, {0.14f, 0.15f, 0.13f}},
    {{0.09f, 0.08f, 0.17f}, {0.78f, 0.36f, 0.17f}, {0.07f, 0.05f, 0.045f}},
    {{0.13f, 0.25f, 0.52f}, {0.84f, 0.68f, 0.5f}, {0.3f, 0.19f, 0.11f}},
}};

constexpr std::array<float, 9> kBasis{0.282095f, 0.488603f, 0.488603f, 0.488603f, 1.092548f,
                                      1.092548f, 0.315392f, 1.092548f, 0.546274f};
// Cosine lobe factors per band, already divided by pi: 1, 2/3 and 1/4.
constexpr std::array<float, 9> kBand{1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};

// Expects t within 0 to 1; the callers clamp it first.
float hermite(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

std::array<Vec4, 9> ambient(const std::array<float, 3>& sun, const std::array<float, 3>& sun_col, std::uint8_t map) {
  // A map number above 7 uses the last row instead of reading past the table.
  const Colours& k = kSky[std::min<std::size_t>(map, 7)];
  const V3 sc{0.35f * sun_col[0], 0.35f * sun_col[1], 0.35f * sun_col[2]};
  constexpr int kTheta = 64, kPhi = 128;
  const float pi = 3.14159265358979f;
  const float dtheta = pi / kTheta, dphi = 2.0f * pi / kPhi;
  // Doubles limit the rounding error of summing 8192 samples.
  std::array<std::array<double, 3>, 9> acc{};
  for (int i = 0; i < kTheta; ++i) {
    const float theta = (static_cast<float>(i) + 0.5f) / kTheta * pi;
    const float st = std::sin(theta), ct = std::cos(theta);
    // The sample's solid angle; the sine shrinks it towards the poles, where the grid's directions
    // crowd together.
    const float dw = st * dtheta * dphi;
    for (int j = 0; j < kPhi; ++j) {
      const float phi = (static_cast<float>(j) + 0.5f) / kPhi * 2.0f * pi;
      const float dx = st * std::cos(phi), dy = ct, dz = st * std::sin(phi);
      V3 c{};
      if (dy > 0.0f) {
        const float q = std::pow(hermite(std::min(dy / 0.7f, 1.0f)), 0.7f);
        for (int ch = 0; ch < 3; ++ch) c[ch] = k.horizon[ch] + (k.zenith[ch] - k.horizon[ch]) * q;
      } else {
        // Below the horizon the blend reaches the full ground colour at dy = -0.2.
        const float t = hermite(std::clamp(dy / -0.2f, 0.0f, 1.0f));
        for (int ch = 0; ch < 3; ++ch) c[ch] = k.horizon[ch] + (k.ground[ch] - k.horizon[ch]) * t;
      }
      const float s = std::max(dx * sun[0] + dy * sun[1] + dz * sun[2], 0.0f);
      // A wide, faint lobe plus a narrow, strong one; directions facing away from the sun have s =
      // 0 and get neither.
      const float glow = 0.25f * std::pow(s, 12.0f) + 0.8f * std::pow(s, 90.0f);
      const std::array<float, 9> poly{1.0f,    dy,      dz, dx, dx * dy, dy * dz, 3.0f * dz * dz - 1.0f,
                                      dx * dz, dx * dx - dy * dy};
      for (int ch = 0; ch < 3; ++ch) {
        const float radiance = 0.8f * c[ch] + sc[ch] * glow;
        for (int b = 0; b < 9; ++b) acc[b][ch] += radiance * kBasis[b] * poly[b] * dw;
      }
    }
  }
  std::array<Vec4, 9> out{};
  for (int b = 0; b < 9; ++b)
    for (int ch = 0; ch < 3; ++ch)
      out[b][ch] = static_cast<float>(kBand[b] * kBasis[b] * acc[b][ch]);
  return out;
}

}  // namespace kor::render::sky
