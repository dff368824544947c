// Closed-form questions about the canyon: the hideout, the river, spawn and
// placement spots, slabs and lifts. Cheap rejections come first; the layers are
// read only when they pass.
#include <cmath>

#include "sim/maps/canyon.h"
#include "sim/terrain/gen.h"

namespace kor::canyon {

// With across, this turns a world point into signed offsets in the slab's own frame, so a turned
// footprint can be tested as a plain rectangle against its half sizes.
float along(const Platform& s, float x, float z) { return (x - s.cx) * s.cos_heading + (z - s.cz) * s.sin_heading; }
float across(const Platform& s, float x, float z) { return (x - s.cx) * s.sin_heading - (z - s.cz) * s.cos_heading; }

// Lets the slab tests serve lifts too. The result copies the lift's current top, so take a fresh
// one after the lift moves; active must be set because on_slab turns down inactive slabs.
Platform floor_of(const Block& lift) {
  Platform p;
  p.cx = lift.cx;
  p.cz = lift.cz;
  p.half_length = lift.half_length;
  p.half_width = lift.half_width;
  p.cos_heading = lift.cos_heading;
  p.sin_heading = lift.sin_heading;
  p.top = lift.top;
  p.full_height = 0.5f;
  p.active = 1;
  return p;
}

bool in_hideout_strip(float x, float z) { return std::fabs(x) < 7.5f && z > -158.0f && z < -110.0f; }

bool in_hideout(Vec3 p) {
  // The box is centred on z = -134 and spans z from -150.5 to -117.5, so it lies inside the larger
  // strip tested last. There is no lower limit on y.
  const float dz = 134.0f + p.z;
  return p.y < 27.0f && std::fabs(0.0f * p.x + dz) <= 16.5f && std::fabs(dz * -0.0f + p.x) <= 7.0f &&
         in_hideout_strip(p.x, p.z);
}

bool on_river(float x, float z) {
  const double zd = static_cast<double>(z);
  const double f = (1.0 - gen::ss((zd - 176.0) / 34.0)) * gen::ss((84.0 + zd) / 34.0);
  if (!(f > 0.05)) return false;
  return std::fabs(static_cast<double>(x) - river_x(zd)) < 8.5;
}

bool spawn_ok(const Terrain& t, float x, float z) {
  // Keeps spawns more than 25 m from the point (24, 58).
  const float ox = x + -24.0f, oz = z + -58.0f;
  if (!(std::sqrt(oz * oz + ox * ox) > 25.0f)) return false;
  if (on_river(x, z) || in_hideout_strip(x, z)) return false;
  if (!(terrain::height_at(t.layer(terrain::kTrack), x, z) < 0.05f)) return false;
  const float he = t.height(x - 0.8f, z), hw = t.height(x + 0.8f, z);
  const float hs = t.height(x, z - 0.8f), hn = t.height(x, z + 0.8f);
  const float gx = he - hw, gz = hs - hn;
  // The left side is the upward part of the ground normal, from height differences taken over 1.6
  // m. A value above 0.9 means a slope under about 26 degrees.
  return 1.6f * (1.0f / std::sqrt(gz * gz + (gx * gx + 2.5600002f))) > 0.9f;
}

bool spot_clear(const Terrain& t, float x, float z) {
  if (std::fabs(x) > 225.0f || std::fabs(z) > 225.0f) return false;
  if (on_river(x, z) || in_hideout_strip(x, z)) return false;
  if (terrain::height_at(t.layer(terrain::kTrack), x, z) > 0.1f) return false;
  for (const Block& lift : t.blocks) {
    const Platform f = floor_of(lift);
    if (std::fabs(along(f, x, z)) <= f.half_length + 4.0f && std::fabs(across(f, x, z)) <= f.half_width + 4.0f)
      return false;
  }
  const float h = t.height(x, z);
  constexpr float kOff[5][2] = {{0.0f, 0.0f}, {4.0f, 0.0f}, {-4.0f, 0.0f}, {0.0f, 4.0f}, {0.0f, -4.0f}};
  // The zero offset compares the centre with itself, so it fails only when the height isn't
  // finite.
  for (const auto& o : kOff)
    if (!(std::fabs(t.height(x + o[0], z + o[1]) - h) < 0.8f)) return false;
  return true;
}

bool on_slab(float x, float z, const Platform& s, float margin) {
  if (!s.active) return false;
  return std::fabs(along(s, x, z)) <= s.half_length + margin && std::fabs(across(s, x, z)) <= s.half_width + margin;
}

bool mech_on_lift(const Mech& m, const Block& lift) {
  if (!m.alive || m.airborne || !(std::fabs(m.pos.y - lift.top) < 0.6f)) return false;
  return on_slab(m.pos.x, m.pos.z, floor_of(lift), 0.0f);
}

// Unlike mech_on_lift, this doesn't look at airborne and reaches 1.2 m past the slab's edges.
bool mech_on_slab(const Mech& m, const Platform& s) {
  return m.alive && std::fabs(m.pos.y - s.top) < 0.8f && on_slab(m.pos.x, m.pos.z, s, 1.2f);
}

// The result is an edge index, the first usable one in list order and not the cheapest.
// route_waypoints uses it to learn whether there is a way on before it reads best_route_node.
std::optional<std::uint64_t> first_route_node(std::span<const std::uint64_t> indices, std::span<const CanyonEdge> edges,
                                              std::span<const float> cost, std::uint32_t closed, bool no_rides) {
  for (const std::uint64_t i : indices)
    if (edge_usable(edges[i], cost, closed, no_rides)) return i;
  return std::nullopt;
}

}  // namespace kor::canyon
