#pragma once
// The ground's textures, one texel per vertex of the 417 x 417 heightfield grid: "height",
// "fields" and "ground", derived on the CPU from the terrain's eight layers. A CPU copy of the
// layers lets a crater or a lava flow re-derive only the cells it touched.
#include <array>
#include <cstdint>
#include <vector>

namespace kor {
struct Terrain;
}

namespace kor::render::ground {

inline constexpr int kSide = 417;
inline constexpr std::size_t kTexels = 173889;

// IEEE binary16, nearest, ties to even.
std::uint16_t to_half(float v);
float from_half(std::uint16_t h);

using Half4 = std::array<std::uint16_t, 4>;

struct CellTexels {
  float height = 0.0f;
  Half4 fields{};
  Half4 ground{};
};

struct GroundSnapshot {
  std::array<std::vector<float>, 8> layers;  // the terrain's layers as last seen
  std::vector<float> heights;
  std::vector<Half4> fields, ground;
  std::uint8_t map = 0;
};

// Inclusive cell rectangle.
struct Rect {
  std::uint32_t x0 = 0, z0 = 0, x1 = kSide - 1, z1 = kSide - 1;
  std::uint32_t width() const { return x1 - x0 + 1; }
  std::uint32_t rows() const { return z1 - z0 + 1; }
};

// The texel rows of a rectangle, row-major.
struct Tiles {
  std::vector<float> heights;
  std::vector<Half4> fields, ground;
};

// The snapshot of a terrain: its layers copied, then every cell's texels.
GroundSnapshot prepare(const Terrain& terrain);
std::array<std::vector<float>, 8> copy_layers(const Terrain& terrain);
// Every cell's texels, row by row.
Tiles all_texels(const Terrain& terrain);
// Brings the snapshot up to date with the terrain (whole again on a map change) and copies the
// rectangle out of it. `rebuilt` counts the cells derived again.
Tiles upload(GroundSnapshot& snapshot, const Terrain& terrain, Rect rect, std::size_t* rebuilt = nullptr);
// The same rows straight from the terrain, for when no snapshot is held.
Tiles build_tiles(const Terrain& terrain, Rect rect);
CellTexels cell_texels(const Terrain& terrain, int i, int j);
// Linear RGB colour of a cell; `ice` is the floe thickness on the lake, else 0.
std::array<float, 3> albedo(const Terrain& terrain, int i, int j, float ice);

}  // namespace kor::render::ground
