#pragma once
// Facade damage: every building side is a grid of panels, one per storey row and
// ~3.4 m column; a damaged panel owns a slot with a 16 x 16 opening mask. Rays pass
// where a mask is open, blasts punch cells open, collapsing structure cracks them.
// Slot 0 is a dummy so that 0 in `panel_slot` means "undamaged".
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/common/fn_ref.h"

namespace kor {

struct BuildingShape;
struct DrawInstance;

using WallMask = std::array<std::uint8_t, 256>;  // row-major from the bottom-left, 255 = fully open

struct WallPanels {
  std::vector<std::uint32_t> first_panel;  // per building
  std::vector<std::uint16_t> rows;         // per building: storeys + 1
  std::vector<std::uint16_t> cols_z;       // per building: columns of faces 0 and 1
  std::vector<std::uint16_t> cols_x;       // per building: columns of faces 2 and 3
  std::vector<std::uint16_t> panel_slot;   // per panel: 0 or its slot
  std::vector<WallMask> masks;             // per slot
  std::vector<std::int32_t> slot_panel;    // per slot: the owning panel
  std::vector<std::uint16_t> slot_open;    // per slot: cells that have become open
  std::vector<std::uint16_t> dirty_slots;  // masks the renderer has not taken yet
  std::vector<std::int32_t> damaged_panels;
  std::vector<std::uint32_t> opened_panels;
  std::uint32_t opened_count = 0;
  bool refresh_all = false;
};

struct WallBlastResult {
  bool hit = false;
  float open_area = 0.0f;      // m^2 of cells that rose past 0.3
  std::uint32_t opened = 0;    // cells that rose past 0.75
  glm::vec3 centre{0.0f};      // mean position of the opened cells
  glm::vec3 normal{0.0f};
};

// Where a panel sits.
struct PanelPlace {
  std::uint32_t building = 0;
  std::uint8_t face = 0;  // 0 min x, 1 max x, 2 min z, 3 max z
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  bool operator==(const PanelPlace&) const = default;
};

namespace walls {

inline constexpr std::size_t kMaxSlots = 4096;
inline constexpr std::size_t kMaxPanels = 65536;
inline constexpr float kOpen = 0.75f;  // a cell counts as open from here on

WallPanels build(const std::vector<BuildingShape>& shapes);

std::uint32_t panel_index(const WallPanels& w, std::uint32_t building, std::uint8_t face, std::uint16_t column,
                          std::uint16_t row);
PanelPlace panel_at(const WallPanels& w, std::uint32_t panel);

// The face a point lies on: within 0.06 m of a side, not above the roof.
std::optional<std::uint8_t> face_of(const BuildingShape& s, glm::vec3 p);

float opening_at(const WallPanels& w, std::uint32_t building, const BuildingShape& s, std::uint8_t face,
                 glm::vec3 p);
bool passes(const WallPanels& w, std::uint32_t building, const BuildingShape& s, glm::vec3 p);

// `along` from the face's min end, `up` above the 2 m ground line.
void break_panel(WallPanels& w, std::uint32_t building, const BuildingShape& s, std::uint8_t face, float along,
                 float up, float amount);

WallBlastResult blast_face(WallPanels& w, std::uint32_t building, const BuildingShape& s, glm::vec3 p,
                           float radius, float strength, std::uint32_t seed, bool linear);

// Whether a building has structure at a point: nonzero means it stands there.
using RoomProbe = FnRef<std::uint8_t(std::uint32_t building, glm::vec3 p)>;
// The room pieces seen through every opened panel: slabs, back and side walls, furniture.
void emit_rooms(const WallPanels& w, const std::vector<BuildingShape>& shapes, RoomProbe probe,
                std::vector<DrawInstance>& out);

// Damage next to frame member `member` of a side with `columns` panel columns.
float panel_damage(const WallPanels& w, std::uint32_t building, std::uint8_t face, std::uint32_t member,
                   std::uint16_t row, std::uint16_t columns);

}  // namespace walls

namespace city {
// Hand every mask to the renderer again.
void invalidate_meshes(WallPanels& w);
}  // namespace city

}  // namespace kor
