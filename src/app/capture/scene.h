#pragma once
// What the staged scenes share: the one-shot latch, the set-up acts on the live world and the
// scripted events staged near the player.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/common/transform.h"
#include "sim/core/tick_input.h"

namespace kor {
struct World;
struct Port;
}

namespace kor::capture {

// True for the one caller that turns the latch from false to true.
bool take(std::atomic<bool>& latch);
std::string_view trim(std::string_view s);

// The player alone on the field, the wave lists empty and no wave coming.
void clear_field(World& w);
// The player's hull and its maximum at 1,000,000.
void harden_player(World& w);
// The fight is on: wave `wave` with these mechs.
void make_wave(World& w, std::uint32_t wave, std::vector<std::int32_t> ids);
// The wave-start event the co-pilot announces: the kinds in `mask`, from the player towards `at`.
void announce(World& w, std::uint8_t mask, std::uint32_t wave, Vec3 at);

// A group of `count` tether bots on clear ground `distance` ahead of the player, engaged; their ids.
std::vector<std::int32_t> spawn_showcase_group(World& w, std::uint32_t count, float distance);
// A car blowing up: the car nearest (x, z); none without cars.
std::optional<TickEvent> nearest_car_boom(const World& w, float x, float z);
// A topple of the n-th nearest pushable stack of three or more containers, away from the player.
std::optional<TickEvent> container_topple(float px, float pz, std::size_t n, const Port* port);
// Whether a staged event finds something of the world to act on: a car, a stack, a building that
// stands, a crane that holds its load. None finds nothing.
bool finds_target(const World& w, const std::optional<TickEvent>& event);

}  // namespace kor::capture
