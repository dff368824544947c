#pragma once
// The grain bank: 106 recordings cut from four Ogg Vorbis streams built into the program
// ("KORGRN02"), decoded once into one store of 16-bit mono samples, and the read heads that
// play them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/grain_table.h"

namespace kor::audio {

namespace grains {

// The built-in bank, decoded on the first call; later calls return at once.
std::span<const std::int16_t> samples();
// store[start .. start + len]; a slice past the store is fatal.
std::span<const std::int16_t> slice(const Grain& g);
std::size_t count_of(std::uint8_t kind);
// The (n mod count)-th grain of the kind, or none.
std::optional<Grain> pick(std::uint8_t kind, std::uint64_t n);

}  // namespace grains

namespace grain_bank {
// Decodes a bank into a store of exactly `total` samples; every failure is fatal.
std::vector<std::int16_t> parse(std::span<const std::uint8_t> bank, std::uint32_t total);
}

struct GrainPlayer {
  std::span<const std::int16_t> samples;
  float position = 0.0f;
  float step = 0.0f;

  static GrainPlayer make(const Grain& g, float rate, float phase);
  // The looping read: interpolate, advance by step * factor, wrap by len - 1 once.
  float next_looped(float factor);
};

namespace grains {
// Players over the (i mod count)-th grains of a kind for ordinals [first, last); none when the
// kind has no rows.
std::optional<std::vector<GrainPlayer>> kind_players(std::uint8_t kind, float rate, std::uint64_t first,
                                                     std::uint64_t last);
}

}  // namespace kor::audio
