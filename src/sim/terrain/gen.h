#pragma once
// Small pieces shared by the map generators: the clamped smoothstep, the
// grid-node coordinate, NaN-aware extrema and the slope of the stored heights.
#include <cmath>

#include "sim/common/noise.h"
#include "sim/terrain/terrain.h"

namespace kor::gen {

// Limited to [0, 1]; a NaN stays NaN.
inline double clamp01(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }
// Smoothstep of a clamped argument.
inline double ss(double t) {
  t = clamp01(t);
  return (3.0 - 2.0 * t) * (t * t);
}
// World coordinate of grid node i along either axis.
inline double node(int i) { return static_cast<double>(i) * 1.25 - 260.0; }
// The smaller, keeping `a` when `b` is NaN; and the larger likewise.
inline double min_keep(double a, double b) { return b < a ? b : a; }
inline double max_keep(double a, double b) { return b > a ? b : a; }

// Vertical part of the ground normal from the stored heights, one-sided on the
// border; its sums run in another order than Terrain::cell_normal, and the
// generated cover depends on it.
inline float normal_y(const terrain::Layer& h, int i, int j) {
  const int il = i == 0 ? 0 : i - 1, ir = i == terrain::kLast ? i : i + 1;
  const int jl = j == 0 ? 0 : j - 1, jr = j == terrain::kLast ? j : j + 1;
  const float sx =
      (h[terrain::cell_index(ir, j)] - h[terrain::cell_index(il, j)]) / (static_cast<float>(ir - il) * -1.25f);
  const float sz =
      -(h[terrain::cell_index(i, jr)] - h[terrain::cell_index(i, jl)]) / (static_cast<float>(jr - jl) * 1.25f);
  return 1.0f / std::sqrt(sz * sz + (sx * sx + 1.0f));
}

// noise::value2d keeping the corner hashes of the last lattice cell: along a row
// of the grid most samples fall in the cell of the one before. Same values as
// the direct call, bit for bit.
class Noise {
 public:
  double operator()(double x, double z) {
    const double ix = noise::floor(x), iz = noise::floor(z);
    if (!(ix == ix_ && iz == iz_)) {
      ix_ = ix;
      iz_ = iz;
      h00_ = noise::hash12(ix, iz);
      h10_ = noise::hash12(ix + 1.0, iz);
      h01_ = noise::hash12(ix, iz + 1.0);
      h11_ = noise::hash12(ix + 1.0, iz + 1.0);
    }
    return noise::blend(h00_, h10_, h01_, h11_, x - ix, z - iz);
  }

 private:
  double ix_ = NAN, iz_ = NAN;
  double h00_ = 0.0, h10_ = 0.0, h01_ = 0.0, h11_ = 0.0;
};

// noise::fbm of N octaves with one cache per octave.
template <int N>
class Fbm {
 public:
  double operator()(double x, double z) {
    return noise::fbm_of([this](int o, double a, double b) { return octaves_[o](a, b); }, x, z, N);
  }

 private:
  Noise octaves_[N];
};

}  // namespace kor::gen
