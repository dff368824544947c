#pragma once
// The air near the ground on the GPU: a 192 x 192 staggered grid of 1.25 m cells stepped from the
// simulation's per-tick air records, packed into the "air" texture the grass and leaves read and
// read back, 96 x 96 half floats a frame through a ring of three staging buffers, into the
// simulation's air state.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/profile.h"
#include "sim/weather/air.h"

namespace kor::render {

namespace air_field {

inline constexpr int kN = 192;
inline constexpr float kDx = 1.25f;
inline constexpr std::uint32_t kM = 96;
inline constexpr std::size_t kMaxQueued = 6;
inline constexpr std::size_t kMaxSources = 512;
inline constexpr std::uint64_t kParamSlot = 256;
inline constexpr std::uint64_t kReadbackBytes = std::uint64_t{kM} * kM * 4;

struct Params {  // 72 bytes, the shader's uniform block
  float origin[2];
  float amb[2];
  float dt;
  std::uint32_t nops;
  std::uint32_t op0;
  float mean;
  std::int32_t shift[2];
  float fscale;
  float foff;
  float sub;
  std::uint32_t begin;
  std::int32_t frame_shift[2];
  float frame_dt;
  std::uint32_t felt_half;
};
static_assert(sizeof(Params) == 72);

struct Advance {
  std::size_t record = 0;  // index in the queue
  float dt = 0.0f;
  bool begins = false;
};

struct Plan {
  std::vector<Advance> advances;
  std::size_t completed = 0;  // records fully advanced, from the front
};

// The constants put in front of the module.
std::string prefix();
// Drops the front records beyond six; shifts add, resets combine and, unless a step is part
// done, the dropped record's blast fronts move into the new front's sources. Clears `mid`.
void merge_overflow(std::deque<air::AirFrame>& queue, bool& mid);
// At most one advance a record up to `target`; moves air_time and mid.
Plan plan(const std::deque<air::AirFrame>& queue, double target, double& air_time, bool& mid);
// Acoustic substeps for an advance of dt seconds.
float substeps(float dt);
float half_to_float(std::uint16_t h);

}  // namespace air_field

class GpuAir {
 public:
  // Builds the module and its pipelines; a module that cannot be built is an error value.
  static Result<GpuAir> create(const gpu::Gpu& gpu, std::string_view source, gpu::abi::TextureView fields,
                               gpu::abi::Sampler sampler, gpu::abi::TextureView air);
  GpuAir(GpuAir&&) noexcept = default;
  GpuAir& operator=(GpuAir&&) noexcept = default;
  ~GpuAir();

  // Advances the field to the frame's time, packs and reads back; the newest read-back goes into
  // the air state and its records are taken off it. The pass is timed as group 0 of `timer`.
  void step(const gpu::Gpu& gpu, air::Air& state, float remainder, GpuProfile* timer, bool defer);
  void reset();
  // Starts mapping a pending copy once no command buffer is held.
  void map_pending(const gpu::Gpu& gpu);

  static void collect_sources(std::vector<air::Op>& target, const std::vector<air::Op>& popped);

  bool started() const { return started_; }
  double air_time() const { return air_time_; }
  std::size_t queued() const { return queue_.size(); }
  std::uint64_t readbacks() const { return readbacks_; }
  // A read-back copy recorded whose mapping has not started.
  bool copy_pending() const { return pending_.has_value(); }
  std::array<float, 2> origin() const { return origin_; }

 private:
  GpuAir() = default;
  enum : std::uint8_t { kFree = 0, kMapping = 1, kMapped = 2 };
  struct Slot {
    gpu::Buffer staging;
    std::unique_ptr<gpu::MapSlot> state;  // written by the map callback
    std::array<float, 2> origin{};
    bool busy = false;  // a copy or a mapping owns it
  };
  void start_map(const gpu::Gpu& gpu, std::size_t k);

  const gpu::Gpu* gpu_ = nullptr;
  gpu::BindGroupLayout layout_;
  gpu::PipelineLayout pipeline_layout_;
  gpu::ShaderModule module_;
  std::array<gpu::ComputePipeline, 8> pipes_;
  std::array<gpu::BindGroup, 2> groups_;
  gpu::Buffer state_a_, state_b_, surf_, curl_, divs_, ops_, params_, readback_, felt_;
  std::array<Slot, 3> slots_;
  std::optional<std::size_t> pending_;
  std::optional<gpu::CommandEncoder> held_;
  std::deque<air::AirFrame> queue_;
  std::vector<air::Op> sources_;
  int parity_ = 0;
  double air_time_ = 0.0;
  std::uint32_t felt_half_ = 0;
  bool started_ = false;
  bool mid_ = false;
  std::uint64_t readbacks_ = 0;
  std::array<float, 2> origin_{};
};

}  // namespace kor::render
