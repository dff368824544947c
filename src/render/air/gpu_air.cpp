/*
 * Advances a two-dimensional wind grid on the GPU from queued simulation records and brings a
 * coarse copy back to the CPU. GpuAir::step moves new records into its queue, lets merge_overflow
 * and plan choose what to advance, uploads parameters and ops, then records the kernels and a copy
 * into a free staging buffer. parity_ says which of two state buffers is current, while air_time_
 * and mid_ carry a partly advanced record over to the next frame. A staging buffer is mapped after
 * the submission that fills it, so a deferred encoder delays its mapping to the next step.
 */
#include "render/air/gpu_air.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "base/log.h"
#include "sim/common/num.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;
constexpr std::string_view kAirTarget = "kor_render::air";
constexpr abi::Flags kCompute = abi::shader_stage::kCompute;
// The staggered grid needs one more node than cells along a side, 193 for 192, so that both
// borders have one.
constexpr std::uint32_t kLattice = air_field::kN + 1;
constexpr std::uint32_t kCells = air_field::kN * air_field::kN;
// 25 groups of 8 reach 200 nodes and so cover the 193 of the lattice; 24 would stop at 192 and
// miss the last row and column.
constexpr std::uint32_t kGroups = 25;
// The order must match Pipe: pipes_[k] is built from kEntries[k] and picked by the enum value.
constexpr std::array<const char*, 8> kEntries = {"shift", "surface", "init", "advect",
                                                 "vorticity", "forces", "acoustic", "pack"};
enum Pipe { kShift, kSurface, kInit, kAdvect, kVorticity, kForces, kAcoustic, kPack };
// Sizes the uniform buffer, 6 slots of 256 bytes, and equals kMaxQueued so that a full queue can
// be planned in one frame.
constexpr std::size_t kMaxAdvances = 6;

bool is_blast(const air::Op& op) { return op.kind == 1.0f; }

}  // namespace

