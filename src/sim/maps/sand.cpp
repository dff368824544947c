/*
 * Keeps a grid of sand offsets, presses dents into it and lets steep slopes slide. Craters,
 * grooves and footprints differ only in the distance function they hand to one stamping routine,
 * which digs, heaps the rim and queues the area for settling. Each update then moves sand between
 * neighbours in the queued areas until their time runs out. An area that has gone still is skipped
 * until a change mark shows a write under it, so code that writes depths must call mark
 * afterwards. The soft spots are separate and never touch the grid.
 */
#include "sim/maps/sand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/maps/desert.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/mech/obstacles.h"

namespace kor {
namespace {

constexpr int kLastCell = Sand::kCells - 1;

// Snaps the corner to whole steps so that the follow point stays within half a step of the
// window's middle. A point at 50 gives corner 0; at 56, 8 / 14.4 rounds to 1 and the corner is
// 14.4.
float window_origin(float p) { return std::round((p - 48.0f) / Sand::kStep) * Sand::kStep; }

// Widens the rect to the smallest one holding both, so it can include cells that neither covered.
void grow(std::optional<Sand::Rect>& rect, const Sand::Rect& r) {
  if (!rect) {
    rect = r;
    return;
  }
  rect->min_x = std::min(rect->min_x, r.min_x);
  rect->min_z = std::min(rect->min_z, r.min_z);
  rect->max_x = std::max(rect->max_x, r.max_x);
  rect->max_z = std::max(rect->max_z, r.max_z);
}

double smoothstep01(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return (3.0 - 2.0 * t) * (t * t);
}

// One dent: `dist` gives the signed distance of a point to the outline (negative inside).
template <class Dist>
void stamp(Sand& s, float cx, float cz, float extent, float band, float d, Dist dist) {
  // The extent must reach past the outline and its whole band, or part of the rim falls outside
  // the box and gets no sand.
  const int i0 = sat_floor<int>((cx - extent - s.origin_x) / Sand::kCell);
  const int i1 = sat_floor<int>((cx + extent - s.origin_x) / Sand::kCell);
  const int j0 = sat_floor<int>((cz - extent - s.origin_z) / Sand::kCell);
  const int j1 = sat_floor<int>((cz + extent - s.origin_z) / Sand::kCell);
  // A dent whose box touches the outermost cells is dropped whole, not clipped. The loops below
  // can therefore index without bounds checks.
  if (i0 < 1 || j0 < 1 || i1 > kLastCell - 1 || j1 > kLastCell - 1) return;
  if (i1 < i0 || j1 < j0) return;  // a negative size: no box to dirty or settle

  auto centre = [&](int i, float o) { return o + Sand::kCell * (static_cast<float>(i) + 0.5f); };
  float removed = 0.0f, rim = 0.0f;
  for (int j = j0; j <= j1; ++j) {
    for (int i = i0; i <= i1; ++i) {
      const float sd = dist(centre(i, s.origin_x), centre(j, s.origin_z));
      if (sd <= 0.0f) {
        // Depth grows from 0 at the outline to the full d at 0.18 inside it: with d = 0.2 and sd =
        // -0.09 the target is -0.1. The target counts from level 0, not from the present surface,
        // so a second foot in the same print digs no deeper.
        const auto target = static_cast<float>(-static_cast<double>(d) * smoothstep01(static_cast<double>(sd / -0.18f)));
        float& cell = s.depth[static_cast<std::size_t>(j) * Sand::kCells + static_cast<std::size_t>(i)];
        if (cell > target) {
          removed += cell - target;
          cell = target;
        }
      } else if (sd < band) {
        // The weight falls off as a square: halfway across the band it is 0.25.
        const float q = 1.0f - sd / band;
        rim += q * q;
      }
    }
  }
  if (rim > 0.0f) {
    // The rim takes exactly what was dug out, spread by weight, so the second loop must use the
    // same weights as the first. With 1.2 removed and weights summing to 8 the share is 0.15, and
    // a cell halfway across the band rises by 0.0375.
    const float share = removed / rim;
    for (int j = j0; j <= j1; ++j) {
      for (int i = i0; i <= i1; ++i) {
        const float sd = dist(centre(i, s.origin_x), centre(j, s.origin_z));
        if (sd > 0.0f && sd < band) {
          const float q = 1.0f - sd / band;
          s.depth[static_cast<std::size_t>(j) * Sand::kCells + static_cast<std::size_t>(i)] += q * q * share;
        }
      }
    }
  }

  const auto u = [](int v) { return static_cast<std::uint64_t>(v); };
  s.mark({u(i0), u(j0), u(i1), u(j1)});
  grow(s.dirty, {u(i0), u(j0), u(i1), u(j1)});
  // The area is four cells wider on each side than the dent, which leaves room for sand to run
  // outward. Its edges are clamped to the window.
  s.settling.push_back({{u(std::max(i0 - 4, 0)), u(std::max(j0 - 4, 0)), u(std::min(i1 + 4, kLastCell)),
                         u(std::min(j1 + 4, kLastCell))},
                        4.0f, Sand::Region::kBrisk});  // a fresh dent slides
}

// Moves sand between two neighbours when their step is steeper than the repose.
float slide(float& a, float& b, float limit) {
  // Moves 8% of what exceeds the limit, so slopes ease over many passes and the sum of both cells
  // is kept. With a = 0.3, b = 0.1 and a limit of 0.093 the excess is 0.107 and 0.00856 moves from
  // a to b. The result is negative when b is the higher one.
  const float diff = a - b;
  const float excess = std::fabs(diff) - limit;
  // Written as a negation so that a NaN also moves nothing.
  if (!(excess > 0.0f)) return 0.0f;
  const float t = std::copysign(1.0f, diff) * excess * 0.5f * 0.16f;
  a -= t;
  b += t;
  return t;
}

// Whether a cell's step to its right or lower neighbour is steeper than the repose, the test
// `slide` makes: only such cells take part in a settling pass.
bool steep(float cell, float right, float lower, float limit) {
  // The subtraction is spelled as in slide, so rounding cannot make the two disagree on a
  // borderline step.
  return std::fabs(cell - right) - limit > 0.0f || std::fabs(cell - lower) - limit > 0.0f;
}

// The steep cells among the n (at most 64) from i on, one bit each from the lowest. Four at a
// time where the processor has the instructions.
std::uint64_t steep_cells(const float* row, const float* below, std::uint64_t i, std::uint64_t n, float limit) {
  std::uint64_t bits = 0, k = 0;
#if defined(__SSE2__)
  const __m128 lim = _mm_set1_ps(limit);
  // Clearing the sign bit gives the absolute value.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 zero = _mm_setzero_ps();
  // The load for the right neighbour reads up to row[i + n], so the caller must leave one more
  // valid cell after the stretch.
  for (; k + 4 <= n; k += 4) {
    const __m128 c = _mm_loadu_ps(row + i + k);
    const __m128 ex = _mm_sub_ps(_mm_and_ps(_mm_sub_ps(c, _mm_loadu_ps(row + i + k + 1)), magnitude), lim);
    const __m128 ez = _mm_sub_ps(_mm_and_ps(_mm_sub_ps(c, _mm_loadu_ps(below + i + k)), magnitude), lim);
    // The mask has one bit per cell, shifted to its place. If only cell i + 5 is steep, the second
    // group gives binary 0010, and shifting by 4 sets bit 5.
    const int four = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(ex, zero), _mm_cmpgt_ps(ez, zero)));
    bits |= static_cast<std::uint64_t>(four) << k;
  }
#endif
  // Finishes the last cells that do not fill a group of four, or does the whole stretch without
  // SSE2.
  for (; k < n; ++k) bits |= static_cast<std::uint64_t>(steep(row[i + k], row[i + k + 1], below[i + k], limit)) << k;
  return bits;
}

