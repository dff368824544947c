#pragma once
// What the garage changes in progress: buying and fitting mechs and guns, fitting paints opened by
// medals, the tutorial's one-time reward, and the grants that set a loadout up without paying.
// Every operation is one writer cycle of `progress::commit`; with `save` false only the cache
// changes, and the next saving operation writes it to the file with its own change.
#include <array>
#include <cstdint>
#include <string_view>

#include "sim/mech/loadout.h"

namespace kor::progress {

// The one list of prices, in salvage, by value: the purchases charge them and the garage shows
// them. A value without an item is listed at 250 for legs and 350 for a gun, and never sold.
inline constexpr std::array<std::uint32_t, 4> kLegsPrice = {0, 250, 300, 250};
inline constexpr std::array<std::uint32_t, 4> kGunPrice = {0, 250, 250, 350};
std::uint32_t legs_price(std::uint8_t legs);
std::uint32_t gun_price(std::uint8_t gun);

// Fits the item, buying it first when it is not owned; false (nothing changed) when the salvage
// does not reach its price, the value names no item, or, with `save`, the file could not be
// written.
bool choose_legs(bool save, Legs legs);
bool choose_gun(bool save, Gun gun);
// Paint n (1-8) fits once medal n - 1 is earned; any other value fits the factory finish. False
// as above when it could not be saved.
bool choose_paint(bool save, Paint paint);
// The first call marks the tutorial done and pays its reward; later calls change nothing.
bool complete_tutorial(bool save);

// Grants: own and fit without paying.
void dev_grant_legs(bool save, Legs legs);
void dev_grant_gun(bool save, Gun gun);
// Earns the paint's medal and fits the paint.
void dev_grant_paint(bool save, Paint paint);
// Earns the medals named in a ","-separated list of keys (pieces are not trimmed).
void dev_grant_medals(bool save, std::string_view keys);
// Slot 0 grants legs, 1 a gun, any other a paint.
void dev_set_loadout(bool save, std::uint8_t slot, std::uint8_t value);

// The scripted grants of KOR_PAINT, KOR_EARNED, KOR_GUN and KOR_LEGS, in that order; none saved.
void scripted_grants();

}  // namespace kor::progress
