#pragma once
// Trees grown from their key: limbs as bark tubes, the foliage as leaf cards the shader cuts out.
// Tree units: the trunk stands at the origin and is about one unit tall.
#include <cstdint>

#include "render/mesh/mesh_vertex.h"

namespace kor::render::tree_mesh {

// Kinds 0, 1 and 2 have their own forms, 3 and above share one; variants of 8 or more are
// fallen pieces. Detail 0 to 2 near, 3 (and above) far.
Triangles build(std::uint8_t kind, std::uint8_t variant, std::uint8_t detail);

}  // namespace kor::render::tree_mesh