// The raw bits of a value, so that comparing by exclusive or notices any change at all, and
// changes can be gathered without a branch.
std::uint32_t pattern(float v) { return std::bit_cast<std::uint32_t>(v); }

// Whether a block under the cells has a change mark of at least `mark`.
bool marked_since(const Sand& s, const Sand::Rect& r, std::uint64_t mark) {
  constexpr std::uint64_t b = Sand::kBlock;
  // Works on whole blocks, so a write beside the region but in the same block also counts. That
  // costs an extra pass and never misses a change.
  for (std::uint64_t bz = r.min_z / b; bz <= r.max_z / b; ++bz)
    for (std::uint64_t bx = r.min_x / b; bx <= r.max_x / b; ++bx)
      if (s.block_marks[bz * Sand::kBlocks + bx] >= mark) return true;
  return false;
}

}  // namespace

void Sand::mark(const Rect& cells) {
  // The counter rises before the blocks are stamped, so each new mark is higher than all earlier
  // ones.
  ++last_mark;
  constexpr std::uint64_t b = kBlock;
  const std::uint64_t max_x = std::min<std::uint64_t>(cells.max_x, kLastCell);
  const std::uint64_t max_z = std::min<std::uint64_t>(cells.max_z, kLastCell);
  for (std::uint64_t bz = cells.min_z / b; bz <= max_z / b; ++bz)
    for (std::uint64_t bx = cells.min_x / b; bx <= max_x / b; ++bx) block_marks[bz * kBlocks + bx] = last_mark;
}

