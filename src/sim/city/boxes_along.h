#pragma once
// The city's boxes along a segment, for the tests that ask whether any of them is in the way,
// and the grid's cell numbers that every walk over the boxes uses.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/core.h>
#include <glm/vec2.hpp>

#include "base/error.h"
#include "sim/city/city.h"

namespace kor::city {

inline constexpr std::uint32_t kLastCell = kCellsPerSide - 1;

namespace cells {

// The least w whose quotient w / 20, as the float division rounds it, reaches k: the
// quotient only grows with w, so comparing with these gives its floor without a division.
constexpr std::array<float, kCellsPerSide + 1> starts() {
  std::array<float, kCellsPerSide + 1> t{};
  t[0] = -std::numeric_limits<float>::infinity();
  for (std::uint32_t k = 1; k <= kCellsPerSide; ++k) {
    const auto kf = static_cast<float>(k);
    float w = 20.0f * kf;  // exact, and exactly k once divided
    for (;;) {
      const float below = std::bit_cast<float>(std::bit_cast<std::uint32_t>(w) - 1u);
      if (!(below / 20.0f >= kf)) break;
      w = below;
    }
    t[k] = w;
  }
  return t;
}
inline constexpr std::array<float, kCellsPerSide + 1> kStart = starts();

}  // namespace cells

// The cell number floor((v + 260) / 20) with the quotient rounded as a float, held to
// 0 .. kCellsPerSide: NaN and anything below the first line give 0.
inline std::uint32_t cell_of(float v) {
  const float w = v + 260.0f;
  if (!(w >= cells::kStart[1])) return 0;
  if (w >= cells::kStart[kCellsPerSide]) return kCellsPerSide;
  // A guess within one of the floor (w * 0.05f and the quotient differ by far less than one
  // below 540); one look at the table each way settles it.
  std::uint32_t k = std::clamp(static_cast<std::uint32_t>(w * 0.05f), 1u, kLastCell);
  k -= w < cells::kStart[k] ? 1u : 0u;
  k += w >= cells::kStart[k + 1] ? 1u : 0u;
  return k;
}

struct CellRange {
  std::uint32_t lo = 0, hi = 0;
  bool empty = true;
};

// The cells from lo_v to hi_v; only an inverted range covers none.
inline CellRange range_of(float lo_v, float hi_v) {
  const std::uint32_t lo = std::min(cell_of(lo_v), kLastCell);
  const std::uint32_t hi_raw = cell_of(hi_v);
  if (hi_raw < lo) return {};
  return {lo, std::max(std::min(hi_raw, kLastCell), lo), false};
}

// A box spans several cells: a stamp per box keeps its first sighting, in cell order, without
// searching the list (long sight lines over the port collect hundreds of boxes). The stamps are
// this thread's scratch; a walk is done before the next one starts.
class FirstSightings {
 public:
  explicit FirstSightings(const City& c) : c_(c), seen_(scratch()) {
    if (seen_.size() < c.boxes.size()) seen_.resize(c.boxes.size(), 0);
    std::uint32_t& stamp = last_stamp();
    if (++stamp == 0) {
      std::fill(seen_.begin(), seen_.end(), 0u);
      stamp = 1;
    }
    stamp_ = stamp;
  }
  // The cell's boxes not seen before, in cell order, until `hit` holds for one.
  template <class Hit>
  bool any_new(std::uint32_t cell, Hit&& hit) {
    std::uint32_t* const seen = seen_.data();
    const std::size_t n = c_.boxes.size();
    for (std::uint16_t i : c_.grid.cell(cell)) {
      if (i >= n) panic(fmt::format("city: grid names box {} of {}", i, n));
      if (seen[i] == stamp_) continue;
      seen[i] = stamp_;
      if (hit(i)) return true;
    }
    return false;
  }

