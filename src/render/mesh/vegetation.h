#pragma once
// Every tree, falling tree piece and shrub of the map as a mesh instance, sorted each frame into
// what the camera sees at three levels of detail, what casts into the near cascade at the same
// three, and what casts into the far cascade. Between two levels an instance is in both lists with
// opposite fades, which the mesh shader turns into complementary screen-door patterns.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"
#include "render/mesh/mesh_store.h"

namespace kor {
struct Trees;
}

namespace kor::render {

struct VegetationLod {
  std::uint32_t thin = 0;
  float thin_from = 0.0f;
  float thin_keep = 0.5f;
  float tree_near = 100.0f;
  float tree_light = 190.0f;
  float shrub_near = 80.0f;
  float shrub_light = 320.0f;
  std::uint8_t no_near = 0;
};

struct Cascade {
  bool enabled = true;
  Mat4 view_proj = kIdentity;
  float half_extent = 75.0f;
};

using Sphere = std::array<float, 4>;  // centre, radius
using Box = std::array<float, 6>;     // min x, y, z, max x, y, z

namespace vegetation {

// The upright sphere of an instance: the middle of its height along its own up axis.
Sphere bound(const DrawInstance& d);
std::vector<Sphere> bound(std::span<const DrawInstance> items);
// The mesh instances of a list, in its order.
std::vector<MeshInstance> records(std::span<const DrawInstance> items);
// Each cell's sphere round its box; an empty box gives radius -1.
std::vector<Sphere> cell_spheres(std::span<const Box> boxes);
// Trees posed at factor 1, then the falling pieces at `alpha`, then the ready-made shrubs.
std::vector<DrawInstance> tree_instances(const Trees& trees, float alpha);
// The same appended to `out`.
void push_tree_instances(std::vector<DrawInstance>& out, const Trees& trees, float alpha);

}  // namespace vegetation

class Vegetation {
 public:
  static constexpr std::size_t kLists = 7;
  explicit Vegetation(const gpu::Gpu& gpu);

  void rebuild(std::vector<DrawInstance> items);
  void set_instance(std::size_t index, const DrawInstance& d);
  // The wind's per-frame part of an instance, in its item and its record alike.
  void set_extra(std::size_t index, const std::array<float, 4>& extra);

  void cull(const gpu::Gpu& gpu, std::array<float, 3> camera, std::span<const std::array<float, 4>> planes,
            const Cascade& near, std::array<float, 3> sun, float lowest_ground, const Cascade& far,
            const VegetationLod& lod);

  const MeshInstances& list(std::size_t i) const { return lists_[i]; }
  MeshStore& store(std::size_t level) { return stores_[level]; }
  const MeshStore& store(std::size_t level) const { return stores_[level]; }
  std::size_t size() const { return items_.size(); }
  const DrawInstance& item(std::size_t i) const { return items_[i]; }
  std::size_t cells() const { return cell_spheres_.size(); }
  const Sphere& cell_sphere(std::size_t i) const { return cell_spheres_[i]; }

  // What the renderer's last upload was built from.
  std::uint64_t revision = 0;
  std::size_t pieces = 0;
  bool built = false;
  std::uint64_t rebuilds = 0;

 private:
  std::vector<DrawInstance> items_;
  std::vector<MeshInstance> records_;
  std::vector<Sphere> spheres_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> cell_of_;
  std::vector<Sphere> cell_spheres_;
  std::vector<Box> cell_boxes_;
  std::vector<MeshInstances> lists_;
  std::array<std::vector<MeshKey>, kLists> keys_;
  std::array<std::vector<MeshInstance>, kLists> staged_;
  std::array<MeshStore, 3> stores_;
};

}  // namespace kor::render
