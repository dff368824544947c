/*
 * Turns an explosion kind and a seed into the numbers that describe how one blast looks. A
 * generator made from the seed gives a first draw that selects a style by the kind's weights, and
 * further draws vary that style's base values. The generator lives only for the call, so the same
 * kind, seed and override give the same look. Adding or moving a draw therefore changes the looks
 * of existing seeds. Fields a style leaves alone keep the defaults of ExplosionLook.
 */
#include "sim/explosion_look.h"

#include <algorithm>
#include <array>

#include "base/error.h"
#include "sim/num.h"
#include "sim/rng.h"

namespace kor::fx {
namespace {

// Weights of styles 0, 1 and 3 by explosion kind.
constexpr std::array<std::array<float, 3>, 8> kStyleWeights = {{
    {4.0f, 1.5f, 4.5f},
    {4.0f, 1.0f, 5.0f},
    {3.0f, 3.5f, 4.0f},
    {3.5f, 3.0f, 3.5f},
    {1.0f, 7.0f, 2.5f},
    {3.0f, 3.5f, 3.5f},
    {5.0f, 1.5f, 3.5f},
    {3.5f, 3.0f, 3.5f},
}};

constexpr std::uint8_t kTurbineKind = 6;

std::uint8_t pick_style(std::uint8_t kind, float u) {
  const auto& w = kStyleWeights[kind];
  const float x = u * (w[0] + w[1] + w[2]);
  if (x < w[0]) return 0;
  if (x - w[0] < w[1]) return 1;
  if (x - w[0] - w[1] < w[2]) return 3;
  return 0;
}

std::uint32_t count(float v) { return sat_cast<std::uint32_t>(v); }

// Style 0 draws only what its optional values need.
ExplosionLook style0(Pcg32& g) {
  float u[6] = {};
  for (int i = 0; i < 5; ++i) u[i] = g.next_f32();
  const bool glint = u[4] < 0.3f;
  // Drawn only with the glint, so every later draw then sits one place further on; the function
  // takes eight to ten in all.
  if (glint) u[5] = g.next_f32();
  const float w1 = g.next_f32();
  const float w2 = g.next_f32();
  const bool extra = w2 < 0.35f;
  const float w3 = extra ? g.next_f32() : 0.0f;
  const float w4 = g.next_f32();
  ExplosionLook l;
  l.v1 = 0.9f + 0.25f * u[0];
  l.v2 = 0.92f + 0.2f * u[1];
  l.v3 = 1.0f;
  l.v7 = 0.85f + 0.35f * u[2];
  l.v8 = 0.9f + 0.25f * u[3];
  l.v9 = glint ? 0.3f + 0.4f * u[5] : 0.0f;
  l.v10 = 1.0f;
  l.v11 = 1.0f;
  l.v12 = 1.0f;
  l.v13 = 0.45f;
  l.v14 = 0.15f;
  l.v15 = 1.4f;
  l.v16 = 0.85f + 0.35f * w1;
  l.v17 = 1.0f;
  l.v18 = 0.03f;
  l.v19 = 8.0f;
  l.v20 = 3.6f;
  l.v21 = 0.9f;
  l.v23 = extra ? count(2.0f + 2.0f * w3) : 0;
  l.v24 = 0.5f + 0.4f * w4;
  l.v26 = 1.0f;
  l.v27 = 1.0f;
  return l;
}

ExplosionLook style1(const float* u) {
  ExplosionLook l;
  l.v1 = 1.05f + 0.25f * u[0];
  l.v2 = 1.05f + 0.25f * u[1];
  l.v3 = 1.6f + 0.8f * u[2];
  l.v4 = count(3.0f + 3.0f * u[3]);
  l.v5 = 1.0f + 2.0f * u[4];
  l.v6 = 0.6f + 0.4f * u[5];
  l.v7 = 1.25f + 0.35f * u[6];
  l.v8 = 1.1f + 0.3f * u[7];
  l.v9 = 0.5f + 0.5f * u[8];
  l.v10 = 0.75f + 0.2f * u[9];
  l.v11 = 1.1f + 0.3f * u[10];
  l.v12 = 1.0f;
  l.v13 = 0.38f;
  l.v14 = 0.1f;
  l.v15 = 2.4f + u[11];
  l.v16 = 0.5f + 0.3f * u[12];
  l.v17 = 1.0f;
  l.v18 = 0.03f;
  l.v19 = 7.0f;
  l.v20 = 2.6f;
  l.v21 = 0.5f;
  l.v25 = count(10.0f + 8.0f * u[13]);
  l.v26 = 0.6f + 0.3f * u[14];
  l.v27 = 0.8f + 0.2f * u[15];
  return l;
}

ExplosionLook style2(const float* u) {
  ExplosionLook l;
  l.v1 = 0.55f + 0.2f * u[0];
  l.v2 = 0.85f + 0.2f * u[1];
  l.v3 = 0.55f + 0.25f * u[2];
  l.v6 = -1.0f + 0.4f * u[3];
  l.v7 = 0.35f + 0.2f * u[4];
  l.v8 = 1.0f + 0.3f * u[5];
  l.v10 = 1.5f + 0.5f * u[6];
  l.v11 = 1.2f + 0.3f * u[7];
  l.v12 = 0.75f;
  l.v13 = 0.82f;
  l.v14 = 1.0f;
  l.v15 = 0.7f + 0.3f * u[8];
  l.v16 = 1.8f + 0.8f * u[9];
  l.v17 = 1.3f + 0.4f * u[10];
  l.v18 = 0.07f + 0.03f * u[11];
  l.v19 = 9.0f;
  l.v20 = 6.5f;
  l.v21 = 3.6f;
  l.v22 = count(8.0f + 6.0f * u[12]);
  l.v26 = 0.4f + 0.2f * u[13];
  l.v27 = 0.5f + 0.2f * u[14];
  return l;
}

ExplosionLook style3(const float* u) {
  ExplosionLook l;
  l.v1 = 1.1f + 0.25f * u[0];
  l.v2 = 1.1f + 0.2f * u[1];
  l.v3 = 1.2f + 0.4f * u[2];
  l.v4 = count(1.0f + 2.0f * u[3]);
  l.v5 = 10.0f + 4.0f * u[4];
  l.v6 = 0.2f + 0.3f * u[5];
  l.v7 = 0.9f + 0.25f * u[6];
  l.v8 = 1.15f + 0.25f * u[7];
  l.v9 = 0.3f + 0.4f * u[8];
  l.v10 = 1.0f + 0.2f * u[9];
  l.v11 = 1.15f + 0.2f * u[10];
  l.v12 = 1.0f;
  l.v13 = 0.5f;
  l.v14 = 0.18f;
  l.v15 = 1.6f + 0.6f * u[11];
  l.v16 = 0.9f + 0.3f * u[12];
  l.v17 = 1.0f;
  l.v18 = 0.03f;
  l.v19 = 8.0f;
  l.v20 = 3.6f;
  l.v21 = 0.9f;
  l.v23 = count(5.0f + 3.0f * u[13]);
  l.v24 = 0.9f + 0.6f * u[14];
  l.v26 = 1.2f + 0.3f * u[15];
  l.v27 = 1.4f + 0.4f * u[16];
  return l;
}

}  // namespace

ExplosionLook explosion_look(std::uint8_t kind, std::uint64_t seed, std::uint8_t override_style) {
  if (kind >= kStyleWeights.size()) panic("index out of bounds: explosion kind above 7");
  Pcg32 g = Pcg32::from_seed(seed);
  const float pick = g.next_f32();
  std::uint8_t style = pick_style(kind, pick);
  // The weighted draw is taken even when overridden, so the style's own draws start at the same
  // place either way. A value above 3 means no override.
  if (override_style <= 3) style = override_style;

  ExplosionLook l;
  if (style == 0) {
    l = style0(g);
  } else {
    float u[17] = {};
    // Style 3 reads up to u[16], the others no further than u[15].
    const int draws = style == 3 ? 17 : 16;
    for (int i = 0; i < draws; ++i) u[i] = g.next_f32();
    l = style == 1 ? style1(u) : style == 2 ? style2(u) : style3(u);
  }
  // Set after the builders, whose result replaces the whole struct.
  l.style = style;

  // Turbine blasts burn bigger and brighter.
  if (kind == kTurbineKind && style != 2) {
    l.v16 *= 1.6f;
    l.v17 *= 1.2f;
    // The styles that get here set 0.03, so this doubles it; the three values below equal those of
    // style 2.
    l.v18 = std::max(l.v18, 0.06f);
    l.v19 = 9.0f;
    l.v20 = 6.5f;
    l.v21 = 3.6f;
  }
  return l;
}

}  // namespace kor::fx
