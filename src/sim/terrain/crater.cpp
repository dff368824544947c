// Reshaping the heightfield during play: craters and dents, rubble mounds and
// the ridges of fallen turbines. Each touches only its box of cells and copies a
// shared layer at most once, on its first write.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using terrain::cell_index;

// Lies below every finite height, so the digging limit in crater never stops the bowl.
constexpr float kNoFloor = -std::numeric_limits<float>::infinity();
constexpr auto kFullWeight = [](float, float) { return 1.0f; };

// Interior cell range; the outermost rows and columns are never reshaped.
struct Range {
  // Both ends are inclusive.
  int lo, hi;
  bool empty() const { return hi < lo; }
};
// Clamping each end on one side only leaves hi below lo when the span misses the map: -5..-3
// becomes 1..-3, which is empty.
Range interior(double lo, double hi) {
  return {std::max(sat_cast<int>(lo), 1), std::min(sat_cast<int>(hi), terrain::kLast - 1)};
}

// Cells whose points may lie within `reach` of [lo, hi] on one axis, for the mounds.
Range grid_span(float lo, float hi, float reach) {
  // The extra cell at the high end covers what floor cuts off. For lo 0, hi 10 and reach 2.5 the
  // cells are 206..219, and node 206 lies at -2.5.
  return interior(std::floor((static_cast<double>(lo) - static_cast<double>(reach) + 260.0) / 1.25),
                  std::floor((static_cast<double>(hi) + static_cast<double>(reach) + 260.0) / 1.25) + 1.0);
}

// Callers clamp t to 0..1 first; outside it the cubic turns back, so t = 2 would give -4.
double smooth(double t) { return (3.0 - 2.0 * t) * (t * t); }
float smooth(float t) { return (3.0f - 2.0f * t) * (t * t); }

// Reads a layer and writes it through copy-on-write on the first store.
class LayerPen {
 public:
  // Taking only the read pointer here leaves a shared layer uncopied until something is stored.
  LayerPen(Terrain& t, int index) : t_(t), index_(index), read_(t.layer(index).data()) {}
  float operator[](std::size_t k) const { return read_[k]; }
  void set(std::size_t k, float v) {
    // write_layer may move the data to a fresh copy, so reads switch to it too; otherwise a later
    // pass would read the heights from before the first store.
    if (!write_) {
      write_ = t_.write_layer(index_).data();
      read_ = write_;
    }
    write_[k] = v;
  }

 private:
  Terrain& t_;
  int index_;
  const float* read_;
  float* write_ = nullptr;
};

// The larger of the two, keeping `old` when `v` is NaN.
template <class F>
F keep_max(F old, F v) {
  return v > old ? v : old;
}

// The rectangle is one cell wider on each side because a slope is taken from neighbouring heights.
// Ranges must come from interior and be non-empty, which keeps lo - 1 from dropping below 0 before
// the unsigned cast.
void mark_reshaped(Terrain& t, Range cols, Range rows) {
  t.heightfield_dirty = true;
  terrain::grow_dirty_rect(t.dirty_rect, static_cast<std::uint32_t>(cols.lo - 1),
                           static_cast<std::uint32_t>(rows.lo - 1), static_cast<std::uint32_t>(cols.hi + 1),
                           static_cast<std::uint32_t>(rows.hi + 1));
}

double node(int i) { return static_cast<double>(i) * 1.25 - 260.0; }

}  // namespace

