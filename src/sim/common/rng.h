#pragma once
// Pcg32: the simulation's only random generator (PCG XSH-RR, 64-bit state).
#include <cstdint>

namespace kor {

struct Pcg32 {
  std::uint64_t state = 0;
  std::uint64_t increment = 1;  // odd in every use

  static constexpr std::uint64_t kMultiplier = 0x5851f42d4c957f2dULL;

  static constexpr std::uint32_t output_of(std::uint64_t old) {
    auto x = static_cast<std::uint32_t>(((old >> 45) ^ (old >> 27)) & 0xffffffffULL);
    auto r = static_cast<std::uint32_t>(old >> 59);
    return (x >> r) | (x << ((32u - r) & 31u));
  }

  // Seeding from a 64-bit seed: the run setup's form.
  static constexpr Pcg32 from_seed(std::uint64_t seed) {
    Pcg32 g{0, 2 * seed + 1};
    g.state = (seed ^ 0x853c49e6748fea9bULL) + g.increment;
    g.next_u32();
    return g;
  }

  constexpr std::uint32_t next_u32() {
    std::uint64_t old = state;
    state = old * kMultiplier + increment;
    return output_of(old);
  }

  // In [0, 1 - 2^-24].
  constexpr float next_f32() {
    return static_cast<float>(next_u32() >> 8) * 5.9604645e-8f;
  }

  // The output the next step would give, without advancing.
  constexpr std::uint32_t peek() const { return output_of(state); }

  bool operator==(const Pcg32&) const = default;
};

// Start pairs of the generators the world holds, set as they stand.
namespace rng_start {
inline constexpr Pcg32 kWorld{0xeff95795bb400518ULL, 0xbddbULL};
inline constexpr Pcg32 kAir{0x47bed4a2bbb05fbcULL, 0xc2d2e443ULL};
inline constexpr Pcg32 kVolcano{0x89aa390f780bb92eULL, 0xf434006fULL};
inline constexpr Pcg32 kFx{0x986cf941dee0c038ULL, 0x1e01bULL};
}  // namespace rng_start

inline constexpr float kTau = 6.2831855f;

}  // namespace kor
