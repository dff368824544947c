#pragma once
// The volumetric smoke: a 128 x 64 x 128 m box of air that follows the view, fed by the dark and
// hot billow puffs, stepped as a fluid on the GPU, ray-marched at half size and laid over the
// scene. Visual only: nothing goes back to the world.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/shaders.h"
#include "sim/draw/particle_instance.h"

namespace kor::render {

namespace smoke {

inline constexpr std::uint32_t kMaxSplats = 2048;
inline constexpr std::uint32_t kMaxRefs = 32768;
inline constexpr std::uint32_t kTiles = 16 * 8 * 16;

// The cell sides over the fixed 128 x 64 x 128 m box; coarser grids keep tests quick.
struct Grid {
  float cell = 1.0f;   // density
  float vcell = 2.0f;  // velocity, pressure and light
  std::array<std::uint32_t, 3> density() const;
  std::array<std::uint32_t, 3> velocity() const;
};

struct Splat {  // 48 bytes, the shader's record
  float centre[3];
  float radius;
  float velocity[3];
  float feed;  // density fed per second
  float heat;
  float seed;
  float grey;
  float warmth;
};
static_assert(sizeof(Splat) == 48);

struct Params {  // 192 bytes, the "smoke params" block
  float origin[4];
  float prev[4];
  float misc[4];
  float march[4];
  float bodies[8][4];
};
static_assert(sizeof(Params) == 192);

using Bodies = std::array<std::array<float, 4>, 8>;

// The CPU side of a frame's input: the box, the taken puffs, the splats and their tiles.
struct Input {
  // Carried from frame to frame.
  bool valid = false;
  bool reset = true;
  std::optional<float> last_time;
  std::array<float, 3> corner{};
  std::array<float, 3> last_corner{};
  // The puffs taken last frame: seed, the game time first taken, where it was and how it moved.
  // Seeds pick a puff's look and may repeat; a puff is the taken one of its seed that it is
  // nearest to, carried on by the time gone by.
  struct Taken {
    float seed = 0.0f;
    float since = 0.0f;
    std::array<float, 3> at{};
    std::array<float, 3> motion{};
  };
  std::vector<Taken> taken;
  float dbg = 0.0f;
  // Filled by each update.
  std::vector<ParticleInstance> outside, fire;
  std::vector<Splat> splats;
  std::vector<std::uint32_t> tiles;  // kTiles + 1 starts, the last the total
  std::vector<std::uint32_t> refs;
  Params params{};
  float dt = 0.0f;
  bool warm = false;
  std::size_t hot = 0;  // puffs given whose heat exceeds 0.04

 private:
  std::optional<float> take_old(float seed, const float (&p)[3]);
  std::vector<Taken> by_seed_, now_;  // last frame's taken by seed; this frame's
  std::vector<std::uint8_t> used_;    // the entries of by_seed_ matched this frame

 public:

  void update(std::span<const ParticleInstance> billows, float t, float since_tick, std::array<float, 3> eye,
              std::array<float, 3> focus, std::array<float, 3> forward, const Bodies& bodies);
  void forget();
};

// The grid constants every smoke module is compiled with.
std::string prefix(const Grid& grid = {});
// The camera's viewing direction flattened onto the ground, (0, 0, -1) when it has none.
std::array<float, 3> flat_forward(const std::array<float, 4>& rot);

}  // namespace smoke

namespace vsmoke {

// One 2D target and its view.
struct Target {
  gpu::Texture texture;
  gpu::TextureView view;
};
Target target(const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height, gpu::abi::Flags usages,
              const char* label, gpu::abi::TextureFormat format);

// What the march's bind groups hold beside the density volume each marches.
struct MarchBindings {
  gpu::abi::BindGroupLayout layout = nullptr;
  gpu::abi::Buffer globals = nullptr, params = nullptr;
  std::array<gpu::abi::TextureView, 2> density{};
  gpu::abi::TextureView light = nullptr, noise = nullptr, depth = nullptr;
  gpu::abi::Sampler linear = nullptr, wrap = nullptr;
};
// The march group over density volume `index` (0 or 1), and both.
gpu::BindGroup march_group(const gpu::Gpu& gpu, const MarchBindings& b, std::size_t index);
std::array<gpu::BindGroup, 2> march_groups(const gpu::Gpu& gpu, const MarchBindings& b);

}  // namespace vsmoke

class GpuSmoke {
 public:
  static Result<GpuSmoke> create(const gpu::Gpu& gpu, const ShaderLibrary& library, gpu::abi::Buffer globals,
                                 gpu::abi::TextureView fields, gpu::abi::TextureView air, gpu::abi::Sampler linear,
                                 gpu::abi::TextureView noise, gpu::abi::Sampler wrap, const smoke::Grid& grid,
                                 bool core);
  GpuSmoke(GpuSmoke&&) noexcept = default;
  GpuSmoke& operator=(GpuSmoke&&) noexcept = default;