 private:
  static std::vector<std::uint32_t>& scratch() {
    static thread_local std::vector<std::uint32_t> seen;
    return seen;
  }
  static std::uint32_t& last_stamp() {
    static thread_local std::uint32_t stamp = 0;
    return stamp;
  }
  const City& c_;
  std::vector<std::uint32_t>& seen_;
  std::uint32_t stamp_ = 0;
};

// Every box of the cells over the rectangle once, in the order of boxes_in_rect (cells by rows,
// each cell's list, first sightings), without making the list; within one cell no sighting repeats.
template <class F>
void each_box_in_rect(const City& c, float x0, float z0, float x1, float z1, F&& f) {
  const CellRange rx = range_of(x0, x1), rz = range_of(z0, z1);
  if (rx.empty || rz.empty) return;
  if (rx.lo == rx.hi && rz.lo == rz.hi) {
    const std::size_t n = c.boxes.size();
    for (std::uint16_t i : c.grid.cell(rz.lo * kCellsPerSide + rx.lo)) {
      if (i >= n) panic(fmt::format("city: grid names box {} of {}", i, n));
      f(i);
    }
    return;
  }
  FirstSightings boxes(c);
  for (std::uint32_t cz = rz.lo; cz <= rz.hi; ++cz)
    for (std::uint32_t cx = rx.lo; cx <= rx.hi; ++cx)
      boxes.any_new(cz * kCellsPerSide + cx, [&](std::uint16_t i) {
        f(i);
        return false;
      });
}

// Whether `hit` holds for any box whose footprint may come within g of the segment a..b on both
// axes. The boxes are those of the cells the grown segment passes over, each asked once, nearest
// to a first, until one answers yes: for tests whose answer does not depend on their order.
template <class Hit>
bool any_box_along(const City& c, glm::vec2 a, glm::vec2 b, float g, Hit&& hit) {
  if (!(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(g))) {
    std::vector<std::uint16_t> boxes;
    boxes_in_rect(c, std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g,
                  boxes);
    return std::any_of(boxes.begin(), boxes.end(), [&](std::uint16_t i) { return hit(i); });
  }
  FirstSightings boxes(c);
  // Row by row from a's side, only the columns the segment's stretch in that row (grown by g
  // and a little more for rounding) passes over, nearest first: any box within g of the segment
  // is in one of those cells, and a near blocker ends the walk early.
  constexpr float kSpare = 0.05f;
  constexpr float kHuge = 3.0e38f;
  const float reach = g + kSpare;
  const CellRange rows = range_of(std::min(a.y, b.y) - reach, std::max(a.y, b.y) + reach);
  if (rows.empty) return false;
  const float dz = b.y - a.y;
  const bool rows_up = b.y >= a.y, cols_up = b.x >= a.x;
  for (std::uint32_t k = 0; k <= rows.hi - rows.lo; ++k) {
    const std::uint32_t r = rows_up ? rows.lo + k : rows.hi - k;
    const float lo = r == 0 ? -kHuge : -260.0f + 20.0f * static_cast<float>(r) - reach;
    const float hi = r == kLastCell ? kHuge : -260.0f + 20.0f * static_cast<float>(r + 1) + reach;
    float t0 = 0.0f, t1 = 1.0f;
    if (dz != 0.0f) {
      const float u = (lo - a.y) / dz, v = (hi - a.y) / dz;
      t0 = std::max(std::min(u, v) - 1e-4f, 0.0f);
      t1 = std::min(std::max(u, v) + 1e-4f, 1.0f);
      if (t0 > t1) continue;
    }
    const float xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
    const CellRange cols = range_of(std::min(xa, xb) - reach, std::max(xa, xb) + reach);
    if (cols.empty) continue;
    for (std::uint32_t j = 0; j <= cols.hi - cols.lo; ++j)
      if (boxes.any_new(r * kCellsPerSide + (cols_up ? cols.lo + j : cols.hi - j), hit)) return true;
  }
  return false;
}

// Whether the segment f..t surely meets no building box: each building box listed in the grid
// cells under the segment's bounding box grown by kSegmentSpare lies wholly beyond one face of the
// grown box. A ray's slab test from f towards t then enters such a box only past its length or
// leaves it before its start: the spare outweighs the test's rounding while both points lie
// within kSegmentField of the origin. A point farther out or NaN is never called clear. The cells
// come from a product in place of cell_of's division, off by far less than the spare, so they
// still take in every cell that the ray or a point of the segment looks at. A box with a bound
// the wrong way round is beyond a face only with both bounds.
inline constexpr float kSegmentSpare = 1.0f / 64.0f;
inline constexpr float kSegmentField = 4096.0f;

inline bool clear_of_buildings(const City& c, glm::vec3 f, glm::vec3 t) {
#if defined(__SSE2__)
  static_assert(sizeof(CityBox) == 28 && offsetof(CityBox, max) == 12);
  const __m128 a = _mm_setr_ps(f.x, f.y, f.z, 0.0f), b = _mm_setr_ps(t.x, t.y, t.z, 0.0f);
  // minps(b, a) gives a and maxps(a, b) gives b where either is NaN: lo keeps f's NaN, hi t's.
  const __m128 spare = _mm_set1_ps(kSegmentSpare), field = _mm_set1_ps(kSegmentField);
  const __m128 lo = _mm_sub_ps(_mm_min_ps(b, a), spare), hi = _mm_add_ps(_mm_max_ps(a, b), spare);
  const __m128 near = _mm_and_ps(_mm_cmpgt_ps(lo, _mm_set1_ps(-kSegmentField)), _mm_cmplt_ps(hi, field));
  if (_mm_movemask_ps(near) != 15) return false;
  // Lanes x0, z0, x1, z1, held to the grid's columns and rows before truncating.
  const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_set1_ps(260.0f)),
                              _mm_set1_ps(0.05f));
  alignas(16) std::int32_t k[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(k),
                  _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()),
                                              _mm_set1_ps(static_cast<float>(kLastCell)))));
  // Lane 3 of the loads holds max.x and the building index: masked off.
  const auto beyond = [&](const CityBox& box) {
    const __m128 b0 = _mm_loadu_ps(&box.min.x), b1 = _mm_loadu_ps(&box.max.x);
    const __m128 above = _mm_and_ps(_mm_cmpgt_ps(b0, hi), _mm_cmpgt_ps(b1, hi));
    const __m128 below = _mm_and_ps(_mm_cmplt_ps(b0, lo), _mm_cmplt_ps(b1, lo));
    return (_mm_movemask_ps(_mm_or_ps(above, below)) & 7) != 0;
  };