namespace air_field {

// Puts nine lines in front of the module, so line numbers in a shader error are nine higher than
// in the source. The cell size is a literal here and has to be kept equal to kDx.
std::string prefix() {
  return fmt::format(
      "const N: i32 = {};\nconst DX: f32 = {};\nconst C: f32 = {};\nconst SUB: f32 = {};\nconst SPONGE: i32 = {};\n"
      "const VORT: f32 = {};\nconst UMAX: f32 = {};\nconst M: i32 = {};\nconst U10: f32 = {};\n",
      kN, 1.25, 343.0, 8.0, 13, 0.6, 120.0, kM, 40.0);
}

// Folds the oldest record into its successor until six remain, so the loop finds a front after
// each pop. With eight unstarted records whose first shifts are 1, 2 and 3, two are dropped and
// the new front carries 6.
void merge_overflow(std::deque<air::AirFrame>& queue, bool& mid) {
  while (queue.size() > kMaxQueued) {
    air::AirFrame popped = std::move(queue.front());
    queue.pop_front();
    // A record that has begun already had its shift, reset and ops sent in an earlier pass;
    // merging them would move the grid twice.
    if (!mid) {
      air::AirFrame& front = queue.front();
      front.window_shift[0] = sat_add(front.window_shift[0], popped.window_shift[0]);
      front.window_shift[1] = sat_add(front.window_shift[1], popped.window_shift[1]);
      front.reset |= popped.reset;
      GpuAir::collect_sources(front.ops, popped.ops);
    }
    // The new front has not begun, so a further round of the loop merges normally.
    mid = false;
  }
}

// Walks the queue from the front, giving a record the time between air_time and the earlier of its
// end and the target. Say one 1/60 s record ends at T and the target is T - 0.007: it gets about
// 0.010 s, completed is 0 and mid becomes true. With a second record queued and a target of T +
// 0.005, the first gets its last 0.007 s without begins, the second gets 0.005 s, and completed is
// 1.
Plan plan(const std::deque<air::AirFrame>& queue, double target, double& air_time, bool& mid) {
  Plan p;
  bool all = true;
  for (std::size_t k = 0; k < queue.size() && p.advances.size() < kMaxAdvances; ++k) {
    const air::AirFrame& r = queue[k];
    const bool begins = !(k == 0 && mid);
    if (begins) {
      const double start = r.time - static_cast<double>(r.dt);
      // A gap before the record is skipped, not integrated. Without a reset the clock does not go
      // back; an overlapping record just gets a shorter advance.
      if (r.reset != 0 || start > air_time) air_time = start;
    }
    const double to = std::min(r.time, target);
    // Nothing is left to do for the part-done record yet. air_time and mid stay as they were, so
    // the next call resumes at the same place.
    if (k == 0 && mid && to <= air_time) return Plan{};
    // A record may begin with a dt of zero when the target is not past its start; its shift or
    // reset is still applied in this frame.
    p.advances.push_back({k, static_cast<float>(std::max(to - air_time, 0.0)), begins});
    air_time = std::max(air_time, to);
    if (to < r.time) {
      all = false;
      p.completed = k;
      break;
    }
  }
  if (all) p.completed = p.advances.size();
  // True when the walk stopped inside a record. The caller must pop `completed` records, which
  // puts that record at the front, where the next call expects it.
  if (!p.advances.empty()) mid = p.advances.back().record >= p.completed;
  return p;
}

// Keeps a substep at 1/480 s or less: an advance of 1/60 s gives 8, 0.004 s gives 2, and zero
// still gives 1.
float substeps(float dt) { return std::max(1.0f, std::ceil(dt * 480.0f)); }

// Widens a half by moving the sign from bit 15 to bit 31 and rebiasing the exponent by 112. 0x3C00
// has exponent 15, which becomes 127, and so yields 1.0.
float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = std::uint32_t{h & 0x8000u} << 16;
  const std::uint32_t e = (h >> 10) & 0x1fu;
  std::uint32_t m = h & 0x3ffu;
  // Infinities and NaNs keep their mantissa, so a NaN from the GPU stays a NaN.
  if (e == 0x1f) return std::bit_cast<float>(sign | 0x7f800000u | (m << 13));
  if (e != 0) return std::bit_cast<float>(sign | ((e + 112) << 23) | (m << 13));
  if (m == 0) return std::bit_cast<float>(sign);
  // Subnormal: normalise the mantissa.
  int shift = 0;
  // Ends because m is not zero here. For m = 1 it shifts ten times, giving exponent 103, which is
  // 2^-24, the smallest half.
  while ((m & 0x400u) == 0) {
    m <<= 1;
    ++shift;
  }
  m &= 0x3ffu;
  return std::bit_cast<float>(sign | (static_cast<std::uint32_t>(113 - shift) << 23) | (m << 13));
}

}  // namespace air_field

// Appends after what target already holds, so when the source limit cuts a list short the
// inherited blasts go first. Other kinds of op are lost with their record.
void GpuAir::collect_sources(std::vector<air::Op>& target, const std::vector<air::Op>& popped) {
  for (const air::Op& op : popped)
    if (is_blast(op)) target.push_back(op);
}

