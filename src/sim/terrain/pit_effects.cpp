// A blast or heavy kick on a city's ground: a shallow crater, a pit in the paving and
// a ring of flat rubble chunks. All three fade out toward the tall buildings near the
// point, so nothing is dug or laid against a wall.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/maps/carve.h"
#include "sim/common/math.h"
#include "sim/core/physics_stage.h"
#include "sim/core/world.h"

namespace kor {
namespace {

constexpr float kTallBox = 2.3f;
constexpr float kStreetReach = 6.5f;

bool on_street(const City& c, float x, float z) {
  for (const float v : c.streets_x)
    if (std::fabs(x - v) < kStreetReach) return true;
  for (const float v : c.streets_z)
    if (std::fabs(z - v) < kStreetReach) return true;
  return false;
}

// The footprints of the tall boxes that may reach within the blast's marks.
std::vector<GroundRect> near_footprints(const City& c, float x, float z, float reach) {
  std::vector<GroundRect> out;
  for (const CityBox& b : c.boxes) {
    if (!(b.max.y > kTallBox)) continue;
    const GroundRect r{b.min.x, b.min.z, b.max.x, b.max.z};
    const float dx = x - std::clamp(x, r.min_x, r.max_x);
    const float dz = z - std::clamp(z, r.min_z, r.max_z);
    if (std::sqrt(dx * dx + dz * dz) < reach) out.push_back(r);
  }
  return out;
}

}  // namespace

void World::pit_effects(float x, float z, float strength) {
  if (!terrain.city) return;
  const City& c = *terrain.city;
  // Lengths and the chunk count grow with the square root of the strength: strength 4 gives a = 2,
  // so r = 5, a depth of 1.4 and up to 14 chunks.
  const float a = std::sqrt(strength);
  const float r = 2.5f * a;
  // The reach must take in the points the weight is asked about: the pit extends to 1.6 * 0.95 r =
  // 1.52 r, and the rubble to 1.15 r for draws in 0..1.
  const std::vector<GroundRect> rects = near_footprints(c, x, z, 1.6f * r + 3.0f);
  const auto weight = [&rects](float px, float pz) { return carve::clear_of_boxes(rects, px, pz); };
  const bool street = on_street(c, x, z);

  terrain.crater_weighted(x, z, r, 0.7f * a, 0.06f, 0.29999995f, weight);
  // Drawn even when there is no pit grid, so the rubble below gets the same random numbers either
  // way.
  const float u0 = fx::r(fx);
  if (terrain.pits)
    pits::carve(*terrain.pits, x, z, 0.95f * r, 50.0f * u0, 1.0f,
                [&weight](float px, float pz, float) { return weight(px, pz); });

  const int n = sat_cast<int>(std::round(7.0f * a));
  for (int k = 0; k < n; ++k) {
    const float theta = kTau * fx::r(fx);
    const float rho = (0.8f + 0.34999996f * fx::r(fx)) * r;
    const float px = x + rho * math::cos(theta), pz = z + rho * math::sin(theta);
    // A rejected chunk is dropped, not moved, so fewer than n may land. It has used two draws by
    // then and takes no more, which shifts the numbers of later chunks.
    if (weight(px, pz) < 0.5f) continue;
    const float sx = 0.45f + 0.55f * fx::r(fx);
    const float sz = 0.35f + 0.45000002f * fx::r(fx);
    const float tilt = 0.25f + 0.45f * fx::r(fx);
    // Used below as a half angle, so a range of pi gives a full turn.
    const float yaw = kPi * fx::r(fx);
    const float shade = 0.85f + 0.29999995f * fx::r(fx);

    // Half-angle form, scalar first. The axis is horizontal and at right angles to the bearing,
    // and the negative tilt lowers the chunk's outer side.
    const float hs = math::sin(-tilt / 2.0f), hc = math::cos(-tilt / 2.0f);
    const Quat q = qmul(Quat{hc, -math::sin(theta) * hs, 0.0f, math::cos(theta) * hs},
                        Quat{math::cos(yaw), 0.0f, math::sin(yaw), 0.0f});
    DrawInstance d;
    d.rot[0] = q.x, d.rot[1] = q.y, d.rot[2] = q.z, d.rot[3] = q.w;
    d.extra[0] = 0.0f, d.extra[1] = -100.0f, d.extra[2] = 1.0f;
    // The height is read after the crater is dug, so chunks rest on the changed ground. A tilt of
    // 0.5 lifts the centre by 0.05 + 0.06 = 0.11.
    d.pos[0] = px, d.pos[1] = terrain.height(px, pz) + 0.05f + 0.12f * tilt, d.pos[2] = pz;
    const float thick = street ? 0.1f : 0.08f;
    d.scale[0] = sx, d.scale[1] = thick, d.scale[2] = sz;
    const Vec3 colour = shade * (street ? Vec3{0.03f, 0.03f, 0.031f} : Vec3{0.2f, 0.19f, 0.18f});
    d.color[0] = colour.x, d.color[1] = colour.y, d.color[2] = colour.z;
    d.mesh = MeshKey::of(MeshTag::Box);
    d.mesh.d0 = d.mesh.d1 = d.mesh.d2 = 1000;
    d.material = 19;
    world::heap_insert(*this, d);
  }
}

}  // namespace kor
