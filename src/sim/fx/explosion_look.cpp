/*
 * Turns an explosion kind and a seed into the 27 numbers that describe how the explosion looks. A
 * generator made from the seed picks a style by the kind's weights, then fills an array of draws,
 * and a table turns those draws into values for that style. Style 0 takes a varying number of
 * draws, the others a fixed one. The generator is local, so equal arguments give equal looks and
 * no outside random sequence moves.
 */
#include "sim/fx/explosion_look.h"

#include <algorithm>
#include <array>

#include "base/error.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"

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
  // Reached when rounding, or a u of 1, leaves x at or past the total.
  return 0;
}

// Each look value is a + b x draw; draw -1 takes no draw. Rows are values 1 to 27,
// columns styles 0 to 3. Style 0's draws are numbered u0..u5 then w1..w4 as 6..9.
struct Term {
  float a, b;
  std::int8_t draw;
};
// Row i fills value i + 1. Style 1's value 3 with u[2] = 0.5 is 1.6 + 0.8 * 0.5 = 2.0. A new draw
// index must stay below the number of draws explosion_look takes for that style.
constexpr Term kTerms[27][4] = {
    {{0.9f, 0.25f, 0}, {1.05f, 0.25f, 0}, {0.55f, 0.2f, 0}, {1.1f, 0.25f, 0}},
    {{0.92f, 0.2f, 1}, {1.05f, 0.25f, 1}, {0.85f, 0.2f, 1}, {1.1f, 0.2f, 1}},
    {{1.0f, 0.0f, -1}, {1.6f, 0.8f, 2}, {0.55f, 0.25f, 2}, {1.2f, 0.4f, 2}},
    {{0.0f, 0.0f, -1}, {3.0f, 3.0f, 3}, {0.0f, 0.0f, -1}, {1.0f, 2.0f, 3}},
    {{0.0f, 0.0f, -1}, {1.0f, 2.0f, 4}, {0.0f, 0.0f, -1}, {10.0f, 4.0f, 4}},
    {{0.0f, 0.0f, -1}, {0.6f, 0.4f, 5}, {-1.0f, 0.4f, 3}, {0.2f, 0.3f, 5}},
    {{0.85f, 0.35f, 2}, {1.25f, 0.35f, 6}, {0.35f, 0.2f, 4}, {0.9f, 0.25f, 6}},
    {{0.9f, 0.25f, 3}, {1.1f, 0.3f, 7}, {1.0f, 0.3f, 5}, {1.15f, 0.25f, 7}},
    {{0.3f, 0.4f, 5}, {0.5f, 0.5f, 8}, {0.0f, 0.0f, -1}, {0.3f, 0.4f, 8}},
    {{1.0f, 0.0f, -1}, {0.75f, 0.2f, 9}, {1.5f, 0.5f, 6}, {1.0f, 0.2f, 9}},
    {{1.0f, 0.0f, -1}, {1.1f, 0.3f, 10}, {1.2f, 0.3f, 7}, {1.15f, 0.2f, 10}},
    {{1.0f, 0.0f, -1}, {1.0f, 0.0f, -1}, {0.75f, 0.0f, -1}, {1.0f, 0.0f, -1}},
    {{0.45f, 0.0f, -1}, {0.38f, 0.0f, -1}, {0.82f, 0.0f, -1}, {0.5f, 0.0f, -1}},
    {{0.15f, 0.0f, -1}, {0.1f, 0.0f, -1}, {1.0f, 0.0f, -1}, {0.18f, 0.0f, -1}},
    {{1.4f, 0.0f, -1}, {2.4f, 1.0f, 11}, {0.7f, 0.3f, 8}, {1.6f, 0.6f, 11}},
    {{0.85f, 0.35f, 6}, {0.5f, 0.3f, 12}, {1.8f, 0.8f, 9}, {0.9f, 0.3f, 12}},
    {{1.0f, 0.0f, -1}, {1.0f, 0.0f, -1}, {1.3f, 0.4f, 10}, {1.0f, 0.0f, -1}},
    {{0.03f, 0.0f, -1}, {0.03f, 0.0f, -1}, {0.07f, 0.03f, 11}, {0.03f, 0.0f, -1}},
    {{8.0f, 0.0f, -1}, {7.0f, 0.0f, -1}, {9.0f, 0.0f, -1}, {8.0f, 0.0f, -1}},
    {{3.6f, 0.0f, -1}, {2.6f, 0.0f, -1}, {6.5f, 0.0f, -1}, {3.6f, 0.0f, -1}},
    {{0.9f, 0.0f, -1}, {0.5f, 0.0f, -1}, {3.6f, 0.0f, -1}, {0.9f, 0.0f, -1}},
    {{0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}, {8.0f, 6.0f, 12}, {0.0f, 0.0f, -1}},
    {{2.0f, 2.0f, 8}, {0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}, {5.0f, 3.0f, 13}},
    {{0.5f, 0.4f, 9}, {0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}, {0.9f, 0.6f, 14}},
    {{0.0f, 0.0f, -1}, {10.0f, 8.0f, 13}, {0.0f, 0.0f, -1}, {0.0f, 0.0f, -1}},
    {{1.0f, 0.0f, -1}, {0.6f, 0.3f, 14}, {0.4f, 0.2f, 13}, {1.2f, 0.3f, 15}},
    {{1.0f, 0.0f, -1}, {0.8f, 0.2f, 15}, {0.5f, 0.2f, 14}, {1.4f, 0.4f, 16}},
};

