/*
 * Simulates smoke on the GPU in a moving 128 x 64 x 128 m box fed by particle billows, then draws
 * it at half resolution and blends it into the scene. GpuSmoke::update lets smoke::Input place the
 * box and sort the billows into fed splats, fire and those left outside, and uploads the result.
 * GpuSmoke::step records the velocity, pressure and density passes and flips d_, the index of the
 * current density volume. It also marks the box as carried over, which the next update reads, so
 * the two run in turn. new_march prepares size-dependent targets and pipelines, and draw_march
 * followed by draw_composite uses them after the step.
 */
#include "render/air/gpu_smoke.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/env.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;
namespace tex = abi::texture_usage;
constexpr abi::Flags kSmokeStage = abi::shader_stage::kCompute;
constexpr abi::Flags kFragment = abi::shader_stage::kFragment;
using F = abi::TextureFormat;
using VD = abi::TextureViewDimension;

// The order must match kSmokeEntries, and create tests kDensFwd and kDensStep against the loop
// index to choose their layouts.
enum SmokePipe { kClearP, kCurl, kVelStep, kDivergence, kJacobi, kProject, kLight, kDensFwd, kDensStep };
constexpr std::array<const char*, 9> kSmokeEntries = {"clear_p", "curl",  "vel_step", "divergence", "jacobi",
                                                 "project", "light", "dens_fwd", "dens_step"};

// Needs a and b to differ. Over 0.04 to 0.39, an x of 0.215 lies halfway and gives 0.5.
float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Rounds to the nearest multiple of 2, halves away from zero: 5.2 gives 6, and 3 gives 4.
float snap2(float x) { return 2.0f * std::round(x / 2.0f); }

// The copy usages are there for copy_velocity, which needs its source and destination marked so.
gpu::Texture volume(const gpu::Gpu& gpu, const char* label, std::array<std::uint32_t, 3> n, F format) {
  gpu::TextureDesc d;
  d.label = label;
  d.size = {n[0], n[1], n[2]};
  d.format = format;
  d.dimension = abi::TextureDimension::D3;
  d.usage = tex::kCopySrc | tex::kCopyDst | tex::kTextureBinding | tex::kStorageBinding;
  d.binding_view = VD::D3;
  return gpu.texture(d);
}

// The compatibility level loads no depth texture in a shader: the depth is read as a float texture.
Result<std::string> smoke_source(const ShaderLibrary& library, std::string_view name, std::uint32_t samples,
                                 const smoke::Grid& grid, bool core) {
  auto text = shaders::preprocess(library, name);
  if (!text) return std::unexpected(text.error());
  std::string s = std::move(*text);
  const std::string_view word = "SCENE_DEPTH";
  // Must agree with the depth entry new_march puts in its layouts, which follows the same two
  // conditions, core and samples.
  const std::string_view type = core ? (samples < 2 ? "texture_depth_2d" : "texture_depth_multisampled_2d")
                                     : (samples < 2 ? "texture_2d<f32>" : "texture_multisampled_2d<f32>");
  // The search resumes after the inserted type, and the grid constants go in front once
  // preprocessing is done.
  for (std::size_t at = s.find(word); at != std::string::npos; at = s.find(word, at + type.size()))
    s.replace(at, word.size(), type);
  return smoke::prefix(grid) + s;
}

// The simulation groups read velocity A and write velocity B whichever density is current, so a
// result has to be copied back before the next kernel can read it. Copies cannot be recorded
// inside a compute pass, which is why the step is split into several.
void copy_velocity(abi::CommandEncoder encoder, abi::Texture from, abi::Texture to, std::array<std::uint32_t, 3> n) {
  abi::TexelCopyTextureInfo src{};
  src.texture = from;
  abi::TexelCopyTextureInfo dst{};
  dst.texture = to;
  const abi::Extent3D size{n[0], n[1], n[2]};
  gpu::api().command_encoder_copy_texture_to_texture(encoder, &src, &dst, &size);
}

}  // namespace

