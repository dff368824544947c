#pragma once
// The GPU pass timer: eight timed pass groups write timestamps into one query set, resolved and
// copied into one of three read-back buffers and mapped without waiting; a later frame turns
// them into milliseconds. Off for the profile's life on devices without timestamp queries.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "gpu/gpu.h"

namespace kor::render {

class GpuProfile {
 public:
  enum class State : std::uint8_t { Off, Idle, Measuring };
  // Map states of a slot, shared with the map completion.
  enum : std::uint8_t { kFree = 0, kCopied = 1, kMapping = 2, kMapped = 3 };

  static GpuProfile create(const gpu::Gpu& gpu);

  // Reads finished slots and picks this frame's; once a frame.
  void poll();
  // The timestamp writes of pass group k (queries 2k and 2k + 1) while measuring; sets its bit.
  std::optional<gpu::abi::PassTimestampWrites> pass_writes(std::uint32_t k);
  // After the frame's last timed pass.
  void resolve(gpu::abi::CommandEncoder encoder);
  // After the command buffer holding the resolve was submitted.
  void read_back();

  // A slot's 16 timestamps under its mask: accepted durations into last, average, frame_total.
  void take(const std::array<std::uint64_t, 16>& t, std::uint8_t mask);

  State state() const { return state_; }
  std::array<float, 8> last{};
  std::array<float, 8> average{};
  float frame_total = 0.0f;
  std::uint64_t reads = 0;
  float period = 1.0f;  // nanoseconds a tick

 private:
  struct Slot {
    gpu::Buffer buffer;
    std::unique_ptr<gpu::MapSlot> map;  // written by the map completion
    std::uint8_t state = kFree;
    std::uint8_t mask = 0;
  };
  const gpu::Gpu* gpu_ = nullptr;
  State state_ = State::Off;
  std::size_t slot_ = 0;
  gpu::QuerySet queries_;
  gpu::Buffer resolved_;
  std::array<Slot, 3> slots_;
  bool polled_ = false;
  std::uint8_t mask_ = 0;
};

}  // namespace kor::render
