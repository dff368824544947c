#pragma once
// The world textures' pixels that need no device: the same bytes on every start, so they are
// made once per process and every renderer built after (a device made again) shares them.
#include <cstdint>
#include <vector>

namespace kor::render {

struct TexturePixels {
  std::vector<std::uint8_t> lattice;              // "noise lattice", kLatticeSide squared
  std::vector<std::vector<std::uint8_t>> blades;  // "meadow blades", level 0 first
  float clouds_level = 0.0f;                      // the clouds' threshold for a cover of 0.3
  std::vector<float> ice;                         // rows 0..95 of "lookups"
};

TexturePixels make_texture_pixels();
// Made by the first caller; a caller meanwhile waits for it. Safe from any thread.
const TexturePixels& texture_pixels();

}  // namespace kor::render
