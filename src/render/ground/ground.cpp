/*
 * Bakes terrain cells into the heights, half-float fields and colours that the ground is drawn
 * from. cell_texels does the work for one cell, calling albedo for the colour and to_half for the
 * packing; build_tiles repeats it over a rectangle and prepare over the whole grid, keeping a copy
 * of the source layers. upload compares the terrain with that copy, rebuilds the cells that differ
 * and returns the requested rectangle from the snapshot. The copied layers and the baked texels
 * must be updated together, or later changes go unnoticed.
 */
#include "render/ground/ground.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sim/common/noise.h"
#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/maps/volcano.h"
#include "sim/terrain/terrain.h"

namespace kor::render::ground {
namespace {

using Rgb = std::array<float, 3>;

// The 8-bit sRGB decode, once per byte value.
const std::array<float, 256>& srgb_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      t[static_cast<std::size_t>(c)] =
          static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// The arguments index the table unchecked and must lie in 0..255. The result is linear, so the
// blending in albedo happens in linear light.
Rgb srgb(int r, int g, int b) {
  const auto& t = srgb_table();
  return {t[static_cast<std::size_t>(r)], t[static_cast<std::size_t>(g)], t[static_cast<std::size_t>(b)]};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The limits may be given in falling order, which reverses the ramp: ramp(0.79, 0.86, 0.72) is
// -0.07 / -0.14 = 0.5. They must not be equal.
float ramp(float v, float a, float b) { return clamp01((v - a) / (b - a)); }
// Eases a weight at both ends; it expects 0..1, so callers clamp first.
float ss(float t) { return t * t * (3.0f - 2.0f * t); }
Rgb mix(const Rgb& p, const Rgb& q, float w) {
  return {p[0] + (q[0] - p[0]) * w, p[1] + (q[1] - p[1]) * w, p[2] + (q[2] - p[2]) * w};
}
Rgb scale(const Rgb& c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }

float n2(double x, double z) { return static_cast<float>(noise::value2d(x, z)); }

float fbm2(double s, double ox, double oz, double x, double z) {
  const double px = s * x + ox, pz = s * z + oz;
  // Dividing by the sum of the weights, 0.75, keeps the result in the range of a single octave.
  // The offsets stop the two lattices from lining up at the origin.
  return (0.5f * n2(px, pz) + 0.25f * n2(2.03 * px + 1.7, 2.03 * pz + 9.2)) / 0.75f;
}

float fbm3(double s, double ox, double oz, double x, double z) {
  const double px = s * x + ox, pz = s * z + oz;
  const double qx = 2.03 * px + 1.7, qz = 2.03 * pz + 9.2;
  const double rx = 2.03 * qx + 1.7, rz = 2.03 * qz + 9.2;
  return (0.5f * n2(px, pz) + 0.25f * n2(qx, qz) + 0.125f * n2(rx, rz)) / 0.875f;
}

// All four borders count as inside, so a point on a shared border matches both neighbours and the
// first in the list wins.
template <class R>
bool inside(const R& r, float x, float z) {
  return x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1;
}

// Looks up the block first and the plots only when the block's kind is neither 1 nor 2. Ground
// outside the blocks and ground in a block without a plot each have one flat colour.
Rgb city_colour(const Terrain& t, float x, float z, float l1) {
  if (!t.city) return srgb(58, 58, 59);
  const City& c = *t.city;
  const CityBlock* block = nullptr;
  for (const CityBlock& b : c.blocks)
    if (inside(b, x, z)) {
      block = &b;
      break;
    }
  if (!block) return srgb(58, 58, 59);
  const float k = fbm2(0.05, 2, 5, x, z);
  if (block->kind == 1) return mix(srgb(141, 133, 120), srgb(155, 146, 130), k);
  if (block->kind == 2)
    return mix(srgb(138, 125, 102), mix(srgb(86, 105, 44), srgb(107, 116, 51), k), ss(clamp01(4.0f * (l1 - 0.05f))));
  for (const Plot& p : c.plots) {
    if (!inside(p, x, z)) continue;
    if (p.kind == 2) return mix(srgb(122, 114, 102), srgb(133, 124, 108), k);
    const float wx = p.x1 - p.x0, wz = p.z1 - p.z0;
    // Measures across the plot's shorter side: 0 on the long middle line and 1 at the long edges,
    // which shades from 0.8 up to full brightness. The max avoids dividing by zero on a plot
    // without width.
    const float d = wz > wx ? std::fabs(x - 0.5f * (p.x0 + p.x1)) / std::max(0.5f * wx, 1e-6f)
                            : std::fabs(z - 0.5f * (p.z0 + p.z1)) / std::max(0.5f * wz, 1e-6f);
    return scale(mix(srgb(90, 85, 78), srgb(103, 96, 90), k), 0.8f + 0.2f * std::min(d, 1.0f));
  }
  return srgb(42, 40, 38);
}

float ice_thickness(float x, float z) {
  if (!lake::is_ice(x, z)) return 0.0f;
  const FloeCell f = ice::floe_at(x, z);
  // Thickness is read at the floe's seed point instead of at (x, z), so the whole floe gets one
  // value.
  const auto c = ice::seed_point(f.x, f.z);
  return ice::thickness_at(c[0], c[1]);
}

}  // namespace

// Converts by integer arithmetic on the bits, rounding to the nearest half and ties to the even
// one. Infinity keeps its sign, a NaN stays a NaN through the 0x200 bit, and magnitudes from 65520
// up become infinity.
std::uint16_t to_half(float v) {
  const std::uint32_t f = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t sign = (f >> 16) & 0x8000u;
  const std::uint32_t abs = f & 0x7fffffffu;
  if (abs >= 0x7f800000u) return static_cast<std::uint16_t>(sign | 0x7c00u | (abs > 0x7f800000u ? 0x200u : 0u));
  if (abs >= 0x477ff000u) return static_cast<std::uint16_t>(sign | 0x7c00u);  // rounds past the largest half
  if (abs < 0x38800000u) {
    // Below the smallest normal half: a subnormal, rounded on the shifted mantissa.
    if (abs < 0x33000000u) return static_cast<std::uint16_t>(sign);
    // Restores the implicit leading bit, then shifts so that the result counts steps of 2^-24. For
    // 2^-24 itself e is 103 and the shift 23, which gives 1. Rounding up to 0x400 is harmless,
    // since those bits are the smallest normal half.
    const std::uint32_t e = abs >> 23;
    const std::uint32_t m = (abs & 0x7fffffu) | 0x800000u;
    const std::uint32_t shift = 126u - e;  // 14 + (113 - e) - 1 ... lands the value on 2^-24 units
    const std::uint32_t q = m >> shift;
    const std::uint32_t rem = m & ((1u << shift) - 1u);
    const std::uint32_t halfway = 1u << (shift - 1u);
    std::uint32_t r = q;
    if (rem > halfway || (rem == halfway && (q & 1u))) ++r;
    return static_cast<std::uint16_t>(sign | r);
  }
  // Moves the exponent bias from 127 to 15 and drops 13 mantissa bits: 1.0f is 0x3f800000 and
  // becomes 0x3c00.
  std::uint32_t h = ((abs - 0x38000000u) >> 13);
  const std::uint32_t rem = abs & 0x1fffu;
  // A carry out of the mantissa runs into the exponent, which is the correct next value; overflow
  // was caught above.
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) ++h;
  return static_cast<std::uint16_t>(sign | h);
}

// Exact for finite values, since a float can hold every half. Subnormals are m steps of 2^-24, and
// exponent 31 carries infinity and NaN across.
float from_half(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000u) << 16;
  const std::uint32_t e = (h >> 10) & 0x1fu;
  const std::uint32_t m = h & 0x3ffu;
  if (e == 0) {
    const float v = std::ldexp(static_cast<float>(m), -24);
    return sign ? -v : v;
  }
  if (e == 31) return std::bit_cast<float>(sign | 0x7f800000u | (m << 13));
  return std::bit_cast<float>(sign | ((e + 112u) << 23) | (m << 13));
}