namespace smoke {

// Cells along the three sides; a cell of 0.5 m gives 256 x 128 x 256. The conversion truncates, so
// the cell size should divide 128 and 64 evenly.
std::array<std::uint32_t, 3> Grid::density() const {
  return {static_cast<std::uint32_t>(128.0f / cell), static_cast<std::uint32_t>(64.0f / cell),
          static_cast<std::uint32_t>(128.0f / cell)};
}

// This coarser or equal count also sizes the pressure, divergence and light data, and step
// dispatches those kernels by it.
std::array<std::uint32_t, 3> Grid::velocity() const {
  return {static_cast<std::uint32_t>(128.0f / vcell), static_cast<std::uint32_t>(64.0f / vcell),
          static_cast<std::uint32_t>(128.0f / vcell)};
}

// Cell sizes are printed with one decimal while the counts come from the full value, so a size
// must fit in one decimal. EXT, TN and TILE repeat the box and tile sizes that Input::update uses
// as literals; change them together.
std::string prefix(const Grid& grid) {
  const auto dn = grid.density();
  const auto vn = grid.velocity();
  return fmt::format("const DN: vec3i = vec3i({}, {}, {});\n", dn[0], dn[1], dn[2]) +
         fmt::format("const VN: vec3i = vec3i({}, {}, {});\n", vn[0], vn[1], vn[2]) +
         "const EXT: vec3f = vec3f(128.0, 64.0, 128.0);\n"
         "const TN: vec3i = vec3i(16, 8, 16);\n" + fmt::format("const CELL: f32 = {:.1f};\n", grid.cell) +
         fmt::format("const VCELL: f32 = {:.1f};\n", grid.vcell) +
         "const TILE: f32 = 8.0;\n"
         "const BUOY: f32 = 9.0;\n"
         "const BUOY_SMOKE: f32 = 2.4;\n"
         "const WIND_ALOFT: f32 = 0.75;\n"
         "const VORT: f32 = 3.5;\n"
         "const SMOKE_LIFE: f32 = 22.0;\n"
         "const HEAT_LIFE: f32 = 1.5;\n"
         "const WARP: f32 = 3.5;\n";
}

// The identity quaternion gives {0, 0, -1}.
std::array<float, 3> flat_forward(const std::array<float, 4>& q) {
  // -z turned by the quaternion (x, y, z, w).
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float fx = -(2.0f * (x * z + w * y));
  const float fz = -(1.0f - 2.0f * (x * x + y * y));
  const float len = std::sqrt(fx * fx + fz * fz);
  // A view straight up or down has no horizontal part to normalise. Written as a negation, the
  // test also catches a NaN length.
  if (!(len > 1e-6f)) return {0.0f, 0.0f, -1.0f};
  return {fx / len, 0.0f, fz / len};
}

// Without last_time the next update starts afresh with a dt of zero, places the corner anew and
// tells the shader to carry nothing over.
void Input::forget() {
  valid = false;
  last_time.reset();
  taken.clear();
  reset = true;
}

// Finds the puff from the last update that this billow continues and returns when it was first
// taken. Seeds may repeat, so among equal ones the nearest to the predicted place wins. by_seed_
// must be sorted, and dt and used_ set, before the call.
std::optional<float> Input::take_old(float seed, const float (&p)[3]) {
  const auto lo = std::lower_bound(by_seed_.begin(), by_seed_.end(), seed,
                                   [](const Taken& a, float s) { return a.seed < s; });
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (auto k = static_cast<std::size_t>(lo - by_seed_.begin()); k < by_seed_.size() && by_seed_[k].seed == seed; ++k) {
    if (used_[k] != 0) continue;
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
      // The old position moved on by its own motion over dt: a puff at 10 moving at 4 is expected
      // at 10.4 after 0.1 s.
      const float e = by_seed_[k].at[a] + by_seed_[k].motion[a] * dt - p[a];
      d += e * e;
    }
    if (!best || d < best_d) {
      best = k;
      best_d = d;
    }
  }
  if (!best) return std::nullopt;
  // Claimed, so a second billow with the same seed has to match another entry or counts as new.
  used_[*best] = 1;
  return by_seed_[*best].since;
}

