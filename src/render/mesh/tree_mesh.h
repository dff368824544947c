#pragma once
// Trees grown from their key: limbs as bark tubes, the foliage as leaf cards the shader cuts out.
// Tree units: the trunk stands at the origin and is about one unit tall.
#include <array>
#include <cstdint>
#include <vector>

#include "render/mesh/mesh_vertex.h"

namespace kor::render::tree_mesh {

// Kinds 0, 1 and 2 have their own forms, 3 and above share one; variants of 8 or more are
// fallen pieces. Detail 0 to 2 near, 3 (and above) far.
Triangles build(std::uint8_t kind, std::uint8_t variant, std::uint8_t detail);

// A limb of the tree: a polyline with a root, radius and arc (distance from the trunk's foot)
// at each point.
using V3 = std::array<float, 3>;
struct Limb {
  std::vector<V3> points;
  std::vector<float> roots, radii, arcs;
  std::uint32_t sides = 3;
  float tag = 0;
};

// The far level's simplifications: every limb after the first that starts thinner than 0.35 of
// the trunk goes, and each limb keeps its even points and its last.
std::vector<Limb> keep_thick_limbs(std::vector<Limb> limbs);
Limb halve_points(const Limb& limb);
// The tube's ring round a point: sides + 1 vertices, the last on the first, facing out.
std::vector<MeshVertex> ring(V3 centre, float radius, V3 normal, V3 binormal, std::uint32_t sides);

}  // namespace kor::render::tree_mesh
