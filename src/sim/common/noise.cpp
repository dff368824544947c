/*
 * Blends one lattice cell's corner hashes at a point, and sums or reshapes such samples into
 * octave noise and a cloud pattern.
 */
#include "sim/common/noise.h"

#include <cmath>

namespace kor::noise {

double value2d(double x, double z) {
  const double ix = floor(x);
  const double iz = floor(z);
  return blend(hash12(ix, iz), hash12(ix + 1.0, iz), hash12(ix, iz + 1.0), hash12(ix + 1.0, iz + 1.0), x - ix,
               z - iz);
}

double fbm(double x, double z, int octaves) {
  return fbm_of([](int, double a, double b) { return value2d(a, b); }, x, z, octaves);
}

double cloud_cover(double x, double z, double t) {
  const double u = x * 0.017 + (-0.8211092467307137 * t) * 0.15;
  const double w = z * 0.017 + (0.5707710617518376 * t) * 0.15;
  const double a = value2d(u, w);
  const double b = value2d(u * 2.3 + 3.1, w * 2.3 + 1.7);
  // Stretches the mix so that 0.5 or less ends at 0 and about 0.82 or more at 1; 0.66 lands at
  // 0.5.
  double e = ((b * 0.35 + a * 0.65) - 0.5) / 0.31999999999999995;
  e = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
  return (3.0 - 2.0 * e) * (e * e);
}

}  // namespace kor::noise