// Paints a cell in layers, each mix covering part of what came before, so the order of the steps
// decides what stays visible. Layers 6 and 7 come last and mark whatever surface lies beneath. The
// ice argument matters only on the Lake map, where 0 means the cell is not ice.
std::array<float, 3> albedo(const Terrain& t, int i, int j, float ice) {
  const std::size_t c = terrain::cell_index(i, j);
  const float x = 1.25f * static_cast<float>(i) - 260.0f, z = 1.25f * static_cast<float>(j) - 260.0f;
  auto L = [&](int k) { return t.layer(k)[c]; };
  const float h = L(0), l2 = L(2), l4 = L(4), l5 = L(5), l6 = L(6), l7 = L(7);
  const glm::vec3 nrm = t.cell_normal(i, j);
  const float nx = nrm.x, ny = nrm.y, nz = nrm.z;
  const Map m = static_cast<Map>(t.map);
  Rgb col{};
  float a = 0.0f, b = 0.0f;
  // Two noise values at different scales for each map family; a mostly varies detail and b the
  // broad patches. City leaves both at 0, because city_colour makes its own noise.
  switch (m) {
    case Map::Valley:
    case Map::Port:
    case Map::Wind:
      a = fbm2(0.07, 8, 1, x, z);
      b = fbm3(0.028, 2, 5, x, z);
      break;
    case Map::Desert:
      a = fbm2(0.09, 8, 1, x, z);
      b = fbm3(0.02, 2, 5, x, z);
      break;
    case Map::City:
      break;
    default:
      a = fbm2(0.11, 8, 1, x, z);
      b = fbm3(0.03, 2, 5, x, z);
  }

  switch (m) {
    case Map::Valley:
    case Map::Port:
    case Map::Wind: {
      col = mix(srgb(88, 112, 46), srgb(122, 120, 57), ss(ramp(b, 0.35f, 0.7f)));
      col = mix(col, srgb(152, 137, 76), 0.6f * (1.0f - l2) * ss(ramp(a, 0.55f, 0.8f)));
      if (l2 > 0.0f) col = mix(col, mix(srgb(59, 63, 34), srgb(76, 59, 39), a), 0.9f * l2);
      // ny shrinks as the ground steepens, so rock starts at 0.86 and is complete at 0.72. The
      // larger of the layer 5 and slope weights wins, so the two do not add up.
      const float r = std::max(ss(ramp(l5, 0.1f, 0.5f)), ss(ramp(ny, 0.86f, 0.72f)));
      if (r > 0.0f) col = mix(col, mix(srgb(124, 119, 108), srgb(85, 82, 74), a), r);
      // Three bands toward lower ground, each painted over the last. Their ramps are 0 at the
      // height each test names, so no step shows there.
      if (h < 1.1f) col = mix(col, srgb(160, 141, 104), 0.85f * ss(ramp(h, 1.1f, 0.45f)));
      if (h < 0.35f) col = mix(col, srgb(106, 91, 68), ss(ramp(h, 0.35f, -0.05f)));
      if (h < -0.3f) col = mix(col, srgb(59, 58, 44), ss(ramp(h, -0.3f, -1.2f)));
      if (m == Map::Wind) {
        col = mix(col, mix(srgb(74, 59, 51), srgb(91, 74, 58), a), 0.55f * (1.0f - l2) * ss(ramp(b, 0.4f, 0.75f)));
        // The channel weights add up to 1, so 0.7 of the colour plus g leaves a grey unchanged and
        // only pulls other colours toward it; 0.86 then darkens the lot.
        const float g = 0.3f * (0.3f * col[0] + 0.5f * col[1] + 0.2f * col[2]);
        for (float& ch : col) ch = 0.86f * (0.7f * ch + g);
      }
      // Comes after the Wind map's greying, so that track colours are not muted by it.
      if (l4 > 0.0f) {
        const float mm = n2(0.4 * x, 0.4 * z);
        const Rgb track = m == Map::Wind ? mix(srgb(119, 115, 106), srgb(94, 90, 82), mm)
                                         : mix(srgb(109, 85, 55), srgb(77, 61, 43), mm);
        col = mix(col, track, 0.9f * l4);
      }
      if (l6 > 0.0f) col = mix(col, {0.035f, 0.028f, 0.02f}, 0.3f * l6);
      if (l7 > 0.0f)
        col = mix(col, mix(srgb(110, 74, 44), srgb(74, 50, 32), n2(0.9 * x + 4.0, 0.9 * z + 1.0)), 0.9f * l7);
      break;
    }
    case Map::Desert: {
      col = mix(srgb(210, 173, 116), srgb(224, 192, 138), ss(ramp(b, 0.35f, 0.7f)));
      // Tints slopes whose normal leans along a fixed horizontal direction; the two factors form a
      // unit vector, so the product is how far the normal leans that way.
      col = mix(col, srgb(199, 156, 98),
                0.6f * ss(ramp(ny, 0.96f, 0.86f)) * ss(clamp01(4.0f * (0.82110924f * nx - 0.57077104f * nz))));
      col = mix(col, srgb(185, 154, 112), 0.35f * ss(ramp(a, 0.55f, 0.85f)));
      const float r = ss(ramp(l5, 0.1f, 0.5f));
      if (r > 0.0f) {
        // Rock bands follow height and repeat about every 3.7 m, 2 pi / 1.7; the noise in a shifts
        // them so they do not run dead level.
        const float bb = 0.5f + 0.5f * std::sin(2.0f * a + 1.7f * h);
        const Rgb k = mix(mix(srgb(156, 90, 58), srgb(184, 122, 80), bb), srgb(122, 68, 48), ss(ramp(b, 0.6f, 0.9f)));
        // The floor of 0.35 keeps rock partly visible where the ground is flat.
        col = mix(col, k, r * std::max(ss(ramp(ny, 0.99f, 0.9f)), 0.35f));
      }
      if (l6 > 0.0f) col = mix(col, {0.04f, 0.032f, 0.024f}, 0.3f * l6);
      if (l7 > 0.0f) col = mix(col, {col[0] * 0.66f, col[1] * 0.6f, col[2] * 0.52f}, 0.9f * l7);
      break;
    }
    case Map::City: {
      col = city_colour(t, x, z, L(1));
      if (l6 > 0.0f) col = mix(col, {0.03f, 0.026f, 0.022f}, 0.4f * l6);
      break;
    }
    case Map::Lake: {
      if (ice > 0.0f) {
        // Thickness 0.4 gives k = 0.5: the first blend has then fully reached its second colour,
        // and the third has only come in by about 2 percent.
        const float k = ss(ramp(ice, 0.18f, 0.62f));
        col = mix(mix(srgb(29, 42, 53), srgb(95, 125, 147), ss(clamp01(2.0f * k))), srgb(200, 212, 222),
                  ss(ramp(k, 0.45f, 1.0f)));
        col = mix(col, srgb(221, 229, 236), ss(ramp(h, 0.15f, 0.6f)));
      } else {
        col = mix(srgb(223, 230, 238), srgb(238, 242, 246), ss(ramp(b, 0.3f, 0.75f)));
        col = mix(col, mix(srgb(168, 173, 176), srgb(138, 138, 132), a), 0.55f * l2);
        // Rock needs either layer 5 or a steep slope to appear at all, and the last factor then
        // holds it to a quarter on nearly flat ground.
        const float w = (0.75f + 0.25f * b) *
                        clamp01(std::max(ss(ramp(l5, 0.1f, 0.5f)), ss(ramp(ny, 0.84f, 0.66f)))) *
                        std::max(ss(ramp(ny, 0.95f, 0.7f)), 0.25f);
        col = mix(col, mix(srgb(76, 76, 74), srgb(107, 104, 98), a), w);
      }
      if (l6 > 0.0f) col = mix(col, {0.05f, 0.045f, 0.04f}, 0.45f * l6);
      if (l7 > 0.0f) col = mix(col, srgb(74, 61, 48), 0.9f * l7);
      break;
    }
    case Map::Volcano: {
      const auto v = static_cast<float>(volcano::ground_shape_at(x, z));
      col = mix(srgb(75, 69, 65), srgb(95, 87, 80), ss(ramp(b, 0.3f, 0.75f)));
      col = mix(col, srgb(56, 50, 46), 0.5f * ss(ramp(a, 0.55f, 0.85f)));
      col = mix(col, mix(srgb(92, 48, 34), srgb(122, 64, 41), a), 0.85f * v);
      col = mix(col, mix(srgb(58, 55, 52), srgb(42, 40, 38), a),
                0.9f * clamp01(std::max(ss(ramp(l5, 0.1f, 0.5f)), ss(ramp(ny, 0.86f, 0.7f)))));
      col = mix(col, srgb(58, 50, 38), 0.7f * l2);
      const float lava = L(3);
      // Very low values of layer 3 stand for no lava. Where there is some, the colour is replaced
      // and not mixed, so the tints above are lost and only layers 6 and 7 still show.
      if (lava > -900.0f) col = mix(srgb(29, 27, 26), srgb(42, 38, 36), lava < 0.0f ? a : 0.4f * a);
      if (l6 > 0.0f) col = mix(col, {0.03f, 0.025f, 0.02f}, 0.3f * l6);
      if (l7 > 0.0f) col = mix(col, scale(col, 0.7f), 0.9f * l7);
      break;
    }
    case Map::Canyon: {
      // A winding line along z that parts the map into two sides, each with its own middle-level
      // and track colours.
      const float xr = 8.0f + 16.0f * std::sin((z - 58.0f) / 95.0f) + 6.0f * std::sin(z / 41.0f);
      // Sorts heights into steps of 10 m centred on 16, 26, 36 and so on: a height of 27 gives 1,
      // and anything below 21 gives 0.
      const int k = std::max(static_cast<int>(std::round((h - 16.0f) / 10.0f)), 0);
      if (k == 0) {
        col = mix(srgb(185, 138, 90), srgb(201, 157, 108), ss(ramp(b, 0.3f, 0.75f)));
      } else if (k <= 2) {
        const float tt = ss(ramp(b, 0.3f, 0.75f));
        col = x > xr ? mix(srgb(155, 139, 120), srgb(170, 150, 130), tt) : mix(srgb(176, 116, 80), srgb(160, 97, 63), tt);
      } else {
        col = mix(srgb(167, 122, 82), srgb(148, 112, 78), ss(ramp(b, 0.35f, 0.8f)));
      }
      col = mix(col, scale(col, 0.82f), 0.5f * ss(ramp(a, 0.55f, 0.85f)));
      col = mix(col, mix(srgb(109, 83, 64), srgb(92, 70, 54), a), ss(ramp(h, 12.0f, 4.0f)));
      if (l4 > 0.0f) {
        const float mm = n2(0.4 * x, 0.4 * z);
        const Rgb track = x > xr ? mix(srgb(196, 178, 150), srgb(178, 160, 132), mm)
                                 : mix(srgb(185, 141, 102), srgb(167, 125, 88), mm);
        col = mix(col, track, 0.85f * l4);
      }
      const float s = ss(ramp(ny, 0.86f, 0.6f));
      if (s > 0.0f) {
        // Bands repeat about every 4.8 m of height and are painted after the tracks, so a steep
        // face hides a track that crosses it.
        const float bb = 0.5f + 0.5f * std::sin(1.5f * a + 1.3f * h);
        const Rgb strata =
            mix(mix(srgb(154, 86, 52), srgb(191, 132, 85), bb), srgb(124, 65, 40), 0.5f * ss(ramp(h, 30.0f, 4.0f)));
        col = mix(col, strata, s);
      }
      col = mix(col, srgb(138, 95, 64), 0.5f * ss(ramp(l5, 0.1f, 0.5f)));
      col = mix(col, srgb(90, 74, 50), 0.6f * l2);
      if (l6 > 0.0f) col = mix(col, {0.035f, 0.028f, 0.02f}, 0.3f * l6);
      if (l7 > 0.0f) col = mix(col, scale(col, 0.7f), 0.9f * l7);
      break;
    }
  }
  return col;
}

