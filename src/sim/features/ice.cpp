/*
 * Lays a jittered lattice of floes over the lake, one slab for each cell whose seed lies on the
 * ice, and answers questions about it. A point leads to its nearest seed, that seed's cell to an
 * entry in the sheet's grid, and the entry to a slab. The lattice step needs no sheet, so a point
 * far off the lake still gets a cell, and slab_at_cell is where such a cell turns out to hold
 * nothing. The queries leave the sheet as it is; mark_cracks writes to the pit grid it is handed.
 */
#include "sim/features/ice.h"

#include <algorithm>
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/maps/lake.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"

namespace kor::ice {

// The casts to unsigned let negative cells wrap instead of overflowing. The low 24 bits fit a
// float exactly and the factor is 2^-24, so even the largest value stays below 1. Changing a
// constant or a shift moves every seed.
float hash(std::int32_t i, std::int32_t j, std::uint32_t k) {
  std::uint32_t h = (static_cast<std::uint32_t>(i) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(j) * 0xd8163841u) ^
                    (k * 0xcb1ab31fu);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffffu) * 5.9604645e-8f;
}

// The jitter keeps a seed between 0.15 and 0.85 of its own cell, so seeds of cells next to each
// other along an axis stay at least 0.3 cells, or 1.95 m, apart. The two hash keys, 1 and 2, make
// the x and z offsets differ.
std::array<float, 2> seed_point(std::int32_t i, std::int32_t j) {
  return {(hash(i, j, 1) * 0.7f + (static_cast<float>(i) + 0.15f)) * kCell,
          (hash(i, j, 2) * 0.7f + (static_cast<float>(j) + 0.15f)) * kCell};
}

float thickness_at(float xf, float zf) {
  using gen::clamp01;
  using gen::ss;
  static constexpr lake::Point kChannelA[2] = {{168, -60}, {104, -50}};
  static constexpr lake::Point kChannelB[2] = {{-128, -108}, {-86, -82}};
  const auto x = static_cast<double>(xf), z = static_cast<double>(zf);

  // Runs from 0 at a basin value of 0.5 to 1 at 0.98.
  const double e = clamp01((lake::basin_at(x, z) - 0.5) / 0.48);
  const double fbm = noise::fbm(x * 0.018 + 3.0, z * 0.018 + 8.0, 3);
  // Scaled by 9 m: on a channel's centreline the falloff is 1 and the full 0.32 m comes off, while
  // 9 m away it is exp(-1), about 0.37, and takes off roughly 0.12 m.
  const double da = lake::polyline_distance(kChannelA, x, z) / 9.0;
  const double db = lake::polyline_distance(kChannelB, x, z) / 9.0;
  const double ga = math::exp(-(da * da)), gb = math::exp(-(db * db));
  // The negative divisor turns the ramp round, so it is 1 close in and 0 far out. Here it is full
  // up to 23 m from (-82, -54), since 23 - 15 - 26 = -18, and gone from 41 m on.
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
  // Each ridge line adds its full share within 2.5 m and nothing from 9 m on. Lines that pass
  // close to each other add up, until the final clamp caps them.
  for (const auto& line : lake::kRidgeLines)
    h = h + 0.4 * ss(clamp01((lake::polyline_distance(line, x, z) - 9.0) / -6.5));
  h = h + 0.35 * ss(c);
  // With fmax and fmin a NaN comes out as 0.15 rather than spreading into the slab's thickness.
  return std::fmin(0.85f, std::fmax(0.15f, static_cast<float>(h)));
}

