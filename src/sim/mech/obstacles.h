#pragma once
// Bending a walker's wanted velocity around round obstacles.
#include <span>

namespace kor {

struct ObstacleCircle {  // 16 bytes
  float x = 0.0f, z = 0.0f, radius = 0.0f;
  float extra = 0.0f;  // not read by the steering
};
static_assert(sizeof(ObstacleCircle) == 16);

namespace obstacles {

struct Velocity {
  float x = 0.0f, z = 0.0f;
};

// The first obstacle in list order that the walker stands in, or heads into,
// decides alone: inside its clearance the walker is pushed straight out, ahead of
// it the path bends to the side it already leans to. The speed is kept.
Velocity steer_around(std::span<const ObstacleCircle> list, float px, float pz, float vx, float vz);

}  // namespace obstacles
}  // namespace kor
