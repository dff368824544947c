/*
 * Builds a tiling RGBA noise volume on the CPU, 64 texels a side by its strides, and a half-size
 * mip of it. Cell coordinates are wrapped and hashed into gradients and feature points, the two
 * noise functions turn those into values, and the fill blends several octaves into four bytes per
 * texel. No state is kept between calls, so slices can be filled in any order with the same
 * result. The mip reads a volume that is already filled.
 */
#include "render/air/noise_volume.h"

#include <algorithm>
#include <cmath>

namespace kor::render::particles {
namespace {

// Each step can be undone (the multipliers are odd), so different inputs never collide here; zero
// stays zero.
std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// C++ remainders keep the sign of the dividend, so -1 with period 4 gives -1 and is lifted to 3.
// The period must be positive.
int wrap(int i, int period) {
  const int m = i % period;
  return m < 0 ? m + period : m;
}

// Wrapping before hashing makes cell `period` the same as cell 0, which is what lets the noise
// tile.
std::uint32_t lattice_hash(int ix, int iy, int iz, int period, std::uint32_t seed) {
  const auto x = static_cast<std::uint32_t>(wrap(ix, period)), y = static_cast<std::uint32_t>(wrap(iy, period)),
             z = static_cast<std::uint32_t>(wrap(iz, period));
  return mix((x * 0x8da6b343u) ^ (seed * 0x9e3779b9u) ^ (y * 0xd8163841u) ^ (z * 0xcb1ab31fu));
}

constexpr float kGrad[12][3] = {{1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without creases.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
float inv(float v) { return 1.0f - std::min(v, 1.0f); }

std::uint8_t to_byte(float v) {
  const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::clamp(std::round(c), 0.0f, 255.0f));
}

}  // namespace

float gradient_noise(std::array<float, 3> p, int c, std::uint32_t seed) {
  const float qx = p[0] * float(c), qy = p[1] * float(c), qz = p[2] * float(c);
  const float cx = std::floor(qx), cy = std::floor(qy), cz = std::floor(qz);
  const float fx = qx - cx, fy = qy - cy, fz = qz - cz;
  float v[8];
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick the corner: k = 5 is dx 1, dy 0, dz 1. The blends below rely on this
    // order, pairing along x, then y, then z.
    const int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
    const std::uint32_t h = lattice_hash(int(cx) + dx, int(cy) + dy, int(cz) + dz, c, seed) % 12u;
    v[k] = kGrad[h][0] * (fx - float(dx)) + kGrad[h][1] * (fy - float(dy)) + kGrad[h][2] * (fz - float(dz));
  }
  const float u = fade(fx), w = fade(fy), s = fade(fz);
  const float x00 = lerp(v[0], v[1], u), x10 = lerp(v[2], v[3], u), x01 = lerp(v[4], v[5], u),
              x11 = lerp(v[6], v[7], u);
  return lerp(lerp(x00, x10, w), lerp(x01, x11, w), s);
}

// Distance to the nearest feature point, in cells. Points outside the 27 cells searched are at
// least one cell away, where inv() gives 0 anyway.
float cellular_noise(std::array<float, 3> p, int c, std::uint32_t seed) {
  const float qx = p[0] * float(c), qy = p[1] * float(c), qz = p[2] * float(c);
  const int cx = int(std::floor(qx)), cy = int(std::floor(qy)), cz = int(std::floor(qz));
  const std::uint32_t s = seed * 0x9e3779b9u;
  float best = 9.0f;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int ix = cx + dx, iy = cy + dy, iz = cz + dz;
        const std::uint32_t h = lattice_hash(ix, iy, iz, c, seed);
        const std::uint32_t k = h * 0x8da6b343u;
        // The top 24 bits fit a float exactly, so the offset stays below 1 and the point inside
        // its cell.
        const float fx = float(h >> 8) / 16777216.0f;
        const float fy = float(mix(k ^ s ^ 0xd8163841u) >> 8) / 16777216.0f;
        const float fz = float(mix(k ^ s ^ 0xb02c7082u) >> 8) / 16777216.0f;
        // The unwrapped cell index is used here, so a neighbour across the border lies beside the
        // sample and not at the far side.
        const float ex = float(ix) + fx - qx, ey = float(iy) + fy - qy, ez = float(iz) + fz - qz;
        best = std::min(best, ex * ex + ey * ey + ez * ez);
      }
  return std::sqrt(std::min(9.0f, best));
}