// Walks the cells row by row, so slab indices rise with z and then x. Code that goes through the
// slabs in order, or breaks ties by it, depends on this.
Ice build_sheet() {
  // 4.875 m from the seed at every 45 degrees, as the sheet has always used them.
  static constexpr float kAround[8][2] = {
      {4.875f, 0.0f},          {3.4471455f, 3.4471455f},   {-2.1309302e-7f, 4.875f},  {-3.4471455f, 3.4471455f},
      {-4.875f, -4.2618603e-7f}, {-3.447145f, -3.447146f}, {5.8133793e-8f, -4.875f},  {3.447147f, -3.4471443f}};
  Ice ice;
  // Cells whose seed is off the ice keep the -1, which slab_at_cell reads as no slab.
  ice.cells.assign(kCellCount, -1);
  for (std::int32_t r = 0; r < kRows; ++r) {
    const std::int32_t j = r + kOriginZ;
    for (std::int32_t q = 0; q < kColumns; ++q) {
      const std::int32_t i = q + kOriginX;
      const auto s = seed_point(i, j);
      if (!lake::is_ice(s[0], s[1])) continue;
      // One off-ice sample is enough to mark the slab as an edge. floe_index_at then checks the
      // ice at the point itself for these slabs and skips that check for the rest.
      bool edge = false;
      for (const auto& o : kAround) {
        if (!lake::is_ice(s[0] + o[0], s[1] + o[1])) {
          edge = true;
          break;
        }
      }
      // Taken before the push_back below, so the size is the index the new slab is about to get.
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

// Works from the origin and size stored in the sheet. For the built sheet, cell (0, 0) is 36
// columns and 26 rows in, giving index 36 + 26 * 73 = 1934. A default Ice has size 0, so every
// cell is outside it.
std::optional<std::size_t> slab_at_cell(const Ice& ice, std::int32_t cell_x, std::int32_t cell_z) {
  // 64-bit: cells of far points lie near the i32 bounds.
  const std::int64_t a = std::int64_t{cell_x} - ice.origin[0], b = std::int64_t{cell_z} - ice.origin[1];
  if (a < 0 || b < 0 || a >= ice.size[0] || b >= ice.size[1]) return std::nullopt;
  const auto k = static_cast<std::size_t>(a) + static_cast<std::size_t>(b) * static_cast<std::size_t>(ice.size[0]);
  if (k >= ice.cells.size()) return std::nullopt;
  const std::int32_t s = ice.cells[k];
  if (s < 0) return std::nullopt;
  return static_cast<std::size_t>(s);
}

namespace {

// Lattice steps wrap like the renderer's 32-bit integers.
std::int32_t step(std::int32_t a, std::int32_t d) {
  // Adding in unsigned avoids signed overflow, which would be undefined for a cell at the edge of
  // the 32-bit range.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(d));
}

float smoothstep01(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

namespace {

// The nine lattice cells around a point, their seeds and squared distances to the point, and
// which of them is the nearest (the first of the nearest).
struct Around {
  std::array<std::array<std::int32_t, 2>, 9> cells{};
  std::array<std::array<float, 2>, 9> seeds{};
  std::array<float, 9> d2{};
  std::size_t nearest = 0;
};

// The seeds of the sheet's lattice and a ring of cells around it, worked out once: lookups over
// the lake meet the same cells again and again.
class SeedTable {
 public:
  static constexpr std::int32_t kX0 = kOriginX - 2, kZ0 = kOriginZ - 2;
  static constexpr std::int32_t kWidth = kColumns + 4, kHeight = kRows + 4;

  SeedTable() {
    for (std::int32_t r = 0; r < kHeight; ++r)
      for (std::int32_t q = 0; q < kWidth; ++q)
        seeds_[static_cast<std::size_t>(r * kWidth + q)] = seed_point(kX0 + q, kZ0 + r);
  }
  std::array<float, 2> at(std::int32_t i, std::int32_t j) const {
    const std::int64_t q = std::int64_t{i} - kX0, r = std::int64_t{j} - kZ0;
    // Outside the table the seed is computed directly by the function that filled it, so both ways
    // give the same value and the table affects speed alone.
    if (q < 0 || r < 0 || q >= kWidth || r >= kHeight) return seed_point(i, j);
    return seeds_[static_cast<std::size_t>(r * kWidth + q)];
  }

 private:
  std::array<std::array<float, 2>, static_cast<std::size_t>(kWidth* kHeight)> seeds_{};
};

Around around(float x, float z) {
  // Built on the first call and constant afterwards; C++ guarantees that this initialisation runs
  // once even with several threads.
  static const SeedTable table;
  Around a;
  const auto ix = sat_floor<std::int32_t>(x / kCell), iz = sat_floor<std::int32_t>(z / kCell);
  for (std::int32_t dz = -1; dz <= 1; ++dz)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      const auto k = static_cast<std::size_t>((dz + 1) * 3 + (dx + 1));
      a.cells[k] = {step(ix, dx), step(iz, dz)};
      a.seeds[k] = table.at(a.cells[k][0], a.cells[k][1]);
      const float ox = x - a.seeds[k][0], oz = z - a.seeds[k][1];
      a.d2[k] = ox * ox + oz * oz;
    }
  // The strict comparison keeps the earlier cell on a tie, in order of z and then x, so a point
  // midway between two seeds gets the same floe each time.
  for (std::size_t k = 1; k < 9; ++k)
    if (a.d2[k] < a.d2[a.nearest]) a.nearest = k;
  return a;
}

}  // namespace

FloeCell floe_at(float x, float z) {
  const Around a = around(x, z);
  const std::size_t n = a.nearest;
  float edge = 3.4028235e38f;
  for (std::size_t k = 0; k < 9; ++k) {
    if (k == n) continue;
    const float sx = a.seeds[n][0] - a.seeds[k][0], sz = a.seeds[n][1] - a.seeds[k][1];
    // Distance from the point to the line midway between the two seeds. With seeds 6.5 m apart and
    // the point 2 m from its own and 4.5 m from the other, (20.25 - 4) / 13 = 1.25 m, which is
    // 3.25 - 2. The 1e-4 keeps coinciding seeds from dividing by zero.
    const float e = (a.d2[k] - a.d2[n]) / (2.0f * std::fmax(std::sqrt(sx * sx + sz * sz), 1e-4f));
    if (e < edge) edge = e;  // a NaN never wins
  }
  return FloeCell{a.cells[n][0], a.cells[n][1], edge};
}

std::array<std::int32_t, 2> floe_cell_at(float x, float z) {
  const Around a = around(x, z);
  return a.cells[a.nearest];
}

std::optional<std::size_t> floe_index_at(const Ice& ice, float x, float z) {
  const std::array<std::int32_t, 2> c = floe_cell_at(x, z);
  const std::optional<std::size_t> n = slab_at_cell(ice, c[0], c[1]);
  if (n && ice.slabs[*n].edge && !lake::is_ice(x, z)) return std::nullopt;
  return n;
}

// The checks run from strongest to weakest: a deep pit cell, then a floe that is no longer whole,
// then stress and load. The pit test comes before the floe lookup, so it also counts where there
// is no floe.
float weakness_at(const Ice& ice, const pits::PitGrid* pits, float x, float z, float load, bool skip_load) {
  if (pits) {
    auto cell = [](float v) {
      return static_cast<std::size_t>(
          std::clamp<std::int64_t>(sat_floor<std::int64_t>((v + 260.0f) / 0.3125f), 0, pits::kGrid - 1));
    };
    const std::uint8_t v = pits->cells[cell(z) * pits::kGrid + cell(x)];
    // True from a cell byte of 230 up, as 0.9 * 255 is 229.5.
    if (static_cast<float>(v) / 255.0f > 0.9f) return 1.0f;
  }
  const std::optional<std::size_t> n = floe_index_at(ice, x, z);
  if (!n) return 0.0f;
  const IceSlab& f = ice.slabs[*n];
  if (f.state.tag != kIntact) return 1.0f;
  // Stress up to 0.3 does not show; the ramp passes 0.5 at 0.475 and is full at 0.65.
  const float g = smoothstep01(std::clamp((f.damage - 0.3f) / 0.35f, 0.0f, 1.0f));
  if (skip_load) return g;
  const float q = f.thickness / 0.3f;
  // The load counts by its square over the thickness factor, starting at 0.75 and full at 1.5. A
  // load of 1 on 0.3 m of ice gives about 0.26, but on 0.15 m the ratio is 4 and the ice gives way
  // fully.
  const float h = smoothstep01(std::clamp((load * load / (q * q) - 0.75f) / 0.75f, 0.0f, 1.0f));
  return h > g ? h : g;  // g when h is NaN
}

void mark_cracks(pits::PitGrid& grid, float x, float z, float radius, float strength) {
  static constexpr std::int64_t kLast = pits::kGrid - 1;
  auto first = [](float v) { return std::max<std::int64_t>(sat_cast<std::int64_t>(v / 0.3125f), 0); };
  auto last = [](float v) { return std::min<std::int64_t>(sat_cast<std::int64_t>(v / 0.3125f), kLast); };
  const std::int64_t lo_i = first(x - radius + 260.0f), hi_i = last(x + radius + 260.0f);
  const std::int64_t lo_j = first(z - radius + 260.0f), hi_j = last(z + radius + 260.0f);
  // Leaves before anything is marked dirty when the disc misses the grid; a negative bound would
  // turn huge in the unsigned Rect below.
  if (hi_i < lo_i || hi_j < lo_j) return;
  for (std::int64_t j = lo_j; j <= hi_j; ++j) {
    const float dz = static_cast<float>(j) * 0.3125f - 260.0f - z;
    for (std::int64_t i = lo_i; i <= hi_i; ++i) {
      const float dx = static_cast<float>(i) * 0.3125f - 260.0f - x;
      const float d = std::sqrt(dx * dx + dz * dz) / radius;
      // Written as a negation so that a NaN, such as 0 / 0 with a zero radius, is skipped too.
      if (!(d < 1.0f)) continue;
      const float w = math::pow(d, 1.6f);
      // Strength 0.7 gives 80 at the centre and 53 halfway out. A full-strength centre gives 114,
      // and a cell at that level is not raised again.
      const auto level = static_cast<std::uint8_t>(std::clamp((1.0f - w) * strength, 0.0f, 1.0f) * 0.45f * 255.0f);
      std::uint8_t& cell = grid.cells[static_cast<std::size_t>(j * pits::kGrid + i)];
      if (cell <= 113 && cell < level) cell = level;  // deeper cells are real pits
    }
  }
  // The whole square is reported as changed, even when no cell in it rose.
  pits::merge_dirty(grid, pits::Rect{static_cast<std::uint64_t>(lo_i), static_cast<std::uint64_t>(lo_j),
                                     static_cast<std::uint64_t>(hi_i), static_cast<std::uint64_t>(hi_j)});
}

std::array<std::array<float, 4>, 4> breaking_floes_near(const Ice& ice, float x, float z) {
  struct Entry {
    float distance;
    std::array<float, 4> out;
  };
  std::vector<Entry> found;
  for (const IceSlab& f : ice.slabs) {
    if (f.state.tag != kCracking) continue;
    const float dx = f.seed[0] - x, dz = f.seed[1] - z;
    found.push_back({std::sqrt(dx * dx + dz * dz),
                     {f.seed[0], f.seed[1], f.state.value / 1.25f, math::atan2(f.push[1], f.push[0])}});
  }
  // The stable sort keeps floes at equal distance in slab order. A plain < on floats would not be
  // a valid ordering for the sort if a distance were NaN.
  std::stable_sort(found.begin(), found.end(),
                   [](const Entry& a, const Entry& b) { return total_less(a.distance, b.distance); });
  std::array<std::array<float, 4>, 4> out{};
  for (std::size_t k = 0; k < out.size() && k < found.size(); ++k) out[k] = found[k].out;
  return out;
}

// Goes by z and then x and leaves out the cell itself, so the eight places in the list suffice.
// Floes are listed whatever their state, so callers must check for cracking or open ones.
FloeList neighbour_floes(const Ice& ice, std::int32_t cell_x, std::int32_t cell_z) {
  FloeList list;
  for (std::int32_t dz = -1; dz <= 1; ++dz)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dz == 0) continue;
      if (const auto n = slab_at_cell(ice, step(cell_x, dx), step(cell_z, dz))) list.items[list.count++] = *n;
    }
  return list;
}

}  // namespace kor::ice
