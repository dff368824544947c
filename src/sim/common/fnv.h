#pragma once
// FNV-1a, 64-bit: the state hash, mesh-key hashing and the pinned test hashes.
// Words are fed as four bytes, least significant first.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kor {

struct Fnv1a64 {
  std::uint64_t h = 0xcbf29ce484222325ULL;

  void byte(std::uint8_t b) { h = (h ^ b) * 0x100000001b3ULL; }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) byte(p[i]);
  }
  void word(std::uint32_t w) {
    for (int k = 0; k < 4; ++k) byte(static_cast<std::uint8_t>(w >> (8 * k)));
  }
  void f32(float v) { word(std::bit_cast<std::uint32_t>(v)); }
};

}  // namespace kor
