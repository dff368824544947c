#include "render/air/particles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kor::render {
namespace {

namespace buf = gpu::abi::buffer_usage;

float frac(float v) { return v - std::floor(v); }

// f32's total order as a signed integer: negatives mirrored below the positives.
std::int32_t total_key(float v) {
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

gpu::Buffer particle_buffer(const gpu::Gpu& gpu, std::uint64_t capacity) {
  return gpu.buffer("particles", buf::kVertex | buf::kCopyDst, capacity * sizeof(GpuParticle));
}

std::uint64_t clamp_index(double v, std::uint64_t n) {
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<std::uint64_t>(v), n - 1);
}

}  // namespace

Puffs Puffs::create(const gpu::Gpu& gpu) {
  constexpr gpu::abi::Flags all =
      gpu::abi::shader_stage::kVertex | gpu::abi::shader_stage::kFragment | gpu::abi::shader_stage::kCompute;
  // The compatibility level loads no depth texture in a shader: the depth is bound as floats.
  using ST = gpu::abi::TextureSampleType;
  const gpu::abi::BindGroupLayoutEntry single[] = {gpu::layout::uniform(0, all),
                                                   gpu::layout::texture(3, all, ST::UnfilterableFloat)};
  const gpu::abi::BindGroupLayoutEntry multi[] = {
      gpu::layout::uniform(0, all),
      gpu::layout::texture(3, all, ST::UnfilterableFloat, gpu::abi::TextureViewDimension::D2, true)};
  return {gpu.bind_group_layout("puff depth", single), gpu.bind_group_layout("puff depth", multi)};
}

namespace particles {

bool thin_keeps(float seed) { return seed < 0.0f || frac(7.31f * seed) < 0.5f; }

std::uint64_t grown_capacity(std::uint64_t n) { return std::bit_ceil(std::max<std::uint64_t>(n, 1)); }

bool to_instance(const Context& ctx, const ParticleInstance& q, KeyedParticle& out) {
  const float t = ctx.t;
  const std::array<float, 3> p{q.position[0] + t * q.motion[0], q.position[1] + t * q.motion[1],
                               q.position[2] + t * q.motion[2]};
  const float streak = std::sqrt(q.streak[0] * q.streak[0] + q.streak[1] * q.streak[1] + q.streak[2] * q.streak[2]);
  float h = ctx.glows ? 1.5f * q.size + streak : 1.25f * q.size;
  h += 0.5f;
  const Mat4& v = *ctx.view;
  const float k = v[2] * p[0] + v[6] * p[1] + v[10] * p[2] + v[14];
  if (!(k <= h)) return false;
  for (const std::array<float, 4>& pl : ctx.planes)
    if (pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3] < -h) return false;
  if (!ctx.glows && ctx.grid != nullptr)
    ctx.grid->spheres.push_back({p, h + std::min(5.0f, std::max(0.3f, 0.4f * q.size))});
  float size = q.size, alpha = std::min(q.alpha, 1.0f);
  if (ctx.thin && q.seed >= 0.0f) {
    size = q.size * 1.15f;
    alpha = std::min(q.alpha * 1.12f, 1.0f);
  }
  out.key = k;
  out.p.a = {p[0], p[1], p[2], size};
  out.p.b = {q.color[0], q.color[1], q.color[2], alpha};
  out.p.c = {q.streak[0], q.streak[1], q.streak[2], q.rotation};
  out.p.d = {q.heat, q.emissive, q.seed, q.erosion};
  return true;
}

void sort_back_to_front(std::vector<KeyedParticle>& list) {
  const auto before = [](const KeyedParticle& x, const KeyedParticle& y) { return total_key(x.key) < total_key(y.key); };
  if (list.size() < 2) return;
  if (list.size() <= 20) {
    for (std::size_t i = 1; i < list.size(); ++i)
      for (std::size_t j = i; j > 0 && before(list[j], list[j - 1]); --j) std::swap(list[j], list[j - 1]);
    return;
  }
  std::sort(list.begin(), list.end(), before);
}

