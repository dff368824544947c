// Facade panels: index arithmetic, opening masks, cracks and blast holes.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/city/city.h"
#include "sim/common/num.h"
#include "sim/city/walls.h"

namespace kor::walls {
namespace {

// Lower of the two marks a cell can cross: blast_face adds a cell's area to open_area here, well
// before the cell counts as open at kOpen.
constexpr float kOpenArea = 0.3f;

// Columns stretch to fill the side exactly. A 10 m side gives 10 / 3.4 = 2.94, so 3 columns of
// 3.33 m; the floor of 1 keeps a very short side from having no panels and later divisions by the
// count from dividing by zero.
std::uint16_t column_count(float length) {
  return static_cast<std::uint16_t>(std::max(std::round(length / 3.4f), 1.0f));
}

// Faces 0 and 1 have a constant x, so their columns run along z; faces 2 and 3 run along x.
bool along_z(std::uint8_t face) { return face < 2; }

std::uint16_t width_of(const WallPanels& w, std::uint32_t b, std::uint8_t face) {
  return along_z(face) ? w.cols_z[b] : w.cols_x[b];
}

float face_length(const BuildingShape& s, std::uint8_t face) {
  return along_z(face) ? s.max.z - s.min.z : s.max.x - s.min.x;
}

float along_of(const BuildingShape& s, std::uint8_t face, glm::vec3 p) {
  return along_z(face) ? p.z - s.min.z : p.x - s.min.x;
}

void check_building(const WallPanels& w, std::uint32_t b) {
  if (b >= w.first_panel.size()) panic(fmt::format("walls: building {} of {}", b, w.first_panel.size()));
}

// The stored byte of an opening that reached `threshold` must read back at or
// above it, or a later blast would count the same cell again.
std::uint8_t quantise(float value, float crossed) {
  // Plain rounding can fall below the mark: 0.75 * 255 = 191.25 rounds to 191, which reads back as
  // 0.749. With crossed = 0.75 the ceiling lifts it to 192, or 0.753. Pass 0 when no mark was
  // crossed.
  int byte = std::clamp(sat_cast<int>(std::round(value * 255.0f)), 0, 255);
  if (crossed > 0.0f) byte = std::max(byte, sat_cast<int>(std::ceil(crossed * 255.0f)));
  return static_cast<std::uint8_t>(byte);
}

// Clamped into [0, hi]; NaN gives 0.
float clamp_to(float v, float hi) { return v > 0.0f ? std::min(v, hi) : 0.0f; }

std::uint16_t slot_of(const WallPanels& w, std::uint32_t panel) {
  if (panel >= w.panel_slot.size()) panic(fmt::format("walls: panel {} of {}", panel, w.panel_slot.size()));
  const std::uint16_t slot = w.panel_slot[panel];
  if (slot >= w.masks.size()) panic(fmt::format("walls: slot {} of {}", slot, w.masks.size()));
  return slot;
}

// The panel's slot, made when it has none; 0 when the pool is full.
std::uint16_t slot_for(WallPanels& w, std::uint32_t panel) {
  if (const std::uint16_t slot = slot_of(w, panel); slot != 0) return slot;
  // Slot 0 takes one place, so at most 4095 panels can be damaged. The limit also keeps the new
  // index within 16 bits.
  if (w.masks.size() >= kMaxSlots) return 0;
  const auto slot = static_cast<std::uint16_t>(w.masks.size());
  // The per-slot vectors grow together so that one index fits them all. Growing masks may move its
  // storage, so callers must take a WallMask reference only after this call.
  w.masks.push_back({});
  w.slot_panel.push_back(static_cast<std::int32_t>(panel));
  w.slot_open.push_back(0);
  w.panel_slot[panel] = slot;
  w.damaged_panels.push_back(static_cast<std::int32_t>(panel));
  return slot;
}

// Share of the 256 cells that are open, so 64 open cells give 0.25. Blasts keep the bottom and top
// mask rows below kOpen, so they can bring this to 224 / 256 = 0.875 at most.
float slot_damage(const WallPanels& w, std::uint32_t panel) {
  const std::uint16_t slot = slot_of(w, panel);
  return slot == 0 ? 0.0f : static_cast<float>(w.slot_open[slot]) / 256.0f;
}

}  // namespace

WallPanels build(const std::vector<BuildingShape>& shapes) {
  WallPanels w;
  std::uint64_t total = 0;
  for (const BuildingShape& s : shapes) {
    const std::uint16_t rows = static_cast<std::uint16_t>(s.floors + 1);
    const std::uint16_t cz = column_count(s.max.z - s.min.z), cx = column_count(s.max.x - s.min.x);
    w.first_panel.push_back(static_cast<std::uint32_t>(total));
    w.rows.push_back(rows);
    w.cols_z.push_back(cz);
    w.cols_x.push_back(cx);
    // Two faces per axis. With 5 rows, 3 z columns and 4 x columns a building takes 2 * 5 * (3 +
    // 4) = 70 panels. The 64-bit sum is checked after each building, so the narrowing into
    // first_panel loses nothing.
    total += 2ull * rows * (std::uint64_t{cz} + cx);
    if (total > kMaxPanels) panic(fmt::format("{} panels: more than the table holds", total));
  }
  w.panel_slot.assign(total, 0);
  // Fills the dummy slot 0 in each per-slot vector, so the first damaged panel gets slot 1.
  w.masks.push_back({});
  w.slot_panel.push_back(0);
  w.slot_open.push_back(0);
  w.refresh_all = true;
  return w;
}

// Panels are numbered by building, then face, then row, then column. With 3 z columns, 4 x columns
// and 5 rows the faces start at 0, 15, 30 and 50, so face 3, row 1, column 2 is 50 + 4 + 2 = 56.
// Only the building is checked; column and row must already lie inside the face's grid.
std::uint32_t panel_index(const WallPanels& w, std::uint32_t b, std::uint8_t face, std::uint16_t column,
                          std::uint16_t row) {
  check_building(w, b);
  const std::uint32_t cz = w.cols_z[b], cx = w.cols_x[b], r = w.rows[b];
  const std::uint32_t base[4] = {0, cz * r, 2 * cz * r, r * (2 * cz + cx)};
  const std::uint32_t width = along_z(face) ? cz : cx;
  return w.first_panel[b] + base[face & 3] + row * width + column;
}

// Inverse of panel_index: finds the last building starting at or before the panel, then subtracts
// whole faces. Offset 56 from the example there leaves 56 - 15 - 15 - 20 = 6 on face 3, which is
// row 1, column 2.
PanelPlace panel_at(const WallPanels& w, std::uint32_t panel) {
  const auto it = std::upper_bound(w.first_panel.begin(), w.first_panel.end(), panel);
  if (it == w.first_panel.begin()) panic(fmt::format("walls: panel {} before the first building", panel));
  const auto b = static_cast<std::uint32_t>(it - w.first_panel.begin() - 1);
  std::uint32_t rest = panel - w.first_panel[b];
  for (std::uint8_t face = 0; face < 4; ++face) {
    const std::uint32_t width = width_of(w, b, face), size = width * w.rows[b];
    if (rest < size)
      return {b, face, static_cast<std::uint16_t>(rest % width), static_cast<std::uint16_t>(rest / width)};
    rest -= size;
  }
  panic(fmt::format("walls: panel {} past building {}", panel, b));
}

// Picks the nearest of the four side planes; on a tie, as at a corner, the lower face number wins.
std::optional<std::uint8_t> face_of(const BuildingShape& s, glm::vec3 p) {
  if (p.y > s.max.y - 0.02f) return std::nullopt;
  const float d[4] = {std::fabs(p.x - s.min.x), std::fabs(p.x - s.max.x), std::fabs(p.z - s.min.z),
                      std::fabs(p.z - s.max.z)};
  std::uint8_t face = 0;
  if (d[3] < std::min({d[0], d[1], d[2]}))
    face = 3;
  else if (d[2] < std::min(d[0], d[1]))
    face = 2;
  else if (d[1] < d[0])
    face = 1;
  // The comparisons here and below are negated so that a NaN coordinate ends in nullopt.
  if (!(d[face] < 0.06f)) return std::nullopt;
  // Side planes have no ends, so a point metres past a corner can still have distance 0 to one.
  // The distance to the footprint rejects it; inside the footprint both parts are 0.
  const float dx = p.x - std::min(std::max(p.x, s.min.x), s.max.x);
  const float dz = p.z - std::min(std::max(p.z, s.min.z), s.max.z);
  if (!(std::sqrt(dx * dx + dz * dz) < 0.06f) || !(p.y > s.min.y)) return std::nullopt;
  return face;
}

// Samples the mask bilinearly, giving 0 for an undamaged panel. For p.y = 7.0, h is 1.5625: row 1,
// v = 0.5625 * 16 - 0.5 = 8.5, an even blend of mask rows 8 and 9.
float opening_at(const WallPanels& w, std::uint32_t b, const BuildingShape& s, std::uint8_t face, glm::vec3 p) {
  check_building(w, b);
  const std::uint16_t n = width_of(w, b, face);
  const float sa = along_of(s, face, p) / (face_length(s, face) / static_cast<float>(n));
  // face_of accepts points slightly past the end of a side; the clamp puts them in the end panel.
  const auto c = static_cast<std::uint16_t>(std::clamp<std::int64_t>(sat_floor<std::int64_t>(sa), 0, n - 1));
  const float h = (p.y - 2.0f) / 3.2f;
  const auto r =
      static_cast<std::uint16_t>(std::clamp<std::int64_t>(sat_floor<std::int64_t>(h), 0, w.rows[b] - 1));
  const std::uint16_t slot = slot_of(w, panel_index(w, b, face, c, r));
  if (slot == 0) return 0.0f;
  const WallMask& m = w.masks[slot];
  // Cell values sit at cell centres, hence the half-cell shift. Clamping to 0..15 extends the
  // border cells to the panel edge, so neighbouring panels are never blended.
  const float u = clamp_to((sa - static_cast<float>(c)) * 16.0f - 0.5f, 15.0f);
  const float v = clamp_to((h - static_cast<float>(r)) * 16.0f - 0.5f, 15.0f);
  const int ua = static_cast<int>(u), va = static_cast<int>(v);
  const int ub = std::min(ua + 1, 15), vb = std::min(va + 1, 15);
  const float fu = u - static_cast<float>(ua), fv = v - static_cast<float>(va);
  auto cell = [&m](int col, int row) { return static_cast<float>(m[static_cast<std::size_t>(row * 16 + col)]) / 255.0f; };
  const float lower = cell(ua, va) * (1.0f - fu) + cell(ub, va) * fu;
  const float upper = cell(ua, vb) * (1.0f - fu) + cell(ub, vb) * fu;
  return lower * (1.0f - fv) + upper * fv;
}

// Tests the blended value, not a single cell: between a fully open and a closed neighbour, only
// the quarter nearest the open centre passes. Points on no face do not pass.
bool passes(const WallPanels& w, std::uint32_t b, const BuildingShape& s, glm::vec3 p) {
  const auto face = face_of(s, p);
  return face && opening_at(w, b, s, *face, p) >= kOpen;
}

void break_panel(WallPanels& w, std::uint32_t b, const BuildingShape& s, std::uint8_t face, float along, float up,
                 float amount) {
  check_building(w, b);
  const float length = face_length(s, face);
  // Written as a negated test so that NaN is dropped along with positions off the wall.
  if (!(along >= 0.0f && up >= 0.0f && along < length && up < s.max.y - 2.0f)) return;
  const std::uint16_t n = width_of(w, b, face);
  const float panel_w = length / static_cast<float>(n);
  // Division can round up to n for a position just short of the end, so the index is held to the
  // last column.
  const auto c = std::min(static_cast<std::uint16_t>(along / panel_w), static_cast<std::uint16_t>(n - 1));
  const auto r = std::min(static_cast<std::uint16_t>(up / 3.2f), static_cast<std::uint16_t>(w.rows[b] - 1));
  const std::uint16_t slot = slot_for(w, panel_index(w, b, face, c, r));
  if (slot == 0) return;
  WallMask& m = w.masks[slot];
  const int i = std::min(static_cast<int>((along / panel_w - static_cast<float>(c)) * 16.0f), 15);
  const int j = std::min(static_cast<int>((up / 3.2f - static_cast<float>(r)) * 16.0f), 15);
  bool changed = false;
  // Values only rise, so a crack landing on a blast hole cannot close it again.
  auto raise = [&](int col, int row, std::uint8_t to) {
    std::uint8_t& v = m[static_cast<std::size_t>(row * 16 + col)];
    if (v < to) {
      v = to;
      changed = true;
    }
  };
  // A crack alone never opens a cell (at most 0.69).
  raise(i, j, quantise(std::min(amount, 0.69f), 0.0f));
  // Neighbours get 56 / 255 = 0.22, below both marks. The crack stops at the panel's edge and does
  // not spread into the next one.
  if (i > 0) raise(i - 1, j, 56);
  if (i < 15) raise(i + 1, j, 56);
  if (j > 0) raise(i, j - 1, 56);
  if (j < 15) raise(i, j + 1, 56);
  if (changed && std::find(w.dirty_slots.begin(), w.dirty_slots.end(), slot) == w.dirty_slots.end())
    w.dirty_slots.push_back(slot);
}

WallBlastResult blast_face(WallPanels& w, std::uint32_t b, const BuildingShape& s, glm::vec3 p, float e,
                           float k, std::uint32_t seed, bool linear) {
  WallBlastResult out;
  const auto found = face_of(s, p);
  if (!found) return out;
  check_building(w, b);
  const std::uint8_t face = *found;
  const std::int64_t rows = w.rows[b], n = width_of(w, b, face);
  const float y0 = p.y - 2.0f;
  // Bounds the rows the blast circle can touch. With y0 = 5 and e = 2, 3 / 3.2 and 7 / 3.2 give
  // rows 0 to 2. An empty range skips the loops, yet the result still reports a hit.
  const std::int64_t r_lo = std::max<std::int64_t>(sat_floor<std::int64_t>((y0 - e) / 3.2f), 0);
  const std::int64_t r_hi = std::min<std::int64_t>(sat_floor<std::int64_t>((y0 + e) / 3.2f), rows - 1);
  const float along = along_of(s, face, p);
  const float pw = face_length(s, face) / static_cast<float>(n);
  const std::int64_t c_lo = std::max<std::int64_t>(sat_floor<std::int64_t>((along - e) / pw), 0);
  const std::int64_t c_hi = std::min<std::int64_t>(sat_floor<std::int64_t>((along + e) / pw), n - 1);
  const std::uint32_t s2 = seed * 2246822519u;
  const float top = s.max.y - 2.0f;
  const float e2 = e * e;
  glm::vec3 sum{0.0f};
  for (std::int64_t r = r_lo; r <= r_hi; ++r) {
    for (std::int64_t c = c_lo; c <= c_hi; ++c) {
      const std::uint32_t panel =
          panel_index(w, b, face, static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r));
      const std::uint16_t slot = slot_for(w, panel);
      // With the pool full, a panel without a slot is skipped, while panels that already have one
      // still take damage.
      if (slot == 0) continue;
      const std::uint16_t open_before = w.slot_open[slot];
      WallMask& m = w.masks[slot];
      bool changed = false;
      for (std::uint32_t v = 0; v < 16; ++v) {
        const float height = (static_cast<float>(v) + 0.5f) / 16.0f * 3.2f + 3.2f * static_cast<float>(r);
        // The rows can reach above the wall, so cells centred over the roof line are left alone.
        if (height > top) continue;
        // The cap of 0.71 is under kOpen, so the bottom and top mask rows stay closed and a strip
        // of wall remains at each storey joint.
        const float cap = (v == 0 || v == 15) ? 0.71f : 1.0f;
        for (std::uint32_t u = 0; u < 16; ++u) {
          const float x_along = ((static_cast<float>(u) + 0.5f) / 16.0f + static_cast<float>(c)) * pw;
          const float q = ((x_along - along) * (x_along - along) + (height - y0) * (height - y0)) / e2;
          // Also skips everything when the radius is 0, where q becomes infinite or NaN.
          if (!(q < 1.0f)) continue;
          // Gives each cell its own number: a mask has 256 cells and panels are 257 apart. The
          // jitter thus depends on seed and cell alone, not on loop order, and the same seed
          // repeats the same pattern.
          const std::uint32_t z = (v * 16 + panel * 257 + u) * 2654435761u;
          std::uint32_t t = s2 ^ z;
          t = (t ^ (t >> 15)) * 739982445u;
          const std::uint32_t j = (t ^ (t >> 12)) & 0xFFFFu;
          // Maps 16 hash bits to a factor from 0.75 to 1.25, which roughens the edge of the hole.
          const float jitter = static_cast<float>(j) / 65535.0f * 0.5f + 0.75f;
          std::uint8_t& cell = m[v * 16 + u];
          const float old = static_cast<float>(cell) / 255.0f;
          // q is the squared distance ratio. At half the radius it is 0.25, so the linear fall is
          // 0.75 and the other 0.5625.
          const float fall = linear ? (1.0f - q) : (1.0f - q) * (1.0f - q);
          float now = old + jitter * k * fall;
          // Taking the maximum with old last keeps a cell that is already above the cap from being
          // lowered.
          now = std::max(std::min(now, cap), old);
          if (!(now > old)) continue;
          const bool opens = old < kOpen && kOpen <= now;
          const bool areas = old < kOpenArea && kOpenArea <= now;
          cell = quantise(now, opens ? kOpen : (areas ? kOpenArea : 0.0f));
          changed = true;
          if (opens) {
            ++w.slot_open[slot];
            ++out.opened;
            if (along_z(face))
              sum += glm::vec3{p.x, height + 2.0f, x_along + s.min.z};
            else
              sum += glm::vec3{x_along + s.min.x, height + 2.0f, p.z};
          }
          // Area of one mask cell: on a 3.4 m panel, 0.2125 * 0.2 = 0.0425 square metres.
          if (areas) out.open_area += pw / 16.0f * 3.2f / 16.0f;
        }
      }
      if (changed) w.dirty_slots.push_back(slot);
      // slot_open only grows, so a panel is listed here once, on the blast that opens its first
      // cell.
      if (open_before == 0 && w.slot_open[slot] > 0) {
        w.opened_panels.push_back(panel);
        ++w.opened_count;
      }
    }
  }
  out.hit = true;
  // With no opened cell the centre stays zero, which also avoids dividing by zero.
  if (out.opened > 0) out.centre = sum / static_cast<float>(out.opened);
  static constexpr glm::vec3 kNormals[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  out.normal = kNormals[face];
  return out;
}

float panel_damage(const WallPanels& w, std::uint32_t b, std::uint8_t face, std::uint32_t member,
                   std::uint16_t row, std::uint16_t columns) {
  const std::uint32_t c = std::min(2 * member, std::uint32_t{columns});
  float best = 0.0f;
  if (c >= 1) best = slot_damage(w, panel_index(w, b, face, static_cast<std::uint16_t>(c - 1), row));
  if (2 * member < columns)
    best = std::max(best, slot_damage(w, panel_index(w, b, face, static_cast<std::uint16_t>(c), row)));
  return best;
}

}  // namespace kor::walls

namespace kor::city {

// Rebuilds both work lists from the panel table and the masks, clearing them first so that entries
// do not double up. Damage itself is untouched, and the dirty list starts at 1 to leave out the
// dummy slot.
void invalidate_meshes(WallPanels& w) {
  w.refresh_all = true;
  w.damaged_panels.clear();
  for (std::size_t i = 0; i < w.panel_slot.size(); ++i)
    if (w.panel_slot[i] != 0) w.damaged_panels.push_back(static_cast<std::int32_t>(i));
  w.dirty_slots.clear();
  for (std::size_t s = 1; s < w.masks.size(); ++s) w.dirty_slots.push_back(static_cast<std::uint16_t>(s));
}

}  // namespace kor::city
