#include "render/profile.h"

#include <cmath>
#include <cstring>

namespace kor::render {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;

GpuProfile GpuProfile::create(const gpu::Gpu& gpu) {
  GpuProfile p;
  p.gpu_ = &gpu;
  if (!gpu.caps().timestamp_query) return p;
  p.state_ = State::Idle;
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
    const std::uint64_t d = t[2 * k + 1] < t[2 * k] ? 0 : t[2 * k + 1] - t[2 * k];
    const float ms = static_cast<float>(d) * period * 1e-6f;
    if (!(ms >= 0.0f && ms < 1000.0f)) continue;
    last[k] = ms;
    frame_total += ms;
    average[k] = reads == 0 ? ms : 0.95f * average[k] + 0.05f * ms;
  }
}

void GpuProfile::poll() {
  if (state_ == State::Off || polled_) return;
  polled_ = true;
  for (Slot& s : slots_) {
    if (s.state == kMapping) {
      const gpu::MapState m = *s.map;
      if (m == gpu::MapState::Ready) s.state = kMapped;
      if (m == gpu::MapState::Failed) {
        s.state = kFree;
        *s.map = gpu::MapState::Idle;
      }
    }
    if (s.state != kMapped) continue;
    const void* view = gpu::api().buffer_get_const_mapped_range(s.buffer.get(), 0, 128);
    if (view != nullptr) {
      std::array<std::uint64_t, 16> t{};
      std::memcpy(t.data(), view, sizeof t);
      take(t, s.mask);
    }
    gpu::api().buffer_unmap(s.buffer.get());
    s.state = kFree;
    *s.map = gpu::MapState::Idle;
    ++reads;
  }
  mask_ = 0;
  state_ = State::Idle;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].state == kFree) {
      state_ = State::Measuring;
      slot_ = i;
      break;
    }
}

std::optional<abi::PassTimestampWrites> GpuProfile::pass_writes(std::uint32_t k) {
  if (state_ != State::Measuring || k >= 8) return std::nullopt;
  mask_ = static_cast<std::uint8_t>(mask_ | (1u << k));
  abi::PassTimestampWrites w{};
  w.query_set = queries_.get();
  w.beginning_of_pass_write_index = 2 * k;
  w.end_of_pass_write_index = 2 * k + 1;
  return w;
}

void GpuProfile::resolve(abi::CommandEncoder encoder) {
  polled_ = false;
  if (state_ != State::Measuring) return;
  gpu::api().command_encoder_resolve_query_set(encoder, queries_.get(), 0, 16, resolved_.get(), 0);
  gpu::api().command_encoder_copy_buffer_to_buffer(encoder, resolved_.get(), 0, slots_[slot_].buffer.get(), 0, 128);
  slots_[slot_].mask = mask_;
  slots_[slot_].state = kCopied;
}

void GpuProfile::read_back() {
  if (state_ == State::Off) return;
  const bool measuring = state_ == State::Measuring;
  state_ = State::Idle;
  if (!measuring || slots_[slot_].state != kCopied) return;
  slots_[slot_].state = kMapping;
  gpu_->map_read_async(slots_[slot_].buffer.get(), 0, 128, *slots_[slot_].map);
}

}  // namespace kor::render