void build_grid(BillowGrid& g) {
  g.cells.clear();
  g.nx = g.nz = 0;
  if (g.spheres.empty()) return;
  constexpr float kBig = std::numeric_limits<float>::max();
  g.min = {kBig, kBig, kBig};
  g.max = {-kBig, -kBig, -kBig};
  for (const ReachSphere& s : g.spheres)
    for (int a = 0; a < 3; ++a) {
      g.min[a] = std::min(g.min[a], s.centre[a] - s.radius);
      g.max[a] = std::max(g.max[a], s.centre[a] + s.radius);
    }
  const float ex = std::max(g.max[0] - g.min[0], 0.001f), ez = std::max(g.max[2] - g.min[2], 0.001f);
  g.cell = std::max(std::max(ex, ez) / 48.0f, 8.0f);
  g.nx = static_cast<std::uint64_t>(std::floor(ex / g.cell)) + 1;
  g.nz = static_cast<std::uint64_t>(std::floor(ez / g.cell)) + 1;
  g.cells.assign(g.nx * g.nz, {kBig, -kBig});
  for (const ReachSphere& s : g.spheres) {
    const std::uint64_t i0 = clamp_index(std::floor((s.centre[0] - s.radius - g.min[0]) / g.cell), g.nx);
    const std::uint64_t i1 = clamp_index(std::floor((s.centre[0] + s.radius - g.min[0]) / g.cell), g.nx);
    const std::uint64_t j0 = clamp_index(std::floor((s.centre[2] - s.radius - g.min[2]) / g.cell), g.nz);
    const std::uint64_t j1 = clamp_index(std::floor((s.centre[2] + s.radius - g.min[2]) / g.cell), g.nz);
    for (std::uint64_t j = j0; j <= j1; ++j)
      for (std::uint64_t i = i0; i <= i1; ++i) {
        std::array<float, 2>& c = g.cells[j * g.nx + i];
        c[0] = std::min(c[0], s.centre[1] - s.radius);
        c[1] = std::max(c[1], s.centre[1] + s.radius);
      }
  }
}

bool overlap_cells(const BillowGrid& g, std::array<float, 3> c, float r) {
  if (g.cells.empty()) return false;
  for (int a = 0; a < 3; ++a)
    if (c[a] + r < g.min[a] || c[a] - r > g.max[a]) return false;
  const std::uint64_t i0 = clamp_index(std::floor((c[0] - r - g.min[0]) / g.cell), g.nx);
  const std::uint64_t i1 = clamp_index(std::floor((c[0] + r - g.min[0]) / g.cell), g.nx);
  const std::uint64_t j0 = clamp_index(std::floor((c[2] - r - g.min[2]) / g.cell), g.nz);
  const std::uint64_t j1 = clamp_index(std::floor((c[2] + r - g.min[2]) / g.cell), g.nz);
  for (std::uint64_t j = j0; j <= j1; ++j)
    for (std::uint64_t i = i0; i <= i1; ++i) {
      const std::array<float, 2>& cell = g.cells[j * g.nx + i];
      if (c[1] + r >= cell[0] && c[1] - r <= cell[1]) return true;
    }
  return false;
}

float screen_fill(const ParticleBatch& batch, std::array<float, 3> eye, float xs, float ys, float cap, bool lens) {
  float sum = 0.0f;
  for (const GpuParticle& p : batch.instances) {
    const float dx = p.a[0] - eye[0], dy = p.a[1] - eye[1], dz = p.a[2] - eye[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float size = p.a[3];
    const float r = size / std::max(d, 0.1f) * 0.5f;
    if (lens && d - size / 2.0f < 1.5f) continue;
    if (cap > 0.0f && r * ys >= 1.5f * cap) continue;
    sum += std::min(xs * ys * r * r, 1.0f);
  }
  return sum;
}

std::uint32_t draw(gpu::abi::RenderPassEncoder pass, const ParticleBatch& batch) {
  if (batch.count == 0) return 0;
  gpu::api().render_pass_set_vertex_buffer(pass, 0, batch.buffer.get(), 0, std::uint64_t{batch.count} * 64);
  gpu::api().render_pass_draw(pass, 6, batch.count, 0, 0);
  return 1;
}

}  // namespace particles

ParticleBatch::ParticleBatch(const gpu::Gpu& gpu) : buffer(particle_buffer(gpu, particles::kFirstCapacity)) {}

void ParticleBatch::clear() {
  grid.spheres.clear();
  grid.cells.clear();
  keyed.clear();
  instances.clear();
  count = 0;
}

std::uint32_t ParticleBatch::upload(const gpu::Gpu& gpu, std::span<const ParticleInstance> list, float t,
                                    const Mat4& view, std::span<const std::array<float, 4>> planes, bool sort,
                                    bool thin, bool glows) {
  clear();
  const particles::Context ctx{t, glows, thin, &view, planes, &grid};
  KeyedParticle k;
  for (const ParticleInstance& p : list) {
    if (thin && !particles::thin_keeps(p.seed)) continue;
    if (particles::to_instance(ctx, p, k)) keyed.push_back(k);
  }
  if (sort) particles::sort_back_to_front(keyed);
  if (keyed.size() > capacity) {
    capacity = particles::grown_capacity(keyed.size());
    buffer = particle_buffer(gpu, capacity);
  }
  for (const KeyedParticle& kp : keyed) instances.push_back(kp.p);
  if (!instances.empty()) gpu.write_buffer(buffer.get(), 0, std::as_bytes(std::span(instances)));
  count = static_cast<std::uint32_t>(instances.size());
  return count;
}

}  // namespace kor::render