// The ice thickness is worked out once and shared by the colour and the second field, so the two
// agree on which cells are ice.
CellTexels cell_texels(const Terrain& t, int i, int j) {
  const std::size_t c = terrain::cell_index(i, j);
  const float x = 1.25f * static_cast<float>(i) - 260.0f, z = 1.25f * static_cast<float>(j) - 260.0f;
  const Map m = static_cast<Map>(t.map);
  const float ice = m == Map::Lake ? ice_thickness(x, z) : 0.0f;
  const Rgb col = albedo(t, i, j, ice);
  float g = t.layer(terrain::kGrass)[c];
  if (m == Map::Desert || m == Map::Volcano || m == Map::Canyon) g = 0.0f;
  // On the Lake map this channel carries ice in place of grass. The added 0.3 keeps even thin ice
  // well apart from the 0 of other ground.
  if (m == Map::Lake) g = ice > 0.0f ? ice + 0.3f : 0.0f;
  CellTexels out;
  // Height is kept at full precision here and again as a half in the first field.
  out.height = t.layer(terrain::kHeight)[c];
  out.fields = {to_half(out.height), to_half(g), to_half(t.layer(terrain::kForest)[c]),
                to_half(t.layer(terrain::kWaterDistance)[c])};
  out.ground = {to_half(col[0]), to_half(col[1]), to_half(col[2]), to_half(1.0f)};
  return out;
}