// Works in distance s from the centre in units of r, so s = 1 is the edge of the bowl. A cell's
// height, grass and mark are each driven by their own ramp over s, and weight scales the height
// change and the mark but not the grass loss.
void Terrain::crater(float x, float z, float r, float depth, float rim, float floor, int passes,
                     CraterWeight weight, bool blast) {
  // Widest s at which anything still changes: a blast's height edit ends at 1.4, a dent's mark
  // fades out at 1.8.
  const double k = blast ? 1.4 : 1.8;
  const double xd = static_cast<double>(x), zd = static_cast<double>(z), rd = static_cast<double>(r), d = static_cast<double>(depth), e = static_cast<double>(rim);
  const Range cols =
      interior(std::floor((xd - k * rd + 260.0) / 1.25), std::ceil((xd + k * rd + 260.0) / 1.25));
  const Range rows =
      interior(std::floor((zd - k * rd + 260.0) / 1.25), std::ceil((zd + k * rd + 260.0) / 1.25));
  if (cols.empty() || rows.empty() || passes < 1) return;
  LayerPen height(*this, terrain::kHeight);
  LayerPen grass(*this, terrain::kGrass);
  LayerPen mark(*this, blast ? terrain::kBlast : terrain::kDent);
  // Each pass starts from the heights the last one left, so depth adds up: at the centre, depth 2
  // takes height 3 to 1 and then to -1 if floor allows. Grass is multiplied down again as well.
  for (int pass = 0; pass < passes; ++pass) {
    for (int j = rows.lo; j <= rows.hi; ++j) {
      const double cz = node(j);
      for (int i = cols.lo; i <= cols.hi; ++i) {
        const double cx = node(i);
        const double s = math::hypot(cx - xd, cz - zd) / rd;
        // Written negated so that a NaN s, as from r = 0 right at the centre, is skipped too.
        if (!(s <= k)) continue;
        const std::size_t c = cell_index(i, j);
        // The s < 1 test keeps the base of the power from going negative. With depth 2 and rim
        // 0.35 the centre drops by 2, while at s = 1.05 the bowl is 0 and the bump adds 0.7.
        const double bowl = s < 1.0 ? -d * math::pow(1.0 - s * s, 1.5) : 0.0;
        const double bump = math::exp(-(((s - 1.05) / 0.2) * ((s - 1.05) / 0.2)));
        const double w = static_cast<double>(weight(static_cast<float>(cx), static_cast<float>(cz)));
        const float h = height[c];
        // Ground at or below -0.2 and cells without positive weight keep their height, though
        // grass and mark are still updated below.
        if (s <= 1.4 && w > 0.0 && h > -0.2f) {
          const auto dug = static_cast<float>(static_cast<double>(h) + (w * (bowl + e * d * bump)));
          // Digging stops at floor, but ground already under it is not lifted to it: with floor 1,
          // height 3 dug to 0.5 ends at 1, while height 0.4 dug to 0.1 stays 0.4.
          const float limit = floor < h ? floor : h;
          height.set(c, keep_max(limit, dug));
        }
        // Share of grass kept: a blast clears it up to s = 0.5 and spares it from 1.3, a dent
        // clears up to 1.1 and spares from 1.7.
        const double t = blast ? std::clamp((s - 0.5) / 0.8, 0.0, 1.0)
                               : std::clamp((s - 1.1) / 0.5999999999999999, 0.0, 1.0);
        grass.set(c, static_cast<float>(static_cast<double>(grass[c]) * smooth(t)));
        if (blast) {
          if (s < 1.2) {
            // The negative divisor reverses the ramp: full mark up to s = 0.2, none from 1.1.
            const double tm = std::clamp((s - 1.1) / -0.9000000000000001, 0.0, 1.0);
            mark.set(c, keep_max(mark[c], static_cast<float>(w * smooth(tm))));
          }
        } else {
          // Full up to s = 0.7 and gone at 1.8. Overlapping dents keep the stronger mark instead
          // of adding up, and the cap holds it to 1 when weight exceeds 1.
          const double tm = std::clamp((s - 1.8) / -1.1, 0.0, 1.0);
          mark.set(c, keep_max(mark[c], static_cast<float>(std::min(w * smooth(tm), 1.0))));
        }
      }
    }
  }
  mark_reshaped(*this, cols, rows);
}

void Terrain::blast_crater(float x, float z, float r, float depth) {
  crater(x, z, r, depth, 0.35f, kNoFloor, 1, kFullWeight, true);
}

void Terrain::dent(float x, float z, float r, float depth, CraterWeight weight) {
  crater(x, z, r, depth, 0.3f, kNoFloor, 1, weight, false);
}

