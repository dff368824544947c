#pragma once
// The grain table: each recording's slice of the decoded store, its rate and its kind. It is
// built together with the bank (the bank's tool reads it too), so it needs nothing else.
#include <array>
#include <cstdint>

namespace kor::audio {

struct Grain {
  std::uint32_t start;  // first sample in the store
  std::uint32_t len;
  float rate;
  std::uint8_t kind;    // 0 to 17, no row has 16
  std::uint8_t looped;  // the long loops of kinds 12, 13 and 14
};

namespace grains {

inline constexpr std::size_t kRows = 106;
inline constexpr std::uint32_t kTotal = 4010533;
// Sample counts and rates of the bank's four streams, in order.
inline constexpr std::array<std::uint32_t, 4> kStreamSamples{1365955, 975042, 650528, 1019008};
inline constexpr std::array<std::uint32_t, 4> kStreamRates{48000, 32000, 24000, 16000};
extern const std::array<Grain, kRows> kTable;

}  // namespace grains
}  // namespace kor::audio
