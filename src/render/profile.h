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

// The timer's frame-by-frame bookkeeping, apart from its GPU objects: which slot a frame
// measures, the groups it timed, and each slot's way through copy, mapping and reading.
struct PassClock {
  enum class State : std::uint8_t { Off, Idle, Measuring };
  // Map states of a slot, shared with the map completion.
  enum : std::uint8_t { kFree = 0, kCopied = 1, kMapping = 2, kMapped = 3 };
  static constexpr std::size_t kSlots = 3;

  State state = State::Off;
  std::array<std::uint8_t, kSlots> slot_state{};
  std::array<std::uint8_t, kSlots> slot_mask{};
  std::size_t slot = 0;
  bool polled = false;
  std::uint8_t mask = 0;

  // The first call of a frame: true when the caller should now read the mapped slots.
  bool begin_poll();
  // After the reads: the frame measures the first free slot, or nothing when none is free.
  void choose();
  // Queries 2k and 2k + 1 of pass group k while measuring; sets bit k.
  std::optional<std::array<std::uint32_t, 2>> stamp(std::uint32_t k);
  // The slot the frame's resolve copies into, now copied; clears `polled`.
  std::optional<std::size_t> resolve();
  // The slot whose mapping starts now; the clock is idle afterwards.
  std::optional<std::size_t> read_back();
};

class GpuProfile {
 public:
  using State = PassClock::State;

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

  State state() const { return clock_.state; }
  std::array<float, 8> last{};
  std::array<float, 8> average{};
  float frame_total = 0.0f;
  std::uint64_t reads = 0;
  float period = 1.0f;  // nanoseconds a tick

 private:
  struct Slot {
    gpu::Buffer buffer;
    std::unique_ptr<gpu::MapSlot> map;  // written by the map completion
  };
  const gpu::Gpu* gpu_ = nullptr;
  PassClock clock_;
  gpu::QuerySet queries_;
  gpu::Buffer resolved_;
  std::array<Slot, PassClock::kSlots> slots_;
};

}  // namespace kor::render
