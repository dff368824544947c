/*
 * Stores lava as time stamps in the terrain::kWaterDistance layer and answers questions about it.
 * add_lava writes the current world time into cells, and lava_at turns the age of those stamps
 * into heat when asked. lava_cell_at and spawn_ok ignore age and only test whether a value lies
 * above -900. The remaining functions are geometry for the ground mask and the plume, plus the
 * initial list of vents.
 */
#include "sim/maps/volcano.h"

#include <algorithm>
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"

namespace kor::volcano {
namespace {

constexpr auto kVolcanoId = static_cast<std::uint8_t>(Map::Volcano);

// A stamp 40 s old gives e^-1, about 0.37. The lake's 60000 lies ahead of the clock, so its age is
// held at 0 and its heat stays 1.
float heat(float v, float now) {
  if (-900.0f > v) return 0.0f;
  return math::exp(std::max(now - v, 0.0f) / -40.0f);
}

int box_bound(double v) { return std::clamp(sat_cast<int>(v), 0, terrain::kLast); }

}  // namespace

void add_lava(Terrain& t, float x, float z, float r, float now) {
  if (std::isnan(now)) return;  // a NaN time would poison the cells for good
  // The ragged limit below exceeds r wherever the noise is above 0.5, so the box needs this margin
  // to avoid cutting off the edge.
  const float e = r + 1.5f;
  // World to grid: the origin is at -260 and cells are 1.25 wide, so coordinate 0 falls on index
  // 208. Bounds off the map are clamped to its edge.
  const int c0 = box_bound(std::floor((static_cast<double>(x - e) + 260.0) / 1.25));
  const int c1 = box_bound(std::floor((static_cast<double>(x + e) + 260.0) / 1.25) + 1.0);
  const int r0 = box_bound(std::floor((static_cast<double>(z - e) + 260.0) / 1.25));
  const int r1 = box_bound(std::floor((static_cast<double>(z + e) + 260.0) / 1.25) + 1.0);
  if (c1 < c0 || r1 < r0) return;

  terrain::Layer* lava = nullptr;
  for (int row = r0; row <= r1; ++row) {
    const double zc = gen::node(row);
    const float dz = static_cast<float>(zc) - z;
    const float dz2 = dz * dz;
    for (int col = c0; col <= c1; ++col) {
      const double xc = gen::node(col);
      const float dx = static_cast<float>(xc) - x;
      const float dist = std::sqrt(dx * dx + dz2);
      const float limit =
          (static_cast<float>(noise::value2d(0.21 * xc + 3.0, 0.21 * zc + 1.0)) * 0.36f + 0.82f) * r;
      if (!(dist <= limit)) continue;
      const std::size_t k = terrain::cell_index(col, row);
      const float v = t.layer(terrain::kWaterDistance)[k];
      // At now = 10 a stamp of 9.9 stays and one of 9.7 is renewed. The codes for no lava and
      // dormant channel are far below and get overwritten.
      if (v >= 59999.0f || v > now + -0.2f) continue;
      // Write access is taken at the first cell that changes, so a call that changes nothing also
      // leaves the dirty rectangle alone.
      if (!lava) lava = &t.write_layer(terrain::kWaterDistance);
      (*lava)[k] = now;
    }
  }
  if (lava)
    terrain::grow_dirty_rect(t.dirty_rect, static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(r0),
                             static_cast<std::uint32_t>(c1), static_cast<std::uint32_t>(r1));
}

// Blends the heat of the four surrounding cells, not their stamps: a mean of -1000 and a recent
// time would be a meaningless age. Points off the map take the heat of the nearest edge.
float lava_at(const Terrain& t, float x, float z, float now) {
  if (t.map != kVolcanoId) return 0.0f;
  auto grid = [](float v) {
    const double g = (static_cast<double>(v) + 260.0) / 1.25;
    return g < 0.0 ? 0.0 : (g > 415.999 ? 415.999 : g);
  };
  const double gx = grid(x), gz = grid(z);
  const int ix = std::min(sat_cast<int>(gx), terrain::kLast), iz = std::min(sat_cast<int>(gz), terrain::kLast);
  const int ix1 = std::min(ix + 1, terrain::kLast), iz1 = std::min(iz + 1, terrain::kLast);
  const terrain::Layer& lava = t.layer(terrain::kWaterDistance);
  const float h00 = heat(lava[terrain::cell_index(ix, iz)], now);
  const float h01 = heat(lava[terrain::cell_index(ix1, iz)], now);
  const float h10 = heat(lava[terrain::cell_index(ix, iz1)], now);
  const float h11 = heat(lava[terrain::cell_index(ix1, iz1)], now);
  const auto fx = static_cast<float>(gx - ix), fz = static_cast<float>(gz - iz);
  const float a = h00 + (h01 - h00) * fx;
  const float b = h10 + (h11 - h10) * fx;
  return a + (b - a) * fz;
}

bool lava_cell_at(const Terrain& t, float x, float z) {
  if (t.map != kVolcanoId) return false;
  // Rounds to the nearest node, where lava_at takes the floor and blends.
  const int col = box_bound(std::round((static_cast<double>(x) + 260.0) / 1.25));
  const int row = box_bound(std::round((static_cast<double>(z) + 260.0) / 1.25));
  return t.layer(terrain::kWaterDistance)[terrain::cell_index(col, row)] > -900.0f;
}

bool spawn_ok(const Terrain& t, float x, float z) {
  const float cx = x + 20.0f, cz = z + 205.0f;
  if (std::sqrt(cx * cx + cz * cz) < 34.0f) return false;
  const terrain::Layer& lava = t.layer(terrain::kWaterDistance);
  const float probes[5][2] = {{x, z}, {x + 6.0f, z}, {x - 6.0f, z}, {x, z + 6.0f}, {x, z - 6.0f}};
  for (const auto& p : probes)
    if (terrain::height_at(lava, p[0], p[1]) > -900.0f) return false;
  // The negated test also refuses a point whose distance comes out as NaN.
  for (const auto& path : kPaths)
    if (!(distance_to_path(path, static_cast<double>(x), static_cast<double>(z)).distance > 14.0)) return false;
  return true;
}

double ground_shape_at(double x, double z) {
  const double dc = math::hypot(x + 20.0, z + 205.0);
  const double rim = crater_radius(math::atan2(z + 205.0, x + 20.0));
  // The argument grows from 0 at 30 m outside the rim to 1 at 4 m outside it; for vents it goes
  // from 0 at 14 m to 1 at 5 m.
  double result = gen::ss((dc - rim - 30.0) / -26.0) * 0.8;
  for (const Point& v : kVents) {
    const double dv = math::hypot(x - static_cast<double>(v.x), z - static_cast<double>(v.z));
    result = gen::max_keep(result, gen::ss((dv - 14.0) / -9.0));
  }
  return result;
}

float plume_segment_overlap(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float r) {
  // Scaling by the radii turns the ellipsoid into a unit sphere at the origin, so r must not be
  // zero. With r = 10, a point 5.5 above the centre scales to length 1 and yields 0.
  const float sxz = 1.0f / r, sy = 1.0f / (0.55f * r);
  const glm::vec3 e{(a.x - centre.x) * sxz, (a.y - centre.y) * sy, (a.z - centre.z) * sxz};
  const glm::vec3 d = glm::vec3{(b.x - centre.x) * sxz, (b.y - centre.y) * sy, (b.z - centre.z) * sxz} - e;
  const float ed = (e.y * d.y + e.x * d.x) + e.z * d.z;
  const float dd = (d.y * d.y + d.x * d.x) + d.z * d.z;
  // The floor on dd covers a segment of no length, which is then measured at a.
  const float t = std::clamp(-ed / std::max(dd, 0.000001f), 0.0f, 1.0f);
  const glm::vec3 p = e + t * d;
  return 1.0f - std::sqrt((p.y * p.y + p.x * p.x) + p.z * p.z);
}

// Appends, so the list must be empty beforehand for a vent's index to match kVents and its path.
void build_vents(const Terrain& t, std::vector<Vent>& vents) {
  static constexpr float kFirstRumble[kPathCount] = {9.0f, 18.0f, 13.5f, 23.0f, 29.0f};
  for (int i = 0; i < kPathCount; ++i) {
    Vent v;
    v.pos = glm::vec3{kVents[i].x, t.height(kVents[i].x, kVents[i].z), kVents[i].z};
    v.next_time = kFirstRumble[i];
    vents.push_back(v);
  }
}

}  // namespace kor::volcano
