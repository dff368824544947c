/*
 * Cell rows mark tiles in a 26 x 26 table, each marked tile gets a level from its distance to the
 * eye, and runs of equal level within a tile row become draws sorted by distance. The offsets of
 * those draws count into the index list that terrain_grid_step builds for a step of 1 << level.
 * The quad order there and the arithmetic in ground_draws must therefore change together.
 */
#include "render/ground/lod.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kor::render::frame {
namespace {

constexpr float kCell = 1.25f, kHalf = 260.0f, kTileMetres = kCell * kTileCells;

}  // namespace

std::vector<std::uint32_t> terrain_grid_step(std::uint32_t step) {
  const std::uint32_t n = 416 / step;
  std::vector<std::uint32_t> out(std::size_t{n} * n * 6);
  std::size_t k = 0;
  for (std::uint32_t r = 0; r < n; ++r)
    for (std::uint32_t c = 0; c < n; ++c) {
      // With step 2, r 1 and c 3, a is 2 * (417 + 3) = 840, which is row 2, column 6 of the full
      // vertex grid; down is 834.
      const std::uint32_t a = step * (r * 417 + c), down = 417 * step;
      for (std::uint32_t i : {a, a + down, a + step, a + step, a + down, a + down + step}) out[k++] = i;
    }
  return out;
}

int tile_level(float distance, float focal_px) {
  // The negated tests also send NaN to the finest level.
  if (!(focal_px > 0.0f) || !(distance > 0.0f)) return 0;
  // At 100 m with a focal length of 1000 pixels this is 3200 / 1250 = 2.56, whose log2 floors to
  // level 1.
  const float quads = 32.0f * distance / (kCell * focal_px);  // cells under 32 pixels
  if (!std::isfinite(quads) || quads < 2.0f) return 0;
  return std::min(static_cast<int>(std::floor(std::log2(quads))), kLevels - 1);
}

std::vector<GroundDraw> ground_draws(const std::vector<CellRow>& rows, float eye_x, float eye_z, float focal_px) {
  // Tiles touched by the rows.
  std::array<std::array<bool, kTiles>, kTiles> touched{};
  for (const CellRow& r : rows) {
    if (r.row < 0 || r.row >= 416 || r.first >= r.end) continue;
    // The end is exclusive: cells 10 to 33 touch tiles 0 to 2.
    const int t0 = std::clamp(r.first, 0, 415) / kTileCells, t1 = std::clamp(r.end - 1, 0, 415) / kTileCells;
    for (int t = t0; t <= t1; ++t) touched[static_cast<std::size_t>(r.row / kTileCells)][static_cast<std::size_t>(t)] = true;
  }
  struct Keyed {
    float distance;
    GroundDraw draw;
  };
  std::vector<Keyed> out;
  // Horizontal distance to the rectangle's nearest point; an axis adds nothing while the eye lies
  // within its span.
  auto distance_to = [&](int tz, int tx0, int tx1) {
    const float x0 = static_cast<float>(tx0) * kTileMetres - kHalf, x1 = static_cast<float>(tx1) * kTileMetres - kHalf;
    const float z0 = static_cast<float>(tz) * kTileMetres - kHalf, z1 = z0 + kTileMetres;
    const float dx = std::max({x0 - eye_x, 0.0f, eye_x - x1}), dz = std::max({z0 - eye_z, 0.0f, eye_z - z1});
    return std::sqrt(dx * dx + dz * dz);
  };
  for (int tz = 0; tz < kTiles; ++tz) {
    std::array<int, kTiles> level{};
    for (int tx = 0; tx < kTiles; ++tx)
      level[static_cast<std::size_t>(tx)] = touched[static_cast<std::size_t>(tz)][static_cast<std::size_t>(tx)]
                                                ? tile_level(distance_to(tz, tx, tx + 1), focal_px)
                                                : -1;
    for (int tx = 0; tx < kTiles;) {
      const int l = level[static_cast<std::size_t>(tx)];
      int end = tx + 1;
      while (end < kTiles && level[static_cast<std::size_t>(end)] == l) ++end;
      if (l >= 0) {
        const int step = 1 << l, per_row = 416 / step, per_tile = kTileCells / step;
        const float d = distance_to(tz, tx, end);
        for (int k = 0; k < per_tile; ++k) {
          const int row = tz * per_tile + k;
          // For level 1, tz 2, k 3 and tx 5, the row is 19 and first is (19 * 208 + 40) * 6 =
          // 23952.
          const auto first = static_cast<std::uint32_t>((row * per_row + tx * per_tile) * 6);
          const auto count = static_cast<std::uint32_t>((end - tx) * per_tile * 6);
          out.push_back({d, {static_cast<std::uint8_t>(l), first, count}});
        }
      }
      tx = end;
    }
  }
  // Stable, so draws at equal distance, such as the rows of one run, keep their grid order.
  std::stable_sort(out.begin(), out.end(), [](const Keyed& a, const Keyed& b) { return a.distance < b.distance; });
  std::vector<GroundDraw> draws;
  draws.reserve(out.size());
  for (const Keyed& k : out) draws.push_back(k.draw);
  return draws;
}

}  // namespace kor::render::frame
