#pragma once
// The four car meshes, in the simulation's car sizes: x across, y up from the wheels' ground, front at +z.
#include <cstdint>
#include <span>

#include "render/mesh/mesh_vertex.h"

namespace kor::render::car_mesh {

using V3 = std::array<float, 3>;

// A convex polygon as a flat fan facing away from `ref`.
void polygon(Triangles& out, std::span<const V3> pts, V3 ref, V3 colour, float aux);
void box(Triangles& out, V3 lo, V3 hi, V3 colour, float aux);
// The car of kind `kind` modulo 4.
Triangles build(std::uint8_t kind);

}  // namespace kor::render::car_mesh
