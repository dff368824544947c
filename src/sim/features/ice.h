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
//   Floe.crack_level              = IceSlab::crack_level (weakness reads the stress)
//   pits::stamp_cracks            = ice::mark_cracks
//   ice::cracking_floes           = ice::breaking_floes_near
//   world::hazard_at              = lake::hazard_at (lake_ways.h)
//   under-ice timer / lift        = Mech::sink_time / Mech::hop
//   load factor                   = Mech::mass
//   sink depth                    = Mech::ice_sink
//   Floe.timer                    = IceSlab::state.value
//   IceSheet.front (the blizzard) = Ice::front
//   IcePiece.floe                 = IcePiece::slab
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/mech/mech_control.h"
#include "sim/terrain/pits.h"
#include "sim/common/rng.h"
#include "sim/weather/storm.h"
#include "sim/common/transform.h"
#include "sim/mech/way.h"

namespace kor {

struct World;

struct SlabState {
  std::uint32_t tag = 0;  // 0 whole; the ice tick sets the others
  float value = 0.0f;     // unset while whole
  bool operator==(const SlabState&) const = default;
};

namespace ice {
// Sound kinds of cracking ice and of water.
inline constexpr std::uint8_t kIceSound = 29;
inline constexpr std::uint8_t kWaterSound = 10;
inline constexpr std::uint32_t kIntact = 0;
inline constexpr std::uint32_t kCracking = 1;  // for 1.25 s, then it sinks
inline constexpr std::uint32_t kOpen = 2;      // open water until it refreezes
}  // namespace ice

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
  bool operator==(const IceSlab&) const = default;
};

// A rectangle of pit cells holed by a hit, refilled a while after it was made.
struct IceRefill {
  pits::Rect cells;   // inclusive: columns along x, rows along z
  float time = 0.0f;  // world seconds when the hole was made
  bool operator==(const IceRefill&) const = default;
};

// A chunk of a sunk floe, afloat until the list drops it; the renderer draws it.
// Field order as the draw code reads it. 56 bytes.
struct IcePiece {
  Quat rotation = kIdentityQuat;
  std::int32_t id = 0;
  Vec3 position{0.0f};
  float length = 0.0f, height = 0.0f, width = 0.0f;
  float spin = 0.0f;          // phase, radians
  std::uint32_t slab = 0;     // the floe it broke from
  std::uint8_t frozen = 0;    // 1 once that floe has refrozen around it
  bool operator==(const IcePiece&) const = default;
};
static_assert(sizeof(IcePiece) == 56);

// Where the player walked, and when (world seconds).
struct TrackPoint {
  float x = 0.0f, z = 0.0f, time = 0.0f;
  bool operator==(const TrackPoint&) const = default;
};

// Where a bot last saw the player, and when.
struct Sighting {
  Vec3 point{24.0f, 0.0f, 58.0f};
  float time = 0.0f;
  bool operator==(const Sighting&) const = default;
};

// The lake's ice record: the sheet, what broke off it, and the blizzard over it.
struct Ice {
  static constexpr std::size_t kMaxPieces = 180;
  static constexpr std::size_t kMaxTracks = 400;

  std::vector<IceSlab> slabs;        // row-major by cell: z ascending, then x
  std::vector<std::int32_t> cells;   // slab per cell, -1 where none
  std::vector<IcePiece> pieces;      // oldest first
  std::vector<IceRefill> refills;    // oldest first
  std::vector<Way> ways;             // at most one per walker
  Pcg32 rng;
  std::array<std::int32_t, 2> origin{};
  std::array<std::int32_t, 2> size{};
  std::int32_t next_piece_id = 0;
  std::int32_t floes_sunk = 0;
  std::int32_t bots_drowned = 0;
  std::int32_t player_plunges = 0;
  float crack_warning = 0.0f;        // s until the player may be warned again

  // The blizzard: its front, the player's tracks the bots follow through it, and
  // the snow that fills them in.
  std::deque<TrackPoint> tracks;     // oldest first
  StormFront front;
  Sighting last_seen;
  Pcg32 puff_rng{18053244860640553550ULL, 655535};
  float fill_timer = 0.0f;           // s since the last fill-in
};

// The floe lattice cell of a point and the point's distance to that cell's border.
struct FloeCell {
  std::int32_t x = 0, z = 0;
  float edge = 0.0f;  // m
  bool operator==(const FloeCell&) const = default;
};

// Up to eight floe indices, in lattice order.
struct FloeList {
  std::array<std::size_t, 8> items{};
  std::size_t count = 0;
  const std::size_t* begin() const { return items.data(); }
  const std::size_t* end() const { return items.data() + count; }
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

// ---- Queries over the lattice and the sheet.
// The cell whose seed is nearest the point; pure, so the ground renderer draws the
// same floe edges. Far points still get a valid cell.
FloeCell floe_at(float x, float z);
// floe_at's cell alone, without the distance to its border.
std::array<std::int32_t, 2> floe_cell_at(float x, float z);
// The floe under a point; an edge floe only counts where the point is open lake ice.
std::optional<std::size_t> floe_index_at(const Ice& ice, float x, float z);
// How much the ice gives way at a point, 0..1; 0.5 and up gives way. `load` is the
// walker's load factor; `skip_load` looks at the floe's stress alone.
float weakness_at(const Ice& ice, const pits::PitGrid* pits, float x, float z, float load, bool skip_load);
// Raises the shallow cells (113 and below) of a disc to a crack level of at most 114.
void mark_cracks(pits::PitGrid& grid, float x, float z, float radius, float strength);
// The four breaking floes nearest a point as (site x, site z, progress 0..1, crack
// angle); missing ones are zeros.
std::array<std::array<float, 4>, 4> breaking_floes_near(const Ice& ice, float x, float z);
// The floes of the eight cells around a cell.
FloeList neighbour_floes(const Ice& ice, std::int32_t cell_x, std::int32_t cell_z);

// How much harder a floe is to break than one of 0.3 m: (thickness / 0.3)^2.
inline float thickness_factor(const IceSlab& f) {
  const float q = f.thickness / 0.3f;
  return q * q;
}
// Turns the floe's crack direction toward (x, z); a point on its very site keeps the old one.
void push_toward(IceSlab& f, float x, float z);

// The pit cells of the square x +- half by z +- half, cut to the grid; none when empty.
std::optional<pits::Rect> pit_cells(float x, float z, float half);

// ---- Hits and steering.
// A blast or heavy blow at (x, z): stresses the floes within 7 sqrt(strength), stamps
// cracks and, above strength 0.35, cuts a hole. The number of floes stressed.
std::uint32_t crack(World& w, float x, float z, float strength);
// A projectile striking the ice at (x, z); nothing off open lake ice.
void shatter_at(World& w, float x, float z);
// `direction` turned by `angle`, when the ground 2, 4 and 7 m along it is no hazard.
std::optional<std::array<float, 2>> free_direction(const World& w, std::array<float, 2> point,
                                                   std::array<float, 2> direction, float angle);
// A walker's move bent away from weak ice; unchanged off the lake.
MechControl mech_effect(const World& w, std::size_t mech, MechControl control);

// ---- The tick.
// The floating pieces as draw records; an unfrozen piece bobs and rocks with time t (s).
void piece_instances(const Ice& ice, float t, std::vector<DrawInstance>& out);

// Once a tick; nothing without a sheet. The blizzard, the walkers' load on the
// floes, cracking, sinking and refreezing, refills, and walkers in the water.
void update(World& w);
// The blizzard's part of the tick: front, tracks, sightings, snow fill-in and puffs.
void blizzard_update(World& w);

}  // namespace ice
}  // namespace kor
