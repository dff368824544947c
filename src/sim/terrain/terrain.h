#pragma once
// Terrain: the ground of one world. Eight 417 x 417 layers on a 1.25 m grid from
// -260 m (shared between copies of the world and copied on first write), the
// trample and burn mark maps, the optional pit grid, the placed ground objects,
// and the flags through which the physics heightfield and the renderer's ground
// learn what changed.
//
// Other names met for the same things:
//   Terrain::new                        = Terrain::make
//   Terrain::default                    = Terrain::make_default
//   terrain::ray_hit                    = Terrain::raycast
//   Terrain::crater "scorch flag"       = its `blast` flag (writes layers 6 and 7)
//   Terrain::crater (no pass count)     = Terrain::crater with passes 1
//   crater circles, obstacle circles    = Terrain::towers
//   placed-object list                  = Terrain::blocks
//   Platform "full height"              = Platform::full_height
//   mark map channel 0 / channel 1      = trample / burn bytes of Terrain::marks
//   base map                            = Terrain::burn_floor
//   mark fade timer                     = Terrain::mark_clock
//   marks-changed flag                  = Terrain::marks_dirty
//   roof flag                           = Terrain::roof_ground
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "base/error.h"
#include "sim/city/city.h"
#include "sim/common/fn_ref.h"
#include "sim/common/map.h"
#include "sim/terrain/pits.h"

namespace kor {

struct Port;  // the port map's record (sim/maps/port.h)

namespace terrain {

inline constexpr int kGrid = 417;  // nodes per side
inline constexpr std::size_t kCells = 173889;
inline constexpr int kLast = kGrid - 1;

inline constexpr int kMarkGrid = 512;  // mark cells per side, 520 / 512 m each
inline constexpr std::size_t kMarkCells = 262144;
inline constexpr float kMarkScale = 0.984615386f;  // mark cells per metre

enum LayerId : int {
  kHeight = 0,         // metres; the water surface is y = 0
  kGrass = 1,          // ground cover 0..1
  kForest = 2,         // vegetation density 0..1
  kWaterDistance = 3,  // distance to the water basin, below 1 inside; 9 without water
  kTrack = 4,          // dirt track or road weight 0..1
  kRock = 5,           // rock density 0..1
  kBlast = 6,          // inside of blast craters 0..1
  kDent = 7,           // ground pressed by heavy impacts 0..1
  kLayerCount = 8,
};

using Layer = std::array<float, kCells>;  // row-major, index = row * 417 + column

inline constexpr std::size_t cell_index(int i, int j) {
  return static_cast<std::size_t>(j) * kGrid + static_cast<std::size_t>(i);
}

// Inclusive cell bounds on the 417 grid.
struct Rect {
  std::uint32_t min_i = 0, min_j = 0, max_i = 0, max_j = 0;
  bool operator==(const Rect&) const = default;
};

// Union of the rectangle with a new one; the rectangle exists afterwards.
void grow_dirty_rect(std::optional<Rect>& rect, std::uint32_t min_i, std::uint32_t min_j,
                     std::uint32_t max_i, std::uint32_t max_j);

// The highest grid place a layer is read at: just short of the last node, so that the last
// cell holds it.
inline constexpr float kLastPlace = 415.999f;

// The grid place of a world coordinate along one axis (node k at -260 + 1.25 k m), clamped to
// 0..kLastPlace: outside the map the nearest edge holds. A NaN stays NaN.
[[gnu::always_inline]] inline float grid_place(float v) {
  const float g = (v + 260.0f) / 1.25f;
  return g < 0.0f ? 0.0f : (g > kLastPlace ? kLastPlace : g);
}

// Bilinear value of a layer at a world point. Outside the map the nearest edge
// holds; a NaN coordinate reads cell 0 and gives NaN. Inline: particles ask it
// several times each, every tick, and route tests at every step.
[[gnu::always_inline]] inline float height_at(const Layer& layer, float x, float z) {
  const float gx = grid_place(x);
  const float gz = grid_place(z);
  // Within 0..415.999 now, or NaN.
  const int i = gx == gx ? static_cast<int>(gx) : 0;
  const int j = gz == gz ? static_cast<int>(gz) : 0;
  const float tx = gx - static_cast<float>(i);
  const float tz = gz - static_cast<float>(j);
  const std::size_t k = cell_index(i, j);
  const float h00 = layer[k];
  const float h10 = layer[k + 1];
  const float h01 = layer[k + kGrid];
  const float h11 = layer[k + kGrid + 1];
  return (1.0f - tz) * (h10 * tx + (1.0f - tx) * h00) + tz * (h01 * (1.0f - tx) + tx * h11);
}

}  // namespace terrain

struct Circle {  // a tower base: vertical obstacle circle
  float x = 0.0f, z = 0.0f, radius = 0.0f;
};

struct Rotor {  // a wind turbine's rotor disc
  float x = 0.0f, z = 0.0f, radius = 0.0f, hub_height = 0.0f;
};

struct Platform {  // a walkable top
  float cx = 0.0f, cz = 0.0f, half_length = 0.0f, half_width = 0.0f;
  float cos_heading = 1.0f, sin_heading = 0.0f;
  float top = 0.0f, full_height = 0.0f;
  std::uint8_t active = 0;
};

struct Block {  // an oriented solid object that blocks walking
  float top = 0.0f, cx = 0.0f, cz = 0.0f, half_length = 0.0f, half_width = 0.0f;
  float cos_heading = 1.0f, sin_heading = 0.0f;
  std::uint8_t walkable = 0;
  // A canyon lift: its floor's index in `platforms` and its two stops (`top` travels between them).
  std::uint64_t slab = 0;
  float low = 0.0f, high = 0.0f;
};

// A city block as the city ground pass reads it.
struct GroundBlock {
  float min_x = 0.0f, min_z = 0.0f, max_x = 0.0f, max_z = 0.0f;
  std::uint8_t kind = 0;  // 1 tree-lined, 2 park
};

// Weight of a crater at a world point, normally 0..1.
using CraterWeight = FnRef<float(float x, float z)>;

struct Terrain {
  std::uint8_t map = 0;
  std::array<std::shared_ptr<const terrain::Layer>, terrain::kLayerCount> layers;
  std::optional<terrain::Rect> dirty_rect;  // changed cells the renderer has not taken yet
  bool heightfield_dirty = false;           // layer 0 changed; the physics step rebuilds and clears it
  std::vector<std::uint8_t> marks;          // 512 x 512 (trample, burn) byte pairs
  std::vector<std::uint8_t> burn_floor;     // 512 x 512: the lasting part of each burn
  float mark_clock = 0.0f;                  // seconds toward the next fade
  bool marks_dirty = true;
  std::optional<pits::PitGrid> pits;
  std::optional<City> city;  // the city map's layout; the port layout joins here with its generator
  std::vector<Circle> towers;
  std::vector<Rotor> rotors;
  std::vector<Platform> platforms;
  std::vector<Block> blocks;
  bool roof_ground = false;

