/*
 * Times eight pass groups on the GPU over a cycle that spans several frames. GpuProfile::poll
 * reads the finished slots and lets the clock choose a free one, pass_writes hands out query
 * pairs, resolve records the copies, and read_back starts the mapping once they are submitted.
 * PassClock decides each step and GpuProfile makes the GPU calls. When all three slots are still
 * in flight the frame goes untimed, so nothing here waits for the GPU.
 */
#include "render/profile.h"

#include <cmath>
#include <cstring>

namespace kor::render {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;

bool PassClock::begin_poll() {
  if (state == State::Off || polled) return false;
  polled = true;
  return true;
}

void PassClock::choose() {
  mask = 0;
  state = State::Idle;
  for (std::size_t i = 0; i < kSlots; ++i)
    if (slot_state[i] == kFree) {
      state = State::Measuring;
      slot = i;
      return;
    }
}

std::optional<std::array<std::uint32_t, 2>> PassClock::stamp(std::uint32_t k) {
  if (state != State::Measuring || k >= 8) return std::nullopt;
  mask = static_cast<std::uint8_t>(mask | (1u << k));
  return std::array<std::uint32_t, 2>{2 * k, 2 * k + 1};
}

std::optional<std::size_t> PassClock::resolve() {
  polled = false;
  // A frame that timed no pass holds nothing worth reading: its slot stays free.
  if (state != State::Measuring || mask == 0) return std::nullopt;
  // The mask is kept with the slot because the next choose() clears `mask` while this slot is
  // still waiting to be read.
  slot_mask[slot] = mask;
  slot_state[slot] = kCopied;
  return slot;
}

std::optional<std::size_t> PassClock::read_back() {
  if (state == State::Off) return std::nullopt;
  const bool measuring = state == State::Measuring;
  state = State::Idle;
  if (!measuring || slot_state[slot] != kCopied) return std::nullopt;
  slot_state[slot] = kMapping;
  return slot;
}

GpuProfile GpuProfile::create(const gpu::Gpu& gpu) {
  GpuProfile p;
  p.gpu_ = &gpu;
  if (!gpu.caps().timestamp_query) return p;
  p.clock_.state = State::Idle;
  // Eight groups need a begin and an end query each, so 16; at 8 bytes a timestamp that makes the
  // 128 bytes of every buffer below.
  p.queries_ = gpu.query_set("pass times", abi::QueryType::Timestamp, 16);
  p.resolved_ = gpu.buffer("pass times, resolved", buf::kQueryResolve | buf::kCopySrc, 128);
  for (Slot& s : p.slots_) {
    s.buffer = gpu.buffer("pass times, read back", buf::kMapRead | buf::kCopyDst, 128);
    s.map = std::make_unique<gpu::MapSlot>(gpu::MapState::Idle);
  }
  return p;
}

void GpuProfile::take(const std::array<std::uint64_t, 16>& t, std::uint8_t mask) {
  frame_total = 0.0f;
  for (std::size_t k = 0; k < 8; ++k) {
    if ((mask & (1u << k)) == 0) continue;
    // An end before its begin counts as zero, since the unsigned difference would wrap to a huge
    // number.
    const std::uint64_t d = t[2 * k + 1] < t[2 * k] ? 0 : t[2 * k + 1] - t[2 * k];
    const float ms = static_cast<float>(d) * period * 1e-6f;
    // Written as a negation so that a NaN is rejected too; a rejected group keeps its earlier last
    // and average.
    if (!(ms >= 0.0f && ms < 1000.0f)) continue;
    last[k] = ms;
    frame_total += ms;
    // The first read seeds the average, later ones move it by a twentieth: 2.0 ms followed by 4.0
    // ms gives 2.1.
    average[k] = reads == 0 ? ms : 0.95f * average[k] + 0.05f * ms;
  }
}

void GpuProfile::poll() {
  if (!clock_.begin_poll()) return;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    std::uint8_t& state = clock_.slot_state[i];
    if (state == PassClock::kMapping) {
      const gpu::MapState m = *s.map;
      if (m == gpu::MapState::Ready) state = PassClock::kMapped;
      if (m == gpu::MapState::Failed) {
        state = PassClock::kFree;
        *s.map = gpu::MapState::Idle;
      }
    }
    if (state != PassClock::kMapped) continue;
    const void* view = gpu::api().buffer_get_const_mapped_range(s.buffer.get(), 0, 128);
    if (view != nullptr) {
      std::array<std::uint64_t, 16> t{};
      std::memcpy(t.data(), view, sizeof t);
      take(t, clock_.slot_mask[i]);
    }
    // The buffer must be unmapped before a later frame may copy into it, even when no range was
    // returned.
    gpu::api().buffer_unmap(s.buffer.get());
    state = PassClock::kFree;
    *s.map = gpu::MapState::Idle;
    ++reads;
  }
  clock_.choose();
}

std::optional<abi::PassTimestampWrites> GpuProfile::pass_writes(std::uint32_t k) {
  const auto q = clock_.stamp(k);
  if (!q) return std::nullopt;
  abi::PassTimestampWrites w{};
  w.query_set = queries_.get();
  w.beginning_of_pass_write_index = (*q)[0];
  w.end_of_pass_write_index = (*q)[1];
  return w;
}

void GpuProfile::resolve(abi::CommandEncoder encoder) {
  const auto i = clock_.resolve();
  if (!i) return;
  // All 16 queries are resolved, timed or not; take() skips the untimed ones by the slot's mask.
  // The copy that follows is needed because a mappable buffer can't also be a resolve target.
  gpu::api().command_encoder_resolve_query_set(encoder, queries_.get(), 0, 16, resolved_.get(), 0);
  gpu::api().command_encoder_copy_buffer_to_buffer(encoder, resolved_.get(), 0, slots_[*i].buffer.get(), 0, 128);
}

void GpuProfile::read_back() {
  const auto i = clock_.read_back();
  if (!i) return;
  gpu_->map_read_async(slots_[*i].buffer.get(), 0, 128, *slots_[*i].map);
}

}  // namespace kor::render