// Rebuilds the frame's lists and uniform block, matching billows against `taken` from the last
// update and replacing it at the end. It sets reset but leaves clearing it to GpuSmoke::step, so a
// restart survives an update that is not followed by a step.
void Input::update(std::span<const ParticleInstance> billows, float t, float since_tick, std::array<float, 3> eye,
                   std::array<float, 3> focus, std::array<float, 3> forward, const Bodies& bodies) {
  // 1. Continuity: a first update, time going back or a jump of half a second starts afresh.
  if (!last_time || t < *last_time || t - *last_time >= 0.5f) {
    // With a dt of zero nothing is fed in this update; puffs taken now start feeding at the next
    // one where time has moved.
    valid = false;
    taken.clear();
    reset = true;
    dt = 0.0f;
  } else {
    dt = t - *last_time;
  }
  last_time = t;

  // 2. The box: ahead of the focus, drawn back towards a far eye.
  float cx = focus[0] + 22.0f * forward[0], cz = focus[2] + 22.0f * forward[2];
  {
    const float dx = eye[0] - cx, dz = eye[2] - cz;
    const float l = std::sqrt(dx * dx + dz * dz);
    if (l > 48.0f) {
      // At 60 m the share is 12/60 = 0.2, which leaves the centre 48 m from the eye. Beyond 96 m
      // the share stays at one half.
      const float share = std::min((l - 48.0f) / l, 0.5f);
      cx += dx * share;
      cz += dz * share;
    }
  }
  // Half the 128 m width to either side of the centre, with the floor 12 m under the focus.
  const std::array<float, 3> wanted{cx - 64.0f, focus[1] - 12.0f, cz - 64.0f};
  if (!valid || reset) {
    corner = {snap2(wanted[0]), snap2(wanted[1]), snap2(wanted[2])};
  } else {
    // The corner stays until the wanted one is more than 8 m away on the level, or 6 m in height,
    // so small movements of the view do not shift the box. Height is judged apart from the other
    // two axes.
    const float hx = wanted[0] - corner[0], hz = wanted[2] - corner[2];
    if (std::sqrt(hx * hx + hz * hz) > 8.0f) {
      corner[0] = snap2(wanted[0]);
      corner[2] = snap2(wanted[2]);
    }
    if (std::abs(wanted[1] - corner[1]) > 6.0f) corner[1] = snap2(wanted[1]);
  }

  // 3-5. The puffs: taken into the box, faded back in as they leave it, fed for half a second.
  outside.clear();
  fire.clear();
  splats.clear();
  // A sorted copy, because take_old searches by seed; the stable sort keeps equal seeds in their
  // earlier order.
  by_seed_.assign(taken.begin(), taken.end());
  std::stable_sort(by_seed_.begin(), by_seed_.end(), [](const Taken& a, const Taken& b) { return a.seed < b.seed; });
  used_.assign(by_seed_.size(), std::uint8_t{0});
  now_.clear();
  hot = 0;
  // Puffs must keep 10 m from the sides and the top; the floor has no margin.
  const float lo[3] = {corner[0] + 10.0f, corner[1], corner[2] + 10.0f};
  const float hi[3] = {corner[0] + 118.0f, corner[1] + 54.0f, corner[2] + 118.0f};
  for (const ParticleInstance& b : billows) {
    if (b.heat > 0.04f) ++hot;
    // Billows hold positions of the last tick, so they are moved on to the drawn instant before
    // being tested or fed.
    const float p[3] = {b.position[0] + b.motion[0] * since_tick, b.position[1] + b.motion[1] * since_tick,
                        b.position[2] + b.motion[2] * since_tick};
    const float lum = 0.3f * b.color[0] + 0.5f * b.color[1] + 0.2f * b.color[2];
    bool in = true;
    float e = 0.0f;
    for (int k = 0; k < 3; ++k) {
      in = in && p[k] >= lo[k] && p[k] <= hi[k];
      // The largest distance by which the puff passes a face of the inner box: 4 m beyond one side
      // gives 4, and inside it stays 0.
      e = std::max(e, std::max(lo[k] - p[k], p[k] - hi[k]));
    }
    // Dark or hot puffs of some size go into the grid. A negative seed keeps a billow out, which
    // also keeps the seed fraction below from going negative.
    const bool eligible = (lum <= 0.3f || b.heat > 0.04f) && b.size >= 1.5f && b.seed >= 0.0f && in;
    float tau = t;
    const Taken here{b.seed, 0.0f, {p[0], p[1], p[2]}, {b.motion[0], b.motion[1], b.motion[2]}};
    // Asked before eligibility is acted on, so that a puff which has left the box keeps its
    // identity and its start time.
    if (const std::optional<float> old = take_old(b.seed, p)) {
      tau = *old;
      if (!eligible) {
        now_.push_back(here);
        now_.back().since = tau;
        // A puff taken earlier returns as a particle by distance: nothing at the edge, half its
        // alpha 5 m out, all of it at 10 m. One that is ineligible while still inside has e = 0
        // and is not listed.
        const float a = b.alpha * smoothstep(0.0f, 10.0f, std::max(e, 0.0f));
        if (a > 0.0f) {
          outside.push_back(b);
          outside.back().alpha = a;
        }
        continue;
      }
    } else if (!eligible) {
      // Not taken before and not wanted now, so it stays an ordinary particle with its alpha
      // unchanged.
      outside.push_back(b);
      continue;
    }
    now_.push_back(here);
    now_.back().since = tau;
    // A hot puff is listed as fire as well as fed to the grid; its alpha grows from nothing at
    // heat 0.04 to full at 0.39.
    if (b.heat > 0.04f) {
      fire.push_back(b);
      fire.back().alpha = b.alpha * smoothstep(0.04f, 0.39f, b.heat);
    }
    // tau is the time of first taking, so re-entering the box does not start a second feed. Puffs
    // beyond kMaxSplats are not fed in this update but still count as taken.
    if (dt > 0.0f && t - tau < 0.5f && splats.size() < kMaxSplats) {
      Splat s{};
      // The floor of 0.7 takes effect for sizes under 1.75.
      const float r = std::max(0.4f * b.size, 0.7f);
      std::memcpy(s.centre, p, sizeof p);
      s.radius = r;
      std::memcpy(s.velocity, b.motion, sizeof s.velocity);
      // Turns an opacity into a density over a length of 1.12 r, and the cap of 0.95 keeps the
      // logarithm finite. An alpha of 0.5 and a size of 5 give r = 2 and 2 x 0.693 / 2.24, about
      // 0.62. The factor 2 is one over the half-second feeding time.
      s.feed = 2.0f * -std::log(1.0f - std::min(std::max(b.alpha, 0.0f), 0.95f)) / (1.12f * r);
      s.heat = b.heat;
      const float x = b.seed * 7.31f;
      // The fraction lies between 0 and 1 because an eligible seed is not negative; a seed of 1
      // gives 0.31.
      s.seed = x - std::trunc(x);
      s.grey = lum;
      s.warmth = std::clamp(b.color[0] - b.color[2], -0.5f, 0.5f);
      splats.push_back(s);
    }
  }
  // This update's puffs become the ones the next update matches against; the old list's storage is
  // reused.
  taken.swap(now_);

  // 6. Tiles: each splat listed in every 8 m tile its reach touches, the lists in tile order.
  std::array<std::vector<std::uint32_t>, kTiles> lists;
  std::size_t total = 0;
  // The last tile index on each axis, for 16 x 8 x 16 tiles of 8 m.
  constexpr int top[3] = {15, 7, 15};
  for (std::uint32_t i = 0; i < splats.size(); ++i) {
    const Splat& s = splats[i];
    int l[3], h[3];
    bool any = true;
    for (int k = 0; k < 3; ++k) {
      // A splat 20 m from the corner with radius 4 reaches from 14.32 to 25.68 m, so tiles 1 to 3.
      // One wholly outside ends with l above h, for example 0 and -1, and is skipped; despite its
      // name, `any` needs an overlap on all three axes.
      l[k] = std::max(static_cast<int>(std::floor((s.centre[k] - corner[k] - 1.42f * s.radius) / 8.0f)), 0);
      h[k] = std::min(static_cast<int>(std::floor((s.centre[k] - corner[k] + 1.42f * s.radius) / 8.0f)), top[k]);
      any = any && l[k] <= h[k];
    }
    if (!any) continue;
    for (int z = l[2]; z <= h[2]; ++z)
      for (int y = l[1]; y <= h[1]; ++y)
        for (int x = l[0]; x <= h[0]; ++x) {
          // Once the reference limit is reached, further tile entries are dropped, so late splats
          // may be missing from some of their tiles.
          if (total >= kMaxRefs) continue;
          lists[static_cast<std::size_t>(x + 16 * y + 128 * z)].push_back(i);
          ++total;
        }
  }
  // Holds the start of each tile's run in refs, plus a closing entry, so tile k owns tiles[k] up
  // to tiles[k + 1]. Lists of 2, 0 and 1 entries give 0, 2, 2, 3.
  tiles.assign(kTiles + 1, 0);
  refs.clear();
  for (std::size_t k = 0; k < kTiles; ++k) {
    tiles[k] = static_cast<std::uint32_t>(refs.size());
    refs.insert(refs.end(), lists[k].begin(), lists[k].end());
  }
  tiles[kTiles] = static_cast<std::uint32_t>(refs.size());

  // 7. The uniform block.
  const bool carry = valid && !reset;
  params = {};
  params.origin[0] = corner[0];
  params.origin[1] = corner[1];
  params.origin[2] = corner[2];
  // Zero here marks a box with no earlier field to bring over.
  params.origin[3] = carry ? 1.0f : 0.0f;
  // The shader gets both corners and so the distance the box moved. Without an earlier box they
  // are equal and the distance is zero.
  const std::array<float, 3> prev = valid ? last_corner : corner;
  params.prev[0] = prev[0];
  params.prev[1] = prev[1];
  params.prev[2] = prev[2];
  params.prev[3] = dt;
  params.misc[0] = t;
  params.misc[1] = static_cast<float>(splats.size());
  params.misc[2] = 1.0f;
  params.march[0] = 2.0f;
  params.march[1] = 160.0f;
  params.march[2] = 1.0f;
  params.march[3] = dbg;
  std::memcpy(params.bodies, bodies.data(), sizeof params.bodies);
  // Read by GpuSmoke::step, which clears the pressure when nothing is carried over.
  warm = carry;
  // A negative debug value prints one line per update; the value also reaches the shader in
  // march[3].
  if (dbg < 0.0f)
    std::fprintf(stderr, "%s\n",
                 fmt::format("gpu smoke t {:.2f}: {} puffs, {} outside, {} fire ({} hot), {} fed, {} taken, box {:.0f}",
                             t, billows.size(), outside.size(), fire.size(), hot, splats.size(), taken.size(),
                             fmt::join(corner, ", "))
                     .c_str());
}

}  // namespace smoke

