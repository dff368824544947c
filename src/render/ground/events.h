#pragma once
// The world shaders' events block: the feet, blast fronts and bodies between the last two ticks,
// the burns and the water rings, as the frame writes it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/ground/footprint.h"
#include "render/resources.h"

namespace kor::render::events {

using Block = std::array<std::byte, kEventsBytes>;
using Vec4 = std::array<float, 4>;
using Vec4s8 = std::array<Vec4, 8>;

// Byte offsets of the block's fields.
inline constexpr std::size_t kPush = 0, kFronts = 128, kScorch = 192, kRipples = 512, kWarm = 672, kBodies = 688;
inline constexpr std::size_t kBurns = 20, kRings = 10;
inline constexpr std::size_t kGouge = 816;

// What the effects state hands over for a frame.
struct Ticks {
  Vec4s8 feet{}, feet_prev{};      // x, z, radius, strength
  Vec4s8 bodies{}, bodies_prev{};  // four bodies: (x, z, radius, top), (vx, vz, foot, 1 or 0)
  std::array<Vec4, 4> fronts{};    // newest first: x, z, detonation time, power
  std::array<Vec4, kBurns> scorch{};
  std::array<Vec4, kRings> ripples{};
};

// Fills the staging block's feet, fronts, bodies, burns and rings at `alpha` between the ticks;
// the frame's own fields stay.
void fill(Block& block, const Ticks& t, float alpha);

// The burns the view can reach move to the front, the others become (0, 0, 1, 0); their count
// goes to the w of `warm_origin`.
void cut_burns(Block& block, std::span<const frame::Plane> planes, float low, float high, bool lake);

Vec4 at(const Block& block, std::size_t offset);
void put(Block& block, std::size_t offset, const Vec4& v);

}  // namespace kor::render::events
