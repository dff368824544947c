#pragma once
// The mech step: one tick of one mech. The world calls it once per tick for every
// living mech in list order; it is the one place a mech moves. Shots and kick
// strikes are only recorded (MechAction) for the world to apply after the loop;
// other mechs are seen through proxies built before the loop, so the loop's order
// changes only the order of what is appended.
//
// Other names met for the same things:
//   MechInput                  = MechControl
//   MechStepContext.proxies    = a span (pointer and length)
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/common/rng.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_action.h"
#include "sim/mech/mech_control.h"

namespace kor {

struct Terrain;
struct Trees;
struct Sand;
class Physics;
namespace fx {
struct Fx;
}

// Another mech as a step sees it, taken before the mech loop.
struct MechProxy {
  struct FootEntry {
    std::uint32_t present = 0;  // 1: planted foot of a standing walker with its leg whole
    Vec3 point{0.0f};           // the drawn point 0.35 size ahead along the legs' yaw
  };
  std::int32_t id = 0;
  Vec3 pos{0.0f};
  float size = 1.0f;
  std::array<FootEntry, 2> feet{};
};

// The parts of the world a mech step may touch, gathered once per tick.
struct MechStepContext {
  Terrain& terrain;
  Trees& trees;
  Physics& physics;
  fx::Fx& fx;
  std::vector<WorldEvent>& events;
  Pcg32& rng;
  std::vector<MechAction>& actions;  // pending until every mech has stepped
  std::span<const MechProxy> proxies;
  Sand* sand = nullptr;  // the sand window, on the maps that have one
  Vec3 camera_point{0.0f};
  float time = 0.0f;  // the world's clock
};

namespace mech {

// One tick of a living or dead mech; dt is always the tick, 1/60 s.
void step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx);

// The proxy list of a tick: one entry per living mech that is not a spotter, in list order.
void fill_proxies(std::span<const Mech> mechs, std::vector<MechProxy>& out);

// The ground answering a foot that came down with weight w (0.55 and up).
void foot_contact(Mech& m, std::size_t foot, float w, MechStepContext& ctx);

// One tick of a scripted hop; nothing unless a hop is present. Ends the hop on landing.
void hop_step(Mech& m, float dt, MechStepContext& ctx);

// The per-tick fall of heat (also counts the shock down); wade is the wading depth 0..1.
void cool_heat(Mech& m, float dt, float wade, fx::Fx& fx);

// Velocity shaping of the non-classic handling models.
Vec3 shape_velocity(Vec3 v0, Vec3 v1, float speed, float top, float dt);

}  // namespace mech

}  // namespace kor