// Compiles the modules first, then creates the volumes, buffers and bind groups. The globals,
// noise and sampler handles are stored as plain handles and used again by new_march, so their
// owner must keep them alive.
Result<GpuSmoke> GpuSmoke::create(const gpu::Gpu& gpu, const ShaderLibrary& library, abi::Buffer globals,
                                  abi::TextureView fields, abi::TextureView air, abi::Sampler linear,
                                  abi::TextureView noise, abi::Sampler wrap, const smoke::Grid& grid, bool core) {
  GpuSmoke s;
  s.grid_ = grid;
  s.core_ = core;
  s.globals_ = globals;
  s.linear_ = linear;
  s.noise_ = noise;
  s.wrap_ = wrap;
  {
    const abi::BindGroupLayoutEntry e[] = {
        gpu::layout::uniform(0, kSmokeStage),
        gpu::layout::uniform(1, kSmokeStage),
        gpu::layout::texture(2, kSmokeStage),
        gpu::layout::texture(3, kSmokeStage),
        gpu::layout::sampler(4, kSmokeStage),
        gpu::layout::texture(5, kSmokeStage, abi::TextureSampleType::Float, VD::D3),
        gpu::layout::texture(6, kSmokeStage, abi::TextureSampleType::Float, VD::D3),
        gpu::layout::storage_texture(7, kSmokeStage, F::RGBA16Float, VD::D3),
        gpu::layout::storage_texture(8, kSmokeStage, F::RGBA16Float, VD::D3),
        gpu::layout::storage_texture(9, kSmokeStage, F::RGBA8Unorm, VD::D3),
        gpu::layout::storage(10, kSmokeStage, true),
        gpu::layout::storage(11, kSmokeStage, true),
        gpu::layout::storage(12, kSmokeStage, true),
        gpu::layout::storage(13, kSmokeStage, false),
        gpu::layout::storage(14, kSmokeStage, false),
        gpu::layout::storage(15, kSmokeStage, false),
        gpu::layout::storage(16, kSmokeStage, false),
    };
    s.sim_layout_ = gpu.bind_group_layout("smoke sim", e);
    // The halfway volume has a group of its own because WebGPU does not let one dispatch write a
    // texture as storage and sample it too. dens_fwd uses the writing group and dens_step the
    // reading one.
    const abi::BindGroupLayoutEntry w[] = {gpu::layout::storage_texture(0, kSmokeStage, F::RGBA16Float, VD::D3)};
    s.fwd_w_layout_ = gpu.bind_group_layout("smoke fwd w", w);
    const abi::BindGroupLayoutEntry r[] = {gpu::layout::texture(0, kSmokeStage, abi::TextureSampleType::Float, VD::D3)};
    s.fwd_r_layout_ = gpu.bind_group_layout("smoke fwd r", r);
  }

  // Modules and pipelines inside one validation scope.
  auto sim = smoke_source(library, "smoke_sim.wgsl", 1, grid, core);
  if (!sim) return std::unexpected(sim.error());
  auto fwd = smoke_source(library, "smoke_fwd.wgsl", 1, grid, core);
  if (!fwd) return std::unexpected(fwd.error());
  auto dens = smoke_source(library, "smoke_dens.wgsl", 1, grid, core);
  if (!dens) return std::unexpected(dens.error());
  // Opened after the three returns above, so that none of them leaves a scope behind.
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  auto m_sim = gpu.shader("smoke_sim.wgsl", *sim);
  auto m_fwd = gpu.shader("smoke_fwd.wgsl", *fwd);
  auto m_dens = gpu.shader("smoke_dens.wgsl", *dens);
  if (m_sim && m_fwd && m_dens) {
    s.sim_module_ = std::move(*m_sim);
    s.fwd_module_ = std::move(*m_fwd);
    s.dens_module_ = std::move(*m_dens);
    const abi::BindGroupLayout l1[] = {s.sim_layout_.get()};
    const abi::BindGroupLayout l2[] = {s.sim_layout_.get(), s.fwd_w_layout_.get()};
    const abi::BindGroupLayout l3[] = {s.sim_layout_.get(), s.fwd_r_layout_.get()};
    s.sim_pl_ = gpu.pipeline_layout("smoke sim", l1);
    s.fwd_pl_ = gpu.pipeline_layout("smoke sim", l2);
    s.dens_pl_ = gpu.pipeline_layout("smoke sim", l3);
    for (std::size_t k = 0; k < kSmokeEntries.size(); ++k) {
      // The two density kernels need a second bind group, so their pipelines get the longer
      // layouts.
      const abi::PipelineLayout pl = k == kDensFwd ? s.fwd_pl_.get() : k == kDensStep ? s.dens_pl_.get() : s.sim_pl_.get();
      const abi::ShaderModule m =
          k == kDensFwd ? s.fwd_module_.get() : k == kDensStep ? s.dens_module_.get() : s.sim_module_.get();
      s.pipes_[k] = gpu.compute_pipeline(kSmokeEntries[k], pl, m, kSmokeEntries[k]);
    }
  }
  // Popped before the checks, which report a module's own error ahead of the scope's.
  auto scoped = gpu.pop_error_scope();
  if (!m_sim) return fail("gpu smoke: {}", m_sim.error().message);
  if (!m_fwd) return fail("gpu smoke: {}", m_fwd.error().message);
  if (!m_dens) return fail("gpu smoke: {}", m_dens.error().message);
  if (!scoped) return fail("gpu smoke: {}", scoped.error().message);

  // Buffers and volumes.
  s.params_ = gpu.buffer("smoke params", buf::kUniform | buf::kCopyDst, sizeof(smoke::Params));
  const abi::Flags st = buf::kStorage | buf::kCopyDst;
  // These three sizes are fixed and Input's lists are written from offset 0, so the caps in Input
  // must keep within them. The tile table is 2048 starts and the closing entry: 2049 words, 8196
  // bytes.
  s.splats_ = gpu.buffer("smoke splats", st, 98304);
  s.tiles_ = gpu.buffer("smoke tiles", st, 8196);
  s.refs_ = gpu.buffer("smoke refs", st, 131072);
  const auto dn = grid.density(), vn = grid.velocity();
  // A velocity cell of 2 m gives 64 x 32 x 64 = 131072 cells, so 512 KiB for one pressure buffer.
  const std::uint64_t cells = std::uint64_t{vn[0]} * vn[1] * vn[2];
  s.pressure_a_ = gpu.buffer("smoke pressure A", st, cells * 4);
  s.pressure_b_ = gpu.buffer("smoke pressure B", st, cells * 4);
  s.div_ = gpu.buffer("smoke divergence", st, cells * 4);
  s.scratch_ = gpu.buffer("smoke scratch", st, cells * 16);
  s.density_[0] = volume(gpu, "smoke density A", dn, F::RGBA16Float);
  s.density_[1] = volume(gpu, "smoke density B", dn, F::RGBA16Float);
  s.halfway_ = volume(gpu, "smoke halfway", dn, F::RGBA16Float);
  s.velocity_[0] = volume(gpu, "smoke velocity A", vn, F::RGBA16Float);
  s.velocity_[1] = volume(gpu, "smoke velocity B", vn, F::RGBA16Float);
  // Light is kept at the velocity resolution, and the light kernel is dispatched over those
  // counts.
  s.light_ = volume(gpu, "smoke light", vn, F::RGBA8Unorm);
  for (int k = 0; k < 2; ++k) {
    s.density_views_[k] = gpu.view(s.density_[k].get());
    s.velocity_views_[k] = gpu.view(s.velocity_[k].get());
  }
  s.halfway_view_ = gpu.view(s.halfway_.get());
  s.light_view_ = gpu.view(s.light_.get());
  // Four groups: d chooses the density volume that is read, the other one being written, and m
  // does the same for the pressure buffers. step switches between them instead of rebuilding
  // bindings.
  for (int d = 0; d < 2; ++d)
    for (int m = 0; m < 2; ++m) {
      const abi::Buffer p_src = m == 0 ? s.pressure_a_.get() : s.pressure_b_.get();
      const abi::Buffer p_dst = m == 0 ? s.pressure_b_.get() : s.pressure_a_.get();
      const abi::BindGroupEntry e[] = {
          gpu::bind::buffer(0, globals),
          gpu::bind::buffer(1, s.params_.get()),
          gpu::bind::texture(2, fields),
          gpu::bind::texture(3, air),
          gpu::bind::sampler(4, linear),
          gpu::bind::texture(5, s.density_views_[d].get()),
          gpu::bind::texture(6, s.velocity_views_[0].get()),
          gpu::bind::texture(7, s.density_views_[1 - d].get()),
          gpu::bind::texture(8, s.velocity_views_[1].get()),
          gpu::bind::texture(9, s.light_view_.get()),
          gpu::bind::buffer(10, s.splats_.get()),
          gpu::bind::buffer(11, s.tiles_.get()),
          gpu::bind::buffer(12, s.refs_.get()),
          gpu::bind::buffer(13, p_src),
          gpu::bind::buffer(14, p_dst),
          gpu::bind::buffer(15, s.div_.get()),
          gpu::bind::buffer(16, s.scratch_.get()),
      };
      s.sim_groups_[d][m] = gpu.bind_group("smoke sim", s.sim_layout_.get(), e);
    }
  {
    const abi::BindGroupEntry e[] = {gpu::bind::texture(0, s.halfway_view_.get())};
    s.fwd_w_ = gpu.bind_group("smoke fwd w", s.fwd_w_layout_.get(), e);
    s.fwd_r_ = gpu.bind_group("smoke fwd r", s.fwd_r_layout_.get(), e);
  }

  if (const std::optional<std::string> v = platform::env_text("KOR_SMOKE_DBG")) {
    char* end = nullptr;
    const float n = std::strtof(v->c_str(), &end);
    // The whole text has to be a finite number: "-1" is taken, while "1x" or an empty value leaves
    // the default.
    if (end != v->c_str() && *end == '\0' && std::isfinite(n)) s.in_.dbg = n;
  }
  return s;
}

