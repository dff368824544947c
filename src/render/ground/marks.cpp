#include "render/ground/marks.h"

#include <cstring>

#include "render/ground/events.h"
#include "render/ground/texture_region.h"
#include "render/renderer.h"

namespace kor::render::marks {
namespace {

Header header_at(const std::uint8_t* at) {
  Header h;
  std::memcpy(h.data(), at, sizeof h);
  return h;
}

// Slot texels copied as they are, then each cell's eight number bytes as two texels of floats.
template <std::size_t N>
void widen(std::array<float, N>& out, const std::uint8_t* slots, std::size_t slot_texels, const std::uint8_t* cells,
           std::size_t cell_count) {
  out.fill(0.0f);
  std::memcpy(out.data(), slots, slot_texels * 16);
  float* dst = out.data() + slot_texels * 4;
  for (std::size_t k = 0; k < cell_count * 8; ++k) dst[k] = static_cast<float>(cells[k]);
}

}  // namespace

Header warm_rows(WarmRows& out, const fx::WarmTable& table) {
  widen(out, table.data() + 2048, 64, table.data(), 256);
  return header_at(table.data() + 3072);
}

Header gouge_rows(GougeRows& out, const fx::GougeTable& table) {
  widen(out, table.data(), 2 * fx::kGougeDrawn, table.data() + 2 * fx::kGougeDrawn * 16,
        fx::kGougeGrid * fx::kGougeGrid);
  return header_at(table.data() + 7680);
}

std::uint32_t gouge_stamp(std::uint32_t revision, std::span<const fx::GougePiece> pieces) {
  return pieces.empty() ? revision : revision ^ (pieces.back().serial << 16);
}

}  // namespace kor::render::marks

namespace kor::render {

void Renderer::upload_marks(const Camera& camera) {
  marks::State& m = *marks_;
  const glm::vec3 focus(camera.focus[0], camera.focus[1], camera.focus[2]);
  // Whole rows of RGBA32Float texels into the lookup texture.
  const auto write_rows = [&](std::uint32_t row, std::uint32_t rows, const float* data) {
    ground::write_region(*gpu_, lookups_.get(), 0, row, marks::kRowTexels, rows, 16, data);
  };

  // Warm marks: an empty table is written once, then skipped.
  fx::warm_marks(m.warm_table, m.warm, focus);
  const marks::Header warm = marks::warm_rows(m.warm_texels, m.warm_table);
  events::Vec4 origin = events::at(events_cpu_, events::kWarm);
  events::put(events_cpu_, events::kWarm, {warm[0], warm[1], warm[2], origin[3]});
  if (!(m.warm.empty() && m.warm_clear))
    write_rows(fx::kWarmRow, marks::kWarmRows, m.warm_texels.data());
  m.warm_clear = m.warm.empty();

  // Furrows: written when the grid moves, the count changes or a piece was torn or extended.
  if (m.gouges.empty()) {
    events::put(events_cpu_, events::kGouge, {0.0f, 0.0f, 0.0f, 0.0f});
    return;
  }
  fx::gouge_marks(m.gouge_table, m.gouges, focus);
  const marks::Header h = marks::gouge_rows(m.gouge_texels, m.gouge_table);
  events::put(events_cpu_, events::kGouge, h);
  const std::pair<marks::Header, std::uint32_t> key{h, m.stamp};
  if (m.gouge_key && *m.gouge_key == key) return;
  m.gouge_key = key;
  write_rows(fx::kGougeRow, marks::kGougeRows, m.gouge_texels.data());
}

}  // namespace kor::render
