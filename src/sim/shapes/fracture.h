#pragma once
// Fracture patterns: sixteen fixed break-ups of a panel box into convex cells, built
// once per process and read-only afterwards, and the small per-piece queries that
// collapse, rubble, the canyon rocks and the renderer's mesh builder ask.
//
// Other names met for these:
//   pattern set / variant   = family / kind
//   fracture::bounds        = fracture::volume (see convex.h)
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/shapes/convex.h"

namespace kor::fracture {

inline constexpr std::uint8_t kWholePiece = 255;

// A whole or broken wall or floor panel: its box, its pattern and the cell index.
// Geometry is re-derived from the tables on demand, so rubble lists stay small.
struct Piece {  // 32 bytes
  glm::vec3 min{0.0f};       // corners of the box the whole panel fills
  glm::vec3 max{0.0f};
  std::uint8_t axis = 0;     // thin axis: 1 floor slab, 0 or 2 wall panel
  std::uint8_t kind = 0;     // pattern 0..7 of the panel's family
  std::uint8_t piece = kWholePiece;  // cell of the pattern; 255 the whole box
  std::uint8_t pad_[5] = {};
  bool operator==(const Piece&) const = default;
};
static_assert(sizeof(Piece) == 32);

// Panel boxes of the two families, metres: width (x), height (y), thickness (z).
inline constexpr glm::vec3 kFamilyBox[2] = {{6.8f, 3.2f, 0.3f}, {6.8f, 6.8f, 0.26f}};

inline constexpr std::uint8_t family_of(std::uint8_t axis) { return axis == 1 ? 1 : 0; }

// One pattern: cells in unit-box coordinates (-0.5..0.5) of the family's frame, thin
// axis z. Skin faces on the broad sides, Rim on the edges, Cut between cells.
std::vector<Solid> build_tables(std::uint8_t family, std::uint8_t kind);

// The pattern whose dense corner lies in the quarter of the panel nearest p, which is
// in the panel's frame with its centre at 0; `low_bit` picks the finer pattern.
std::uint8_t variant_for(std::uint8_t axis, glm::vec3 p, std::uint8_t low_bit);

std::size_t piece_count(std::uint8_t axis, std::uint8_t kind);
std::size_t piece_count(const Piece& p);

// Cell `piece` of the pattern, in the unit box, turned so that its thin axis is `axis`.
Solid pieces(std::uint8_t axis, std::uint8_t kind, std::size_t piece);

// The piece in the coordinates of its box.
Solid piece_solid(const Piece& p);

// A whole piece becomes one piece per cell; a broken one stays as it is.
std::vector<Piece> expand_piece(const Piece& p);

bool piece_in_front(glm::vec3 plane_point, glm::vec3 plane_normal, const Piece& p);
bool piece_near(const Piece& reference, glm::vec3 point, const Piece& p);

// Concrete masses: slabs are denser than wall panels.
std::vector<float> piece_masses(const std::vector<std::pair<Solid, Piece>>& solids);

}  // namespace kor::fracture