void Sand::scale(float k) {
  for (float& c : depth) c *= k;
  mark({0, 0, kLastCell, kLastCell});
}

Sand Sand::make(float follow_x, float follow_z, float repose) {
  Sand s;
  s.depth.assign(static_cast<std::size_t>(kCells) * kCells, 0.0f);
  // The whole window starts dirty so that the renderer takes it in full once.
  s.dirty = Rect{0, 0, kLastCell, kLastCell};
  s.origin_x = window_origin(follow_x);
  s.origin_z = window_origin(follow_z);
  s.repose = repose;
  return s;
}

void Sand::recentre(float x, float z) {
  const float nx = window_origin(x), nz = window_origin(z);
  // Both corners come from the same rounding, so exact comparison works and small moves of the
  // follow point cost nothing.
  if (nx == origin_x && nz == origin_z) return;
  const int sx = sat_cast<int>(std::round((nx - origin_x) / kCell));
  const int sz = sat_cast<int>(std::round((nz - origin_z) / kCell));
  std::vector<float> moved(depth.size(), 0.0f);
  for (int j = 0; j < kCells; ++j) {
    // A new cell reads the old one at its index plus the shift. One step in +x is 96 cells: new
    // column 0 takes old column 96, and columns 544 to 639 have no source and stay level.
    const long oj = static_cast<long>(j) + sz;
    if (oj < 0 || oj > kLastCell) continue;
    for (int i = 0; i < kCells; ++i) {
      const long oi = static_cast<long>(i) + sx;
      if (oi < 0 || oi > kLastCell) continue;
      moved[static_cast<std::size_t>(j) * kCells + static_cast<std::size_t>(i)] =
          depth[static_cast<std::size_t>(oj) * kCells + static_cast<std::size_t>(oi)];
    }
  }
  depth = std::move(moved);
  mark({0, 0, kLastCell, kLastCell});
  // The regions hold indices of the old window and would point at the wrong sand.
  settling.clear();
  dirty = Rect{0, 0, kLastCell, kLastCell};
  origin_x = nx;
  origin_z = nz;
}