// Fills slices first to end - 1. Offsets count from the start of the volume, so the span must hold
// all of it even for one slab; a shorter one is left untouched.
void fill_noise_volume(std::uint32_t first, std::uint32_t end, std::span<std::uint8_t> bytes) {
  end = std::min(end, kVolumeSide);
  if (bytes.size() < kVolumeBytes) return;
  for (std::uint32_t z = first; z < end; ++z)
    for (std::uint32_t y = 0; y < kVolumeSide; ++y)
      for (std::uint32_t x = 0; x < kVolumeSide; ++x) {
        const std::array<float, 3> p{(float(x) + 0.5f) / 64.0f, (float(y) + 0.5f) / 64.0f, (float(z) + 0.5f) / 64.0f};
        const float wf = 0.625f * inv(cellular_noise(p, 4, 4)) + 0.25f * inv(cellular_noise(p, 8, 5)) +
                         0.125f * inv(cellular_noise(p, 16, 6));
        const float pn = (0.6f * gradient_noise(p, 4, 1) + 0.3f * gradient_noise(p, 8, 2) +
                          0.15f * gradient_noise(p, 16, 3)) * 0.5f + 0.5f;
        // Stretches pn from [1 - wf, 1] to about [0, 1]: pn 0.6 with wf 0.7 gives 0.3 / 0.7003,
        // about 0.43. The 0.999 keeps the divisor from reaching zero when wf is 0.
        const float r = (pn - (1.0f - wf)) / (1.0f - 0.999f * (1.0f - wf));
        const float red = std::clamp(std::clamp(r, 0.0f, 1.0f) * 0.6f + wf * 0.4f, 0.0f, 1.0f);
        const float green = 0.625f * inv(cellular_noise(p, 8, 7)) + 0.25f * inv(cellular_noise(p, 16, 8)) +
                            0.125f * inv(cellular_noise(p, 32, 9));
        const float blue = (0.7f * gradient_noise(p, 4, 10) + 0.3f * gradient_noise(p, 8, 11)) * 0.5f + 0.5f;
        const float alpha = (0.7f * gradient_noise(p, 4, 12) + 0.3f * gradient_noise(p, 8, 13)) * 0.5f + 0.5f;
        const std::size_t at = std::size_t{z} * 16384 + std::size_t{y} * 256 + std::size_t{x} * 4;
        bytes[at] = to_byte(red);
        bytes[at + 1] = to_byte(green);
        bytes[at + 2] = to_byte(blue);
        bytes[at + 3] = to_byte(alpha);
      }
}

std::vector<std::uint8_t> noise_volume_mip(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(kVolumeMipBytes, 0);
  if (bytes.size() < kVolumeBytes) return out;
  for (std::size_t z = 0; z < 32; ++z)
    for (std::size_t y = 0; y < 32; ++y)
      for (std::size_t x = 0; x < 32; ++x)
        for (std::size_t ch = 0; ch < 4; ++ch) {
          // Starting at 4 rounds to nearest: a sum of 12 becomes 16 >> 3 = 2. Eight bytes of 255
          // still give 255.
          unsigned sum = 4;
          for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t sx = 2 * x + (k & 1), sy = 2 * y + ((k >> 1) & 1), sz = 2 * z + ((k >> 2) & 1);
            sum += bytes[sz * 16384 + sy * 256 + sx * 4 + ch];
          }
          out[z * 4096 + y * 128 + x * 4 + ch] = static_cast<std::uint8_t>(sum >> 3);
        }
  return out;
}

std::vector<std::uint8_t> noise_volume() {
  std::vector<std::uint8_t> bytes(kVolumeBytes, 0);
  for (std::uint32_t z = 0; z < kVolumeSide; z += 4) fill_noise_volume(z, z + 4, bytes);
  return bytes;
}

}  // namespace kor::render::particles
