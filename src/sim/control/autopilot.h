#pragma once
// The player's autopilot: builds the player's tick input from the world in place of
// live input, for automated runs (headless capture, benchmarks). Also the danger
// list of coming hits and the hazard walk the autopilot steers by.
//
// Other names met for the same things:
//   farm::strike_point         = autopilot::Dangers
//   autopilot::next_hazard     = autopilot::Hazards::next
//   bot::drive_player          = autopilot::drive_player
//   bot::safe_direction        = autopilot::safe_direction
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/common/transform.h"
#include "sim/core/tick_input.h"

namespace kor {

struct World;

namespace autopilot {

// A ground circle where something is about to hit, weight 0..1 growing toward it.
struct Danger {
  float x = 0.0f, z = 0.0f, radius = 0.0f, weight = 0.0f;
};

// A lazy walk over the world's coming hits: shells, the farm's strike, falling
// turbines, volcano vents and lava bombs, in that order. Reads the world in place.
class Dangers {
 public:
  // `skip` makes every source yield nothing (the autopilot's canyon-route flag).
  explicit Dangers(const World& w, bool skip = false);
  std::optional<Danger> next();
  const std::optional<Danger>& strike() const { return strike_; }

 private:
  const World* w_;
  bool skip_;
  std::uint32_t source_ = 0;
  std::size_t index_ = 0;
  std::optional<Danger> strike_;  // fixed when the walk is built
};

// A hazard near the player: (ox, 0, oz) from the hazard to the player, and the
// distance to keep.
struct Hazard {
  float ox = 0.0f, oy = 0.0f, oz = 0.0f, radius = 0.0f;
};

// A circle (x, z, radius) as a hazard to the player at (px, pz): the offset from its centre
// while the player is closer than the radius and 2.5 m, with the radius to keep.
std::optional<Hazard> obstacle_offset(float x, float z, float radius, float px, float pz);

// The autopilot's walk over the same sources with its own distance rules.
class Hazards {
 public:
  Hazards(const World& w, float px, float pz);
  std::optional<Hazard> next();

 private:
  const World* w_;
  float px_, pz_;
  std::uint32_t source_ = 0;
  std::size_t index_ = 0;
};

struct Autopilot {
  bool goal_on = false;
  float goal_x = 0.0f, goal_z = 0.0f, goal_radius = 0.0f;
  std::vector<std::pair<std::int32_t, std::int32_t>> salvos_seen;  // shooter id, 0.6 s slot
  float clock = 0.0f;
  float side = 1.0f;
  float side_timer = 0.0f;
  std::uint32_t salvo_count = 0, dodge_count = 0, kick_count = 0;
  float last_snap = -1.0f;
  float jump_until = -1.0f;
  std::uint32_t jump_count = 0;
  bool careful = true;
  bool tactical = true;
  bool cooling = false;
  // The canyon route step being followed: a point, or a node of the canyon's graph.
  float route_time = 0.0f;
  std::optional<Vec3> route_point;
  std::uint64_t route_kind = 0, route_node = 0;
};

// A fresh autopilot for the world's run: the contract's zone becomes its goal.
Autopilot start(const World& w);
// The first candidate direction (x, tag, z) from `point` that keeps clear of weak
// ice (3, 8 and 14 m out) and lava (3, 7 and 12 m out); none when none does.
std::optional<Vec3> safe_direction(const World& w, Vec3 point, std::span<const Vec3> candidates);
// The player's input for this tick.
TickInput drive_player(Autopilot& a, const World& w);

}  // namespace autopilot
}  // namespace kor