  // The empty record of a map: layer 3 all 9.0, the rest 0, zeroed marks.
  static Terrain make(Map map);
  // The finished ground of a map. Maps whose layout generator is not present
  // give an error naming the map.
  static Result<Terrain> generate(Map map);
  // The same; on the port map the layout's own record is handed over through `port`.
  static Result<Terrain> generate(Map map, std::optional<Port>* port);
  // The valley.
  static Terrain make_default();

  const terrain::Layer& layer(int index) const { return *layers[static_cast<std::size_t>(index)]; }
  // The layer for writing: a private copy first if another world shares it.
  terrain::Layer& write_layer(int index);

  float height(float x, float z) const { return terrain::height_at(layer(terrain::kHeight), x, z); }
  // Top of ground or water; 0 for a NaN height.
  float surface_height(float x, float z) const;
  bool is_underwater(float x, float z) const { return height(x, z) < 0.0f; }
  // The surface raised to the highest roof closer than `radius` on a map with a city.
  float top_height(float x, float z, float radius) const;
  // Unit normal of layer 0 at a grid node; a node outside 0..416 is a caller's fault.
  glm::vec3 cell_normal(int i, int j) const;
  // First crossing of the ray with ground or water.
  std::optional<glm::vec3> raycast(glm::vec3 origin, glm::vec3 direction) const;
  // Whether a ball of radius r at the point stays above ground and water; `rest`
  // then answers for the city and the physics colliders.
  bool sphere_clear(float x, float y, float z, float r, FnRef<bool()> rest) const;

  // Dig a bowl with a raised rim, `passes` times over. The blast flag chooses the
  // blast flavour (reach 1.4 r, writes the blast layer) over the dent (reach 1.8 r,
  // writes the dent layer). Never digs below min(floor, current height).
  void crater(float x, float z, float r, float depth, float rim, float floor, int passes, CraterWeight weight,
              bool blast);
  void blast_crater(float x, float z, float r, float depth);
  void dent(float x, float z, float r, float depth, CraterWeight weight);
  void crater_weighted(float x, float z, float r, float depth, float rim, float floor, CraterWeight weight);
  // Rubble mound: raises the ground to `level` over the box, sloping out over the margin.
  void raise_box(float min_x, float min_z, float max_x, float max_z, float level, float margin);
  // Rounded ridge whose top line is the segment p0..p1.
  void raise_ridge(glm::vec3 p0, glm::vec3 p1, float radius, float margin);

  // Burn a blast's mark (radius 40 cbrt(strength) m) into the burn and floor maps.
  void scorch(float x, float z, float strength);

  void remove_towers_at(float x, float z);
  void remove_rotors_at(float x, float z);

  // Everything for a full refresh by the renderer (the terrain's part of
  // World::invalidate_ground).
  void invalidate_all();
};

namespace terrain {

// Press a soft disc into the trample map, keeping the larger value.
void stamp_mark(Terrain& t, float x, float z, float radius, std::uint8_t strength);
// Once a second of accumulated time: trample fades by 3, burn relaxes toward its floor.
void fade_marks(Terrain& t, float elapsed);

// Ground of the city map over its blocks: a flat plane at 2 m, tree bands and parks.
void city_ground_pass(Terrain& t, std::span<const GroundBlock> blocks);
// Ground of the port map: sea floor at -7 m below z = -150 m, quay at 2 m.
void port_ground_pass(Terrain& t);
// The maps that carry a pit grid.
inline constexpr bool has_pit_grid(Map m) { return m == Map::City || m == Map::Port || m == Map::Lake; }

}  // namespace terrain
}  // namespace kor
