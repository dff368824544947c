#pragma once
// The port's warm marks and the skids' furrows as rows of the lookups texture: the effects'
// tables around the frame's focus, each byte of their cell lists widened to one float channel.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/fx/fx.h"

namespace kor::render::marks {

inline constexpr std::uint32_t kRowTexels = 96;
inline constexpr std::uint32_t kWarmRows = 6, kGougeRows = 14;
using WarmRows = std::array<float, std::size_t{kRowTexels} * kWarmRows * 4>;
using GougeRows = std::array<float, std::size_t{kRowTexels} * kGougeRows * 4>;
using Header = std::array<float, 4>;

// 64 mark texels, then two texels of slot numbers per grid cell; the header is the table's.
Header warm_rows(WarmRows& out, const fx::WarmTable& table);
// 96 piece records of two texels, then two texels of piece numbers per grid cell.
Header gouge_rows(GougeRows& out, const fx::GougeTable& table);

// What changes with the furrow list: its revision and the newest piece's serial.
std::uint32_t gouge_stamp(std::uint32_t revision, std::span<const fx::GougePiece> pieces);

// The renderer's copies of the effects' lists and the scratch the tables are built in.
struct State {
  std::vector<fx::WarmMark> warm;
  std::vector<fx::GougePiece> gouges;
  std::uint32_t stamp = 0;
  bool warm_clear = false;                        // rows 96..101 hold an empty table
  std::optional<std::pair<Header, std::uint32_t>> gouge_key;  // header and stamp last written
  fx::WarmTable warm_table{};
  fx::GougeTable gouge_table{};
  WarmRows warm_texels{};
  GougeRows gouge_texels{};
};

}  // namespace kor::render::marks
