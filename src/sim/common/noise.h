#pragma once
// The lattice value noise shared by the map generators, the weather and the
// renderer's shaders. Every operation is in double precision and in a fixed
// order: generated maps must come out identical run after run, and the shader
// copies follow the same steps in single precision.
#include <cmath>
#include <cstdint>

namespace kor::noise {

// std::floor without the library call that baseline x86-64 makes of it (the
// noise takes ten floors a sample). Same result for every input, -0 and NaN
// included; beyond 2^52 every double is integral already.
inline double floor(double v) {
  if (!(std::fabs(v) < 4503599627370496.0) || v == 0.0) return v;
  const auto t = static_cast<double>(static_cast<std::int64_t>(v));
  return t > v ? t - 1.0 : t;
}

// One lattice coordinate as the hash takes it, in [0, 1).
inline double hash_coord(double i) {
  const double v = i * 0.1031;
  return v - floor(v);
}

// The hash of two such coordinates before its last fraction is taken: at least 0 and
// below 2^15 for coordinates in [0, 1).
inline double hash_sum(double a, double b) {
  const double d = ((b * (a + 33.33)) + (a * (b + 33.33))) + (a * (a + 33.33));
  return ((d + b) + (a + d)) * (a + d);
}

// Hash of an integral lattice point, in [0, 1). Inline: a cell's four corners share
// their coordinates' fractions.
inline double hash12(double ix, double iz) {
  const double s = hash_sum(hash_coord(ix), hash_coord(iz));
  return s - floor(s);
}

// The smooth blend of a lattice cell's corner hashes at the offsets (fx, fz) in it.
inline double blend(double h00, double h10, double h01, double h11, double fx, double fz) {
  const double ux = (3.0 - 2.0 * fx) * (fx * fx);
  const double uz = (3.0 - 2.0 * fz) * (fz * fz);
  return ((h00 - h10 - h01) + h11) * ux * uz + ((h01 - h00) * uz + ((h10 - h00) * ux + h00));
}

// Normalised octave sum of any value-noise sampler `sample(octave, x, z)`.
template <class Sample>
double fbm_of(Sample&& sample, double x, double z, int octaves) {
  double sum = 0.0;
  double norm = 0.0;
  double amp = 0.5;
  for (int o = 0; o < octaves; ++o) {
    sum += sample(o, x, z) * amp;
    norm += amp;
    x = x * 2.03 + 1.7;
    z = z * 2.03 + 9.2;
    amp = amp * 0.5;
  }
  return sum / norm;
}

// Value noise at a point, in [0, 1]. The first coordinate enters the hash twice,
// so swapping the arguments gives a different field.
double value2d(double x, double z);

// Normalised octave sum of value2d; NaN for zero octaves.
double fbm(double x, double z, int octaves);

// Cover of the drifting cloud layer over a ground point at world time t, 0..1.
// Nothing calls it: the wind's gusts, the sky's shade, the listener's gust level
// and the drone's sway each sample this pattern at their own scale, order of
// products and precision, which this form would not give bit for bit.
double cloud_cover(double x, double z, double t);

}  // namespace kor::noise
