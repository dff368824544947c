#pragma once
// The mesh store (a key's GPU mesh, built the first time it is drawn) and the instance lists the
// frame draws: each draw record becomes a 128-byte instance, sorted into one range per mesh.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"
#include "render/mesh/mesh_vertex.h"
#include "sim/draw/draw_instance.h"

namespace kor::render {

struct BillowGrid;

// Tag first, then the fields the tag uses in their order.
bool key_less(const MeshKey& a, const MeshKey& b);

class MeshStore;

struct Mesh {
  gpu::Buffer vertices, indices;
  std::uint32_t index_count = 0;
  std::uint32_t vertex_count = 0;

  // The key's mesh in the store, built, welded and uploaded when the store lacks it.
  static const Mesh& upload(MeshStore& store, const gpu::Gpu& gpu, const MeshKey& key);
};

class MeshStore {
 public:
  explicit MeshStore(std::uint8_t tree_detail);  // low_poly set
  static MeshStore far();                         // far_proxies set

  std::uint8_t tree_detail = 0;
  bool far_proxies = false;
  bool low_poly = false;
  bool crown_proxies = false;

  // The settings drop what they change: trees, or everything for low_poly.
  void set_tree_detail(std::uint8_t v);
  void set_crown_proxies(bool v);
  void set_low_poly(bool v);

  // Mesh::upload for each key in order.
  void ensure_all(const gpu::Gpu& gpu, std::span<const MeshKey> keys);
  // A key the frame has uploaded; a missing one is an internal fault.
  const Mesh& get(const MeshKey& key) const;
  std::size_t size() const { return meshes_.size(); }

  // The triangle list the store builds for a key.
  Triangles triangles(const MeshKey& key) const;

 private:
  friend struct Mesh;
  MeshStore() = default;
  void drop_trees();
  std::unordered_map<MeshKey, Mesh, MeshKeyHash> meshes_;
};

bool is_torn(const DrawInstance& d);
bool is_transparent(const DrawInstance& d);

namespace meshes {

// The bounding radius the culled uploads test an instance by: its mesh's size times its largest
// scale, plus 1.5 m.
float cull_radius(const DrawInstance& d);

// Row a plus `sign` times row c of a matrix (rows 0..3), a plane normalised by the length of its
// first three components.
struct PlaneRows {
  std::uint8_t a = 3, c = 0;
  float sign = 1.0f;
};
std::vector<std::array<float, 4>> view_planes(const Mat4& m, std::span<const PlaneRows> rows);

}  // namespace meshes

struct DrawRange {
  std::uint32_t first = 0, end = 0;
  MeshKey key;
  bool transparent = false;
  bool torn = false;
};

class MeshInstances {
 public:
  static constexpr std::uint32_t kInitialCapacity = 1024;
  MeshInstances(const gpu::Gpu& gpu, std::string label);

  void upload(const gpu::Gpu& gpu, std::span<const DrawInstance> draws);
  // The same for a list the caller culled and ordered.
  void upload(const gpu::Gpu& gpu, std::span<const DrawInstance* const> draws);
  // Only the instances of `draws` that stand in the billows' reach inside the view's side planes.
  void upload_smoke_solids(const gpu::Gpu& gpu, std::span<const DrawInstance* const> draws, const BillowGrid& grid,
                           std::span<const std::array<float, 4>> planes);
  // Instances already converted and ordered by the caller, one key each.
  void upload_keyed(const gpu::Gpu& gpu, std::span<const MeshKey> keys, std::span<const MeshInstance> instances);

  const std::vector<DrawRange>& ranges() const { return ranges_; }
  gpu::abi::Buffer buffer() const { return buffer_.get(); }
  std::uint32_t capacity() const { return capacity_; }
  const std::string& label() const { return label_; }

 private:
  struct SortEntry {
    bool transparent, torn;
    MeshKey key;
    std::uint32_t index;
  };
  void grow(const gpu::Gpu& gpu, std::size_t count);
  void add(const DrawInstance& d);
  void finish(const gpu::Gpu& gpu);

  gpu::Buffer buffer_;
  std::uint32_t capacity_ = 0;
  std::string label_;
  std::vector<DrawRange> ranges_;
  std::vector<SortEntry> entries_;
  std::vector<MeshInstance> converted_, staging_;
};

}  // namespace kor::render
