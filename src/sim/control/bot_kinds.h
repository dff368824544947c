#pragma once
// The four kinds with behaviours of their own, and what they share inside the
// control stages. Each takes a working copy of the bot's role and stores it back.
#include <cstddef>

#include "sim/control/bots.h"

namespace kor::roles {

MechControl brawler(World& w, std::size_t index);
MechControl artillery(World& w, std::size_t index);
MechControl spotter(World& w, std::size_t index);
MechControl tether(World& w, std::size_t index);

// aim x k + point x (1 - k), with the pair of constants of the rate.
inline Vec3 smooth(Vec3 aim, Vec3 point, float k, float rest) { return aim * k + point * rest; }
inline constexpr float kLook2[2] = {0.9672161f, 0.032783926f};
inline constexpr float kLook3[2] = {0.9512294f, 0.048770607f};
inline constexpr float kLook4[2] = {0.935507f, 0.064493f};
inline constexpr float kLook6[2] = {0.9048374f, 0.09516257f};

// A calm brawler's or artillery's walk: to its goal when it wanders, else it stands.
XzPoint calm_walk(World& w, std::size_t index, const BotRole& role, Vec3& aim);

// Unit horizontal direction a -> b, or 0 within `min`.
XzPoint unit_to(Vec3 a, Vec3 b, float min = 0.0f);

}  // namespace kor::roles
