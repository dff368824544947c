#pragma once
// The procedural shapes behind the mesh keys: triangle lists in the mesh's own frame, y up, metres.
#include <cstdint>
#include <span>
#include <vector>

#include "render/mesh/mesh_vertex.h"
#include "sim/draw/draw_instance.h"

namespace kor::render::geom {

using V3 = std::array<float, 3>;

std::vector<float> bevel_stops(float h, float r, std::uint32_t e);
Triangles rounded_box(float x, float y, float z, float r, std::uint32_t e);
Triangles cylinder(float a, float b, float h, std::uint32_t n, bool caps);
Triangles sphere(float radius, std::uint32_t n, std::uint32_t m);
Triangles torus(float ring, float tube, std::uint32_t n);
Triangles icosphere(float radius, std::uint32_t k);
// Moves every vertex by the noise and gives each triangle its face normal.
void displace(Triangles& t, float amplitude, float frequency, float seed);
Triangles rock();
Triangles chunk();
Triangles shrub(std::uint8_t variant, bool low_poly);
Triangles bird();
// One triangle with its face normal and aux code appended: the bird's parts.
void flat_triangle(Triangles& out, V3 p0, V3 p1, V3 p2, float aux);
Triangles fracture_piece(std::uint8_t axis, std::uint8_t pattern, std::uint8_t piece);

// The positions of a mesh's vertices, or of its leaf vertices (aux above 0.5) alone.
std::vector<V3> leaf_points(const Triangles& mesh, bool leaves_only);
// The colours of a mesh's leaf vertices, or of its other vertices.
std::vector<V3> leaf_colours(const Triangles& mesh, bool leaves);
// The 90th percentile of |(p - centre) . axis|, at least 0.01.
float spread(std::span<const V3> points, V3 centre, V3 axis);
// Empty for keys other than trees and shrubs.
Triangles far_proxy(const MeshKey& key);
Triangles crown_proxy(const MeshKey& key);

// The ring count of a sphere key of n segments.
std::uint32_t sphere_rings(std::uint32_t n);

// The triangle list of a key with the store's settings.
Triangles build(const MeshKey& key, std::uint8_t tree_detail, bool low_poly);

struct Welded {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};
// Bit-equal vertices share one index; triangles keep their order and winding.
Welded weld(const Triangles& t);

}  // namespace kor::render::geom
