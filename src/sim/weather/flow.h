#pragma once
// The air that moving mechs and low blasts stir: one FlowBody per tracked mech and a
// short list of blast pulses, kept in the effects state. The world tick tracks the
// mechs into the bodies, the flow update ages them and the particle step reads them.
//
// Other names met for the same things:
//   FlowField (records, pulses)  = Fx::flows, Fx::pulses
//   FlowRecord                   = FlowBody
//   FlowStep (strength)          = FlowStamp (radius)
//   FlowRecord::steps / wake     = FlowBody::stamps / vortices
//   foot_a, foot_b (valid, last) = FlowBody::first, second (present, last)
//   foot_a_speed, foot_b_speed   = FlowBody::speeds
//   step_timer                   = FlowBody::shed_timer
//   side                         = FlowBody::side (sign of the next vortex)
//   centre, reach2               = FlowBody::bounds_centre, bounds_radius2
//   seen                         = FlowBody::tracked
//   FlowVortex base y, top y     = FlowVortex::y_low, y_high; spin = strength
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace kor::air {
struct Air;
}

namespace kor::flow {

// A foot coming to a stop: air pushed out around it for half a second.
struct FlowStamp {  // 20 bytes
  glm::vec3 position{0.0f};
  float radius = 0.0f;
  float age = 0.0f;
  bool operator==(const FlowStamp&) const = default;
};
static_assert(sizeof(FlowStamp) == 20);

// A capsule of the body or a moving part, this tick only.
struct FlowSegment {  // 56 bytes
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
  float radius = 0.0f;
  glm::vec3 start_velocity{0.0f};
  glm::vec3 end_velocity{0.0f};
  std::uint8_t body = 0;  // 1: the body's own column, 0: a moving part
  bool operator==(const FlowSegment&) const = default;
};
static_assert(sizeof(FlowSegment) == 56);

// A shed vortex drifting with the wind.
struct FlowVortex {  // 28 bytes
  float x = 0.0f, z = 0.0f;
  float y_low = 0.0f, y_high = 0.0f;  // height band, fixed at shedding
  float strength = 0.0f;
  float core2 = 0.0f;  // core size squared
  float age = 0.0f;
  bool operator==(const FlowVortex&) const = default;
};
static_assert(sizeof(FlowVortex) == 28);

// A foot's sample of the previous tick.
struct TrackedPoint {
  std::uint32_t present = 0;
  glm::vec3 last{0.0f};
  bool operator==(const TrackedPoint&) const = default;
};

inline constexpr std::size_t kMaxVortices = 10;
inline constexpr std::size_t kMaxPulses = 6;

struct FlowBody {
  std::vector<FlowStamp> stamps;
  std::vector<FlowSegment> segments;
  std::vector<FlowVortex> vortices;  // at most kMaxVortices, oldest first
  TrackedPoint first;
  TrackedPoint second;
  std::array<float, 2> speeds{};  // of the two tracked points
  std::int32_t id = 0;
  float shed_timer = 0.0f;
  float side = 1.0f;  // +1 or -1
  glm::vec2 bounds_centre{0.0f};  // x, z
  float bounds_radius2 = -1.0f;   // negative: holds nothing
  std::uint8_t tracked = 0;
  bool operator==(const FlowBody&) const = default;
};

// The inflow a blast near the ground draws for a few seconds.
struct FlowPulse {  // 20 bytes
  glm::vec3 position{0.0f};  // y is the ground height under the blast
  float radius = 0.0f;
  float age = 0.0f;
  bool operator==(const FlowPulse&) const = default;
};
static_assert(sizeof(FlowPulse) == 20);

// A leg as the flow sees it: from its top to its foot.
struct Leg {
  glm::vec3 upper{0.0f};
  glm::vec3 foot{0.0f};
};

// One mech's shape and motion for one tick.
struct Track {
  std::int32_t id = 0;
  float x = 0.0f, z = 0.0f;
  float bottom = 0.0f, top = 0.0f;
  float radius = 0.0f;
  glm::vec3 velocity{0.0f};
  std::array<std::optional<Leg>, 2> legs{};
  float leg_radius = 0.0f;
  float floor = 0.0f;  // base height of shed vortices
  float dt = 0.0f;
};

// Finds or appends the body of the id, marks it tracked and records this tick's
// segments, foot stamps and shed vortices. A shape that is not finite leaves a
// new body empty.
void track(std::vector<FlowBody>& flows, const Track& t);
// Ages vortices, stamps and pulses, drops what is spent and refreshes the bounds.
void update(std::vector<FlowBody>& flows, std::vector<FlowPulse>& pulses, float dt, const air::Air& air);
// A blast near the ground at `point` (y the ground or water level under it): a pulse of at
// least 0.05, the oldest going when kMaxPulses are already there.
void add_blast(std::vector<FlowPulse>& pulses, glm::vec3 point, float strength);
// Nothing to evaluate at a particle: no pulse, and no body whose bounds hold anything.
inline bool idle(const std::vector<FlowBody>& flows, const std::vector<FlowPulse>& pulses) {
  if (!pulses.empty()) return false;
  for (const FlowBody& b : flows)
    if (b.bounds_radius2 >= 0.0f) return false;
  return true;
}

}  // namespace kor::flow
