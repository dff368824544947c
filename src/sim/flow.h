#pragma once
// The air that moving mechs and low blasts stir: one FlowBody per tracked mech and a
// short list of blast pulses, kept in the effects state. The mech step writes the
// bodies, the flow update ages them and the particle step reads them.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace kor::flow {

// A foot coming to a stop: air pushed out around it for half a second.
struct FlowStamp {  // 20 bytes
  glm::vec3 position{0.0f};
  float radius = 0.0f;
  float age = 0.0f;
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
};
static_assert(sizeof(FlowSegment) == 56);

// A shed vortex drifting with the wind.
struct FlowVortex {  // 28 bytes
  float x = 0.0f, z = 0.0f;
  float y_low = 0.0f, y_high = 0.0f;  // height band, fixed at shedding
  float strength = 0.0f;
  float core2 = 0.0f;  // core size squared
  float age = 0.0f;
};
static_assert(sizeof(FlowVortex) == 28);

struct TrackedPoint {
  std::uint32_t present = 0;
  float x = 0.0f, z = 0.0f;
};

struct FlowBody {
  std::vector<FlowStamp> stamps;
  std::vector<FlowSegment> segments;
  std::vector<FlowVortex> vortices;
  TrackedPoint first;
  TrackedPoint second;
  float speeds[2] = {0.0f, 0.0f};  // of the two tracked points
  std::uint32_t id = 0;
  float shed_timer = 0.0f;
  float vortex_strength = 0.0f;  // its sign is the next vortex's
  glm::vec2 bounds_centre{0.0f};  // x, z
  float bounds_radius2 = -1.0f;   // -1: holds nothing
  std::uint8_t tracked = 0;
};

// The inflow a blast near the ground draws for a few seconds.
struct FlowPulse {  // 20 bytes
  glm::vec3 position{0.0f};  // y is the ground height under the blast
  float radius = 0.0f;
  float age = 0.0f;
};
static_assert(sizeof(FlowPulse) == 20);

}  // namespace kor::flow