// Builds the shader first and the buffers after it, so a module that fails costs no buffers. The
// Gpu is kept by pointer and must outlive the object.
Result<GpuAir> GpuAir::create(const gpu::Gpu& gpu, std::string_view source, abi::TextureView fields,
                              abi::Sampler sampler, abi::TextureView air_view) {
  GpuAir a;
  a.gpu_ = &gpu;
  // Binding 0 takes a dynamic offset, which lets one bind group serve all advances. Slots are 256
  // bytes apart because that is WebGPU's default offset alignment, though Params fills 72.
  const abi::BindGroupLayoutEntry entries[] = {
      gpu::layout::uniform(0, kCompute, true, sizeof(air_field::Params)),
      gpu::layout::storage(1, kCompute, true),
      gpu::layout::storage(2, kCompute, false),
      gpu::layout::storage(3, kCompute, false),
      gpu::layout::storage(4, kCompute, false),
      gpu::layout::storage(5, kCompute, false),
      gpu::layout::storage(6, kCompute, true),
      gpu::layout::texture(7, kCompute),
      gpu::layout::sampler(8, kCompute),
      gpu::layout::storage_texture(9, kCompute, abi::TextureFormat::RGBA16Float),
      gpu::layout::storage(10, kCompute, false),
      gpu::layout::storage(11, kCompute, false),
  };
  a.layout_ = gpu.bind_group_layout("air", entries);
  const abi::BindGroupLayout groups[] = {a.layout_.get()};
  a.pipeline_layout_ = gpu.pipeline_layout("air", groups);

  auto build = [&](const std::string& text) -> Result<void> {
    gpu.push_error_scope(abi::ErrorFilter::Validation);
    auto module = gpu.shader("air", air_field::prefix() + text);
    if (module) {
      a.module_ = std::move(*module);
      for (std::size_t k = 0; k < kEntries.size(); ++k)
        a.pipes_[k] = gpu.compute_pipeline(kEntries[k], a.pipeline_layout_.get(), a.module_.get(), kEntries[k]);
    }
    // Popped before either return below, so that the retry and later callers find the error scopes
    // balanced.
    auto scoped = gpu.pop_error_scope();
    if (!module) return fail("\nair.wgsl: {}", module.error().message);
    if (!scoped) return fail("\nair.wgsl: {}", scoped.error().message);
    return {};
  };
  std::string text(source);
  if (auto built = build(text); !built) {
    // This one message means that the shader compiler refuses the builtin; other errors go back to
    // the caller unchanged.
    if (built.error().message.find("SHADER_FLOAT16_IN_FLOAT32") == std::string::npos)
      return std::unexpected(built.error());
    log::warn(kAirTarget, "air: no pack2x16float here, packing the readback by hand");
    // The replacement does not contain the searched text, so searching again from the same
    // position ends. The source has to supply pack_half2 itself.
    for (std::size_t at = text.find("pack2x16float("); at != std::string::npos; at = text.find("pack2x16float(", at))
      text.replace(at, 14, "pack_half2(");
    if (auto again = build(text); !again) return std::unexpected(again.error());
  }

  const std::uint64_t state_bytes = std::uint64_t{kLattice} * kLattice * 16;
  a.state_a_ = gpu.buffer("air state A", buf::kStorage, state_bytes);
  a.state_b_ = gpu.buffer("air state B", buf::kStorage, state_bytes);
  a.surf_ = gpu.buffer("air surface", buf::kStorage, std::uint64_t{kCells} * 16);
  a.curl_ = gpu.buffer("air curl", buf::kStorage, std::uint64_t{kCells} * 4);
  a.divs_ = gpu.buffer("air sources", buf::kStorage, std::uint64_t{kCells} * 4);
  a.ops_ = gpu.buffer("air ops", buf::kStorage | buf::kCopyDst, air_field::kMaxSources * sizeof(air::Op));
  a.params_ = gpu.buffer("air params", buf::kUniform | buf::kCopyDst, kMaxAdvances * air_field::kParamSlot);
  a.readback_ = gpu.buffer("air readback", buf::kStorage | buf::kCopySrc, air_field::kReadbackBytes);
  a.felt_ = gpu.buffer("air felt", buf::kStorage, std::uint64_t{kCells} * 3 * 8);
  for (Slot& s : a.slots_) {
    s.staging = gpu.buffer("air staging", buf::kMapRead | buf::kCopyDst, air_field::kReadbackBytes);
    // Lives on the heap because the map callback writes to it: the address must hold still when
    // the GpuAir is moved.
    s.state = std::make_unique<gpu::MapSlot>(gpu::MapState::Idle);
  }
  // Group 0 reads A and writes B, group 1 the reverse. Running a kernel with groups_[parity_]
  // therefore reads the current state.
  for (int k = 0; k < 2; ++k) {
    const abi::Buffer from = k == 0 ? a.state_a_.get() : a.state_b_.get();
    const abi::Buffer to = k == 0 ? a.state_b_.get() : a.state_a_.get();
    const abi::BindGroupEntry e[] = {
        gpu::bind::buffer(0, a.params_.get(), 0, sizeof(air_field::Params)),
        gpu::bind::buffer(1, from),
        gpu::bind::buffer(2, to),
        gpu::bind::buffer(3, a.surf_.get()),
        gpu::bind::buffer(4, a.curl_.get()),
        gpu::bind::buffer(5, a.divs_.get()),
        gpu::bind::buffer(6, a.ops_.get()),
        gpu::bind::texture(7, fields),
        gpu::bind::sampler(8, sampler),
        gpu::bind::texture(9, air_view),
        gpu::bind::buffer(10, a.readback_.get()),
        gpu::bind::buffer(11, a.felt_.get()),
    };
    a.groups_[k] = gpu.bind_group("air", a.layout_.get(), e);
  }
  return a;
}

