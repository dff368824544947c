#pragma once
// The four car meshes, in the simulation's car sizes: x across, y up from the wheels' ground, front at +z.
#include <cstdint>
#include <span>
#include <vector>

#include "render/mesh/mesh_vertex.h"

namespace kor::render::car_mesh {

using V3 = std::array<float, 3>;

// A convex polygon as a flat fan facing away from `ref`.
void polygon(Triangles& out, std::span<const V3> pts, V3 ref, V3 colour, float aux);
void box(Triangles& out, V3 lo, V3 hi, V3 colour, float aux);
// The car of kind `kind` modulo 4.
Triangles build(std::uint8_t kind);

// A side profile point (z, y).
struct Zy {
  float z, y;
};
struct Paint {
  V3 colour;
  float aux;
};
// How strip i of a profile's n strips (the edge from point i to the next) is painted.
using StripPaint = Paint (*)(std::size_t strip, std::size_t strips);
// The profile's points on one side (side -1 or +1) of a solid whose width runs from `bottom` at
// the profile's lowest y to `top` at its highest.
std::vector<V3> side_points(std::span<const Zy> profile, float bottom, float top, float side);
// The solid between the two sides: the left panel, the right, then a strip along each edge.
void extrude(Triangles& out, std::span<const Zy> profile, float bottom, float top, Paint sides, StripPaint strip);
// Paint, but the closing bottom edge in the underside's colour.
Paint body_strip(std::size_t strip, std::size_t strips);
// Glass, but the roof (strip 1) in paint.
Paint cabin_strip(std::size_t strip, std::size_t strips);
// `count` points round `centre` in its plane of constant x, from the top at angles i / count of a turn.
std::vector<V3> ring_points(std::uint32_t count, float radius, V3 centre);

}  // namespace kor::render::car_mesh
