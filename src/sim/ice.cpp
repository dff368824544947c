/*
 * Builds the ice sheet by walking a fixed grid row by row, jittering one seed point per cell and
 * making a slab of each seed that lands on ice. The jitter is hashed from the cell coordinates,
 * not drawn from the sheet's generator, so it does not depend on visiting order. Thickness depends
 * on position alone and is sampled once per slab, at its seed. Lookups run from a cell through the
 * index table to a slab, so table and slab list must stay in step.
 */
#include "sim/ice.h"

#include <cmath>

#include "sim/gen.h"
#include "sim/lake.h"
#include "sim/math.h"
#include "sim/noise.h"

namespace kor::ice {

float hash(std::int32_t i, std::int32_t j, std::uint32_t k) {
  std::uint32_t h = (static_cast<std::uint32_t>(i) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(j) * 0xd8163841u) ^
                    (k * 0xcb1ab31fu);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  // A float holds 24 bits exactly, so scaling by 2^-24 peaks at 16777215/16777216 and cannot round
  // up to 1.
  return static_cast<float>(h & 0xffffffu) * 5.9604645e-8f;
}

std::array<float, 2> seed_point(std::int32_t i, std::int32_t j) {
  // The offset stays within 0.15 to 0.85 of the cell, which keeps seeds of neighbouring columns or
  // rows at least 0.3 cells (1.95 m) apart.
  return {(hash(i, j, 1) * 0.7f + (static_cast<float>(i) + 0.15f)) * kCell,
          (hash(i, j, 2) * 0.7f + (static_cast<float>(j) + 0.15f)) * kCell};
}

float thickness_at(float xf, float zf) {
  using gen::clamp01;
  using gen::ss;
  static constexpr lake::Point kChannelA[2] = {{168, -60}, {104, -50}};
  static constexpr lake::Point kChannelB[2] = {{-128, -108}, {-86, -82}};
  const auto x = static_cast<double>(xf), z = static_cast<double>(zf);

  const double e = clamp01((lake::basin_at(x, z) - 0.5) / 0.48);
  const double fbm = noise::fbm(x * 0.018 + 3.0, z * 0.018 + 8.0, 3);
  const double da = lake::polyline_distance(kChannelA, x, z) / 9.0;
  const double db = lake::polyline_distance(kChannelB, x, z) / 9.0;
  const double ga = math::exp(-(da * da)), gb = math::exp(-(db * db));
  // Full within 8 m of the island's nominal radius, gone 26 m beyond it: here 23 m and 41 m from
  // the centre.
  const double i1 = clamp01(((math::hypot(x + 82.0, z + 54.0) - 15.0) - 26.0) / -18.0);
  const double i2 = clamp01(((math::hypot(x - 64.0, z + 28.0) - 10.0) - 26.0) / -18.0);
  const double i3 = clamp01(((math::hypot(x - 6.0, z + 98.0) - 9.0) - 26.0) / -18.0);
  const double c = clamp01((math::hypot(x + 30.0, z - 6.0) - 20.0) / -11.0);

  double h = ss(e) * 0.52 + 0.21;
  h = (fbm - 0.5) * 0.18 + h;
  h = h - ga * 0.32;
  h = h - gb * 0.32;
  h = h + 0.3 * ss(i1);
  h = h + 0.3 * ss(i2);
  h = h + 0.3 * ss(i3);
  for (const auto& line : lake::kRidgeLines)
    h = h + 0.4 * ss(clamp01((lake::polyline_distance(line, x, z) - 9.0) / -6.5));
  h = h + 0.35 * ss(c);
  return std::fmin(0.85f, std::fmax(0.15f, static_cast<float>(h)));
}

Ice build_sheet() {
  // 4.875 m from the seed at every 45 degrees, as the sheet has always used them.
  static constexpr float kAround[8][2] = {
      {4.875f, 0.0f},          {3.4471455f, 3.4471455f},   {-2.1309302e-7f, 4.875f},  {-3.4471455f, 3.4471455f},
      {-4.875f, -4.2618603e-7f}, {-3.447145f, -3.447146f}, {5.8133793e-8f, -4.875f},  {3.447147f, -3.4471443f}};
  Ice ice;
  ice.cells.assign(kCellCount, -1);
  for (std::int32_t r = 0; r < kRows; ++r) {
    const std::int32_t j = r + kOriginZ;
    for (std::int32_t q = 0; q < kColumns; ++q) {
      const std::int32_t i = q + kOriginX;
      const auto s = seed_point(i, j);
      if (!lake::is_ice(s[0], s[1])) continue;
      bool edge = false;
      for (const auto& o : kAround) {
        if (!lake::is_ice(s[0] + o[0], s[1] + o[1])) {
          edge = true;
          break;
        }
      }
      // Stored before the push, while the list's size still equals the new slab's index.
      ice.cells[static_cast<std::size_t>(r * kColumns + q)] = static_cast<std::int32_t>(ice.slabs.size());
      IceSlab slab;
      slab.cell = {i, j};
      slab.seed = s;
      slab.thickness = thickness_at(s[0], s[1]);
      slab.edge = edge;
      ice.slabs.push_back(slab);
    }
  }
  ice.rng = Pcg32::from_seed(kSeed);
  ice.origin = {kOriginX, kOriginZ};
  ice.size = {kColumns, kRows};
  return ice;
}

std::optional<std::size_t> slab_at_cell(const Ice& ice, std::int32_t cell_x, std::int32_t cell_z) {
  const std::int32_t a = cell_x - ice.origin[0], b = cell_z - ice.origin[1];
  // Each axis is checked before flattening; otherwise column 73 of row 0 would pass as column 0 of
  // row 1. Cell (0, 0) gives 36 + 26 * 73 = 1934.
  if (a < 0 || b < 0 || a >= ice.size[0] || b >= ice.size[1]) return std::nullopt;
  const auto k = static_cast<std::size_t>(a) + static_cast<std::size_t>(b) * static_cast<std::size_t>(ice.size[0]);
  if (k >= ice.cells.size()) return std::nullopt;
  const std::int32_t s = ice.cells[k];
  if (s < 0) return std::nullopt;
  return static_cast<std::size_t>(s);
}

}  // namespace kor::ice