// Must run before step is submitted, since the kernels read these buffers. Empty splat and
// reference lists are not written.
void GpuSmoke::update(const gpu::Gpu& gpu, std::span<const ParticleInstance> billows, float t, float since_tick,
                      std::array<float, 3> eye, std::array<float, 3> focus, std::array<float, 3> forward,
                      const smoke::Bodies& bodies) {
  in_.update(billows, t, since_tick, eye, focus, forward, bodies);
  gpu.write_buffer(params_.get(), 0, std::as_bytes(std::span(&in_.params, 1)));
  if (!in_.splats.empty()) gpu.write_buffer(splats_.get(), 0, std::as_bytes(std::span(in_.splats)));
  // Written even without splats: its starts then all read zero, which keeps the kernels from using
  // references left from an earlier frame.
  gpu.write_buffer(tiles_.get(), 0, std::as_bytes(std::span(in_.tiles)));
  if (!in_.refs.empty()) gpu.write_buffer(refs_.get(), 0, std::as_bytes(std::span(in_.refs)));
}

// Records velocity, then pressure, then density and light, as each stage reads the result of the
// one before.
void GpuSmoke::step(abi::CommandEncoder encoder, const std::optional<abi::PassTimestampWrites>& timed) {
  std::optional<abi::PassTimestampWrites> first = timed, last = timed;
  // UINT32_MAX is WebGPU's mark for no timestamp, so the first pass writes the start, the last
  // pass writes the end, and the pair spans the whole step.
  if (first) first->end_of_pass_write_index = UINT32_MAX;
  if (last) last->beginning_of_pass_write_index = UINT32_MAX;
  // Bound with the density index as it is before the flip below.
  const auto& pair = sim_groups_[d_];
  const auto vn = grid_.velocity(), dn = grid_.density();
  // A group covers 4 cells a side, so counts must be multiples of four or the division would leave
  // cells undone; 64 cells take 16 groups.
  const std::uint32_t vx = vn[0] / 4, vy = vn[1] / 4, vz = vn[2] / 4;
  const std::uint32_t dx = dn[0] / 4, dy = dn[1] / 4, dz = dn[2] / 4;
  const auto run = [&](abi::ComputePassEncoder c, SmokePipe p, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    gpu::api().compute_pass_set_pipeline(c, pipes_[p].get());
    gpu::api().compute_pass_dispatch_workgroups(c, x, y, z);
  };
  const auto group = [](abi::ComputePassEncoder c, std::uint32_t index, const gpu::BindGroup& g) {
    gpu::api().compute_pass_set_bind_group(c, index, g.get(), 0, nullptr);
  };
  {
    gpu::ComputePass pass = gpu::begin_compute_pass(encoder, "smoke sim", first ? &*first : nullptr);
    const abi::ComputePassEncoder c = pass.get();
    // Run with both groups because each writes a different pressure buffer; old pressure would
    // otherwise be the first guess for a new box.
    if (!in_.warm) {
      group(c, 0, pair[0]);
      run(c, kClearP, vx, vy, vz);
      group(c, 0, pair[1]);
      run(c, kClearP, vx, vy, vz);
    }
    group(c, 0, pair[0]);
    run(c, kCurl, vx, vy, vz);
    run(c, kVelStep, vx, vy, vz);
    gpu::api().compute_pass_end(c);
  }
  // The divergence kernel reads velocity A, while vel_step left its result in B.
  copy_velocity(encoder, velocity_[1].get(), velocity_[0].get(), vn);
  {
    gpu::ComputePass pass = gpu::begin_compute_pass(encoder, "smoke pressure");
    const abi::ComputePassEncoder c = pass.get();
    group(c, 0, pair[0]);
    run(c, kDivergence, vx, vy, vz);
    gpu::api().compute_pass_set_pipeline(c, pipes_[kJacobi].get());
    // The count must stay even: iteration 0 reads A and writes B, iteration 15 writes A, and the
    // projection with pair[0] then reads the final pressure from A.
    for (int i = 0; i < 16; ++i) {
      group(c, 0, pair[static_cast<std::size_t>(i % 2)]);
      gpu::api().compute_pass_dispatch_workgroups(c, vx, vy, vz);
    }
    group(c, 0, pair[0]);
    run(c, kProject, vx, vy, vz);
    gpu::api().compute_pass_end(c);
  }
  // Brings the projected velocity back to A for the density kernels and for the next step.
  copy_velocity(encoder, velocity_[1].get(), velocity_[0].get(), vn);
  {
    gpu::ComputePass pass = gpu::begin_compute_pass(encoder, "smoke density", last ? &*last : nullptr);
    const abi::ComputePassEncoder c = pass.get();
    group(c, 0, pair[0]);
    group(c, 1, fwd_w_);
    run(c, kDensFwd, dx, dy, dz);
    // Swaps the halfway volume from written to read between the two kernels.
    group(c, 1, fwd_r_);
    run(c, kDensStep, dx, dy, dz);
    // From here d_ names the volume just written, so the light kernel below and draw_march read
    // the new density.
    d_ = 1 - d_;
    group(c, 0, sim_groups_[d_][0]);
    run(c, kLight, vx, vy, vz);
    gpu::api().compute_pass_end(c);
  }
  // Set here and not in update, so the next update treats as the previous box the one that was
  // really stepped.
  in_.valid = true;
  in_.last_corner = in_.corner;
  in_.reset = false;
}