#else
  const float x0 = std::min(f.x, t.x) - kSegmentSpare, x1 = std::max(t.x, f.x) + kSegmentSpare;
  const float y0 = std::min(f.y, t.y) - kSegmentSpare, y1 = std::max(t.y, f.y) + kSegmentSpare;
  const float z0 = std::min(f.z, t.z) - kSegmentSpare, z1 = std::max(t.z, f.z) + kSegmentSpare;
  if (!(x0 > -kSegmentField && y0 > -kSegmentField && z0 > -kSegmentField && x1 < kSegmentField &&
        y1 < kSegmentField && z1 < kSegmentField))
    return false;
  const auto grid_line = [](float v) {
    return static_cast<std::int32_t>(std::clamp((v + 260.0f) * 0.05f, 0.0f, static_cast<float>(kLastCell)));
  };
  const std::int32_t k[4] = {grid_line(x0), grid_line(z0), grid_line(x1), grid_line(z1)};
  const auto beyond = [&](const CityBox& box) {
    const auto side = [](float b0, float b1, float v0, float v1) {
      return (b0 > v1 && b1 > v1) || (b0 < v0 && b1 < v0);
    };
    return side(box.min.x, box.max.x, x0, x1) || side(box.min.y, box.max.y, y0, y1) ||
           side(box.min.z, box.max.z, z0, z1);
  };
#endif
  const std::size_t n = c.boxes.size();
  for (std::int32_t cz = k[1]; cz <= k[3]; ++cz)
    for (std::int32_t cx = k[0]; cx <= k[2]; ++cx)
      for (std::uint16_t i : c.grid.cell(static_cast<std::size_t>(cz * kCellsPerSide + cx))) {
        if (i >= n) panic(fmt::format("city: grid names box {} of {}", i, n));
        const CityBox& box = c.boxes[i];
        if (box.building != -1 && !beyond(box)) return false;
      }
  return true;
}

}  // namespace kor::city