// Members are destroyed after this body, so the slot a cancelled mapping writes into still exists
// during the poll.
GpuAir::~GpuAir() {
  if (gpu_ == nullptr) return;
  // A mapping still under way answers into its slot: cancel it and let it answer now.
  bool waiting = false;
  // A moved-from object keeps gpu_ but has lost its slot states, hence the null test.
  for (Slot& s : slots_)
    if (s.state && *s.state == gpu::MapState::Pending) {
      gpu::api().buffer_unmap(s.staging.get());
      waiting = true;
    }
  if (waiting) gpu_->poll();
}

// Leaves air_time_ and parity_ alone: the next step marks its first record as a reset, which sets
// the clock and refills the grid.
void GpuAir::reset() {
  queue_.clear();
  started_ = false;
  mid_ = false;
}

void GpuAir::start_map(const gpu::Gpu& gpu, std::size_t k) {
  gpu.map_read_async(slots_[k].staging.get(), 0, air_field::kReadbackBytes, *slots_[k].state);
}

// While the encoder is held its copy has not been submitted, and WebGPU rejects a submission that
// uses a buffer being mapped.
void GpuAir::map_pending(const gpu::Gpu& gpu) {
  if (held_ || !pending_) return;
  start_map(gpu, *pending_);
  pending_.reset();
}

