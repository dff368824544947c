#pragma once
// Weights of ground digging: how deep a crater or a pit goes at a ground point,
// 0 untouched to 1 full depth. Callers bind the captured data in a lambda and
// pass it as the weight callback of Terrain::crater or pits::carve.
#include <span>

namespace kor {

struct GroundRect {  // axis-aligned, metres
  float min_x = 0.0f, min_z = 0.0f, max_x = 0.0f, max_z = 0.0f;
};

namespace carve {

inline float full(float /*x*/, float /*z*/) { return 1.0f; }

// The value on the lake's open ice; 0 ashore, on an island or on the causeway.
float lake_ice(float value, float x, float z);

// 0 within 0.7 m of a rectangle, rising smoothly to 1 at 2.4 m; 1 with no rectangles.
float clear_of_boxes(std::span<const GroundRect> rects, float x, float z);

}  // namespace carve
}  // namespace kor
