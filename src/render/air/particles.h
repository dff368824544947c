#pragma once
// Particles: the effect pools' per-particle records turned into per-frame instance buffers of
// camera-facing quads, the billow reach grid that picks the meshes drawn into "smoke depth", and
// the screen-fill estimate that switches billows into the puffs' picture.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"
#include "sim/draw/particle_instance.h"

namespace kor::render {

struct GpuParticle {  // 64 bytes, four vec4 read as PIn locations 0..3
  std::array<float, 4> a;  // position, size
  std::array<float, 4> b;  // linear colour, alpha
  std::array<float, 4> c;  // streak, rotation
  std::array<float, 4> d;  // heat, emissive, seed, erosion
};
static_assert(sizeof(GpuParticle) == 64);

struct KeyedParticle {
  float key = 0.0f;  // view-space z
  GpuParticle p{};
};

struct ReachSphere {
  std::array<float, 3> centre{};
  float radius = 0.0f;
};

struct BillowGrid {
  std::vector<ReachSphere> spheres;
  std::vector<std::array<float, 2>> cells;  // (lowest, highest), nx * nz, row-major by z
  std::uint64_t nx = 0, nz = 0;
  float cell = 0.0f;
  std::array<float, 3> min{}, max{};
};

namespace particles {

inline constexpr std::uint64_t kFirstCapacity = 2048;

struct Context {
  float t = 0.0f;  // extrapolation time (s)
  bool glows = false;
  bool thin = false;
  const Mat4* view = nullptr;
  std::span<const std::array<float, 4>> planes;
  BillowGrid* grid = nullptr;  // billows push their reach spheres here
};

// One particle to an instance, or false when it is culled.
bool to_instance(const Context& ctx, const ParticleInstance& p, KeyedParticle& out);
void build_grid(BillowGrid& grid);
bool overlap_cells(const BillowGrid& grid, std::array<float, 3> centre, float radius);
// Whether thinning keeps the particle: every negative seed, about half the others.
bool thin_keeps(float seed);
// Back to front by key under f32's total order; insertion sort up to 20 entries.
void sort_back_to_front(std::vector<KeyedParticle>& list);
// The next power of two of n, 1 for n of 0 or 1.
std::uint64_t grown_capacity(std::uint64_t n);

}  // namespace particles

// The puffs' picture: the two "puff depth" layouts its depth pass reads the scene's depth with,
// for a single-sampled scene and for a multisampled one.
struct Puffs {
  gpu::BindGroupLayout depth, depth_ms;
  static Puffs create(const gpu::Gpu& gpu);
};

class ParticleBatch {
 public:
  explicit ParticleBatch(const gpu::Gpu& gpu);

  // Rebuilds the batch from the list; returns the count written.
  std::uint32_t upload(const gpu::Gpu& gpu, std::span<const ParticleInstance> particles, float t, const Mat4& view,
                       std::span<const std::array<float, 4>> planes, bool sort, bool thin, bool glows);
  // Count 0 and no spheres.
  void clear();

  BillowGrid grid;
  std::vector<KeyedParticle> keyed;
  std::vector<GpuParticle> instances;
  gpu::Buffer buffer;
  std::uint64_t capacity = particles::kFirstCapacity;
  std::uint32_t count = 0;
};

namespace particles {
// The summed share of the screen the batch's billows cover.
float screen_fill(const ParticleBatch& batch, std::array<float, 3> eye, float x_scale, float y_scale, float cap,
                  bool lens);
// Six vertices a quad, instances 0..count; nothing for a count of 0. Returns the draws made.
std::uint32_t draw(gpu::abi::RenderPassEncoder pass, const ParticleBatch& batch);
}  // namespace particles

}  // namespace kor::render