void Sand::update(float dt) {
  slides.clear();
  // The repose is a rise per metre; at 0.62 neighbouring cells may differ by 0.093.
  const float limit = repose * kCell;
  for (Region& r : settling) {
    r.seconds_left -= dt;
    // A pass also reads and writes the neighbour to the right and the one below, so the outermost
    // column and row are left off.
    r.cells.max_x = std::min<std::uint64_t>(r.cells.max_x, kLastCell - 1);
    r.cells.max_z = std::min<std::uint64_t>(r.cells.max_z, kLastCell - 1);
    // A pass reads and writes only the region's cells: over the same cells it moves nothing again.
    if (r.still_until != 0 && r.still_until != Region::kBrisk && !marked_since(*this, r.cells, r.still_until)) {
      // The dirty rect grows just as after a pass, so the skip does not show there. kBrisk has to
      // be ruled out in the test above: as the highest number it would never find a mark that
      // reaches it.
      grow(dirty, r.cells);
      continue;
    }
    // The biggest slide and where, and the bits any write flipped where the pass watches them
    // (a region slowing down).
    struct Pass {
      float biggest = 0.0f;
      std::uint64_t bi = 0, bj = 0;
      std::uint32_t changed = 0;
    };
    // The watching is chosen at compile time, so an unwatched pass does not pay for it in the
    // inner loop.
    const auto pass = [this, &r, limit]<bool kWatch>() {
      float biggest = 0.0f;
      std::uint64_t bi = 0, bj = 0;
      std::uint32_t changed = 0;
      for (std::uint64_t j = r.cells.min_z; j < r.cells.max_z; ++j) {
        float* row = &depth[j * kCells];
        float* below = &depth[(j + 1) * kCells];
        // The steep cells of a stretch are found at once. A slide moves its cell, its right and
        // its lower neighbour: of the cells still ahead in the row only the next one changes, so
        // it alone is tested again, and a run of steep cells hands each new value to the next.
        for (std::uint64_t i0 = r.cells.min_x; i0 < r.cells.max_x; i0 += 64) {
          const std::uint64_t n = std::min<std::uint64_t>(r.cells.max_x - i0, 64);
          for (std::uint64_t bits = steep_cells(row, below, i0, n, limit); bits != 0;) {
            auto k = static_cast<std::uint64_t>(std::countr_zero(bits));
            // c carries the cell's value from step to step, while c0 keeps what the grid held
            // before, for the change test.
            float c = row[i0 + k], c0 = c;
            for (;;) {
              const std::uint64_t i = i0 + k;
              const float right0 = row[i + 1], down0 = below[i];
              float right = right0, down = down0;
              // The right neighbour is served first and the lower one gets what c has left.
              // Swapping the two lines would change the result.
              const float tx = std::fabs(slide(c, right, limit));
              const float tz = std::fabs(slide(c, down, limit));
              if constexpr (kWatch) changed |= (pattern(c) ^ pattern(c0)) | (pattern(down) ^ pattern(down0));
              row[i] = c;
              below[i] = down;
              const float t = std::max(tx, tz);
              if (t > biggest) {
                biggest = t;
                bi = i;
                bj = j;
              }
              // Clears this cell and the next. The next one has just received sand, so its old bit
              // is out of date and it is tested again below.
              bits &= ~(std::uint64_t{3} << k);
              if (k + 1 < n && steep(right, row[i + 2], below[i + 1], limit)) {
                c = right;
                c0 = right0;
                ++k;
                continue;
              }
              if constexpr (kWatch) changed |= pattern(right) ^ pattern(right0);
              // The end of a run: the carried value goes back to the grid here. The next stretch
              // reads the grid afresh, so it sees sand pushed over its edge.
              row[i + 1] = right;
              break;
            }
          }
        }
      }
      return Pass{biggest, bi, bj, changed};
    };
    // A brisk region moves again: its pass takes a new mark unwatched, unless nothing was steep.
    const bool watch = r.still_until != Region::kBrisk;
    const Pass p = watch ? pass.template operator()<true>() : pass.template operator()<false>();
    const float biggest = p.biggest;
    const std::uint64_t bi = p.bi, bj = p.bj;
    // An unwatched pass has no bits to compare and counts any slide as a change.
    const bool changed = watch ? p.changed != 0 : biggest > 0.0f;
    // Each region reports no more than one slide per update, its biggest, at the centre of that
    // cell.
    if (biggest > 0.003f) {
      slides.push_back({origin_x + kCell * (static_cast<float>(bi) + 0.5f),
                        origin_z + kCell * (static_cast<float>(bj) + 0.5f), biggest});
    }
    if (changed) mark(r.cells);
    // If nothing changed while the last mark was 41, the region waits for 42, the next one to be
    // given out. A region that still reports a slide is not put to rest, since skipping it would
    // silence the report.
    r.still_until = !changed && !(biggest > 0.003f) ? last_mark + 1 : biggest > 1.0e-7f ? Region::kBrisk : 0;
    grow(dirty, r.cells);
  }
  std::erase_if(settling, [](const Region& r) { return r.seconds_left <= 0.0f; });
}

void Sand::crater(float x, float z, float r, float d) {
  // The rim is 0.8 r wide. For r = 1 it ends at 1.8 from the centre and the box reaches 2.1, two
  // cells of slack.
  stamp(*this, x, z, r + 0.8f * r + 0.3f, 0.8f * r, d, [&](float px, float pz) {
    const float dx = px - x, dz = pz - z;
    return std::sqrt(dx * dx + dz * dz) - r;
  });
}

