/*
 * Builds a repeating square field of smooth noise, swaps each value for its rank, and packs the
 * numbers that scroll two layers of it. The threshold search samples the field that build returns
 * as a blend of two layers, 1300 and 560 wide, and the drifts in uniform are taken over the same
 * two sizes, so the figures in both places must change together. Both random generators start from
 * fixed seeds, so equal inputs give equal results.
 */
#include "render/ground/clouds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "sim/common/rng.h"

namespace kor::render::clouds {
namespace {

float ease(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float frac(float v) {
  const float f = v - std::floor(v);
  // A tiny negative v such as -1e-9 gives 1 after rounding, which would index past the last texel.
  return f >= 1.0f ? 0.0f : f;
}

// How far a layer has slid across its tile, 0..1.
float drift(double time, double speed, double tile) {
  double v = std::fmod(time * speed / tile, 1.0);
  // fmod keeps the sign of its first argument, so a negative speed lands in -1..0 and is moved up
  // by one tile.
  if (v < 0.0) v += 1.0;
  const float f = static_cast<float>(v);
  return f >= 1.0f ? 0.0f : f;
}

}  // namespace

std::vector<float> build() {
  Pcg32 rng{0x19a7a5d1824b4010ULL, 0xc6d8deebULL};
  std::vector<float> sum(kSide * kSide, 0.0f);
  float amp = 1.0f;
  for (int e = 4; e <= 32; e *= 2) {
    std::vector<float> lattice(static_cast<std::size_t>(e * e));
    for (float& v : lattice) v = rng.next_f32();
    // The modulo wraps the lattice at its edges, which makes the summed field tile without a seam.
    auto at = [&](int x, int y) { return lattice[static_cast<std::size_t>((y % e) * e + (x % e))]; };
    for (int g = 0; g < kSide; ++g)
      for (int j = 0; j < kSide; ++j) {
        const float x = (static_cast<float>(j) + 0.5f) * static_cast<float>(e) / kSide;
        const float y = (static_cast<float>(g) + 0.5f) * static_cast<float>(e) / kSide;
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        const float fx = ease(x - static_cast<float>(cx)), fy = ease(y - static_cast<float>(cy));
        const float a = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
        const float b = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
        sum[static_cast<std::size_t>(g * kSide + j)] += (a + (b - a) * fy) * amp;
      }
    amp *= 0.45f;
  }
  std::vector<std::uint32_t> order(sum.size());
  std::iota(order.begin(), order.end(), 0u);
  // Ties keep their texel order, so the ranks are fully determined.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return std::strong_order(sum[a], sum[b]) < 0; });
  std::vector<float> field(sum.size());
  // With 65536 texels the values run from 0.5/65536 to 65535.5/65536 in equal steps, never
  // reaching 0 or 1.
  for (std::size_t k = 0; k < order.size(); ++k)
    field[order[k]] = (static_cast<float>(k) + 0.5f) / static_cast<float>(sum.size());
  return field;
}

float threshold(const std::vector<float>& field, float cover) {
  Pcg32 rng{0x73111ed33c3e151eULL, 15};
  constexpr int kSamples = 40000;
  constexpr float c = 0.7648422f, s = 0.6442177f;
  std::vector<float> samples(kSamples);
  auto texel = [&](float u, float v) {
    const int col = static_cast<int>(frac(u) * kSide), row = static_cast<int>(frac(v) * kSide);
    return field[static_cast<std::size_t>(row * kSide + col)];
  };
  // A blend of two evenly spread values is not itself evenly spread, so the cut cannot be read off
  // as 1 - cover and is measured from samples.
  for (float& out : samples) {
    const float x = 20000.0f * rng.next_f32();
    const float z = 20000.0f * rng.next_f32();
    const float a = texel(x / 1300.0f, z / 1300.0f);
    const float b = texel((x * c - z * s) / 560.0f, (x * s + z * c) / 560.0f);
    out = a + (b - a) * 0.38f;
  }
  std::sort(samples.begin(), samples.end());
  // A cover of 0.25 picks sorted sample 29999 of 40000, leaving about a quarter above it.
  const auto index = static_cast<std::size_t>((1.0f - std::clamp(cover, 0.0f, 1.0f)) * (kSamples - 1));
  return samples[index];
}

std::array<std::array<float, 4>, 2> uniform(bool on, float threshold, double time) {
  if (!on) return {};
  return {{{drift(time, 5.747764587402344, 1300.0), drift(time, -3.9953973293304443, 1300.0),
            drift(time, 7.853443145751953, 560.0), drift(time, 3.251680374145508, 560.0)},
           {threshold, 0.03f, 0.88f, 1400.0f}}};
}

}  // namespace kor::render::clouds
