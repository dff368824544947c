#pragma once
// Convex solids: the polyhedra that broken panels, rocks and rubble are made of.
// Part of the fracture module; the pattern tables and piece queries are in fracture.h.
//
// Other names met for these:
//   ConvexSolid        = fracture::Solid
//   face tag           = fracture::FaceKind
//   fracture::bounds   = fracture::volume (its first result); the bounds are fracture::vertex_bounds
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace kor::fracture {

// How the renderer shades a face.
enum class FaceKind : std::uint8_t {
  Skin = 0,  // the two broad faces of a panel
  Rim = 1,   // a panel's four edge faces
  Cut = 2,   // made by a fracture cut
};

struct Face {
  std::vector<std::uint16_t> idx;  // counter-clockwise seen from outside
  glm::vec3 normal{0.0f};          // unit, outward
  FaceKind kind = FaceKind::Rim;
  bool operator==(const Face&) const = default;
};

struct Solid {
  std::vector<glm::vec3> verts;
  std::vector<Face> faces;
  bool operator==(const Solid&) const = default;
};

// The box [min, max]; the two faces across `axis` are Skin, the rest Rim (all Rim when
// axis is above 2).
Solid box_solid(glm::vec3 min, glm::vec3 max, std::uint8_t axis);

// The part of `s` where n . p - d <= 1e-5, closed by a cap face of kind `cap`.
Solid split_shape(const Solid& s, glm::vec3 n, float d, FaceKind cap);

glm::vec3 centroid(const Solid& s);
float volume(const Solid& s);
std::pair<glm::vec3, glm::vec3> vertex_bounds(const std::vector<glm::vec3>& verts);

// v / |v|, written out so that every caller rounds the same way.
glm::vec3 normalise(glm::vec3 v);

}  // namespace kor::fracture
