// The warm-mark and gouge lookup tables: the marks nearest the frame's focus in
// numbered slots, and a coarse grid around the focus whose cells list the numbers of
// the marks that can reach them, so that the ground shader tests a few marks per
// pixel instead of all of them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "sim/fx/fx.h"
#include "sim/common/num.h"

namespace kor::fx {
namespace {

// Bytes in a cell. Each holds a mark's number counted from 1, and 0 means free.
constexpr std::size_t kCellNumbers = 8;

void put_f32(std::uint8_t* at, float v) { std::memcpy(at, &v, sizeof v); }

// The grid corner of one axis: the focus snapped to the cell width, less half the grid.
float corner_of(float focus, float cell, float half) {
  // The grid moves in whole cells as the focus moves: focus 13 with cell 8 and half 64 gives 2 * 8
  // - 64 = -48.
  return std::round(focus / cell) * cell - half;
}

// Lists mark `n` in every cell of the inclusive range that has a free byte.
void bin(std::uint8_t* cells, int side, float scale, float x0, float x1, float z0, float z1,
         float cx, float cz, std::uint8_t n) {
  // `scale` is one over the cell width. A mark wholly off the grid ends with its low bound above
  // its high one, so the loops below do nothing.
  const int col_lo = std::max(sat_floor<int>((x0 - cx) * scale), 0);
  const int col_hi = std::min(sat_floor<int>((x1 - cx) * scale), side - 1);
  const int row_lo = std::max(sat_floor<int>((z0 - cz) * scale), 0);
  const int row_hi = std::min(sat_floor<int>((z1 - cz) * scale), side - 1);
  for (int row = row_lo; row <= row_hi; ++row) {
    for (int col = col_lo; col <= col_hi; ++col) {
      std::uint8_t* cell = cells + static_cast<std::size_t>(row * side + col) * kCellNumbers;
      auto* free = std::find(cell, cell + kCellNumbers, std::uint8_t{0});
      // A full cell drops the number, so callers must bin the marks that matter most first.
      if (free != cell + kCellNumbers) *free = n;
    }
  }
}

}  // namespace

void warm_marks(WarmTable& out, std::span<const WarmMark> marks, glm::vec3 focus) {
  // Byte layout: 16 * 16 cells of 8 bytes fill 0 to 2047, 64 slots of 16 bytes follow up to 3071,
  // then comes the header. Changing one size moves the others.
  constexpr std::size_t kSlots = 64, kSide = 16, kSlotBase = 2048, kHeader = 3072;
  out.fill(0);
  const float cx = corner_of(focus.x, 8.0f, 64.0f);
  const float cz = corner_of(focus.z, 8.0f, 64.0f);
  put_f32(&out[kHeader], cx);
  put_f32(&out[kHeader + 4], cz);
  put_f32(&out[kHeader + 8], 8.0f);

  std::vector<float> key(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const glm::vec3 d = marks[i].position - focus;
    // Squared distance less squared radius, so large marks rank ahead: radius 8 at 10 m gives 36
    // and beats radius 1 at 7 m, which gives 48.
    key[i] = d.x * d.x + d.y * d.y + d.z * d.z - marks[i].radius * marks[i].radius;
  }
  std::vector<std::size_t> order(marks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_less(key[a], key[b]); });

  for (std::size_t n = 0; n < std::min(order.size(), kSlots); ++n) {
    const WarmMark& m = marks[order[n]];
    std::uint8_t* slot = &out[kSlotBase + n * 16];
    put_f32(slot, m.position.x);
    put_f32(slot + 4, m.position.y);
    put_f32(slot + 8, m.position.z);
    // Two values in one float: the whole part is the radius in fiftieths of a metre, the fraction
    // the strength. Radius 1.5 at strength 0.4 gives 75.4. The cap of 0.999 keeps full strength
    // from carrying into the radius.
    put_f32(slot + 12, std::clamp(std::round(50.0f * m.radius), 1.0f, 4000.0f) +
                           std::clamp(m.strength, 0.0f, 0.999f));
    bin(out.data(), kSide, 0.125f, m.position.x - m.radius, m.position.x + m.radius,
        m.position.z - m.radius, m.position.z + m.radius, cx, cz,
        static_cast<std::uint8_t>(n + 1));
  }
}

void gouge_marks(GougeTable& out, std::span<const GougePiece> pieces, glm::vec3 focus) {
  constexpr std::size_t kCellBase = kGougeDrawn * 32, kHeader = 7680;
  out.fill(0);
  const float cx = corner_of(focus.x, 4.0f, 48.0f);
  const float cz = corner_of(focus.z, 4.0f, 48.0f);

  std::vector<float> key(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const float dx = pieces[i].ax - focus.x, dz = pieces[i].az - focus.z;
    // Only the piece's starting end counts towards its distance.
    key[i] = dx * dx + dz * dz;
  }
  std::vector<std::size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (total_less(key[a], key[b])) return true;
    if (total_less(key[b], key[a])) return false;
    // Among equally near pieces the newer comes first, which decides who stays at the cut below.
    return pieces[a].serial > pieces[b].serial;
  });
  order.resize(std::min(order.size(), kGougeDrawn));
  // The nearest have been chosen; now they are put newest first, so that newer pieces get the
  // lower numbers and the first claim on a crowded cell.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return pieces[a].serial > pieces[b].serial;
  });

  for (std::size_t n = 0; n < order.size(); ++n) {
    const GougePiece& g = pieces[order[n]];
    std::uint8_t* slot = &out[n * 32];
    // Widths go out halved. The last float holds the kind as its whole part and the depth as its
    // fraction: kind 3 at depth 0.4 gives 3.4, and the 0.99 cap keeps a deep gouge from reading as
    // the next kind.
    const float fields[8] = {g.ax,           g.az,           g.bx,        g.bz,
                             0.5f * g.width_a, 0.5f * g.width_b, g.time_torn,
                             static_cast<float>(g.kind) + std::clamp(g.depth, 0.0f, 0.99f)};
    std::memcpy(slot, fields, sizeof fields);
    // The margin around the box of both ends: a width of 1 gives 1.65.
    const float reach = std::max(g.width_a, g.width_b) * 1.35f + 0.3f;
    bin(&out[kCellBase], kGougeGrid, 0.25f, std::min(g.ax, g.bx) - reach,
        std::max(g.ax, g.bx) + reach, std::min(g.az, g.bz) - reach, std::max(g.az, g.bz) + reach,
        cx, cz, static_cast<std::uint8_t>(n + 1));
  }
  put_f32(&out[kHeader], cx);
  put_f32(&out[kHeader + 4], cz);
  put_f32(&out[kHeader + 8], 4.0f);
  // The count of filled slots, at most kGougeDrawn, which must not pass 255 or the numbers binned
  // above would no longer fit their byte.
  put_f32(&out[kHeader + 12], static_cast<float>(order.size()));
}

}  // namespace kor::fx
