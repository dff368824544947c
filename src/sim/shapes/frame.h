#pragma once
// Building frames: a grid of columns on every storey and a floor slab in every bay.
// Hits wear members down; a static load solve finds what stands on the ground, what
// hangs from bridging slabs and what has lost its support; the settle step removes
// unsupported members at once and overloaded ones after a delay.
//
// Other names met for these:
//   BuildingFrame             = frame::Frame
//   frame::new                = frame::from_shape (takes the footprint's corners and floors)
//   frame::step               = frame::settle
//   frame::solid_boxes        = frame::boxes
//   the frame's cell list     = Frame::slab_present (index (level nz + z) nx + x)
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "sim/common/fn_ref.h"
#include "sim/shapes/fracture.h"

namespace kor::frame {

// A member's grid position: a node (column segment) or a bay (slab) of a storey.
struct Cell {
  std::uint32_t x = 0, z = 0, level = 0;
  bool operator==(const Cell&) const = default;
};

struct Box {
  glm::vec3 min{0.0f}, max{0.0f};
  bool operator==(const Box&) const = default;
};

struct PendingFailure {
  std::uint8_t kind = 0;    // 0 column, 1 slab
  std::uint32_t index = 0;  // node or slab index
  float timer = 0.0f;       // seconds left
  float delay = 0.0f;       // as set
  float util = 0.0f;        // utilisation at the last settle
  bool operator==(const PendingFailure&) const = default;
};

struct Frame {
  std::vector<float> xs, zs;  // column lines, nx + 1 and nz + 1, ascending
  std::vector<float> column_health;       // per node; 0 or below is broken
  std::vector<float> slab_health;         // per slab
  std::vector<std::uint8_t> column_present;
  std::vector<std::uint8_t> slab_present;
  std::vector<float> column_capacity;     // design load
  std::vector<PendingFailure> pending;
  std::vector<float> column_util;
  std::vector<float> slab_util;
  std::int32_t hit_recorded = 0;  // set by the building hits with the credited mech
  std::int32_t hit_cause = 0;
  std::uint32_t nx = 0, nz = 0;
  std::uint32_t levels = 1;
  float unrest = 0.0f;     // decays by 1.8 a second
  float calm_time = 99.0f; // since the last failure
  float base = 0.0f, top = 0.0f;
  bool intact = true;
  bool dirty = false;

  std::uint32_t node_index(std::uint32_t x, std::uint32_t z, std::uint32_t level) const;
  std::uint32_t slab_index(std::uint32_t x, std::uint32_t z, std::uint32_t level) const;
  Cell node_cell(std::uint32_t index) const;
  Cell slab_cell(std::uint32_t index) const;
  float storey_bottom(std::uint32_t level) const;
  float storey_top(std::uint32_t level) const;

  bool operator==(const Frame&) const = default;
};

enum class NodeState : std::uint8_t { Grounded = 0, Carried = 1, Missing = 2, Fallen = 3 };

// The static solve. Loads are in units of slab area / 46, plus 0.08 per column segment.
struct FrameLoads {
  std::vector<NodeState> state;  // per node
  std::vector<float> load;       // per node
  std::vector<float> column_util;
  std::vector<float> slab_util;
};

// What a building lost in one settle step.
struct FrameBreak {
  std::vector<Cell> slabs;
  std::vector<Cell> columns;
  bool empty() const { return slabs.empty() && columns.empty(); }
  bool operator==(const FrameBreak&) const = default;
};

enum class PanelRole : std::uint8_t { WallXMin = 0, WallXMax = 1, WallZMin = 2, WallZMax = 3, Floor = 4 };

// One wall or floor panel of a storey cell, ready to break.
struct Panel {
  glm::vec3 min{0.0f}, max{0.0f};
  std::uint8_t axis = 1;  // 1 floor slab, 0 wall across x, 2 wall across z
  std::uint8_t kind = 0;  // fracture pattern
  PanelRole role = PanelRole::Floor;
  fracture::Piece piece() const { return {min, max, axis, kind, fracture::kWholePiece}; }
  bool operator==(const Panel&) const = default;
};

struct Neighbour {
  std::uint8_t direction = 0;  // 0 along x, 1 vertical, 2 along z
  std::uint8_t side = 0;       // 0 minus, 1 plus
  std::uint8_t present = 0;    // 0 only for the ground under a wall of the first storey
  std::uint32_t slab = 0;      // slab index; kGround for the ground
  bool operator==(const Neighbour&) const = default;
};
inline constexpr std::uint32_t kGround = 0xFFFFFFFFu;

// Column damage weight of column (x, z, level); 0 or less spares it.
using ColumnWeight = FnRef<float(std::uint32_t x, std::uint32_t z, std::uint32_t level)>;

// A building footprint: its corners and floor count (0 counts as one storey).
Frame from_shape(glm::vec3 min, glm::vec3 max, std::uint8_t floors);
FrameLoads build(const Frame& f);
bool hit_members(Frame& f, glm::vec3 p, float radius, float column_damage, float slab_damage,
                 ColumnWeight weight);
FrameBreak settle(Frame& f, float dt);
std::vector<Box> boxes(const Frame& f);
Box cell_box(const Frame& f, Cell c);
Cell cell_at(const Frame& f, glm::vec3 p);
// Bare column segments of a damaged building: (x, mid y, z, height).
std::vector<glm::vec4> exposed_columns(const Frame& f);
std::vector<Panel> cell_panels(const Frame& f, Cell c, glm::vec3 hit, std::uint8_t dense);
std::vector<Neighbour> panel_neighbours(const Frame& f, Cell c, std::uint8_t axis);
bool near_top(const Frame& f, const std::vector<Cell>& removed, Cell c);
// The lines of a frame's members for i in a..b: base + value at i = q, else base + 2 i step.
std::vector<float> member_heights(float base, float step, std::int32_t q, float value, std::int32_t a,
                                  std::int32_t b);

}  // namespace kor::frame

namespace kor {
using BuildingFrame = frame::Frame;
}
