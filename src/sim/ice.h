#pragma once
// The lake's ice sheet: one slab per cell of a 6.5 m grid whose jittered seed
// point lies on the ice, and the thickness field that the simulation and the
// renderer's ground tiles share (one function, so both see the same ice).
//
// Other names met for the same things:
//   Floe                          = IceSlab
//   IceSheet                      = Ice
//   lake::build_ice_sheet         = ice::build_sheet
//   ice_thickness                 = ice::thickness_at
//   Floe.site_x / site_z          = IceSlab::seed
//   Floe.stress                   = IceSlab::damage
//   Floe.crack_x / crack_z        = IceSlab::push
//   Floe.state + timer            = IceSlab::state (tag, value)
//   Ice.grid                      = Ice::cells
//   grid_i0, grid_j0 / grid_w, h  = Ice::origin / Ice::size
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/rng.h"

namespace kor {

struct SlabState {
  std::uint32_t tag = 0;  // 0 whole; the ice tick sets the others
  float value = 0.0f;     // unset while whole
};

struct IceSlab {
  SlabState state;
  std::array<std::int32_t, 2> cell{};  // cell x, cell z
  std::array<float, 2> seed{};         // x, z
  float thickness = 0.0f;              // m
  float damage = 0.0f;                 // cracks add to it
  std::array<float, 2> push{1.0f, 0.0f};
  float mark_timer = 1.0f;
  std::uint8_t refrozen = 0;
  bool edge = false;  // a point 4.875 m from the seed is off the ice
  std::uint8_t crack_level = 0;
};

// The sheet part of the lake's ice record; the ice tick keeps its own lists beside it.
struct Ice {
  std::vector<IceSlab> slabs;        // row-major by cell: z ascending, then x
  std::vector<std::int32_t> cells;   // slab per cell, -1 where none
  Pcg32 rng;
  std::array<std::int32_t, 2> origin{};
  std::array<std::int32_t, 2> size{};
};

namespace ice {

inline constexpr float kCell = 6.5f;
inline constexpr std::int32_t kOriginX = -36, kOriginZ = -26;
inline constexpr std::int32_t kColumns = 73, kRows = 45;
inline constexpr std::size_t kCellCount = 3285;
inline constexpr std::uint64_t kSeed = 484776629;

// Bit-exact cell hash in [0, 1); the renderer keeps a copy of it.
float hash(std::int32_t i, std::int32_t j, std::uint32_t k);
// The jittered seed point (x, z) of cell (i, j).
std::array<float, 2> seed_point(std::int32_t i, std::int32_t j);
// Ice thickness at a point, 0.15 to 0.85 m.
float thickness_at(float x, float z);
// The whole sheet, as world construction builds it once for the lake.
Ice build_sheet();
// The slab of a cell; none outside the grid or where no slab was made.
std::optional<std::size_t> slab_at_cell(const Ice& ice, std::int32_t cell_x, std::int32_t cell_z);

}  // namespace ice
}  // namespace kor