void GpuAir::step(const gpu::Gpu& gpu, air::Air& state, float remainder, GpuProfile* timer, bool defer) {
  // 1-2. Last frame's held work, then whatever the device has finished.
  if (held_) {
    // Has to precede the write_buffer calls below: they take effect before later submissions, so
    // the held pass would read the new frame's parameters.
    gpu.submit(std::move(*held_));
    held_.reset();
  }
  map_pending(gpu);
  gpu.poll();

  // 3. The newest mapped read-back replaces the air state's grid; every mapped slot is freed.
  std::optional<std::size_t> newest;
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    const gpu::MapState s = *slots_[k].state;
    if (s == gpu::MapState::Ready) newest = k;
    if (s == gpu::MapState::Failed) {
      *slots_[k].state = gpu::MapState::Idle;
      slots_[k].busy = false;
    }
  }
  if (newest) {
    const Slot& s = slots_[*newest];
    const void* mapped = gpu::api().buffer_get_const_mapped_range(s.staging.get(), 0, air_field::kReadbackBytes);
    if (mapped != nullptr) {
      // 36864 bytes are 18432 halves, two for each of the 96 x 96 cells.
      std::vector<std::uint16_t> halves(air_field::kReadbackBytes / 2);
      std::memcpy(halves.data(), mapped, air_field::kReadbackBytes);
      std::vector<glm::vec2> cells(std::size_t{air_field::kM} * air_field::kM);
      for (std::size_t c = 0; c < cells.size(); ++c)
        cells[c] = {air_field::half_to_float(halves[2 * c]), air_field::half_to_float(halves[2 * c + 1])};
      // The origin was stored with the copy; the window may have moved since then.
      if (state.set_grid({s.origin[0], s.origin[1]}, std::move(cells))) ++readbacks_;
    }
  }
  for (Slot& s : slots_)
    if (*s.state == gpu::MapState::Ready) {
      // Comes after the memcpy, because unmapping ends the life of the mapped range.
      gpu::api().buffer_unmap(s.staging.get());
      *s.state = gpu::MapState::Idle;
      s.busy = false;
    }

  // 4-7. The simulation's new records, the first use's reset and the overflow.
  while (!state.frames.empty()) {
    queue_.push_back(std::move(state.frames.front()));
    state.frames.pop_front();
  }
  if (queue_.empty() && !started_) return;
  if (!started_ && !queue_.empty()) {
    queue_.front().reset = 1;
    started_ = true;
  }
  air_field::merge_overflow(queue_, mid_);
  if (queue_.empty()) return;

  // 8. One step behind the newest record, so the drawn instant has a record to reach.
  const double target = queue_.back().time - 1.0 / 60.0 + std::clamp(static_cast<double>(remainder), 0.0, 1.0 / 60.0);
  const air_field::Plan plan = air_field::plan(queue_, target, air_time_, mid_);
  if (plan.advances.empty()) return;

  // 9-10. Sources and parameters, one uniform slot an advance.
  sources_.clear();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(plan.advances.size(), {0u, 0u});
  std::vector<bool> met(queue_.size(), false);
  for (std::size_t i = 0; i < plan.advances.size(); ++i) {
    const std::size_t k = plan.advances[i].record;
    if (met[k]) continue;
    met[k] = true;
    const auto op0 = static_cast<std::uint32_t>(sources_.size());
    for (const air::Op& op : queue_[k].ops) {
      // The 512 places are shared by the frame's records, so when they run out the later records
      // lose their ops.
      if (sources_.size() >= air_field::kMaxSources) break;
      sources_.push_back(op);
    }
    // Records with 3 and 2 ops get the spans {0, 3} and {3, 2}.
    spans[i] = {op0, static_cast<std::uint32_t>(sources_.size()) - op0};
  }
  std::array<std::byte, kMaxAdvances * air_field::kParamSlot> slots{};
  std::int32_t frame_shift[2] = {0, 0};
  float frame_dt = 0.0f;
  for (const air_field::Advance& a : plan.advances) {
    const air::AirFrame& r = queue_[a.record];
    // A reset refills the grid instead of moving it, so its shift is not counted in the frame's
    // total.
    if (a.begins && r.reset == 0) {
      frame_shift[0] = sat_add(frame_shift[0], r.window_shift[0]);
      frame_shift[1] = sat_add(frame_shift[1], r.window_shift[1]);
    }
    frame_dt += a.dt;
  }
  for (std::size_t i = 0; i < plan.advances.size(); ++i) {
    const air_field::Advance& a = plan.advances[i];
    const air::AirFrame& r = queue_[a.record];
    air_field::Params p{};
    p.origin[0] = r.window_origin.x;
    p.origin[1] = r.window_origin.y;
    p.amb[0] = r.base_wind.x;
    p.amb[1] = r.base_wind.y;
    p.dt = a.dt;
    p.nops = spans[i].second;
    p.op0 = spans[i].first;
    p.mean = std::sqrt(r.base_wind.x * r.base_wind.x + r.base_wind.y * r.base_wind.y);
    // A record spread over two frames must not shift the grid again when it resumes.
    p.shift[0] = a.begins ? r.window_shift[0] : 0;
    p.shift[1] = a.begins ? r.window_shift[1] : 0;
    p.fscale = 1.0f / 521.25f;
    p.foff = 0.5f;
    // The same function sets the number of acoustic dispatches below, so shader and loop agree.
    p.sub = air_field::substeps(a.dt);
    p.begin = a.begins ? 1u : 0u;
    p.frame_shift[0] = frame_shift[0];
    p.frame_shift[1] = frame_shift[1];
    p.frame_dt = frame_dt;
    p.felt_half = felt_half_;
    std::memcpy(slots.data() + i * air_field::kParamSlot, &p, sizeof p);
  }
  gpu.write_buffer(params_.get(), 0, slots);
  if (!sources_.empty()) gpu.write_buffer(ops_.get(), 0, std::as_bytes(std::span(sources_)));

  // 11. One compute pass: every kernel over 25 x 25 workgroups of 8 x 8.
  gpu::CommandEncoder encoder = gpu.encoder("air");
  {
    const std::optional<abi::PassTimestampWrites> stamps =
        timer != nullptr ? timer->pass_writes(0) : std::optional<abi::PassTimestampWrites>{};
    gpu::ComputePass pass = gpu::begin_compute_pass(encoder.get(), "air", stamps ? &*stamps : nullptr);
    const abi::ComputePassEncoder c = pass.get();
    std::uint32_t offset = 0;
    // Reads offset by reference, so a kernel gets the slot of the advance being recorded.
    auto run = [&](Pipe pipe, int group) {
      gpu::api().compute_pass_set_pipeline(c, pipes_[pipe].get());
      gpu::api().compute_pass_set_bind_group(c, 0, groups_[group].get(), 1, &offset);
      gpu::api().compute_pass_dispatch_workgroups(c, kGroups, kGroups, 1);
    };
    for (std::size_t i = 0; i < plan.advances.size(); ++i) {
      const air_field::Advance& a = plan.advances[i];
      const air::AirFrame& r = queue_[a.record];
      offset = static_cast<std::uint32_t>(i * air_field::kParamSlot);
      if (a.begins) {
        const bool shifted = r.window_shift[0] != 0 || r.window_shift[1] != 0;
        // With a reset the shift is left out, since kInit replaces the state anyway.
        if (shifted && r.reset == 0) {
          run(kShift, parity_);
          parity_ = 1 - parity_;
        }
        if (shifted || r.reset != 0) run(kSurface, parity_);
        if (r.reset != 0) {
          run(kInit, parity_);
          parity_ = 1 - parity_;
        }
      }
      // With parity 0, advect goes from A to B, and the forces, run with the other group, go from
      // B back to A. The acoustic loop can thus start from parity_ without a flip.
      run(kAdvect, parity_);
      run(kVorticity, 1 - parity_);
      run(kForces, 1 - parity_);
      const auto sub = static_cast<int>(air_field::substeps(a.dt));
      for (int s = 0; s < sub; ++s) {
        run(kAcoustic, parity_);
        // Eight substeps leave parity_ where it was, five flip it.
        parity_ = 1 - parity_;
      }
    }
    // The offset still points at the last advance's slot, and parity_ at the final state.
    run(kPack, parity_);
    gpu::api().compute_pass_end(c);
  }
  felt_half_ = 1 - felt_half_;
  // Read before the pop below, since plan records are indices into the queue as it stands now.
  origin_ = {queue_[plan.advances.back().record].window_origin.x,
             queue_[plan.advances.back().record].window_origin.y};

  // 12. Completed records leave the queue.
  for (std::size_t k = 0; k < plan.completed && !queue_.empty(); ++k) queue_.pop_front();

  // 13. A free slot takes this frame's copy; with none there is no read-back this frame.
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    if (slots_[k].busy) continue;
    gpu::api().command_encoder_copy_buffer_to_buffer(encoder.get(), readback_.get(), 0, slots_[k].staging.get(), 0,
                                                     air_field::kReadbackBytes);
    slots_[k].busy = true;
    slots_[k].origin = origin_;
    // pending_ is empty at this point: map_pending ran above with nothing held.
    pending_ = k;
    break;
  }

  // 14. Submitted now, or held for the start of the next frame's step.
  if (defer) {
    held_ = std::move(encoder);
  } else {
    gpu.submit(std::move(encoder));
    map_pending(gpu);
  }
}

}  // namespace kor::render