vsmoke::Target vsmoke::target(const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height, abi::Flags usages,
                              const char* label, abi::TextureFormat format) {
  gpu::TextureDesc d;
  d.label = label;
  d.size = {width, height, 1};
  d.format = format;
  d.usage = usages;
  Target t{gpu.texture(d), {}};
  t.view = gpu.view(t.texture.get());
  return t;
}

// The index picks which density volume is read and has to mean the same as d_.
gpu::BindGroup vsmoke::march_group(const gpu::Gpu& gpu, const MarchBindings& b, std::size_t index) {
  const abi::BindGroupEntry e[] = {
      gpu::bind::buffer(0, b.globals),         gpu::bind::buffer(1, b.params),  gpu::bind::texture(2, b.density[index]),
      gpu::bind::texture(3, b.light),          gpu::bind::sampler(4, b.linear), gpu::bind::texture(5, b.noise),
      gpu::bind::sampler(6, b.wrap),           gpu::bind::texture(7, b.depth),
  };
  return gpu.bind_group("smoke march", b.layout, e);
}

std::array<gpu::BindGroup, 2> vsmoke::march_groups(const gpu::Gpu& gpu, const MarchBindings& b) {
  return {march_group(gpu, b, 0), march_group(gpu, b, 1)};
}

// Returns at once while size, sample count and generation are unchanged. The new March is built in
// a local and moved in at the end, so a failure keeps the old one, and the next call with the same
// values tries again.
Result<void> GpuSmoke::new_march(const gpu::Gpu& gpu, const ShaderLibrary& library, std::uint32_t w,
                                 std::uint32_t h, std::uint32_t samples, abi::TextureView depth,
                                 std::uint32_t generation) {
  // The generation must change whenever the depth view is replaced, since the bind groups hold
  // that view. Four samples and generation 2 make 4002, so values stay distinct while the
  // generation is below 1000.
  const std::array<std::uint32_t, 3> key{w, h, samples * 1000 + generation};
  if (march_ && march_->key == key) return {};
  const bool ms = samples >= 2;
  const abi::TextureSampleType depth_type =
      core_ ? abi::TextureSampleType::Depth : abi::TextureSampleType::UnfilterableFloat;
  {
    const abi::BindGroupLayoutEntry e[] = {
        gpu::layout::uniform(0, kFragment),
        gpu::layout::uniform(1, kFragment),
        gpu::layout::texture(2, kFragment, abi::TextureSampleType::Float, VD::D3),
        gpu::layout::texture(3, kFragment, abi::TextureSampleType::Float, VD::D3),
        gpu::layout::sampler(4, kFragment),
        gpu::layout::texture(5, kFragment, abi::TextureSampleType::Float, VD::D3),
        gpu::layout::sampler(6, kFragment),
        gpu::layout::texture(7, kFragment, depth_type, VD::D2, ms),
    };
    march_layout_ = gpu.bind_group_layout("smoke march", e);
    const abi::BindGroupLayoutEntry c[] = {
        gpu::layout::texture(0, kFragment, abi::TextureSampleType::UnfilterableFloat),
        gpu::layout::texture(1, kFragment, abi::TextureSampleType::UnfilterableFloat),
        gpu::layout::texture(2, kFragment, depth_type, VD::D2, ms),
    };
    comp_layout_ = gpu.bind_group_layout("smoke composite", c);
  }
  March m;
  m.key = key;
  // Rounded up, so a width of 1919 gives 960, and a zero size still gives a valid texture of 1.
  const std::uint32_t hw = std::max((w + 1) / 2, 1u), hh = std::max((h + 1) / 2, 1u);
  constexpr abi::Flags kTarget = tex::kTextureBinding | tex::kRenderAttachment;
  m.colour = vsmoke::target(gpu, hw, hh, kTarget, "smoke march", F::RGBA16Float);
  m.depth = vsmoke::target(gpu, hw, hh, kTarget, "smoke march depth", F::R32Float);

  gpu.push_error_scope(abi::ErrorFilter::Validation);
  auto march_text = smoke_source(library, "smoke_march.wgsl", samples, grid_, core_);
  auto comp_text = smoke_source(library, "smoke_comp.wgsl", samples, grid_, core_);
  if (!march_text || !comp_text) {
    (void)gpu.pop_error_scope();
    // The scope was already open when the sources were read, which is why this return pops it
    // first.
    return std::unexpected(!march_text ? march_text.error() : comp_text.error());
  }
  auto march_module = gpu.shader("smoke_march.wgsl", *march_text);
  auto comp_module = gpu.shader("smoke_comp.wgsl", *comp_text);
  gpu::PipelineLayout march_pl, comp_pl;
  if (march_module && comp_module) {
    const abi::BindGroupLayout a[] = {march_layout_.get()};
    const abi::BindGroupLayout b[] = {comp_layout_.get()};
    march_pl = gpu.pipeline_layout("", a);
    comp_pl = gpu.pipeline_layout("", b);
    gpu::RenderPipelineDesc d;
    d.label = "smoke march";
    d.layout = march_pl.get();
    d.module = march_module->get();
    d.vertex_entry = "vs_full";
    d.fragment_entry = "fs_march";
    // The order must be the same as that of the attachments in draw_march: colour first, then
    // depth.
    d.targets = {{F::RGBA16Float, std::nullopt}, {F::R32Float, std::nullopt}};
    m.march = gpu.render_pipeline(d);
    gpu::RenderPipelineDesc c;
    c.label = "smoke composite";
    c.layout = comp_pl.get();
    c.module = comp_module->get();
    c.vertex_entry = "vs_full";
    c.fragment_entry = "fs_composite";
    abi::BlendState blend{};
    // Gives smoke + background x alpha, so alpha is the share of the background that shows
    // through. Smoke of 0.2 with alpha 0.5 over a background of 0.8 makes 0.6. The target's own
    // alpha is kept.
    blend.color = {abi::BlendOperation::Add, abi::BlendFactor::One, abi::BlendFactor::SrcAlpha};
    blend.alpha = {abi::BlendOperation::Add, abi::BlendFactor::Zero, abi::BlendFactor::One};
    c.targets = {{F::RGBA16Float, blend}};
    // Neither tests nor writes depth, but a pipeline must declare the depth format of the pass it
    // is used in.
    abi::DepthStencilState ds{};
    ds.format = F::Depth32Float;
    ds.depth_write_enabled = abi::OptionalBool::False;
    ds.depth_compare = abi::CompareFunction::Always;
    ds.stencil_front = {abi::CompareFunction::Always, abi::StencilOperation::Keep, abi::StencilOperation::Keep,
                        abi::StencilOperation::Keep};
    ds.stencil_back = ds.stencil_front;
    ds.stencil_read_mask = 0;
    ds.stencil_write_mask = 0;
    c.depth_stencil = ds;
    // Must equal the sample count of the pass that draw_composite is given; the half-size march
    // itself keeps the default count.
    c.samples = samples;
    m.comp = gpu.render_pipeline(c);
  }
  auto scoped = gpu.pop_error_scope();
  if (!march_module) return fail("gpu smoke: {}", march_module.error().message);
  if (!comp_module) return fail("gpu smoke: {}", comp_module.error().message);
  if (!scoped) return fail("gpu smoke: {}", scoped.error().message);

  vsmoke::MarchBindings bindings;
  bindings.layout = march_layout_.get();
  bindings.globals = globals_;
  bindings.params = params_.get();
  bindings.density = {density_views_[0].get(), density_views_[1].get()};
  bindings.light = light_view_.get();
  bindings.linear = linear_;
  bindings.noise = noise_;
  bindings.wrap = wrap_;
  bindings.depth = depth;
  // One group for each density volume, so draw_march follows d_ without making new bindings.
  m.groups = vsmoke::march_groups(gpu, bindings);
  {
    const abi::BindGroupEntry e[] = {gpu::bind::texture(0, m.colour.view.get()), gpu::bind::texture(1, m.depth.view.get()),
                                     gpu::bind::texture(2, depth)};
    m.composite = gpu.bind_group("smoke composite", comp_layout_.get(), e);
  }
  march_ = std::move(m);
  return {};
}