void Sand::groove(float x0, float z0, float x1, float z1, float r, float d) {
  const float ex = x1 - x0, ez = z1 - z0;
  // The floor keeps the division valid when both ends coincide; the groove is then a round dent of
  // radius r.
  const float len2 = std::max(ex * ex + ez * ez, 1e-6f);
  const float half = std::sqrt(ex * ex + ez * ez) / 2.0f;
  stamp(*this, (x0 + x1) * 0.5f, (z0 + z1) * 0.5f, half + r + 0.7f + 0.3f, 0.7f, d, [&](float px, float pz) {
    // t is the nearest place on the line between the ends, clamped so that both ends come out
    // rounded.
    const float t = std::clamp(((px - x0) * ex + (pz - z0) * ez) / len2, 0.0f, 1.0f);
    const float dx = px - (x0 + t * ex), dz = pz - (z0 + t * ez);
    return std::sqrt(dx * dx + dz * dz) - r;
  });
}

void Sand::imprint(float x, float z, float yaw, float w, float l, float d) {
  const float fx = math::sin(yaw), fz = math::cos(yaw);
  const float sx = fz, sz = -fx;
  // The half diagonal is used as the reach, so the box holds the foot at any yaw.
  stamp(*this, x, z, std::sqrt(w * w + l * l) + 0.75f + 0.3f, 0.75f, d, [&](float px, float pz) {
    const float ox = px - x, oz = pz - z;
    // u and v are the distances past a rectangle drawn in by 0.25; taking 0.25 off at the end
    // rounds the corners by that radius. With w = 0.5 and l = 0.8 the centre gives u = -0.55, v =
    // -0.25 and a distance of -0.5, the way to the nearer side.
    const float u = std::fabs(ox * fx + oz * fz) - l + 0.25f;
    const float v = std::fabs(ox * sx + oz * sz) - w + 0.25f;
    const float pu = std::max(u, 0.0f), pv = std::max(v, 0.0f);
    return std::min(std::max(u, v), 0.0f) + std::sqrt(pu * pu + pv * pv) - 0.25f;
  });
}

float Sand::depth_at(float x, float z) const {
  // Depths belong to cell centres, hence the half: a point 0.15 from the corner gives 0.5, midway
  // between cells 0 and 1.
  const float gx = (x - origin_x) / kCell - 0.5f, gz = (z - origin_z) / kCell - 0.5f;
  constexpr auto kLast = static_cast<float>(kLastCell);
  // This also rejects NaN, and it ensures that i + 1 and j + 1 exist.
  if (!(gx >= 0.0f && gx < kLast && gz >= 0.0f && gz < kLast)) return 0.0f;
  const int i = sat_floor<int>(gx), j = sat_floor<int>(gz);
  const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
  const float a = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
  const float b = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
  return a + (b - a) * fz;
}

float Sand::softness(float x, float z) const {
  float best = 0.0f;
  for (const SoftSpot& s : soft_spots) {
    const float dx = x - s.x, dz = z - s.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Skips far spots before the angle is worked out. The wobble must not carry an outline beyond
    // 1.25 radii, or the spot would be cut off there.
    if (d > 1.25f * s.radius) continue;
    const float b = math::atan2(dz, dx);
    const float re = desert::wobbled_radius(s.radius, s.phase, b);
    // Softness runs from 0 at the wobbled edge to 1 at 70% of that radius; at 85% it is 0.5. Where
    // spots overlap the softest counts, not the sum.
    const float t = std::clamp((d - re) / (0.7f * re - re), 0.0f, 1.0f);
    best = std::max(best, (3.0f - 2.0f * t) * (t * t));
  }
  return best;
}

std::array<float, 2> Sand::around_soft_spots(float px, float pz, float vx, float vz) const {
  // Without soft spots the velocity comes back unchanged and no list is built.
  if (soft_spots.empty()) return {vx, vz};
  std::vector<ObstacleCircle> circles;
  circles.reserve(soft_spots.size());
  for (const SoftSpot& s : soft_spots) circles.push_back({s.x, s.z, s.radius, s.phase});
  const obstacles::Velocity v = obstacles::steer_around(circles, px, pz, vx, vz);
  return {v.x, v.z};
}

}  // namespace kor