std::uint32_t count(float v) { return sat_cast<std::uint32_t>(v); }

// Style 0 draws only what its optional values need; the optional values are 0 without.
void draw_style0(Pcg32& g, float* u, bool& glint, bool& extra) {
  for (int i = 0; i < 5; ++i) u[i] = g.next_f32();
  // u[4] only decides whether u[5] is drawn. Skipping it moves the later draws one place up the
  // sequence, so the order here is part of what a seed means.
  glint = u[4] < 0.3f;
  if (glint) u[5] = g.next_f32();
  u[6] = g.next_f32();
  u[7] = g.next_f32();
  extra = u[7] < 0.35f;
  if (extra) u[8] = g.next_f32();
  u[9] = g.next_f32();
}

// The array counts from 0 and the fields from 1. Values 4, 22, 23 and 25 become whole counts.
ExplosionLook from_values(const float* v) {
  ExplosionLook l;
  l.v1 = v[0], l.v2 = v[1], l.v3 = v[2], l.v4 = count(v[3]), l.v5 = v[4], l.v6 = v[5], l.v7 = v[6];
  l.v8 = v[7], l.v9 = v[8], l.v10 = v[9], l.v11 = v[10], l.v12 = v[11], l.v13 = v[12], l.v14 = v[13];
  l.v15 = v[14], l.v16 = v[15], l.v17 = v[16], l.v18 = v[17], l.v19 = v[18], l.v20 = v[19];
  l.v21 = v[20], l.v22 = count(v[21]), l.v23 = count(v[22]), l.v24 = v[23], l.v25 = count(v[24]);
  l.v26 = v[25], l.v27 = v[26];
  return l;
}

}  // namespace

ExplosionLook explosion_look(std::uint8_t kind, std::uint64_t seed, std::uint8_t override_style) {
  if (kind >= kStyleWeights.size()) panic("index out of bounds: explosion kind above 7");
  Pcg32 g = Pcg32::from_seed(seed);
  // Drawn even when an override follows, so a forced style sees the same later draws as when the
  // weights choose it.
  const float pick = g.next_f32();
  std::uint8_t style = pick_style(kind, pick);
  // 0 to 3 forces a style; anything higher leaves the weighted pick.
  if (override_style <= 3) style = override_style;

  float u[17] = {};
  // Both start true so that the clearing below can affect only style 0.
  bool glint = true, extra = true;
  if (style == 0) {
    draw_style0(g, u, glint, extra);
  } else {
    const int n = style == 3 ? 17 : 16;
    for (int i = 0; i < n; ++i) u[i] = g.next_f32();
  }
  float values[27];
  for (int i = 0; i < 27; ++i) {
    const Term& t = kTerms[i][style];
    values[i] = t.draw < 0 ? t.a : t.a + t.b * u[t.draw];
  }
  // A skipped draw leaves u at 0, but the table would still give the base value, 0.3 here and 2
  // for value 23, so both must be cleared explicitly.
  if (!glint) values[8] = 0.0f;
  if (!extra) values[22] = 0.0f;
  ExplosionLook l = from_values(values);
  l.style = style;

  // Turbine blasts burn bigger and brighter.
  if (kind == kTurbineKind && style != 2) {
    l.v16 *= 1.6f;
    l.v17 *= 1.2f;
    l.v18 = std::max(l.v18, 0.06f);
    // These three replace the table's values with the ones style 2 already has, which is why style
    // 2 needs no change.
    l.v19 = 9.0f;
    l.v20 = 6.5f;
    l.v21 = 3.6f;
  }
  return l;
}

}  // namespace kor::fx
