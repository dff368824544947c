#pragma once
// A bounded lock-free queue of commands: many senders, one receiver. Every cell carries a
// sequence number, so a sender claims a cell with one compare-and-swap and neither side ever
// waits, locks or allocates after construction.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "audio/command.h"

namespace kor::audio {

class CommandChannel {
 public:
  static constexpr std::size_t kCapacity = 1024;

  CommandChannel() {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  }
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  // False when the channel is full.
  bool try_send(const Command& c) {
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % kCapacity];
      const std::size_t seq = cell.seq.load(std::memory_order_acquire);
      const std::ptrdiff_t diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.value = c;
          cell.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // The receiver's side: the oldest command, or none.
  std::optional<Command> try_receive() {
    Cell& cell = cells_[head_ % kCapacity];
    const std::size_t seq = cell.seq.load(std::memory_order_acquire);
    if (static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(head_ + 1) < 0) return std::nullopt;
    std::optional<Command> out = cell.value;
    cell.seq.store(head_ + kCapacity, std::memory_order_release);
    ++head_;
    return out;
  }

 private:
  struct alignas(64) Cell {
    std::atomic<std::size_t> seq;
    Command value;
  };
  std::array<Cell, kCapacity> cells_;
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::size_t head_ = 0;
};

}  // namespace kor::audio
