#pragma once
// The one vertex and the one instance record every instanced object of the world is drawn with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kor {
struct DrawInstance;
}

namespace kor::render {

struct MeshVertex {  // 64 bytes
  std::array<float, 3> pos{};
  std::array<float, 3> nrm{};
  std::array<float, 3> col{1.0f, 1.0f, 1.0f};
  float aux = 0.0f;
  std::array<float, 2> uv{};
  std::array<float, 3> wind{};
  float root = 0.0f;
};
static_assert(sizeof(MeshVertex) == 64);
static_assert(offsetof(MeshVertex, aux) == 36 && offsetof(MeshVertex, uv) == 40 && offsetof(MeshVertex, wind) == 48);

struct MeshInstance {  // 128 bytes
  std::array<float, 4> r0{}, r1{}, r2{};
  std::array<float, 4> color{};
  std::array<float, 4> mat{};  // metalness, emissive, flags word, damage
  std::array<float, 4> extra{};
  std::array<float, 4> emis{};
  std::array<float, 4> place{};

  // A draw record as the mesh shader reads it: its material's row, a torn wreck's flag, the
  // rotation times the scale with the translation, and the heat above the flags.
  static MeshInstance from_draw(const DrawInstance& d);
};
static_assert(sizeof(MeshInstance) == 128);

// Material flags, shared with mesh.wgsl; the heat in 63rds rides above them.
namespace mesh_flag {
inline constexpr std::uint32_t kVcolor = 1, kGrime = 2, kTree = 4, kBird = 8, kGlass = 16, kShrub = 32,
                               kFoliage = 64, kShock = 128, kTint = 256, kFar = 512, kBuilding = 1024,
                               kInterior = 2048, kCar = 4096, kPort = 8192, kTorn = 16384, kHolo = 32768;
inline constexpr std::uint32_t kHeatShift = 16;
}  // namespace mesh_flag

using Triangles = std::vector<MeshVertex>;  // three vertices a triangle

}  // namespace kor::render
