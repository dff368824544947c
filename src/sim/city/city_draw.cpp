// The city's share of the frame's draw list: building boxes, the roof props that still
// have a roof under them, and the damage list of rooms and bare columns behind holed
// facades, rebuilt only when the city's damage changes.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/city/city.h"
#include "sim/city/walls.h"
#include "sim/common/num.h"
#include "sim/common/transform.h"

namespace kor {
namespace {

constexpr std::uint8_t kUnitBoxStyle = 18;
constexpr std::uint8_t kColumnStyle = 19;
constexpr std::uint8_t kRoomStyle = 20;

// Takes the centre and the full extents, not half sizes. Rotation is left at its default;
// emit_rooms sets it afterwards.
DrawInstance unit_box(glm::vec3 centre, glm::vec3 size, glm::vec3 colour, std::uint8_t style) {
  DrawInstance d;
  put3(d.pos, centre);
  put3(d.scale, size);
  put3(d.color, colour);
  d.mesh = MeshKey::of(MeshTag::UnitBox);
  d.material = style;
  return d;
}

// The top-storey frame cell under a roof prop still stands.
bool roof_stands(const BuildingFrame& f, const BuildingShape& s, glm::vec3 p) {
  if (f.intact) return true;
  if (f.xs.size() < 2 || f.zs.size() < 2) panic("city: a hit frame without column lines");
  // The 0.01 m inset keeps a prop on the far edge within the last cell instead of one past it. The
  // prop's own height is not used: y is taken just under the roof, which selects the top storey.
  const glm::vec3 at{std::min(std::max(p.x, s.min.x), s.max.x - 0.01f),
                     std::min(std::max(s.max.y, s.min.y), s.max.y - 0.01f),
                     std::min(std::max(p.z, s.min.z), s.max.z - 0.01f)};
  const frame::Cell c = frame::cell_at(f, at);
  const std::uint32_t i = f.slab_index(c.x, c.z, c.level);
  if (i >= f.slab_present.size()) panic(fmt::format("city: roof cell {} past the frame", i));
  return f.slab_present[i] != 0;
}

// Unsigned arithmetic wraps, so equal inputs give equal results on each rebuild and a room keeps
// its look.
std::uint32_t mix_hash(std::uint32_t t) {
  t = (t ^ (t >> 15)) * 739982445u;
  return t ^ (t >> 12);
}

// The room's frame turns +z onto the facade's normal.
Quat facing(Vec3 n) { return arc({0.0f, 0.0f, 1.0f}, n); }

// 1 for a frame that never lost a cell, else whether the cell at the point stands.
std::uint8_t frame_probe(const City& c, std::uint32_t building, glm::vec3 p) {
  const BuildingFrame& f = c.frames[building];
  if (f.intact) return 1;
  const BuildingShape& s = c.shapes[building];
  // The probe point can lie above a low roof or outside a thin building, so it is brought back
  // into the shape before its cell is looked up.
  const glm::vec3 at = glm::clamp(p, s.min, s.max);
  const frame::Cell cell = frame::cell_at(f, at);
  return f.slab_present[f.slab_index(cell.x, cell.z, cell.level)];
}

}  // namespace

namespace walls {

// Turns each opened panel into a shallow room: floor, ceiling, back wall, the side walls it needs
// and at most one piece of furniture. Here n points out of the facade and a runs along it, so
// subtracting n moves inward.
void emit_rooms(const WallPanels& w, const std::vector<BuildingShape>& shapes, RoomProbe probe,
                std::vector<DrawInstance>& out) {
  static constexpr glm::vec3 kNormals[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  struct Furniture {
    // need is the least room height for the piece; the two depth values place its centre at depth
    // * depth_factor - depth_minus behind the facade.
    float need, depth_factor, depth_minus;
    std::uint32_t seed;
    glm::vec3 size;
  };
  static constexpr Furniture kFurniture[3] = {
      {0.9f, 0.55f, 0.0f, 0x91C35F65u, {1.4f, 0.75f, 0.8f}},
      {2.05f, 1.0f, 0.2f, 0x9D9AF453u, {1.0f, 1.9f, 0.5f}},
      {0.95f, 1.0f, 0.4f, 0xB54A1E2Fu, {1.8f, 0.8f, 0.9f}},
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> slabs;  // (panel, row) already laid
  // One room's ceiling is the floor of the room above, so both ask for the same (panel, row) key
  // and the slab is laid once. Two copies would coincide.
  const auto first_slab = [&slabs](std::uint32_t panel, std::uint32_t row) {
    const std::pair key{panel, row};
    if (std::find(slabs.begin(), slabs.end(), key) != slabs.end()) return false;
    slabs.push_back(key);
    return true;
  };
  // Slot 0 means the panel has no slot. An index past the list is treated the same way, as closed.
  const auto open_at = [&w](std::uint32_t panel) {
    const std::uint16_t slot = panel < w.panel_slot.size() ? w.panel_slot[panel] : 0;
    return slot != 0 && slot < w.slot_open.size() && w.slot_open[slot] > 0;
  };

  for (const std::uint32_t panel : w.opened_panels) {
    const PanelPlace at = panel_at(w, panel);
    if (at.building >= shapes.size()) continue;
    const BuildingShape& s = shapes[at.building];
    const bool along_z = at.face < 2;
    const glm::vec3 a = along_z ? glm::vec3{0.0f, 0.0f, 1.0f} : glm::vec3{1.0f, 0.0f, 0.0f};
    const glm::vec3 n = kNormals[at.face];
    const float plane = at.face == 0 ? s.min.x : at.face == 1 ? s.max.x : at.face == 2 ? s.min.z : s.max.z;
    const float s0 = along_z ? s.min.z : s.min.x;
    const std::uint16_t columns = along_z ? w.cols_z[at.building] : w.cols_x[at.building];
    const float width = ((along_z ? s.max.z - s.min.z : s.max.x - s.min.x)) / static_cast<float>(columns);
    const float across = along_z ? s.max.x - s.min.x : s.max.z - s.min.z;
    // Somewhat less than half the building's width: 10 m across gives 4.7, 20 m is held to 5.5 and
    // 3 m is raised to 1.5.
    const float depth = std::clamp(across * 0.5f - 0.3f, 1.5f, 5.5f);
    // Rooms at the ends of a face give up 0.3 m at the building's corner. With 3.4 m columns the
    // first room is 3.1 m wide and its centre lies 1.85 m from the corner.
    const bool first = at.column == 0, last = at.column + 1 == columns;
    const float usable = width - (first ? 0.3f : 0.0f) - (last ? 0.3f : 0.0f);
    const float inset = first ? 0.3f : 0.0f;
    const float along = s0 + width * static_cast<float>(at.column) + inset + usable / 2.0f;
    const Quat rot = facing(n);
    // The facade point on the ground plan: the face's plane, the room's centre along it.
    const glm::vec3 facade = along_z ? glm::vec3{plane, 0.0f, along} : glm::vec3{along, 0.0f, plane};

    const float y0 = 2.0f + 3.2f * static_cast<float>(at.row);
    // Samples the middle of the room, half a storey up. If the frame cell there has fallen, there
    // is no room left to show.
    const glm::vec3 probe_at = facade - n * (depth / 2.0f) + glm::vec3{0.0f, y0 + 1.6f, 0.0f};
    if (probe(at.building, probe_at) == 0) continue;
    // The top storey may be cut short by the roof: with the roof at 11.0, row 2 starts at 8.4 and
    // gets 2.57 m. Less than 0.3 m is not drawn.
    const float height = std::min(s.max.y - 0.03f - y0, 3.2f);
    if (height < 0.3f) continue;
    const glm::vec3 room = facade - n * (depth / 2.0f + 0.12f);
    // Slabs are 0.3 m thick and centred on their height, so this keeps their top at least 0.03 m
    // below the roof.
    const float limit = s.max.y - 0.18f;

    const auto piece = [&](glm::vec3 centre, glm::vec3 size, glm::vec3 colour) {
      DrawInstance d = unit_box(centre, size, colour, kRoomStyle);
      put_rot(d, rot);
      d.extra[0] = n.x;
      d.extra[1] = n.z;
      // The signed offset of the facade plane: points on it satisfy n.x * x + n.z * z = extra[2].
      // A face at x = 40 looking toward -x gives -40.
      d.extra[2] = (n.x + n.z) * plane;
      out.push_back(d);
    };
    const glm::vec3 slab_colour{0.32f, 0.31f, 0.29f};
    if (first_slab(panel, at.row) && y0 <= limit)
      piece(room + glm::vec3{0.0f, y0, 0.0f}, {usable, 0.3f, depth}, slab_colour);
    const float y1 = 2.0f + 3.2f * static_cast<float>(at.row + 1);
    // panel + columns is the panel directly above, in the numbering where panel - 1 and panel + 1
    // are the neighbours in the row.
    if (first_slab(panel + columns, at.row + 1u) && y1 <= limit)
      piece(room + glm::vec3{0.0f, y1, 0.0f}, {usable, 0.3f, depth}, slab_colour);

    const std::uint32_t q = panel * 2654435761u;
    // k lies in 0 to 1 and drives the wall tone, the choice of furniture and its shade.
    const float k = static_cast<float>(mix_hash(q ^ 2842855745u) & 0xFFFFu) / 65535.0f;
    const float tone = 0.75f + 0.4f * k;
    const glm::vec3 back{tone * 0.55f, tone * 0.52f, tone * 0.46f};
    const float mid = y0 + height / 2.0f;
    // The wall is 0.2 m thick, so its inner surface lies at depth + 0.12, just where the slabs
    // end.
    piece(facade - n * (depth + 0.22f) + glm::vec3{0.0f, mid, 0.0f}, {usable, height, 0.2f}, back);
    const float side = usable / 2.0f - 0.13f;
    // Neighbouring opened panels share one space, so the wall between them is left out. The first
    // and last tests come before open_at because past the end of a row the adjacent number is not
    // a neighbour in this row.
    if (first || !open_at(panel - 1))
      piece(room - a * side + glm::vec3{0.0f, mid, 0.0f}, {0.2f, height, depth}, 0.9f * back);
    if (last || !open_at(panel + 1))
      piece(room + a * side + glm::vec3{0.0f, mid, 0.0f}, {0.2f, height, depth}, 0.9f * back);

    // k = 0.5 picks entry 1; k = 1 would give 3, so the index is capped at 2. If the chosen piece
    // is too tall the room stays empty; no smaller one is tried.
    const Furniture& f = kFurniture[std::min(sat_cast<std::uint32_t>(3.0f * k), 2u)];
    if (height < f.need) continue;
    const float e = static_cast<float>(mix_hash(f.seed ^ q) & 0xFFFFu) / 65535.0f - 0.5f;
    // The sideways play that leaves 0.15 m at either end of the usable width. For 3.1 m and a 1.4
    // m piece it is 1.4, and e, from -0.5 to 0.5, shifts the piece by up to 0.7.
    const float free = std::max(usable - f.size.x - 0.3f, 0.0f);
    const float d = depth * f.depth_factor - f.depth_minus;
    const float m = 0.5f * k + 0.8f;
    piece(facade - n * (d + 0.12f) + a * (e * free) + glm::vec3{0.0f, y0 + 0.15f + f.size.y / 2.0f, 0.0f},
          f.size, m * glm::vec3{0.12f, 0.09f, 0.07f});
  }
}

}  // namespace walls

namespace city {

// Builds the list anew from the current walls and frames; clearing first keeps rooms from earlier
// calls from piling up.
void rebuild_damage_instances(City& c) {
  c.wall_instances.clear();
  walls::emit_rooms(c.walls, c.shapes,
                    [&c](std::uint32_t b, glm::vec3 p) { return frame_probe(c, b, p); }, c.wall_instances);
  for (std::size_t i = 0; i < c.frames.size() && i < c.shapes.size(); ++i) {
    const float g = (0.3f * c.shapes[i].variation + 0.85f) * 0.18f;
    // A column's y is its middle and w its height, as unit_box expects a centre and a full size.
    for (const glm::vec4& col : frame::exposed_columns(c.frames[i]))
      c.wall_instances.push_back(unit_box({col.x, col.y, col.z}, {0.5f, col.w, 0.5f}, glm::vec3{g}, kColumnStyle));
  }
}

void update(City& c) {
  if (!c.is_static) {
    // Changes when boxes are edited or the count of opened panels moves. Revision 1 with 3 open
    // panels gives 40506; a plain sum could stay the same when one rises as the other falls.
    const std::uint32_t key = c.revision * 40503u + c.walls.opened_count;
    if (key != c.instances_key) {
      c.instances_key = key;
      rebuild_damage_instances(c);
    }
  }
  // Runs for a static city too, outside the damage check.
  nav_tick(c);
}

void emit_instances(const City& c, std::vector<DrawInstance>& out) {
  if (c.is_static) return;
  for (const CityBox& b : c.boxes) {
    if (b.building < 0) continue;
    const auto i = static_cast<std::size_t>(b.building);
    if (i >= c.shapes.size() || i >= c.walls.first_panel.size())
      panic(fmt::format("city: box of building {} past the lists", i));
    const BuildingShape& s = c.shapes[i];
    DrawInstance d = unit_box((b.min + b.max) * 0.5f, b.max - b.min, s.color, kUnitBoxStyle);
    d.extra[0] = s.variation;
    d.extra[1] = s.max.z - s.min.z;
    d.extra[2] = static_cast<float>(s.floors);
    d.extra[3] = static_cast<float>(c.walls.first_panel[i]);
    // Offset of this box within the whole building, so that the pieces left after a collapse still
    // carry their place in the original shape.
    d.place[0] = b.min.x - s.min.x;
    d.place[1] = b.min.y - s.min.y;
    d.place[2] = b.min.z - s.min.z;
    d.place[3] = s.max.x - s.min.x;
    out.push_back(d);
  }
  for (const RoofProp& p : c.roof_props) {
    // A negative building becomes a huge index here and is caught by the check below.
    const auto b = static_cast<std::size_t>(p.building);
    if (b >= c.frames.size() || b >= c.shapes.size())
      panic(fmt::format("city: roof prop of building {} past the lists", b));
    if (roof_stands(c.frames[b], c.shapes[b], {p.instance.pos[0], p.instance.pos[1], p.instance.pos[2]}))
      out.push_back(p.instance);
  }
  // These come from the last rebuild in update, so new damage shows only once update has run.
  out.insert(out.end(), c.wall_instances.begin(), c.wall_instances.end());
}

}  // namespace city
}  // namespace kor