std::array<std::vector<float>, 8> copy_layers(const Terrain& t) {
  std::array<std::vector<float>, 8> layers;
  for (int k = 0; k < 8; ++k) layers[k].assign(t.layer(k).begin(), t.layer(k).end());
  return layers;
}

Tiles all_texels(const Terrain& t) { return build_tiles(t, Rect{}); }

GroundSnapshot prepare(const Terrain& t) {
  GroundSnapshot s;
  s.layers = copy_layers(t);
  Tiles all = all_texels(t);
  s.heights = std::move(all.heights);
  s.fields = std::move(all.fields);
  s.ground = std::move(all.ground);
  s.map = t.map;
  return s;
}

namespace {

template <class T>
std::vector<T> rows_of(const std::vector<T>& all, Rect r) {
  std::vector<T> out;
  out.reserve(std::size_t{r.width()} * r.rows());
  // Both borders of the rectangle are inclusive, hence the <= here and the + 1 on the row's end.
  for (std::uint32_t z = r.z0; z <= r.z1; ++z) {
    const auto row = all.begin() + static_cast<std::ptrdiff_t>(std::size_t{z} * kSide);
    out.insert(out.end(), row + r.x0, row + r.x1 + 1);
  }
  return out;
}

// Compares bits, not values: a NaN equals itself and is not rebuilt on each call, while 0 and -0
// count as different.
bool same_bits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

}  // namespace