  void update(const gpu::Gpu& gpu, std::span<const ParticleInstance> billows, float t, float since_tick,
              std::array<float, 3> eye, std::array<float, 3> focus, std::array<float, 3> forward,
              const smoke::Bodies& bodies);
  const std::vector<ParticleInstance>& outside() const { return in_.outside; }
  const std::vector<ParticleInstance>& fire() const { return in_.fire; }
  // The frame's simulation: three compute passes and two copies.
  // `timed` spans the three passes when the pass timer measures.
  void step(gpu::abi::CommandEncoder encoder, const std::optional<gpu::abi::PassTimestampWrites>& timed = std::nullopt);
  void reset() { in_.forget(); }

  // The march targets and pipelines for this render size, sample count and target generation.
  Result<void> new_march(const gpu::Gpu& gpu, const ShaderLibrary& library, std::uint32_t w, std::uint32_t h,
                         std::uint32_t samples, gpu::abi::TextureView depth, std::uint32_t generation);
  void draw_march(gpu::abi::CommandEncoder encoder,
                  const std::optional<gpu::abi::PassTimestampWrites>& timed = std::nullopt) const;
  void draw_composite(gpu::abi::RenderPassEncoder pass) const;

  const smoke::Input& input() const { return in_; }
  // The density written by the last step.
  gpu::abi::Texture density() const { return density_[d_].get(); }
  bool march_built() const { return march_.has_value(); }

 private:
  GpuSmoke() = default;
  struct March {
    std::array<gpu::BindGroup, 2> groups;
    gpu::BindGroup composite;
    gpu::RenderPipeline march, comp;
    vsmoke::Target colour, depth;
    std::array<std::uint32_t, 3> key{};
  };

  smoke::Input in_;
  smoke::Grid grid_{};
  bool core_ = false;
  gpu::BindGroupLayout sim_layout_, fwd_w_layout_, fwd_r_layout_, march_layout_, comp_layout_;
  gpu::PipelineLayout sim_pl_, fwd_pl_, dens_pl_;
  gpu::ShaderModule sim_module_, fwd_module_, dens_module_;
  std::array<gpu::ComputePipeline, 9> pipes_;
  std::array<gpu::Texture, 2> density_, velocity_;
  gpu::Texture halfway_, light_;
  std::array<gpu::TextureView, 2> density_views_, velocity_views_;
  gpu::TextureView halfway_view_, light_view_;
  gpu::Buffer params_, splats_, tiles_, refs_, pressure_a_, pressure_b_, div_, scratch_;
  std::array<std::array<gpu::BindGroup, 2>, 2> sim_groups_;  // [density direction][member]
  gpu::BindGroup fwd_w_, fwd_r_;
  gpu::abi::Buffer globals_ = nullptr;
  gpu::abi::Sampler linear_ = nullptr, wrap_ = nullptr;
  gpu::abi::TextureView noise_ = nullptr;
  int d_ = 0;
  std::optional<March> march_;
};

}  // namespace kor::render