void Terrain::crater_weighted(float x, float z, float r, float depth, float rim, float floor,
                              CraterWeight weight) {
  crater(x, z, r, depth, rim, floor, 1, weight, true);
}

// Lifts ground to level inside the box and eases back to the old height across margin; ground
// already higher stays as it is.
void Terrain::raise_box(float min_x, float min_z, float max_x, float max_z, float level, float margin) {
  const Range cols = grid_span(min_x, max_x, margin);
  const Range rows = grid_span(min_z, max_z, margin);
  if (cols.empty() || rows.empty()) return;
  LayerPen height(*this, terrain::kHeight);
  LayerPen grass(*this, terrain::kGrass);
  for (int j = rows.lo; j <= rows.hi; ++j) {
    const auto cz = static_cast<float>(node(j));
    for (int i = cols.lo; i <= cols.hi; ++i) {
      const auto cx = static_cast<float>(node(i));
      const float dx = cx - std::clamp(cx, min_x, max_x);
      const float dz = cz - std::clamp(cz, min_z, max_z);
      const float u = std::sqrt(dx * dx + dz * dz);
      // With margin 0 no cell passes, not even inside the box, so the division below never sees a
      // zero.
      if (!(u < margin)) continue;
      const std::size_t c = cell_index(i, j);
      const float h = height[c];
      const float q = 1.0f - u / margin;
      // Smoothstep from h to level: h 2, level 6 and u at half the margin give q = 0.5 and a
      // height of 4.
      const float raised = (3.0f - 2.0f * q) * ((level - h) * (q * q)) + h;
      height.set(c, keep_max(h, raised));
      grass.set(c, 0.0f);
    }
  }
  mark_reshaped(*this, cols, rows);
}

// Heaps ground along the segment p0 to p1 with a round cross-section of the given radius, then a
// skirt of width margin down to the old ground.
void Terrain::raise_ridge(glm::vec3 p0, glm::vec3 p1, float radius, float margin) {
  const float reach = radius + margin;
  const Range cols = grid_span(std::min(p0.x, p1.x), std::max(p0.x, p1.x), reach);
  const Range rows = grid_span(std::min(p0.z, p1.z), std::max(p0.z, p1.z), reach);
  if (cols.empty() || rows.empty()) return;
  LayerPen height(*this, terrain::kHeight);
  LayerPen grass(*this, terrain::kGrass);
  const float dx = p1.x - p0.x;
  const float dz = p1.z - p0.z;
  // Coincident ends would divide by zero; with this minimum t is 0 and the result is a round mound
  // at p0.
  const float len2 = std::max(dx * dx + dz * dz, 0.000001f);
  for (int j = rows.lo; j <= rows.hi; ++j) {
    const auto cz = static_cast<float>(node(j));
    for (int i = cols.lo; i <= cols.hi; ++i) {
      const auto cx = static_cast<float>(node(i));
      const float t = std::clamp(((cx - p0.x) * dx + (cz - p0.z) * dz) / len2, 0.0f, 1.0f);
      const float ex = cx - (p0.x + t * dx);
      const float ez = cz - (p0.z + t * dz);
      const float dist = std::sqrt(ex * ex + ez * ez);
      if (!(dist < reach)) continue;
      const std::size_t c = cell_index(i, j);
      const float h = height[c];
      const float top = t * (p1.y - p0.y) + p0.y;
      float profile;
      if (dist < radius) {
        const float a = dist / radius;
        // A circular arc: with top 10 and radius 3 it falls from 10 on the axis to 7 at dist 3,
        // the same top - radius where the skirt begins, so the two parts meet without a step.
        profile = top - (1.0f - std::sqrt(std::max(1.0f - a * a, 0.0f))) * radius;
      } else {
        const float q = 1.0f - (dist - radius) / margin;
        profile = h + ((top - radius) - h) * smooth(q);
      }
      height.set(c, keep_max(h, profile));
      // Bare on the axis, rising linearly to untouched grass at the outer edge.
      grass.set(c, grass[c] * std::clamp(dist / reach, 0.0f, 1.0f));
    }
  }
  mark_reshaped(*this, cols, rows);
}

}  // namespace kor