// Brings the whole snapshot up to date, whatever the rectangle. A changed cell outside rect is
// stored but not returned, and the next call no longer sees it as changed, so the caller's
// rectangle has to cover what it needs sent.
Tiles upload(GroundSnapshot& s, const Terrain& t, Rect rect, std::size_t* rebuilt) {
  std::size_t count = 0;
  // The map selects the colour rules, so a different one makes all stored texels stale.
  if (s.map != t.map) {
    s = prepare(t);
    count = kTexels;
  } else {
    std::vector<std::uint32_t> cells;
    for (int j = 0; j < kSide; ++j) {
      const std::size_t row = std::size_t(j) * kSide;
      bool differs = false;
      // Whole rows are compared first, so untouched rows cost eight comparisons and no work per
      // cell.
      for (int k = 0; k < 8 && !differs; ++k) differs = !same_bits(&s.layers[k][row], &t.layer(k)[row], kSide);
      if (!differs) continue;
      for (int i = 0; i < kSide; ++i) {
        const std::size_t n = row + std::size_t(i);
        bool other = false;
        // Runs through all the layers even after a difference, because each changed value has to
        // reach the snapshot.
        for (int k = 1; k < 8; ++k) {
          const float v = t.layer(k)[n];
          if (!same_bits(&s.layers[k][n], &v, 1)) {
            s.layers[k][n] = v;
            other = true;
          }
        }
        const float h = t.layer(0)[n];
        if (!same_bits(&s.layers[0][n], &h, 1)) {
          s.layers[0][n] = h;
          // A height also shapes the normals of the cells beside it, and albedo reads those, so
          // the four side neighbours are rebuilt too. At the border the clamp repeats the cell
          // itself.
          const int il = std::max(i - 1, 0), ir = std::min(i + 1, kSide - 1);
          const int jl = std::max(j - 1, 0), jr = std::min(j + 1, kSide - 1);
          for (auto [ci, cj] : {std::pair{i, j}, {il, j}, {ir, j}, {i, jl}, {i, jr}})
            cells.push_back(static_cast<std::uint32_t>(cj * kSide + ci));
        } else if (other) {
          cells.push_back(static_cast<std::uint32_t>(n));
        }
      }
    }
    // Neighbouring changes queue the same cell several times; removing duplicates avoids double
    // work and makes the count right.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (std::uint32_t n : cells) {
      // Splits the index back into column and row; with n = j * kSide + i the remainder is i.
      const CellTexels c = cell_texels(t, static_cast<int>(n % kSide), static_cast<int>(n / kSide));
      s.heights[n] = c.height;
      s.fields[n] = c.fields;
      s.ground[n] = c.ground;
    }
    count = cells.size();
  }
  // The count covers the whole grid, not just rect, and a caller may pass null to skip it.
  if (rebuilt) *rebuilt = count;
  return {rows_of(s.heights, rect), rows_of(s.fields, rect), rows_of(s.ground, rect)};
}

Tiles build_tiles(const Terrain& t, Rect r) {
  Tiles out;
  const std::size_t n = std::size_t{r.width()} * r.rows();
  out.heights.reserve(n);
  out.fields.reserve(n);
  out.ground.reserve(n);
  // Rows outside, columns inside, so a cell sits at (z - z0) * width + (x - x0), the same order
  // rows_of produces.
  for (std::uint32_t z = r.z0; z <= r.z1; ++z)
    for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
      const CellTexels c = cell_texels(t, static_cast<int>(x), static_cast<int>(z));
      out.heights.push_back(c.height);
      out.fields.push_back(c.fields);
      out.ground.push_back(c.ground);
    }
  return out;
}

}  // namespace kor::render::ground