// Does nothing until new_march has succeeded. Record it after step, which has then flipped d_ to
// the density just written.
void GpuSmoke::draw_march(abi::CommandEncoder encoder, const std::optional<abi::PassTimestampWrites>& timed) const {
  if (!march_) return;
  abi::RenderPassColorAttachment colour[2]{};
  for (int k = 0; k < 2; ++k) {
    colour[k].view = k == 0 ? march_->colour.view.get() : march_->depth.view.get();
    colour[k].load_op = abi::LoadOp::Clear;
    colour[k].store_op = abi::StoreOp::Store;
    // Black with alpha 1 blends as no smoke, leaving the background as it is.
    colour[k].clear_value = {0.0, 0.0, 0.0, 1.0};
  }
  abi::RenderPassDescriptor desc{};
  desc.label = gpu::sv("smoke march");
  desc.color_attachment_count = 2;
  desc.color_attachments = colour;
  if (timed) desc.timestamp_writes = &*timed;
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, desc);
  gpu::api().render_pass_set_pipeline(pass.get(), march_->march.get());
  gpu::api().render_pass_set_bind_group(pass.get(), 0, march_->groups[static_cast<std::size_t>(d_)].get(), 0, nullptr);
  gpu::api().render_pass_draw(pass.get(), 3, 1, 0, 0);
  gpu::api().render_pass_end(pass.get());
}

// Draws into the caller's pass, which needs an RGBA16Float target, a Depth32Float attachment and
// the sample count last given to new_march. The march must come earlier, as its two targets are
// sampled here.
void GpuSmoke::draw_composite(abi::RenderPassEncoder pass) const {
  if (!march_) return;
  gpu::api().render_pass_set_pipeline(pass, march_->comp.get());
  gpu::api().render_pass_set_bind_group(pass, 0, march_->composite.get(), 0, nullptr);
  gpu::api().render_pass_draw(pass, 3, 1, 0, 0);
}

}  // namespace kor::render
