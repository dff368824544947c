#pragma once
// The fair-weather clouds, drawn only as drifting shadows: a tiling field of ranks (so its values
// spread evenly over 0..1) and the threshold that gives a chosen share of cover.
#include <vector>

namespace kor::render::clouds {

inline constexpr int kSide = 256;

std::vector<float> build();
float threshold(const std::vector<float>& field, float cover);

}  // namespace kor::render::clouds
